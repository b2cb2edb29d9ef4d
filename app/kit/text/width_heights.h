#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

namespace ovrin {

// Heights of a text field's text at the widths last measured, until the text
// changes: layouts ask at several widths on every pass, and each new width
// lays the whole text out again.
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
    // The text changed: every height is stale, and the next measure lays it out.
    void textChanged()
    {
        forget();
        stale = true;
    }
    // The room changed: heights are stale, the layout is not.
    void forget() { entries.fill({}); }
    // Counts a measure that laid the text out anew: it changed since the last
    // measure, or the measure set a new width.
    void measured(bool newWidth)
    {
        layouts += stale || newWidth;
        stale = false;
    }
    // How often the text has been laid out anew to measure it.
    int count() const { return layouts; }

private:
    struct Entry
    {
        double width = -1;
        double height = 0;
    };
    std::array<Entry, 4> entries;
    size_t next = 0;
    int layouts = 0;
    bool stale = true;
};

} // namespace ovrin
