/*
 * Checks the avatar crop at three levels: the pure geometry that places the starting square and
 * maps zoom and pan to a cut of the photo, the encoding that shrinks large cuts and uprights a
 * photo, and the dialog that turns wheel, drag and clicks into a single answer. Test photos come
 * from bandedJpeg, whose colours encode position, so a cut's pixels show which photo rows it took.
 */
#include "settings/profile/avatar_crop.h"

#include "kit/controls/press.h"
#include "profile_testing.h"
#include "support/image_bytes.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace ovrin {
namespace {

using test::waitFor;

// Each row of the photo has its own colour, so a cut shows where it came from.
QByteArray bandedJpeg(int w, int h)
{
    // Red grows with x and green with y, each scaled to 0–255 over the photo's size; blue is
    // fixed. Example: row 50 of 1500 has green 50 * 255 / 1500 = 8.
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 90));
    return test::encoded(image, "JPEG", 95);
}

TEST(AvatarCropGeometry, StartsCentredAndAPortraitNearItsTop)
{
    struct Case
    {
        int width, height;
        QRect cut;
    };
    // Portrait 1000×1500 has 500 spare rows, and 10 % of that is 50. Landscape 1500×1000 centres
    // 500 spare columns at 250. For 1×1568, 10 % of 1567 is 156.7, giving 157.
    const Case cases[] = {
        {1000, 1500, QRect(0, 50, 1000, 1000)},  // portrait: top at 10 % of the spare height
        {1500, 1000, QRect(250, 0, 1000, 1000)}, // landscape: centred
        {800, 800, QRect(0, 0, 800, 800)},
        {1, 1568, QRect(0, 157, 1, 1)},
    };
    // Both sides give the same cut at scale 1, so the starting square does not depend on the
    // view's size.
    for (const double side : {300.0, 411.0}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " side " << side);
            const QPointF start = initialPlacement(c.width, c.height, side);
            EXPECT_EQ(cropRect(c.width, c.height, side, 1, start), c.cut);
        }
    }
}

TEST(AvatarCropGeometry, TheCutFollowsZoomAndPanAndStaysInsideThePhoto)
{
    struct Case
    {
        double scale;
        QPointF translation;
        QRect cut;
    };
    // A 1000 × 1500 photo in a 400 px square: one photo pixel is 0.4 × scale px.
    const Case cases[] = {
        {8, QPointF(0, 0), QRect(0, 0, 125, 125)},
        {8, QPointF(-1600, -2000), QRect(500, 625, 125, 125)},
        {8, QPointF(-99999, -99999), QRect(875, 1375, 125, 125)}, // past the edge: kept inside
        {2, QPointF(50, 50), QRect(0, 0, 500, 500)},               // before the edge: kept at 0
        {1000, QPointF(0, 0), QRect(0, 0, 1, 1)},                  // never below one pixel
        {3, QPointF(0, 0), QRect(0, 0, 333, 333)},
    };
    // At scale 8 a photo pixel is 3.2 px, so the 400 px square covers 125 photo pixels, and a
    // translation of -1600, -2000 moves the cut by 500, 625. At scale 2 it covers 500; at scale 3
    // it covers 1000 / 3 = 333.3, giving 333.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.translation.x());
        EXPECT_EQ(cropRect(1000, 1500, 400, c.scale, c.translation), c.cut);
    }
}

TEST(AvatarCropPhoto, LargeCutsShrinkTo512AndSmallOnesKeepTheirSize)
{
    const QByteArray photo = bandedJpeg(1000, 1500);
    // A 1000-pixel cut is scaled down to 512; a 125-pixel cut is not scaled up.
    EXPECT_EQ(QImage::fromData(cropPhoto(photo, 0, 50, 1000)).size(), QSize(512, 512));
    EXPECT_EQ(QImage::fromData(cropPhoto(photo, 10, 10, 125)).size(), QSize(125, 125));
    // Bytes that do not decode give no upright photo.
    EXPECT_FALSE(uprightPhoto("not a photo"));
    // A 2000×3000 photo comes back with its longer side at 1568 and the ratio kept: 2000 * 1568 /
    // 3000 = 1045.3, giving 1045.
    const auto upright = uprightPhoto(bandedJpeg(2000, 3000));
    ASSERT_TRUE(upright);
    EXPECT_EQ(QSize(upright->width, upright->height), QSize(1045, 1568));
}

class AvatarCropDialog : public ::testing::Test
{
protected:
    // Already upright at 1000×1500, the same portrait as in the geometry cases.
    UprightPhoto photo{bandedJpeg(1000, 1500), 1000, 1500};
    int answers = 0;
    std::optional<PhotoData> result;
    // Counting calls lets a test show that a second answer never comes.
    AvatarCrop crop{photo, [this](std::optional<PhotoData> r) {
                        ++answers;
                        result = std::move(r);
                    }};

    void SetUp() override
    {
        // The height comes from heightForWidth, and events are sent only after the window is
        // exposed.
        crop.resize(440, crop.heightForWidth(440));
        crop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&crop));
    }
};

TEST_F(AvatarCropDialog, UseThisUntouchedCutsTheStartingSquareOnceEvenWhenPressedTwice)
{
    ASSERT_GT(crop.viewport()->side(), 0);
    // Untouched, the viewport shows the portrait's starting square from row 50.
    EXPECT_EQ(crop.viewport()->cut(), QRect(0, 50, 1000, 1000));
    const QPoint centre = crop.useButton()->rect().center();
    // Two Use clicks and then Cancel: only the first press answers.
    QTest::mouseClick(crop.useButton(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(crop.useButton(), Qt::LeftButton, {}, centre);
    QTest::mouseClick(crop.cancelButton(), Qt::LeftButton, {}, crop.cancelButton()->rect().center());
    ASSERT_TRUE(waitFor([&] { return answers > 0; }));
    // A short wait gives any late extra answer time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(answers, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->mediaType, QStringLiteral("image/jpeg"));
    const QImage cut = QImage::fromData(result->bytes);
    ASSERT_EQ(cut.size(), QSize(512, 512));
    // The top row of the cut is photo row 50 of 1500.
    EXPECT_NEAR(qGreen(cut.pixel(256, 0)), 50 * 255 / 1500, 4);
}

TEST_F(AvatarCropDialog, TheWheelZoomsUpTo8TimesAndDragPansWithinThePhoto)
{
    CropViewport *view = crop.viewport();
    const QPointF middle(view->side() / 2, view->side() / 2);
    // Forty wheel steps are more than enough to reach the zoom cap, where the cut is 125 photo
    // pixels wide.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(middle, view->mapToGlobal(middle), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
    EXPECT_DOUBLE_EQ(view->scale(), avatarMaxZoom);
    EXPECT_EQ(view->cut().width(), 125);

    const QRect zoomed = view->cut();
    const auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, view->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &move);
        QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    };
    // Screen pixels per photo pixel at full zoom; dragging by 10 and 20 of them moves the cut 10
    // left and 20 up, within one pixel of rounding.
    const double pixel = view->side() / 1000 * avatarMaxZoom;
    drag(QPoint(10, 10), QPoint(10 + int(10 * pixel), 10 + int(20 * pixel)));
    EXPECT_NEAR(view->cut().left(), zoomed.left() - 10, 1);
    EXPECT_NEAR(view->cut().top(), zoomed.top() - 20, 1);
    // Ten long drags toward the bottom right pan the view past the photo's top-left corner.
    for (int i = 0; i < 10; ++i)
        drag(QPoint(10, 10), QPoint(390, 390));
    EXPECT_EQ(view->cut().topLeft(), QPoint(0, 0)); // dragged past the corner: stops at it
    // Forty steps down bring the scale back to 1 and the cut back to the full 1000-pixel square.
    for (int i = 0; i < 40; ++i) {
        QWheelEvent wheel(middle, view->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }
    EXPECT_DOUBLE_EQ(view->scale(), 1);
    EXPECT_EQ(view->cut().size(), QSize(1000, 1000));
}

} // namespace
} // namespace ovrin
