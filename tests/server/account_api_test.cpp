// Sign-in page, devices, the account and the calls this server does not offer.

#include "journal/sync/sync.h"
#include "l10n/l10n.h"
#include "server/api.h"
#include "server/hash_gate.h"
#include "email_cases.h"
#include "journal/look/sign_in_look.h"
#include "server_testing.h"

#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <functional>
#include <thread>

using namespace ovrin;
using namespace ovrin::test;

namespace {

// Tests the server's browser sign-in flow from end to end. A link to /auth/app serves an HTML form
// whose token is tied to a cookie, the posted form redirects the browser to a loopback callback
// with a one-time code, and the app trades that code and its PKCE verifier at /v1/auth/token for a
// device token. The AccountApi helpers signIn and exchange run these two steps through the base
// fixture's `http` client, which keeps the page's cookie between the GET and the POST. Other tests
// build server::ApiRequest values with formPost and call their own server::Api directly, so that
// address, host, origin, clock and hash-gate limits can be set per request. The remaining tests
// cover failed-try pauses per account, per address and per IPv6 network, busy replies,
// registration, devices, account deletion and the calls the server refuses.
const QString kVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString kChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"); // S256 of kVerifier

// The form token a sign-in page holds.
QString formTokenIn(const QByteArray &page)
{
    // Built once because it is a function-local static. It captures the value of the first hidden
    // input named "form". When the page has no such input, captured(1) is an empty string, which
    // the tests check for with isEmpty.
    static const QRegularExpression re(QStringLiteral("name=\"form\" value=\"([^\"]*)\""));
    return re.match(QString::fromUtf8(page)).captured(1);
}

// Builds an application/x-www-form-urlencoded body from ordered pairs, keeping their order.
QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    // As a browser encodes a form: every reserved character escaped.
    QByteArray body;
    for (const auto &[k, v] : fields)
        body += (body.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(k) + "=" + QUrl::toPercentEncoding(v);
    return body;
}

class AccountApi : public ServerTest
{
protected:
    // Builds the query of the link the app opens. It holds the same five fields the form later
    // repeats, without the token, e-mail or password. The create flag is appended unescaped, and
    // only when it is asked for.
    QString linkQuery(const QString &port, const QString &state, const QString &name, bool create = false) const
    {
        // fromLatin1 is enough here, because percent-encoding leaves only ASCII in the body.
        return QString::fromLatin1(formBody({{QStringLiteral("port"), port},
                                             {QStringLiteral("name"), name},
                                             {QStringLiteral("state"), state},
                                             {QStringLiteral("code_challenge"), kChallenge},
                                             {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}}))
               + (create ? QStringLiteral("&create=1") : QString());
    }
    // The page as the browser loads it (its cookie kept by `http`), then its form sent back.
    Answer signIn(const QString &email, const QString &password, const QString &port = QStringLiteral("5151"),
                  const QString &state = QStringLiteral("0123abcd"), const QString &name = QStringLiteral("Ovrin on desk"),
                  bool create = false)
    {
        // The GET must come first: it sets the cookie in `http` and returns the page whose form
        // token the POST has to carry back.
        const Answer page = call("GET", QStringLiteral("/auth/app?") + linkQuery(port, state, name, create));
        // The POST repeats every link field, so the server can rebuild the same sign-in. If the
        // page held no token, an empty "form" value is sent and the server is expected to refuse
        // it.
        QList<std::pair<QString, QString>> fields{{QStringLiteral("port"), port},
                                                  {QStringLiteral("name"), name},
                                                  {QStringLiteral("state"), state},
                                                  {QStringLiteral("code_challenge"), kChallenge},
                                                  {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                                  {QStringLiteral("form"), formTokenIn(page.body)},
                                                  {QStringLiteral("email"), email},
                                                  {QStringLiteral("password"), password}};
        // The create flag is sent in the body as well, because the POST is read from its form
        // fields, not from the link.
        if (create)
            fields.append({QStringLiteral("create"), QStringLiteral("1")});
        // The Origin header is the server's own base URL, which is what the origin check accepts.
        // Without it, or with another origin, the form gets 403, as
        // AFormIsTakenOnlyFromThisServersOwnPage shows.
        return call("POST", QStringLiteral("/auth/app"), {}, formBody(fields),
                    {{"content-type", "application/x-www-form-urlencoded"}, {"origin", url(QString()).toLatin1()}});
    }
    // The callback's code for a token, as the app asks.
    Answer exchange(const QUrlQuery &callback, const QString &verifier = kVerifier, const QString &port = QStringLiteral("5151"))
    {
        // The code and state are read fully decoded, so a state holding reserved characters goes
        // back exactly as the server issued it. The redirect_uri is rebuilt from `port`, so
        // passing a port other than the sign-in's gives a mismatch that the server refuses.
        const Json body{{"code", callback.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded).toStdString()},
                        {"code_verifier", verifier.toStdString()},
                        {"state", callback.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toStdString()},
                        {"redirect_uri", QStringLiteral("http://127.0.0.1:%1/callback").arg(port).toStdString()}};
        // The empty token argument makes this an unauthenticated call, as the app's first exchange
        // is.
        return call("POST", QStringLiteral("/v1/auth/token"), {}, dumpJson(body));
    }
    // Parses the Location header as an already-encoded URL and keeps only its query, so the code
    // and state can be read with queryItemValue.
    static QUrlQuery callbackQuery(const Answer &a) { return QUrlQuery(QUrl::fromEncoded(a.header("location"))); }
};

TEST_P(AccountApi, TheSignInPageHasTheFormAndEchoesNothingAsMarkup)
{
    // The encoded name decodes to a script element. The state decodes to a quote that would close
    // an attribute, followed by an opening bold tag.
    const Answer page = call("GET", QStringLiteral("/auth/app?port=5151&name=%3Cscript%3Ealert(1)%3C%2Fscript%3E&state=s%22%3E%3Cb%3E"
                                                   "&code_challenge=") + kChallenge + QStringLiteral("&code_challenge_method=S256"));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("name=\"email\""));
    EXPECT_TRUE(page.body.contains("name=\"password\""));
    EXPECT_FALSE(page.body.contains("<script"));
    EXPECT_FALSE(page.body.contains("<b>"));
    // The escaped form must be present, so the name is shown to the reader as text rather than
    // dropped.
    EXPECT_TRUE(page.body.contains("&lt;script&gt;"));
    // The link's name reads as a device's name, not as words of the server's own.
    EXPECT_TRUE(page.body.contains("Signing in the device “&lt;script&gt;")) << page.body.toStdString();
    // The caret starts in the e-mail.
    EXPECT_TRUE(page.body.contains("autocomplete=\"username\" required autofocus>"));
    // Only the response header is checked here, not a meta tag in the body.
    EXPECT_TRUE(page.header("content-security-policy").contains("default-src 'none'"));
    // No warning of a pause before any try failed.
    EXPECT_FALSE(page.body.contains("failed tries"));
    // The form's token goes with a cookie that no script and no other site's page sees.
    EXPECT_FALSE(formTokenIn(page.body).isEmpty());
    // The cookie set with the page must carry the same token the hidden input holds. This is the
    // pairing the POST is later checked against.
    EXPECT_TRUE(page.header("set-cookie").contains(formTokenIn(page.body).toLatin1()));
    EXPECT_TRUE(page.header("set-cookie").contains("HttpOnly"));
    EXPECT_TRUE(page.header("set-cookie").contains("SameSite=Strict"));
    // In the app's language when it names one the server has, else in the browser's.
    const QString link = QStringLiteral("/auth/app?") + linkQuery(QStringLiteral("5151"), QStringLiteral("y"), QStringLiteral("x"));
    // One language case: the link's lang parameter, the browser's Accept-Language header and the
    // heading the page must then show.
    struct Case
    {
        const char *lang;
        const char *acceptLanguage;
        const char *heading;
    };
    // A language the server has wins over the header. An unknown lang falls back to the header,
    // where de-DE, with its implied q=1, outranks en at 0.8 and fr-CH at 0.5. An empty lang is
    // read the same way. An unknown lang with no header gives English.
    for (const Case &c : {Case{"ja", "de-DE", "Ovrin にサインイン"}, Case{"zh-Hant", "", "登入 Ovrin"},
                          Case{"xx", "fr-CH;q=0.5, de-DE, en;q=0.8", "Bei Ovrin anmelden"},
                          Case{"", "fr-CH;q=0.5, de-DE, en;q=0.8", "Bei Ovrin anmelden"}, Case{"xx", "", "Sign in to Ovrin"}}) {
        SCOPED_TRACE(c.lang);
        // The lang parameter is appended even when it is empty, producing "&lang=" with no value.
        const Answer a = call("GET", link + QStringLiteral("&lang=") + QLatin1String(c.lang), {}, {},
                              {{"accept-language", c.acceptLanguage}});
        EXPECT_TRUE(a.body.contains(c.heading));
    }
    // The query is read as a form is: "+" is a space, "%2B" a plus.
    const Answer spaced = call("GET", QStringLiteral("/auth/app?port=5151&name=Ovrin+on+desk%2B1&state=s+t&code_challenge=")
                                          + kChallenge + QStringLiteral("&code_challenge_method=S256"));
    // The decoded values are written back into hidden inputs, so the form's POST carries them
    // exactly as the link gave them.
    EXPECT_TRUE(spaced.body.contains("name=\"name\" value=\"Ovrin on desk+1\"")) << spaced.body.constData();
    EXPECT_TRUE(spaced.body.contains("name=\"state\" value=\"s t\""));
    // A link without an S256 challenge is incomplete: no code could be bound to the app.
    for (const QString &bad : {QStringLiteral("/auth/app?port=5151&name=x&state=y"),
                               QStringLiteral("/auth/app?port=5151&name=x&state=y&code_challenge=") + kVerifier
                                   + QStringLiteral("&code_challenge_method=plain"),
                               QStringLiteral("/auth/app?port=5151&name=x&state=y&code_challenge=short&code_challenge_method=S256")}) {
        // The three links are refused in turn: one with no challenge at all, one using the "plain"
        // method with the verifier itself as the challenge, and one claiming S256 with a challenge
        // of the wrong length.
        SCOPED_TRACE(bad.toStdString());
        const Answer a = call("GET", bad);
        EXPECT_EQ(a.status, 400);
        EXPECT_TRUE(a.body.contains("This sign-in link is incomplete"));
    }
}

// Whoever crafts a link chooses its name: it is cut to a name's length.
TEST_P(AccountApi, ALinksLongNameIsCutToADevicesName)
{
    // 200 characters, well past the limit. The page must show exactly 64 of them inside the curly
    // quotes.
    const QString name = QString(200, u'w');
    const Answer page = call("GET", QStringLiteral("/auth/app?") + linkQuery(QStringLiteral("5151"), QStringLiteral("y"), name));
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("“" + QByteArray(64, 'w') + "”")) << page.body.toStdString();
    // The whole body is checked, so the name in the hidden input is cut to 64 as well, not only
    // the visible one.
    EXPECT_FALSE(page.body.contains(QByteArray(65, 'w')));
}

TEST_P(AccountApi, SignInRedirectsOnlyToTheLoopbackCallbackWithItsState)
{
    // The sign-in below uses the password "correct horse", so the account helper must give new
    // accounts that password.
    account(QStringLiteral("me@example.com"));
    // The state holds "&", "=", a space, "/", a non-ASCII letter, "#" and "?". It must be escaped
    // in both the form and the callback and still come back unchanged.
    const QString state = QStringLiteral("a&b=c d/é#?");
    // Surrounding spaces and mixed case still match the stored lowercase e-mail, so the server
    // trims and folds the case before looking the account up.
    const Answer ok = signIn(QStringLiteral("  Me@Example.com "), QStringLiteral("correct horse"), QStringLiteral("5151"), state);
    ASSERT_EQ(ok.status, 303);
    const QUrl target = QUrl::fromEncoded(ok.header("location"));
    EXPECT_EQ(target.scheme(), "http");
    EXPECT_EQ(target.host(), "127.0.0.1");
    EXPECT_EQ(target.port(), 5151);
    EXPECT_EQ(target.path(), "/callback");
    const QUrlQuery q = callbackQuery(ok);
    EXPECT_EQ(q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded), state);
    // The browser carries a code, never the token, and no device is made for it yet.
    EXPECT_FALSE(q.hasQueryItem(QStringLiteral("token")));
    // 32 bytes are 256 bits. At 6 bits per base64url character without padding, that needs
    // ceil(256/6) = 43 characters.
    EXPECT_EQ(q.queryItemValue(QStringLiteral("code")).size(), 43); // 32 bytes, base64url
    // No device exists until the exchange, so a code left unexchanged leaves nothing behind.
    EXPECT_TRUE(store->devices(store->accountByEmail(QStringLiteral("me@example.com"))->id).empty());
    // Presenting the code as a bearer token must fail: only the exchange turns it into a token.
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), q.queryItemValue(QStringLiteral("code")).toLatin1()).status, 401);
    const Answer exchanged = exchange(q);
    ASSERT_EQ(exchanged.status, 200) << exchanged.body.constData();
    const QByteArray token = jsonString(exchanged.json()["token"]).toLatin1();
    EXPECT_EQ(token.size(), 43);
    EXPECT_EQ(jsonString(call("GET", QStringLiteral("/v1/me"), token).json()["email"]), "me@example.com");
    const Json devices = call("GET", QStringLiteral("/v1/tokens"), token).json()["tokens"];
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(jsonString(devices[0]["name"]), "Ovrin on desk");
    // "current" marks the device whose token made the /v1/tokens call.
    EXPECT_TRUE(devices[0]["current"].get<bool>());

    // Whatever the form holds, the browser is sent to no other place.
    for (const QString &port : {QStringLiteral("0"), QStringLiteral("65536"), QStringLiteral("80@evil.example"),
                                QStringLiteral("8080/x"), QStringLiteral("-1"), QString(), QStringLiteral("1e3")}) {
        // Each of these ports must be refused: 0, a value above 65535, one with user-info and a
        // host, one with a path, a negative value, an empty string and exponent notation. None may
        // produce a Location header.
        SCOPED_TRACE(port.toStdString());
        const Answer a = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"), port);
        EXPECT_EQ(a.status, 400);
        EXPECT_TRUE(a.header("location").isEmpty());
    }
    // An empty state must not redirect. Only the missing Location is checked, not the status.
    const Answer noState = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"), QStringLiteral("5151"), QString());
    EXPECT_TRUE(noState.header("location").isEmpty());
    // The name holds a URL, a CR LF pair and a header line. The port is 65535, the highest valid
    // one, so the redirect itself is allowed.
    const Answer oddName = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"), QStringLiteral("65535"),
                                  QStringLiteral("s"), QStringLiteral("http://evil.example/\r\nLocation: x"));
    ASSERT_EQ(oddName.status, 303);
    // The callback's query starts straight with code=, so nothing from the name reaches the
    // Location header.
    EXPECT_TRUE(oddName.header("location").startsWith("http://127.0.0.1:65535/callback?code="));
}

TEST_P(AccountApi, ACodeIsGoodOnceForAMinuteAndOnlyWithTheAppsVerifier)
{
    account(QStringLiteral("me@example.com"));
    // Each call runs a fresh sign-in and returns its callback query. Each successful exchange of
    // such a code adds one device.
    const auto code = [&] {
        const Answer a = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"));
        EXPECT_EQ(a.status, 303);
        return callbackQuery(a);
    };
    // The same message is given for every refusal reason, so the app cannot tell a used code from
    // an expired or mismatched one.
    auto refused = [&](const Answer &a) {
        EXPECT_EQ(a.status, 400);
        EXPECT_FALSE(a.json().contains("token"));
        EXPECT_EQ(jsonString(a.json()["error"]),
                  "This sign-in can't be finished: its code was already used, has expired, or belongs to another sign-in. "
                  "Start signing in again from the app.");
    };

    const QUrlQuery used = code();
    EXPECT_EQ(exchange(used).status, 200);
    refused(exchange(used));

    // A wrong verifier spends the code: the right one after it gets nothing either.
    const QUrlQuery guessed = code();
    // The verifier with its first character replaced by "e" is a wrong verifier for the challenge
    // the code was bound to.
    refused(exchange(guessed, QString(kVerifier).replace(0, 1, u'e')));
    // The first failed exchange spent the code, so the correct verifier is now refused too.
    refused(exchange(guessed));

    // Bound to the app's port and state.
    const QUrlQuery otherPort = code();
    // At sign-in the code was bound to redirect_uri port 5151. Exchanging it for 5152 does not
    // match.
    refused(exchange(otherPort, kVerifier, QStringLiteral("5152")));
    QUrlQuery otherState = code();
    // The state is replaced by one differing only in its last character, while the code is kept.
    otherState.removeQueryItem(QStringLiteral("state"));
    otherState.addQueryItem(QStringLiteral("state"), QStringLiteral("0123abce"));
    refused(exchange(otherState));

    const QUrlQuery late = code();
    // Exactly kCodeMs after issue the code is expired, while kCodeMs - 1 below is still good. So a
    // code lives while the elapsed time is less than kCodeMs.
    clock.advance(server::Api::kCodeMs);
    refused(exchange(late));
    const QUrlQuery inTime = code();
    clock.advance(server::Api::kCodeMs - 1);
    EXPECT_EQ(exchange(inTime).status, 200);

    // Only the `used` and `inTime` exchanges succeeded. The refused exchanges made no devices.
    EXPECT_EQ(store->devices(store->accountByEmail(QStringLiteral("me@example.com"))->id).size(), 2u);
}

TEST_P(AccountApi, AFormIsTakenOnlyFromThisServersOwnPage)
{
    account(QStringLiteral("me@example.com"));
    const QString link = QStringLiteral("/auth/app?") + linkQuery(QStringLiteral("5151"), QStringLiteral("0123abcd"), QStringLiteral("n"));
    const QString self = url(QString());
    struct Case
    {
        const char *name;
        bool withToken;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int status;
    };
    // A Referer alone is accepted when it is this server's page. A foreign Origin wins over a
    // matching Referer. The opaque "null" Origin and the same host on another port are refused. A
    // matching Origin without the page's token is refused as well.
    const Case cases[] = {
        {"from its page", true, {{"origin", self.toLatin1()}}, 303},
        {"from its page, Referer only", true, {{"referer", (self + link).toLatin1()}}, 303},
        {"no Origin or Referer", true, {}, 403},
        {"an opaque Origin", true, {{"origin", "null"}}, 403},
        {"another site", true, {{"origin", "http://evil.example"}, {"referer", (self + link).toLatin1()}}, 403},
        {"another port", true, {{"origin", "http://127.0.0.1:1"}}, 403},
        {"without the page's token", false, {{"origin", self.toLatin1()}}, 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh page for each case gives a new token and cookie, so one case's outcome does not
        // carry into the next.
        const Answer page = call("GET", link);
        auto headers = c.headers;
        headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/x-www-form-urlencoded"));
        // The body reuses the link's query, fully encoded, and then adds the credentials and
        // either the page's token or a made-up value.
        const Answer a = call("POST", QStringLiteral("/auth/app"), {},
                              QUrlQuery(QUrl(link)).toString(QUrl::FullyEncoded).toLatin1()
                                  + "&email=me%40example.com&password=correct+horse&form="
                                  + (c.withToken ? formTokenIn(page.body).toLatin1() : QByteArray("forged")),
                              headers);
        EXPECT_EQ(a.status, c.status);
        if (c.status == 403) {
            EXPECT_TRUE(a.header("location").isEmpty());
            // The apostrophes appear as &#39; because the page escapes its own messages as HTML.
            EXPECT_TRUE(a.body.contains("This form didn&#39;t come from this server&#39;s own sign-in page")) << a.body.constData();
        }
    }
    // A page sent elsewhere holds a token, but not the cookie this browser was given.
    const Answer page = call("GET", link);
    const QString token = formTokenIn(page.body);
    // A new, empty jar drops the cookie that came with the page. The token is then sent without
    // its cookie and must be refused.
    http.setCookieJar(new QNetworkCookieJar);
    const Answer elsewhere = call("POST", QStringLiteral("/auth/app"), {},
                                  QUrlQuery(QUrl(link)).toString(QUrl::FullyEncoded).toLatin1()
                                      + "&email=me%40example.com&password=correct+horse&form=" + token.toLatin1(),
                                  {{"content-type", "application/x-www-form-urlencoded"}, {"origin", self.toLatin1()}});
    EXPECT_EQ(elsewhere.status, 403);
}

TEST_P(AccountApi, TheServersOwnAddressTellsAPersonWhatItIs)
{
    // A browser-style Accept header in German gets a human-readable page in German.
    const Answer page = call("GET", QStringLiteral("/"), {}, {},
                             {{"accept", "text/html,application/xhtml+xml,*/*;q=0.8"}, {"accept-language", "de"}});
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    EXPECT_TRUE(page.body.contains("Das ist ein Ovrin-Server"));
    // A client asking for JSON at the same path gets the API's 404 error instead of the page.
    const Answer program = call("GET", QStringLiteral("/"), {}, {}, {{"accept", "application/json"}});
    EXPECT_EQ(program.status, 404);
    EXPECT_EQ(jsonString(program.json()["error"]), "This server has no such call.");
}

TEST_P(AccountApi, AWrongPasswordGetsThePageAgainAndTheLimitPauses)
{
    account(QStringLiteral("me@example.com"));
    const Answer wrong = signIn(QStringLiteral("me@example.com"), QStringLiteral("wrong horse"));
    EXPECT_EQ(wrong.status, 200);
    EXPECT_TRUE(wrong.header("location").isEmpty());
    EXPECT_TRUE(wrong.body.contains("That e-mail and password don&#39;t match."));
    // The e-mail typed is filled back into its field, so only the password has to be typed again.
    EXPECT_TRUE(wrong.body.contains("value=\"me@example.com\""));
    // The e-mail is filled in: the caret waits in the password.
    EXPECT_TRUE(wrong.body.contains("autocomplete=\"current-password\" required autofocus>")) << wrong.body.toStdString();
    // Exactly one autofocus attribute appears, so the caret has one place to start.
    EXPECT_EQ(wrong.body.count("autofocus"), 1);
    // Now that a try failed, the page says when signing in pauses.
    EXPECT_TRUE(wrong.body.contains("After 10 failed tries for one account, or 30 from one address"));
    // An unknown e-mail reads the same.
    EXPECT_TRUE(signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x")).body.contains("don&#39;t match"));

    // Starting at 1 counts the first wrong try above. For a limit N, that one plus N - 1 more
    // reaches the account's limit. The try for the unknown e-mail was counted against another
    // account.
    for (int i = 1; i < server::Api::kFailuresPerAccount; ++i)
        ASSERT_EQ(signIn(QStringLiteral("me@example.com"), QStringLiteral("wrong horse")).status, 200);
    // Even the correct password is refused while the pause lasts: no redirect happens.
    const Answer paused = signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse"));
    EXPECT_TRUE(paused.header("location").isEmpty());
    EXPECT_TRUE(paused.body.contains("Too many failed tries. Try again in 15 minutes."));
    // Advancing by exactly the pause, in milliseconds, ends it, so the correct password then
    // redirects.
    clock.advance(server::Api::kPauseMinutes * 60'000LL);
    EXPECT_EQ(signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse")).status, 303);

    // An e-mail without an account pauses after as many tries: the pause tells nothing either.
    for (int i = 0; i < server::Api::kFailuresPerAccount; ++i)
        ASSERT_TRUE(signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x")).body.contains("don&#39;t match"));
    // The pause message for an unknown e-mail matches the one for a real account, so a pause does
    // not reveal whether an account exists.
    EXPECT_TRUE(signIn(QStringLiteral("nobody@example.com"), QStringLiteral("x")).body.contains("Too many failed tries"));
}

TEST_P(AccountApi, OneAddressGuessingAtManyAccountsIsPausedToo)
{
    account(QStringLiteral("me@example.com"));
    // Each guess uses a different e-mail, so only the address's count can reach its limit.
    for (int i = 0; i < server::Api::kFailuresPerAddress; ++i)
        ASSERT_EQ(signIn(QStringLiteral("guess%1@example.com").arg(i), QStringLiteral("x")).status, 200);
    // The real account's correct password is refused from this address, although the account
    // itself had no failed tries.
    EXPECT_TRUE(signIn(QStringLiteral("me@example.com"), QStringLiteral("correct horse")).header("location").isEmpty());
    // Another client behind the same proxy on this machine is not.
    const Answer other = [&] {
        // Here `link` is already an encoded query string, so it serves both as the URL's query and
        // as the first fields of the body.
        const QString link = linkQuery(QStringLiteral("5151"), QStringLiteral("s"), QStringLiteral("n"));
        const Answer page = call("GET", QStringLiteral("/auth/app?") + link);
        // The request reaches the server from the same peer, but its X-Forwarded-For list makes
        // the server count it under another client address, which has no failures.
        return call("POST", QStringLiteral("/auth/app"), {},
                    link.toLatin1() + "&email=me%40example.com&password=correct+horse&form=" + formTokenIn(page.body).toLatin1(),
                    {{"content-type", "application/x-www-form-urlencoded"},
                     {"origin", url(QString()).toLatin1()},
                     {"x-forwarded-for", "203.0.113.9, 198.51.100.7"}});
    }();
    EXPECT_EQ(other.status, 303);
}

// A sign-in form's POST straight to the Api, as a browser sends it from the page `api` served.
server::ApiRequest formPost(server::Api &api, const QByteArray &fields)
{
    // Fetches the page through signInPage directly, without HTTP, to get a form token and its
    // Set-Cookie for the POST.
    server::ApiRequest get;
    get.method = "GET";
    get.query = QUrlQuery(QStringLiteral("port=5151&name=n&state=0123abcd&code_challenge=") + kChallenge
                          + QStringLiteral("&code_challenge_method=S256"));
    const server::ApiReply page = api.signInPage(get);
    server::ApiRequest r;
    r.method = "POST";
    r.path = QStringLiteral("/auth/app");
    // Host and Origin name the same https site, so the origin check accepts the form unless a test
    // changes them afterwards.
    r.host = "ovrin.example";
    r.origin = "https://ovrin.example";
    // Only the name=value part before the first ";" is kept, as a browser sends it back. If the
    // cookie has no ";", indexOf returns -1 and left(-1) keeps the whole value. If several
    // Set-Cookie headers appear, the last one wins.
    for (const auto &[name, value] : page.headers)
        if (name == "Set-Cookie")
            r.cookie = value.left(value.indexOf(';'));
    // The caller's fields come last and must already be encoded, since they are appended as they
    // are.
    r.body = get.query.toString(QUrl::FullyEncoded).toLatin1() + "&form=" + formTokenIn(page.body).toLatin1() + '&' + fields;
    return r;
}

// Tries sent at once, each on a thread of its own as the server's workers take them.
class ParallelTries : public AccountApi
{
protected:
    // Counts the replies by their message. A reply with neither message, such as a 503, counts in
    // neither field.
    struct Outcome
    {
        int wrong = 0;
        int paused = 0;
    };
    // Builds a fresh Api for each round but shares the fixture's store and clock. Counts the store
    // keeps therefore carry from one round to the next, unless the test advances the clock.
    Outcome tryAtOnce(const QStringList &emails,
                      const std::function<QString(qsizetype)> &addressOf = [](qsizetype) { return QStringLiteral("203.0.113.5"); })
    {
        server::ApiOptions options;
        // A waiting room as large as the round means no try gets a busy reply, so every reply is
        // either wrong or paused.
        options.hashesWaiting = static_cast<int>(emails.size()); // every try is checked, none turned away
        server::Api api(*store, clock, options);
        std::vector<QByteArray> bodies(static_cast<std::size_t>(emails.size()));
        std::vector<std::thread> threads;
        std::vector<server::ApiRequest> forms;
        // All pages are fetched before any thread starts, so the page fetches do not run alongside
        // the tries.
        for (qsizetype i = 0; i < emails.size(); ++i)
            forms.push_back(formPost(api, "password=wrong+horse&email=" + QUrl::toPercentEncoding(emails[i])));
        for (qsizetype i = 0; i < emails.size(); ++i)
            threads.emplace_back([&, i] {
                server::ApiRequest r = forms[static_cast<std::size_t>(i)];
                r.address = addressOf(i);
                bodies[static_cast<std::size_t>(i)] = api.signIn(r).body;
            });
        // Every thread is joined before `bodies` is read.
        for (std::thread &t : threads)
            t.join();
        Outcome out;
        for (const QByteArray &b : bodies) {
            // Adding a bool adds 0 or 1.
            out.wrong += b.contains("don&#39;t match");
            out.paused += b.contains("Too many failed tries");
        }
        return out;
    }
};

TEST_P(ParallelTries, NeverPassTheLimitsOfAnAccountOrAnAddress)
{
    account(QStringLiteral("me@example.com"));
    // Four more tries than the account allows, all at once. Exactly the limit is checked and the
    // four extra are paused, so no race lets a try slip past the count.
    const Outcome one = tryAtOnce(QStringList(server::Api::kFailuresPerAccount + 4, QStringLiteral("me@example.com")));
    EXPECT_EQ(one.wrong, server::Api::kFailuresPerAccount);
    EXPECT_EQ(one.paused, 4);

    // Advancing past the pause clears the account's pause before the address round, which uses
    // fresh e-mails from one IPv4 address.
    clock.advance(server::Api::kPauseMinutes * 60'000LL);
    QStringList guesses;
    for (int i = 0; i < server::Api::kFailuresPerAddress + 4; ++i)
        guesses << QStringLiteral("guess%1@example.com").arg(i);
    const Outcome many = tryAtOnce(guesses);
    EXPECT_EQ(many.wrong, server::Api::kFailuresPerAddress);
    EXPECT_EQ(many.paused, 4);

    // An IPv6 client picks any address of its /64: the limit holds for them all.
    clock.advance(server::Api::kPauseMinutes * 60'000LL);
    // The addresses are 2001:db8:1:2::1, ::2 and on, with the last group written in hex. All of
    // them lie in one /64, and the limit must hold across all of them.
    const Outcome network = tryAtOnce(guesses, [](qsizetype i) { return QStringLiteral("2001:db8:1:2::%1").arg(i + 1, 0, 16); });
    EXPECT_EQ(network.wrong, server::Api::kFailuresPerAddress);
    EXPECT_EQ(network.paused, 4);
}

TEST_P(AccountApi, NewAccountsFromOneIpv6NetworkShareItsLimit)
{
    server::ApiOptions options;
    options.openRegistration = true;
    server::Api api(*store, clock, options);
    // Each call fetches a page and posts a create form for a new e-mail numbered n from the given
    // address.
    const auto create = [&](int n, const QString &address) {
        server::ApiRequest r = formPost(api, "create=1&password=long+enough&email=new" + QByteArray::number(n) + "%40example.com");
        r.address = address;
        return api.signIn(r);
    };
    for (int i = 0; i < server::Api::kAccountsPerAddress; ++i)
        ASSERT_EQ(create(i, QStringLiteral("2001:db8:1:2:%1::1").arg(i + 1)).status, 303);
    // ffff in the fifth group is still that /64, so once the limit has been used up it is refused.
    EXPECT_TRUE(create(10, QStringLiteral("2001:db8:1:2:ffff::1")).body.contains("Too many new accounts from this address"));
    // 2001:db8:1:3 is the next /64, whose count is separate, so the account is made.
    EXPECT_EQ(create(11, QStringLiteral("2001:db8:1:3::1")).status, 303);
}

TEST_P(AccountApi, AFormIsTakenFromItsOwnPageAtAnyKindOfAddress)
{
    account(QStringLiteral("me@example.com"));
    // Default options: only the host and origin checks are being tested here.
    server::Api api(*store, clock);
    // The page at `host` posted its form from `origin`: taken (a wrong password then) or refused.
    const std::vector<std::tuple<QByteArray, QByteArray, int>> cases = {
        {"[::1]:8750", "http://[::1]:8750", 200},
        {"[::1]:8750", "http://[::2]:8750", 403},
        {"127.0.0.1:8750", "http://127.0.0.1:8750", 200},
        {"ovrin.example", "https://ovrin.example", 200},
        {"ovrin.example", "https://other.example", 403},
    };
    // A 200 means the form passed the origin check and the wrong password was then reported. A 403
    // means it was refused before any password check.
    for (const auto &[host, origin, status] : cases) {
        SCOPED_TRACE(origin.constData());
        server::ApiRequest r = formPost(api, "email=me%40example.com&password=wrong+horse");
        r.address = QStringLiteral("203.0.113.5");
        // The Host header is matched against the Origin, including brackets and port for IPv6, the
        // port for IPv4, and the https scheme for a name without a port.
        r.host = host;
        r.origin = origin;
        EXPECT_EQ(api.signIn(r).status, status);
    }
}

OVRIN_SERVER_SUITE(ParallelTries);

TEST_P(AccountApi, PasswordHashesAtOnceAreBoundedAndATryTurnedAwayCostsTheAccountNothing)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    server::ApiOptions options;
    // One hash may run and one may wait. A third try gets a busy reply at once.
    options.hashesAtOnce = 1;
    options.hashesWaiting = 1;
    server::Api api(*store, clock, options);
    const server::ApiRequest form = [&] {
        server::ApiRequest r = formPost(api, "email=me%40example.com&password=wrong+horse");
        r.address = QStringLiteral("203.0.113.5");
        return r;
    }();
    auto wrongTry = [&] { return api.signIn(form); };
    // Records kFailuresPerAccount - 2 failures for the account straight in the store. With a limit
    // of 10, eight are recorded, so the waiting try below is the ninth and the try after the busy
    // one is the tenth.
    for (int i = 2; i < server::Api::kFailuresPerAccount; ++i)
        ASSERT_TRUE(store->countTry({{QStringLiteral("account:%1").arg(me), 100, 0}}, clock.nowMs()));

    // Holds the only hash slot, so the next try has to wait in the queue.
    std::optional<server::HashGate::Pass> running = api.passwordHashes().enter();
    server::ApiReply waited;
    // The waiting try blocks inside the gate on its own thread until the slot is freed.
    std::thread waiting([&] { waited = wrongTry(); });
    // Polls until the queue holds that try, so the next call finds the queue full rather than
    // racing it.
    EXPECT_TRUE(waitFor([&] { return api.passwordHashes().waitingNow() == 1; }));
    // The queue is full, so this try is turned away at once with 503 and no hash.
    const server::ApiReply turnedAway = wrongTry();
    EXPECT_EQ(turnedAway.status, 503);
    EXPECT_TRUE(std::find(turnedAway.headers.begin(), turnedAway.headers.end(), std::pair<QByteArray, QByteArray>("Retry-After", "1"))
                != turnedAway.headers.end());
    // Dropping the pass frees the slot, and the waiting try then hashes. `waited` is read only
    // after join, once the thread has written it.
    running.reset();
    waiting.join();
    EXPECT_TRUE(waited.body.contains("don&#39;t match"));

    // The try turned away cost nothing: this is the tenth.
    EXPECT_TRUE(wrongTry().body.contains("don&#39;t match"));
    // With the limit reached by the previous try, the next one is paused.
    EXPECT_TRUE(wrongTry().body.contains("Too many failed tries"));
}

TEST_P(AccountApi, TriesTurnedAwayAsBusyCountForTheirSenderUpToItsWidestNetwork)
{
    account(QStringLiteral("me@example.com"));
    server::ApiOptions options;
    options.hashesAtOnce = 1;
    // No waiting room: while the single slot is held, every try is turned away with 503.
    options.hashesWaiting = 0;
    server::Api api(*store, clock, options);
    const auto tryFrom = [&](const QString &address, const QByteArray &password = "wrong+horse") {
        server::ApiRequest r = formPost(api, "email=me%40example.com&password=" + password);
        r.address = address;
        return api.signIn(r);
    };
    const auto paused = [](const server::ApiReply &a) { return a.body.contains("Too many failed tries"); };
    // One network case: a label, the number of busy tries to send, the address of each try, and
    // one more address in the same network.
    struct Case
    {
        const char *what;
        int tries;
        std::function<QString(int)> from; // the address of the i-th try
        QString next;                     // another address of the same network
    };
    // In the second case the fourth group runs 100, 101, and so on, a different /64 for each try
    // inside the /56 2001:db8:1:100, and 1ff stays inside it. In the third case i<<8 gives 100,
    // 200, and so on, a different /56 for each try inside the /48 2001:db8:2, and ff00 stays
    // inside it.
    const Case cases[] = {
        {"one address", server::Api::kFailuresPerAddress, [](int) { return QStringLiteral("203.0.113.5"); }, "203.0.113.5"},
        {"a /64 each, of one /56", server::Api::kFailuresPer56,
         [](int i) { return QStringLiteral("2001:db8:1:1%1::1").arg(i, 2, 16, QLatin1Char('0')); }, "2001:db8:1:1ff::1"},
        {"a /56 each, of one /48", server::Api::kFailuresPer48,
         [](int i) { return QStringLiteral("2001:db8:2:%1::1").arg(i << 8, 0, 16); }, "2001:db8:2:ff00::1"},
    };
    {
        // Every hash the server allows is running: each try is turned away unchecked.
        const std::optional<server::HashGate::Pass> running = api.passwordHashes().enter();
        // The cases use separate networks, IPv4 and two different IPv6 /48s, so their counts do
        // not add up across cases.
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            for (int i = 0; i < c.tries; ++i) {
                // Each busy reply must not already show the pause, so the pause comes from the
                // count and not from the busy state.
                const server::ApiReply busy = tryFrom(c.from(i));
                ASSERT_EQ(busy.status, 503) << i;
                ASSERT_FALSE(paused(busy)) << i;
            }
            // One more try from the same network after the busy ones is shown the pause, although
            // no password was checked for any of them.
            EXPECT_TRUE(paused(tryFrom(c.next)));
        }
    }
    // The account's owner, elsewhere, is held back by none of it.
    EXPECT_EQ(tryFrom(QStringLiteral("198.51.100.1"), "correct+horse").status, 303);
}

TEST_P(AccountApi, ASignInTurnedAwayAsBusyIsTheFormAgainSayingWhenToComeBack)
{
    account(QStringLiteral("me@example.com"));
    server::ApiOptions options;
    options.hashesAtOnce = 1;
    options.hashesWaiting = 0;
    server::Api api(*store, clock, options);
    // lang=de travels in the body, so the busy reply is the German form.
    const server::ApiRequest form = formPost(api, "email=me%40example.com&password=wrong+horse&lang=de");
    // Builds the expected sentence with the same localization and HTML escaping the page uses, so
    // it matches the page byte for byte.
    const QString said = htmlEscape(lookupAppLocalizations(Locale{QStringLiteral("de")})
                                        .serverSignInBusy(server::Api::kBusyRetrySeconds));
    const std::pair<QByteArray, QByteArray> retry{"Retry-After", QByteArray::number(server::Api::kBusyRetrySeconds)};
    // The e-mail is filled back in, but the password typed is never echoed.
    const auto isTheFormAgain = [&](const server::ApiReply &a) {
        EXPECT_EQ(a.status, 503);
        EXPECT_TRUE(std::find(a.headers.begin(), a.headers.end(), retry) != a.headers.end());
        EXPECT_TRUE(a.type.startsWith("text/html"));
        const QString page = QString::fromUtf8(a.body);
        EXPECT_TRUE(page.contains(said)) << page.toStdString();
        EXPECT_TRUE(page.contains(QStringLiteral("value=\"me@example.com\"")));
        EXPECT_FALSE(page.contains(QStringLiteral("wrong horse")));
        EXPECT_TRUE(page.contains(QStringLiteral("name=\"password\"")));
    };

    // Every password hash the server allows is running.
    std::optional<server::HashGate::Pass> running = api.passwordHashes().enter();
    const server::ApiReply hashesFull = api.signIn(form);
    isTheFormAgain(hashesFull);
    // Sent again as it came back, it goes through once a hash is free.
    EXPECT_EQ(formTokenIn(hashesFull.body), QUrlQuery(QString::fromLatin1(form.body)).queryItemValue(QStringLiteral("form")));
    running.reset();
    const server::ApiReply checked = api.signIn(form);
    EXPECT_EQ(checked.status, 200);
    EXPECT_TRUE(QString::fromUtf8(checked.body)
                    .contains(htmlEscape(lookupAppLocalizations(Locale{QStringLiteral("de")}).serverSignInWrong())));

    // No worker free: the front asks for the answer, for the form and for its page.
    isTheFormAgain(api.busy(form));
    // A GET of the sign-in page with no cookie, as the front would pass it when no worker is free.
    server::ApiRequest page;
    page.method = "GET";
    page.path = QStringLiteral("/auth/app");
    page.query = QUrlQuery(QStringLiteral("port=5151&name=n&state=0123abcd&lang=de&code_challenge=") + kChallenge
                           + QStringLiteral("&code_challenge_method=S256"));
    // Even the busy reply to the page holds a token and sets a cookie, so its form can be sent
    // once the server has room.
    const server::ApiReply pageBusy = api.busy(page);
    EXPECT_EQ(pageBusy.status, 503);
    EXPECT_TRUE(pageBusy.body.contains(said.toUtf8()));
    EXPECT_FALSE(formTokenIn(pageBusy.body).isEmpty());
    EXPECT_TRUE(std::any_of(pageBusy.headers.begin(), pageBusy.headers.end(),
                            [](const auto &h) { return h.first == "Set-Cookie"; }));

    // What was typed is not shown to a page that did not send the form; a program keeps its bare answer.
    server::ApiRequest elsewhere = form;
    // The same form from another origin is answered without its typed values.
    elsewhere.origin = "https://evil.example";
    server::ApiRequest program;
    program.method = "GET";
    program.path = QStringLiteral("/v1/me");
    // A foreign form and an API call both get an empty body with Retry-After.
    for (const server::ApiRequest &r : {elsewhere, program}) {
        const server::ApiReply bare = api.busy(r);
        EXPECT_EQ(bare.status, 503);
        EXPECT_TRUE(bare.body.isEmpty());
        EXPECT_TRUE(std::find(bare.headers.begin(), bare.headers.end(), retry) != bare.headers.end());
    }
}

TEST_P(AccountApi, OldTriesAreForgottenWhateverTheirKey)
{
    // 24 × 60 × 60 × 1000 = 86,400,000 ms in one day.
    const qint64 dayMs = 24LL * 60 * 60 * 1000;
    // With these arguments a key takes one try and refuses a second one while its old try is kept.
    ASSERT_TRUE(store->countTry({{QStringLiteral("address:192.0.2.1"), 1, 0}}, 1000));
    // Any later try, of any key, takes the old ones away.
    ASSERT_TRUE(store->countTry({{QStringLiteral("address:192.0.2.2"), 1, 0}}, 1000 + 2 * dayMs));
    // The first key is accepted again two days later, so its earlier try was dropped by the other
    // key's call.
    EXPECT_TRUE(store->countTry({{QStringLiteral("address:192.0.2.1"), 1, 0}}, 1000 + 2 * dayMs));
    // The second key's try from just before is still kept, so a repeat at the same time is
    // refused.
    EXPECT_FALSE(store->countTry({{QStringLiteral("address:192.0.2.2"), 1, 0}}, 1000 + 2 * dayMs));
}

TEST_P(AccountApi, OpenRegistrationMakesAccountsOnlyWhenAsked)
{
    // Port 1 is never called back here: this link is only used to fetch the page.
    const QString link = QStringLiteral("/auth/app?") + linkQuery(QStringLiteral("1"), QStringLiteral("s"), QStringLiteral("n"));
    // Registration is closed by default: there is no link to the create form, and asking for it
    // adds no create field.
    EXPECT_FALSE(call("GET", link).body.contains("create=1"));
    EXPECT_FALSE(call("GET", link + QStringLiteral("&create=1")).body.contains("name=\"create\""));
    // With registration closed, the create form makes no account and does not redirect.
    EXPECT_TRUE(signIn(QStringLiteral("new@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                       QStringLiteral("s"), QStringLiteral("n"), true)
                    .header("location")
                    .isEmpty());
    EXPECT_FALSE(store->accountByEmail(QStringLiteral("new@example.com")));

    server::ServerOptions open;
    open.api.openRegistration = true;
    // Restarts the server with registration open. The store kept by the fixture is what the checks
    // below read.
    start(open);
    // One form to sign in, and a way to the one that makes an account, and back.
    const Answer signInForm = call("GET", link);
    EXPECT_EQ(signInForm.body.count("<form"), 1);
    EXPECT_FALSE(signInForm.body.contains("name=\"create\""));
    EXPECT_TRUE(signInForm.body.contains("create=1\">No account yet? Create one</a>")) << signInForm.body.constData();
    const Answer createForm = call("GET", link + QStringLiteral("&create=1"));
    EXPECT_EQ(createForm.body.count("<form"), 1);
    EXPECT_TRUE(createForm.body.contains("name=\"create\""));
    EXPECT_TRUE(createForm.body.contains("Already have an account? Sign in</a>"));
    // "short" has five characters and "long enough" has eleven, so only the second passes the
    // minimum of eight.
    EXPECT_TRUE(signIn(QStringLiteral("new@example.com"), QStringLiteral("short"), QStringLiteral("5151"), QStringLiteral("s"),
                       QStringLiteral("n"), true)
                    .body.contains("at least 8 characters"));
    const Answer made = signIn(QStringLiteral("new@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                               QStringLiteral("s"), QStringLiteral("n"), true);
    ASSERT_EQ(made.status, 303);
    EXPECT_TRUE(store->accountByEmail(QStringLiteral("new@example.com")));
    // Creating again with the same e-mail is refused, whatever password is given.
    EXPECT_TRUE(signIn(QStringLiteral("new@example.com"), QStringLiteral("other password"), QStringLiteral("5151"),
                       QStringLiteral("s"), QStringLiteral("n"), true)
                    .body.contains("already has an account"));

    // Asking whether e-mails have accounts counts as making them.
    account(QStringLiteral("known@example.com"));
    // The loop starts at 2 because two create answers given earlier from this address already
    // counted toward kAccountsPerAddress. The answer after the loop is then the first one over the
    // limit.
    for (int i = 2; i < server::Api::kAccountsPerAddress; ++i)
        ASSERT_TRUE(signIn(QStringLiteral("known@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                           QStringLiteral("s"), QStringLiteral("n"), true)
                        .body.contains("already has an account"));
    EXPECT_TRUE(signIn(QStringLiteral("known@example.com"), QStringLiteral("long enough"), QStringLiteral("5151"),
                       QStringLiteral("s"), QStringLiteral("n"), true)
                    .body.contains("Too many new accounts from this address"));
}

// An address that reads as someone else's makes no account and signs none
// in, also one made before addresses were checked; any script that reads as
// itself does both.
TEST_P(AccountApi, AnAddressThatPassesForAnothersNeitherMakesNorSignsInAnAccount)
{
    server::ServerOptions open;
    open.api.openRegistration = true;
    start(open);
    const auto create = [&](const QString &email) {
        return signIn(email, QStringLiteral("long enough"), QStringLiteral("5151"), QStringLiteral("s"), QStringLiteral("n"),
                      true);
    };
    // The refusal is escaped as the page writes it, so the byte comparison matches.
    const QByteArray refusal = htmlEscape(l10n().serverEmailUnsafe()).toUtf8();
    for (const EmailCase &c : kLookAlikeEmails) {
        SCOPED_TRACE(c.what);
        const Answer made = create(c.address);
        EXPECT_EQ(made.status, 200);
        EXPECT_TRUE(made.header("location").isEmpty());
        EXPECT_TRUE(made.body.contains(refusal)) << made.body.toStdString();
        // Each refused create leaves the store empty. The account added below is removed at the
        // end of the case to keep it so.
        EXPECT_TRUE(store->accounts().empty());
        // Made before the check, by the operator's store: its e-mail and password sign nothing in.
        ASSERT_TRUE(account(c.address.toLower()));
        const Answer in = signIn(c.address, QStringLiteral("correct horse"));
        EXPECT_TRUE(in.header("location").isEmpty());
        EXPECT_TRUE(in.body.contains(refusal)) << in.body.toStdString();
        // Removing the account lets the next case start with an empty store.
        store->removeAccount(store->accountByEmail(c.address.toLower())->id);
    }
    for (const EmailCase &c : kPlainEmails) {
        SCOPED_TRACE(c.what);
        // Plain addresses create and then sign in with the password they were made with.
        ASSERT_EQ(create(c.address).status, 303);
        EXPECT_EQ(signIn(c.address, QStringLiteral("long enough")).status, 303);
    }
    // Two spellings of one address that show alike are one account.
    clock.advance(61 * 60'000LL); // past the hour's limit of new accounts
    // The create is answered as for an existing account, so this spelling matches an account the
    // loop above made.
    EXPECT_TRUE(create(QStringLiteral(u"josé@example.com")).body.contains("already has an account"));
}

TEST_P(AccountApi, DevicesAreListedAndSignedOut)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me, QStringLiteral("desk"));
    // Advancing the clock gives the two devices different creation times. The list below is in the
    // order they were made.
    clock.advance(1000);
    const QByteArray laptop = device(me, QStringLiteral("laptop"));
    const Json list = call("GET", QStringLiteral("/v1/tokens"), desk).json()["tokens"];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(jsonString(list[0]["name"]), "desk");
    EXPECT_TRUE(list[0]["current"].get<bool>());
    EXPECT_FALSE(list[1]["current"].get<bool>());
    // No time has passed since the laptop was made, so its creation time equals the clock's
    // current time.
    EXPECT_EQ(list[1]["created"].get<qint64>(), clock.nowMs());

    // An unknown id and one holding an encoded NUL byte both get 404.
    for (const char *nobody : {"no-such-device", "a%00b"}) {
        SCOPED_TRACE(nobody);
        EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/") + QLatin1String(nobody), desk).status, 404);
    }
    // Signing out another device by its listed id ends that device's token.
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/") + jsonString(list[1]["id"]), desk).status, 200);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), laptop).status, 401);
    // "current" is taken as the calling device itself.
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/tokens/current"), desk).status, 200);
    EXPECT_EQ(call("GET", QStringLiteral("/v1/me"), desk).status, 401);
    // Both tokens are gone, but the account remains.
    EXPECT_TRUE(store->devices(me).empty());
    EXPECT_TRUE(store->account(me)); // signing out keeps the account
}

// A device's last use moves with its calls, written at most once a minute.
TEST_P(AccountApi, ADevicesLastUseFollowsItsCallsAMinuteAtATime)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me, QStringLiteral("desk"));
    const qint64 made = clock.nowMs();
    // Each read is itself a call made with the desk token, so reading the value can also move it.
    const auto lastUsed = [&] {
        return call("GET", QStringLiteral("/v1/tokens"), desk).json()["tokens"][0]["lastUsed"].get<qint64>();
    };
    // At zero elapsed time the value is still the creation time.
    EXPECT_EQ(lastUsed(), made);
    clock.advance(server::Api::kTouchMs - 1);
    EXPECT_EQ(lastUsed(), made);
    clock.advance(1);
    // Once exactly kTouchMs have passed, the next call writes the current time. Before that, the
    // calls leave it unchanged.
    EXPECT_EQ(lastUsed(), made + server::Api::kTouchMs);
    // The new time is stored, not only reported in the reply.
    EXPECT_EQ(store->devices(me)[0].lastUsed, made + server::Api::kTouchMs);
}

TEST_P(AccountApi, DeletingTheAccountTakesRowsAndDevicesWithIt)
{
    const qint64 me = account(QStringLiteral("me@example.com"));
    const QByteArray desk = device(me);
    device(me, QStringLiteral("phone"));
    // Two rows are pushed first, so the deletion has data to take with it.
    ASSERT_EQ(push(desk, Json::array({itemRow("r1", stamp(1), "x"), itemRow("r2", stamp(2), "y")})).status, 200);
    EXPECT_EQ(store->usage(me).rows, 2);
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/account"), desk).status, 200);
    EXPECT_FALSE(store->account(me));
    EXPECT_FALSE(store->accountByEmail(QStringLiteral("me@example.com")));
    EXPECT_TRUE(store->devices(me).empty());
    // Pulling from the start returns nothing: the account's rows are gone.
    EXPECT_EQ(store->pull(me, 0, 10).rows.size(), 0u);
    // The deleted account's token no longer authenticates, so a second delete gets 401.
    EXPECT_EQ(call("DELETE", QStringLiteral("/v1/account"), desk).status, 401);
    // The e-mail can be given a new account.
    EXPECT_NE(account(QStringLiteral("me@example.com")), 0);
}

TEST_P(AccountApi, WhatThisServerDoesNotOfferItSays)
{
    const QByteArray token = device(account(QStringLiteral("me@example.com")));
    const Json none = call("GET", QStringLiteral("/v1/connections"), token).json();
    // The connection list is answered as empty rather than as unsupported, and deleting a
    // connection gets 404.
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
        // Only POSTs carry a body, an empty JSON object, so each request is well formed and
        // reaches the route's 501.
        const Answer a = call(c.method, QLatin1String(c.path), token, c.method == "POST" ? QByteArray("{}") : QByteArray());
        EXPECT_EQ(a.status, 501);
        EXPECT_TRUE(QString::fromStdString(a.json().value("error", std::string())).contains(QLatin1String(c.says)));
    }
    const Answer unknown = call("GET", QStringLiteral("/v1/nothing"), token);
    EXPECT_EQ(unknown.status, 404);
    // An unknown path still gets a JSON body whose error is a string.
    EXPECT_TRUE(unknown.json()["error"].is_string());
}

OVRIN_SERVER_SUITE(AccountApi);

} // namespace
