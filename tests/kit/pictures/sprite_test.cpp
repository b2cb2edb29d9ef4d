/*
 * Tests a process-wide cache that decodes each named sprite strip once from bytes its reader
 * returns, Sprite objects that share those decodings and load once the event loop runs, and
 * spriteFrame, which maps elapsed milliseconds to a frame. The fixture puts a manual clock in the
 * animation driver and a reader that logs each asset it is asked for, then undoes both, because
 * the driver and cache outlive each test.
 */
#include "core/clock.h"
#include "kit/motion/motion.h"
#include "kit/pictures/sprite.h"
#include "support/image_bytes.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Encodes one row of 4×4 frames side by side as PNG, so 8 frames give a 32×4 image.
QByteArray stripBytes(int frames)
{
    QImage img(frames * 4, 4, QImage::Format_ARGB32);
    img.fill(Qt::red);
    return test::encoded(img, "PNG");
}

class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AnimationDriver::instance().setClock(&clock);
        SpriteStrips::instance().reset();
        // Each read is logged in asked so tests can count reads, and a name containing "broken"
        // gets bytes that no image decoder accepts.
        SpriteStrips::instance().setReader([this](const QString &asset) {
            asked.push_back(asset);
            return asset.contains("broken") ? QByteArray("not an image") : stripBytes(8);
        });
    }
    // The driver and cache are shared instances, so the clock, reader and reduced motion are reset
    // to keep them out of the next test.
    void TearDown() override
    {
        AnimationDriver::instance().setClock(nullptr);
        SpriteStrips::instance().setReader({});
        SpriteStrips::instance().reset();
        setReducedMotion(false);
    }
    ManualClock clock{10'000};
    QStringList asked;
};

TEST(SpriteFrames, PlayThenRestOnTheFirstFrame)
{
    // The rows show ovrin stepping every 120 ms: 120 gives frame 1 and 959 gives frame 7, and from
    // 960 it rests on frame 0, still there at 3199.
    const struct
    {
        const char *name;
        double elapsed;
        int frame;
    } cases[] = {
        {"ovrin", 0, 0}, {"ovrin", 119, 0}, {"ovrin", 120, 1}, {"ovrin", 959, 7}, {"ovrin", 960, 0},
        {"ovrin", 3199, 0}, {"train", 178, 0}, {"train", 179, 1}, {"train", 1249, 6}, {"eat", 1599, 7},
    };
    for (const auto &c : cases)
        EXPECT_EQ(spriteFrame(*spriteStrip(c.name), c.elapsed), c.frame) << c.name << " " << c.elapsed;
    EXPECT_EQ(spriteStrip("nobody"), nullptr);
}

TEST_F(SpriteTest, SpritesOfOneNameShareOneDecoding)
{
    Sprite a("ovrin", 88), b("ovrin", 60);
    EXPECT_FALSE(a.loaded());
    // Decoding finishes only through the event loop, so neither sprite was loaded before this.
    QApplication::processEvents();
    EXPECT_EQ(SpriteStrips::instance().decodings(), 1);
    EXPECT_EQ(asked, QStringList{"assets/mascot/ovrin-sprite.webp"});
    EXPECT_TRUE(a.loaded());
    EXPECT_TRUE(b.loaded());
    // Preloading decodes the other strips, and the count goes from 1 to 4.
    SpriteStrips::instance().preload();
    QApplication::processEvents();
    EXPECT_EQ(SpriteStrips::instance().decodings(), 4);
}

TEST_F(SpriteTest, AStripEmptiedFromTheCacheBeforeItsDecodingIsFreed)
{
    // Only a weak reference is held, so expiry shows that both the cache and the destroyed sprite
    // let go.
    std::weak_ptr<SpriteStrips::Entry> strip;
    {
        Sprite waiting("ovrin", 60);
        strip = SpriteStrips::instance().load("ovrin");
    }
    SpriteStrips::instance().reset();
    QApplication::processEvents();
    EXPECT_TRUE(strip.expired());
}

TEST_F(SpriteTest, AFailedStripStaysEmptyAndIsNotRetried)
{
    Sprite a("broken", 60);
    QApplication::processEvents();
    Sprite b("broken", 60);
    QApplication::processEvents();
    EXPECT_FALSE(a.loaded());
    EXPECT_FALSE(b.loaded());
    // One read in all: the second sprite gets the failed entry from the cache.
    EXPECT_EQ(asked.size(), 1);
}

TEST_F(SpriteTest, PlaysOnTheClockAndRestsWhenStopped)
{
    Sprite s("ovrin", 88, true);
    // At 120 ms a frame, 250 ms is frame 2 (250/120 ≈ 2.08).
    clock.advance(250);
    EXPECT_EQ(s.frame(), 2);
    s.setPlay(false);
    EXPECT_EQ(s.frame(), 0);
    EXPECT_FALSE(s.playing());
    clock.advance(130);
    EXPECT_EQ(s.frame(), 0);
    // Playing again counts from the restart, so 130 ms later it shows frame 1.
    s.setPlay(true);
    clock.advance(130);
    EXPECT_EQ(s.frame(), 1);
    setReducedMotion(true);
    Sprite still("ovrin", 88, true);
    EXPECT_FALSE(still.playing());
    EXPECT_EQ(still.frame(), 0);
}

TEST_F(SpriteTest, PopShowsItsChildOnlyAfterTheEntrance)
{
    auto *child = new QWidget;
    std::unique_ptr<Entrance> e(pop(child, 200));
    e->resize(40, 40);
    e->show();
    // Still hidden at 199 of 200 ms; the next advance brings the total to 616 ms, and by then the
    // entrance has settled.
    clock.advance(199);
    EXPECT_FALSE(child->isVisible());
    clock.advance(1 + 400 + 16);
    EXPECT_TRUE(e->settled());
    EXPECT_TRUE(child->isVisible());

    setReducedMotion(true);
    auto *now = new QWidget;
    std::unique_ptr<Entrance> at(pop(now, 200));
    at->show();
    EXPECT_TRUE(at->settled());
    EXPECT_TRUE(now->isVisible());
}

} // namespace
