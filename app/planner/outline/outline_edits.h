#pragma once

#include "journal/rows/model.h"
#include "journal/store/stats.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

namespace ovrin {

class Clipboard;
class OutlinePort;
class OutlineRow;
class OutlineState;
class Store;

// The outline's structural edits: each one changes the day as one undo step,
// tells the Store and puts the caret where the edit leaves it.
class OutlineEdits
{
public:
    // A paste of more lines is read over several frames, this many lines in
    // each, and then lands whole as one edit.
    static constexpr int pasteLinesPerTurn = 4000;

    OutlineEdits(OutlineState &state, Store &store, OutlinePort &port, Clipboard &clipboard);

    // One structural edit; answers whether an undo entry was recorded.
    bool edit(const std::function<void(Day &)> &change, std::optional<int> focusId = {},
              std::optional<int> offset = {});
    void deleteRows(int first, int last, bool focus = true);
    // Splits the row at offset, or outdents it when it is empty and indented.
    void enter(int index, int offset);
    // Backspace at the start of a row: removes it when empty, else outdents it
    // or joins it to the row above; answers whether it did anything.
    bool backspace(int index);
    // Toggles a to-do's done from its check box.
    void toggleDone(int itemId);

    // Pastes the clipboard's text into `target` (null: rows are selected) at
    // `index`, replacing `replace` rows; `text` in place of the clipboard's
    // (the primary selection, which the middle button pastes). Pastes land in
    // the order they were made.
    void paste(OutlineRow *target, int index, int replace = 0, std::optional<QString> text = {});
    // Pastes still being read land now, without a step of history or a
    // rebuild: the outline goes, or turns to another date.
    void landPastesNow();
    // Pastes still being read land now as the edits they would have been,
    // the caret left alone: the focus left the rows, and a quit saves next.
    void finishPastes();
    bool pasting() const { return !pastes.empty(); }
    // The selected rows as list text on the clipboard.
    void copySelection();

    // The carry-over offer for this day: none unless the day is empty, not
    // in the past, and the day before has open to-dos.
    std::optional<CarryOver> carryOffer() const;
    // Appends the offer's copies (and for a move takes them off the day
    // before) as one undo entry; nothing when the day got rows meanwhile.
    bool carry(const CarryOver &offer, bool move);

private:
    struct PendingPaste
    {
        std::optional<int> targetId;
        QList<int> replaced;
        int replace = 0;
        QString text;
        bool oneLine = false;
        qsizetype read = 0; // how much of `text` is in `rows`
        QList<Item> rows;
    };
    void applyPaste(std::optional<int> targetId, const QList<int> &replaced, int replace, const QString &text);
    void readPastes();
    // Every paste still being read, the rest of its text read at once.
    void landAll(bool quietly, bool moveCaret);
    void land(PendingPaste &paste, bool quietly, bool moveCaret = true);

    OutlineState &state;
    Store &store;
    OutlinePort &port;
    Clipboard &clipboard;
    std::deque<PendingPaste> pastes;
};

} // namespace ovrin
