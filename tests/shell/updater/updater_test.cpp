/*
 * Tests the updater: version ordering, the saved state file, reading the feed manifest, timed
 * checks, the Later and Skip choices, verified downloads and launching the installer. Each fixture
 * test builds an Updater over a temporary program folder with a loopback feed, a manual clock and
 * a recording launcher, then calls `start` with a settings folder. Most steps drive it through
 * `checkNow` or `installNow`, which spin the event loop until the asynchronous request settles.
 * Assertions then read the updater's getters, the JSON state file, the lines it printed and what
 * the fake launcher and exit hook received.
 */
#include "core/clock.h"
#include "shell/updater/updater.h"
#include "shell/updater/updater_channel.h"
#include "support/printers.h"
#include "support/update_feed.h"
#include "updater_testing.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// Adds nothing to UpdaterFixture; it only gives the fixture tests their own suite name.
class UpdaterTest : public UpdaterFixture
{
};

} // namespace

// A case's `want` is the sign of compareVersions(a, b): a leading "v" and "+build" suffixes are
// ignored, a missing field ranks below an explicit zero, and a prerelease ranks below its release.
TEST(UpdaterVersions, ComparesAsReleasesAreNumbered)
{
    struct Case
    {
        const char *a;
        const char *b;
        int want;
    } cases[] = {
        {"1.10.0", "1.9.0", 1},
        {"1.0", "1.0.0", -1},
        {"1.0.3", "1.0.3-beta", 1},
        {"1.0.3-beta.2", "1.0.3-beta.10", -1},
        {"v1.2.0", "1.2.0", 0},
        {"1.0.3+22", "1.0.3", 0},
        {"1.0.3-beta", "1.0.3-2", 1},
        {"1.0.3-alpha", "1.0.3-beta", -1},
        {"1.0.4", "1.0.3", 1},
        {"2.0.0", "10.0.0", -1},
        // Numerically equal fields written differently leave it to the next one.
        {"1.01.5", "1.1.3", 1},
        {"1.01", "1.1", 0},
        {"99999999999999999999.0", "99999999999999999998.9", 1},
    };
    // The row ("1.0.3-beta", "1.0.3-2", 1) puts a textual prerelease above a numeric one, and the
    // 20-digit row needs fields too large for 64-bit integers.
    for (const Case &c : cases) {
        EXPECT_EQ(Updater::compareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so each row also checks that the comparison
        // is antisymmetric.
        EXPECT_EQ(Updater::compareVersions(c.b, c.a), -c.want) << c.b << " vs " << c.a;
    }
}

TEST_F(UpdaterTest, FirstStartRecordsTheVersionWithoutNotes)
{
    // A note exists for the running version, yet with no state file there is no earlier version to
    // compare, so nothing opens.
    writeNote("1.0.3", "# en\nHello");
    int shown = 0;
    auto u = make();
    // The third argument is the release-notes callback; it is counted rather than opening
    // anything.
    u->start(settings, {}, [&] { ++shown; });
    QCoreApplication::processEvents();
    EXPECT_EQ(stateFile(), R"({"skipped":null,"later":null,"laterUntil":null,"seen":"1.0.3"})");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(u->currentVersion(), "1.0.3");
}

// Each row writes a state file naming the last seen version and one note file, then counts how
// often the notes callback fires.
TEST_F(UpdaterTest, ReleaseNotesOpenOnlyAfterAnUpgradeThatHasThem)
{
    struct Case
    {
        const char *seen;
        const char *note; // a note file's version, or nothing
        int shown;
    } cases[] = {
        {"1.0.2", "1.0.3", 1},
        {"1.0.2", "1.0.2", 0}, // no notes for the running version
        {"1.0.4", "1.0.3", 0}, // a downgrade
        {"1.0.3", "1.0.3", 0},
    };
    for (const Case &c : cases) {
        // Clearing the notes folder keeps an earlier row's note file from being found by a later
        // row.
        QDir(notes).removeRecursively();
        QDir().mkpath(notes);
        writeNote(c.note, "# en\nNotes");
        writeStateFile(QStringLiteral(R"({"skipped":"0.9","later":null,"laterUntil":null,"seen":"%1"})")
                           .arg(c.seen)
                           .toUtf8());
        int shown = 0;
        auto u = make("1.0.3+22");
        u->start(settings, {}, [&] { ++shown; });
        // Nothing may fire inside `start`; the callback is only expected after the event loop
        // runs.
        EXPECT_EQ(shown, 0) << "shown once the shell is built";
        QCoreApplication::processEvents();
        EXPECT_EQ(shown, c.shown) << c.seen << " " << c.note;
        // Whatever the row, "seen" moves to the running version and the unrelated "skipped" value
        // survives the rewrite.
        EXPECT_EQ(stateFile(), R"({"skipped":"0.9","later":null,"laterUntil":null,"seen":"1.0.3"})") << c.seen;
    }
}

TEST_F(UpdaterTest, StateFileReadingStopsAtAValueOfAnotherType)
{
    // "later" is a number where a string is expected; the string "laterUntil" after it must be
    // dropped too.
    writeStateFile(R"({"skipped":"1.2.0","later":7,"laterUntil":"2026-12-15T10:00:00.000","seen":"1.0.2"})");
    auto u = started();
    EXPECT_EQ(u->skipped(), "1.2.0");
    EXPECT_FALSE(u->laterVersion());
    EXPECT_FALSE(u->laterUntil());
    // "seen" already reads the running version because `start` records it.
    EXPECT_EQ(u->seen(), "1.0.3");

    writeStateFile("not json");
    // An unparsable state file leaves every choice empty instead of failing the start.
    EXPECT_FALSE(started()->skipped());
}

// Each row sets the UI language and a manifest body, runs a visible check and compares state and
// notes; notes are trimmed and taken from "localized" for the current language, otherwise from
// "notes".
TEST_F(UpdaterTest, CheckReadsTheFeed)
{
    struct Case
    {
        const char *language;
        QByteArray manifest;
        UpdateState state;
        std::optional<QString> notes;
    } cases[] = {
        {"en", R"({"version":"1.0.3"})", UpdateState::upToDate, std::nullopt},
        {"en", R"({"notes":"x"})", UpdateState::upToDate, std::nullopt},
        {"en", R"({"version":"1.1.0","notes":" Y ","localized":{"de":"X"}})", UpdateState::available, "Y"},
        {"de", R"({"version":"1.1.0","notes":" Y ","localized":{"de":"X"}})", UpdateState::available, "X"},
        {"en", R"({"version":"1.1.0"})", UpdateState::available, std::nullopt},
        {"en", R"({"version":"1.1.0","localized":[]})", UpdateState::failed, std::nullopt},
        {"de", R"({"version":"1.1.0","localized":{"de":3}})", UpdateState::failed, std::nullopt},
        {"en", R"({"version":110})", UpdateState::failed, std::nullopt},
        {"en", R"({"version":"1.1.0/../../x"})", UpdateState::failed, std::nullopt},
        {"en", R"({"version":"1.1.0\\x"})", UpdateState::failed, std::nullopt},
        {"en", R"(["1.1.0"])", UpdateState::failed, std::nullopt},
        {"en", "{\"version\":\"1.1.0\",\"notes\":\"\xff\"}", UpdateState::failed, std::nullopt},
    };
    for (const Case &c : cases) {
        // `language` is what the fixture's languageCode hook returns, so it must be set before
        // `started` builds the updater.
        language = c.language;
        feed.manifest = c.manifest;
        auto u = started();
        checkNow(*u);
        EXPECT_EQ(u->state(), c.state) << c.manifest.toStdString();
        EXPECT_EQ(u->notes(), c.notes) << c.manifest.toStdString();
        // Only a successful check sets lastCheck, and every failure shows the same message.
        if (c.state == UpdateState::failed)
            EXPECT_EQ(u->error(), "Couldn’t check for updates. Check your connection and try again.");
        else
            EXPECT_TRUE(u->lastCheck());
    }
    // Every row requested the same manifest path and asked caches to revalidate, so the last
    // request stands for all of them.
    const auto &asked = feed.requests.last();
    EXPECT_EQ(asked.target, "/windows/update-windows-x64.json");
    EXPECT_EQ(asked.headers.value("cache-control"), "no-cache");
}

TEST_F(UpdaterTest, NewerAnswerReplacesTheOfferAndUpToDateClearsIt)
{
    auto u = started();
    feed.manifest = R"({"version":"1.1.0","notes":"one"})";
    checkNow(*u);
    feed.manifest = R"({"version":"1.2.0","notes":"two"})";
    // `check(true)` is the quiet check; it still replaces the shown version, notes and stored
    // manifest once the feed answers with something newer.
    u->check(true);
    ASSERT_TRUE(waitFor([&] { return u->version() == "1.2.0"; }));
    EXPECT_EQ(u->notes(), "two");
    EXPECT_EQ((*u->manifest())["notes"], "two");

    // An answer equal to the running version drops the offer, so `pending` turns false as well.
    feed.manifest = R"({"version":"1.0.3"})";
    checkNow(*u);
    EXPECT_EQ(u->state(), UpdateState::upToDate);
    EXPECT_FALSE(u->version());
    EXPECT_FALSE(u->manifest());
    EXPECT_FALSE(u->pending());
}

// A quiet check that fails must leave state, notes and lastCheck as they were and emit no
// `changed`; a visible check then reports the same failure.
TEST_F(UpdaterTest, AFailingQuietCheckChangesNothing)
{
    auto u = started();
    feed.manifest = R"({"version":"1.1.0","notes":"one"})";
    checkNow(*u);
    const QDateTime checked = *u->lastCheck();
    feed.manifestStatus = 500;
    int notified = 0;
    QObject::connect(u.get(), &Notifier::changed, [&] { ++notified; });
    // Moving the clock forward 1000 ms makes any lastCheck rewrite detectable against `checked`.
    clock.advance(1000);
    u->check(true);
    EXPECT_TRUE(u->asking());
    ASSERT_TRUE(waitFor([&] { return !u->asking(); }));
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(u->state(), UpdateState::available);
    EXPECT_EQ(u->notes(), "one");
    EXPECT_EQ(*u->lastCheck(), checked);

    // The visible check after it hits the same 500 and shows it as failed.
    checkNow(*u);
    EXPECT_EQ(u->state(), UpdateState::failed);
}

// No request goes out at 19 s; one goes out at 20 s.
TEST_F(UpdaterTest, ChecksTwentySecondsAfterStartThenHourlyOnceADayIsOver)
{
    feed.manifest = R"({"version":"1.0.3"})";
    auto u = started();
    const QByteArray path = "/windows/update-windows-x64.json";
    clock.advance(19'000);
    EXPECT_EQ(feed.count(path), 0);
    clock.advance(1'000);
    ASSERT_TRUE(waitFor([&] { return u->state() == UpdateState::upToDate; }));
    EXPECT_EQ(feed.count(path), 1);

    // The ticks up to 23 hours later find the check fresh.
    clock.advance(23 * 3'600'000LL);
    // With the clock at 23 h plus 20 s, a due tick would have sent a request by now; the count
    // stays at one.
    QCoreApplication::processEvents();
    EXPECT_EQ(feed.count(path), 1);
    // Up to the tick 25 hours after it (and not past it, into the check's own time-outs).
    clock.advance(2 * 3'600'000LL - 20'000);
    // The clock now stands at 20 s + 23 h + 2 h - 20 s = 25 h after start, past a day since the
    // first check, so exactly one more request is expected.
    ASSERT_TRUE(waitFor([&] { return feed.count(path) == 2; }));
}

// The updater stays disabled when unins000.exe is missing from the program folder, and also when
// it has no feed.
TEST_F(UpdaterTest, ACopyWithoutItsUninstallerNeverAsks)
{
    QFile::remove(program + "/unins000.exe");
    auto u = started();
    EXPECT_FALSE(u->enabled());
    // A disabled updater schedules no timer on the clock at all.
    EXPECT_EQ(clock.pendingTimers(), 0);
    u->check();
    EXPECT_EQ(u->state(), UpdateState::idle);

    // Nor does a build without a feed.
    QFile marker(program + "/unins000.exe");
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    // This setup omits `.feed`, so only the missing feed separates it from the enabled `make()` on
    // the next lines.
    Updater noFeed(UpdaterSetup{.publicKey = keys.publicKey, .version = "1.0.3", .programDir = program, .clock = &clock});
    EXPECT_FALSE(noFeed.enabled());
    EXPECT_TRUE(make()->enabled());
}

// Later hides an offer for one day and Skip hides it for good, each only for the version it was
// given.
TEST_F(UpdaterTest, LaterAndSkipHideOnlyTheirVersion)
{
    auto u = started();
    feed.manifest = R"({"version":"1.1.0"})";
    checkNow(*u);
    EXPECT_TRUE(u->pending());

    // 86,400,000 ms is 24 hours, the deadline `later` is expected to save.
    const QDateTime until = clock.now().addMSecs(86'400'000);
    u->later();
    EXPECT_FALSE(u->pending());
    EXPECT_EQ(*u->laterUntil(), until);
    EXPECT_EQ(stateFile(),
              R"({"skipped":null,"later":"1.1.0","laterUntil":"2026-12-15T20:15:30.123","seen":"1.0.3"})");
    // 23 h in, the deadline is an hour away and the offer stays hidden; 2 h more passes it.
    clock.set(clock.nowMs() + 23 * 3'600'000LL);
    EXPECT_FALSE(u->pending());
    clock.set(clock.nowMs() + 2 * 3'600'000LL);
    EXPECT_TRUE(u->pending());

    // Later now records 1.1.0 again with a deadline 25 h + 24 h after the first `now`, but the
    // feed moves on to 1.2.0, which Later does not cover.
    u->later();
    feed.manifest = R"({"version":"1.2.0"})";
    checkNow(*u);
    EXPECT_TRUE(u->pending());

    // Skip takes the offered 1.2.0; the next release, 1.3.0, is offered again.
    u->skip();
    EXPECT_FALSE(u->pending());
    feed.manifest = R"({"version":"1.3.0"})";
    checkNow(*u);
    EXPECT_TRUE(u->pending());

    // The choices outlive the process.
    auto again = started();
    EXPECT_EQ(again->skipped(), "1.2.0");
    EXPECT_EQ(again->laterVersion(), "1.1.0");
    // The second Later was taken 25 h after the first, so its deadline is `until` plus 25 h, read
    // back from the state file.
    EXPECT_EQ(*again->laterUntil(), until.addMSecs(25 * 3'600'000LL));
}

// Once `start` runs, the "ovrin/updates" channel routes "check" to the first callback and
// "whatsNew" to the second, returning null to the caller.
TEST_F(UpdaterTest, TheChannelOpensTheDialogs)
{
    QStringList calls;
    auto u = make();
    u->start(settings, [&] { calls << "updates"; }, [&] { calls << "notes"; });
    EXPECT_TRUE(channels::invoke("ovrin/updates", "check").isNull());
    EXPECT_TRUE(channels::invoke("ovrin/updates", "whatsNew").isNull());
    // An unknown method also returns null and opens nothing, which the final list of two calls
    // confirms.
    EXPECT_TRUE(channels::invoke("ovrin/updates", "other").isNull());
    EXPECT_EQ(calls, QStringList({"updates", "notes"}));
    // The handler is replaced with an empty one because the registered lambdas capture `calls`, a
    // local of this test.
    channels::setHandler("ovrin/updates", {});
}

// A download whose size and signature match must end in `ready`, with the bytes saved under
// `setupPath()` and progress only rising, up to 1.0.
TEST_F(UpdaterTest, AVerifiedDownloadWaitsReady)
{
    auto u = started();
    offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
    checkNow(*u);
    QList<double> progress;
    // Progress is sampled on every `changed` signal during the download.
    QObject::connect(u.get(), &Notifier::changed, [&] { progress << u->progress(); });
    installNow(*u);
    EXPECT_EQ(u->state(), UpdateState::ready);
    EXPECT_EQ(u->setupPath(), setupFile());
    QFile file(setupFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), setupBytes);
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(printed.isEmpty());

    // Nothing is checked or downloaded over a ready installer.
    u->check();
    // A check or install against a ready installer must not leave `ready`.
    u->install();
    EXPECT_EQ(u->state(), UpdateState::ready);
}

// Each row breaks one part of the offer; install must fail, delete the partial file, clear
// setupPath and print one "update failed" line, and a later correct offer must still install.
TEST_F(UpdaterTest, ARejectedDownloadIsDeletedAndReported)
{
    // A second, unrelated key pair whose signature must not verify against the fixture's public
    // key.
    const KeyPair other;
    struct Case
    {
        const char *what;
        QByteArray manifest; // empty: offer() with the row's values
        qint64 size;
        QByteArray signature;
        int status;
        const char *printed;
    } cases[] = {
        {"one byte short", {}, setupBytes.size() + 1, keys.sign(setupBytes), 200, "update failed: the download is "},
        {"one byte more", {}, setupBytes.size() - 1, keys.sign(setupBytes), 200, "update failed: the download is more"},
        {"another key", {}, setupBytes.size(), other.sign(setupBytes), 200, "update failed: the download isn’t signed"},
        {"signed bytes, not digest", {}, setupBytes.size(), keys.signRaw(setupBytes), 200,
         "update failed: the download isn’t signed"},
        {"not base64", {}, setupBytes.size(), "!!", 200, "update failed: the download isn’t signed"},
        {"missing", {}, setupBytes.size(), keys.sign(setupBytes), 404, "update failed: the update answered 404"},
        {"no size", R"({"version":"1.1.0","url":"%1","signature":"x"})", 0, {}, 200, "update failed: "},
        {"text size", R"({"version":"1.1.0","url":"%1","size":"9","signature":"x"})", 0, {}, 200, "update failed: "},
        {"no url", R"({"version":"1.1.0","size":9,"signature":"x%1"})", 0, {}, 200, "update failed: "},
        {"no signature", R"({"version":"1.1.0","url":"%1","size":102409})", 0, {}, 200, "update failed: "},
    };
    // The declared size is compared with the bytes received: declaring size + 1 makes the download
    // one byte short, declaring size - 1 makes it one byte over.
    for (const Case &c : cases) {
        printed.clear();
        offer(setupBytes, c.size, c.signature);
        // Manifest rows replace offer()'s body; %1 becomes the installer URL, and "no url" places
        // it inside the signature so each template still has a %1 to fill.
        if (!c.manifest.isEmpty())
            feed.manifest = QString::fromUtf8(c.manifest).arg(feed.installerUrl()).toUtf8();
        // A status other than 200 makes the installer request itself fail, as in the "missing"
        // row.
        feed.installerStatus = c.status;
        // A leftover of an earlier try is replaced, then removed.
        QFile leftover(setupFile());
        // The empty leftover is made before `started`, under the same name the download writes.
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        auto u = started();
        checkNow(*u);
        // Each broken manifest must still pass the check; the fault may only show once installing
        // begins.
        ASSERT_EQ(u->state(), UpdateState::available) << c.what;
        installNow(*u);
        EXPECT_EQ(u->state(), UpdateState::failed) << c.what;
        EXPECT_EQ(u->error(),
                  "The update didn’t install. Try again, or download Ovrin again from ovrin.app.")
            << c.what;
        EXPECT_FALSE(QFile::exists(setupFile())) << c.what;
        EXPECT_FALSE(u->setupPath()) << c.what;
        ASSERT_EQ(printed.size(), 1) << c.what;
        EXPECT_TRUE(printed[0].startsWith(QString::fromUtf8(c.printed))) << c.what << ": " << printed[0].toStdString();

        // Trying again downloads again.
        feed.installerStatus = 200;
        // A correct offer from here on proves a failure doesn't block the next try.
        offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
        checkNow(*u); // the state is failed, so a check may run
        installNow(*u);
        EXPECT_EQ(u->state(), UpdateState::ready) << c.what;
        QFile::remove(setupFile());
    }
}

// Cancelling partway through a download must return to `available`, remove the partial file and
// print nothing.
TEST_F(UpdaterTest, CancelMidStreamLeavesNothing)
{
    auto u = started();
    offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
    // With stallAfter set the download stays in progress, leaving time to cancel it.
    feed.stallAfter = 1000;
    checkNow(*u);
    u->install();
    ASSERT_TRUE(waitFor([&] { return u->progress() > 0; }));
    EXPECT_EQ(u->state(), UpdateState::downloading);
    EXPECT_TRUE(QFile::exists(setupFile()));
    // Cancel takes effect at once: state and the file change before the event loop runs again.
    u->cancel();
    EXPECT_EQ(u->state(), UpdateState::available);
    EXPECT_FALSE(QFile::exists(setupFile()));
    // Running pending events afterwards must not let a late network callback change the state
    // back.
    QCoreApplication::processEvents();
    EXPECT_EQ(u->state(), UpdateState::available);
    EXPECT_TRUE(printed.isEmpty());
}

// A ready installer starts at quit with silent, per-user arguments; relaunch asks its callback
// first and starts the installer only when that returns true.
TEST_F(UpdaterTest, TheInstallerStartsAtQuitOrRestart)
{
    auto u = started();
    u->installOnQuit(); // nothing is ready
    EXPECT_TRUE(launcher.launches.isEmpty());

    offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
    checkNow(*u);
    installNow(*u);
    ASSERT_EQ(u->state(), UpdateState::ready);

    // The launch goes to the fake launcher, which records program and arguments and reports
    // success.
    u->installOnQuit();
    ASSERT_EQ(launcher.launches.size(), 1);
    EXPECT_EQ(launcher.launches[0].program, setupFile());
    EXPECT_EQ(launcher.launches[0].arguments,
              QStringList({"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CURRENTUSER"}));

    QStringList order;
    u->relaunch([&] {
        order << QString::number(launcher.launches.size());
        // A false return stops the relaunch: nothing launches and exit is never called.
        return false; // the journal could not be saved
    });
    EXPECT_EQ(launcher.launches.size(), 1);
    EXPECT_TRUE(exits.isEmpty());

    u->relaunch([&] {
        order << QString::number(launcher.launches.size());
        return true;
    });
    // Both callbacks saw one launch, so the callback runs before the relaunch's own launch.
    EXPECT_EQ(order, QStringList({"1", "1"}));
    ASSERT_EQ(launcher.launches.size(), 2);
    // The relaunch launch has the four quit arguments plus "/RELAUNCH=1" as a fifth.
    EXPECT_EQ(launcher.launches[1].arguments.last(), "/RELAUNCH=1");
    EXPECT_EQ(launcher.launches[1].arguments.size(), 5);
    EXPECT_EQ(exits, QList<int>({0}));
}

// The installer is checked again before launching; changing one byte while it waits must fail the
// relaunch, delete the file and print one failure line.
TEST_F(UpdaterTest, AnInstallerChangedWhileItWaitedIsNotStarted)
{
    auto u = started();
    offer(setupBytes, setupBytes.size(), keys.sign(setupBytes));
    checkNow(*u);
    installNow(*u);
    ASSERT_EQ(u->state(), UpdateState::ready);
    {
        QFile f(setupFile());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // One byte at offset 10 is overwritten, keeping the size the same so only the signature
        // check can tell.
        f.seek(10);
        f.write("y");
    }
    u->relaunch();
    EXPECT_TRUE(launcher.launches.isEmpty());
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(u->state(), UpdateState::failed);
    EXPECT_FALSE(QFile::exists(setupFile()));
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].startsWith("update failed: "));

    // A missing installer starts nothing and the app simply ends.
    u->relaunch();
    EXPECT_TRUE(launcher.launches.isEmpty());
    EXPECT_EQ(exits, QList<int>({0}));
}
