#include "updater_testing.h"

#include "core/answer_limits.h"
#include "support/http_server.h"
#include "support/wait_for.h"

using namespace ovrin;
using namespace ovrin::test;

namespace {

class InstallerLimits : public UpdaterFixture
{
protected:
    BulkServer installer;

    // Offers 1.1.0 as `size` bytes at the bulk server, `length` bytes of 'x'
    // sent, signed when they are all of it.
    void offerBulk(qint64 size, qint64 length)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const QByteArray piece(1024 * 1024, 'x');
        for (qint64 at = 0; at < length && length == size; at += piece.size())
            hash.addData(QByteArrayView(piece).first(std::min<qint64>(piece.size(), length - at)));
        feed.manifest = QStringLiteral(R"({"version":"1.1.0","url":"%1","size":%2,"signature":"%3"})")
                            .arg(installer.url(QStringLiteral("/setup.exe")))
                            .arg(size)
                            .arg(QString::fromLatin1(keys.signRaw(hash.result())))
                            .toUtf8();
        installer.answer = [size, length](const HttpRequest &) {
            return BulkAnswer{.announced = size, .sent = length};
        };
    }
};

// A "size" past the ceiling is refused before anything is fetched; a large
// installer below it streams to disk with memory flat.
TEST_F(InstallerLimits, HugeSizesAreRefusedAndLargeDownloadsStream)
{
    constexpr qint64 large = 48 * 1024 * 1024;
    const struct
    {
        qint64 size;
        qint64 sent;
        UpdateState state;
        const char *printed;
    } cases[] = {
        {10LL * 1024 * 1024 * 1024, 64 * 1024 * 1024, UpdateState::failed, "update failed: the update's size "},
        {limits::installerBytes + 1, 64 * 1024 * 1024, UpdateState::failed, "update failed: the update's size "},
        {large, large, UpdateState::ready, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        printed.clear();
        installer.requests.clear();
        offerBulk(c.size, c.sent);
        auto u = started();
        checkNow(*u);
        ASSERT_EQ(u->state(), UpdateState::available);
        const qint64 peak = peakMemory();
        installNow(*u);
        EXPECT_LT(peakMemory() - peak, 16 * 1024 * 1024);
        EXPECT_EQ(u->state(), c.state);
        if (c.printed) {
            EXPECT_EQ(u->error(), "The update didn’t install. Try again, or download Ovrin again from ovrin.app.");
            ASSERT_EQ(printed.size(), 1);
            EXPECT_TRUE(printed[0].startsWith(QString::fromUtf8(c.printed))) << printed[0].toStdString();
            EXPECT_TRUE(installer.requests.isEmpty());
            EXPECT_FALSE(QFile::exists(setupFile()));
        } else {
            EXPECT_EQ(QFileInfo(setupFile()).size(), large);
            QFile::remove(setupFile());
        }
    }
}


// The feed's manifest comes from a bulk server, which makes it as it is sent.
class FeedLimits : public UpdaterFixture
{
protected:
    BulkServer manifest;

    void SetUp() override
    {
        UpdaterFixture::SetUp();
        feedBase = manifest.url();
    }
};

// A manifest is taken up to its limit; a longer one, or one that is not whole
// in time, is a failed check like any other (shown only when it was asked for,
// printed never), with memory flat however much the feed sends.
TEST_F(FeedLimits, TheManifestIsBoundedInSizeAndTime)
{
    const QByteArray head = R"({"version":"1.1.0","notes":")";
    const QByteArray tail = R"("})";
    constexpr qint64 flood = 256 * 1024 * 1024;
    const struct
    {
        const char *what;
        BulkAnswer answer;
        bool quiet;
        UpdateState state;
    } cases[] = {
        {"at the limit", {.announced = limits::feedAnswerBytes, .prefix = head, .suffix = tail}, false,
         UpdateState::available},
        {"a byte past it", {.announced = limits::feedAnswerBytes + 1, .prefix = head, .suffix = tail}, false,
         UpdateState::failed},
        {"a flood", {.announced = flood, .prefix = head, .suffix = tail}, false, UpdateState::failed},
        {"a flood, quietly", {.announced = flood, .prefix = head, .suffix = tail}, true, UpdateState::idle},
        {"a stall", {.announced = 4096, .sent = 1024, .prefix = head}, false, UpdateState::failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        manifest.answer = [&c](const HttpRequest &) { return c.answer; };
        printed.clear();
        auto u = started();
        const qint64 peak = peakMemory();
        u->check(c.quiet);
        if (c.answer.sent >= 0) {
            // Nothing ends it but the limit on reading it, counted from its head.
            pumpFor(200);
            clock.advance(limits::feedAnswerMs - 1);
            pumpFor(200);
            ASSERT_TRUE(u->asking());
            clock.advance(1);
        }
        ASSERT_TRUE(waitFor([&] { return !u->asking(); }));
        EXPECT_LT(peakMemory() - peak, 16 * 1024 * 1024);
        EXPECT_EQ(u->state(), c.state);
        if (c.state == UpdateState::failed)
            EXPECT_EQ(u->error(), "Couldn’t check for updates. Check your connection and try again.");
        else
            EXPECT_FALSE(u->error());
        EXPECT_EQ(u->version(), c.state == UpdateState::available ? std::optional<QString>("1.1.0") : std::nullopt);
        EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
    }
}

} // namespace
