#pragma once

// Frames copied from still layers must look as the live paint does; tests
// compare the two. Layers are on everywhere else, so each switch is undone
// however a test ends.
#include "kit/motion/still_layer.h"

#include <QImage>
#include <QRect>
#include <QWidget>

namespace ovrin::test {

// Layers on or off for the guard's life, on again after.
class StillLayersUsed
{
public:
    explicit StillLayersUsed(bool used) { StillLayer::setUsed(used); }
    ~StillLayersUsed() { StillLayer::setUsed(true); }
    StillLayersUsed(const StillLayersUsed &) = delete;
    StillLayersUsed &operator=(const StillLayersUsed &) = delete;
};

struct LayeredAndLive
{
    QImage layered;
    QImage live;
};

// `area` of w (all of it by default) as painted now, then as painted without layers.
inline LayeredAndLive layeredAndLive(QWidget *w, const QRect &area = QRect(QPoint(0, 0), QSize(-1, -1)))
{
    LayeredAndLive out{w->grab(area).toImage(), {}};
    const StillLayersUsed off(false);
    out.live = w->grab(area).toImage();
    return out;
}

} // namespace ovrin::test
