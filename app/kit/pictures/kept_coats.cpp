#include "kit/pictures/kept_coats.h"

#include <QCache>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <cmath>
#include <cstring>
#include <memory>

namespace ovrin {

namespace {

// A coat rasterised once, at one place within a device pixel: its edges as images
// and, where every row is alike, its inside as a plain rectangle. Each piece is laid
// over what lies beneath it as the fill would be, so it gives the very pixels a fill
// gives. Pieces are at device pixels from the drawing's origin.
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

struct Kept
{
    QPoint offset; // of the images' origin from the rect's top-left device pixel
    std::vector<KeptCoat> coats;
    qsizetype bytes = 0;
};

struct KeptKey
{
    QByteArray look;
    QSizeF size;
    double scaleX = 1, scaleY = 1;
    QPointF phase; // the rect's place within its device pixel
    bool operator==(const KeptKey &) const = default;
};

size_t qHash(const KeptKey &k, size_t seed = 0)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, k.look);
    seed = combine(seed, k.size.width());
    seed = combine(seed, k.size.height());
    seed = combine(seed, k.scaleX);
    seed = combine(seed, k.scaleY);
    seed = combine(seed, k.phase.x());
    seed = combine(seed, k.phase.y());
    return seed;
}

bool kept = true;

// The drawings of the pages a person goes back and forth between (a page's boxes take
// from a few hundred KB to 1.5 MB), the one used longest ago given up first: browsing
// a long journal shows the same boxes again and again, at other places.
constexpr qsizetype kKeptBytes = 2 * 1024 * 1024;
// A drawing whose pieces would take more is painted each time: the edges of a box as
// wide as a page take hundreds of KB, and laying them down saves only some 60 µs of
// the 150 µs painting it takes.
constexpr qsizetype kDrawingBytes = 256 * 1024;
// What an entry holds beside its images and its look: the key, the cache's node and its
// share of the hash, the allocations' own headers (as measured on the heap).
constexpr qsizetype kEntryBytes = 300;
constexpr qsizetype kPieceBytes = 128;

QCache<KeptKey, Kept> &keptCoats()
{
    static QCache<KeptKey, Kept> all(kKeptBytes);
    return all;
}

// Drawings seen before and not kept: rasterising the coats costs more than painting
// them, so a drawing is kept only when it comes again (true), and one found too large
// is not rasterised again (false). By the bytes of their keys, some pages' worth.
constexpr qsizetype kSeenBytes = 256 * 1024;

QCache<KeptKey, bool> &seenOnce()
{
    static QCache<KeptKey, bool> seen(kSeenBytes);
    return seen;
}

qsizetype keyBytes(const KeptKey &key)
{
    return kEntryBytes + key.look.size();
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

void paintLive(QPainter &p, const QRectF &rect, const CoatMaker &make)
{
    for (const Coat &coat : make(rect)) {
        p.save();
        coat.draw(p);
        p.restore();
    }
}

} // namespace

KeptUse keptCoatUse()
{
    return {keptCoats().count(), keptCoats().totalCost(), keptCoats().maxCost()};
}

KeptUse seenCoatUse()
{
    return {seenOnce().count(), seenOnce().totalCost(), seenOnce().maxCost()};
}

void keepCoats(bool on)
{
    kept = on;
    if (!on) {
        keptCoats().clear();
        seenOnce().clear();
    }
}

void paintCoats(QPainter &p, const QRectF &rect, const QByteArray &look, const CoatMaker &make)
{
    // Only where laying the pieces down is the very arithmetic of the fills: the
    // raster engine into the window's formats, no turn, no opacity or other
    // composition, and no clip that could cut a pixel in part.
    const auto keepable = [&] {
        if (!kept || !p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster || p.opacity() != 1 ||
            p.compositionMode() != QPainter::CompositionMode_SourceOver || p.hasClipping() ||
            p.viewTransformEnabled() || rect.isEmpty())
            return false;
        const QPaintDevice *device = p.paintEngine()->paintDevice();
        if (!device || device->devType() != QInternal::Image)
            return false;
        const QImage::Format format = static_cast<const QImage *>(device)->format();
        const QTransform d = p.deviceTransform();
        return (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) &&
               d.type() <= QTransform::TxScale && d.m11() > 0 && d.m22() > 0;
    };
    if (!keepable()) {
        paintLive(p, rect, make);
        return;
    }
    const QTransform d = p.deviceTransform();
    const QPointF corner = d.map(rect.topLeft());
    const QPoint pixel(int(std::floor(corner.x())), int(std::floor(corner.y())));
    const KeptKey key{look, rect.size(), d.m11(), d.m22(), corner - QPointF(pixel)};
    Kept *drawing = keptCoats().object(key);
    if (!drawing) {
        const bool *seen = seenOnce().object(key);
        if (!seen || !*seen) {
            if (!seen)
                seenOnce().insert(key, new bool(true), keyBytes(key));
            paintLive(p, rect, make);
            return;
        }
    }
    if (!drawing) {
        // The coats in device pixels, with the rect's corner at its phase.
        QTransform local = QTransform::fromScale(d.m11(), d.m22());
        local *= QTransform::fromTranslate(key.phase.x(), key.phase.y());
        const std::vector<Coat> coats = make(QRectF(QPointF(0, 0), rect.size()));
        QRectF reach;
        for (const Coat &coat : coats)
            reach |= local.mapRect(coat.reach);
        const QRect area = reach.toAlignedRect().adjusted(-1, -1, 1, 1);
        const auto tooLarge = [&] {
            seenOnce().insert(key, new bool(false), keyBytes(key));
            paintLive(p, rect, make);
        };
        if (qint64(area.width()) * area.height() > 1024 * 1024)
            return tooLarge();
        auto made = std::make_unique<Kept>();
        made->offset = area.topLeft();
        for (const Coat &coat : coats) {
            if (coat.color.alpha() == 0)
                continue;
            QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            q.setTransform(local * QTransform::fromTranslate(-area.left(), -area.top()));
            coat.draw(q);
            q.end();
            made->coats.push_back(cut(image, coat.color));
            for (const auto &piece : made->coats.back().pieces)
                made->bytes += kPieceBytes + piece.image.sizeInBytes();
        }
        const qsizetype bytes = keyBytes(key) + made->bytes;
        if (bytes > kDrawingBytes)
            return tooLarge();
        seenOnce().remove(key);
        drawing = made.get();
        if (!keptCoats().insert(key, made.release(), bytes)) {
            paintLive(p, rect, make);
            return;
        }
    }
    p.save();
    // Device pixels, on whole ones: each piece is laid down as a fill's span would be.
    p.setWorldTransform(QTransform::fromTranslate(pixel.x() + drawing->offset.x(), pixel.y() + drawing->offset.y()) *
                        d.inverted() * p.worldTransform());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (const KeptCoat &coat : drawing->coats) {
        for (const KeptCoat::Piece &piece : coat.pieces)
            p.drawImage(piece.at, piece.image);
        if (!coat.inside.isEmpty())
            p.fillRect(coat.inside, coat.color);
    }
    p.restore();
}

} // namespace ovrin
