// The app's sign-in to a typed address, against this server: the address
// check, the question whether it is an Ovrin server, the browser's form, and
// what the server offers once signed in.

#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/server_sign_in.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "platform/secret_store.h"
#include "server_testing.h"
#include "support/service_client.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

using namespace ovrin;
using namespace ovrin::test;

namespace {

class AppSignIn : public ServerTest
{
protected:
    AppSignIn()
    {
        sync = std::make_unique<Sync>(QStringLiteral("Ovrin on desk"), Sync::tokenReader(secrets),
                                      [this] { return settings->serviceUrl; }, journal, Sync::tokenWriter(secrets),
                                      clock);
        // The browser fills in the server's form and follows it back to the app.
        sync->account().setUrlOpener([this](const QUrl &page) {
            QMetaObject::invokeMethod(
                qApp,
                [this, page] {
                    // The app's one-time address sends the browser on to the server's page.
                    QNetworkAccessManager http;
                    const ServerAnswer hop = fetch(http, "GET", page);
                    ServerAnswer callbackPage;
                    walked = browser.walkFrom(page.resolved(QUrl::fromEncoded(hop.location)),
                                              QStringLiteral("ada@example.org"), password, &callbackPage);
                },
                Qt::QueuedConnection);
        });
    }

    QTemporaryDir home;
    std::unique_ptr<Settings> settings = Settings::at(home.filePath(QStringLiteral("settings.json")));
    MemorySecretStore secrets;
    Store journal{QString(), QString(), {}, clock};
    std::unique_ptr<Sync> sync;
    ServiceClient browser;
    SignInWalk walked;
    QString password = QStringLiteral("correct horse");
};

TEST_P(AppSignIn, ATypedAddressSignsInAndTheServerOffersNoChatAndNoAvatars)
{
    account(QStringLiteral("ada@example.org"), password);
    ASSERT_TRUE(settings->asksForServer());
    std::optional<std::optional<QString>> result;
    ServerSignIn::start(*settings, *sync, url(QStringLiteral("/")), clock, {},
                        [&](const std::optional<QString> &failure) { result = failure; });
    ASSERT_TRUE(waitFor([&] { return sync->account().unconfirmed().has_value(); }, 30000)) << walked.failure.toStdString();
    EXPECT_EQ(sync->account().unconfirmed()->email, QStringLiteral("ada@example.org"));
    sync->account().confirm();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, std::nullopt) << walked.failure.toStdString();
    EXPECT_TRUE(sync->signedIn());
    EXPECT_EQ(settings->serviceUrl, url(QString()));
    EXPECT_EQ(settings->offers, (ServiceOffers{false, false}));
}

OVRIN_SERVER_SUITE(AppSignIn);

} // namespace
