#include "planner/outline/outline_row.h"

namespace ovrin {

void OutlineRow::setValue(const TextValue &v)
{
    if (v == current)
        return;
    current = v;
    if (view)
        view->showValue();
    // A copy: the listener may replace itself (the ghost row turning into an item row).
    if (auto run = listener)
        run();
}

void OutlineRow::setSelection(int base, int extent)
{
    TextValue v = current;
    const int n = static_cast<int>(v.text.size());
    v.base = std::clamp(base, 0, n);
    v.extent = std::clamp(extent, 0, n);
    setValue(v);
}

} // namespace ovrin
