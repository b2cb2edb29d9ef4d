/*
 * Plays an account service over loopback HTTP for tests. serve reads each raw request from its
 * socket, records it, then answers it from a queued canned reply, an injected fault, or handle,
 * which routes it to the per-route methods that read and change the in-memory accounts, devices
 * and rows. Each accepted row store takes the account's next sequence number, and pull pages by
 * that number. A WebSocket upgrade to /v1/sync/live is checked against a device token and passed
 * to the socket server, and nudge later sends "sync" to the account's other live sockets after
 * pushes and imports.
 */
#include "fake_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

namespace ovrin::test {

namespace {

// Any code not listed, such as the 304 and 429 this server also sends, gets the generic phrase.
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Writes one whole response and closes the connection, so the client reads exactly Content-Length
// bytes. Content-Type is sent only with a body, and extraHeaders must already end in CRLF.
void reply(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &extraHeaders = {},
           const QByteArray &type = "application/json")
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason(status) + "\r\n" + extraHeaders;
    if (!body.isEmpty())
        out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(out);
    socket->disconnectFromHost();
}

// Index 0 is the request line and is skipped. Names are lowercased so lookups ignore case, and
// trimming also drops the \r left by splitting on \n. A repeated header keeps its last value, and
// lines with no colon or a leading colon are ignored.
QMap<QByteArray, QByteArray> headersOf(const QByteArray &head)
{
    QMap<QByteArray, QByteArray> out;
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            out.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return out;
}

Json error(const char *text)
{
    return Json{{"error", text}};
}

// RFC 4180 records: quoted fields may hold commas, quotes ("") and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    // quoted is true between an opening and a closing quote; any is true once the current record
    // has a character, so a final line break adds no empty record.
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        any = true;
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote, and commas and line breaks are
            // kept as field text.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // A quote opens quoting even mid-field, so a"b"c reads as abc.
            quoted = true;
        } else if (c == u',') {
            record << field;
            field.clear();
        } else if (c == u'\n' || c == u'\r') {
            // CRLF counts as one break, and a lone CR or LF also ends the record.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            record << field;
            records << record;
            record.clear();
            field.clear();
            any = false;
        } else {
            field += c;
        }
    }
    // Text without a final line break still yields its last record; empty text yields none. For
    // example a,"x,y" gives one record of a and x,y.
    if (any) {
        record << field;
        records << record;
    }
    return records;
}

// One accepted import file: its exact file name, the table its rows go to, the columns copied into
// each row, and which of those are stored as integers or reals rather than strings.
struct ImportKind
{
    const char *file;
    const char *table;
    const char *key; // the answer's count key
    QStringList columns;
    QStringList integers;
    QStringList reals;
};

const QList<ImportKind> &importKinds()
{
    static const QList<ImportKind> kinds = {
        {"todos.csv", "items", "todos", {"date", "sort", "depth", "text", "done", "note"}, {"depth", "done", "note"}, {}},
        {"food.csv", "food", "food",
         {"date", "meal", "sort", "qty", "name", "kcal", "protein", "carbs", "fat", "fiber"}, {"kcal"},
         {"protein", "carbs", "fat", "fiber"}},
        {"training.csv", "training", "training", {"date", "sort", "text"}, {}, {}},
        {"notes.csv", "notes", "notes", {"text"}, {}, {}},
    };
    return kinds;
}

} // namespace

// Only the path part of the target, so a request to /v1/sync?since=0 matches the route /v1/sync.
QString ServiceRequest::path() const
{
    return QUrl::fromEncoded(target).path();
}

// nowMs defaults to wall-clock time and is what stamp reads. Port 0 lets the system pick a free
// port.
FakeService::FakeService() : nowMs([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    server.listen(QHostAddress::LocalHost, 0);
    // Drains every pending connection, since one signal can stand for several.
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = server.nextPendingConnection())
            serve(s);
    });
    connect(&sockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *ws = sockets.nextPendingConnection()) {
            ws->setParent(this);
            // The token was stored under the peer port in upgrade, and take removes it so the map
            // holds only handshakes still in progress.
            live.insert(ws, pendingLive.take(ws->peerPort()));
            // The socket leaves live on disconnect, so nudge and dropAccount never reach a closed
            // one.
            connect(ws, &QWebSocket::disconnected, this, [this, ws] {
                live.remove(ws);
                ws->deleteLater();
            });
            emit liveOpened();
        }
    });
}

FakeService::~FakeService() = default;

QString FakeService::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString FakeService::addDevice(const QString &email, const QString &deviceName)
{
    accounts[email]; // made when missing
    Device d;
    // Ids and tokens share nextId with connection ids, avatar etags and sign-in codes. The token
    // also takes the clock, so tokens differ between runs; created grows with nextId, so later
    // devices list later.
    d.id = QStringLiteral("dev%1").arg(++nextId);
    d.token = QStringLiteral("tok-%1-%2").arg(nextId).arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    d.name = deviceName;
    d.created = 1700000000000 + nextId;
    d.email = email;
    devices.append(d);
    return d.token;
}

// accounts[email] creates the account when missing, as in addDevice.
QString FakeService::addConnection(const QString &email, const QString &client, const QStringList &scope)
{
    const QString id = QStringLiteral("con%1").arg(++nextId);
    accounts[email].connections.append(Connection{id, client, scope});
    return id;
}

// Rows are keyed by table/id, so sorting by seq gives the order rows were last stored. An unknown
// email gives an empty list.
QList<Json> FakeService::rows(const QString &email) const
{
    QList<const Entry *> entries;
    const auto it = accounts.constFind(email);
    if (it == accounts.constEnd())
        return {};
    for (const Entry &e : it->rows)
        entries << &e;
    std::sort(entries.begin(), entries.end(), [](const Entry *a, const Entry *b) { return a->seq < b->seq; });
    QList<Json> out;
    for (const Entry *e : entries)
        out << e->row;
    return out;
}

QStringList FakeService::deviceNames(const QString &email) const
{
    QStringList out;
    for (const Device &d : devices)
        if (d.email == email)
            out << d.name;
    return out;
}

QStringList FakeService::deviceIds(const QString &email) const
{
    QStringList out;
    for (const Device &d : devices)
        if (d.email == email)
            out << d.id;
    return out;
}

// accounts.value does not create a missing account; an unknown email gives no ids.
QStringList FakeService::connectionIds(const QString &email) const
{
    QStringList out;
    for (const Connection &c : accounts.value(email).connections)
        out << c.id;
    return out;
}

// Queues a one-shot answer for the next request with this method and path, checked before faults
// and routing. Status 0 means the socket is held unanswered until releaseHeld.
void FakeService::answerNext(const QByteArray &method, const QString &path, int status, const QByteArray &body)
{
    canned.append(Canned{method, path, status, body});
}

// Iterates a copy of the keys, since the disconnected handler removes entries from live.
void FakeService::dropLive()
{
    const QList<QWebSocket *> open = live.keys();
    for (QWebSocket *ws : open)
        ws->abort();
}

// Compares paths without their query, so requests with different parameters count together.
int FakeService::count(const QByteArray &method, const QString &path) const
{
    return static_cast<int>(std::count_if(requests.cbegin(), requests.cend(), [&](const ServiceRequest &r) {
        return r.method == method && r.path() == path;
    }));
}

// exchange empties held before replying, and the QPointer check skips sockets already destroyed.
void FakeService::releaseHeld(const QByteArray &body)
{
    for (const QPointer<QTcpSocket> &socket : std::exchange(held, {}))
        if (socket)
            reply(socket, 200, body);
}

void FakeService::serve(QTcpSocket *socket)
{
    // Parenting ties each socket's life to the service; the deleteLater below frees it earlier on
    // disconnect.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        // Peek, so an upgrade can hand the untouched handshake to the socket server.
        const QByteArray seen = socket->peek(socket->bytesAvailable());
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = seen.left(end);
        const auto headers = headersOf(head);
        if (headers.value("upgrade").toLower() == "websocket") {
            // Removes only the connections to this object, so the lambda stops firing while the
            // deleteLater connection, whose receiver is the socket, stays.
            socket->disconnect(this);
            if (!upgrade(socket, head))
                socket->readAll();
            return;
        }
        // A missing Content-Length means no body.
        const qsizetype length = headers.value("content-length", "0").toLongLong();
        if (seen.size() < end + 4 + length)
            return;
        socket->disconnect(this);
        // Consumes exactly this request's bytes from the socket.
        socket->read(end + 4 + length);
        ServiceRequest r;
        const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        r.authorization = headers.value("authorization");
        r.ifNoneMatch = headers.value("if-none-match");
        r.body = seen.mid(end + 4, length);
        requests.append(r);

        // Canned answers win over faults and routing; only the first match is used and removed, so
        // answers queued for one route are used in order.
        for (qsizetype i = 0; i < canned.size(); ++i) {
            if (canned[i].method == r.method && canned[i].path == r.path()) {
                const Canned c = canned.takeAt(i);
                if (c.status != 0)
                    reply(socket, c.status, c.body);
                else
                    held.append(socket);
                emit handled();
                return;
            }
        }
        // faults picks a fault per request; without it every request is handled normally.
        const Fault fault = faults ? faults(r) : Fault::none;
        // drop and fail answer before handle runs, so no state changes.
        if (fault == Fault::drop) {
            socket->abort();
            emit handled();
            return;
        }
        if (fault == Fault::fail) {
            reply(socket, 500, dumpJson(error("injected")));
            emit handled();
            return;
        }
        const bool pull = r.method == "GET" && r.path() == QStringLiteral("/v1/sync");
        // Keyed by the raw Authorization value, it keeps the last two successful pull bodies sent
        // to that caller.
        QList<QByteArray> &served = pages[QString::fromUtf8(r.authorization)];
        // replay resends the page before the most recent one without handling the request, so the
        // cursor goes backwards.
        if (fault == Fault::replay && pull && served.size() >= 2) {
            reply(socket, 200, served[served.size() - 2]);
            emit handled();
            return;
        }
        // endless answers every pull with the same row, a cursor one higher each time and more
        // set, so a client that follows more never finishes.
        if (fault == Fault::endless && pull) {
            const Json row = {{"table", "notes"}, {"id", "2025-W02"}, {"text", "plan"},
                              {"hlc", "1736330400000-0000-remote"}, {"deleted", 0}};
            reply(socket, 200,
                  dumpJson(Json{{"rows", {row}}, {"cursor", std::to_string(++endlessCursor)}, {"more", true}}));
            emit handled();
            return;
        }
        // From here the request has been applied: lost aborts, hold leaves the socket open without
        // an answer and outside held, so releaseHeld never answers it, and failAfter reports 500
        // though the change stands.
        const Answer a = handle(r);
        if (fault == Fault::lost) {
            socket->abort();
            emit handled();
            return;
        }
        if (fault == Fault::hold) {
            emit handled();
            return;
        }
        if (fault == Fault::failAfter) {
            reply(socket, 500, dumpJson(error("injected")));
            emit handled();
            return;
        }
        // Only pulls actually answered with 200 are recorded, keeping the newest two for replay.
        if (pull && a.status == 200) {
            served.append(dumpJson(a.body));
            if (served.size() > 2)
                served.removeFirst();
        }
        // Raw answers are the avatar image, the empty 304 and the 302 redirect; only a 200 avatar
        // is labelled image/png.
        if (a.raw)
            reply(socket, a.status, a.rawBody, a.extraHeaders,
                  a.status == 200 && r.path() == QStringLiteral("/v1/avatar") ? "image/png" : "text/html; charset=utf-8");
        else
            reply(socket, a.status, dumpJson(a.body), a.extraHeaders);
        emit handled();
    });
}

bool FakeService::upgrade(QTcpSocket *socket, const QByteArray &head)
{
    // Recorded with the method UPGRADE so tests can count live attempts apart from plain requests.
    ServiceRequest r;
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    r.method = "UPGRADE";
    r.target = first.value(1);
    r.authorization = headersOf(head).value("authorization");
    requests.append(r);
    Device *d = deviceOf(r.authorization);
    if (r.path() != QStringLiteral("/v1/sync/live") || !d || !acceptLive) {
        // The status is chosen in order: no known device gives 401; otherwise a wrong path with
        // acceptLive set gives 404, and acceptLive unset gives 503.
        reply(socket, !d ? 401 : acceptLive ? 404 : 503, {});
        emit handled();
        return false;
    }
    pendingLive.insert(socket->peerPort(), d->token);
    // The handshake was only peeked, so the socket server reads it unchanged from the socket.
    sockets.handleConnection(socket);
    emit handled();
    return true;
}

FakeService::Device *FakeService::deviceOf(const QByteArray &authorization)
{
    // The token follows the seven characters of "Bearer ".
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    const QString token = QString::fromUtf8(authorization.mid(7));
    // An empty token never matches. The pointer is into devices and stops being valid once that
    // list changes.
    for (Device &d : devices)
        if (d.token == token && !token.isEmpty())
            return &d;
    return nullptr;
}

FakeService::Answer FakeService::handle(const ServiceRequest &r)
{
    const QString path = r.path();
    // Sign-in and code exchange need no token; every other route answers 401 without a known
    // device.
    if (r.method == "GET" && path == QStringLiteral("/auth/app"))
        return signInPage(r);
    if (r.method == "POST" && path == QStringLiteral("/v1/auth/token"))
        return exchange(r);
    Device *d = deviceOf(r.authorization);
    if (!d)
        return {401, error("unauthorized")};
    // An empty body counts as an empty object; any other body must be a JSON object, even on GET
    // routes.
    const std::optional<Json> parsed = r.body.isEmpty() ? std::optional<Json>(Json::object()) : parseJson(r.body);
    if (!parsed || !parsed->is_object())
        return {400, error("the body is not a JSON object")};
    // accounts[...] creates the account when missing.
    Account &account = accounts[d->email];
    // For example /v1/tokens/dev3 splits into "", v1, tokens and dev3, so the id is at index 3.
    const QStringList segments = path.split(u'/');

    if (path == QStringLiteral("/v1/sync") && r.method == "POST")
        return push(*d, *parsed);
    if (path == QStringLiteral("/v1/sync") && r.method == "GET")
        return pull(*d, r);
    if (path == QStringLiteral("/v1/me") && r.method == "GET")
        return {200, Json{{"email", d->email.toStdString()}}};
    // Lists only the caller's account; lastUsed is a fixed offset after created, and current marks
    // the calling device.
    if (path == QStringLiteral("/v1/tokens") && r.method == "GET") {
        Json list = Json::array();
        for (const Device &x : devices)
            if (x.email == d->email)
                list.push_back(Json{{"id", x.id.toStdString()}, {"name", x.name.toStdString()},
                                    {"created", x.created}, {"lastUsed", x.created + 3600000},
                                    {"current", x.token == d->token}});
        return {200, Json{{"tokens", list}}};
    }
    if (path == QStringLiteral("/v1/tokens/current") && r.method == "DELETE") {
        // Copied first because removeIf removes the device that d points to.
        const QString token = d->token;
        devices.removeIf([&](const Device &x) { return x.token == token; });
        return {200, Json{{"ok", true}}};
    }
    if (segments.size() == 4 && path.startsWith(QStringLiteral("/v1/tokens/")) && r.method == "DELETE") {
        // Copied for the same reason, and the email check keeps a caller from removing another
        // account's device.
        const QString email = d->email;
        const auto removed = devices.removeIf([&](const Device &x) { return x.id == segments[3] && x.email == email; });
        return removed ? Answer{200, Json{{"ok", true}}} : Answer{404, error("no such device")};
    }
    if (path == QStringLiteral("/v1/connections") && r.method == "GET") {
        Json list = Json::array();
        for (const Connection &c : account.connections) {
            Json scope = Json::array();
            for (const QString &s : c.scope)
                scope.push_back(s.toStdString());
            list.push_back(Json{{"id", c.id.toStdString()}, {"client", c.client.toStdString()}, {"scope", scope}});
        }
        return {200, Json{{"connections", list}}};
    }
    if (segments.size() == 4 && path.startsWith(QStringLiteral("/v1/connections/")) && r.method == "DELETE") {
        const auto removed = account.connections.removeIf([&](const Connection &c) { return c.id == segments[3]; });
        return removed ? Answer{200, Json{{"ok", true}}} : Answer{404, error("no such connection")};
    }
    if (path == QStringLiteral("/v1/account") && r.method == "DELETE") {
        dropAccount(d->email);
        return {200, Json{{"ok", true}}};
    }
    // Both avatar routes take every method; avatar sorts out which ones it answers.
    if (path == QStringLiteral("/v1/avatar") || path == QStringLiteral("/v1/avatar/info"))
        return avatar(account, r, *parsed);
    if (path == QStringLiteral("/v1/import") && r.method == "POST") {
        // Only dry_run=1 exactly makes a dry run.
        const bool dry = QUrlQuery(QUrl::fromEncoded(r.target)).queryItemValue(QStringLiteral("dry_run")) == "1";
        return import(*d, *parsed, dry);
    }
    return {404, error("not found")};
}

// value does not create a missing account.
bool FakeService::hasAvatar(const QString &email) const
{
    return !accounts.value(email).avatar.isEmpty();
}

void FakeService::setAvatar(const QString &email, const QByteArray &image, const QByteArray &etag)
{
    Account &a = accounts[email];
    a.avatar = image;
    a.avatarEtag = etag;
}

FakeService::Answer FakeService::avatar(Account &a, const ServiceRequest &r, const Json &body)
{
    const Json left = {{"left", avatarLeft}};
    // The info route answers only GET, with the quota left.
    if (r.path() == QStringLiteral("/v1/avatar/info"))
        return r.method == "GET" ? Answer{200, left} : Answer{404, error("not found")};
    if (r.method == "POST") {
        const auto photo = body.find("photo");
        // The upload must name media_type and data, but the stored image is always avatarImage.
        if (photo == body.end() || !photo->is_object() || !photo->contains("media_type") || !photo->contains("data"))
            return {400, error("a photo is needed")};
        // Checked after the body, so a bad request spends no quota; each good upload takes one
        // until 429.
        if (avatarLeft <= 0)
            return {429, error("No more avatars today")};
        --avatarLeft;
        a.avatar = avatarImage;
        // Each upload gets a new quoted etag from nextId, so a cached copy no longer matches.
        a.avatarEtag = "\"a" + QByteArray::number(++nextId) + "\"";
        return {200, Json{{"left", avatarLeft}}};
    }
    // Removing the avatar gives no quota back.
    if (r.method == "DELETE") {
        a.avatar.clear();
        a.avatarEtag.clear();
        return {200, left};
    }
    if (r.method != "GET")
        return {404, error("not found")};
    if (a.avatar.isEmpty())
        return {404, error("no avatar")};
    // An exact If-None-Match match answers 304 with no body.
    if (!r.ifNoneMatch.isEmpty() && r.ifNoneMatch == a.avatarEtag) {
        Answer same{304};
        same.raw = true;
        return same;
    }
    Answer image{200};
    image.raw = true;
    image.rawBody = a.avatar;
    // avatarSendsEtag lets a test serve the image without an ETag.
    if (avatarSendsEtag && !a.avatarEtag.isEmpty())
        image.extraHeaders = "ETag: " + a.avatarEtag + "\r\n";
    return image;
}

FakeService::Answer FakeService::signInPage(const ServiceRequest &r)
{
    const QUrlQuery q(QUrl::fromEncoded(r.target));
    bool ok = false;
    const int port = q.queryItemValue(QStringLiteral("port")).toInt(&ok);
    const QString state = q.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QString name = q.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    const QString challenge = q.queryItemValue(QStringLiteral("code_challenge"), QUrl::FullyDecoded);
    // Refuses a port outside 1 to 65535, an empty state or challenge, or a challenge method other
    // than S256.
    if (!ok || port <= 0 || port > 65535 || state.isEmpty() || challenge.isEmpty()
        || q.queryItemValue(QStringLiteral("code_challenge_method")) != QStringLiteral("S256"))
        return {400, error("bad sign-in request")};
    // The counter makes each code unique and the random number makes it unpredictable.
    const QString code = QStringLiteral("code-%1-%2").arg(++nextId).arg(QRandomGenerator::global()->generate());
    // signInAs is read now, so the code signs in as whoever was set when the page was asked for.
    codes.insert(code, PendingCode{signInAs, name, state, challenge, port});
    // The browser goes back to the app on this machine only, with a code good once.
    const QByteArray location = "http://127.0.0.1:" + QByteArray::number(port) + "/callback?code="
                                + QUrl::toPercentEncoding(code) + "&state=" + QUrl::toPercentEncoding(state);
    Answer a{302, Json::object()};
    a.extraHeaders = "Location: " + location + "\r\n";
    a.raw = true;
    return a;
}

FakeService::Answer FakeService::exchange(const ServiceRequest &r)
{
    const Json body = parseJson(r.body).value_or(Json::object());
    const auto text = [&](const char *key) {
        return body.is_object() && body.contains(key) && body[key].is_string() ? jsonString(body[key]) : QString();
    };
    // The code is taken out before the checks, so a failed exchange also uses it up.
    const std::optional<PendingCode> p = codes.contains(text("code")) ? std::optional(codes.take(text("code"))) : std::nullopt;
    // The verifier's SHA-256 in unpadded base64url must equal the challenge sent to the sign-in
    // page.
    const QString challenge = QString::fromLatin1(
        QCryptographicHash::hash(text("code_verifier").toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // The redirect must be the loopback callback on the same port the sign-in page redirected to.
    if (!p || challenge != p->challenge || text("state") != p->state
        || text("redirect_uri") != QStringLiteral("http://127.0.0.1:%1/callback").arg(p->port))
        return {400, error("this sign-in code is not good")};
    return {200, Json{{"token", addDevice(p->email, p->name).toStdString()}}};
}

bool FakeService::store(Account &a, const Json &row)
{
    // Rows are identified by table/id across all tables of the account.
    const QString key = QString::fromStdString(row.value("table", std::string()) + "/" + row.value("id", std::string()));
    const std::string hlc = row.value("hlc", std::string());
    auto it = a.rows.find(key);
    const std::string stored = it != a.rows.end() ? it->row.value("hlc", std::string()) : std::string();
    // A row not newer than the stored one is ignored; hlc values are compared as strings, so order
    // holds for fixed-width stamps like those stamp makes.
    if (it != a.rows.end() && stored >= hlc)
        return false;
    // A week note made from another version than the one stored leaves it be, as the server does.
    Json kept = row;
    // base must equal the stored hlc, or be empty when nothing is stored, else the row is ignored;
    // base itself is not stored.
    if (const auto base = kept.find("base"); base != kept.end()) {
        if (!base->is_string() || base->get<std::string>() != stored)
            return false;
        kept.erase(base);
    }
    // Only an accepted store takes a new seq, moving the row to the end of what pull returns.
    a.rows[key] = Entry{kept, ++a.seq};
    return true;
}

FakeService::Answer FakeService::push(Device &d, const Json &body)
{
    const auto rowsAt = body.find("rows");
    if (rowsAt == body.end() || !rowsAt->is_array())
        return {400, error("rows missing")};
    // All rows are checked before any is stored, so one bad row rejects the whole push with
    // nothing applied.
    for (const Json &row : *rowsAt) {
        if (!row.is_object() || !row.contains("table") || !row["table"].is_string() || !row.contains("id")
            || !row["id"].is_string() || !row.contains("hlc") || !row["hlc"].is_string())
            return {400, error("malformed row")};
    }
    Account &a = accounts[d.email];
    size_t changed = 0;
    for (const Json &row : *rowsAt)
        changed += store(a, row) ? 1 : 0;
    // Only a push that changed something nudges, and never the pushing device itself.
    if (changed)
        nudge(d.email, d.token);
    return {200, Json{{"ok", true}, {"changed", changed}}};
}

FakeService::Answer FakeService::pull(Device &d, const ServiceRequest &r)
{
    const QUrlQuery q(QUrl::fromEncoded(r.target));
    bool ok = false;
    // since is required: a missing or non-numeric value leaves ok false and gives 400.
    const qint64 since = q.queryItemValue(QStringLiteral("since"), QUrl::FullyDecoded).toLongLong(&ok);
    // limit must be positive; when pageLimit is set it caps limit.
    int limit = q.queryItemValue(QStringLiteral("limit")).toInt();
    if (pageLimit > 0 && limit > pageLimit)
        limit = pageLimit;
    if (!ok || limit <= 0)
        return {400, error("bad cursor")};
    QList<const Entry *> newer;
    for (const Entry &e : accounts[d.email].rows)
        if (e.seq > since)
            newer << &e;
    std::sort(newer.begin(), newer.end(), [](const Entry *a, const Entry *b) { return a->seq < b->seq; });
    Json rows = Json::array();
    // The cursor is the seq of the last row sent, or since when none. With seqs 3, 5, 8, since 2
    // and limit 2 the page is 3 and 5 with cursor 5 and more true; since 5 then gives 8 with more
    // false.
    qint64 cursor = since;
    for (qsizetype i = 0; i < newer.size() && i < limit; ++i) {
        rows.push_back(newer[i]->row);
        cursor = newer[i]->seq;
    }
    return {200, Json{{"rows", rows}, {"cursor", QString::number(cursor).toStdString()}, {"more", newer.size() > limit}}};
}

FakeService::Answer FakeService::import(Device &d, const Json &body, bool dryRun)
{
    const auto filesAt = body.find("files");
    if (filesAt == body.end() || !filesAt->is_array())
        return {400, error("files missing")};
    Json errors = Json::array();
    Json added = Json{{"todos", 0}, {"food", 0}, {"training", 0}, {"notes", 0}};
    Json replaced = added;
    QList<Json> rows;
    Account &account = accounts[d.email];
    // Every file is read before anything is stored, so one error anywhere stores nothing.
    for (const Json &f : *filesAt) {
        const QString name = QString::fromStdString(f.value("name", std::string()));
        const QString csv = QString::fromStdString(f.value("csv", std::string()));
        const auto kind = std::find_if(importKinds().cbegin(), importKinds().cend(),
                                       [&](const ImportKind &k) { return name == QLatin1String(k.file); });
        if (kind == importKinds().cend()) {
            errors.push_back((name + QStringLiteral(": not a journal file")).toStdString());
            continue;
        }
        const QList<QStringList> records = parseCsv(csv);
        // Columns are found by name in the header record, so their order in the file does not
        // matter.
        const QStringList header = records.value(0);
        const bool dated = QString::fromLatin1(kind->table) != QStringLiteral("notes");
        // Dated tables take their id from the id column; notes take it from week.
        const QString idColumn = dated ? QStringLiteral("id") : QStringLiteral("week");
        for (qsizetype line = 1; line < records.size(); ++line) {
            const QStringList &fields = records[line];
            auto field = [&](const QString &column) -> std::optional<QString> {
                const qsizetype at = header.indexOf(column);
                if (at < 0 || at >= fields.size())
                    return std::nullopt;
                return fields[at];
            };
            if (dated && field(QStringLiteral("date")).value_or(QString()).isEmpty()) {
                errors.push_back(QStringLiteral("%1 line %2: no date").arg(name).arg(line + 1).toStdString());
                continue;
            }
            QString id = field(idColumn).value_or(QString());
            if (id.isEmpty()) {
                if (!dated) {
                    errors.push_back(QStringLiteral("%1 line %2: no week").arg(name).arg(line + 1).toStdString());
                    continue;
                }
                // A dated row without an id gets a new one; even a dry run uses up the counter.
                id = QStringLiteral("imp%1").arg(++nextId);
            }
            Json row = Json{{"table", kind->table}, {"id", id.toStdString()}};
            for (const QString &c : kind->columns) {
                // sort is replaced by V and the six-digit record index, for example V000003 for
                // record 3, so imported rows keep file order.
                const QString v = c == QStringLiteral("sort") ? QStringLiteral("V%1").arg(line, 6, 10, QLatin1Char('0'))
                                                              : field(c).value_or(QString());
                // An empty kcal becomes null, but other empty integer columns become 0; empty
                // reals become null and everything else stays a string.
                if (kind->integers.contains(c))
                    row[c.toStdString()] = v.isEmpty() && c == QStringLiteral("kcal") ? Json() : Json(v.toLongLong());
                else if (kind->reals.contains(c))
                    row[c.toStdString()] = v.isEmpty() ? Json() : Json(v.toDouble());
                else
                    row[c.toStdString()] = v.toStdString();
            }
            // A fresh server stamp, so store takes the row unless the stored hlc is not lower.
            row["hlc"] = stamp().toStdString();
            row["deleted"] = 0;
            const QString key = QString::fromLatin1(kind->table) + u'/' + id;
            const auto existing = account.rows.constFind(key);
            // A row present and not deleted counts as replaced; a new row or a deleted one counts
            // as added.
            const bool present = existing != account.rows.constEnd() && existing->row.value("deleted", 0) == 0;
            Json &counts = present ? replaced : added;
            counts[kind->key] = counts[kind->key].get<int>() + 1;
            rows << row;
        }
    }
    Json answer = Json{{"ok", errors.empty()}, {"errors", errors}, {"added", added}, {"replaced", replaced}};
    if (!errors.empty())
        return {400, answer};
    // A dry run reports the same counts without storing or nudging.
    if (!dryRun) {
        for (const Json &row : rows)
            store(account, row);
        if (!rows.isEmpty())
            nudge(d.email, QString());
    }
    return {200, answer};
}

QString FakeService::stamp()
{
    // The clock is zero-padded to 13 digits and a counter that wraps every 10000 to 4, so nowMs 42
    // with counter 1 gives 0000000000042-0001-server.
    return QStringLiteral("%1-%2-server").arg(nowMs(), 13, 10, QLatin1Char('0')).arg(++stampCounter % 10000, 4, 10, QLatin1Char('0'));
}

void FakeService::nudge(const QString &email, const QString &exceptToken)
{
    // Each live socket's device is found by its token; only sockets whose device belongs to this
    // account get "sync", and one whose device is gone gets nothing.
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (it.value() == exceptToken)
            continue;
        const auto d = std::find_if(devices.cbegin(), devices.cend(), [&](const Device &x) { return x.token == it.value(); });
        if (d != devices.cend() && d->email == email)
            it.key()->sendTextMessage(QStringLiteral("sync"));
    }
}

void FakeService::dropAccount(const QString &email)
{
    // Tokens are gathered before the devices are removed, so the account's live sockets can still
    // be found.
    QStringList tokens;
    for (const Device &d : devices)
        if (d.email == email)
            tokens << d.token;
    devices.removeIf([&](const Device &d) { return d.email == email; });
    accounts.remove(email);
    const QList<QWebSocket *> open = live.keys();
    for (QWebSocket *ws : open)
        if (tokens.contains(live.value(ws)))
            ws->close();
}

} // namespace ovrin::test
