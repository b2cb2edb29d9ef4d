#pragma once

#include "kit/palette.h"

// The app's one look: sizes and durations; the colours are in the palette.
namespace ovrin {

namespace theme {
// Outline of every ink box.
inline constexpr double outline = 2;
// Below this window width layouts switch to their compact sizes.
inline constexpr double compactWidth = 600;

// Buttons.
inline constexpr double largeButtonHeight = 46;
inline constexpr double largeButtonRadius = 14;
inline constexpr double largeButtonDepth = 3;
inline constexpr double largeButtonPadding = 18;
inline constexpr double smallButtonHeight = 38;
inline constexpr double smallButtonRadius = 12;
inline constexpr double smallButtonPadding = 14;
inline constexpr double buttonLift = 1;

// Durations in milliseconds.
inline constexpr int pressMs = 120;
inline constexpr int colourMs = 150;
inline constexpr int segSlideMs = 800;
inline constexpr int toggleSlideMs = 200;
inline constexpr int foldFloatMs = 520;
inline constexpr int sheetMs = 200;
inline constexpr int sheetRiseMs = 250;
// One frame of the animation driver.
inline constexpr int frameMs = 16;
} // namespace theme

} // namespace ovrin
