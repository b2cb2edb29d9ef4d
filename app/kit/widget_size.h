#pragma once

#include <QWidget>

namespace ovrin {

// What a child asks for: its size hint, or its fixed size when it has no hint.
inline QSize preferredSize(const QWidget *w)
{
    QSize s = w->sizeHint();
    if (s.width() < 0)
        s.setWidth(0);
    if (s.height() < 0)
        s.setHeight(0);
    return s.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

} // namespace ovrin
