/*
 * Checks the updater's size limit on installers. The fixture offers version 1.1.0 whose declared
 * size and bytes actually sent are set per case, signed over the sent bytes only when they make up
 * the whole size. Each case checks, finds the update available, then installs. A declared size
 * past limits::installerBytes must fail before any request reaches the bulk server, with one
 * printed size message, the user-facing error and no setup file. A 48 MiB installer must arrive
 * whole on disk with peak memory growing by under 16 MiB.
 */
#include "updater_testing.h"

#include "core/answer_limits.h"
#include "support/http_server.h"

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
        // Hashes in 1 MiB pieces, trimming the last one; 48 MiB takes 48 full pieces. When length
        // differs from size, nothing is hashed, so the signature covers no real content.
        for (qint64 at = 0; at < length && length == size; at += piece.size())
            hash.addData(QByteArrayView(piece).first(std::min<qint64>(piece.size(), length - at)));
        feed.manifest = QStringLiteral(R"({"version":"1.1.0","url":"%1","size":%2,"signature":"%3"})")
                            .arg(installer.url(QStringLiteral("/setup.exe")))
                            .arg(size)
                            .arg(QString::fromLatin1(keys.signRaw(hash.result())))
                            .toUtf8();
        // Every request gets an answer that announces `size` but sends `length` bytes.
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
        // The check itself must succeed even for oversized cases, so the refusal is shown to
        // happen at install.
        ASSERT_EQ(u->state(), UpdateState::available);
        const qint64 peak = peakMemory();
        installNow(*u);
        EXPECT_LT(peakMemory() - peak, 16 * 1024 * 1024);
        EXPECT_EQ(u->state(), c.state);
        if (c.printed) {
            EXPECT_EQ(u->error(), "The update didn’t install. Try again, or download Ovrin again from ovrin.app.");
            ASSERT_EQ(printed.size(), 1);
            EXPECT_TRUE(printed[0].startsWith(QString::fromUtf8(c.printed))) << printed[0].toStdString();
            // No request reached the bulk server, so the refusal came from the manifest alone.
            EXPECT_TRUE(installer.requests.isEmpty());
            EXPECT_FALSE(QFile::exists(setupFile()));
        } else {
            EXPECT_EQ(QFileInfo(setupFile()).size(), large);
            // The setup file is removed so a later case starts without one.
            QFile::remove(setupFile());
        }
    }
}

} // namespace
