#pragma once

#include <QString>
#include <algorithm>

namespace ovrin {

// A field's text with its selection and input-method composing range.
// Offsets are UTF-16 positions; -1 means no valid selection or no composing.
struct TextValue
{
    QString text;
    int base = -1;
    int extent = -1;
    int composeStart = -1;
    int composeEnd = -1;

    static TextValue caret(const QString &text, int at) { return {text, at, at, -1, -1}; }
    bool valid() const { return base >= 0 && extent >= 0; }
    bool collapsed() const { return valid() && base == extent; }
    bool composing() const { return composeStart >= 0 && composeEnd > composeStart; }
    int start() const { return std::min(base, extent); }
    // `at` within `text`, moved off the middle of a surrogate pair: back, or
    // on when `forward`.
    static int whole(const QString &text, int at, bool forward = false)
    {
        at = std::clamp(at, 0, int(text.size()));
        const bool inside =
            at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate();
        return inside ? at + (forward ? 1 : -1) : at;
    }
    int end() const { return std::max(base, extent); }
    bool operator==(const TextValue &) const = default;
};

// How an edit changed a text: at `at`, `removed` characters gave way to
// `inserted` ones. Known, it spares comparing the whole text before and after.
struct TextSplice
{
    int at = 0;
    int removed = 0;
    int inserted = 0;
    // Whether it can have turned `before` into `after`.
    bool fits(const QString &before, const QString &after) const
    {
        return at >= 0 && removed >= 0 && inserted >= 0 && at + removed <= before.size()
               && after.size() == before.size() - removed + inserted;
    }
};

} // namespace ovrin
