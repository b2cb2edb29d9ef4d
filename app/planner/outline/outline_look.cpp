/*
 * Works out a row's text style, mark, spacing and padding from its depth, kind and the compact
 * flag, plus the look of a to-do's check box and its tick.
 */
#include "planner/outline/outline_look.h"

#include <algorithm>

namespace ovrin {

RowLook rowLook(int depth, bool note, bool done, bool ghost, bool compact)
{
    // The ghost row looks like a top-level open to-do apart from its mark.
    if (ghost) {
        depth = 0;
        note = done = false;
    }
    // Done has no look on notes.
    done = done && !note;
    const bool top = depth == 0;
    const double size = top ? (compact ? 19 - 2 : 19) : (compact ? 15.5 : 17);
    RowLook look;
    if (note) {
        look.style = t(size, 400, palette::inkSoft);
    } else {
        look.style = t(size, top ? 600 : 400);
        if (done) {
            look.style.color = palette::faded;
            look.strike = true;
        }
    }
    look.mark = ghost ? RowLook::Mark::ghost : note ? RowLook::Mark::dot : RowLook::Mark::check;
    look.markSize = top ? (compact ? 26 : 30) : (compact ? 22 : 26);
    look.markWidth = look.mark == RowLook::Mark::dot ? 30 : look.markSize;
    look.gap = compact ? 10 : 12;
    const double indent = compact ? 28 : 34;
    const double vertical = compact ? 3 : 5;
    look.padding = QMarginsF(8 + depth * indent, vertical, 8, vertical);
    const double line = look.style.lineHeight();
    // Only one of the two offsets is nonzero: with a 24 line and a 30 mark, markTop is 0 and
    // textTop 3, centring the text on the mark.
    look.markTop = std::clamp(line - look.markSize, 0.0, 99.0) / 2;
    look.textTop = std::clamp(look.markSize - line, 0.0, 99.0) / 2;
    return look;
}

TextStyle hintStyle(bool compact)
{
    return t(compact ? 17 : 19, 400, outlineLook::hint);
}

InkBox checkBox(bool done, double size)
{
    InkBox box;
    box.fill = done ? palette::violet : palette::white;
    box.border = palette::ink;
    box.dropColor = palette::ink;
    box.radius = 0.34 * size;
    box.width = 2.5;
    box.drop = done ? 2 : 3;
    box.padded = true;
    return box;
}

double checkMarkSize(double size)
{
    return 0.54 * size;
}

} // namespace ovrin
