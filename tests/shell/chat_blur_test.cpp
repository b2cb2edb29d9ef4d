#include "shell/chat_blur.h"

#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

// No `using namespace`: this file is built in one unit with others that name X11's types.

namespace {

// An opaque white square in the middle of a clear picture, big enough that
// a wide blur's faint tails still show in 8-bit channels.
constexpr int side = 24;
QImage square()
{
    QImage img(260, 200, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter(&img).fillRect(QRect(118, 88, side, side), Qt::white);
    return img;
}

// A blur as it shows: drawn into the rectangle of what was blurred.
QImage shown(const QImage &blurred)
{
    QImage img(square().size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(img.rect()), blurred);
    return img;
}

// How far the blur spread the square along x and along y: the standard
// deviations of the alpha-weighted columns and rows, less the square's own.
std::pair<double, double> spread(const QImage &img)
{
    double mass = 0, sx = 0, sxx = 0, sy = 0, syy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const double a = qAlpha(img.pixel(x, y));
            mass += a;
            sx += a * x;
            sxx += a * x * x;
            sy += a * y;
            syy += a * y * y;
        }
    const double own = side * side / 12.0;
    const auto deviation = [&](double s, double ss) {
        return std::sqrt(std::max(0.0, ss / mass - (s / mass) * (s / mass) - own));
    };
    return {deviation(sx, sxx), deviation(sy, syy)};
}

} // namespace

// The blur spreads a square as a Gaussian of the sigma asked for, on a reduced
// copy or not, keeps a plain colour exactly that colour, and keeps what it
// writes premultiplied (no colour channel above its alpha).
TEST(ChatBlur, SpreadsBySigmaAskedFor)
{
    for (const double sigma : {1.5, 3.0, 6.0, 12.0, 17.8}) {
        const QImage blurred = ovrin::gaussianBlur(square(), sigma);
        const auto [x, y] = spread(shown(blurred));
        // Three boxes of whole pixels come near a sigma, not onto it; the
        // fewer the pixels, the coarser the steps.
        EXPECT_NEAR(x, sigma, sigma * 0.15) << sigma;
        EXPECT_NEAR(y, sigma, sigma * 0.15) << sigma;
        bool premultiplied = true;
        for (int y = 0; y < blurred.height(); ++y)
            for (int x = 0; x < blurred.width(); ++x) {
                const QRgb p = blurred.pixel(x, y);
                premultiplied &= qRed(p) <= qAlpha(p) && qGreen(p) <= qAlpha(p) && qBlue(p) <= qAlpha(p);
            }
        EXPECT_TRUE(premultiplied) << sigma;
    }
    QImage plain(90, 70, QImage::Format_ARGB32_Premultiplied);
    const QColor lavender(0xEE, 0xE9, 0xFF);
    plain.fill(lavender);
    const QImage blurred = ovrin::gaussianBlur(plain, 9);
    for (int y = 0; y < blurred.height(); ++y)
        for (int x = 0; x < blurred.width(); ++x)
            ASSERT_EQ(blurred.pixelColor(x, y), lavender) << x << ", " << y;
}

// Between its levels the ladder mixes the two nearest, spreading the square by
// the sigma asked for; at a level it is that level's blur itself.
TEST(ChatBlur, TheLadderBlursByEverySigmaBetweenItsLevels)
{
    ovrin::BlurLadder ladder(square());
    EXPECT_EQ(ladder.at(0), square());
    EXPECT_EQ(ladder.at(6), ovrin::gaussianBlur(square(), 6));
    double last = 0;
    for (double sigma = 0.5; sigma <= ovrin::BlurLadder::widest; sigma += 0.5) {
        const double now = spread(shown(ladder.at(sigma))).first;
        EXPECT_GT(now, last) << sigma;
        EXPECT_NEAR(now, sigma, 0.3 + sigma * 0.1) << sigma;
        last = now;
    }
}
