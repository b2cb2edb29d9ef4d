// The app's sign-in to a typed address, against this server: the address
// check, the question whether it is an Ovrin server, the browser's form, and
// what the server offers once signed in.

#include "journal/server_sign_in.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "journal/sync.h"
#include "journal/sync_account.h"
#include "platform/secret_store.h"
#include "server_testing.h"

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
            QUrlQuery form(page);
            form.addQueryItem(QStringLiteral("email"), QStringLiteral("ada@example.org"));
            form.addQueryItem(QStringLiteral("password"), password);
            QNetworkRequest request(page);
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
            QNetworkReply *reply = browser.post(request, form.query(QUrl::FullyEncoded).toUtf8());
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        });
    }

    QTemporaryDir home;
    std::unique_ptr<Settings> settings = Settings::at(home.filePath(QStringLiteral("settings.json")));
    MemorySecretStore secrets;
    Store journal{QString(), QString(), {}, clock};
    std::unique_ptr<Sync> sync;
    QNetworkAccessManager browser;
    QString password = QStringLiteral("correct horse");
};

TEST_P(AppSignIn, ATypedAddressSignsInAndTheServerOffersNoChatAndNoAvatars)
{
    account(QStringLiteral("ada@example.org"), password);
    ASSERT_TRUE(settings->asksForServer());
    std::optional<std::optional<QString>> result;
    ServerSignIn::start(*settings, *sync, url(QStringLiteral("/")), clock, {},
                        [&](const std::optional<QString> &failure) { result = failure; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_TRUE(sync->signedIn());
    EXPECT_EQ(settings->serviceUrl, url(QString()));
    EXPECT_EQ(settings->offers, (ServiceOffers{false, false}));
}

OVRIN_SERVER_SUITE(AppSignIn);

} // namespace
