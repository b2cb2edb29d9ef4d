#pragma once

#include "kit/text/text_value.h"

namespace ovrin {

// The text a field edits, kept by its owner: the editing reads the value and
// hands back the next one.
class EditedText
{
public:
    virtual ~EditedText() = default;
    virtual const TextValue &value() const = 0;
    virtual void setValue(const TextValue &v) = 0;
    bool composing() const { return value().composing(); }
    // Moves the selection, clamped to the text and never between the two
    // halves of a character (what is typed there would leave both alone); the
    // text stays.
    void setSelection(int base, int extent)
    {
        TextValue v = value();
        v.base = TextValue::whole(v.text, base);
        v.extent = TextValue::whole(v.text, extent);
        setValue(v);
    }
};

} // namespace ovrin
