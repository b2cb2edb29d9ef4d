#include "shell/chat_blur.h"

#include <QPainter>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace ovrin {

namespace {

std::atomic<int> blurs{0};

// A pixel's four channels spread into 16-bit lanes, so that a window's sums
// of all four are added and taken away as one number (a lane holds the sum of
// up to 257 channels).
inline quint64 lanes(quint32 px)
{
    return quint64(px & 0xFF) | quint64((px >> 8) & 0xFF) << 16 | quint64((px >> 16) & 0xFF) << 32 |
           quint64(px >> 24) << 48;
}

// The mean of a window of `size` pixels from its sums, as (sum × inv + half)
// >> 24 per lane: a plain colour stays exactly that colour, and no division
// per pixel.
struct Mean
{
    explicit Mean(int size) : inv(((quint64(1) << 24) + quint64(size) / 2) / quint64(size)) {}
    quint32 lane(quint64 sums, int c) const
    {
        return quint32((((sums >> (16 * c)) & 0xFFFF) * inv + (quint64(1) << 23)) >> 24);
    }
    quint32 operator()(quint64 sums) const
    {
        return lane(sums, 0) | lane(sums, 1) << 8 | lane(sums, 2) << 16 | lane(sums, 3) << 24;
    }
    quint64 inv;
};

// One box pass along each row: every pixel the mean of the 2r + 1 around it,
// the row's ends standing in for what lies beyond them.
void rows(const quint32 *in, quint32 *out, int w, int h, int r)
{
    const Mean mean(2 * r + 1);
    for (int y = 0; y < h; ++y) {
        const quint32 *p = in + size_t(y) * w;
        quint32 *o = out + size_t(y) * w;
        quint64 s = 0;
        for (int i = -r; i <= r; ++i)
            s += lanes(p[std::clamp(i, 0, w - 1)]);
        for (int i = 0; i < w; ++i) {
            o[i] = mean(s);
            // Added before taken away: no lane goes below nothing.
            s += lanes(p[std::min(i + r + 1, w - 1)]);
            s -= lanes(p[std::max(i - r, 0)]);
        }
    }
}

// The same down each column, a row at a time so that memory is read in order.
void columns(const quint32 *in, quint32 *out, int w, int h, int r)
{
    const Mean mean(2 * r + 1);
    std::vector<quint64> s(size_t(w), 0);
    for (int k = -r; k <= r; ++k) {
        const quint32 *row = in + size_t(std::clamp(k, 0, h - 1)) * w;
        for (int x = 0; x < w; ++x)
            s[size_t(x)] += lanes(row[x]);
    }
    for (int y = 0; y < h; ++y) {
        quint32 *o = out + size_t(y) * w;
        const quint32 *add = in + size_t(std::min(y + r + 1, h - 1)) * w;
        const quint32 *drop = in + size_t(std::max(y - r, 0)) * w;
        for (int x = 0; x < w; ++x) {
            o[x] = mean(s[size_t(x)]);
            s[size_t(x)] += lanes(add[x]);
            s[size_t(x)] -= lanes(drop[x]);
        }
    }
}

// The picture reduced `k` times each way into `out`, each pixel the mean of the
// block it stands for (the blocks at the right and bottom edges may be short).
void reduce(const QImage &img, int k, QImage &out)
{
    const int w = out.width(), h = out.height();
    const Mean whole(k * k);
    std::vector<quint64> s(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        const int y0 = y * k, y1 = std::min(y0 + k, img.height());
        std::fill(s.begin(), s.end(), 0);
        for (int yy = y0; yy < y1; ++yy) {
            const auto *line = reinterpret_cast<const quint32 *>(img.constScanLine(yy));
            for (int x = 0, xx = 0; x < w; ++x)
                for (const int end = std::min(xx + k, img.width()); xx < end; ++xx)
                    s[size_t(x)] += lanes(line[xx]);
        }
        auto *o = reinterpret_cast<quint32 *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int count = (std::min((x + 1) * k, img.width()) - x * k) * (y1 - y0);
            o[x] = count == k * k ? whole(s[size_t(x)]) : Mean(count)(s[size_t(x)]);
        }
    }
}

} // namespace

int blursRun()
{
    return blurs.load();
}

QImage gaussianBlur(const QImage &source, double sigma)
{
    if (sigma <= 0.3 || source.isNull())
        return source;
    ++blurs;
    // A blur this wide hides what a reduced copy loses: blurring a quarter or
    // a sixteenth of the pixels costs as much less.
    const int k = sigma >= 6 ? 4 : sigma >= 1.5 ? 2 : 1;
    const QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The passes go back and forth between the result and one other buffer,
    // fresh memory being slow to come by.
    QImage out;
    if (k == 1) {
        out = img.copy();
    } else {
        out = QImage((img.width() + k - 1) / k, (img.height() + k - 1) / k, QImage::Format_ARGB32_Premultiplied);
        reduce(img, k, out);
    }
    const int w = out.width(), h = out.height();
    auto *pixels = reinterpret_cast<quint32 *>(out.bits());
    const std::unique_ptr<quint32[]> other(new quint32[size_t(w) * h]);
    // Wider than this, a window's sums would not fit their lanes.
    const double s = std::min(sigma / k, 60.0);
    // Box widths whose three passes approximate the Gaussian.
    const double ideal = std::sqrt(12 * s * s / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * s * s - 3 * lower * lower - 4 * 3 * lower - 3 * 3) / (-4 * lower - 4));
    for (int i = 0; i < 3; ++i) {
        const int radius = ((i < m ? lower : upper) - 1) / 2;
        rows(pixels, other.get(), w, h, radius);
        columns(other.get(), pixels, w, h, radius);
    }
    out.setDevicePixelRatio(source.devicePixelRatio() * w / source.width());
    return out;
}

BlurLadder::BlurLadder(const QImage &picture)
{
    levels[0] = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

const QImage &BlurLadder::level(size_t i)
{
    if (levels[i].isNull())
        levels[i] = gaussianBlur(levels[0], sigmas[i]);
    return levels[i];
}

const QImage &BlurLadder::scaledTo(size_t i, const QSize &pixels)
{
    // A wider blur keeps fewer pixels: it is mixed at the sharper one's, scaled
    // up to them once. Painted in pixels: a painter takes no pixel ratio below 1.
    if (scaledLevel != i || scaled.size() != pixels) {
        scaled = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&scaled);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QImage source = levels[i];
        source.setDevicePixelRatio(1);
        p.drawImage(QRectF(scaled.rect()), source);
        scaledLevel = i;
    }
    return scaled;
}

QImage BlurLadder::at(double sigma)
{
    if (isNull())
        return {};
    sigma = std::clamp(sigma, 0.0, widest);
    size_t i = 0;
    while (i + 2 < sigmas.size() && sigma > sigmas[i + 1])
        ++i;
    // A mix spreads a point by the mixed variances of its two: the weight
    // that gives the variance of `sigma`.
    const double lo2 = sigmas[i] * sigmas[i], hi2 = sigmas[i + 1] * sigmas[i + 1];
    const quint32 w = quint32(std::lround(std::clamp((sigma * sigma - lo2) / (hi2 - lo2), 0.0, 1.0) * 256));
    // A frame blurs once at most: lacking both levels, it shows the nearer.
    if (levels[i].isNull() && levels[i + 1].isNull())
        return level(w < 128 ? i : i + 1);
    if (w <= 2)
        return level(i);
    if (w >= 254)
        return level(i + 1);
    const QImage &lo = level(i);
    level(i + 1);
    const QImage &hi = levels[i + 1].size() == lo.size() ? levels[i + 1] : scaledTo(i + 1, lo.size());
    if (mixed.size() != lo.size())
        mixed = QImage(lo.size(), QImage::Format_ARGB32_Premultiplied);
    mixed.setDevicePixelRatio(lo.devicePixelRatio());
    // Two channels at a time, each in 16 bits: (a × (256 − w) + b × w + 128) >> 8.
    const quint32 v = 256 - w;
    const auto mix = [w, v](quint32 a, quint32 b) {
        const quint32 rb = ((a & 0x00FF00FF) * v + (b & 0x00FF00FF) * w + 0x00800080) >> 8;
        const quint32 ag = ((a >> 8) & 0x00FF00FF) * v + ((b >> 8) & 0x00FF00FF) * w + 0x00800080;
        return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
    };
    for (int y = 0; y < lo.height(); ++y) {
        const auto *a = reinterpret_cast<const quint32 *>(lo.constScanLine(y));
        const auto *b = reinterpret_cast<const quint32 *>(hi.constScanLine(y));
        auto *out = reinterpret_cast<quint32 *>(mixed.scanLine(y));
        for (int x = 0; x < lo.width(); ++x)
            out[x] = mix(a[x], b[x]);
    }
    return mixed;
}

} // namespace ovrin
