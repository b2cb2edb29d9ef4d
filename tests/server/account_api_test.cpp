// Sign-in page, devices, the account and the calls this server does not offer.

#include "server/api.h"
#include "server/hash_gate.h"
#include "server_testing.h"

#include <thread>

using namespace ovrin;
using namespace ovrin::test;

namespace {

class AccountApi : public ServerTest
{
protected:
    Answer signIn(const QString &email, const QString &password, const QString &port = QStringLiteral("5151"),
                  const QString &state = QStringLiteral("0123abcd"), const QString &name = QStringLiteral("Ovrin on desk"),
                  bool create = false)
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("port"), port);
        form.addQueryItem(QStringLiteral("name"), name);
        form.addQueryItem(QStringLiteral("state"), state);
        form.addQueryItem(QStringLiteral("email"), email);
        form.addQueryItem(QStringLiteral("password"), password);
        if (create)
            form.addQueryItem(QStringLiteral("create"), QStringLiteral("1"));
        // As a browser encodes a form: every reserved character escaped.
        QByteArray body;
        for (const auto &[k, v] : form.queryItems(QUrl::FullyDecoded))
            body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(k) + "=" + QUrl::toPercentEncoding(v);
        return call("POST", QStringLiteral("/auth/app"), {}, body, {{"content-type", "application/x-www-form-urlencoded"}});
    }
    static QUrlQuery callbackQuery(const Answer &a) { return QUrlQuery(QUrl::fromEncoded(a.header("location"))); }
};

TEST_P(AccountApi, TheSignInPageHasTheFormAndEchoesNothingAsMarkup)
{
    const Answer page = call("GET", QStringLiteral("/auth/app?port=5151&name=%3Cscript%3Ealert(1)%3C%2Fscript%3E&state=s%22%3E%3Cb%3E"));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("name=\"email\""));
    EXPECT_TRUE(page.body.contains("name=\"password\""));
    EXPECT_FALSE(page.body.contains("<script"));
    EXPECT_FALSE(page.body.contains("<b>"));
    EXPECT_TRUE(page.body.contains("&lt;script&gt;"));
    EXPECT_TRUE(page.header("content-security-policy").contains("default-src 'none'"));
    // The limits are said on the page.
    EXPECT_TRUE(page.body.contains("After 10 failed tries for one account, or 30 from one address"));
    // In the browser's language.
    const Answer german = call("GET", QStringLiteral("/auth/app?port=5151&name=x&state=y"), {}, {},
                               {{"accept-language", "fr-CH;q=0.5, de-DE, en;q=0.8"}});
    EXPECT_TRUE(german.body.contains("Bei Ovrin anmelden"));
    // The query is read as a form is: "+" is a space, "%2B" a plus.
    const Answer spaced = call("GET", QStringLiteral("/auth/app?port=5151&name=Ovrin+on+desk%2B1&state=s+t"));
    EXPECT_TRUE(spaced.body.contains("name=\"name\" value=\"Ovrin on desk+1\"")) << spaced.body.constData();
    EXPECT_TRUE(spaced.body.contains("name=\"state\" value=\"s t\""));
}

TEST_P(AccountApi, SignInRedirectsOnlyToTheLoopbackCallbackWithItsState)
{
    account(QStringLiteral("me@example.com"));
    const QString state = QStringLiteral("a&b=c d/é#?");
    const Answer ok = signIn(QStringLiteral("  Me@Example.com "), QStringLiteral("correct horse"), QStringLiteral("5151"), state);
    ASSERT_EQ(ok.status, 303);
    const QUrl target = QUrl::fromEncoded(ok.header("location"));
    EXPECT_EQ(target.scheme(), "http");
    EXPECT_EQ(target.host(), "127.0.0.1");
    EXPECT_EQ(target.port(), 5151);
    EXPECT_EQ(target.path(), "/callback");
    const QUrlQuery q = callbackQuery(ok);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
    const QByteArray token = q.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toLatin1();
    EXPECT_EQ(token.size(), 43); // 32 bytes, base64url
    EXPECT_EQ(jsonString(call("GET", QStringLiteral("/v1/me"), token).json()["email"]), "me@example.com");
    const Json devices = call("GET", QStringLiteral("/v1/tokens"), token).json()["tokens"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(jsonString(devices[0]["name"]), "Ovrin on desk");
    EXPECT_TRUE(devices[0]["current"].get<bool>());

    // Whatever the form holds, the browser is sent to no other place.
    for (const QString &port : {QStringLiteral("0"), QStringLiteral("65536"), QStringLiteral("80@evil.example"),
                                QStringLiteral("8080/x"), QStringLiteral("-1"), QString(), QStringLiteral("1e3")}) {
        SCOPED_TRACE(port.toStdString());
        const Answer a = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"), port);
        EXPECT_EQ(a.status, 400);
        EXPECT_TRUE(a.header("location").isEmpty());
    }
    const Answer noState = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"), QStringLiteral("5151"), QString());
    EXPECT_TRUE(noState.header("location").isEmpty());
    const Answer oddName = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"), QStringLiteral("65535"),
                                  QStringLiteral("s"), QStringLiteral("http://evil.example/\r\nLocation: x"));
    ASSERT_EQ(oddName.status, 303);
    EXPECT_TRUE(oddName.header("location").startsWith("http://127.0.0.1:65535/callback?token="));
}

TEST_P(AccountApi, AWrongPasswordGetsThePageAgainAndTheLimitPauses)
{
    account(QStringLiteral("me@example.com"));
    const Answer wrong = signIn(QStringLiteral("me@example.com"), QStringLiteral("wrong horse"));
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(wrong.header("location").isEmpty());
    EXPECT_TRUE(wrong.body.contains("That e-mail and password don&#39;t match."));
    EXPECT_TRUE(wrong.body.contains("value=\"me@example.com\""));
    // An unknown e-mail reads the same.
    EXPECT_TRUE(signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x")).body.contains("don&#39;t match"));

    for (int i = 1; i < server::Api::kFailuresPerAccount; ++i)
        ASSERT_EQ(signIn(QStringLiteral("me@example.com"), QStringLiteral("wrong horse")).status, 200);
    const Answer paused = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"));
    EXPECT_TRUE(paused.header("location").isEmpty());
    EXPECT_TRUE(paused.body.contains("Too many failed tries. Try again in 15 minutes."));
    clock.advance(server::Api::kPauseMinutes * 60'000LL);
    EXPECT_EQ(signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse")).status, 303);

    // An e-mail without an account pauses after as many tries: the pause tells nothing either.
    for (int i = 0; i < server::Api::kFailuresPerAccount; ++i)
        ASSERT_TRUE(signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x")).body.contains("don&#39;t match"));
    EXPECT_TRUE(signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x")).body.contains("Too many failed tries"));
}

TEST_P(AccountApi, OneAddressGuessingAtManyAccountsIsPausedToo)
{
    account(QStringLiteral("me@example.com"));
    for (int i = 0; i < server::Api::kFailuresPerAddress; ++i)
        ASSERT_EQ(signIn(QStringLiteral("guess%1@example.com").arg(i), QStringLiteral("x")).status, 200);
    EXPECT_TRUE(signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse")).header("location").isEmpty());
    // Another client behind the same proxy on this machine is not.
    const Answer other = [&] {
        QUrlQuery form;
        for (const auto &[k, v] : {std::pair{"port", "5151"}, {"name", "n"}, {"state", "s"}, {"email", "me@example.com"},
                                   {"password", "correct horse"}})
            form.addQueryItem(QLatin1String(k), QLatin1String(v));
        return call("POST", QStringLiteral("/auth/app"), {}, form.toString(QUrl::FullyEncoded).toUtf8(),
                    {{"content-type", "application/x-www-form-urlencoded"}, {"x-forwarded-for", "203.0.113.9, 198.51.100.7"}});
    }();
    EXPECT_EQ(other.status, 303);
}

// Tries sent at once, each on a thread of its own as the server's workers take them.
class ParallelTries : public AccountApi
{
protected:
    struct Outcome
    {
        int wrong = 0;
        int paused = 0;
    };
    Outcome tryAtOnce(const QStringList &emails, const QString &address = QStringLiteral("203.0.113.5"))
    {
        server::ApiOptions options;
        options.hashesWaiting = static_cast<int>(emails.size()); // every try is checked, none turned away
        server::Api api(*store, clock, options);
        std::vector<QByteArray> bodies(static_cast<std::size_t>(emails.size()));
        std::vector<std::thread> threads;
        for (qsizetype i = 0; i < emails.size(); ++i)
            threads.emplace_back([&, i] {
                server::ApiRequest r;
                r.method = "POST";
                r.path = QStringLiteral("/auth/app");
                r.address = address;
                r.body = "port=5151&name=n&state=0123abcd&password=wrong+horse&email="
                         + QUrl::toPercentEncoding(emails[i]);
                bodies[static_cast<std::size_t>(i)] = api.signIn(r).body;
            });
        for (std::thread &t : threads)
            t.join();
        Outcome out;
        for (const QByteArray &b : bodies) {
            out.wrong += b.contains("don&#39;t match");
            out.paused += b.contains("Too many failed tries");
        }
        return out;
    }
};

TEST_P(ParallelTries, NeverPassTheLimitsOfAnAccountOrAnAddress)
{
    account(QStringLiteral("me@example.com"));
    const Outcome one = tryAtOnce(QStringList(server::Api::kFailuresPerAccount + 4, QStringLiteral("me@example.com")));
    EXPECT_EQ(one.wrong, server::Api::kFailuresPerAccount);
    EXPECT_EQ(one.paused, 4);

    clock.advance(server::Api::kPauseMinutes * 60'000LL);
    QStringList guesses;
    for (int i = 0; i < server::Api::kFailuresPerAddress + 4; ++i)
        guesses << QStringLiteral("guess%1@example.com").arg(i);
    const Outcome many = tryAtOnce(guesses);
    EXPECT_EQ(many.wrong, server::Api::kFailuresPerAddress);
    EXPECT_EQ(many.paused, 4);
}

OVRIN_SERVER_SUITE(ParallelTries);

TEST_P(AccountApi, PasswordHashesAtOnceAreBoundedAndATryTurnedAwayIsNotCounted)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    server::ApiOptions options;
    options.hashesAtOnce = 1;
    options.hashesWaiting = 1;
    server::Api api(*store, clock, options);
    auto wrongTry = [&] {
        server::ApiRequest r;
        r.method = "POST";
        r.path = QStringLiteral("/auth/app");
        r.address = QStringLiteral("203.0.113.5");
        r.body = "port=5151&name=n&state=0123abcd&email=me%40example.com&password=wrong+horse";
        return api.signIn(r);
    };
    for (int i = 2; i < server::Api::kFailuresPerAccount; ++i)
        ASSERT_TRUE(store->countTry({{QStringLiteral("account:%1").arg(me), 100, 0}}, clock.nowMs()));

    std::optional<server::HashGate::Pass> running = api.passwordHashes().enter();
    server::ApiReply waited;
    std::thread waiting([&] { waited = wrongTry(); });
    EXPECT_TRUE(waitFor([&] { return api.passwordHashes().waitingNow() == 1; }));
    const server::ApiReply turnedAway = wrongTry();
    EXPECT_EQ(turnedAway.status, 503);
    EXPECT_TRUE(std::find(turnedAway.headers.begin(), turnedAway.headers.end(), std::pair<QByteArray, QByteArray>("Retry-After", "1"))
                != turnedAway.headers.end());
    running.reset();
    waiting.join();
    EXPECT_TRUE(waited.body.contains("don&#39;t match"));

    // The try turned away cost nothing: this is the tenth.
    EXPECT_TRUE(wrongTry().body.contains("don&#39;t match"));
    EXPECT_TRUE(wrongTry().body.contains("Too many failed tries"));
}

TEST_P(AccountApi, OldTriesAreForgottenWhateverTheirKey)
{
    const qint64 dayMs = 24LL * 60 * 60 * 1000;
    ASSERT_TRUE(store->countTry({{QStringLiteral("address:192.0.2.1"), 1, 0}}, 1000));
    // Any later try, of any key, takes the old ones away.
    ASSERT_TRUE(store->countTry({{QStringLiteral("address:192.0.2.2"), 1, 0}}, 1000 + 2 * dayMs));
    EXPECT_TRUE(store->countTry({{QStringLiteral("address:192.0.2.1"), 1, 0}}, 1000 + 2 * dayMs));
    EXPECT_FALSE(store->countTry({{QStringLiteral("address:192.0.2.2"), 1, 0}}, 1000 + 2 * dayMs));
}

TEST_P(AccountApi, OpenRegistrationMakesAccountsOnlyWhenAsked)
{
    EXPECT_FALSE(call("GET", QStringLiteral("/auth/app?port=1&name=n&state=s")).body.contains("name=\"create\""));
    EXPECT_TRUE(signIn(QStringLiteral("new@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                       QStringLiteral("s"), QStringLiteral("n"), true)
                    .header("location")
                    .isEmpty());
    EXPECT_FALSE(store->accountByEmail(QStringLiteral("new@example.com")));

    server::ServerOptions open;
    open.api.openRegistration = true;
    start(open);
    EXPECT_TRUE(call("GET", QStringLiteral("/auth/app?port=1&name=n&state=s")).body.contains("name=\"create\""));
    EXPECT_TRUE(signIn(QStringLiteral("new@example.com"), QStringLiteral("short"), QStringLiteral("5151"), QStringLiteral("s"),
                       QStringLiteral("n"), true)
                    .body.contains("at least 8 characters"));
    const Answer made = signIn(QStringLiteral("new@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                               QStringLiteral("s"), QStringLiteral("n"), true);
    ASSERT_EQ(made.status, 303);
    EXPECT_TRUE(store->accountByEmail(QStringLiteral("new@example.com")));
    EXPECT_TRUE(signIn(QStringLiteral("new@example.com"), QStringLiteral("other password"), QStringLiteral("5151"),
                       QStringLiteral("s"), QStringLiteral("n"), true)
                    .body.contains("already has an account"));

    // Asking whether e-mails have accounts counts as making them.
    account(QStringLiteral("known@example.com"));
    for (int i = 2; i < server::Api::kAccountsPerAddress; ++i)
        ASSERT_TRUE(signIn(QStringLiteral("known@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                           QStringLiteral("s"), QStringLiteral("n"), true)
                        .body.contains("already has an account"));
    EXPECT_TRUE(signIn(QStringLiteral("known@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                       QStringLiteral("s"), QStringLiteral("n"), true)
                    .body.contains("Too many new accounts from this address"));
}

TEST_P(AccountApi, DevicesAreListedAndSignedOut)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me, QStringLiteral("desk"));
    clock.advance(1000);
    const QByteArray laptop = device(me, QStringLiteral("laptop"));
    const Json list = call("GET", QStringLiteral("/v1/tokens"), desk).json()["tokens"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(jsonString(list[0]["name"]), "desk");
    EXPECT_TRUE(list[0]["current"].get<bool>());
    EXPECT_FALSE(list[1]["current"].get<bool>());
    EXPECT_EQ(list[1]["created"].get<qint64>(), clock.nowMs());

    for (const char *nobody : {"no-such-device", "a%00b"}) {
        SCOPED_TRACE(nobody);
        EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/") + QLatin1String(nobody), desk).status, 404);
    }
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/") + jsonString(list[1]["id"]), desk).status, 200);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), laptop).status, 401);
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/current"), desk).status, 200);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), desk).status, 401);
    EXPECT_TRUE(store->devices(me).empty());
    EXPECT_TRUE(store->account(me)); // signing out keeps the account
}

TEST_P(AccountApi, DeletingTheAccountTakesRowsAndDevicesWithIt)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me);
    device(me, QStringLiteral("phone"));
    ASSERT_EQ(push(desk, Json::array({itemRow("r1", stamp(1), "x"), itemRow("r2", stamp(2), "y")})).status, 200);
    EXPECT_EQ(store->usage(me).rows, 2);
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/account"), desk).status, 200);
    EXPECT_FALSE(store->account(me));
    EXPECT_FALSE(store->accountByEmail(QStringLiteral("me@example.com")));
    EXPECT_TRUE(store->devices(me).empty());
    EXPECT_EQ(store->pull(me, 0, 10).rows.size(), 0u);
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/account"), desk).status, 401);
    // The e-mail can be given a new account.
    EXPECT_NE(account(QStringLiteral("me@example.com")), 0);
}

TEST_P(AccountApi, WhatThisServerDoesNotOfferItSays)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const Json none = call("GET", QStringLiteral("/v1/connections"), token).json();
    EXPECT_EQ(none, Json({{"connections", Json::array()}}));
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/connections/c1"), token).status, 404);

    struct Case
    {
        QByteArray method;
        const char *path;
        const char *says;
    };
    const Case cases[] = {
        {"POST", "/v1/chat", "doesn't offer the cloud chat"},
        {"POST", "/v1/chat/undo", "doesn't offer the cloud chat"},
        {"GET", "/v1/avatar", "doesn't draw avatars"},
        {"POST", "/v1/avatar", "doesn't draw avatars"},
        {"DELETE", "/v1/avatar", "doesn't draw avatars"},
        {"GET", "/v1/avatar/info", "doesn't draw avatars"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        const Answer a = call(c.method, QLatin1String(c.path), token, c.method == "POST" ? QByteArray("{}") : QByteArray());
        EXPECT_EQ(a.status, 501);
        EXPECT_TRUE(QString::fromStdString(a.json().value("error", std::string())).contains(QLatin1String(c.says)));
    }
    const Answer unknown = call("GET", QStringLiteral("/v1/nothing"), token);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_TRUE(unknown.json()["error"].is_string());
}

OVRIN_SERVER_SUITE(AccountApi);

} // namespace
