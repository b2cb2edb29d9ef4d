#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace ovrin {

// Heights of a text field's text at the widths last measured, until the text
// changes: layouts ask at several widths on every pass.
class WidthHeights
{
public:
    std::optional<double> find(double width) const
    {
        for (const Entry &e : entries)
            if (e.width >= 0 && std::abs(e.width - width) <= 0.5)
                return e.height;
        return std::nullopt;
    }
    void keep(double width, double height)
    {
        entries[next] = {width, height};
        next = (next + 1) % entries.size();
    }
    // The text changed: every height is stale.
    void textChanged() { forget(); }
    // The room changed: heights are stale.
    void forget() { entries.fill({}); }

private:
    struct Entry
    {
        double width = -1;
        double height = 0;
    };
    std::array<Entry, 4> entries;
    size_t next = 0;
};

} // namespace ovrin
