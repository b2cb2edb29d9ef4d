#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

namespace ovrin::test {

// A port of 127.0.0.1 that was free when asked.
quint16 freePort();

// One answer of the server, read whole.
struct ServerAnswer
{
    int status = 0; // 0: no HTTP answer (refused, closed, timed out)
    QByteArray body;
    QByteArray location; // the Location header, for redirects
    Json json() const;   // the body as JSON, null when it is none
};

using Headers = QList<std::pair<QByteArray, QByteArray>>;

// S256 of a PKCE verifier, as the app sends it with the sign-in link.
QString pkceChallenge(const QString &verifier);

// One request to a server on this machine, its answer read whole; a redirect
// is not followed.
ServerAnswer fetch(QNetworkAccessManager &http, const QByteArray &method, const QUrl &url, const Headers &headers = {},
                   const QByteArray &body = {});

// What a browser met walking the sign-in page: the form, its submission and
// where the server sent it.
struct SignInWalk
{
    ServerAnswer page;   // GET /auth/app
    ServerAnswer posted; // the form as sent back, redirect not followed
    QUrl callback;       // the redirect's target, empty when there was none
    QString failure;     // why the walk stopped, empty when it reached the redirect
};

// The Ovrin service at `url` as its clients reach it: its API with a device
// token, and its sign-in page walked as a browser would. Each call waits for
// its answer, running the calling thread's event loop meanwhile.
class ServiceClient
{
public:
    explicit ServiceClient(QString url = {});

    void setUrl(const QString &url) { base = url; }
    const QString &url() const { return base; }

    // Walks the sign-in page: loads the form, fills in email and password,
    // sends it and reads where it is redirected, without following. `port`
    // and `state` are what an app would send.
    // `verifier` is the app's PKCE verifier; its S256 challenge goes with the link.
    SignInWalk walkSignIn(const QString &email, const QString &password, const QString &deviceName, quint16 port,
                          const QString &state, const QString &verifier);
    // The callback's code for a token, as the app asks for it.
    ServerAnswer exchange(const QString &code, const QString &verifier, const QString &state, quint16 appPort);
    // Walks from a sign-in address the app opened, then follows the redirect
    // to the app's loopback callback, as the browser does; the callback's answer in `callbackPage`.
    SignInWalk walkFrom(const QUrl &signInUrl, const QString &email, const QString &password,
                        ServerAnswer *callbackPage = nullptr);
    // A new device token of the account named `deviceName`, through the page;
    // empty, with error() saying why, when the walk did not end in a
    // redirect to the app with a code that the server exchanges for a token.
    QString signIn(const QString &email, const QString &password, const QString &deviceName);
    QString error() const { return failure; }

    // One API call with a device token.
    ServerAnswer call(const QByteArray &method, const QString &path, const QString &token,
                      const std::optional<Json> &body = std::nullopt);
    // Every row the account of `token` holds, pulled page by page from the start.
    std::optional<QList<Json>> rows(const QString &token);

private:
    QUrl at(const QString &pathAndQuery) const { return QUrl(base + pathAndQuery); }

    QString base;
    QString failure;
    QNetworkAccessManager http;
};

} // namespace ovrin::test
