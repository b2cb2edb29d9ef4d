#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "platform/secret_store.h"
#include "shell/sync_notice.h"
#include "support/fake_service.h"
#include "support/http_server.h"
#include "support/wait_for.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

const QString kEmail = QStringLiteral("someone@example.com");

// One computer on the fake service, its journal in a folder so that it can
// start again over the same journal.
class SyncNoticeTest : public ::testing::Test
{
protected:
    SyncNoticeTest()
    {
        secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), service.addDevice(kEmail, QStringLiteral("desk")));
        open();
    }

    void open()
    {
        notice.reset();
        sync.reset();
        store.reset();
        store = std::make_unique<Store>(dir.path(), QString(), Store::FirstRun{}, clock);
        sync = std::make_unique<Sync>(QStringLiteral("desk"), Sync::tokenReader(secrets), [this] { return url; },
                                      *store, Sync::tokenWriter(secrets), clock);
        notice = std::make_unique<SyncNotice>(*sync, store->db(), nullptr, [this] { return keyring; });
        QObject::connect(notice.get(), &Notifier::changed, [this] { ++heard; });
    }

    bool runNow()
    {
        bool done = false;
        sync->now([&done] { done = true; });
        return test::waitFor([&done] { return done; });
    }

    // A to-do written here, as the window writes one.
    void write(const QString &text)
    {
        const QDate day(2025, 6, 16);
        store->day(day).items.append(Item(text));
        store->changed(WeekId::of(day));
        store->save();
    }

    QStringList sentTexts()
    {
        QStringList out;
        for (const Json &row : service.rows(kEmail))
            if (row.value("table", "") == "items")
                out << QString::fromStdString(row.value("text", ""));
        return out;
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2025, 6, 16), QTime(9, 0))};
    test::FakeService service;
    QString url = service.url();
    MemorySecretStore secrets;
    std::unique_ptr<Store> store;
    std::unique_ptr<Sync> sync;
    std::unique_ptr<SyncNotice> notice;
    bool keyring = true;
    int heard = 0;
};

} // namespace

TEST_F(SyncNoticeTest, SaysWhatHoldsSyncUpUntilARunGetsThrough)
{
    ASSERT_TRUE(runNow());
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);
    EXPECT_EQ(notice->title(), "");

    const quint16 closed = test::closedPort();
    url = QStringLiteral("http://127.0.0.1:%1").arg(closed);
    ASSERT_TRUE(runNow());
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::offline);
    EXPECT_EQ(notice->title(), "Offline");
    EXPECT_EQ(notice->text(), "Ovrin can't reach the sync server. What you write is kept on this computer and sent "
                              "once the server can be reached again.");
    EXPECT_EQ(notice->detail(), sync->message());

    url = service.url();
    service.answerNext("POST", QStringLiteral("/v1/sync"), 500, R"({"error":"the disk is full"})");
    write("pay rent");
    ASSERT_TRUE(runNow());
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::failed);
    EXPECT_EQ(notice->title(), "Not synced");
    EXPECT_EQ(notice->detail(), "the disk is full");

    // While the next run goes, what held before stands; its end clears it.
    heard = 0;
    bool done = false;
    sync->now([&done] { done = true; });
    EXPECT_EQ(sync->state(), SyncState::syncing);
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::failed);
    ASSERT_TRUE(test::waitFor([&done] { return done; }));
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(sentTexts(), QStringList{"pay rent"});
}

// The server no longer takes this device: it was removed, or its account
// deleted. The notice stays (a restart included) until a sign-in, and what was
// written meanwhile goes up after it.
TEST_F(SyncNoticeTest, ADeviceTheServerRefusesIsToldSoAndKeepsItsRowsForTheNextSignIn)
{
    ASSERT_TRUE(runNow());
    service.answerNext("GET", QStringLiteral("/v1/sync"), 401, R"({"error":"sign in"})");
    ASSERT_TRUE(runNow());
    EXPECT_EQ(sync->state(), SyncState::signedOut);
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::signedOut);
    EXPECT_EQ(notice->title(), "Signed out of sync");
    EXPECT_EQ(notice->text(), "The server no longer accepts this computer: it was removed from your account, or the "
                              "account was deleted. What you write is kept here. Sign in again in Settings to send it.");
    EXPECT_EQ(notice->detail(), std::nullopt);

    write("written while signed out");
    ASSERT_TRUE(runNow()) << "signed out, nothing runs";
    EXPECT_EQ(sentTexts(), QStringList{});

    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::signedOut) << "a restart still says so";

    // Signed in to the account again: the notice goes and the rows go up.
    const QString token = service.addDevice(kEmail, QStringLiteral("desk again"));
    secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), token);
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);
    ASSERT_TRUE(runNow());
    EXPECT_EQ(sentTexts(), QStringList{"written while signed out"});
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);
}

// Without a keyring the token lives only as long as the program. The next
// start, signed out, says so beside the page, and what is typed then waits
// for a sign-in; the person's own sign-out leaves nothing to say.
TEST_F(SyncNoticeTest, WithoutAKeyringTheNextStartSaysTheSignInEndedWithTheProgram)
{
    keyring = false;
    open();
    ASSERT_TRUE(runNow());
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);

    // The program ends; nothing held the token.
    secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), QString());
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::notKept);
    EXPECT_EQ(notice->title(), "Signed out of sync");
    EXPECT_EQ(notice->text(), "No keyring is available, so Ovrin signed out of sync when it last closed. What you "
                              "write is kept here. Sign in again in Settings to send it.");
    write("typed after the restart");
    ASSERT_TRUE(runNow());
    EXPECT_EQ(sentTexts(), QStringList{});
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::notKept) << "until a sign-in";

    secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), service.addDevice(kEmail, QStringLiteral("desk again")));
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);
    ASSERT_TRUE(runNow());
    EXPECT_EQ(sentTexts(), QStringList{"typed after the restart"});

    bool out = false;
    sync->account().signOut([&out] { out = true; });
    ASSERT_TRUE(test::waitFor([&out] { return out; }));
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none) << "signed out by the person";

    // With a keyring, a start that finds no token has nothing to say either.
    keyring = true;
    secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), service.addDevice(kEmail, QStringLiteral("desk")));
    open();
    secrets.set(QStringLiteral("Ovrin"), syncTokenAccount(), QString());
    open();
    EXPECT_EQ(notice->kind(), SyncNotice::Kind::none);
}
