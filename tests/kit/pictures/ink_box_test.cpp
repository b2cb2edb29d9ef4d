/*
 * Pixel tests of InkBox painting, hit testing, interpolation and equality, and of the kept-coats
 * store that replays boxes painted before. Shape tests render into a transparent ARGB image and
 * compare single pixels to palette colours. The store tests compare whole images painted with
 * keepCoats off and on, and they bound heap growth through glibc's mallinfo2.
 */
#include "kit/pictures/ink_box.h"
#include "kit/pictures/kept_coats.h"
#include "kit/theme.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <malloc.h>

using namespace ovrin;

namespace {

QImage render(const InkBox &box, QSize size, QRectF rect)
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    box.paint(p, rect);
    return img;
}

QRgb at(const QImage &img, int x, int y) { return img.pixel(x, y); }

// Bytes in use on glibc's heap: `uordblks` for allocated arena blocks plus `hblkhd` for mmapped
// blocks.
size_t heapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

} // namespace

// In a 40×30 rectangle the circle takes the shorter side, 30, centred horizontally, so it spans x
// 5 to 35. (7, 2) lies inside its square but outside the circle, and both the paint and hitTest
// leave it out.
TEST(InkBox, CircleIsCentredOnTheShorterSideAndOnlyItTakesHits)
{
    InkBox box;
    box.circle = true;
    box.fill = palette::yellow;
    box.width = 0;
    const QRectF r(0, 0, 40, 30);
    const QImage img = render(box, {40, 30}, r);
    EXPECT_EQ(at(img, 20, 15), palette::yellow.rgba());
    EXPECT_EQ(qAlpha(at(img, 2, 15)), 0);   // left of the circle
    EXPECT_EQ(qAlpha(at(img, 6, 15)), 255); // inside: the circle spans x 5 … 35
    EXPECT_EQ(qAlpha(at(img, 36, 15)), 0);
    EXPECT_EQ(qAlpha(at(img, 7, 2)), 0);    // a corner of its square
    EXPECT_TRUE(box.hitTest(r, {20, 15}));
    EXPECT_FALSE(box.hitTest(r, {1, 1}));
    EXPECT_FALSE(box.hitTest(r, {39, 29}));
    EXPECT_FALSE(box.hitTest(r, {7, 2}));
}

// The face spans y 0 to 30 and a drop of 4 fills the band from 30 to 34 in ink, so y 36 is empty.
// With drop −4 and the face moved to y 6, the band sits at y 2 to 6.
TEST(InkBox, PaintsDropBorderAndFaceInOrder)
{
    InkBox box;
    box.fill = palette::white;
    box.drop = 4;
    const QImage img = render(box, {40, 40}, {0, 0, 40, 30});
    EXPECT_EQ(at(img, 20, 15), palette::white.rgba());
    EXPECT_EQ(at(img, 20, 0), palette::ink.rgba());  // outline
    EXPECT_EQ(at(img, 20, 32), palette::ink.rgba()); // the drop below the face
    EXPECT_EQ(qAlpha(at(img, 20, 36)), 0);
    EXPECT_FALSE(box.hitTest({0, 0, 40, 30}, {20, 32})); // the drop takes no hits

    box.drop = -4; // above the face
    const QImage up = render(box, {40, 40}, {0, 6, 40, 30});
    EXPECT_EQ(at(up, 20, 3), palette::ink.rgba());
}

// With width 0 the face covers the outline's place, so even the top row shows mint and never
// coral.
TEST(InkBox, WidthZeroNeverShowsTheBorderColour)
{
    InkBox box;
    box.fill = palette::mint;
    box.border = palette::coral;
    box.width = 0;
    const QImage img = render(box, {20, 20}, {0, 0, 20, 20});
    for (int x : {0, 10, 19})
        EXPECT_EQ(at(img, x, 0), palette::mint.rgba());
}

// The outline covers rows 0 and 1 and nothing is painted inside. A drop added to the ring still
// paints its band below.
TEST(InkBox, TransparentFillPaintsOnlyTheRing)
{
    InkBox box;
    box.fill = palette::transparent;
    const QImage img = render(box, {30, 40}, {0, 0, 30, 30});
    EXPECT_EQ(at(img, 15, 0), palette::ink.rgba());
    EXPECT_EQ(at(img, 15, 1), palette::ink.rgba());
    EXPECT_EQ(qAlpha(at(img, 15, 2)), 0); // inside the ring: nothing
    EXPECT_EQ(qAlpha(at(img, 15, 15)), 0);
    box.drop = 3;
    const QImage dropped = render(box, {30, 40}, {0, 0, 30, 30});
    EXPECT_EQ(at(dropped, 15, 31), palette::ink.rgba()); // and the drop
}

// The centre pixel equals the half-transparent fill exactly, so the border is not painted under
// the face.
TEST(InkBox, TranslucentFaceDoesNotShowTheBorderThrough)
{
    InkBox box;
    box.fill = QColor(255, 255, 255, 128);
    box.border = palette::violet;
    const QImage img = render(box, {30, 30}, {0, 0, 30, 30});
    EXPECT_EQ(at(img, 15, 15), QColor(255, 255, 255, 128).rgba());
}

// Padding is zero unless `padded`, and then equals the width on every side. In lerp, numbers move
// (drop 4 × 0.49), while flags switch at 0.5. A shadow present on one side only grows from, or
// fades to, spread 0 in its own colour: 3 × 0.5 = 1.5, and fading from b at 0.25 gives 3 × 0.75 =
// 2.25. The shadow takes part in equality and in the hash.
TEST(InkBox, PaddingInterpolationAndEquality)
{
    InkBox a;
    a.width = 2;
    EXPECT_EQ(a.padding(), QMarginsF());
    a.padded = true;
    EXPECT_EQ(a.padding(), QMarginsF(2, 2, 2, 2));

    InkBox b = a;
    b.drop = 4;
    b.fill = palette::ink;
    b.circle = true;
    b.padded = false;
    b.shadow = BoxShadow{palette::yellow, {0, 0}, 0, 3};
    const InkBox before = InkBox::lerp(a, b, 0.49), after = InkBox::lerp(a, b, 0.5);
    EXPECT_DOUBLE_EQ(before.drop, 4 * 0.49);
    EXPECT_FALSE(before.circle);
    EXPECT_TRUE(before.padded);
    EXPECT_TRUE(after.circle);
    EXPECT_FALSE(after.padded);
    ASSERT_TRUE(after.shadow);
    EXPECT_DOUBLE_EQ(after.shadow->spread, 1.5);
    EXPECT_EQ(after.shadow->color, palette::yellow); // the halo grows in its own colour
    const InkBox fading = InkBox::lerp(b, a, 0.25);
    ASSERT_TRUE(fading.shadow);
    EXPECT_DOUBLE_EQ(fading.shadow->spread, 2.25);
    EXPECT_EQ(fading.shadow->color, palette::yellow);
    EXPECT_EQ(InkBox::lerp(a, b, 1), b);
    EXPECT_EQ(InkBox::lerp(b, a, 1), a);
    EXPECT_EQ(InkBox::lerp(b, a, 0), b);
    EXPECT_EQ(InkBox::lerp(a, a, 0.3).shadow, std::nullopt);

    EXPECT_NE(a, b);
    InkBox c = b;
    EXPECT_EQ(c, b);
    EXPECT_EQ(qHash(c), qHash(b));
    c.shadow->spread = 2;
    EXPECT_NE(c, b);
}

// A box painted before is laid down from its kept coats: that must give what painting
// its shapes gives, pixel for pixel, over any ground, at every pixel ratio and place
// within a pixel, and a box of another look in the same place must not get the kept one.
TEST(InkBox, AKeptBoxLooksAsItsShapesPainted)
{
    // Six looks, three places (two of them at fractions of a pixel), two grounds, two formats and
    // three pixel ratios are all combined.
    InkBox plain;
    plain.radius = 18;
    plain.drop = 3;
    InkBox selected = plain;
    selected.fill = palette::lavender;
    selected.border = palette::violet;
    selected.dropColor = palette::violet;
    selected.width = 2.5;
    selected.drop = 4;
    InkBox glass = plain;
    glass.fill = palette::withAlpha(palette::white, 120);
    glass.radius = 6;
    glass.width = 1.5;
    InkBox pill;
    pill.circle = true;
    pill.fill = palette::yellow;
    InkBox haloed = plain;
    haloed.shadow = BoxShadow{palette::withAlpha(palette::violet, 90), {0, 2}, 4, 1};
    InkBox flat = plain;
    flat.width = 0;
    flat.fill = palette::mist;
    const InkBox looks[] = {plain, selected, glass, pill, haloed, flat};
    const QRectF places[] = {{10, 12, 97.3, 80.6}, {10.5, 12.25, 97.3, 80.6}, {3.7, 5.1, 40, 24}};
    const QColor grounds[] = {palette::paper, palette::night};
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        for (const double ratio : {1.0, 1.5, 2.0})
            for (const QColor &ground : grounds)
                for (const QRectF &place : places)
                    for (const InkBox &look : looks) {
                        // Each picture paints the box twice, the second half a pixel lower, so
                        // replayed coats must also blend over themselves at another sub-pixel
                        // phase.
                        const auto paint = [&](const InkBox &box, bool kept) {
                            keepCoats(kept);
                            QImage img((QSizeF(140, 120) * ratio).toSize(), format);
                            img.setDevicePixelRatio(ratio);
                            img.fill(ground);
                            QPainter p(&img);
                            p.translate(2, 1);
                            box.paint(p, place);
                            box.paint(p, place.translated(0, 0.5)); // over itself, off the first's phase
                            return img;
                        };
                        // The reference is painted with keeping off. One kept paint primes the
                        // store and the next must come from it. A look with other colours, in the
                        // same place, must still match its own shapes and not reuse the first
                        // look's drawing.
                        const QImage shapes = paint(look, false);
                        paint(look, true); // kept from here
                        const QImage kept = paint(look, true);
                        InkBox other = look;
                        other.fill = palette::green;
                        other.border = palette::deepViolet;
                        const QImage otherShapes = paint(other, false);
                        const QImage otherKept = paint(other, true);
                        EXPECT_TRUE(kept == shapes) << "ratio " << ratio << " format " << format << " at "
                                                    << place.x() << "," << place.y() << " look "
                                                    << (&look - looks);
                        EXPECT_TRUE(otherKept == otherShapes) << "another look, ratio " << ratio;
                    }
    // Keeping is left on for the tests that follow.
    keepCoats(true);
}

// Coats drawn with a pen, whole or dashed, and a face beneath an outline: kept, they
// must look as painted too.
TEST(InkBox, KeptPenCoatsLookAsPainted)
{
    // Qt measures dash patterns in pen widths, so 4/1.5 and 3/1.5 at a 1.5 pen give 4 px dashes
    // and 3 px gaps.
    const auto outline = [](const QColor &color, bool dashed, const QRectF &box) {
        return Coat{color, {}, [color, dashed, box](QPainter &q) {
                        QPen pen(color, 1.5);
                        if (dashed) {
                            pen.setDashPattern({4 / 1.5, 3 / 1.5});
                            pen.setCapStyle(Qt::FlatCap);
                        }
                        q.setRenderHint(QPainter::Antialiasing);
                        q.setPen(pen);
                        q.setBrush(Qt::NoBrush);
                        q.drawRoundedRect(box, 5, 5);
                    }};
    };
    // Both coats are inset by 0.75, half the pen width, so the outline's outer edge lies on `at`.
    // The reach grows by 1 px on each side to cover the antialiased edge.
    const auto drawing = [&](bool dashed) {
        return [&, dashed](const QRectF &at) {
            std::vector<Coat> coats;
            coats.push_back({palette::lilac, {}, [at](QPainter &q) {
                                 q.setRenderHint(QPainter::Antialiasing);
                                 q.setPen(Qt::NoPen);
                                 q.setBrush(palette::lilac);
                                 q.drawRoundedRect(at.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
                             }});
            coats.push_back(outline(palette::ink, dashed, at.adjusted(0.75, 0.75, -0.75, -0.75)));
            for (Coat &c : coats)
                c.reach = at.adjusted(-1, -1, 1, 1);
            return coats;
        };
    };
    for (const double ratio : {1.0, 1.5, 2.0})
        for (const QPointF at : {QPointF(4, 3), QPointF(7.3, 2.6), QPointF(1.5, 9.25)})
            for (const bool dashed : {false, true}) {
                const auto paint = [&](bool kept) {
                    keepCoats(kept);
                    QImage img((QSizeF(60, 50) * ratio).toSize(), QImage::Format_RGB32);
                    img.setDevicePixelRatio(ratio);
                    img.fill(palette::paper);
                    QPainter p(&img);
                    // The key names the drawing, so the dashed and whole outlines are kept apart.
                    paintCoats(p, QRectF(at, QSizeF(31.5, 21.5)), dashed ? "dashed" : "whole", drawing(dashed));
                    return img;
                };
                const QImage painted = paint(false);
                // Painting the whole outline as two coats must equal a single drawRoundedRect with
                // the same pen and brush.
                if (!dashed) { // as one rounded rect with its pen and brush
                    QImage img((QSizeF(60, 50) * ratio).toSize(), QImage::Format_RGB32);
                    img.setDevicePixelRatio(ratio);
                    img.fill(palette::paper);
                    QPainter p(&img);
                    p.setRenderHint(QPainter::Antialiasing);
                    p.setPen(QPen(palette::ink, 1.5));
                    p.setBrush(palette::lilac);
                    p.drawRoundedRect(QRectF(at, QSizeF(31.5, 21.5)).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
                    p.end();
                    EXPECT_TRUE(img == painted) << "in one call, ratio " << ratio;
                }
                // The first kept paint primes the store and the second must match the painted
                // reference.
                paint(true);
                EXPECT_TRUE(paint(true) == painted) << "ratio " << ratio << " at " << at.x() << "," << at.y()
                                                    << " dashed " << dashed;
            }
    keepCoats(true);
}

// A box of another size or place is another drawing, kept the second time it comes:
// walking page after page of a long journal fills the kept drawings, and those seen
// once, past their bounds, and from there on the heap holds no more. A drawing too
// large to be worth its bytes is painted each time, and its pixels are the same.
TEST(InkBox, KeptDrawingsHoldNoMoreThanTheirBound)
{
    // Keeping is switched off and on before each measured phase.
    keepCoats(false);
    keepCoats(true);
    InkBox box;
    box.radius = 18;
    box.drop = 3;
    QImage img(1400, 900, QImage::Format_ARGB32_Premultiplied);
    img.fill(palette::paper);
    // Each index below 20 000 gives its own size: width 100 + i % 200 and height 60 + (i / 200) %
    // 100. Index 201, for example, is 101×61. `times` sets how often each size is painted.
    const auto paintMany = [&](int from, int count, int times) {
        QPainter p(&img);
        for (int i = from; i < from + count; ++i)
            for (int n = 0; n < times; ++n)
                box.paint(p, QRectF(10, 10, 100 + i % 200, 60 + i / 200 % 100));
    };
    paintMany(0, 4, 2); // the painter's own first allocations, which are not ours to bound
    keepCoats(false);
    keepCoats(true);
    // Six hundred sizes painted twice each fill the kept drawings to within their bound, and the
    // heap grows by less than 1.25 bounds. Another six hundred then add under 128 KiB.
    const size_t start = heapBytes();
    paintMany(0, 600, 2);
    const KeptUse kept = keptCoatUse();
    EXPECT_LE(kept.bytes, kept.bound);
    EXPECT_GT(kept.entries, 10);
    const size_t full = heapBytes();
    EXPECT_LT(double(full) - double(start), kept.bound * 1.25);
    paintMany(600, 600, 2);
    EXPECT_LT(double(heapBytes()) - double(full), 128 * 1024);

    // Ten thousand sizes painted once each land among the seen ones, which are held within their
    // own bound the same way.
    paintMany(1200, 10000, 1);
    const KeptUse seen = seenCoatUse();
    EXPECT_LE(seen.bytes, seen.bound);
    EXPECT_GT(seen.entries, 100);
    const size_t seenFull = heapBytes();
    EXPECT_LT(double(seenFull) - double(full), seen.bound * 1.25);
    paintMany(11200, 10000, 1);
    EXPECT_LT(double(heapBytes()) - double(seenFull), 128 * 1024);

    // A 1200×800 page at x 20.5 is painted live even with keeping on. It matches the picture
    // painted with keeping off and leaves no kept entry.
    const QRectF page(20.5, 30, 1200, 800);
    const auto paintPage = [&] {
        img.fill(palette::paper);
        QPainter p(&img);
        box.paint(p, page);
        return img.copy();
    };
    keepCoats(false);
    const QImage painted = paintPage();
    keepCoats(true);
    paintPage();
    paintPage();
    EXPECT_TRUE(paintPage() == painted);
    EXPECT_EQ(keptCoatUse().entries, 0);
    // Ends with keeping switched off and on again.
    keepCoats(false);
    keepCoats(true);
}
