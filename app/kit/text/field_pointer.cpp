/*
 * Turns presses, moves, releases and double clicks on a field into caret moves, selections, text
 * drags and primary-selection pastes through FieldEditing. `mode` carries a left-button gesture
 * from press() through move() to release(). doubleAt and doubleMs link a double click to a third
 * click that may follow it. The edited text is asked of `text` again on each call, since it can be
 * gone.
 */
#include "kit/text/field_pointer.h"

#include "kit/text/field_editing.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>

namespace ovrin {

FieldPointer::FieldPointer(QWidget &field, FieldEditing &editing, std::function<EditedText *()> text,
                           const Clock &clock)
    : field(field), editing(editing), text(std::move(text)), clock(clock)
{
}

bool FieldPointer::press(const QMouseEvent *e, int at)
{
    EditedText *t = text();
    if (!t)
        return false;
    if (e->button() == Qt::MiddleButton) {
        middleDown = true;
        return true;
    }
    if (e->button() != Qt::LeftButton)
        return false;
    pressedAt = e->position().toPoint();
    const TextValue &v = t->value();
    // Only the press right after a double click, within the double-click interval and near it,
    // counts as a third click, because doubleMs is reset on every press.
    const bool third = doubleMs >= 0 && clock.nowMs() - doubleMs < QApplication::doubleClickInterval() &&
                       (pressedAt - doubleAt).manhattanLength() < QApplication::startDragDistance();
    doubleMs = -1;
    if (third && !v.composing()) {
        std::tie(paragraphStart, paragraphEnd) = FieldEditing::paragraphAt(v.text, at);
        t->setSelection(paragraphStart, paragraphEnd);
        mode = Mode::paragraphs;
        return true;
    }
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // A plain press on the selection leaves the caret where it is: release() places it if no drag
    // began.
    if (!shift && !v.composing() && FieldEditing::hasSelection(v) && at >= v.start() && at <= v.end()) {
        mode = Mode::mayDrag;
        return true;
    }
    editing.moveCaret(*t, at, shift);
    mode = Mode::select;
    return true;
}

bool FieldPointer::move(const QMouseEvent *e, int at)
{
    if (!(e->buttons() & Qt::LeftButton) || mode == Mode::none)
        return false;
    if (mode == Mode::mayDrag) {
        // Past the drag distance the selection is dragged; short of it the press can still be a
        // click.
        if ((e->position().toPoint() - pressedAt).manhattanLength() > QApplication::startDragDistance())
            drag();
        return true;
    }
    extendTo(at);
    return true;
}

void FieldPointer::extendTo(int at)
{
    EditedText *t = text();
    if (!t || !selecting())
        return;
    if (mode == Mode::select) {
        editing.moveCaret(*t, at, true);
        return;
    }
    // Paragraph by paragraph, the one first selected always among them.
    const QString &s = t->value().text;
    // Example: paragraphs [0,10) and [10,20), with the third click on the second one; a drag to 3
    // selects from 20 back to 0, and a drag to 15 selects the second paragraph alone.
    if (at >= paragraphStart && at <= paragraphEnd)
        t->setSelection(paragraphStart, paragraphEnd);
    else if (at < paragraphStart)
        t->setSelection(paragraphEnd, FieldEditing::paragraphAt(s, at).first);
    else
        t->setSelection(paragraphStart, FieldEditing::paragraphAt(s, at).second);
}

void FieldPointer::release(const QMouseEvent *e, int at)
{
    EditedText *t = text();
    if (e->button() == Qt::MiddleButton) {
        // Only a middle press this pointer saw pastes, and not while composing or where the system
        // has no primary selection.
        if (!std::exchange(middleDown, false) || !t || t->composing() ||
            !QGuiApplication::clipboard()->supportsSelection())
            return;
        const QString primary = FieldEditing::primarySelection();
        editing.moveCaret(*t, at, false);
        if (primary.isEmpty())
            return;
        if (pastePrimary)
            pastePrimary(primary);
        else
            editing.replaceSelection(*t, primary);
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    const Mode was = std::exchange(mode, Mode::none);
    if (!t)
        return;
    // A press on the selection released without a drag was a click, so the caret goes there; a
    // finished selection is offered as the primary selection.
    if (was == Mode::mayDrag)
        editing.moveCaret(*t, at, false);
    else if (was != Mode::none)
        FieldEditing::offerSelection(t->value());
}

bool FieldPointer::doubleClick(const QMouseEvent *e, int at)
{
    EditedText *t = text();
    if (!t || e->button() != Qt::LeftButton)
        return false;
    // A drag after the double click then extends the selection instead of dragging it.
    if (mode == Mode::mayDrag)
        mode = Mode::select;
    editing.selectWord(*t, at);
    FieldEditing::offerSelection(t->value());
    doubleAt = e->position().toPoint();
    doubleMs = clock.nowMs();
    return true;
}

void FieldPointer::cancel()
{
    mode = Mode::none;
    middleDown = false;
}

void FieldPointer::drag()
{
    EditedText *t = text();
    if (!t || !FieldEditing::hasSelection(t->value()))
        return;
    const TextValue dragged = t->value();
    auto *data = new QMimeData;
    data->setText(dragged.text.mid(dragged.start(), dragged.end() - dragged.start()));
    // The drag runs its own event loop, in which anything may go.
    QPointer<QWidget> alive(&field);
    QPointer<QDrag> drag = new QDrag(&field);
    drag->setMimeData(data);
    const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    // The text stays when the field or the drag was destroyed, when the drop copied, or when it
    // landed on this field, whose own drop handles the move.
    if (!alive || !drag || done != Qt::MoveAction || drag->target() == &field)
        return;
    // Moved out: the text leaves the field, unless the field changed
    // meanwhile; then it stays, a copy rather than a loss.
    t = text();
    if (t && t->value() == dragged)
        editing.deleteSelection(*t);
}

} // namespace ovrin
