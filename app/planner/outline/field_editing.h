#pragma once

#include "planner/outline/field_history.h"
#include "planner/outline/outline_row.h"
#include "planner/outline/row_text.h"

#include <functional>

class QKeyEvent;

namespace ovrin {

// The plain text editing of a row field, for the keys the outline's handlers
// let through: caret moves by character, word and line, selection, deleting,
// typing, the system clipboard, and the field's own undo of its text.
class FieldEditing
{
public:
    // `laidOut` gives the field's text laid out at its width, for word stops and line ends.
    FieldEditing(FieldHistory &history, std::function<const RowText &()> laidOut);

    // Accepts the key it used (and every key while composing); ignores the rest.
    void key(OutlineRow &row, QKeyEvent *e);
    // Puts the caret at `to`, keeping the selection's base when extending.
    void moveCaret(OutlineRow &row, int to, bool extend);

private:
    void change(OutlineRow &row, const TextValue &next, bool typed = false);
    void replaceSelection(OutlineRow &row, const QString &insert, bool typed = false);
    int previousStop(int from, bool word);
    int nextStop(int from, bool word);

    FieldHistory &history;
    std::function<const RowText &()> laidOut;
};

} // namespace ovrin
