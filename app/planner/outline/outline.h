#pragma once

#include "planner/outline/outline_clipboard.h"
#include "planner/outline/outline_field.h"
#include "planner/outline/outline_menu.h"
#include "planner/outline/outline_state.h"

#include <QDate>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ovrin {

class Clock;
class Store;
class CarryBox;
class Timer;
class OutlineGrip;
class OutlinePointer;

// The editable outline of one day: a column of painted rows over an
// OutlineState, padded left and right by `gutter`. The state decides; this
// widget shows the rows, forwards keys and focus, and runs the state's
// after-frame work once the rows have been painted. A row is a field of its
// own; on a long day only the rows near what the window shows have one (and
// those in use: focused, with text to undo), so that a day of any length
// costs what is shown. The others stand at heights guessed from their text
// until they come near.
class Outline : public QWidget, private OutlinePort, private FrameScheduler
{
public:
    Outline(Store &store, double gutter, const QDate &day, QWidget *parent = nullptr);
    ~Outline() override;

    OutlineState &state() { return model; }
    double gutter() const { return gutterWidth; }
    // Shows another day; the history belongs to the date it was made on.
    void setDay(const QDate &day);
    // The page that holds the outline calls this on every Store notification.
    void refresh() { rebuild(); }

    // Days with more rows than this have fields only near what is shown.
    static constexpr int everyField = 200;

    // The rows' fields, top to bottom (the ghost row last once every row is built).
    const std::vector<RowField *> &fields() const { return order; }
    // The rows whose heights were measured or guessed, for tests of the cost of a change.
    size_t rowsMeasured() const { return measuredRows; }
    // The row's field; none for a row of a long day far from what is shown.
    RowField *fieldOf(int itemId) const;
    // The item row at a point on screen: the last one when below them all.
    std::optional<int> itemAt(const QPoint &global) const;
    OutlineGrip *grip() const { return handle; }
    // The colour the outline lies on, which its rows paint beneath them so
    // that a row repaints alone (a key, a blink); none: rows are see-through.
    void setRowFill(const QColor &color);
    OutlineMenu *menu() const { return rowMenu; }
    // Ctrl+Tab in a row: the focus goes on past the outline (back with `next` false).
    void leaveRows(bool next);
    CarryBox *carryBox() const { return offerBox; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild() override;
    bool onScreen() const override;
    void focusRow(OutlineRow &row) override;
    void focusRows() override;
    void focusMoved() override;
    void afterFrame(std::function<void()> work) override;
    void focusAfterFrame(std::function<void()> work) override;
    void nextPart(std::function<void()> work) override;
    bool showMenu(int first, int last) override;
    void hideMenu() override;
    void haptic() override;

    void offerCarry();
    QList<double> rowHeights() const;

    void place();
    void placeGrip();
    void flush();
    // Runs the work waiting for the frame before a key that comes first; whether it took the key.
    bool inputBeforeFrame(QObject *watched, QEvent *e);
    int innerWidth(int width) const;
    bool longDay() const { return int(built.size()) > everyField; }
    // The height of built row i at the inner width `width` (in a compact
    // window when `small`): its field's, else guessed.
    int heightOf(size_t i, int width, bool small) const;
    int guessHeight(const BuiltRow &b, int width, bool small) const;
    // A row's look, with its letters' widths for guessing heights.
    struct Look
    {
        RowLook look;
        double widest;
        double average;
    };
    const Look &lookOf(const BuiltRow &b, bool small) const;
    static int lookKey(const BuiltRow &b, bool small);
    // The rows' tops at the inner width; the last entry is the bottom of them
    // all. Each row's height is kept until it changes, and the tops are summed
    // again from the first row whose height changed.
    const std::vector<int> &topsAt(int width) const;
    // Every row's height may have changed (a look, the offer above the rows).
    void heightsChanged();
    // The rows of the last build changed as the state says.
    void rowsChanged(const OutlineState::BuildChange &change);
    // The row's field changed its height.
    void heightChanged(const OutlineRow *row);
    // The place of the row in the last build; none when it is not built.
    std::optional<size_t> builtIndex(const OutlineRow *row) const;
    RowField *makeField(BuiltRow b);
    RowField::Inputs inputsOf(const BuiltRow &b) const;
    // The part of the outline the window shows, with room above and below.
    QRect shownArea() const;
    bool keepsField(const RowField *f) const;
    // Drops the fields a long day no longer needs; whether it dropped any.
    bool dropFar(const QRect &area);
    // The place of built row i, in the outline's coordinates.
    QRect rowRect(size_t i) const;
    double gutterWidth;
    QColor rowFill;
    OutlineClipboard clipboard;
    OutlineState model;
    OutlineGrip *handle = nullptr;
    QPointer<OutlineMenu> rowMenu;
    CarryBox *offerBox = nullptr;
    bool gripWasShown = false;

    std::unique_ptr<OutlinePointer> pointer;
    // The rows of the last build and where they stand: tops[i] is the top of
    // built[i], the last entry the bottom of them all.
    const std::vector<BuiltRow> &built;
    std::vector<int> tops;
    std::unordered_map<OutlineRow *, RowField *> byRow;
    std::vector<RowField *> order;
    // The heights of rows whose fields were dropped, while their text, look and width stay.
    struct Measured
    {
        QString text;
        int look = 0;
        int width = 0;
        int height = 0;
    };
    std::unordered_map<const OutlineRow *, Measured> measured;
    mutable std::unordered_map<int, Look> looks;
    mutable std::vector<int> topsCache;
    mutable int topsKey = -1;
    // How many of the tops from the first are right.
    mutable size_t topsRight = 0;
    // The built rows' heights at the widths last asked (by width and
    // compactness; -1: not known yet) and their sum, kept as rows change:
    // the page's layouts ask at several widths on every pass.
    struct KeptHeights
    {
        int key = -1;
        std::vector<int> rows;
        qint64 sum = 0;       // of the known ones
        size_t unknownFrom = 0; // no row before it is unknown
        quint64 used = 0;
    };
    mutable std::array<KeptHeights, 4> kept;
    mutable quint64 keptUses = 0;
    mutable size_t measuredRows = 0;
    KeptHeights &keptAt(int key) const;
    int keptHeight(KeptHeights &k, size_t i, int width, bool small) const;
    mutable const std::pair<const int, Look> *lastLook = nullptr;
    QPointer<QScrollBar> scrollBar;
    bool placeQueued = false;
    bool placing = false;
    bool rebuildAfterPlace = false;
    // Work that moves the focus waits for the frame; keys run it first.
    bool focusWaiting = false;
    bool rowsWanted = false; // the focus comes for the rows themselves, not for a caret
    bool redirecting = false;
    bool builtCompact = false;
    std::vector<std::function<void()>> pending;
    QTimer fallback;
    // The parts of long tasks wait a frame on the clock after the last one is
    // painted: a part that grows the rows is laid out and painted again with
    // the page, and a shorter wait was over before that, so the loop never
    // took what came meanwhile.
    Clock &clock;
    std::unique_ptr<Timer> partTimer;
    std::vector<std::function<void()>> parts;
    bool partWaiting = false;
    // A part that falls due while other work holds the loop (a long save's
    // slices) waits for the loop to rest, at most this many times running:
    // run back to back, the two made one stretch of half a second.
    static constexpr int partLateMs = 4;
    static constexpr int partRetryMs = 4;
    static constexpr int partPutOffMost = 25;
    qint64 partDueMs = 0;
    int partPutOff = 0;
    bool flushQueued = false;
    bool building = false;
    bool again = false;
    bool closing = false;
    int placedHeight = 0;
};

} // namespace ovrin
