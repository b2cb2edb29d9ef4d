#pragma once

#include "shell/shell_slots.h"

namespace ovrin {

// Puts the tray and the pop-over's view of today into the shell's slots. The
// tray is made when the shell sets it up; quitting runs parts.updater's
// installOnQuit, so call this once the updater's slots are filled.
void addTray(ShellSlots &parts);

// One Ovrin per user and data folder: true when another start of this user
// and data folder was asked to show itself, so this one must end; otherwise
// this start listens for later ones.
bool handOverToRunningInstance();

} // namespace ovrin
