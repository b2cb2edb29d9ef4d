#pragma once

#include "kit/text/edited_text.h"
#include "kit/text/field_access.h"
#include "kit/text/field_editing.h"
#include "kit/text/field_history.h"
#include "kit/text/field_pointer.h"
#include "kit/text/chunked_layout.h"

#include <QColor>
#include <QFont>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace ovrin {

// A multi-line plain text field whose cost does not grow with its text: it
// lays out in chunks, only where it is shown or looked up, and the rest in
// idle time (see ChunkedLayout). Lines are a fixed height. When its text is
// taller than the field it scrolls within itself, keeping the caret in view;
// otherwise it is as tall as its owner makes it, and the owner follows the
// caret (`onCaretMoved`). Editing, undo and the clipboard are the kit's own
// (FieldEditing), and so is the mouse (FieldPointer); Enter breaks the line,
// Tab inserts a tab, Ctrl+Enter and Escape are left to the owner.
class NoteField : public QWidget, private EditedText, public ReadableField
{
public:
    struct Look
    {
        QFont font;
        double lineHeight = 24;
        QColor text;
        QColor placeholder;
        QColor selection;
        QColor selectedText;
        QColor caret;
        double caretWidth = 2;
        // At least this high, whatever the line's ascent and descent.
        double caretHeight = 0;
        // The selection while the field has no focus (its window inactive,
        // or another field's turn); none: `selection`.
        QColor inactiveSelection;
        // An opaque fill behind the text, as the owner paints beneath the
        // field: the field then repaints alone, never what lies under it.
        QColor background;
    };

    explicit NoteField(QWidget *parent = nullptr, Clock &clock = Clock::system());
    ~NoteField() override;

    void setLook(const Look &look);
    const Look &look() const { return style; }
    // A grammar's colours for the chunks; recolour() applies them anew.
    void setColours(ChunkedLayout::Colours colours);
    void recolour();

    // The text, with what an input method is composing in it.
    const QString &toPlainText() const { return current.text; }
    // The text without what is being composed.
    QString committedText() const;
    // Replaces the text with the caret at its start; nothing to undo.
    void setPlainText(const QString &text);
    // Takes a text changed elsewhere, made of this one by `changes` (in order and
    // apart): the caret, the selection and the undo steps keep their places among
    // the words around them, and undo never takes out what came.
    void followText(const QString &text, const std::vector<TextSplice> &changes);
    const TextValue &value() const override { return current; }
    int caret() const;
    void setCaret(int at);
    void select(int base, int extent);
    void selectAll() { select(0, int(current.text.size())); }
    QString placeholderText() const { return placeholder; }
    void setPlaceholderText(const QString &text);

    // The caret in the field's coordinates.
    QRect cursorRect() const;
    // The text's height at a width: every line, counted where laid out and
    // estimated where not yet.
    double contentHeight(double width);
    // How far the text is scrolled within the field.
    double scrolled() const { return scroll; }
    // How many chunks have been laid out since the field was made.
    int layouts() const { return layout.layouts(); }
    // How many characters edits have written since the field was made.
    qsizetype charsWritten() const { return editing.charsWritten(); }

    // The text changed (by the user or setPlainText), or an input method
    // committed what it was composing.
    std::function<void()> onTextChanged;
    // The caret or the selection moved, or the text changed.
    std::function<void()> onCaretMoved;
    // The height of the text changed without an edit: idle layout finished
    // counting lines that had been estimated.
    std::function<void()> onContentHeightChanged;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    const TextValue *readerValue() const override { return &current; }
    void readerSelect(int base, int extent) override { select(base, extent); }
    void readerReplace(int from, int to, const QString &text) override;
    QRect readerCharacterRect(int at) const override;
    int readerOffsetAt(const QPoint &point) const override;
    QString readerHint() const override { return placeholder; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void setValue(const TextValue &v) override;
    void layOut();
    void layOutAt(double width);
    // The full-width band of the lines `first` to `last`.
    QRect lineBand(int first, int last) const;
    // What an edit from `before` changed on screen.
    QRect changedBand(const TextValue &before, bool textChanged, int linesBefore) const;
    void layOutMore();
    void moreLater();
    int lineCount() const;
    double maxScroll() const;
    void setScroll(double y);
    void revealCaret();
    int offsetAt(const QPointF &point);
    // The part of the field that is not clipped away by what holds it.
    QRect shownRect() const;
    // A drag selection held past an edge: scrolls a line at a time, the
    // sooner the farther out, as long as it is held (the owner's view scrolls
    // with the caret where the field does not scroll itself).
    void scrollWhileHeld();
    // Up and Down by `lines` shown lines, keeping the caret's column.
    void moveLines(int lines, bool extend);
    void restartBlink();
    // Readies the memory the first edits of a long text are built in, in
    // idle time once the field has the focus (when it is about to be typed in).
    void prepareEdits();

    Look style;
    QString placeholder;
    TextValue current;
    ChunkedLayout layout;
    // The text at the other widths the owner's layouts measure it at (a
    // sheet asks at its widest too): the field's own layout stays at the
    // field's width, rather than being laid out anew at each in turn.
    ChunkedLayout measuring;
    // The lines the owner was last told of (contentHeight).
    int countedLines = 0;
    double scroll = 0;
    // The column Up and Down keep, while they are pressed one after another.
    double goalX = -1;
    FieldHistory history;
    FieldEditing editing;
    FieldPointer pointer;
    QTimer blink;
    std::unique_ptr<Timer> autoScroll;
    QPointF heldAt; // where the held mouse last was, on the screen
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
    int dropAt = -1;
    QObject preparing; // owns the idle slices that ready the edits' memory
};

} // namespace ovrin
