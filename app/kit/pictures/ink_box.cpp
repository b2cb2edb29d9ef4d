#include "kit/pictures/ink_box.h"

#include "kit/motion/motion.h"

#include <QCache>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace ovrin {

QPainterPath InkBox::shape(const QRectF &rect, double grow) const
{
    QRectF r = rect;
    double rad = radius;
    if (circle) {
        const double side = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        rad = side / 2;
    }
    r = r.adjusted(-grow, -grow, grow, grow);
    rad = std::max(0.0, rad + grow);
    QPainterPath path;
    if (r.width() <= 0 || r.height() <= 0)
        return path;
    rad = std::min(rad, std::min(r.width(), r.height()) / 2);
    if (circle)
        path.addEllipse(r);
    else if (rad > 0)
        path.addRoundedRect(r, rad, rad);
    else
        path.addRect(r);
    return path;
}

namespace {

// A coat rasterised once, at one place within a device pixel: its edges as images
// and, where every row is alike, its inside as a plain rectangle. Each piece is laid
// over what lies beneath it as the fill would be, so it gives the very pixels a fill
// gives. Pieces are at device pixels from the box's origin.
struct KeptCoat
{
    struct Piece
    {
        QPoint at;
        QImage image;
    };
    std::vector<Piece> pieces;
    QRect inside;
    QColor color;
};

struct KeptBox
{
    QPoint offset; // of the images' origin from the box's top-left device pixel
    std::vector<KeptCoat> coats;
    qsizetype bytes = 0;
};

struct KeptKey
{
    InkBox box;
    QSizeF size;
    double scaleX = 1, scaleY = 1;
    QPointF phase; // the box's place within its device pixel
    bool operator==(const KeptKey &) const = default;
};

size_t qHash(const KeptKey &k, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, k.box);
    seed = combine(seed, k.size.width());
    seed = combine(seed, k.size.height());
    seed = combine(seed, k.scaleX);
    seed = combine(seed, k.scaleY);
    seed = combine(seed, k.phase.x());
    seed = combine(seed, k.phase.y());
    return seed;
}

bool kept = true;

QCache<KeptKey, KeptBox> &keptBoxes()
{
    static QCache<KeptKey, KeptBox> boxes(6 * 1024 * 1024);
    return boxes;
}

// Where the longest run of alike rows and, in it, of alike pixels lies; the rest of
// the image goes into pieces of its own.
KeptCoat cut(const QImage &image, const QColor &color)
{
    KeptCoat coat;
    coat.color = color;
    const int w = image.width(), h = image.height();
    const auto row = [&](int y) { return reinterpret_cast<const QRgb *>(image.constScanLine(y)); };
    int runTop = 0, runRows = 0;
    for (int y = 0; y < h;) {
        int end = y + 1;
        while (end < h && std::memcmp(row(end), row(y), size_t(w) * sizeof(QRgb)) == 0)
            ++end;
        if (end - y > runRows) {
            runTop = y;
            runRows = end - y;
        }
        y = end;
    }
    constexpr int least = 8;
    int left = 0, cols = 0;
    if (runRows >= least) {
        const QRgb *r = row(runTop);
        for (int x = 0; x < w;) {
            int end = x + 1;
            while (end < w && r[end] == r[x])
                ++end;
            if (end - x > cols) {
                left = x;
                cols = end - x;
            }
            x = end;
        }
    }
    const QRgb inner = runRows >= least && cols >= least ? row(runTop)[left] : 0;
    const bool plain = inner == qPremultiply(color.rgba()) || inner == 0;
    if (runRows < least || cols < least || !plain) {
        coat.pieces.push_back({{0, 0}, image});
        return coat;
    }
    const auto add = [&](const QRect &r) {
        if (!r.isEmpty())
            coat.pieces.push_back({r.topLeft(), image.copy(r)});
    };
    add(QRect(0, 0, w, runTop));
    add(QRect(0, runTop + runRows, w, h - runTop - runRows));
    add(QRect(0, runTop, left, runRows));
    add(QRect(left + cols, runTop, w - left - cols, runRows));
    if (inner != 0)
        coat.inside = QRect(left, runTop, cols, runRows);
    return coat;
}

} // namespace

std::vector<std::pair<QPainterPath, QColor>> InkBox::coats(const QRectF &rect) const
{
    std::vector<std::pair<QPainterPath, QColor>> out;
    if (drop != 0)
        out.emplace_back(shape(rect.translated(0, drop)), dropColor);
    if (shadow) {
        if (shadow->blur <= 0) {
            out.emplace_back(shape(rect.translated(shadow->offset), shadow->spread), shadow->color);
        } else {
            // A blurred halo as layered rings fading out over the blur radius.
            const int steps = std::max(2, int(std::ceil(shadow->blur)));
            QColor c = shadow->color;
            const double alpha = c.alphaF() / steps;
            for (int i = steps; i >= 1; --i) {
                c.setAlphaF(float(alpha));
                out.emplace_back(
                    shape(rect.translated(shadow->offset), shadow->spread + shadow->blur * (i - steps / 2.0) / steps), c);
            }
        }
    }
    const QPainterPath outer = shape(rect);
    if (width <= 0) {
        out.emplace_back(outer, fill);
    } else if (fill.alpha() < 255) {
        if (fill.alpha() > 0)
            out.emplace_back(shape(rect, -width / 2), fill);
        out.emplace_back(outer.subtracted(shape(rect, -width)), border);
    } else {
        out.emplace_back(outer, border);
        out.emplace_back(shape(rect, -width), fill);
    }
    return out;
}

bool InkBox::paintKept(QPainter &p, const QRectF &rect) const
{
    // Only where laying the pieces down is the very arithmetic of the fills: the
    // raster engine into the window's formats, no rotation, no opacity or other
    // composition, and no clip that could cut a pixel in part.
    if (!kept || !p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || p.opacity() != 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || p.hasClipping() || p.viewTransformEnabled())
        return false;
    const QPaintDevice *device = p.paintEngine()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform d = p.deviceTransform();
    if (d.type() > QTransform::TxScale || d.m11() <= 0 || d.m22() <= 0 || rect.isEmpty())
        return false;
    const QPointF corner = d.map(rect.topLeft());
    const QPoint pixel(int(std::floor(corner.x())), int(std::floor(corner.y())));
    const KeptKey key{*this, rect.size(), d.m11(), d.m22(), corner - QPointF(pixel)};
    KeptBox *box = keptBoxes().object(key);
    if (!box) {
        // The coats in device pixels, with the box's corner at its phase.
        QTransform local = QTransform::fromScale(d.m11(), d.m22());
        local *= QTransform::fromTranslate(key.phase.x(), key.phase.y());
        const QRectF at(QPointF(0, 0), rect.size());
        const auto coats = this->coats(at);
        QRectF reach;
        for (const auto &coat : coats)
            reach |= local.map(coat.first).boundingRect();
        const QRect area = reach.toAlignedRect().adjusted(-1, -1, 1, 1);
        if (qint64(area.width()) * area.height() > 1024 * 1024)
            return false;
        auto made = std::make_unique<KeptBox>();
        made->offset = area.topLeft();
        for (const auto &[path, color] : coats) {
            if (color.alpha() == 0)
                continue;
            QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter q(&image);
            q.setRenderHint(QPainter::Antialiasing);
            q.setPen(Qt::NoPen);
            q.setTransform(local * QTransform::fromTranslate(-area.left(), -area.top()));
            q.fillPath(path, color);
            q.end();
            made->coats.push_back(cut(image, color));
            for (const auto &piece : made->coats.back().pieces)
                made->bytes += piece.image.sizeInBytes();
        }
        const qsizetype bytes = std::max<qsizetype>(made->bytes, 1);
        box = made.get();
        if (!keptBoxes().insert(key, made.release(), bytes))
            return false;
    }
    p.save();
    // Device pixels, on whole ones: each piece is laid down as a fill's span would be.
    p.setWorldTransform(QTransform::fromTranslate(pixel.x() + box->offset.x(), pixel.y() + box->offset.y()) *
                        d.inverted() * p.worldTransform());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const KeptCoat &coat : box->coats) {
        for (const KeptCoat::Piece &piece : coat.pieces)
            p.drawImage(piece.at, piece.image);
        if (!coat.inside.isEmpty())
            p.fillRect(coat.inside, coat.color);
    }
    p.restore();
    return true;
}

void InkBox::keep(bool on)
{
    kept = on;
    if (!on)
        keptBoxes().clear();
}

void InkBox::paint(QPainter &p, const QRectF &rect) const
{
    if (paintKept(p, rect))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const auto &[path, color] : coats(rect))
        p.fillPath(path, color);
    p.restore();
}

bool InkBox::hitTest(const QRectF &rect, const QPointF &point) const { return shape(rect).contains(point); }

QMarginsF InkBox::padding() const
{
    return padded ? QMarginsF(width, width, width, width) : QMarginsF();
}

InkBox InkBox::lerp(const InkBox &a, const InkBox &b, double t)
{
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    InkBox r;
    r.fill = lerpColor(a.fill, b.fill, t);
    r.border = lerpColor(a.border, b.border, t);
    r.dropColor = lerpColor(a.dropColor, b.dropColor, t);
    r.radius = a.radius + (b.radius - a.radius) * t;
    r.width = a.width + (b.width - a.width) * t;
    r.drop = a.drop + (b.drop - a.drop) * t;
    r.circle = t < 0.5 ? a.circle : b.circle;
    r.padded = t < 0.5 ? a.padded : b.padded;
    if (a.shadow || b.shadow) {
        // A missing shadow is the other one scaled to nothing: offset, blur
        // and spread grow from (or shrink to) zero in the shadow's own colour.
        const auto none = [](const BoxShadow &s) { return BoxShadow{s.color, {0, 0}, 0, 0}; };
        const BoxShadow from = a.shadow ? *a.shadow : none(*b.shadow);
        const BoxShadow to = b.shadow ? *b.shadow : none(*a.shadow);
        r.shadow = BoxShadow{lerpColor(from.color, to.color, t), from.offset + (to.offset - from.offset) * t,
                             from.blur + (to.blur - from.blur) * t, from.spread + (to.spread - from.spread) * t};
    }
    return r;
}

size_t qHash(const InkBox &b, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, b.fill.rgba());
    seed = combine(seed, b.border.rgba());
    seed = combine(seed, b.dropColor.rgba());
    seed = combine(seed, b.radius);
    seed = combine(seed, b.width);
    seed = combine(seed, b.drop);
    seed = combine(seed, b.circle);
    seed = combine(seed, b.padded);
    seed = combine(seed, b.shadow ? ::qHash(b.shadow->color.rgba()) ^ ::qHash(b.shadow->blur)
                                          ^ ::qHash(b.shadow->spread) ^ ::qHash(b.shadow->offset.x())
                                          ^ ::qHash(b.shadow->offset.y())
                                    : size_t(0));
    return seed;
}

} // namespace ovrin
