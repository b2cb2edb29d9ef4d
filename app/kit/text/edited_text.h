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
    // Moves the selection, clamped to the text; the text stays.
    void setSelection(int base, int extent)
    {
        TextValue v = value();
        const int n = int(v.text.size());
        v.base = std::clamp(base, 0, n);
        v.extent = std::clamp(extent, 0, n);
        setValue(v);
    }
};

} // namespace ovrin
