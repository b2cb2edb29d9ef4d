#pragma once

#include "kit/palette.h"
#include "kit/pictures/ink_box.h"
#include "kit/text/text_style.h"

#include <QColor>
#include <QMarginsF>

namespace ovrin {

// What an outline row looks like for its kind, depth and window size.
struct RowLook
{
    enum class Mark { check, dot, ghost };

    TextStyle style;
    bool strike = false;    // a 2-wide line through the text in the style's colour
    Mark mark = Mark::check;
    double markSize = 30;   // the check box's side, the dot box's and placeholder's height
    double markWidth = 30;  // the width the mark takes before the gap
    double gap = 12;        // between mark and text
    QMarginsF padding;      // around mark and text
    // Top offsets that put the mark and the first text line on one centre line.
    double markTop = 0;
    double textTop = 0;
};

namespace outlineLook {
inline const QColor hint = palette::hintViolet;
inline const QColor selectedFill = palette::selectViolet;
inline const QColor dashes = palette::dashViolet;
inline constexpr double selectedRadius = 12;
inline constexpr double dotSize = 8;
inline constexpr double strikeWidth = 2;
inline constexpr double caretWidth = 2;
inline constexpr double doneAngle = -4; // degrees, a tilted tick
inline constexpr double pressedScale = 0.82;
inline constexpr int boxMs = 150;
inline constexpr int tiltMs = 180;
} // namespace outlineLook

// depth, note and done as the item has them; the ghost row passes ghost true.
RowLook rowLook(int depth, bool note, bool done, bool ghost, bool compact);
// The hint of the empty day's ghost row.
TextStyle hintStyle(bool compact);
// The to-do's check box decoration and the size of the tick inside it.
InkBox checkBox(bool done, double size);
double checkMarkSize(double size);

} // namespace ovrin
