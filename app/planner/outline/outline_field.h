#pragma once

#include "kit/controls/press.h" // how an InkBox slides
#include "kit/motion/motion.h"
#include "kit/text/field_access.h"
#include "kit/text/field_editing.h"
#include "kit/text/field_history.h"
#include "kit/text/field_pointer.h"
#include "planner/outline/outline_look.h"
#include "planner/outline/outline_state.h"
#include "kit/text/chunked_layout.h"

#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

class QKeyEvent;

namespace ovrin {

// The key as the outline's handlers read it.
KeyPress keyPress(const QKeyEvent *e);

// One painted row of the outline: its mark (check box, note dot or the ghost
// row's dashed placeholder) and its text. Awake, the text is an editable
// field with caret, selection, input-method composing and its own text undo;
// asleep, the same layout is painted without taking focus, so waking it
// moves no line break. Keys go to the outline's handlers first; so does what
// the middle button pastes.
class RowField : public QWidget, public RowPort, public ReadableField
{
public:
    // The values the row's look is built from; a change restyles the row.
    struct Inputs
    {
        int depth = 0;
        bool note = false;
        bool done = false;
        bool ghost = false;
        bool selected = false;
        bool roundTop = false;
        bool roundBottom = false;
        bool hint = false;
        bool compact = false;
        bool awake = false;
        bool operator==(const Inputs &) const = default;
    };

    RowField(OutlineState &state, OutlineRow &row, std::function<void()> resized, QWidget *parent = nullptr);
    ~RowField() override;

    OutlineRow *row() const { return shown; }
    // Restyles when the inputs differ from the last ones; answers whether it did.
    bool apply(const Inputs &inputs);
    const Inputs &inputs() const { return last; }
    // The row's item is gone: the field stops talking to the outline.
    void detach();

    int heightFor(int width);
    // The width a row's text wraps at, and the height of a row of `lines` lines.
    static double textWidth(const RowLook &look, int width);
    static int heightOf(const RowLook &look, int lines);
    // Whether the row's text has steps to undo: its field keeps them.
    bool hasHistory() const { return history.undoSteps() > 0 || history.redoSteps() > 0; }
    // The text offset under a point in the field's coordinates.
    int offsetAt(const QPointF &point);
    const RowLook &look() const { return rowStyle; }
    QRectF markRect() const;
    double markAngle() const { return tilt.value(); }
    int lineCount();
    // How many chunks of its text the row has laid out at its own width.
    int layouts() const { return layout.layouts(); }

    void showValue() override;
    void paste(const QString &text) override;
    bool hasTextSteps(bool redo) const override { return (redo ? history.redoSteps() : history.undoSteps()) > 0; }
    // The row's item is gone: its text steps wait in the outline's history,
    // for an undo that brings the row back.
    void parkTextSteps();
    // The colour the row lies on: painted beneath it, the row then repaints
    // alone, never what lies under it. None: the row is see-through.
    void setFill(const QColor &color);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    const TextValue *readerValue() const override { return shown ? &shown->value() : nullptr; }
    void readerSelect(int base, int extent) override;
    void readerReplace(int from, int to, const QString &text) override;
    QRect readerCharacterRect(int at) const override;
    int readerOffsetAt(const QPoint &point) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    // Tells a screen reader what the row is, its level and whether it is done.
    void announceRow();
    // What a reader calls the row: its text, or the hint of the empty row a to-do is typed into.
    QString readerName() const;
    // A name that changed is told while the row is not typed in: there the
    // text's own events tell the typing, and a new name would repeat the row.
    void tellName();
    void layOut(int width);
    // The height of what is laid out now, at the width last laid out.
    void countHeight();
    // Chunks of a long text that were not laid out are laid out in idle time,
    // and the row takes its true height.
    void layOutMore();
    void moreLater();
    double textWidthFor(int width) const;
    QPointF textOrigin() const;
    QRectF caretRect() const;
    // What a change of the value changed on screen.
    QRect changedBand(bool textChanged, int linesBefore) const;
    void revealCaret();
    void restartBlink();
    void paintMark(QPainter &p);
    void paintText(QPainter &p);
    // Text pasted as Ctrl+V pastes it (lines become rows), at the caret.
    void pasteAsRows(const QString &text);

    OutlineState &state;
    OutlineRow *shown;
    std::function<void()> resized;
    Inputs last;
    bool applied = false;
    RowLook rowStyle;

    ChunkedLayout layout;
    // The text at the other widths the page measures rows at: the row's own
    // layout stays at its width, rather than being laid out anew at each.
    ChunkedLayout measuring;
    // The part being painted.
    QRectF clip;
    int laidWidth = -1;
    QString laidText;
    // The value as last shown, for what the next change changes.
    TextValue shownBefore;
    QString toldName;
    QColor fill;
    int laidHeight = 0;
    // While the text is laid out in idle slices, how often its owner hears
    // that the height changed.
    static constexpr qint64 kHeightTellMs = 100;
    qint64 heightToldAt = 0;
    bool heightUntold = false;
    int countedLines = 0;
    bool dirty = true;
    // Heights of laidText in this look at the widths last laid out: the page's
    // layouts measure the outline at several widths on every rebuild, and a row
    // that did not change must not be shaped again for each of them.
    struct Measured
    {
        int width = -1;
        int height = 0;
    };
    std::array<Measured, 4> measured;
    size_t nextMeasured = 0;

    FieldHistory history;
    FieldEditing editing;
    FieldPointer pointer;
    QTimer blink;
    bool caretOn = true;
    // The caret's x, for as long as its chunk keeps its layout: a blink must
    // not shape the line again.
    struct CaretPlace
    {
        int at = -1; // within its chunk
        int layoutSerial = -1;
        double x = 0;
    };
    mutable CaretPlace caretPlace;
    // The caret as last found, to be painted over when it moves.
    mutable QRectF lastCaret;
    bool boxDown = false;
    Animated<InkBox> box;
    Animated<double> tilt;
    Animated<double> squeeze;
};

} // namespace ovrin
