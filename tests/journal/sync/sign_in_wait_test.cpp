// A browser sign-in that cannot go on by itself: the browser did not open, or
// its tab was closed. The person always has the page, a way to open it again
// and a way out; nothing waits minutes to say what went wrong.
#include "journal/sync_testing.h"
#include "support/printers.h"

#include "journal/sync/sync_account.h"
#include "l10n/l10n.h"
#include "support/loopback.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::test;

namespace {

const QDate kWaitDay(2025, 1, 8);

class SignInWaitTest : public OneDeviceSync
{
protected:
    SignInWaitTest() : OneDeviceSync(QDateTime(kWaitDay, QTime(10, 0)), false) {}

    void start()
    {
        sync.account().signIn([this](const std::optional<QString> &failure) { result = failure; });
    }
    quint16 port() const
    {
        return QUrlQuery(*sync.account().signInPage()).queryItemValue(QStringLiteral("port")).toUShort();
    }

    std::optional<std::optional<QString>> result;
    int notified = 0;
};

TEST_F(SignInWaitTest, ABrowserThatDoesNotOpenIsSaidAndThePageStaysOffered)
{
    QList<QUrl> opened;
    std::function<void()> fail;
    sync.account().setBrowserOpener([&](const QUrl &url, std::function<void()> failed) {
        opened << url;
        fail = std::move(failed);
    });
    QObject::connect(&sync, &Notifier::changed, [this] { ++notified; });
    start();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(sync.account().signInPage(), opened.first());
    EXPECT_FALSE(sync.account().browserFailed());

    const int before = notified;
    fail();
    EXPECT_TRUE(sync.account().browserFailed());
    EXPECT_GT(notified, before) << "the screens hear of it";
    EXPECT_FALSE(result) << "the page can still be opened by hand";

    // Opened again: the same page, and the failure is not said before the opener's new answer.
    sync.account().reopen();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_FALSE(sync.account().browserFailed());

    // The opener's late answer for a sign-in already given up says nothing.
    const quint16 loopback = port();
    sync.account().cancelSignIn();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, l10n().syncSignInCancelled());
    EXPECT_FALSE(sync.account().signInPage());
    fail();
    EXPECT_FALSE(sync.account().browserFailed());
    EXPECT_FALSE(listening(loopback)) << "the loopback port closes with the cancel";
    EXPECT_FALSE(sync.signedIn());
}

// A closed tab: nothing comes back, and the person opens the page again and finishes there.
TEST_F(SignInWaitTest, AClosedTabIsMetByOpeningThePageAgain)
{
    QList<QUrl> opened;
    sync.account().setUrlOpener([&](const QUrl &url) { opened << url; });
    start();
    ASSERT_EQ(opened.size(), 1);
    sync.account().reopen();
    ASSERT_EQ(opened.size(), 2);
    // The page opened again signs in and sends the browser back with its code.
    service.signInAs = kEmail;
    Browser browser;
    ASSERT_TRUE(browser.load(opened[1]));
    ASSERT_TRUE(confirmAccount(sync));
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(sync.signedIn());
    EXPECT_FALSE(sync.account().signInPage());
}

// The system's opener itself: xdg-open whose browser will not start exits
// with an error within moments, and that is what the person is told.
TEST_F(SignInWaitTest, TheSystemOpenerFailingIsHeardAtOnce)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString script = bin.filePath(QStringLiteral("xdg-open"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 3\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    SyncAccount fresh(sync); // the account's default opener
    std::optional<std::optional<QString>> done;
    fresh.signIn([&](const std::optional<QString> &failure) { done = failure; });
    const bool heard = waitFor([&] { return fresh.browserFailed(); });
    qputenv("PATH", path);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(fresh.signInPage());
    fresh.cancelSignIn();
    EXPECT_TRUE(done);
}

} // namespace
