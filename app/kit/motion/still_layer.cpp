#include "kit/motion/still_layer.h"

#include "kit/motion/motion.h"

#include <QBackingStore>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace ovrin {

namespace {
bool used = true;
int layersDrawn = 0;

// A step starts the motions of many widgets at once, and their layers, each drawn
// through everything beneath it, would all fall in the motion's next frame, which
// often runs on from the step's first one without the event loop waiting between
// them. A few are drawn per frame; the others paint live until theirs comes.
constexpr int layersPerFrame = 3;
quint64 budgetFrame = ~quint64(0);
int budgetLeft = 0;

bool takeFromBudget()
{
    const quint64 frame = AnimationDriver::instance().frames();
    if (frame != budgetFrame) {
        budgetFrame = frame;
        budgetLeft = layersPerFrame;
    }
    if (budgetLeft <= 0)
        return false;
    --budgetLeft;
    return true;
}

// The window's own pixel format: text is smoothed differently into other formats.
QImage::Format formatOf(const QWidget &widget)
{
    if (QBackingStore *store = widget.window()->backingStore())
        if (QPaintDevice *device = store->paintDevice(); device && device->devType() == QInternal::Image)
            return static_cast<QImage *>(device)->format();
    return QImage::Format_ARGB32_Premultiplied;
}

// The layer is opaque throughout: each frame copies it rather than blending it.
void put(QPainter &p, const QImage &layer)
{
    const QPainter::CompositionMode mode = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(0, 0), layer);
    p.setCompositionMode(mode);
}
} // namespace

void StillLayer::setUsed(bool on)
{
    used = on;
}

int StillLayer::drawn()
{
    return layersDrawn;
}

void StillLayer::later(QWidget &widget)
{
    drop();
    widget.setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool StillLayer::stampOf(const QWidget &widget, quint64 key, Stamp &out, bool always)
{
    if ((!used && !always) || !widget.isVisible() || widget.size().isEmpty())
        return false;
    const QWidget *window = widget.window();
    if (window->testAttribute(Qt::WA_TranslucentBackground))
        return false;
    // A widget far larger than its window (a note grown with a very long text)
    // would need an image of hundreds of megabytes; it paints live.
    constexpr qint64 mostWindows = 4;
    const auto area = [](const QSize &s) { return qint64(s.width()) * s.height(); };
    if (area(widget.size()) > mostWindows * std::max<qint64>(area(window->size()), 1))
        return false;
    for (const QWidget *w = &widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->graphicsEffect())
            return false;
    const qreal ratio = widget.devicePixelRatioF();
    const QPoint at = widget.mapTo(window, QPoint());
    // A fractional device offset puts anti-aliased edges on another phase than the
    // window's own paint would.
    const auto whole = [ratio](int v) { return std::abs(v * ratio - std::round(v * ratio)) < 1e-9; };
    if (!whole(at.x()) || !whole(at.y()))
        return false;
    out = {widget.size(), at, ratio, key};
    return true;
}

bool StillLayer::prepare(QWidget &widget, quint64 key, const Painter &paintStill, const Painter &paintOver,
                         bool always)
{
    Stamp stamp;
    if (!stampOf(widget, key, stamp, always)) {
        drop();
        return false;
    }
    if (!image.isNull() && stamp == made)
        return true;
    ++layersDrawn;
    image = QImage(widget.size() * stamp.ratio, formatOf(widget));
    image.setDevicePixelRatio(stamp.ratio);
    image.fill(Qt::black);
    QPainter p(&image);
    QList<QWidget *> chain;
    for (QWidget *w = &widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    // Each ancestor without its children, then its children stacked below the
    // next one down the chain, each limited to the widget's rectangle. A region
    // rendered lands with its top-left corner at the offset given.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i) {
        QWidget *a = chain[i];
        const QPoint origin = widget.mapTo(a, QPoint());
        const QRect part = QRect(origin, widget.size()) & a->rect();
        if (!part.isEmpty())
            a->render(&p, part.topLeft() - origin, QRegion(part),
                      i == 0 ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        for (QObject *o : a->children()) {
            if (o == chain[i + 1])
                break;
            auto *c = qobject_cast<QWidget *>(o);
            if (!c || c->isWindow() || !c->isVisible())
                continue;
            const QPoint inChild = origin - c->pos();
            const QRect covered = QRect(inChild, widget.size()) & c->rect();
            if (!covered.isEmpty())
                c->render(&p, covered.topLeft() - inChild, QRegion(covered), QWidget::DrawChildren);
        }
    }
    p.save();
    paintStill(p);
    p.restore();
    p.end();
    over = QImage();
    if (paintOver) {
        over = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
        over.setDevicePixelRatio(stamp.ratio);
        over.fill(Qt::transparent);
        QPainter top(&over);
        paintOver(top);
    }
    made = stamp;
    return true;
}

const QImage *StillLayer::current(const QWidget &widget, quint64 key) const
{
    Stamp stamp;
    if (image.isNull() || !stampOf(widget, key, stamp) || !(stamp == made))
        return nullptr;
    return &image;
}

bool StillLayer::frame(QWidget &widget, bool moving, quint64 key, const Painter &paintStill,
                       const Painter &paintOver)
{
    still = paintStill;
    above = paintOver;
    last = false;
    const bool kept = current(widget, key) != nullptr;
    if (!moving && kept) {
        // The motion's last frame is copied too (the moving parts are at rest in it),
        // and the layer goes with it.
        last = true;
        return true;
    }
    const bool layered = moving && (kept || takeFromBudget()) && prepare(widget, key, still, above);
    if (!layered)
        drop();
    widget.setAttribute(Qt::WA_OpaquePaintEvent, layered);
    return layered && kept;
}

StillLayer::Part StillLayer::copy(QPainter &p, QWidget &widget, bool moving, quint64 key)
{
    const QImage *layer = moving || last ? current(widget, key) : nullptr;
    if (layer && !moving) {
        put(p, *layer);
        // Gone but for what lies over the moving parts, which copyOver() draws last.
        const QImage top = over;
        drop();
        over = top;
        widget.setAttribute(Qt::WA_OpaquePaintEvent, false);
        return Part::moving;
    }
    if (!layer && widget.testAttribute(Qt::WA_OpaquePaintEvent)) {
        // Nothing beneath an opaque widget was painted: the layer has to cover it, so
        // one that went stale since the last frame (a change, a move) is drawn again.
        if (moving && still && prepare(widget, key, still, above)) {
            layer = &image;
        } else {
            // The motion ended or changed kind (a hover lift) before its frame came:
            // what lies beneath alone, once, and the widget paints live over it.
            drop();
            const bool beneath = prepare(widget, key, [](QPainter &) {}, {}, true);
            if (beneath)
                put(p, image);
            drop();
            widget.setAttribute(Qt::WA_OpaquePaintEvent, false);
            if (!beneath)
                if (QWidget *parent = widget.parentWidget())
                    parent->update(widget.geometry());
            return Part::all;
        }
    }
    if (!layer)
        return Part::all;
    put(p, *layer);
    return Part::moving;
}

void StillLayer::copyOver(QPainter &p)
{
    if (over.isNull())
        return;
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(0, 0), over);
    p.restore();
    if (image.isNull()) // the motion's last frame
        over = QImage();
}

void StillLayer::drop()
{
    image = QImage();
    over = QImage();
    still = {};
    above = {};
    last = false;
    made = {};
}

} // namespace ovrin
