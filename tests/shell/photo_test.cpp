/*
 * Tests shrinkPhoto and pickPhoto. Shrinking turns encoded image bytes into a JPEG whose longer
 * side is bounded, rotates the image by its EXIF orientation first, flattens transparency to
 * white, and returns nothing for bytes that are not an image. Picking goes through a replaceable
 * open-file dialog whose future is awaited by pumping the thread pool and the event loop. It
 * yields PhotoData, or raises the user-facing AiError for files it cannot read. The helpers build
 * every input in memory: solid-colour images, PNG or JPEG encodings, and a JPEG carrying an
 * orientation tag.
 */
#include "core/ai_error.h"
#include "kit/text/i18n.h"
#include "shell/photo.h"
#include "support/image_bytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

using test::encoded;

// Decodes from an in-memory buffer so the checks look at the output bytes themselves; when format
// is given, it receives the format name the reader detected.
QImage decode(const QByteArray &bytes, QByteArray *format = nullptr)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    if (format)
        *format = r.format();
    return r.read();
}

QImage solid(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 80, 40));
    return img;
}

// A JPEG whose EXIF orientation says "turned 90 degrees clockwise".
QByteArray rotatedJpeg(int w, int h)
{
    // A plain JPEG of the given size gets an APP1 segment spliced in: the Exif header followed by
    // a TIFF block with one entry.
    QByteArray jpeg = encoded(solid(w, h), "JPEG");
    QByteArray tiff("MM\x00\x2a\x00\x00\x00\x08", 8);
    tiff += QByteArray("\x00\x01", 2);                                  // one entry
    tiff += QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00", 12); // Orientation = 6
    tiff += QByteArray("\x00\x00\x00\x00", 4);
    QByteArray app1 = QByteArray("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two length bytes but not the marker, and is written high
    // byte first: 26 bytes of TIFF plus the 6-byte header give 32, so len is 34.
    const int len = app1.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(len >> 8);
    segment += char(len & 0xFF);
    segment += app1;
    // Inserted right after the first two bytes, the start-of-image marker, so the orientation
    // segment comes before the image data.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

} // namespace

TEST(ShrinkPhoto, BoundsTheLongerSideAndKeepsTheAspect)
{
    // The default bound is 1568 on the longer side, so 4000×3000 scales by 1568/4000 = 0.392 to
    // 1568×1176, a square becomes 1568×1568, and 1000×800, already inside the bound, keeps its
    // size rather than being enlarged.
    struct Case
    {
        QSize in, out;
    } cases[] = {
        {{4000, 3000}, {1568, 1176}},
        {{3000, 4000}, {1176, 1568}},
        {{2000, 2000}, {1568, 1568}},
        {{1000, 800}, {1000, 800}},
    };
    for (const Case &c : cases) {
        // The input is PNG, so the format check below shows the output is re-encoded as JPEG
        // whatever came in.
        const auto jpeg = shrinkPhoto(encoded(solid(c.in.width(), c.in.height()), "PNG"));
        ASSERT_TRUE(jpeg);
        QByteArray format;
        EXPECT_EQ(decode(*jpeg, &format).size(), c.out);
        EXPECT_EQ(format, "jpeg");
    }
    // The second argument overrides the bound: 400×100 with a bound of 192 scales by 0.48 to
    // 192×48.
    EXPECT_EQ(decode(*shrinkPhoto(encoded(solid(400, 100), "PNG"), 192)).size(), QSize(192, 48));
}

TEST(ShrinkPhoto, TurnsByExifBeforeMeasuring)
{
    // The stored pixels are 3000×2000 but the tag turns them to 2000×3000, so the bound applies to
    // the 3000 side: 1568/3000 × 2000 ≈ 1045.3, giving 1045×1568, whereas measuring before turning
    // would give 1568×1045.
    const auto jpeg = shrinkPhoto(rotatedJpeg(3000, 2000));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(decode(*jpeg).size(), QSize(1045, 1568));
}

TEST(ShrinkPhoto, NoneForBytesThatAreNoImage)
{
    EXPECT_FALSE(shrinkPhoto("just some text, not a photo"));
    EXPECT_FALSE(shrinkPhoto(QByteArray()));
    // A PNG cut to its first 40 bytes still starts like an image but has too little to decode, and
    // must also give no result.
    EXPECT_FALSE(shrinkPhoto(encoded(solid(50, 50), "PNG").left(40)));
}

TEST(ShrinkPhoto, TransparentPartsBecomeWhite)
{
    QImage img(10, 10, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    // The PNG is fully transparent and JPEG keeps no alpha, so the middle pixel must come out near
    // white rather than black.
    const QImage out = decode(*shrinkPhoto(encoded(img, "PNG")));
    EXPECT_GT(out.pixelColor(5, 5).lightness(), 245);
}

namespace {

class PickTest : public ::testing::Test
{
protected:
    // Puts the default dialog back so the fake set by choose does not leak into later tests.
    void TearDown() override { setOpenFileDialog({}); }

    void choose(std::optional<QString> path)
    {
        // The fake records what pickPhoto asked for and answers with an already finished future
        // holding path, where nullopt stands for a cancelled dialog.
        setOpenFileDialog([this, path](const QString &label, const QStringList &exts) {
            seenLabel = label;
            seenExtensions = exts;
            QPromise<std::optional<QString>> p;
            p.start();
            p.addResult(path);
            p.finish();
            return p.future();
        });
    }

    // Waits for the worker and the UI-thread continuation without sleeping.
    template <typename F> void settle(F &future)
    {
        // Runs at most 1000 rounds of 10 ms, about ten seconds; each round waits for pool work and
        // then runs queued events, because the result is completed by a continuation on this
        // thread.
        for (int i = 0; i < 1000 && !future.isFinished(); ++i) {
            QThreadPool::globalInstance()->waitForDone(10);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(future.isFinished());
    }

    QString seenLabel;
    QStringList seenExtensions;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PickTest, CancelGivesNone)
{
    choose(std::nullopt);
    auto f = pickPhoto();
    settle(f);
    EXPECT_FALSE(f.result());
    // The label and all four extensions are checked even on cancel, since the dialog is opened
    // before the choice is known.
    EXPECT_EQ(seenLabel, "Photos");
    EXPECT_EQ(seenExtensions, (QStringList{"jpg", "jpeg", "png", "webp"}));
}

TEST_F(PickTest, APhotoComesBackAsJpeg)
{
    const QString path = dir.filePath("big.png");
    // A real 4000×3000 PNG on disk must come back as JPEG bytes of 1568×1176 with the matching
    // media type.
    ASSERT_TRUE(solid(4000, 3000).save(path));
    choose(path);
    auto f = pickPhoto();
    settle(f);
    const std::optional<PhotoData> photo = f.result();
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->mediaType, "image/jpeg");
    EXPECT_EQ(decode(photo->bytes).size(), QSize(1568, 1176));
}

TEST_F(PickTest, UnreadableFilesRaiseTheUserFacingError)
{
    const QString text = dir.filePath("notes.jpg");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plain text pretending to be a photo");
    f.close();
    // Text posing as a JPEG and a path that does not exist must both end in the same message.
    for (const QString &path : {text, dir.filePath("missing.jpg")}) {
        choose(path);
        auto future = pickPhoto();
        settle(future);
        try {
            // result() rethrows the exception the future finished with, which is how the AiError
            // reaches the catch.
            future.waitForFinished();
            (void)future.result();
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const AiError &e) {
            EXPECT_EQ(e.message(), "Couldn't read that photo");
        }
    }
}
