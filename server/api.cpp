#include "api.h"

#include "core/clock.h"
#include "core/json.h"
#include "l10n/l10n.h"
#include "server/account_email.h"
#include "server/credentials.h"
#include "server/csv_import.h"
#include "server/hash_gate.h"
#include "server/peer_address.h"
#include "server/sign_in_page.h"
#include "server/wire_rows.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <future>
#include <mutex>
#include <unordered_map>

namespace ovrin::server {

namespace {

constexpr qint64 kMinuteMs = 60'000;

// The list a body holds under `key`, when the body is a JSON object with one.
const Json *listIn(const std::optional<Json> &body, const char *key)
{
    if (!body || !body->is_object())
        return nullptr;
    const auto it = body->find(key);
    return it != body->end() && it->is_array() ? &*it : nullptr;
}

QString account(qint64 id)
{
    return QStringLiteral("account:%1").arg(id);
}

// The limits of one address hold for its whole network (its /64 for IPv6),
// and wider ones for the /56 and /48 around it: `most` for the address, twice
// and four times as many for them. Their keys, and each one's limit.
std::vector<TryLimit> fromSender(const QString &prefix, const QString &a, int most, qint64 since)
{
    std::vector<TryLimit> out;
    int each = most;
    for (const QString &network : networksOf(a)) {
        out.push_back({prefix + network, each, since});
        each *= 2;
    }
    return out;
}

std::vector<TryLimit> address(const QString &a, qint64 since)
{
    return fromSender(QStringLiteral("address:"), a, Api::kFailuresPerAddress, since);
}

std::vector<TryLimit> created(const QString &a, qint64 since)
{
    return fromSender(QStringLiteral("create:"), a, Api::kAccountsPerAddress, since);
}

bool digits(const QString &s, int most)
{
    if (s.isEmpty() || s.size() > most)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A form body (application/x-www-form-urlencoded): "+" is a space there.
QUrlQuery form(const QByteArray &body)
{
    QByteArray b = body;
    b.replace('+', "%20");
    return QUrlQuery(QString::fromUtf8(b));
}

QString field(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

// What a device may be called: printable, one line, short enough to read as a name.
QString deviceName(const QString &name)
{
    QString out;
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
    out = out.simplified().left(64);
    return out.isEmpty() ? QStringLiteral("Ovrin") : out;
}

// Where the app's sign-in listens: a port of this machine, nothing more.
bool validPort(const QString &port)
{
    return digits(port, 5) && port.toInt() >= 1 && port.toInt() <= 65535;
}

bool validState(const QString &state)
{
    if (state.isEmpty() || state.size() > 512)
        return false;
    return std::none_of(state.begin(), state.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// A PKCE code verifier or S256 challenge: 43 to 128 unreserved characters.
bool pkceText(const QString &s)
{
    if (s.size() < 43 || s.size() > 128)
        return false;
    return std::all_of(s.begin(), s.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
               || c == u'.' || c == u'_' || c == u'~';
    });
}

QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A language tag as the app sends it; anything else is no language.
QString langTag(const QString &lang)
{
    if (lang.size() > 20)
        return {};
    const bool plain = std::all_of(lang.begin(), lang.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'-' || c == u'_';
    });
    return plain ? lang : QString();
}

bool sameText(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Each sign-in's form has a cookie of its own, so two sign-ins in two tabs do not undo each other.
QByteArray formCookieName(const QString &state)
{
    return "ovrin_form_" + QCryptographicHash::hash(state.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
}

QByteArray cookieValue(const QByteArray &header, const QByteArray &name)
{
    for (const QByteArray &part : header.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(name + '='))
            return p.mid(name.size() + 1);
    }
    return {};
}

// A URL's host and port as a Host field names them, an IPv6 literal in
// brackets: both sides of the origin check are written the one way.
QString authorityOf(const QUrl &u)
{
    if (!u.isValid() || u.host().isEmpty())
        return {};
    const QString host = u.host().contains(u':') ? u'[' + u.host() + u']' : u.host();
    return u.port() < 0 ? host : host + u':' + QString::number(u.port());
}

QString hostOf(const QByteArray &url)
{
    const QUrl u = QUrl::fromEncoded(url);
    if (u.scheme() != QLatin1String("http") && u.scheme() != QLatin1String("https"))
        return {};
    return authorityOf(u);
}

// A Host field's value, as hostOf() writes one.
QString askedHost(const QByteArray &field)
{
    const QByteArray first = field.split(',').value(0).trimmed();
    return first.isEmpty() ? QString() : authorityOf(QUrl::fromEncoded("http://" + first));
}

} // namespace

struct Api::Caller
{
    Device device;
    Account account;
};

// What a sign-in link and its form carry.
struct Api::Link
{
    QString port;
    QString name;
    QString state;
    QString challenge;
    QString lang;
    bool create = false;

    static Link of(const QUrlQuery &q)
    {
        Link l;
        l.port = field(q, QStringLiteral("port"));
        l.state = field(q, QStringLiteral("state"));
        l.name = deviceName(field(q, QStringLiteral("name")));
        l.challenge = field(q, QStringLiteral("code_challenge"));
        l.lang = langTag(field(q, QStringLiteral("lang")));
        l.create = field(q, QStringLiteral("create")) == QLatin1String("1");
        // Only S256: a challenge sent as it is would show the verifier to whoever saw the link.
        if (field(q, QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
            l.challenge.clear();
        return l;
    }
    bool valid() const { return validPort(port) && validState(state) && pkceText(challenge); }
};

// The codes the browser carries back to the app, each good once, for a
// minute, and only with the verifier of its challenge. Held by this process:
// the app exchanges its code at the address it signed in at.
struct Api::Codes
{
    struct Pending
    {
        qint64 account = 0;
        QString name;
        QString state;
        QString challenge;
        int port = 0;
        qint64 expires = 0;
    };
    // More than that many sign-ins within a minute is no person's doing.
    static constexpr std::size_t kMost = 10'000;

    std::mutex lock;
    std::unordered_map<std::string, Pending> pending; // by the code's hash

    bool put(const QByteArray &code, Pending p, qint64 now)
    {
        std::lock_guard<std::mutex> hold(lock);
        std::erase_if(pending, [now](const auto &e) { return e.second.expires <= now; });
        if (pending.size() >= kMost)
            return false;
        pending.emplace(credentials::tokenHash(code).toStdString(), std::move(p));
        return true;
    }
    // Used once, even when the rest of the exchange is wrong.
    std::optional<Pending> take(const QByteArray &code, qint64 now)
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto it = pending.find(credentials::tokenHash(code).toStdString());
        if (it == pending.end())
            return std::nullopt;
        Pending p = std::move(it->second);
        pending.erase(it);
        if (p.expires <= now)
            return std::nullopt;
        return p;
    }
};

Api::Api(Storage &s, Clock &c, ApiOptions o)
    : store(s), clock(c), options(o), hashes(std::make_unique<HashGate>(o.hashesAtOnce, o.hashesWaiting)),
      codes(std::make_unique<Codes>())
{
}

Api::~Api() = default;

ApiReply Api::busy()
{
    ApiReply out{503};
    out.headers.emplace_back("Retry-After", QByteArray::number(kBusyRetrySeconds));
    return out;
}

ApiReply Api::busy(const ApiRequest &r) const
{
    if (r.path != QLatin1String("/auth/app"))
        return busy();
    if (r.method != "POST") {
        const Link link = Link::of(form(r.query.query(QUrl::FullyEncoded).toUtf8()));
        if (!link.valid())
            return busy();
        ApiReply out = freshForm(r, link, textsFor(link.lang, r.acceptLanguage).serverSignInBusy(kBusyRetrySeconds));
        out.status = 503;
        out.headers.emplace_back("Retry-After", QByteArray::number(kBusyRetrySeconds));
        return out;
    }
    // What was typed is shown again only to the page that sent it.
    const QUrlQuery f = form(r.body);
    const Link link = Link::of(f);
    const QString formToken = field(f, QStringLiteral("form"));
    if (!link.valid() || !sameOrigin(r) || formToken.isEmpty()
        || !sameText(cookieValue(r.cookie, formCookieName(link.state)), formToken.toLatin1()))
        return busy();
    return busyForm(r, link, formToken, field(f, QStringLiteral("email")).trimmed().left(254));
}

ApiReply Api::busyForm(const ApiRequest &r, const Link &link, const QString &formToken, const QString &email) const
{
    // The same form, so that sending it again is one press; the password is never sent back.
    ApiReply out = signInForm(r, link, formToken, email,
                              textsFor(link.lang, r.acceptLanguage).serverSignInBusy(kBusyRetrySeconds));
    out.status = 503;
    out.headers.emplace_back("Retry-After", QByteArray::number(kBusyRetrySeconds));
    return out;
}

const AppLocalizations &Api::textsFor(const QByteArray &acceptLanguage)
{
    static const std::vector<AppLocalizations> catalogs = [] {
        std::vector<AppLocalizations> all;
        for (const Locale &l : supportedLocales())
            all.push_back(lookupAppLocalizations(l));
        return all;
    }();
    static const AppLocalizations english = lookupAppLocalizations(Locale{QStringLiteral("en")});
    // "de-CH, fr;q=0.8, en;q=0.5": the tags by weight, the first of equal weight first.
    std::vector<std::pair<double, QString>> tags;
    for (const QByteArray &part : acceptLanguage.split(',')) {
        const QList<QByteArray> bits = part.split(';');
        const QString tag = QString::fromLatin1(bits[0].trimmed()).toLower();
        double q = 1;
        for (qsizetype i = 1; i < bits.size(); ++i) {
            const QByteArray b = bits[i].trimmed();
            if (b.startsWith("q="))
                q = b.mid(2).toDouble();
        }
        if (!tag.isEmpty() && q > 0)
            tags.emplace_back(q, tag);
    }
    std::stable_sort(tags.begin(), tags.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[q, tag] : tags) {
        const QStringList sub = tag.split(u'-');
        Locale want{sub[0]};
        if (want.languageCode == QLatin1String("zh")
            && (sub.contains(QLatin1String("hant")) || sub.contains(QLatin1String("tw"))
                || sub.contains(QLatin1String("hk")) || sub.contains(QLatin1String("mo"))))
            want.scriptCode = QStringLiteral("Hant");
        const std::vector<Locale> &supported = supportedLocales();
        for (std::size_t i = 0; i < supported.size(); ++i)
            if (supported[i].languageCode == want.languageCode && supported[i].scriptCode == want.scriptCode)
                return catalogs[i];
    }
    return english;
}

const AppLocalizations &Api::textsFor(const QString &lang, const QByteArray &acceptLanguage)
{
    // The app's language first, where there is one; the browser's after it.
    const QString tag = langTag(lang).replace(u'_', u'-');
    return textsFor(tag.isEmpty() ? acceptLanguage : tag.toLatin1() + ", " + acceptLanguage);
}

qsizetype Api::bodyCap(const QString &path)
{
    if (path == QLatin1String("/v1/sync"))
        return kMaxPushBytes;
    if (path == QLatin1String("/v1/import"))
        return kMaxImportBytes;
    if (path == QLatin1String("/auth/app") || path == QLatin1String("/v1/auth/token"))
        return kMaxFormBytes;
    return kMaxOtherBytes;
}

ApiReply Api::json(const ApiRequest &, int status, QByteArray body) const
{
    ApiReply out;
    out.status = status;
    out.body = std::move(body);
    return out;
}

ApiReply Api::error(const ApiRequest &r, int status, const QString &message) const
{
    return json(r, status, dumpJson(Json{{"error", message.toStdString()}}));
}

ApiReply Api::tooLarge(const ApiRequest &r, qsizetype cap) const
{
    const AppLocalizations &t = textsFor(r.acceptLanguage);
    constexpr qsizetype kMb = 1024 * 1024;
    const QString message = cap >= kMb ? t.serverErrTooLarge(static_cast<int>(cap / kMb))
                                       : t.serverErrTooLargeKb(static_cast<int>(cap / 1024));
    // The sign-in form is a person's, in a browser.
    if (r.path == QLatin1String("/auth/app"))
        return page(r, 413, SignInPage::problem(t, message));
    return error(r, 413, message);
}

ApiReply Api::notFound(const ApiRequest &r)
{
    return error(r, 404, textsFor(r.acceptLanguage).serverErrNotFound());
}

ApiReply Api::unauthorized(const ApiRequest &r) const
{
    return error(r, 401, textsFor(r.acceptLanguage).serverErrSignIn());
}

ApiReply Api::failed(const ApiRequest &r, const QString &cause) const
{
    ApiReply out = error(r, 500, textsFor(r.acceptLanguage).serverErrStorage());
    out.fault = cause;
    return out;
}

namespace {

// The token of a "Bearer" header, or "" when it holds none that could be one.
QByteArray bearerToken(const QByteArray &authorization)
{
    if (!authorization.startsWith("Bearer "))
        return {};
    const QByteArray token = authorization.mid(7).trimmed();
    return token.size() > 256 ? QByteArray() : token;
}

} // namespace

std::optional<Device> Api::deviceFor(const QByteArray &authorization)
{
    const QByteArray token = bearerToken(authorization);
    if (token.isEmpty())
        return std::nullopt;
    // Looked up by the hash of a 256-bit secret: how long the lookup takes
    // tells nothing that brings anyone closer to a token.
    return store.deviceByTokenHash(credentials::tokenHash(token));
}

std::optional<Api::Caller> Api::callerOf(const ApiRequest &r)
{
    const QByteArray token = bearerToken(r.authorization);
    std::optional<std::pair<Device, Account>> found =
        token.isEmpty() ? std::nullopt : store.deviceAndAccount(credentials::tokenHash(token));
    if (!found)
        return std::nullopt;
    const qint64 now = clock.nowMs();
    if (now - found->first.lastUsed >= kTouchMs)
        store.touchDevice(found->first.id, now);
    return Caller{std::move(found->first), std::move(found->second)};
}

template<typename F>
ApiReply Api::signedIn(const ApiRequest &r, F &&call)
{
    const std::optional<Caller> who = callerOf(r);
    if (!who)
        return unauthorized(r);
    ApiReply out = call(*who);
    out.account = who->account.id;
    return out;
}

ApiReply Api::push(const ApiRequest &r)
{
    auto answer = std::make_shared<std::promise<ApiReply>>();
    std::future<ApiReply> later = answer->get_future();
    push(r, [answer](ApiReply reply) { answer->set_value(std::move(reply)); });
    return later.get();
}

void Api::push(const ApiRequest &r, std::function<void(ApiReply)> done)
{
    std::optional<ApiReply> now;
    try {
        now = startPush(r, done);
    } catch (const std::exception &x) {
        now = failed(r, QString::fromUtf8(x.what()));
    }
    if (now)
        done(std::move(*now));
}

std::optional<ApiReply> Api::startPush(const ApiRequest &r, const std::function<void(ApiReply)> &done)
{
    const std::optional<Caller> who = callerOf(r);
    if (!who)
        return unauthorized(r);
    const Caller &caller = *who;
    const AppLocalizations &t = textsFor(r.acceptLanguage);
    // The rows go to the store as they are read: it may write the first
    // while the rest are still being read.
    std::shared_ptr<RowFeed> feed = store.pushFeed(caller.account.id, caller.device.id, options.quota);
    const bool read = feedPushRows(std::string_view(r.body.constData(), static_cast<std::size_t>(r.body.size())),
                                   kMaxPushRows, [&](std::vector<Row> &&rows) { feed->add(std::move(rows)); });
    if (read) {
        // Only what the answer needs waits for the commit, not the body.
        ApiRequest asked;
        asked.acceptLanguage = r.acceptLanguage;
        RowFeed *handed = feed.get();
        handed->finishThen([this, feed = std::move(feed), asked = std::move(asked), account = caller.account.id,
                            device = caller.device.id, done](PushResult result, std::exception_ptr failure) mutable {
            ApiReply out;
            try {
                if (failure)
                    std::rethrow_exception(failure);
                out = pushed(asked, result, account, device);
            } catch (const std::exception &x) {
                out = failed(asked, QString::fromUtf8(x.what()));
            } catch (...) {
                out = failed(asked, QStringLiteral("push failed"));
            }
            feed.reset();
            done(std::move(out));
        });
        return std::nullopt;
    }
    feed->abandon();
    // Something is wrong with the body: read whole, it tells what.
    const std::optional<Json> body = parseJson(r.body);
    const Json *list = listIn(body, "rows");
    ApiReply out;
    if (!list) {
        out = error(r, 400, t.serverErrNotJson());
    } else if (list->size() > static_cast<std::size_t>(kMaxPushRows)) {
        out = error(r, 413, t.serverErrTooManyRows(kMaxPushRows));
    } else {
        const Json &rows = *list;
        std::vector<Row> checked;
        checked.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size() && out.status == 200; ++i) {
            WireRowCheck c = checkWireRow(rows[i]);
            if (!c.row)
                out = error(r, 400, t.serverErrBadRow(static_cast<int>(i + 1), c.fault.left(40)));
            else
                checked.push_back(std::move(*c.row));
        }
        if (out.status == 200)
            out = pushed(r, store.push(caller.account.id, caller.device.id, checked, options.quota), caller.account.id,
                         caller.device.id);
    }
    out.account = caller.account.id;
    return out;
}

ApiReply Api::pushed(const ApiRequest &r, const PushResult &result, qint64 account, const QString &device) const
{
    if (result.overQuota) {
        ApiReply out = quotaFull(r);
        out.account = account;
        return out;
    }
    ApiReply out = json(r, 200, dumpJson(Json{{"ok", true}, {"changed", result.changed.size()}}));
    if (!result.changed.empty())
        out.live.push_back(Change{Change::Kind::rows, account, device});
    out.account = account;
    return out;
}

ApiReply Api::pull(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &caller) {
        const QString since = field(r.query, QStringLiteral("since"));
        const QString limitText = field(r.query, QStringLiteral("limit"));
        const bool limitGiven = r.query.hasQueryItem(QStringLiteral("limit"));
        if ((!since.isEmpty() && !digits(since, 18)) || (limitGiven && (!digits(limitText, 9) || limitText.toInt() <= 0)))
            return error(r, 400, textsFor(r.acceptLanguage).serverErrBadCursor());
        const qint64 after = since.isEmpty() ? 0 : since.toLongLong();
        const int asked = limitGiven ? limitText.toInt() : kMaxPullRows;
        const Page page = store.pull(caller.account.id, after, std::min(asked, kMaxPullRows), kMaxPageBytes);

        // The stored rows are JSON texts already: the page is spliced, not rebuilt.
        // Sized once: growing it row by row moved the page over and over.
        qsizetype size = 64;
        for (const Row &row : page.rows)
            size += static_cast<qsizetype>(row.data.size()) + 1;
        QByteArray out;
        out.reserve(size);
        out += "{\"rows\":[";
        qint64 cursor = after;
        for (std::size_t i = 0; i < page.rows.size(); ++i) {
            if (i > 0)
                out += ',';
            out.append(page.rows[i].data.data(), static_cast<qsizetype>(page.rows[i].data.size()));
            cursor = page.rows[i].seq;
        }
        out += "],\"cursor\":\"" + QByteArray::number(cursor) + "\",\"more\":" + (page.more ? "true" : "false") + "}";
        return json(r, 200, std::move(out));
    });
}

ApiReply Api::me(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &caller) {
        return json(r, 200, dumpJson(Json{{"email", caller.account.email.toStdString()}}));
    });
}

ApiReply Api::tokens(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &caller) {
        Json list = Json::array();
        for (const Device &d : store.devices(caller.account.id))
            list.push_back(Json{{"id", d.id.toStdString()},
                                {"name", d.name.toStdString()},
                                {"created", d.created},
                                {"lastUsed", d.lastUsed},
                                {"current", d.id == caller.device.id}});
        return json(r, 200, dumpJson(Json{{"tokens", list}}));
    });
}

ApiReply Api::deleteToken(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &caller) {
        const QString id = r.arg == QLatin1String("current") ? caller.device.id : r.arg;
        if (!store.removeDevice(caller.account.id, id))
            return error(r, 404, textsFor(r.acceptLanguage).serverErrNoDevice());
        ApiReply out = json(r, 200, dumpJson(Json{{"ok", true}}));
        out.live.push_back(Change{Change::Kind::deviceRemoved, caller.account.id, id});
        return out;
    });
}

ApiReply Api::deleteAccount(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &caller) {
        store.removeAccount(caller.account.id);
        ApiReply out = json(r, 200, dumpJson(Json{{"ok", true}}));
        out.live.push_back(Change{Change::Kind::accountRemoved, caller.account.id, QString()});
        return out;
    });
}

ApiReply Api::connections(const ApiRequest &r)
{
    // This server connects no chatbots, so there is never one to list or remove.
    return signedIn(r, [&](const Caller &) { return json(r, 200, dumpJson(Json{{"connections", Json::array()}})); });
}

ApiReply Api::deleteConnection(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &) { return error(r, 404, textsFor(r.acceptLanguage).serverErrNoConnection()); });
}

ApiReply Api::chat(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &) { return error(r, 501, textsFor(r.acceptLanguage).serverErrChat()); });
}

ApiReply Api::avatar(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &) { return error(r, 501, textsFor(r.acceptLanguage).serverErrAvatar()); });
}

ApiReply Api::quotaFull(const ApiRequest &r) const
{
    return error(r, 413, quotaText(textsFor(r.acceptLanguage)));
}

QString Api::quotaText(const AppLocalizations &t) const
{
    return t.serverQuotaFull(static_cast<int>(options.quota.rows), static_cast<int>(options.quota.bytes / (1024 * 1024)));
}

ApiReply Api::importCsv(const ApiRequest &r)
{
    return signedIn(r, [&](const Caller &caller) {
        const AppLocalizations &t = textsFor(r.acceptLanguage);
        const std::optional<Json> body = parseJson(r.body);
        const Json *sent = listIn(body, "files");
        if (!sent)
            return error(r, 400, t.serverErrNotJson());
        std::vector<CsvImport::File> files;
        for (const Json &f : *sent) {
            if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("csv")
                || !f["csv"].is_string())
                return error(r, 400, t.serverErrNotJson());
            files.push_back(CsvImport::File{jsonString(f["name"]), jsonString(f["csv"])});
        }
        const bool dryRun = field(r.query, QStringLiteral("dry_run")) == QLatin1String("1");
        CsvImport import(store, caller.account.id, t, [this] { return clock.nowMs(); });
        CsvImport::Outcome outcome = import.plan(files, options.quota);
        ApiReply out;
        if (outcome.errors.isEmpty() && !dryRun && !outcome.rows.empty()) {
            const PushResult written = store.push(caller.account.id, QString(), outcome.rows, options.quota);
            if (written.overQuota) {
                outcome.overQuota = true;
                outcome.errors << quotaText(t);
            } else if (!written.changed.empty()) {
                // Every device, the importing one too, pulls what came in.
                out.live.push_back(Change{Change::Kind::rows, caller.account.id, QString()});
            }
        }
        Json answer = outcome.answer();
        if (!outcome.errors.isEmpty())
            answer["error"] = outcome.errors.first().toStdString();
        out.status = outcome.errors.isEmpty() ? 200 : outcome.overQuota ? 413 : 400;
        out.body = dumpJson(answer);
        return out;
    });
}

ApiReply Api::page(const ApiRequest &, int status, const QString &html) const
{
    ApiReply out;
    out.status = status;
    out.type = "text/html; charset=utf-8";
    out.body = html.toUtf8();
    // No script runs, no frame holds the page, and nothing of it is kept.
    out.headers = {{"Cache-Control", "no-store"},
                   {"Content-Security-Policy",
                    "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' http://127.0.0.1:*; "
                    "frame-ancestors 'none'; base-uri 'none'"},
                   {"X-Frame-Options", "DENY"},
                   {"X-Content-Type-Options", "nosniff"},
                   // Same-origin: the form's POST carries this page's Origin, and
                   // nothing of the page goes on to the app's callback.
                   {"Referrer-Policy", "same-origin"}};
    return out;
}

ApiReply Api::signInForm(const ApiRequest &r, const Link &link, const QString &formToken, const QString &email,
                         const QString &message, bool limits) const
{
    const QString html = SignInPage::form(textsFor(link.lang, r.acceptLanguage),
                                          {link.port, link.name, link.state, link.challenge, link.lang, formToken},
                                          {email, message, link.create, options.openRegistration, limits},
                                          {kFailuresPerAccount, kFailuresPerAddress, kPauseMinutes, kMinPasswordChars});
    return page(r, 200, html);
}

bool Api::sameOrigin(const ApiRequest &r) const
{
    // A browser names where a POST came from in Origin, or at least in
    // Referer; a form with neither is not taken on trust.
    const QByteArray from = !r.origin.isEmpty() ? r.origin : r.referer;
    const QString host = hostOf(from);
    if (host.isEmpty())
        return false;
    // Behind a proxy the browser asked for the proxy's host.
    for (const QByteArray &asked : {r.host, r.forwardedHost}) {
        const QString a = askedHost(asked);
        if (!a.isEmpty() && a.compare(host, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

ApiReply Api::signInPage(const ApiRequest &r)
{
    // The link's query is read as a form is: "+" is a space, as the app and browsers may encode it.
    const Link link = Link::of(form(r.query.query(QUrl::FullyEncoded).toUtf8()));
    if (!link.valid())
        return page(r, 400, SignInPage::badLink(textsFor(link.lang, r.acceptLanguage)));
    return freshForm(r, link, QString());
}

ApiReply Api::freshForm(const ApiRequest &r, const Link &link, const QString &message) const
{
    // The form comes back with this token, and the browser with it in a
    // cookie only this server's pages see: a page elsewhere can send neither.
    const QByteArray token = credentials::newToken();
    ApiReply out = signInForm(r, link, QString::fromLatin1(token), QString(), message);
    out.headers.emplace_back("Set-Cookie", formCookieName(link.state) + '=' + token
                                               + "; Max-Age=3600; Path=/; HttpOnly; SameSite=Strict");
    return out;
}

ApiReply Api::signIn(const ApiRequest &r)
{
    const QUrlQuery f = form(r.body);
    const Link link = Link::of(f);
    const QString formToken = field(f, QStringLiteral("form"));
    const QString typed = field(f, QStringLiteral("email")).trimmed().left(254);
    const QString password = field(f, QStringLiteral("password"));
    const bool create = link.create && options.openRegistration;
    const AppLocalizations &t = textsFor(link.lang, r.acceptLanguage);
    if (!link.valid())
        return page(r, 400, SignInPage::badLink(t));
    const QByteArray cookie = cookieValue(r.cookie, formCookieName(link.state));
    if (!sameOrigin(r) || formToken.isEmpty() || !sameText(cookie, formToken.toLatin1()))
        return page(r, 403, SignInPage::refused(t));

    const qint64 now = clock.nowMs();
    // A failure counts for the whole pause and no longer.
    const qint64 since = now - kPauseMinutes * kMinuteMs + 1;
    const AccountEmail typedEmail = AccountEmail::of(typed);
    const QString email = typedEmail.normal;
    std::optional<Account> account;

    if (!email.isEmpty() && !typedEmail.safe) // says nothing of any account: refused unchecked
        return signInForm(r, link, formToken, typed, t.serverEmailUnsafe());
    if (create) {
        auto again = [&](const QString &message) { return signInForm(r, link, formToken, typed, message); };
        if (email.isEmpty())
            return again(t.serverCreateBadEmail());
        if (password.size() < kMinPasswordChars)
            return again(t.serverPasswordShort(kMinPasswordChars));
        // Every try counts, a taken e-mail's too: the answer tells whether an
        // e-mail has an account, so asking goes no faster than the limit.
        const std::vector<TryLimit> limits = created(r.address, now - 60 * kMinuteMs);
        // A sender already paused is told so for the cost of a read.
        if (!store.underLimits(limits) || !store.countTry(limits, now))
            return again(t.serverCreatePaused());
        if (store.accountByEmail(email))
            return again(t.serverCreateTaken());
        // Turned away as busy, the try still counts: coming back at once costs the sender.
        const std::optional<HashGate::Pass> pass = hashes->enter();
        if (!pass)
            return busyForm(r, link, formToken, typed);
        account = store.createAccount(email, credentials::hashPassword(password), now);
        if (!account)
            return again(t.serverCreateTaken());
    } else {
        auto again = [&](const QString &message) { return signInForm(r, link, formToken, typed, message, true); };
        if (!email.isEmpty())
            account = store.accountByEmail(email);
        const std::vector<TryLimit> sender = address(r.address, since);
        std::vector<TryLimit> limits = sender;
        // An e-mail without an account pauses as one with an account does, so the pause tells nothing.
        std::optional<TryLimit> of;
        if (account)
            of = TryLimit{server::account(account->id), kFailuresPerAccount, since};
        else if (!email.isEmpty())
            of = TryLimit{QStringLiteral("email:") + email, kFailuresPerAccount, since};
        if (of)
            limits.push_back(*of);
        // A paused account or sender is not even checked, and is told so for
        // the cost of a read: tries past a limit write nothing.
        if (!store.underLimits(limits))
            return again(t.serverSignInPaused(kPauseMinutes));
        const std::optional<HashGate::Pass> pass = hashes->enter();
        if (!pass) {
            // Turned away unchecked: no try at the account, whose owner may be
            // anyone, but one of the sender's, so that coming back at once costs it.
            store.countTry(sender, now);
            return busyForm(r, link, formToken, typed);
        }
        // The try counts before its password is checked, so guessing goes no
        // faster than the limit, however many tries are sent at once.
        if (!store.countTry(limits, now))
            return again(t.serverSignInPaused(kPauseMinutes));
        if (!credentials::passwordMatches(account ? account->passwordHash : QByteArray(), password))
            return again(t.serverSignInWrong());
        store.clearFailures(server::account(account->id));
        for (const TryLimit &l : sender)
            store.uncountTry(l.key, now);
    }

    // The browser carries only a code back, never the token: it stays in the
    // history, but it is good once, for a minute, and only with the app's verifier.
    const QByteArray code = credentials::newToken();
    if (!codes->put(code, Codes::Pending{account->id, link.name, link.state, link.challenge, link.port.toInt(), now + kCodeMs},
                    now))
        return busyForm(r, link, formToken, typed);
    // Back to the app on this machine, and nowhere else, whatever the form held.
    const QByteArray location = "http://127.0.0.1:" + QByteArray::number(link.port.toInt()) + "/callback?code=" + code
                                + "&state=" + QUrl::toPercentEncoding(link.state);
    ApiReply out = page(r, 303, QString());
    out.headers.emplace_back("Location", location);
    // The form is done with: a second POST of it is refused.
    out.headers.emplace_back("Set-Cookie", formCookieName(link.state) + "=; Max-Age=0; Path=/; HttpOnly; SameSite=Strict");
    out.account = account->id;
    return out;
}

ApiReply Api::exchange(const ApiRequest &r)
{
    const AppLocalizations &t = textsFor(r.acceptLanguage);
    const std::optional<Json> body = parseJson(r.body);
    const auto text = [&](const char *key) {
        if (!body || !body->is_object() || !body->contains(key) || !(*body)[key].is_string())
            return QString();
        return jsonString((*body)[key]);
    };
    const QString code = text("code");
    const QString verifier = text("code_verifier");
    const QString state = text("state");
    const QString redirect = text("redirect_uri");
    if (code.isEmpty() || code.size() > 256)
        return error(r, 400, t.serverCodeRefused());
    const std::optional<Codes::Pending> p = codes->take(code.toLatin1(), clock.nowMs());
    if (!p || !pkceText(verifier) || !sameText(s256(verifier).toLatin1(), p->challenge.toLatin1())
        || state != p->state || redirect != QStringLiteral("http://127.0.0.1:%1/callback").arg(p->port))
        return error(r, 400, t.serverCodeRefused());
    const std::optional<Account> owner = store.account(p->account);
    if (!owner) // removed in the minute since
        return error(r, 400, t.serverCodeRefused());
    const qint64 now = clock.nowMs();
    const QByteArray token = credentials::newToken();
    store.addDevice(Device{credentials::newDeviceId(), owner->id, p->name, now, now}, credentials::tokenHash(token));
    ApiReply out = json(r, 200, dumpJson(Json{{"token", token.toStdString()}}));
    out.account = owner->id;
    return out;
}

ApiReply Api::home(const ApiRequest &r)
{
    // A person's browser gets a page; a program, the JSON every other unknown call gets.
    if (!r.accept.contains("text/html"))
        return notFound(r);
    return page(r, 200, SignInPage::home(textsFor(r.acceptLanguage)));
}

} // namespace ovrin::server
