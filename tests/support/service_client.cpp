/*
 * Drives the Ovrin service over HTTP as a device and a browser would. Every request goes through
 * fetch(), which sends it without following redirects and runs the event loop until the answer or
 * a timeout. signIn() chains the steps: it takes a loopback port nobody listens on, a random state
 * and a PKCE verifier, and walks the sign-in page through walkSignIn() and walkFrom(), which parse
 * the page's first form with small regular-expression helpers, fill it and submit it. It then
 * checks that the redirect comes back to that port with the same state, and exchanges its code for
 * a token. rows() pulls /v1/sync page by page.
 */
#include "support/service_client.h"

#include "support/wait_for.h"

#include <QCryptographicHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUrlQuery>

namespace ovrin::test {

namespace {

// kRequestMs is each request's transfer timeout, and fetch() waits 5 s past it; kMaxPages bounds
// rows(), which fails rather than loop on a cursor that never ends.
constexpr int kRequestMs = 30'000;
constexpr int kMaxPages = 100'000;

// Four 32-bit words from the system generator, as hex: 32 characters; signIn() joins two of them
// for a 64-character verifier.
QString randomState()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// Decimal and hex character references and the five entities amp, lt, gt, quot and apos are
// replaced; any other name, or a number that does not parse, stays as written, so
// "a&amp;b&#x41;&nbsp;" becomes "a&bA&nbsp;".
QString htmlDecode(QString text)
{
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);"));
    QString out;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        bool ok = false;
        char32_t code = 0;
        if (name.startsWith(QStringLiteral("#x")) || name.startsWith(QStringLiteral("#X")))
            code = name.mid(2).toUInt(&ok, 16);
        else if (name.startsWith(u'#'))
            code = name.mid(1).toUInt(&ok, 10);
        else if (name == QStringLiteral("amp"))
            code = '&', ok = true;
        else if (name == QStringLiteral("lt"))
            code = '<', ok = true;
        else if (name == QStringLiteral("gt"))
            code = '>', ok = true;
        else if (name == QStringLiteral("quot"))
            code = '"', ok = true;
        else if (name == QStringLiteral("apos"))
            code = '\'', ok = true;
        out += ok ? QString::fromUcs4(&code, 1) : m.captured(0);
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

// Names are lower-cased and values decoded; an attribute without a value maps to an empty string,
// and a later duplicate replaces an earlier one. `<input type=checkbox checked name="a&amp;b">`
// gives checked as "", name as a&b and type as checkbox.
QMap<QString, QString> attributesOf(const QString &tag)
{
    static const QRegularExpression attribute(
        QStringLiteral(R"re(([a-zA-Z_:][-a-zA-Z0-9_:.]*)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'=<>`]+)))?)re"));
    QMap<QString, QString> out;
    // Past the tag's name.
    const qsizetype start = tag.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (start < 0)
        return out;
    for (auto it = attribute.globalMatch(tag, start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The captured group tells which quoting matched; a bare attribute captured none of them
        // and gets captured(4), which is empty.
        const QString value = m.hasCaptured(2) ? m.captured(2) : m.hasCaptured(3) ? m.captured(3) : m.captured(4);
        out.insert(m.captured(1).toLower(), htmlDecode(value));
    }
    return out;
}

// The first form of a page: where it goes, how, and its named inputs with their values.
struct Form
{
    QString action;
    QString method;
    QList<std::pair<QString, QString>> fields;
    QStringList names;
};

// Only the first form counts, and without </form> the rest of the page is its inside. Controls are
// found by their tags alone, so a select or textarea sends only its value attribute, not its
// options or text.
std::optional<Form> formOf(const QString &html)
{
    static const QRegularExpression formTag(QStringLiteral("<form\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression formEnd(QStringLiteral("</form\\s*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression control(QStringLiteral("<(input|button|select|textarea)\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch open = formTag.match(html);
    if (!open.hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch close = formEnd.match(html, open.capturedEnd());
    const QString inside = html.mid(open.capturedEnd(), close.hasMatch() ? close.capturedStart() - open.capturedEnd() : -1);
    Form form;
    const QMap<QString, QString> formAttributes = attributesOf(open.captured(0));
    form.action = formAttributes.value(QStringLiteral("action"));
    form.method = formAttributes.value(QStringLiteral("method"), QStringLiteral("get")).toLower();
    for (auto it = control.globalMatch(inside); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QMap<QString, QString> a = attributesOf(m.captured(0));
        const QString name = a.value(QStringLiteral("name"));
        if (name.isEmpty())
            continue;
        // Every named control goes into names, buttons too, so walkFrom() can check for inputs
        // that a browser would not send.
        form.names << name;
        const QString kind = m.captured(1).toLower();
        const QString type = a.value(QStringLiteral("type"), QStringLiteral("text")).toLower();
        // What a browser sends without a click: no buttons, no unticked boxes.
        if (kind == QStringLiteral("button") || type == QStringLiteral("submit") || type == QStringLiteral("button")
            || ((type == QStringLiteral("checkbox") || type == QStringLiteral("radio")) && !a.contains(QStringLiteral("checked"))))
            continue;
        form.fields.append({name, a.value(QStringLiteral("value"))});
    }
    return form;
}

// Pairs keep their order; names and values are percent-encoded, a space as %20, so email "a b" and
// password "x&y" give email=a%20b&password=x%26y.
QByteArray formBody(const QList<std::pair<QString, QString>> &fields)
{
    QByteArray out;
    for (const auto &[name, value] : fields) {
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return out;
}

QString excerpt(const QByteArray &body)
{
    QString text = QString::fromUtf8(body);
    text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    // Tags become spaces and whitespace runs become one space, cut to 300 characters for failure
    // messages.
    return text.simplified().left(300);
}

} // namespace

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose; the port is released when probe goes at return, so 0 means
    // listen failed, and a returned port can be taken before use.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

ServerAnswer fetch(QNetworkAccessManager &http, const QByteArray &method, const QUrl &target, const Headers &headers,
                   const QByteArray &body)
{
    QNetworkRequest r(target);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    r.setTransferTimeout(kRequestMs);
    for (const auto &[name, value] : headers)
        r.setRawHeader(name, value);
    // A request other than POST with no body goes without one; POST always goes through the body
    // overload, even when the body is empty.
    QNetworkReply *reply = body.isEmpty() && method != "POST" ? http.sendCustomRequest(r, method)
                                                              : http.sendCustomRequest(r, method, body);
    ServerAnswer a;
    bool done = false;
    // The handler writes a and done by reference; with reply as its context, the connection is
    // dropped when the reply is deleted.
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        a.status = status.isValid() ? status.toInt() : 0;
        a.body = reply->readAll();
        a.location = reply->rawHeader("location");
        done = true;
    });
    // On timeout the handler is cut off, so a late finish cannot write into a and done after
    // return; a then keeps status 0.
    if (!waitFor([&] { return done; }, kRequestMs + 5000))
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->deleteLater();
    return a;
}

Json ServerAnswer::json() const
{
    if (body.isEmpty())
        return Json();
    return parseJson(body).value_or(Json());
}

ServiceClient::ServiceClient(QString url) : base(std::move(url))
{
    // A device never follows a redirect; neither does this client.
    http.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ServerAnswer ServiceClient::call(const QByteArray &method, const QString &path, const QString &token,
                                 const std::optional<Json> &body)
{
    Headers headers;
    if (!token.isEmpty())
        headers.append({QByteArray("authorization"), "Bearer " + token.toUtf8()});
    if (body)
        headers.append({QByteArray("content-type"), QByteArray("application/json; charset=utf-8")});
    return fetch(http, method, at(path), headers, body ? dumpJson(*body) : QByteArray());
}

SignInWalk ServiceClient::walkFrom(const QUrl &signInUrl, const QString &email, const QString &password,
                                   ServerAnswer *callbackPage)
{
    SignInWalk walk;
    walk.page = fetch(http, "GET", signInUrl);
    // Each step that fails sets failure and returns the walk with what it met so far.
    if (walk.page.status != 200) {
        walk.failure = QStringLiteral("the sign-in page answered %1: %2").arg(walk.page.status).arg(excerpt(walk.page.body));
        return walk;
    }
    std::optional<Form> form = formOf(QString::fromUtf8(walk.page.body));
    if (!form) {
        walk.failure = QStringLiteral("the sign-in page holds no form: %1").arg(excerpt(walk.page.body));
        return walk;
    }
    if (!form->names.contains(QStringLiteral("email")) || !form->names.contains(QStringLiteral("password"))) {
        walk.failure = QStringLiteral("the form has no \"email\" and \"password\" inputs: %1").arg(form->names.join(u','));
        return walk;
    }
    // Only fields is sent, so email and password replace the page's defaults in place, with the
    // order kept.
    for (auto &[name, value] : form->fields) {
        if (name == QStringLiteral("email"))
            value = email;
        else if (name == QStringLiteral("password"))
            value = password;
    }
    const QUrl action = signInUrl.resolved(QUrl(form->action));
    if (form->method == QStringLiteral("post")) {
        // As a browser sends a form: from the page's own origin, its cookie along.
        const QByteArray origin = action.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                      .toString(QUrl::FullyEncoded)
                                      .toLatin1();
        walk.posted = fetch(http, "POST", action,
                            {{"content-type", "application/x-www-form-urlencoded"}, {"origin", origin}},
                            formBody(form->fields));
    } else {
        QUrl target = action;
        // A GET form's fields become the query, replacing any query its action had.
        target.setQuery(QString::fromLatin1(formBody(form->fields)));
        walk.posted = fetch(http, "GET", target);
    }
    // Only a 302 or 303 with a Location header counts as reaching the redirect.
    if ((walk.posted.status != 302 && walk.posted.status != 303) || walk.posted.location.isEmpty()) {
        walk.failure = QStringLiteral("the form's answer is %1, not a redirect: %2")
                           .arg(walk.posted.status)
                           .arg(excerpt(walk.posted.body));
        return walk;
    }
    walk.callback = action.resolved(QUrl::fromEncoded(walk.posted.location));
    if (callbackPage)
        *callbackPage = fetch(http, "GET", walk.callback);
    return walk;
}

QString pkceChallenge(const QString &verifier)
{
    // SHA-256 of the verifier's Latin-1 bytes as base64url without padding: the 32 bytes give 43
    // characters.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

SignInWalk ServiceClient::walkSignIn(const QString &email, const QString &password, const QString &deviceName,
                                     quint16 appPort, const QString &state, const QString &verifier)
{
    // The query is built by hand: the challenge is base64url and needs no encoding, while
    // deviceName and state are percent-encoded.
    const QByteArray query = "port=" + QByteArray::number(appPort) + "&name=" + QUrl::toPercentEncoding(deviceName)
                             + "&state=" + QUrl::toPercentEncoding(state)
                             + "&code_challenge=" + pkceChallenge(verifier).toLatin1() + "&code_challenge_method=S256";
    return walkFrom(at(QStringLiteral("/auth/app?") + QString::fromLatin1(query)), email, password);
}

QString ServiceClient::signIn(const QString &email, const QString &password, const QString &deviceName)
{
    failure.clear();
    // Nobody listens there: the walk stops at the redirect, as a browser's would at a closed app.
    const quint16 appPort = freePort();
    const QString state = randomState();
    const QString verifier = randomState() + randomState();
    const SignInWalk walk = walkSignIn(email, password, deviceName, appPort, state, verifier);
    if (!walk.failure.isEmpty()) {
        failure = QStringLiteral("signing %1 in: %2").arg(email, walk.failure);
        return {};
    }
    const QUrlQuery query(walk.callback);
    const bool home = walk.callback.scheme() == QStringLiteral("http") && walk.callback.host() == QStringLiteral("127.0.0.1")
                      && walk.callback.port() == appPort && walk.callback.path() == QStringLiteral("/callback");
    if (!home || query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
        failure = QStringLiteral("the sign-in page sent the browser to %1").arg(walk.callback.toString());
        return {};
    }
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) {
        failure = QStringLiteral("the sign-in redirect carries no code");
        return {};
    }
    // The redirect_uri sent is rebuilt from the same appPort, matching the callback checked above.
    const ServerAnswer exchanged = exchange(code, verifier, state, appPort);
    const Json answer = exchanged.json();
    if (exchanged.status != 200 || !answer.is_object() || !answer.contains("token") || !answer["token"].is_string()) {
        failure = QStringLiteral("the code's exchange answered %1: %2").arg(exchanged.status).arg(excerpt(exchanged.body));
        return {};
    }
    return jsonString(answer["token"]);
}

ServerAnswer ServiceClient::exchange(const QString &code, const QString &verifier, const QString &state, quint16 appPort)
{
    return call("POST", QStringLiteral("/v1/auth/token"), QString(),
                Json{{"code", code.toStdString()},
                     {"code_verifier", verifier.toStdString()},
                     {"state", state.toStdString()},
                     {"redirect_uri", QStringLiteral("http://127.0.0.1:%1/callback").arg(appPort).toStdString()}});
}

std::optional<QList<Json>> ServiceClient::rows(const QString &token)
{
    QList<Json> out;
    // The first page asks since=0, and each later one asks with the cursor the previous page
    // returned, 500 rows at most.
    QString cursor = QStringLiteral("0");
    for (int page = 0; page < kMaxPages; ++page) {
        const ServerAnswer a = call("GET",
                                    QStringLiteral("/v1/sync?since=%1&limit=500")
                                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(cursor))),
                                    token);
        const Json body = a.json();
        // Any page that fails drops what was gathered and gives nullopt.
        if (a.status != 200 || !body.is_object() || !body.contains("rows") || !body["rows"].is_array())
            return std::nullopt;
        for (const Json &row : body["rows"])
            out.append(row);
        const Json &next = body.value("cursor", Json());
        // A cursor that is not a string goes as its JSON text: 42 as "42", and none at all as
        // "null".
        cursor = next.is_string() ? QString::fromStdString(next.get<std::string>()) : QString::fromStdString(next.dump());
        // An empty page also ends the pull, whatever more says.
        if (!body.value("more", false) || body["rows"].empty())
            return out;
    }
    return std::nullopt;
}

} // namespace ovrin::test
