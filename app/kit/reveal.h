#pragma once

#include <QPoint>

class QWidget;

namespace ovrin {

// Scrolls the nearest scroll view that holds `w` so that `point` (in w's
// coordinates) stays at least `xMargin` / `yMargin` clear of its edges, and
// of what lies over its top (setCoveredTop). Posted layout requests run
// first: a widget that has just grown must have grown its page before the
// page can scroll to it.
void revealInScroll(QWidget *w, QPoint point, int xMargin, int yMargin);

// The top `height` pixels of `host` are covered by something laid over the
// scroll views inside it (the window's caption bar): what revealInScroll
// brings into view lands below it. 0 uncovers them.
void setCoveredTop(QWidget *host, int height);

} // namespace ovrin
