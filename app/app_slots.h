#pragma once

#include "shell/shell_slots.h"

namespace ovrin {

// Everything the app puts in the shell. A slot left empty shows a placeholder.
ShellSlots appSlots();

} // namespace ovrin
