#pragma once

#include <optional>

namespace ovrin {

class OutlinePort;
class OutlineState;

// The outline's pointer gestures on rows: selecting rows by mouse drag or
// long press, the row menu over a selection, and swipes that indent or
// outdent. Rows are given by index as the screen found them under the
// pointer (none: the day has no items).
class OutlineGestures
{
public:
    static constexpr int longPressMs = 400;
    static constexpr double swipeThreshold = 40;
    static constexpr double swipeTravel = 60;
    static constexpr double swipeResisted = 12;

    OutlineGestures(OutlineState &state, OutlinePort &port);

    // A pointer went down on the rows: only the primary mouse button alone,
    // away from the grip, may start a row selection.
    void pointerDown(std::optional<int> row, bool mouse, bool primaryOnly);
    void dragTo(std::optional<int> row);
    void endDrag();
    bool selectingRows() const { return selecting; }

    void longPress(std::optional<int> row);
    void longPressEnd();

    // A swipe that begins below the rows (on the ghost row) is no swipe.
    void swipeStart(std::optional<int> row, bool onRow);
    void swipeUpdate(double dx);
    void swipeEnd();
    std::optional<int> swipeRow() const;
    double swipeShift(int index) const;
    bool swipeCan(int index, double distance) const;

    void showMenu();
    void hideMenu();
    bool menuShown() const { return menuOpen; }
    void menuCopy();
    void menuDelete();

private:
    OutlineState &state;
    OutlinePort &port;
    bool selecting = false; // a pointer gesture is selecting rows
    std::optional<int> dragStart;
    std::optional<int> swipeId;
    double swipeDistance = 0;
    bool menuOpen = false;
};

} // namespace ovrin
