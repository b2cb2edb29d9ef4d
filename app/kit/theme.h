#pragma once

#include <QColor>

// The app's one look: named colours, sizes and durations.
namespace ovrin {

namespace palette {
inline const QColor ink = QColor::fromRgba(0xFF1E1B2E);
inline const QColor paper = QColor::fromRgba(0xFFF4F1FF);
inline const QColor muted = QColor::fromRgba(0xFF5B5670);
inline const QColor inkSoft = QColor::fromRgba(0xFF3A3550);
inline const QColor faded = QColor::fromRgba(0xFF8E88A8);
inline const QColor violet = QColor::fromRgba(0xFF6D4AFF);
inline const QColor deepViolet = QColor::fromRgba(0xFF4B2FD6);
inline const QColor lavender = QColor::fromRgba(0xFFE3DBFF);
inline const QColor paleViolet = QColor::fromRgba(0xFFEEE9FF);
inline const QColor line = QColor::fromRgba(0xFFD6D0EC);
inline const QColor yellow = QColor::fromRgba(0xFFFFD43B);
inline const QColor orange = QColor::fromRgba(0xFFFF8A3D);
inline const QColor green = QColor::fromRgba(0xFF3FBF7F);
inline const QColor mint = QColor::fromRgba(0xFF8EE3B5);
inline const QColor coral = QColor::fromRgba(0xFFFF8F7A);
inline const QColor paleGreen = QColor::fromRgba(0xFFD7F5E5);
inline const QColor darkGreen = QColor::fromRgba(0xFF0B5A35);
inline const QColor paleOrange = QColor::fromRgba(0xFFFFE3CF);
inline const QColor brown = QColor::fromRgba(0xFF8A3300);
inline const QColor keyText = QColor::fromRgba(0xFFCFC8EA);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor transparent = QColor::fromRgba(0x00000000);
} // namespace palette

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
