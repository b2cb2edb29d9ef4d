#pragma once

#include "kit/kept_use.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <functional>
#include <vector>

class QPainter;

namespace ovrin {

// One layer of a drawing in a single colour: what `draw` paints (it sets its own pen,
// brush and hints) covers each pixel by some share in `color` and nothing else.
struct Coat
{
    QColor color;
    QRectF reach; // all that draw touches
    std::function<void(QPainter &)> draw;
};

// The coats of a drawing made for a rect at the origin, in their painting order.
using CoatMaker = std::function<std::vector<Coat>(const QRectF &rect)>;

// Paints the coats `make` gives for `rect`. A drawing painted before with the same
// `look` (all that its coats depend on but the rect's place), size, scale and place
// within a device pixel is laid down from its rasterised coats, each as its fill would
// be, so that the pixels are the very ones painting it gives (a drawing is kept the
// second time it comes, the first is painted); where that cannot be
// promised (another paint engine or format, a turn, opacity, a clip) it is painted,
// and so is a drawing whose pieces would take too many bytes.
void paintCoats(QPainter &p, const QRectF &rect, const QByteArray &look, const CoatMaker &make);
// Off: every drawing is painted, as tests compare against.
void keepCoats(bool on);
// The drawings kept, and those painted once that are kept when they come again; each
// within its bound in bytes, the one used longest ago given up first.
KeptUse keptCoatUse();
KeptUse seenCoatUse();

// A look's fields as bytes, for paintCoats.
class LookKey
{
public:
    LookKey &operator<<(double v) { return add(&v, sizeof v); }
    LookKey &operator<<(int v) { return add(&v, sizeof v); }
    LookKey &operator<<(bool v) { return *this << int(v); }
    LookKey &operator<<(const QColor &c)
    {
        const quint64 v = c.isValid() ? c.rgba64() : 0;
        return add(&v, sizeof v);
    }
    const QByteArray &bytes() const { return data; }

private:
    LookKey &add(const void *v, qsizetype n)
    {
        data.append(static_cast<const char *>(v), n);
        return *this;
    }
    QByteArray data;
};

} // namespace ovrin
