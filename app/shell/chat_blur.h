#pragma once

#include <QImage>
#include <array>

namespace ovrin {

// A Gaussian blur with standard deviation sigma (pixels), by three box passes
// in integers, on a copy reduced by up to four times where sigma is wide
// enough for the reduction not to show. A reduced result keeps fewer pixels,
// its pixel ratio lowered to match: it is drawn into the image's own
// rectangle, scaled up smoothly as it is drawn.
QImage gaussianBlur(const QImage &image, double sigma);
// How many blurs have run in this process: a blur is the costly part of a
// frame, and what keeps them few is counted.
int blursRun();

// A picture blurred at any sigma from 0 to `widest`: a few levels, each blurred
// once when first asked for, and a sigma between two of them a mix of both.
// A motion that blurs its picture a little less on every frame blurs it a
// handful of times in all, not once a frame.
class BlurLadder
{
public:
    static constexpr double widest = 12;

    BlurLadder() = default;
    explicit BlurLadder(const QImage &picture);
    bool isNull() const { return levels[0].isNull(); }
    // The picture blurred at about `sigma` (clamped to 0 … widest), to be
    // drawn into the picture's rectangle as gaussianBlur's is. A call blurs
    // once at most: lacking both levels it would mix, it gives the nearer.
    QImage at(double sigma);

private:
    static constexpr std::array<double, 5> sigmas{0, 1.5, 3, 6, widest};
    const QImage &level(size_t i);
    // Level i at `pixels`, kept for the frames after.
    const QImage &scaledTo(size_t i, const QSize &pixels);

    std::array<QImage, sigmas.size()> levels;
    QImage scaled;
    size_t scaledLevel = 0;
    QImage mixed; // kept, as a frame's mix is written over the last one's
};

} // namespace ovrin
