#include "server.h"

#include "core/clock.h"
#include "server/call_pool.h"
#include "server/live_hub.h"
#include "server/peer_address.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <optional>
#include <sys/resource.h>
#include <thread>
#include <unordered_map>

namespace ovrin::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using Ms = std::chrono::milliseconds;

namespace {

using Call = ApiReply (Api::*)(const ApiRequest &);

struct Route
{
    Call call = &Api::notFound;
    QString arg;
};

Route route(http::verb method, const QString &path)
{
    using V = http::verb;
    const auto is = [&](const char *p) { return path == QLatin1String(p); };
    // The path's one variable part after `prefix`: one segment, not empty.
    const auto tail = [&](const char *prefix, QString &arg) {
        const QLatin1String p(prefix);
        if (!path.startsWith(p) || path.size() == p.size() || path.indexOf(u'/', p.size()) >= 0)
            return false;
        arg = path.mid(p.size());
        return true;
    };
    const bool known = method != V::unknown;
    QString arg;
    if (is("/v1/sync") && method == V::post)
        return {&Api::push, {}};
    if (is("/v1/sync") && method == V::get)
        return {&Api::pull, {}};
    if (is("/v1/me") && method == V::get)
        return {&Api::me, {}};
    if (is("/v1/tokens") && method == V::get)
        return {&Api::tokens, {}};
    if (method == V::delete_ && tail("/v1/tokens/", arg))
        return {&Api::deleteToken, arg};
    if (is("/v1/account") && method == V::delete_)
        return {&Api::deleteAccount, {}};
    if (is("/v1/connections") && method == V::get)
        return {&Api::connections, {}};
    if (method == V::delete_ && tail("/v1/connections/", arg))
        return {&Api::deleteConnection, arg};
    if (is("/v1/import") && method == V::post)
        return {&Api::importCsv, {}};
    if (known && (is("/v1/chat") || is("/v1/chat/undo")))
        return {&Api::chat, {}};
    if (known && (is("/v1/avatar") || is("/v1/avatar/info")))
        return {&Api::avatar, {}};
    if (is("/auth/app") && method == V::get)
        return {&Api::signInPage, {}};
    if (is("/auth/app") && method == V::post)
        return {&Api::signIn, {}};
    if (is("/v1/auth/token") && method == V::post)
        return {&Api::exchange, {}};
    if (is("/") && method == V::get)
        return {&Api::home, {}};
    return {};
}

QByteArray bytes(beast::string_view s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool httpError(const beast::error_code &ec)
{
    return ec.category() == http::make_error_code(http::error::end_of_stream).category();
}

// A path as the log shows it: what could end the line, start a fake one or
// reach the terminal reading the log is escaped.
QString printable(const QString &path)
{
    QString out;
    for (const QChar c : path.left(200)) {
        const QChar::Category kind = c.category();
        if (c == u'\\' || c == u'"' || kind == QChar::Other_Control || kind == QChar::Other_Format
            || kind == QChar::Separator_Line || kind == QChar::Separator_Paragraph)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A request's target as a URL. An encoded slash stays one: it is part of a
// path segment, never a step between segments, so it must not reach a route.
QUrl targetUrl(beast::string_view target)
{
    QByteArray t = bytes(target);
    qsizetype end = t.indexOf('?');
    if (end < 0)
        end = t.size();
    QByteArray path = t.left(end);
    path.replace("%2F", "%252F").replace("%2f", "%252f");
    return QUrl::fromEncoded(path + t.mid(end));
}

// Transfer codings as this server reads them: chunked alone (RFC 9112, 6.1).
// 400 for a list that leaves the length unknown, 501 for a coding it cannot undo, else 0.
int codingsRefusal(const http::fields &fields)
{
    int chunked = 0;
    int others = 0;
    for (const auto &field : fields) {
        if (field.name() != http::field::transfer_encoding)
            continue;
        for (const auto &coding : http::token_list(field.value())) {
            if (beast::iequals(coding, "chunked"))
                ++chunked;
            else
                ++others;
        }
    }
    if (chunked > 1)
        return 400;
    return others > 0 ? 501 : 0;
}

// Time for `size` bytes to cross at the slowest rate still taken, on top of `base`.
Ms allowance(qint64 base, std::uint64_t size, qint64 perSecond)
{
    return Ms(base + static_cast<qint64>(size * 1000 / static_cast<std::uint64_t>(std::max<qint64>(1, perSecond))));
}

} // namespace

// What the engine knows of each connection: enough to end it on shutdown.
class Connection : public std::enable_shared_from_this<Connection>
{
public:
    virtual ~Connection() = default;
    // Ends the connection: at once when `force`, else as soon as no request is under way.
    virtual void stop(bool force) = 0;
};

class Slot;

struct Server::Engine
{
    Engine(Server &owner, Storage &store, Clock &clock, ServerOptions options);
    ~Engine();

    bool open(QString &why);
    void accept();
    void admit(tcp::socket socket);
    void enter(Connection *c);
    void leave(Connection *c);
    // A connection's place in the caps (Slot's), under `lock`.
    void release(Slot &slot);
    bool toLive(Slot &slot);
    // A request connection's counts given back; the lock is held.
    void uncountRequest(const Slot &slot);
    void signedIn(Slot &slot);
    // Whether every network of `slot` has a place left, under `lock`.
    bool networksHaveRoom(const std::vector<std::string> &networks) const;
    // Whether a new TLS handshake from these networks keeps within their rates;
    // one is counted when `take`. Under `lock`.
    bool handshakeRoom(const std::vector<std::string> &networks, qint64 now, bool take);
    // Takes `bytes` of the memory `held` may hold up to `cap`; false, taking none, past it.
    static bool take(std::atomic<qint64> &held, qint64 bytes, qint64 cap);
    // The same for a body of `account`, within its share too.
    bool takeBody(qint64 account, qint64 bytes);
    void releaseBody(qint64 account, qint64 bytes);
    // Hands the heap's free pages back to the system soon after large blocks were freed.
    void giveBack();
    int connections();
    void stopAll(bool force);
    void log(const QString &address, const QByteArray &method, const QString &path, int status, qint64 started,
             qint64 in, qint64 out, qint64 account, const QString &fault = {});
    void toOwner(std::function<void(Server &)> f);
    QString clientAddress(const QString &peer, beast::string_view forwarded) const;
    // Runs `work` on a worker, then `done` with its reply on `executor`; false when the workers are all busy.
    template<class Executor>
    bool run(std::function<ApiReply()> work, Executor executor, std::function<void(ApiReply)> done);
    // Runs `work` on a worker, which hands on its reply then or later from any
    // thread (a push waiting for its commit holds no worker); `done` gets it on
    // `executor`, and `counted` is taken down by one. False when the workers are all busy.
    template<class Executor>
    bool runLater(std::function<void(std::function<void(ApiReply)>)> work, Executor executor,
                  std::function<void(ApiReply)> done, std::atomic<int> *counted = nullptr);
    // A call's reply is on its way: one call fewer in flight.
    void landed();

    Server &owner;
    Storage &store;
    Clock &clock;
    ServerOptions options;
    Api api;
    LiveHub hub;
    CallPool pool;
    std::atomic<bool> stopping{false};
    std::atomic<bool> dying{false};
    std::atomic<int> inFlight{0};
    std::atomic<int> pushes{0};      // pushes read and not yet answered
    std::atomic<qint64> answersHeld{0};
    std::mutex flightLock;
    std::condition_variable allLanded;

    std::mutex bodyLock;
    qint64 bodiesHeld = 0;
    std::unordered_map<qint64, qint64> bodiesOf; // by account

    // The caps, as the descriptor limit leaves them.
    int capacity = 1;                // connections for requests
    int liveCapacity = 1;
    int anonymousCapacity = 1;       // of the connections, those not kept for devices
    std::array<int, 3> networkCaps{}; // an address or /64, a /56, a /48

    std::mutex lock;
    int total = 0;                   // connections for requests
    int anonymous = 0;               // of them, those that showed no device's token
    int liveTotal = 0;
    std::unordered_map<std::string, int> perNetwork;
    struct Bucket
    {
        double tokens = 0;
        qint64 at = 0;
    };
    std::unordered_map<std::string, Bucket> handshakeBuckets;
    qint64 bucketsSwept = 0;
    std::unordered_map<Connection *, std::weak_ptr<Connection>> held;

    // Declared after what the connections use, so that it goes first: its
    // pending handlers hold the connections.
    std::optional<ssl::context> tls;
    // TLS handshakes run their crypto here, on a thread of their own: a flood
    // of them then takes that thread, not the ones every request needs. Their
    // sockets are the main context's, so this one is emptied before that ends.
    net::io_context handshakes;
    net::executor_work_guard<net::io_context::executor_type> handshakeWork;
    net::io_context ioc;
    net::executor_work_guard<net::io_context::executor_type> work;
    net::strand<net::io_context::executor_type> acceptStrand;
    tcp::acceptor acceptor;
    net::steady_timer retry;
    net::steady_timer trim;
    std::vector<std::thread> threads;
};

namespace {

using Engine = Server::Engine;

} // namespace

// A connection's place in the caps: held from accept to close, whatever the
// connection becomes; a live socket's in the live sockets' cap.
class Slot
{
public:
    Slot(Engine &e, std::string address, std::vector<std::string> networks, bool counted, bool probation)
        : e(&e), address(std::move(address)), networks(std::move(networks)), counted(counted), probation(probation)
    {
    }
    Slot(Slot &&o) noexcept
        : e(std::exchange(o.e, nullptr)), address(std::move(o.address)), networks(std::move(o.networks)),
          counted(o.counted), probation(o.probation), device(o.device), live(o.live)
    {
    }
    Slot &operator=(Slot &&) = delete;
    ~Slot()
    {
        if (e)
            e->release(*this);
    }
    const std::string &peer() const { return address; }
    // Taken once the devices' share was all that was left: served only for a device.
    bool mustSignIn() const { return probation && !device; }
    // A device's token was shown on this connection.
    void signedIn() { e->signedIn(*this); }
    // Leaves the connections for the live sockets; false, unchanged, when those are full.
    bool toLive() { return e->toLive(*this); }

private:
    friend struct Server::Engine;
    Engine *e;
    std::string address;
    std::vector<std::string> networks; // narrowest first, as the caps count it
    bool counted;
    bool probation;
    bool device = false;
    bool live = false;
};

namespace {

// A live socket over WebSocket: the hub queues its messages, pings and
// closes, which go out one at a time; what the app sends is read and dropped.
template<class Ws>
class LiveSession : public Connection, public LiveSocket
{
public:
    LiveSession(Engine &e, Slot slot, Ws ws, qint64 account, QString device)
        : e(e), slot(std::move(slot)), ws(std::move(ws)), account(account), device(std::move(device))
    {
    }
    ~LiveSession() override { e.leave(this); }

    void start(http::request<http::empty_body> request)
    {
        e.enter(this);
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout t{};
        t.handshake_timeout = Ms(e.options.limits.handshakeMs);
        t.idle_timeout = websocket::stream_base::none(); // the hub's pings find a socket that is gone
        t.keep_alive_pings = false;
        ws.set_option(t);
        ws.read_message_max(LiveHub::kMaxMessageBytes);
        ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::pong)
                e.hub.pong(this);
            else if (kind == websocket::frame_type::close && ws.reason().code > kLastCloseCode)
                refuseClose();
        });
        ws.async_accept(request, [me = self()](beast::error_code ec) { me->accepted(ec); });
    }

    void send(const std::string &text) override { queue(Op{Op::say, text, 0}); }
    void ping() override { queue(Op{Op::ping, {}, 0}); }
    void close(int code, const std::string &reason) override { queue(Op{Op::close, reason, code}); }
    void abort() override
    {
        net::post(ws.get_executor(), [me = self()] { beast::get_lowest_layer(me->ws).close(); });
    }
    void stop(bool force) override
    {
        if (force)
            abort();
        else
            close(LiveHub::kGoingAway, "server stopping");
    }

private:
    struct Op
    {
        enum Kind { say, ping, close } kind;
        std::string text;
        int code;
    };

    std::shared_ptr<LiveSession> self() { return std::static_pointer_cast<LiveSession>(shared_from_this()); }

    // No close code past 4999 exists (RFC 6455, 7.4), yet Beast would echo
    // one: such a close fails the connection, as any malformed frame does.
    static constexpr std::uint16_t kLastCloseCode = 4999;
    void refuseClose()
    {
        if (writing || closing) // a frame half out: no room for another
            return beast::get_lowest_layer(ws).close();
        closing = true;
        ops.clear();
        ws.async_close(websocket::close_code::protocol_error, [](beast::error_code) {});
    }

    void accepted(beast::error_code ec)
    {
        if (ec)
            return;
        if (!e.hub.add(self(), account, device)) {
            // Filled up since the upgrade was let through.
            queue(Op{Op::close, "too many live sockets", LiveHub::kTryAgainLater});
        } else {
            added = true;
        }
        read();
    }

    void read()
    {
        ws.async_read(in, [me = self()](beast::error_code ec, std::size_t) {
            if (ec) {
                if (me->added)
                    me->e.hub.drop(me.get());
                me->added = false;
                return;
            }
            me->in.consume(me->in.size());
            me->read();
        });
    }

    void queue(Op op)
    {
        net::post(ws.get_executor(), [me = self(), op = std::move(op)]() mutable {
            if (me->closing)
                return;
            me->closing = op.kind == Op::close;
            me->ops.push_back(std::move(op));
            if (!me->writing)
                me->next();
        });
    }

    void next()
    {
        if (ops.empty()) {
            writing = false;
            return;
        }
        writing = true;
        Op op = std::move(ops.front());
        ops.pop_front();
        auto then = [me = self()](beast::error_code ec, std::size_t = 0) {
            if (!ec)
                me->next();
        };
        switch (op.kind) {
        case Op::say:
            out = std::move(op.text);
            ws.text(true);
            ws.async_write(net::buffer(out), then);
            break;
        case Op::ping:
            ws.async_ping({}, [then](beast::error_code ec) { then(ec); });
            break;
        case Op::close:
            ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(op.code), op.text),
                           [](beast::error_code) {});
            break;
        }
    }

    Engine &e;
    Slot slot;
    Ws ws;
    qint64 account;
    QString device;
    beast::flat_buffer in;
    std::string out;
    std::deque<Op> ops;
    bool writing = false;
    bool closing = false;
    bool added = false;
};

// One HTTP connection: a request is read, its head first, within the
// limits; the call runs on a worker; its answer goes out; only then is the
// next request read, so answers keep the order of their requests.
template<class Derived>
class HttpSession : public Connection
{
public:
    HttpSession(Engine &e, Slot slot) : e(e), slot(std::move(slot)), buffer(e.options.limits.headerBytes + 64 * 1024) {}
    ~HttpSession() override
    {
        e.leave(this);
        e.releaseBody(bodyAccount, bodyTaken);
        e.answersHeld -= answerTaken;
    }

    void stop(bool force) override
    {
        net::post(derived().stream().get_executor(), [me = self(), force] {
            if (force || !me->busy)
                me->lowest().close();
        });
    }

protected:
    Derived &derived() { return static_cast<Derived &>(*this); }
    std::shared_ptr<Derived> self() { return std::static_pointer_cast<Derived>(shared_from_this()); }
    beast::tcp_stream &lowest() { return beast::get_lowest_layer(derived().stream()); }

    void begin()
    {
        e.enter(this);
        next();
    }

    void next()
    {
        busy = false;
        if (e.stopping)
            return derived().finish();
        head.emplace();
        head->header_limit(static_cast<std::uint32_t>(e.options.limits.headerBytes));
        // The body's cap is the call's own, set once the head names the call.
        head->body_limit(std::numeric_limits<std::uint64_t>::max());
        if (buffer.size() > 0)
            return readHead();
        // Nothing of a request yet: a kept connection has the idle time, a
        // new one only the head's, so that silent connections hold no place for long.
        lowest().expires_after(Ms(answered ? e.options.limits.idleMs : e.options.limits.headerMs));
        derived().stream().async_read_some(buffer.prepare(4096), [me = self()](beast::error_code ec, std::size_t n) {
            me->buffer.commit(n);
            if (!ec)
                me->readHead();
        });
    }

    void readHead()
    {
        lowest().expires_after(Ms(e.options.limits.headerMs));
        http::async_read_header(derived().stream(), buffer, *head,
                                [me = self()](beast::error_code ec, std::size_t) { me->onHead(ec); });
    }

    void onHead(beast::error_code ec)
    {
        started = e.clock.nowMs();
        if (ec == http::error::header_limit)
            return refuse(431);
        if (ec == http::error::end_of_stream || (ec && !httpError(ec)))
            return; // the client left, or took too long
        if (ec)
            return refuse(400);
        busy = true;
        const auto &req = head->get();
        const QUrl url = targetUrl(req.target());
        path = url.path();
        method = bytes(req.method_string());
        version = req.version();
        keepAlive = req.keep_alive();
        // One way to tell a body's length, or the request could be read two ways (RFC 9112, 6.3).
        const bool lengthGiven = req.count(http::field::content_length) > 0;
        const bool encoded = req.count(http::field::transfer_encoding) > 0;
        if ((lengthGiven && encoded) || (encoded && !head->chunked()) || (version != 10 && version != 11))
            return refuse(400);
        // One Host, which HTTP/1.1 must send (RFC 9112, 3.2); a fragment is the browser's own, never sent.
        const std::size_t hosts = req.count(http::field::host);
        if (hosts > 1 || (hosts == 0 && version == 11) || req.target().find('#') != beast::string_view::npos)
            return refuse(400);
        if (const int refusal = encoded ? codingsRefusal(req.base()) : 0)
            return refuse(refusal);

        if (websocket::is_upgrade(req))
            return upgrade();
        const qsizetype cap = Api::bodyCap(path);
        const boost::optional<std::uint64_t> length = head->content_length();
        if (length && *length > static_cast<std::uint64_t>(cap)) {
            toDrop = std::min<std::uint64_t>(*length, kMostDropped);
            return refuse(413, cap);
        }
        authorization = bytes(req[http::field::authorization]);
        // A connection in the devices' share is served for a device only.
        if (slot.mustSignIn())
            return signInFirst(url, length, true);
        // A call that may carry megabytes is read only for a signed-in device:
        // anyone else could make every connection hold a push's worth.
        const bool large = head->chunked() || (length && *length > static_cast<std::uint64_t>(Api::kMaxOtherBytes));
        if (large && cap > Api::kMaxOtherBytes && (proven.isEmpty() || authorization != proven))
            return signInFirst(url, length, false);
        readBody(url, length);
    }

    // The request's token is looked up before its body is read; for none,
    // the request is answered unread: 401, or 503 where the connection was
    // let in only for a device.
    void signInFirst(const QUrl &url, boost::optional<std::uint64_t> length, bool devicesOnly)
    {
        address = e.clientAddress(QString::fromStdString(slot.peer()), head->get()["x-forwarded-for"]);
        in = 0;
        ApiRequest r;
        r.acceptLanguage = bytes(head->get()[http::field::accept_language]);
        lowest().expires_after(Ms(e.options.limits.headerMs));
        Engine &engine = e;
        auto known = std::make_shared<qint64>(0);
        const bool taken = e.run(
            [&engine, known, r, devicesOnly, authorization = authorization] {
                try {
                    const std::optional<Device> device = engine.api.deviceFor(authorization);
                    *known = device ? device->account : 0;
                    return device ? ApiReply{} : devicesOnly ? fullReply() : engine.api.unauthorized(r);
                } catch (const std::exception &x) {
                    return engine.api.failed(r, QString::fromUtf8(x.what()));
                }
            },
            derived().stream().get_executor(), [me = self(), known, url, length](ApiReply reply) {
                if (*known != 0) {
                    me->signedInAs(*known);
                    return me->readBody(url, length);
                }
                me->refuseUnread(reply, length);
            });
        if (!taken)
            refuseUnread(busyReply(), length);
    }

    // Answered before the body is read: the connection ends.
    void refuseUnread(const ApiReply &reply, boost::optional<std::uint64_t> length)
    {
        keepAlive = false;
        toDrop = length ? std::min<std::uint64_t>(*length, kMostDropped) : 0;
        answer(reply);
    }

    // The connection's requests are a device's of `account`.
    void signedInAs(qint64 account)
    {
        proven = authorization;
        provenAccount = account;
        slot.signedIn();
    }

    void readBody(const QUrl &url, boost::optional<std::uint64_t> length)
    {
        const qsizetype cap = Api::bodyCap(path);
        // A large body is held from its head to its answer: so many at once,
        // however many connections, and one account no more than its share.
        // Only a signed-in device gets here with one.
        const auto expected = head->chunked() ? qint64(cap) : static_cast<qint64>(length.value_or(0));
        if (expected > Api::kMaxOtherBytes) {
            if (!e.takeBody(provenAccount, expected))
                return refuseUnread(busyReply(), length);
            bodyTaken = expected;
            bodyAccount = provenAccount;
        }
        // What the head said, apart: fields in a chunked body's trailer are
        // the body's, never the request's (RFC 9110, 6.5.1).
        asked = head->get().base();
        body.emplace(std::move(*head));
        body->body_limit(static_cast<std::uint64_t>(cap));
        readBy = std::chrono::steady_clock::now()
                 + allowance(e.options.limits.bodyMs, length.value_or(static_cast<std::uint64_t>(cap)),
                             e.options.limits.bodyBytesPerSecond);
        if (body->is_done())
            return onBody({}, url);
        auto read = [me = self(), url] { me->readSome(url); };
        if (beast::iequals(body->get()[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            net::async_write(derived().stream(), net::buffer(kContinue), [me = self(), read](beast::error_code ec, std::size_t) {
                if (!ec)
                    read();
            });
            return;
        }
        read();
    }

    // The body comes in piece by piece, each within the stall limit, the
    // whole within its allowance: a sender that stops lets its place go.
    void readSome(const QUrl &url)
    {
        const auto left = std::chrono::duration_cast<Ms>(readBy - std::chrono::steady_clock::now());
        lowest().expires_after(std::clamp(left, Ms(1), Ms(e.options.limits.stallMs)));
        http::async_read_some(derived().stream(), buffer, *body, [me = self(), url](beast::error_code ec, std::size_t) {
            if (!ec && !me->body->is_done())
                return me->readSome(url);
            me->onBody(ec, url);
        });
    }

    void onBody(beast::error_code ec, const QUrl &url)
    {
        if (ec == http::error::body_limit)
            return refuse(413, Api::bodyCap(path));
        if (ec && httpError(ec) && ec != http::error::end_of_stream && ec != http::error::partial_message)
            return refuse(400);
        if (ec)
            return;
        auto &req = body->get();
        const http::request_header<> &fields = *asked;
        ApiRequest r;
        r.method = method;
        r.path = path;
        r.query = QUrlQuery(url);
        r.authorization = bytes(fields[http::field::authorization]);
        r.contentType = bytes(fields[http::field::content_type]);
        r.acceptLanguage = bytes(fields[http::field::accept_language]);
        r.accept = bytes(fields[http::field::accept]);
        r.origin = bytes(fields[http::field::origin]);
        r.referer = bytes(fields[http::field::referer]);
        r.host = bytes(fields[http::field::host]);
        r.forwardedHost = bytes(fields["x-forwarded-host"]);
        r.cookie = bytes(fields[http::field::cookie]);
        r.body = QByteArray(req.body().data(), static_cast<qsizetype>(req.body().size()));
        r.address = e.clientAddress(QString::fromStdString(slot.peer()), fields["x-forwarded-for"]);
        address = r.address;
        in = r.body.size();
        const Route to = route(fields.method(), path);
        r.arg = to.arg;
        body.reset();
        asked.reset();
        if (e.stopping)
            return answer(ApiReply{503});
        // A person at the sign-in page turned away is shown the page again, so
        // the request is kept for that; a sign-in form is small.
        std::optional<ApiRequest> kept;
        if (path == QLatin1String("/auth/app"))
            kept = r;
        Engine &engine = e;
        if (to.call == static_cast<Call>(&Api::pull)) {
            // The page counts against the memory for answers before it is read:
            // a pull that finds none left is turned away before it costs any.
            if (!Engine::take(e.answersHeld, Api::kPullHoldBytes, e.options.limits.answerBytes))
                return answer(busyReply());
            answerTaken = Api::kPullHoldBytes;
        }
        if (to.call == static_cast<Call>(&Api::push)) {
            // Counted from here to its answer: a push waiting for its commit holds no worker.
            if (++e.pushes > e.options.limits.pushesInFlight) {
                --e.pushes;
                return answer(busyReply());
            }
            const bool taken = e.runLater(
                [&engine, r = std::move(r)](std::function<void(ApiReply)> reply) { engine.api.push(r, std::move(reply)); },
                derived().stream().get_executor(), [me = self()](ApiReply reply) { me->answer(reply); }, &e.pushes);
            if (!taken) {
                --e.pushes;
                answer(busyReply());
            }
            return;
        }
        const bool taken = e.run(
            [&engine, r = std::move(r), call = to.call] {
                try {
                    return (engine.api.*call)(r);
                } catch (const std::exception &x) {
                    return engine.api.failed(r, QString::fromUtf8(x.what()));
                }
            },
            derived().stream().get_executor(), [me = self()](ApiReply reply) { me->answer(reply); });
        if (!taken)
            answer(kept ? e.api.busy(*kept) : busyReply());
    }

    // A WebSocket upgrade: only a device signed in may have a live socket.
    void upgrade()
    {
        address = e.clientAddress(QString::fromStdString(slot.peer()), head->get()["x-forwarded-for"]);
        ApiRequest r;
        r.acceptLanguage = bytes(head->get()[http::field::accept_language]);
        if (head->get().method() != http::verb::get || path != QLatin1String("/v1/sync/live")) {
            keepAlive = false;
            return answer(e.api.notFound(r));
        }
        if (e.stopping)
            return answer(ApiReply{503});
        Engine &engine = e;
        auto device = std::make_shared<std::optional<Device>>();
        const bool taken = e.run(
            [&engine, device, r, authorization = bytes(head->get()[http::field::authorization])] {
                try {
                    *device = engine.api.deviceFor(authorization);
                    return *device ? ApiReply{101} : engine.api.unauthorized(r);
                } catch (const std::exception &x) {
                    return engine.api.failed(r, QString::fromUtf8(x.what()));
                }
            },
            derived().stream().get_executor(), [me = self(), device](ApiReply reply) {
                if (reply.status != 101 || me->e.stopping) {
                    me->keepAlive = false;
                    return me->answer(reply.status == 101 ? ApiReply{503} : reply);
                }
                if (me->e.hub.full((*device)->account)) {
                    ApiReply full{429};
                    full.headers.emplace_back("Retry-After", "60");
                    me->keepAlive = false;
                    return me->answer(full);
                }
                // Out of the connections for requests, into the live sockets'.
                me->slot.signedIn();
                if (!me->slot.toLive()) {
                    ApiReply full{503};
                    full.headers.emplace_back("Retry-After", "60");
                    me->keepAlive = false;
                    return me->answer(full);
                }
                me->e.log(me->address, "GET", me->path, 101, me->started, 0, 0, (*device)->account);
                me->derived().becomeLive(me->head->release(), (*device)->account, (*device)->id);
            });
        if (!taken)
            answer(busyReply());
    }

    static ApiReply busyReply()
    {
        ApiReply busy{503};
        busy.headers.emplace_back("Retry-After", QByteArray::number(Api::kBusyRetrySeconds));
        return busy;
    }

    // No place for this connection: as a connection turned away at once hears it.
    static ApiReply fullReply()
    {
        ApiReply full{503};
        full.headers.emplace_back("Retry-After", QByteArray::number(kFullRetrySeconds));
        return full;
    }

    // A request refused while it arrived: answered, then the connection ends.
    void refuse(int status, qsizetype cap = 0)
    {
        busy = true;
        keepAlive = false;
        version = 11;
        ApiRequest r;
        if (asked) { // its body was under way
            r.acceptLanguage = bytes((*asked)[http::field::accept_language]);
        } else if (head && head->is_header_done()) {
            path = targetUrl(head->get().target()).path();
            method = bytes(head->get().method_string());
            r.acceptLanguage = bytes(head->get()[http::field::accept_language]);
        }
        r.path = path;
        answer(status == 413 ? e.api.tooLarge(r, cap) : ApiReply{status});
    }

    void answer(const ApiReply &given)
    {
        // The request's own body is gone by now, whatever became of it.
        e.releaseBody(bodyAccount, std::exchange(bodyTaken, 0));
        const ApiReply *reply = &given;
        ApiReply busyNow;
        const auto size = static_cast<qint64>(given.body.size());
        // What was held while the answer was made, no more than it came to.
        const qint64 reserved = std::exchange(answerTaken, 0);
        if (size > Api::kMaxOtherBytes && size <= reserved) {
            e.answersHeld -= reserved - size;
            answerTaken = size;
        } else if (size > Api::kMaxOtherBytes) {
            e.answersHeld -= reserved;
            // Held until its reader takes it: so much at once, however slow the readers.
            if (Engine::take(e.answersHeld, size, e.options.limits.answerBytes)) {
                answerTaken = size;
            } else {
                busyNow = busyReply();
                busyNow.account = given.account;
                busyNow.live = given.live;
                reply = &busyNow;
            }
        } else {
            e.answersHeld -= reserved;
        }
        const bool keep = keepAlive && !e.stopping;
        response.emplace(static_cast<http::status>(reply->status), version);
        auto &res = *response;
        if (!reply->body.isEmpty())
            res.set(http::field::content_type, beast::string_view(reply->type.constData(), reply->type.size()));
        for (const auto &[name, value] : reply->headers)
            res.set(beast::string_view(name.constData(), name.size()), beast::string_view(value.constData(), value.size()));
        // Sent from the reply's own bytes (shared, not copied): a pull page is megabytes.
        sentBody = reply->body;
        res.body() = http::span_body<const char>::value_type(sentBody.constData(), static_cast<std::size_t>(sentBody.size()));
        res.keep_alive(keep);
        res.prepare_payload();
        e.log(address.isEmpty() ? QString::fromStdString(slot.peer()) : address, method.isEmpty() ? QByteArray("-") : method,
              path, reply->status, started, in, reply->body.size(), reply->account, reply->fault);
        // A connection whose device has signed in may send large bodies without asking again.
        if (reply->account != 0)
            signedInAs(reply->account);
        answered = answered || keep;
        live = reply->live;
        sendBy = std::chrono::steady_clock::now()
                 + allowance(e.options.limits.writeMs, res.body().size(), e.options.limits.bodyBytesPerSecond);
        serializer.emplace(res);
        sendSome(keep);
    }

    // The answer goes out piece by piece, each within the stall limit, the
    // whole within its allowance: a reader that stops taking it lets it go.
    void sendSome(bool keep)
    {
        const auto left = std::chrono::duration_cast<Ms>(sendBy - std::chrono::steady_clock::now());
        lowest().expires_after(std::clamp(left, Ms(1), Ms(e.options.limits.stallMs)));
        http::async_write_some(derived().stream(), *serializer, [me = self(), keep](beast::error_code ec, std::size_t) {
            if (!ec && !me->serializer->is_done())
                return me->sendSome(keep);
            me->sent(ec, keep);
        });
    }

    void sent(beast::error_code ec, bool keep)
    {
        // The other devices hear of the change once its answer is out, and
        // whether or not it reached the client: the change is made either way.
        for (const Change &c : std::exchange(live, {}))
            e.hub.publish(c);
        // Only after megabytes: a trim walks the whole heap, and the pages it
        // hands back the next request faults in again.
        const bool large = in + answerTaken >= kTrimAfterBytes;
        serializer.reset();
        response.reset();
        sentBody.clear();
        e.answersHeld -= std::exchange(answerTaken, 0);
        if (large)
            e.giveBack();
        if (ec)
            return;
        if (keep)
            next();
        else if (toDrop > 0)
            dropBody();
        else
            derived().finish();
    }

    // A body refused unread is still on its way from a client that sends all
    // before it reads: taken and let go for a moment, so that the refusal is
    // not lost to a reset. Only a head's time, however long the body said it
    // was, so that a refusal holds no connection for long.
    void dropBody()
    {
        const std::uint64_t rest = toDrop > buffer.size() ? toDrop - buffer.size() : 0;
        buffer.consume(buffer.size());
        toDrop = rest;
        drained = 0;
        lowest().expires_after(Ms(e.options.limits.headerMs));
        dropMore();
    }

    void dropMore()
    {
        if (drained >= toDrop) {
            toDrop = 0;
            return derived().finish();
        }
        derived().stream().async_read_some(net::buffer(scratch), [me = self()](beast::error_code ec, std::size_t n) {
            me->drained += n;
            if (ec)
                return me->lowest().close();
            me->dropMore();
        });
    }

    // After the last answer: the sending side closes, and what the client
    // still sends is read and dropped for a moment, so the answer is not lost to a reset.
    void linger()
    {
        drained = 0;
        lowest().expires_after(Ms(std::min<qint64>(2000, e.options.limits.headerMs)));
        drain();
    }

    void drain()
    {
        derived().stream().async_read_some(net::buffer(scratch), [me = self()](beast::error_code ec, std::size_t n) {
            me->drained += n;
            if (ec || me->drained > 1024 * 1024)
                return me->lowest().close();
            me->drain();
        });
    }

    Engine &e;
    Slot slot;
    beast::flat_buffer buffer;

private:
    std::optional<http::request_parser<http::empty_body>> head;
    std::optional<http::request_parser<http::string_body>> body;
    std::optional<http::request_header<>> asked; // the head of a request whose body is read
    std::optional<http::response<http::span_body<const char>>> response;
    std::optional<http::serializer<false, http::span_body<const char>>> serializer;
    QByteArray sentBody;
    std::vector<Change> live;
    std::chrono::steady_clock::time_point sendBy;
    std::chrono::steady_clock::time_point readBy;
    qint64 bodyTaken = 0;    // of the engine's memory for bodies
    qint64 bodyAccount = 0;  // whose share it is of
    qint64 answerTaken = 0;  // of the engine's memory for answers
    std::array<char, 16 * 1024> scratch{};
    static constexpr std::uint64_t kMostDropped = 64 * 1024 * 1024;
    static constexpr qint64 kTrimAfterBytes = 1024 * 1024;
    std::uint64_t drained = 0;
    std::uint64_t toDrop = 0;
    bool answered = false;   // a request was answered and the connection kept
    bool busy = false;
    bool keepAlive = true;
    unsigned version = 11;
    qint64 started = 0;
    qint64 in = 0;
    QString path;
    QString address;
    QByteArray method;
    QByteArray authorization;  // the request's own
    QByteArray proven;         // the last one a call on this connection took
    qint64 provenAccount = 0;  // its account
    static constexpr int kFullRetrySeconds = 5;
};

class PlainSession : public HttpSession<PlainSession>
{
public:
    PlainSession(Engine &e, Slot slot, tcp::socket socket) : HttpSession(e, std::move(slot)), plain(std::move(socket)) {}
    beast::tcp_stream &stream() { return plain; }
    void start() { begin(); }
    void finish()
    {
        beast::error_code ec;
        plain.socket().shutdown(tcp::socket::shutdown_send, ec);
        linger();
    }
    void becomeLive(http::request<http::empty_body> request, qint64 account, const QString &device)
    {
        using Ws = websocket::stream<beast::tcp_stream>;
        std::make_shared<LiveSession<Ws>>(e, std::move(slot), Ws(std::move(plain)), account, device)->start(std::move(request));
    }

private:
    beast::tcp_stream plain;
};

class TlsSession : public HttpSession<TlsSession>
{
public:
    TlsSession(Engine &e, Slot slot, tcp::socket socket, ssl::context &context)
        : HttpSession(e, std::move(slot)), secure(std::move(socket), context)
    {
    }
    beast::ssl_stream<beast::tcp_stream> &stream() { return secure; }
    void start()
    {
        lowest().expires_after(Ms(e.options.limits.handshakeMs));
        // Its steps run on the handshake thread; nothing else touches the
        // connection until it is done and back on its own strand.
        secure.async_handshake(ssl::stream_base::server,
                               net::bind_executor(e.handshakes.get_executor(), [me = self()](beast::error_code ec) {
                                   if (!ec)
                                       net::post(me->secure.get_executor(), [me] { me->begin(); });
                               }));
    }
    void finish()
    {
        lowest().expires_after(Ms(e.options.limits.handshakeMs));
        secure.async_shutdown([me = self()](beast::error_code) { me->lowest().close(); });
    }
    void becomeLive(http::request<http::empty_body> request, qint64 account, const QString &device)
    {
        using Ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;
        std::make_shared<LiveSession<Ws>>(e, std::move(slot), Ws(std::move(secure)), account, device)->start(std::move(request));
    }

private:
    beast::ssl_stream<beast::tcp_stream> secure;
};

} // namespace

Server::Engine::Engine(Server &o, Storage &s, Clock &c, ServerOptions opts)
    : owner(o), store(s), clock(c), options(std::move(opts)), api(s, c, options.api), hub(c, options.limits.livePerAccount),
      pool(options.workers, options.limits.queuedCalls), handshakeWork(handshakes.get_executor()),
      ioc(std::max(1, options.ioThreads)), work(ioc.get_executor()), acceptStrand(net::make_strand(ioc)),
      acceptor(acceptStrand), retry(acceptStrand), trim(acceptStrand)
{
    hub.setRunner([this](std::function<void()> tell) { net::post(ioc, std::move(tell)); });
}

Server::Engine::~Engine()
{
    dying = true;
    stopping = true;
    work.reset();
    handshakeWork.reset();
    ioc.stop();
    handshakes.stop();
    for (std::thread &t : threads)
        t.join();
    // What the handshake thread left hands its connections to the main
    // context, whose end then takes them with it.
    handshakes.restart();
    handshakes.poll();
    beast::error_code ec;
    acceptor.close(ec);
    // Their connections are closed: a call that waits for the file another
    // process holds fails now, not when that process lets go.
    store.stopWaiting(true);
    pool.finish();
    {
        // Pushes waiting for their commit hold no worker, but their replies come here.
        std::unique_lock guard(flightLock);
        allLanded.wait(guard, [this] { return inFlight == 0; });
    }
    store.stopWaiting(false);
    // The live sockets let go here; what the stopped loop still holds goes with it.
    hub.clear();
}

bool Server::Engine::open(QString &why)
{
    if (!options.tlsCert.isEmpty() || !options.tlsKey.isEmpty()) {
        QFile certFile(options.tlsCert);
        QFile keyFile(options.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            why = Server::tr("Cannot read the TLS files %1 and %2").arg(options.tlsCert, options.tlsKey);
            return false;
        }
        tls.emplace(ssl::context::tls_server);
        tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3
                         | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
        beast::error_code ec;
        const QByteArray cert = certFile.readAll();
        const QByteArray key = keyFile.readAll();
        tls->use_certificate_chain(net::buffer(cert.constData(), cert.size()), ec);
        if (!ec)
            tls->use_private_key(net::buffer(key.constData(), key.size()), ssl::context::pem, ec);
        if (ec || SSL_CTX_check_private_key(tls->native_handle()) != 1) {
            why = Server::tr("%1 holds no PEM certificate, or %2 no PEM private key (RSA or EC)").arg(options.tlsCert, options.tlsKey);
            tls.reset();
            return false;
        }
    }
    beast::error_code ec;
    const net::ip::address address = net::ip::make_address(options.address.toString().toStdString(), ec);
    const tcp::endpoint at(address, options.port);
    if (!ec)
        acceptor.open(at.protocol(), ec);
    if (!ec)
        acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(at, ec);
    if (!ec)
        acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        why = Server::tr("Cannot listen on %1 port %2: %3")
                  .arg(options.address.toString())
                  .arg(options.port)
                  .arg(QString::fromStdString(ec.message()));
        acceptor.close(ec);
        return false;
    }
    // Every connection and live socket holds a descriptor, and so do the
    // store, the workers and the logs: short of them, the two caps shrink alike.
    const ServerLimits &l = options.limits;
    rlimit files{};
    qint64 requests = std::max(1, l.connections);
    qint64 live = std::max(1, l.liveSockets);
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const qint64 spare = std::max<qint64>(2, static_cast<qint64>(files.rlim_cur) - 64 - 2 * options.workers);
        if (requests + live > spare) {
            requests = std::max<qint64>(1, spare * requests / (requests + live));
            live = std::max<qint64>(1, spare - requests);
        }
    }
    capacity = static_cast<int>(requests);
    liveCapacity = static_cast<int>(live);
    anonymousCapacity = l.deviceShareOf > 0 ? capacity - capacity / l.deviceShareOf : capacity;
    const int perAddress = std::max(1, l.perAddress);
    networkCaps[0] = perAddress;
    networkCaps[1] = std::max(perAddress, l.share56Of > 0 ? capacity / l.share56Of : capacity);
    networkCaps[2] = std::max(networkCaps[1], l.share48Of > 0 ? capacity / l.share48Of : capacity);
    net::post(acceptStrand, [this] { accept(); });
    if (tls)
        threads.emplace_back([this] {
            for (;;) {
                try {
                    handshakes.run();
                    return;
                } catch (const std::exception &x) {
                    log(QStringLiteral("-"), "-", QString(), 500, clock.nowMs(), 0, 0, 0, QString::fromUtf8(x.what()));
                }
            }
        });
    for (int i = 0; i < std::max(1, options.ioThreads); ++i)
        threads.emplace_back([this] {
            for (;;) {
                try {
                    ioc.run();
                    return;
                } catch (const std::exception &x) {
                    log(QStringLiteral("-"), "-", QString(), 500, clock.nowMs(), 0, 0, 0, QString::fromUtf8(x.what()));
                }
            }
        });
    return true;
}

void Server::Engine::accept()
{
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open())
            return;
        if (ec) {
            // Out of descriptors, most likely: they come back as connections close.
            retry.expires_after(Ms(100));
            retry.async_wait([this](beast::error_code waited) {
                if (!waited)
                    accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void Server::Engine::admit(tcp::socket socket)
{
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec)
        return;
    // One form of the address for every check after this one: the caps, the trust in a proxy, the logs.
    QHostAddress from = plainAddress(QHostAddress(QString::fromStdString(peer.address().to_string())));
    if (options.peerAs)
        from = plainAddress(options.peerAs(from));
    const QString text = from.toString();
    std::vector<std::string> networks;
    for (const QString &n : networksOf(text))
        networks.push_back(n.toStdString());
    const bool counted = options.limits.perLoopback || !from.isLoopback();
    bool room = false;
    bool fast = true;
    bool probation = false;
    {
        std::lock_guard guard(lock);
        if (tls && counted && !handshakeRoom(networks, clock.nowMs(), false)) {
            fast = false;
        } else if (total < capacity && (!counted || networksHaveRoom(networks))) {
            room = true;
            probation = anonymous >= anonymousCapacity;
            ++total;
            ++anonymous;
            if (counted) {
                for (const std::string &n : networks)
                    ++perNetwork[n];
                if (tls)
                    handshakeRoom(networks, clock.nowMs(), true);
            }
        }
    }
    if (!room) {
        // Said without waiting, if the socket takes it at once; then closed.
        // A client past its handshakes hears nothing: that is what costs.
        if (!tls && fast) {
            static const std::string kBusy =
                "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            socket.non_blocking(true, ec);
            socket.send(net::buffer(kBusy), 0, ec);
        }
        socket.close(ec);
        return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    Slot slot(*this, text.toStdString(), std::move(networks), counted, probation);
    if (tls)
        std::make_shared<TlsSession>(*this, std::move(slot), std::move(socket), *tls)->start();
    else
        std::make_shared<PlainSession>(*this, std::move(slot), std::move(socket))->start();
}

bool Server::Engine::networksHaveRoom(const std::vector<std::string> &networks) const
{
    for (std::size_t i = 0; i < networks.size() && i < networkCaps.size(); ++i) {
        const auto at = perNetwork.find(networks[i]);
        if (at != perNetwork.end() && at->second >= networkCaps[i])
            return false;
    }
    return true;
}

// A bucket holds two seconds of its rate: so long after its last handshake it is full.
constexpr qint64 kBucketFullMs = 2000;

bool Server::Engine::handshakeRoom(const std::vector<std::string> &networks, qint64 now, bool take)
{
    const double rate = std::max(1, options.limits.handshakesPerSecond);
    // Buckets left alone long enough to be full are as good as none.
    if (!take && handshakeBuckets.size() > 4096 && now - bucketsSwept >= 1000) {
        bucketsSwept = now;
        std::erase_if(handshakeBuckets, [now](const auto &b) { return now - b.second.at >= kBucketFullMs; });
    }
    for (std::size_t i = 0; i < networks.size(); ++i) {
        const double perSecond = rate * double(1 << i);
        const double most = 2 * perSecond;
        const auto [at, fresh] = handshakeBuckets.try_emplace(networks[i], Bucket{most, now});
        Bucket &b = at->second;
        b.tokens = std::min(most, b.tokens + double(std::max<qint64>(0, now - b.at)) * perSecond / 1000);
        b.at = now;
        if (take)
            b.tokens -= 1;
        else if (b.tokens < 1)
            return false;
    }
    return true;
}

void Server::Engine::enter(Connection *c)
{
    std::lock_guard guard(lock);
    held.emplace(c, c->weak_from_this());
}

void Server::Engine::leave(Connection *c)
{
    std::lock_guard guard(lock);
    held.erase(c);
}

bool Server::Engine::take(std::atomic<qint64> &held, qint64 bytes, qint64 cap)
{
    if (held.fetch_add(bytes) + bytes <= cap)
        return true;
    held -= bytes;
    return false;
}

void Server::Engine::giveBack()
{
#if defined(__GLIBC__)
    // Freed blocks stay the process's, mostly: the arenas keep them for the
    // next allocation. A moment after the last large one went, once for
    // them all, the free pages go back.
    net::post(acceptStrand, [this] {
        trim.expires_after(Ms(250));
        trim.async_wait([](beast::error_code ec) {
            if (!ec)
                ::malloc_trim(0);
        });
    });
#endif
}

void Server::Engine::release(Slot &slot)
{
    {
        std::lock_guard guard(lock);
        if (slot.live)
            --liveTotal;
        else
            uncountRequest(slot);
    }
    if (stopping)
        toOwner([](Server &s) { s.checkShutdown(); });
}

void Server::Engine::uncountRequest(const Slot &slot)
{
    --total;
    if (!slot.device)
        --anonymous;
    if (slot.counted)
        for (const std::string &n : slot.networks) {
            const auto it = perNetwork.find(n);
            if (it != perNetwork.end() && --it->second <= 0)
                perNetwork.erase(it);
        }
}

bool Server::Engine::toLive(Slot &slot)
{
    std::lock_guard guard(lock);
    if (slot.live)
        return true;
    if (liveTotal >= liveCapacity)
        return false;
    uncountRequest(slot);
    ++liveTotal;
    slot.live = true;
    return true;
}

void Server::Engine::signedIn(Slot &slot)
{
    std::lock_guard guard(lock);
    if (slot.device || slot.live)
        return;
    slot.device = true;
    --anonymous;
}

bool Server::Engine::takeBody(qint64 account, qint64 bytes)
{
    std::lock_guard guard(bodyLock);
    qint64 &mine = bodiesOf[account];
    if (bodiesHeld + bytes > options.limits.bodyBytes || mine + bytes > options.limits.bodyBytesPerAccount) {
        if (mine == 0)
            bodiesOf.erase(account);
        return false;
    }
    bodiesHeld += bytes;
    mine += bytes;
    return true;
}

void Server::Engine::releaseBody(qint64 account, qint64 bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard guard(bodyLock);
    bodiesHeld -= bytes;
    const auto it = bodiesOf.find(account);
    if (it != bodiesOf.end() && (it->second -= bytes) <= 0)
        bodiesOf.erase(it);
}

int Server::Engine::connections()
{
    std::lock_guard guard(lock);
    return total + liveTotal;
}

void Server::Engine::stopAll(bool force)
{
    std::vector<std::shared_ptr<Connection>> all;
    {
        std::lock_guard guard(lock);
        for (const auto &[key, weak] : held)
            if (auto c = weak.lock())
                all.push_back(std::move(c));
    }
    for (const auto &c : all)
        c->stop(force);
}

template<class Executor>
bool Server::Engine::run(std::function<ApiReply()> call, Executor executor, std::function<void(ApiReply)> done)
{
    ++inFlight;
    const bool taken = pool.tryRun([this, call = std::move(call), executor, done = std::move(done)]() mutable {
        ApiReply reply = call();
        net::post(executor, [done = std::move(done), reply = std::move(reply)]() mutable { done(std::move(reply)); });
        landed();
    });
    if (!taken)
        landed();
    return taken;
}

template<class Executor>
bool Server::Engine::runLater(std::function<void(std::function<void(ApiReply)>)> call, Executor executor,
                              std::function<void(ApiReply)> done, std::atomic<int> *counted)
{
    ++inFlight;
    // The store may keep `reply` after calling it, even past this engine: once
    // called it lets go of the connection and its executor, which the engine's
    // end takes with it, before the engine may end.
    struct Waiting
    {
        std::atomic<bool> given{false};
        std::optional<Executor> executor;
        std::function<void(ApiReply)> done;
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->executor.emplace(std::move(executor));
    waiting->done = std::move(done);
    std::function<void(ApiReply)> reply = [this, waiting, counted](ApiReply r) {
        if (waiting->given.exchange(true))
            return;
        net::post(*waiting->executor, [done = std::move(waiting->done), r = std::move(r)]() mutable { done(std::move(r)); });
        waiting->executor.reset();
        waiting->done = nullptr;
        if (counted)
            --*counted;
        landed();
    };
    const bool taken = pool.tryRun([call = std::move(call), reply = std::move(reply)]() mutable { call(std::move(reply)); });
    if (!taken)
        landed();
    return taken;
}

void Server::Engine::landed()
{
    // Under the lock: the engine may be waiting to end once the count is down.
    std::lock_guard guard(flightLock);
    if (--inFlight > 0)
        return;
    allLanded.notify_all();
    if (stopping)
        toOwner([](Server &s) { s.checkShutdown(); });
}

void Server::Engine::toOwner(std::function<void(Server &)> f)
{
    if (dying)
        return;
    Server *s = &owner;
    QMetaObject::invokeMethod(s, [s, f = std::move(f)] { f(*s); }, Qt::QueuedConnection);
}

QString Server::Engine::clientAddress(const QString &peer, beast::string_view forwarded) const
{
    // A reverse proxy on this machine names the client as the last entry it
    // added to X-Forwarded-For; from any other peer the header could be made up.
    const QHostAddress from(peer);
    if (from.isLoopback() && !forwarded.empty()) {
        const QHostAddress client = plainAddress(QHostAddress(QString::fromLatin1(bytes(forwarded).split(',').last().trimmed())));
        if (!client.isNull())
            return client.toString();
    }
    return from.isNull() ? peer : from.toString();
}

void Server::Engine::log(const QString &address, const QByteArray &method, const QString &path, int status,
                         qint64 started, qint64 in, qint64 out, qint64 account, const QString &fault)
{
    const qint64 now = clock.nowMs();
    QString line = QStringLiteral("%1 %2 \"%3 %4\" %5 %6ms in=%7 out=%8 account=%9")
                       .arg(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC).toString(Qt::ISODateWithMs), address,
                            QString::fromLatin1(method), printable(path))
                       .arg(status)
                       .arg(now - started)
                       .arg(in)
                       .arg(out)
                       .arg(account);
    if (!fault.isEmpty())
        line += QStringLiteral(" failed: ") + QString(fault).replace(u'\n', u' ');
    toOwner([line](Server &s) {
        if (s.log)
            s.log(line);
    });
}

Server::Server(Storage &store, Clock &c, ServerOptions options, QObject *parent)
    : QObject(parent), clock(c), engine(std::make_unique<Engine>(*this, store, c, std::move(options)))
{
    log = [](const QString &line) {
        std::fputs(line.toUtf8().append('\n').constData(), stderr);
        std::fflush(stderr);
    };
    // Changes other processes made on a shared store reach the sockets held here.
    Engine *e = engine.get();
    store.onChange = [self = QPointer<Server>(this), e](const Change &change) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, e, change] {
                if (self)
                    e->hub.publish(change);
            },
            Qt::QueuedConnection);
    };
    storeOf = &store;
    changes = clock.timer([this] {
        try {
            storeOf->pollChanges();
        } catch (const StorageError &e) {
            log(QStringLiteral("Changes of other processes unread: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    changes->setRepeating(true);
    changes->start(kPollChangesMs);
}

Server::~Server()
{
    changes.reset();
    storeOf->onChange = nullptr;
    engine.reset();
}

LiveHub &Server::live()
{
    return engine->hub;
}

bool Server::listen()
{
    if (!engine->open(why))
        return false;
    boundPort = engine->acceptor.local_endpoint().port();
    return true;
}

void Server::shutdown(std::function<void()> done)
{
    if (engine->stopping)
        return;
    engine->stopping = true;
    stopped = std::move(done);
    Engine *e = engine.get();
    net::post(e->acceptStrand, [e] {
        beast::error_code ec;
        e->acceptor.close(ec);
        e->retry.cancel();
    });
    deadline = clock.timer([this] {
        finishShutdown();
        engine->stopAll(true);
        endShutdown();
    });
    deadline->start(kShutdownMs);
    if (engine->inFlight == 0)
        finishShutdown();
}

void Server::finishShutdown()
{
    if (closing)
        return;
    closing = true;
    connect(&engine->hub, &LiveHub::countChanged, this, &Server::checkShutdown);
    engine->hub.closeAll();
    engine->stopAll(false);
    checkShutdown();
}

void Server::checkShutdown()
{
    if (!engine->stopping)
        return;
    if (!closing) {
        if (engine->inFlight == 0)
            finishShutdown();
        return;
    }
    if (engine->hub.count() == 0 && engine->connections() == 0)
        endShutdown();
}

void Server::endShutdown()
{
    if (!stopped)
        return;
    const std::function<void()> done = std::move(stopped);
    stopped = nullptr;
    // Not from inside the timer's own call: done() may well destroy this server.
    QMetaObject::invokeMethod(this, [this] { deadline.reset(); }, Qt::QueuedConnection);
    done();
}

} // namespace ovrin::server
