#pragma once

namespace ovrin {

// Lets screen readers see pressable boxes as buttons and toggles as
// checkable switches; installed once by the first such widget.
void installKitAccessibility();

} // namespace ovrin
