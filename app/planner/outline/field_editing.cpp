/*
 * Applies one key to a row's text field. It reads the row's TextValue, works out the new text and
 * selection, and writes them back: text changes go through change, which records them in
 * FieldHistory, and caret moves go straight to setSelection and are not recorded. Character, word
 * and line stops come from the laid-out RowText, so moves follow what is drawn. Undo and redo set
 * the value returned by the history without recording it again.
 */
#include "planner/outline/field_editing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

namespace ovrin {

namespace {

bool printable(const QString &s)
{
    // An empty text, or one holding a control character such as the text of Escape, is not typed
    // and falls through to ignore().
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace

FieldEditing::FieldEditing(FieldHistory &history, std::function<const RowText &()> laidOut)
    : history(history), laidOut(std::move(laidOut))
{
}

void FieldEditing::change(OutlineRow &row, const TextValue &next, bool typed)
{
    // The old value is recorded before the row takes the new one. Only the typing path passes
    // typed as true.
    history.record(row.value(), next, typed);
    row.setValue(next);
}

void FieldEditing::replaceSelection(OutlineRow &row, const QString &insert, bool typed)
{
    const TextValue &v = row.value();
    QString s = v.text;
    // With no valid selection the insert goes at the end: "abc" plus "d" gives "abcd" with the
    // caret at 4, while a selection 1..2 replaced by "X" gives "aXc" with the caret at 2.
    const int from = v.valid() ? v.start() : int(s.size());
    const int to = v.valid() ? v.end() : int(s.size());
    s.replace(from, to - from, insert);
    change(row, TextValue::caret(s, from + int(insert.size())), typed);
}

int FieldEditing::previousStop(int from, bool word)
{
    return laidOut().previousCursorPosition(from, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

int FieldEditing::nextStop(int from, bool word)
{
    return laidOut().nextCursorPosition(from, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters);
}

void FieldEditing::moveCaret(OutlineRow &row, int to, bool extend)
{
    const TextValue &v = row.value();
    // Extending keeps the selection's base and moves only its extent; otherwise both ends move to
    // `to`.
    const int base = extend && v.valid() ? v.base : to;
    row.setSelection(base, to);
}

void FieldEditing::key(OutlineRow &row, QKeyEvent *e)
{
    const TextValue v = row.value();
    const int length = int(v.text.size());
    // The caret is the selection's moving end, or the end of the text when nothing is selected.
    const int caret = v.valid() ? v.extent : length;
    const bool mod = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    // While an input method is composing, every key is swallowed so the uncommitted text is not
    // edited underneath it.
    if (row.composing()) {
        e->accept();
        return;
    }
    switch (e->key()) {
    case Qt::Key_Z:
    case Qt::Key_Y:
        if (!mod)
            break;
        // Y, or Shift with Z, redoes; plain Z undoes. When the history has nothing to give, the
        // value stays as it is.
        if (const auto back = e->key() == Qt::Key_Y || shift ? history.redo(v) : history.undo(v))
            row.setValue(*back);
        e->accept();
        return;
    case Qt::Key_A:
        if (!mod)
            break;
        row.setSelection(0, length);
        e->accept();
        return;
    case Qt::Key_C:
    case Qt::Key_X:
        if (!mod)
            break;
        if (v.valid() && !v.collapsed()) {
            QGuiApplication::clipboard()->setText(v.text.mid(v.start(), v.end() - v.start()));
            if (e->key() == Qt::Key_X)
                replaceSelection(row, {});
        }
        e->accept();
        return;
    case Qt::Key_V:
        if (!mod)
            break;
        replaceSelection(row, QGuiApplication::clipboard()->text());
        e->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: {
        if (v.valid() && !v.collapsed()) {
            replaceSelection(row, {});
        } else {
            const bool back = e->key() == Qt::Key_Backspace;
            const int other = back ? previousStop(caret, mod) : nextStop(caret, mod);
            // At the start of the text Backspace finds no earlier stop, so nothing changes and
            // nothing is recorded.
            if (other != caret) {
                QString s = v.text;
                const int from = std::min(other, caret);
                s.remove(from, std::abs(other - caret));
                change(row, TextValue::caret(s, from));
            }
        }
        e->accept();
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = e->key() == Qt::Key_Left;
        // Without Shift an arrow first collapses a selection onto its left or right edge instead
        // of stepping from the caret.
        if (!shift && v.valid() && !v.collapsed())
            moveCaret(row, left ? v.start() : v.end(), false);
        else
            moveCaret(row, left ? previousStop(caret, mod) : nextStop(caret, mod), shift);
        e->accept();
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool home = e->key() == Qt::Key_Home;
        int to = home ? 0 : length;
        if (!mod) {
            // Without a modifier Home and End stay on the visual line. With one they go to the
            // start or end of the whole text.
            const RowText::Line l = laidOut().lineForTextPosition(std::clamp(caret, 0, length));
            if (l.isValid()) {
                to = home ? l.textStart() : l.textStart() + l.textLength();
                // On a wrapped line such as "one " over "two", End would land at 4, the start of
                // the next line; stepping back to 3 keeps the caret before the break's space, on
                // the first line.
                if (!home && to < length && to > l.textStart() && v.text.at(to - 1).isSpace())
                    --to;
            }
        }
        moveCaret(row, to, shift);
        e->accept();
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Shift+Up and Shift+Down inside the text reach the start or the end first.
        if (shift)
            moveCaret(row, e->key() == Qt::Key_Up ? 0 : length, true);
        // Up and Down are accepted even without Shift, so they do not leave the field from here.
        e->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Return, Enter, Tab and Backtab are taken and dropped, so they never insert a line break
        // or tab into the text.
        e->accept();
        return;
    default:
        break;
    }
    if (!mod && printable(e->text())) {
        replaceSelection(row, e->text(), true);
        e->accept();
        return;
    }
    e->ignore();
}

} // namespace ovrin
