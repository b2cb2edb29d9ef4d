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

} // namespace ovrin
