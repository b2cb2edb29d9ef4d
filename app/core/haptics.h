#pragma once

namespace ovrin {

// The shell's haptic feedback. Desktop machines have no actuator, and the
// settings always switch it off here, so both calls are silent.
class Haptics
{
public:
    static void select();
    static void tap();
    static void setEnabled(bool on);
    static bool enabled();
};

} // namespace ovrin
