#pragma once

#include "kit/theme.h"

#include <QColor>
#include <QString>
#include <functional>

class QWidget;

namespace ovrin {

class Press;

// A big key around `child`: `fill` on an ink drop, with the large radius,
// depth, lift and height, and `padding` on either side.
Press *bigButton(QWidget *child, std::function<void()> onTap, const QColor &fill,
                 double padding = theme::largeButtonPadding);
// A big key with one centred line of text, which is also its name for
// assistive technology: the main one white on violet, the others ink on white.
Press *bigButton(const QString &text, bool main, std::function<void()> onTap);
// The text of a key whose content is one TextLabel, empty for any other.
QString buttonText(const Press *button);

} // namespace ovrin
