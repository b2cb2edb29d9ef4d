/*
 * Tracks editor text that differs from the day's stored food text and maps the editor's key
 * presses to save, discard or pass.
 */
#include "pages/food/food_draft.h"

namespace ovrin {

void FoodDraft::edited(const QString &text, const QString &food, bool composing)
{
    // Changes during input-method composition are ignored, so half-composed text never becomes the
    // draft.
    if (composing)
        return;
    // Typing the text back to the stored text clears the draft, so pending() turns false again.
    if (text == food)
        typed.reset();
    else
        typed = text;
}

std::optional<QString> FoodDraft::take()
{
    std::optional<QString> out;
    if (typed)
        out = typed->trimmed();
    typed.reset();
    return out;
}

FoodDraft::Key FoodDraft::key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool composing,
                              bool pending)
{
    if (type != QEvent::KeyPress || composing)
        return Key::pass;
    // Only the main Enter: the keypad's stays a line break.
    if (key == Qt::Key_Return && (modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
        return Key::save;
    if (key == Qt::Key_Escape && pending)
        return Key::discard;
    return Key::pass;
}

} // namespace ovrin
