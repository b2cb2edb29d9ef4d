/*
 * The page text styles, each a call to t with two numbers and, for most, a colour, some with a
 * height or spacing added on top.
 */
#include "kit/text/styles.h"

namespace ovrin {

TextStyle h1Style() { return t(56, 800).withHeight(1.0).withSpacing(-2); }
TextStyle eyebrowStyle(const QColor &c) { return t(14, 800, c).withSpacing(1.0); }
TextStyle labelStyle(const QColor &c) { return t(12, 800, c).withSpacing(0.8); }
TextStyle captionStyle(const QColor &c) { return t(13, 600, c); }
// Weekdays share the caption style, so changing captionStyle changes them too.
TextStyle weekdayStyle(const QColor &c) { return captionStyle(c); }
TextStyle microStyle(const QColor &c) { return t(11, 800, c); }
TextStyle numberStyle(const QColor &c) { return t(20, 800, c).withHeight(1.1); }

} // namespace ovrin
