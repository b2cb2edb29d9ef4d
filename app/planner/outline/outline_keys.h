#pragma once

#include "planner/outline/outline_row.h"

namespace ovrin {

class OutlineState;

// What the outline does with keys: in an item row, in the ghost row and on
// selected rows. An ignored key goes on to the row's text field.
class OutlineKeys
{
public:
    explicit OutlineKeys(OutlineState &state);

    KeyResult itemKey(int itemId, OutlineRow &row, const KeyPress &press);
    KeyResult ghostKey(const KeyPress &press);
    // Keys on the rows while they are selected and have the focus.
    KeyResult rowsKey(const KeyPress &press);

private:
    OutlineState &state;
};

} // namespace ovrin
