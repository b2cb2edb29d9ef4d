/*
 * Tests of Avatar's choice between the drawn picture, a waiting photo and the default character.
 * Other tests cover the visibleBounds and popOutGeometry helpers, and the default-character picker
 * with its accessible state. Pictures are written into temporary directories, and because figures
 * load asynchronously, waitFor polls until the pop-out reports loaded.
 */
#include "kit/pictures/avatar.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "support/wait_for.h"

using namespace ovrin;
using ovrin::test::waitFor;

namespace {

// The ASSERT returns only from this helper on failure, so the calling test carries on.
void writePicture(const QString &path, QColor color, QSize size = {40, 60})
{
    QImage img(size, QImage::Format_ARGB32);
    img.fill(color);
    ASSERT_TRUE(img.save(path, "PNG"));
}

// Removing files step by step walks the avatar down its choices. While the drawing exists it shows
// the drawing. With only the photo left it shows waiting and has no pop-out. With neither it shows
// the default character, whose figure then loads.
TEST(Avatar, DrawnThenWaitingPhotoThenTheDefaultCharacter)
{
    QTemporaryDir dir;
    const QString drawn = dir.filePath("avatar.png"), photo = dir.filePath("avatar-photo");
    writePicture(drawn, Qt::blue);
    writePicture(photo, Qt::green);
    Avatar a("assets/avatar/default.png", 84, drawn, photo);
    EXPECT_EQ(a.showing(), AvatarPicture::drawn);
    ASSERT_NE(a.popOut(), nullptr);
    EXPECT_TRUE(waitFor([&] { return a.popOut()->loaded(); }));

    QFile::remove(drawn);
    a.refresh();
    EXPECT_EQ(a.showing(), AvatarPicture::waiting);
    EXPECT_EQ(a.popOut(), nullptr);

    QFile::remove(photo);
    a.refresh();
    EXPECT_EQ(a.showing(), AvatarPicture::character);
    ASSERT_NE(a.popOut(), nullptr);
    EXPECT_TRUE(waitFor([&] { return a.popOut()->loaded(); })); // the shipped character
    EXPECT_EQ(a.sizeHint(), QSize(84, 114));
}

// The alpha threshold is 24. The whole image at alpha 23 has no bounds, while the two pixels at 24
// and 255 span the inclusive rectangle from (2, 3) to (6, 5).
TEST(Avatar, VisibleBoundsIgnoreFaintPixels)
{
    QImage img(10, 8, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 0, 23));
    EXPECT_FALSE(visibleBounds(img));
    img.setPixel(2, 3, qRgba(0, 0, 0, 24));
    img.setPixel(6, 5, qRgba(0, 0, 0, 255));
    EXPECT_EQ(visibleBounds(img), QRect(QPoint(2, 3), QPoint(6, 5)));
}

// The circle's diameter is 100 in a 100×135 box. A wide figure is 1.2 × 100 = 120 across, centred
// at x 50 and standing on y 135. A tall figure is 135 high from y 0. The clip admits (-5, 10),
// outside the box but above the circle's middle. It rejects (3, 130), low and outside the circle,
// and admits (50, 130) inside it.
TEST(Avatar, FiguresAreLimitedByWidthOrByHeight)
{
    const QSizeF box(100, 135);
    // Wide: 1.2 diameters across, standing on the circle's bottom.
    const PopOutGeometry wide = popOutGeometry(box, 100, QSizeF(200, 50));
    EXPECT_DOUBLE_EQ(wide.figure.width(), 120);
    EXPECT_DOUBLE_EQ(wide.figure.bottom(), 135);
    EXPECT_DOUBLE_EQ(wide.figure.center().x(), 50);
    // Tall: the box's height, reaching its top edge.
    const PopOutGeometry tall = popOutGeometry(box, 100, QSizeF(50, 200));
    EXPECT_DOUBLE_EQ(tall.figure.height(), 135);
    EXPECT_DOUBLE_EQ(tall.figure.top(), 0);
    // Above the circle's middle the figure may leave the box; below it, not the circle.
    EXPECT_TRUE(wide.clip.contains(QPointF(-5, 10)));
    EXPECT_FALSE(wide.clip.contains(QPointF(3, 130)));
    EXPECT_TRUE(wide.clip.contains(QPointF(50, 130)));
}

// Clicking the already chosen "m" still reports it. The selected state follows the picker's chosen
// key, not the later click on "f".
TEST(Avatar, TheChosenCharacterCanBePickedAgain)
{
    QStringList picked;
    DefaultAvatarPicker picker("m", [&](const QString &k) { picked << k; });
    picker.show();
    QTest::mouseClick(picker.choice("m"), Qt::LeftButton);
    QTest::mouseClick(picker.choice("f"), Qt::LeftButton);
    EXPECT_EQ(picked, (QStringList{"m", "f"}));
    const auto announced = [&](const char *key) {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(picker.choice(key));
        return std::pair{a->role(), bool(a->state().selected)};
    };
    EXPECT_EQ(announced("m"), std::pair(QAccessible::Button, true));
    EXPECT_EQ(announced("f"), std::pair(QAccessible::Button, false));
    EXPECT_EQ(picker.choice("f")->accessibleName(), "Default character, her");
}

} // namespace

namespace {

// A refresh with an unchanged file keeps the loaded figure. The rewritten file's time is set 60 s
// ahead so the change is seen even within the same timestamp. The new 60×30 drawing then reloads,
// and its bounds come back as 256×128, the same 2:1 shape.
TEST(Avatar, ANewDrawingLoadsAFreshFigure)
{
    QTemporaryDir dir;
    const QString drawn = dir.filePath("avatar.png");
    writePicture(drawn, Qt::blue);
    Avatar a("assets/avatar/default.png", 84, drawn, {});
    ASSERT_TRUE(waitFor([&] { return a.popOut()->loaded(); }));
    a.refresh();
    EXPECT_TRUE(a.popOut()->loaded()); // nothing changed: no reload
    writePicture(drawn, Qt::red, {60, 30});
    QFile f(drawn);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    a.refresh();
    EXPECT_FALSE(a.popOut()->loaded());
    ASSERT_TRUE(waitFor([&] { return a.popOut()->loaded(); }));
    EXPECT_EQ(a.popOut()->figureBounds(), QRect(0, 0, 256, 128));
}

} // namespace
