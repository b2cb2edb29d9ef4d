#pragma once

#include "kit/text/text_style.h"

namespace ovrin {

// The named text styles of the pages.
TextStyle h1Style();                                      // page titles
TextStyle eyebrowStyle(const QColor &c = palette::muted); // the small line above a title
TextStyle labelStyle(const QColor &c = palette::muted);
TextStyle captionStyle(const QColor &c = palette::muted);
TextStyle weekdayStyle(const QColor &c = palette::muted);
TextStyle microStyle(const QColor &c = palette::muted);
TextStyle numberStyle(const QColor &c = palette::ink);

} // namespace ovrin
