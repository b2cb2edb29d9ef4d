#pragma once

#include <QPoint>

class QWidget;

namespace ovrin {

// Scrolls the nearest scroll view that holds `w` so that `point` (in w's
// coordinates) stays at least `xMargin` / `yMargin` clear of its edges. Posted
// layout requests run first: a widget that has just grown must have grown its
// page before the page can scroll to it.
void revealInScroll(QWidget *w, QPoint point, int xMargin, int yMargin);

} // namespace ovrin
