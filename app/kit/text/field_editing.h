#pragma once

#include "kit/text/edited_text.h"
#include "kit/text/field_history.h"
#include "kit/text/chunked_layout.h"

#include <QVariant>
#include <functional>

class QEvent;
class QInputMethodEvent;
class QKeyEvent;

namespace ovrin {

// The plain text editing of a field, for the keys its owner lets through:
// caret moves by character, word and line, selection, deleting, typing, the
// system clipboard, and the field's own undo of its text. Line breaks, Tab and
// moves between lines are the owner's: they are taken and left alone here.
class FieldEditing
{
public:
    // `laidOut` gives the field's text laid out at its width, for word stops and line ends.
    FieldEditing(FieldHistory &history, std::function<const ChunkedLayout &()> laidOut);

    // Accepts the key it used (and every key while composing); ignores the rest.
    void key(EditedText &row, QKeyEvent *e);
    // Puts the caret at `to`, keeping the selection's base when extending.
    void moveCaret(EditedText &row, int to, bool extend);
    // Puts `insert` in place of the selection (or at the caret), as a paste
    // does or, when `typed`, as typing does.
    void replaceSelection(EditedText &row, const QString &insert, bool typed = false);
    // Selects the word at `at`.
    void selectWord(EditedText &row, int at);
    // What the keys and the field's menu do, one path for both.
    void undo(EditedText &row);
    void redo(EditedText &row);
    // Cut, copy and delete take the selection.
    void cut(EditedText &row);
    void copy(const EditedText &row);
    void deleteSelection(EditedText &row);
    // The clipboard's text in place of the selection (or at the caret); an
    // empty clipboard removes the selection, as desktop fields do.
    void paste(EditedText &row);
    void selectAll(EditedText &row);
    bool canUndo() const { return history.undoSteps() > 0; }
    bool canRedo() const { return history.redoSteps() > 0; }
    static bool hasSelection(const TextValue &v) { return v.valid() && !v.collapsed(); }
    static bool canPaste();
    // An input method's composing and committing.
    void inputMethod(EditedText &row, QInputMethodEvent *e);
    // A Tab or Shift+Tab key press, which a field takes for itself rather
    // than letting it move the focus.
    static bool isTab(const QEvent *e);
    // What an input method asks of the field, for the value's part of it.
    static QVariant query(const TextValue &v, Qt::InputMethodQuery query);

private:
    void change(EditedText &row, const TextValue &next, bool typed = false);
    int previousStop(int from, bool word);
    int nextStop(int from, bool word);

    FieldHistory &history;
    std::function<const ChunkedLayout &()> laidOut;
};

} // namespace ovrin
