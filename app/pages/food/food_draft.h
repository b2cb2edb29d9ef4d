#pragma once

#include <QEvent>
#include <QString>
#include <optional>

namespace ovrin {

// What the food page's raw-text editor holds while it differs from the day's
// normalised text. It lives as long as the page state of one date, so text
// typed and not saved survives closing the sheet but not a change of day.
class FoodDraft
{
public:
    // The editor's text changed; `food` is the day's normalised text.
    void edited(const QString &text, const QString &food, bool composing);
    bool pending(const QString &food) const { return typed && *typed != food; }
    const std::optional<QString> &text() const { return typed; }
    // The text to store (as typed, trimmed), or none when nothing was typed;
    // the draft is empty afterwards.
    std::optional<QString> take();
    void discard() { typed.reset(); }

    // The editor's own keys: Ctrl or Meta with Enter saves, Escape discards
    // only while something is pending; everything else reaches the editor.
    enum class Key { pass, save, discard };
    static Key key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, bool composing, bool pending);

private:
    std::optional<QString> typed;
};

} // namespace ovrin
