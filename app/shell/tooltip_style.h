#pragma once

namespace ovrin {

// The app's tooltips: white 12-point semi-bold text on an ink box with
// 8-px corners, shown once the pointer has rested 600 ms. Installed once on
// the application; later calls do nothing.
void installTooltipStyle();

} // namespace ovrin
