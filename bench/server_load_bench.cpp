// Load on the self-hosted server: many devices of many accounts on loopback,
// each holding a live socket, first syncing a slice of a generated journal
// (500-row pushes, then the account's rows in 500-row pages), then pushing a
// day's edits that the account's other devices hear of live and pull. At the
// end every device must hold exactly the rows the server serves, and the
// server every row that was pushed, once. Then idle live sockets are opened
// to see what one costs the server.
//
//   server_load_bench [--devices N] [--accounts A] [--busy C] [--rows R]
//                     [--day-rows D] [--idle-sockets M] [--processes K]
//                     [--database postgresql://…] [--label TEXT] [--out FILE]
//
// Without --database the server runs on its SQLite file in a temporary
// folder; K processes share one PostgreSQL. The figures go to standard output
// and, with --out, are appended to FILE as Markdown. Every wait is bounded:
// the run ends by itself, failing when the server does not keep up.

#include "journal/store.h"
#include "journal_gen.h"
#include "server/credentials.h"
#include "server/storage.h"
#include "server/wire_rows.h"
#include "support/server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace ovrin;
using namespace ovrin::test;

namespace {

constexpr int kBatch = 500;
constexpr int kRequestMs = 60'000;
constexpr int kPhaseMs = 30 * 60'000;
const QString kPassword = QStringLiteral("load-bench password");

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

struct Options
{
    int devices = 100;
    int accounts = 0; // devices / 10 when 0
    int busy = 100;
    int rows = 500;
    int dayRows = 30;
    int idleSockets = 1000;
    int processes = 1;
    QString database;
    QString label;
    QString out;
};

Options parse(const QStringList &arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Load on the self-hosted Ovrin server."));
    p.addHelpOption();
    const QCommandLineOption devices(QStringLiteral("devices"), QStringLiteral("Devices."), QStringLiteral("N"), "100");
    const QCommandLineOption accounts(QStringLiteral("accounts"), QStringLiteral("Accounts (devices/10)."),
                                      QStringLiteral("A"), "0");
    const QCommandLineOption busy(QStringLiteral("busy"), QStringLiteral("Devices busy at once."), QStringLiteral("C"),
                                  "100");
    const QCommandLineOption rows(QStringLiteral("rows"), QStringLiteral("Rows of each device's first sync."),
                                  QStringLiteral("R"), "500");
    const QCommandLineOption dayRows(QStringLiteral("day-rows"), QStringLiteral("Rows a device edits in a day."),
                                     QStringLiteral("D"), "30");
    const QCommandLineOption idle(QStringLiteral("idle-sockets"), QStringLiteral("Idle live sockets opened at the end."),
                                  QStringLiteral("M"), "1000");
    const QCommandLineOption processes(QStringLiteral("processes"), QStringLiteral("Server processes on the database."),
                                       QStringLiteral("K"), "1");
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("postgresql://… (default: SQLite)."),
                                      QStringLiteral("URL"));
    const QCommandLineOption label(QStringLiteral("label"), QStringLiteral("The run's name in the figures."),
                                   QStringLiteral("TEXT"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Append the figures to this Markdown file."),
                                 QStringLiteral("FILE"));
    p.addOptions({devices, accounts, busy, rows, dayRows, idle, processes, database, label, out});
    p.process(arguments);
    Options o;
    o.devices = std::max(1, p.value(devices).toInt());
    o.accounts = p.value(accounts).toInt() > 0 ? p.value(accounts).toInt() : std::max(1, o.devices / 10);
    o.busy = std::max(1, p.value(busy).toInt());
    o.rows = std::max(1, p.value(rows).toInt());
    o.dayRows = std::max(1, p.value(dayRows).toInt());
    o.idleSockets = std::max(0, p.value(idle).toInt());
    o.processes = std::max(1, p.value(processes).toInt());
    o.database = p.value(database).isEmpty() ? qEnvironmentVariable("OVRIN_SERVER_DATABASE") : p.value(database);
    o.label = p.value(label);
    o.out = p.value(out);
    return o;
}

// Every live socket is a descriptor here and in the server.
void raiseFileLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

qint64 fileLimit()
{
    rlimit files{};
    return ::getrlimit(RLIMIT_NOFILE, &files) == 0 ? qint64(files.rlim_cur) : -1;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

// The process's own CPU time so far, in seconds.
double cpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(::sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// Runs the event loop until `ready` holds or `timeoutMs` pass; whether it held.
// A nested loop, not processEvents(): the network's threads hand their work to
// this one through posted events, which a loop that waits in between delivers late.
bool runUntil(const std::function<bool()> &ready, int timeoutMs)
{
    if (ready())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(10);
    loop.exec();
    return ready();
}

struct Percentiles
{
    int n = 0;
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

Percentiles percentiles(std::vector<double> ms)
{
    Percentiles p;
    p.n = int(ms.size());
    if (ms.empty())
        return p;
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.max = ms.back();
    return p;
}

quint64 hashOf(const QByteArray &bytes)
{
    return qHash(bytes, 0x6f7672696e);
}

// A wire row's key, "table/id", as a hash.
quint64 keyOf(const Json &row)
{
    return hashOf(QByteArray::fromStdString(row.value("table", std::string()) + "/" + row.value("id", std::string())));
}

QByteArray stampOf(const Json &row)
{
    return QByteArray::fromStdString(row.value("hlc", std::string()));
}

// A pulled page as the devices keep it: per row the hash of its key and of
// its whole text as served, and its stamp.
struct Page
{
    struct Row
    {
        quint64 key = 0;
        quint64 text = 0;
        QByteArray hlc;
    };
    std::vector<Row> rows;
    QString cursor;
    bool more = false;
    bool ok = false;
};

Page readPage(const QByteArray &body)
{
    Page page;
    const std::optional<Json> json = parseJson(body);
    if (!json || !json->is_object() || !json->contains("rows") || !(*json)["rows"].is_array())
        return page;
    for (const Json &row : (*json)["rows"]) {
        Page::Row r;
        r.key = keyOf(row);
        r.text = hashOf(dumpJson(row));
        r.hlc = stampOf(row);
        page.rows.push_back(std::move(r));
    }
    const Json &cursor = json->value("cursor", Json());
    page.cursor = cursor.is_string() ? QString::fromStdString(cursor.get<std::string>()) : QString::fromStdString(cursor.dump());
    page.more = json->value("more", false);
    page.ok = !page.cursor.isEmpty();
    return page;
}

struct Device
{
    int account = 0;
    int server = 0; // the process it talks to
    QByteArray bearer;        // "Bearer <token>"
    QByteArray authorization; // the header line
    std::vector<QByteArray> firstPushes; // bodies of its first sync
    int firstRows = 0;
    QByteArray dayPush;
    int dayRows = 0;
    // Touched by one lane at a time: the pull in progress.
    QString cursor = QStringLiteral("0");
    QHash<quint64, quint64> held; // row key -> row text, as pulled
    // Under the queue's lock.
    bool pulling = false;
    bool pullAgain = false;
    bool queuedPull = false;
    // The main thread's.
    QWebSocket *live = nullptr;
    bool liveOpen = false;
};

struct Samples
{
    std::vector<double> push, pull, push500, pull500;
    qint64 rowsPushed = 0;
    qint64 rowsPulled = 0;
    int requests = 0;
    int failures = 0;
    QString firstFailure;

    void add(const Samples &o)
    {
        for (auto [to, from] : {std::pair{&push, &o.push}, {&pull, &o.pull}, {&push500, &o.push500}, {&pull500, &o.pull500}})
            to->insert(to->end(), from->begin(), from->end());
        rowsPushed += o.rowsPushed;
        rowsPulled += o.rowsPulled;
        requests += o.requests;
        failures += o.failures;
        if (firstFailure.isEmpty())
            firstFailure = o.firstFailure;
    }
    void fail(const QString &what)
    {
        ++failures;
        if (firstFailure.isEmpty())
            firstFailure = what;
    }
};

struct PhaseFigures
{
    QString name;
    double wallSeconds = 0;
    Samples samples;
    QString loadBefore;
    QString loadAfter;
    double serverCpu = 0;
    double driverCpu = 0;
};

// One connection's worth of HTTP on a lane's thread, kept alive between
// requests, with TCP_NODELAY (libcurl's default).
class Http
{
public:
    struct Answer
    {
        int status = 0;
        std::string body;
        double ms = 0;
        std::string error;

        // What went wrong with a `call` that was not answered 200.
        QString why(const char *call) const
        {
            return QStringLiteral("%1 answered %2: %3%4")
                .arg(QLatin1String(call))
                .arg(status)
                .arg(QString::fromStdString(error), QString::fromStdString(body.substr(0, 200)));
        }
    };

    Http() : handle(curl_easy_init()) {}
    ~Http() { curl_easy_cleanup(handle); }
    Http(const Http &) = delete;
    Http &operator=(const Http &) = delete;

    Answer request(const char *method, const QByteArray &url, const QByteArray &authorization, const QByteArray &body)
    {
        Answer a;
        curl_easy_reset(handle);
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(kRequestMs));
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Http::take);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &a.body);
        curl_slist *headers = curl_slist_append(nullptr, authorization.constData());
        if (!body.isEmpty()) {
            headers = curl_slist_append(headers, "content-type: application/json");
            // No "Expect: 100-continue" round trip before the body.
            headers = curl_slist_append(headers, "expect:");
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        }
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method);
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        const Steady::time_point t0 = Steady::now();
        const CURLcode code = curl_easy_perform(handle);
        a.ms = msSince(t0);
        curl_slist_free_all(headers);
        if (code != CURLE_OK) {
            a.error = curl_easy_strerror(code);
            return a;
        }
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        a.status = int(status);
        return a;
    }

private:
    static size_t take(char *data, size_t size, size_t count, void *into)
    {
        static_cast<std::string *>(into)->append(data, size * count);
        return size * count;
    }

    CURL *handle;
};

class Load : public QObject
{
public:
    explicit Load(Options o) : options(std::move(o)) {}
    ~Load() override;

    int run();

private:
    enum class Task { firstSync, day, pull, stop };

    bool startServers();
    bool makeRows();
    bool addAccounts();
    bool signInDevices();
    bool openLive();
    void startLanes();
    PhaseFigures phase(const QString &name, Task task);
    void lane(int index);
    void runTask(Http &http, Samples &s, int device, Task task);
    void push(Http &http, Samples &s, int device, const QByteArray &body, int rows);
    void pull(Http &http, Samples &s, int device);
    bool check(QString *report);
    QString idleSockets(qint64 *perSocketBytes);
    qint64 serverRssKb() const;
    double serverCpu() const;
    QUrl urlOf(int server, const QString &path) const { return QUrl(servers[size_t(server)]->url() + path); }
    QUrl liveUrl(int server) const
    {
        QUrl url = urlOf(server, QStringLiteral("/v1/sync/live"));
        url.setScheme(QStringLiteral("ws"));
        return url;
    }

    Options options;
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<Json> journalRows; // the generated journal's wire rows
    std::vector<Device> devices;
    std::vector<int> othersLive;  // per account: the devices a push of one of them tells
    std::vector<QString> harness; // per account, a device of the bench's own for the final reads
    // What every account must end with: row key -> the stamp last pushed.
    std::vector<QHash<quint64, QByteArray>> expected;

    // The lanes: threads that each run one device's task at a time.
    std::vector<std::unique_ptr<QThread>> lanes;
    std::vector<Samples> laneSamples;
    std::mutex lock;
    std::condition_variable work;
    std::deque<std::pair<int, Task>> queue;
    int running = 0;
    std::atomic<qint64> liveExpected = 0;
    qint64 liveReceived = 0;
    int liveDrops = 0;
    bool reactToLive = false;
};

Load::~Load()
{
    {
        const std::lock_guard guard(lock);
        for (size_t i = 0; i < lanes.size(); ++i)
            queue.emplace_back(-1, Task::stop);
    }
    work.notify_all();
    for (auto &t : lanes)
        t->wait();
}

bool Load::startServers()
{
    if (options.processes > 1 && options.database.isEmpty()) {
        std::fprintf(stderr, "several processes need --database postgresql://…\n");
        return false;
    }
    for (int i = 0; i < options.processes; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(options.database));
        if (!servers.back()->start()) {
            std::fprintf(stderr, "ovrin-server: %s\n", qPrintable(servers.back()->error()));
            return false;
        }
    }
    return true;
}

bool Load::makeRows()
{
    const int perAccount = (options.devices + options.accounts - 1) / options.accounts;
    const qint64 needed = qint64(perAccount) * options.rows;
    // About 25 rows a day: enough years that no two devices of an account share a row.
    const int years = int(needed / 9000) + 1;
    ManualClock clock(QDateTime(QDate(2024, 1, 1), QTime(9, 0)));
    Store store(QString(), QString(), {}, clock);
    bench::fillJournal(store, bench::JournalShape{QDate(2024 - years, 1, 1), years, 20220101});
    for (std::vector<Json> batch = store.db().dirty(); !batch.empty(); batch = store.db().dirty()) {
        store.db().pushed(batch);
        journalRows.insert(journalRows.end(), batch.begin(), batch.end());
    }
    if (qint64(journalRows.size()) < needed) {
        std::fprintf(stderr, "the journal has %zu rows, %lld are needed\n", journalRows.size(), qlonglong(needed));
        return false;
    }
    // A day's edits come after every generated write.
    const QString later = QStringLiteral("%1").arg(QDateTime(QDate(2030, 1, 1), QTime(0, 0)).toMSecsSinceEpoch(), 13, 10,
                                                   QLatin1Char('0'));
    devices.resize(size_t(options.devices));
    expected.resize(size_t(options.accounts));
    std::vector<int> seen(size_t(options.accounts), 0);
    for (int i = 0; i < options.devices; ++i) {
        Device &d = devices[size_t(i)];
        d.account = i % options.accounts;
        d.server = i % options.processes;
        const int slot = seen[size_t(d.account)]++;
        const size_t from = size_t(slot) * size_t(options.rows);
        std::vector<Json> mine(journalRows.begin() + qsizetype(from), journalRows.begin() + qsizetype(from + options.rows));
        for (size_t at = 0; at < mine.size(); at += kBatch) {
            Json body = Json::object();
            body["rows"] = Json(std::vector<Json>(mine.begin() + qsizetype(at),
                                                  mine.begin() + qsizetype(std::min(mine.size(), at + kBatch))));
            d.firstPushes.push_back(dumpJson(body));
        }
        d.firstRows = int(mine.size());
        // The day: the first rows of its slice written again, later, with another word.
        Json day = Json::array();
        const QString node = QStringLiteral("bench%1").arg(i, 5, 36, QLatin1Char('0')).toLower();
        for (int k = 0; k < std::min<int>(options.dayRows, int(mine.size())); ++k) {
            Json row = mine[size_t(k)];
            if (row.contains("text"))
                row["text"] = row["text"].get<std::string>() + " (done)";
            row["hlc"] = QStringLiteral("%1-%2-%3").arg(later).arg(k, 4, 10, QLatin1Char('0')).arg(node).toStdString();
            day.push_back(row);
        }
        d.dayPush = dumpJson(Json{{"rows", day}});
        d.dayRows = int(day.size());
        for (const Json &row : mine)
            expected[size_t(d.account)].insert(keyOf(row), stampOf(row));
    }
    return true;
}

bool Load::addAccounts()
{
    ServerProcess &server = *servers.front();
    std::vector<int> accounts(size_t(options.accounts));
    std::iota(accounts.begin(), accounts.end(), 0);
    std::atomic<int> failed = 0;
    QtConcurrent::blockingMap(accounts, [&](int a) {
        if (!server.addUser(QStringLiteral("user%1@example.com").arg(a), kPassword))
            ++failed;
    });
    if (failed > 0)
        std::fprintf(stderr, "add-user failed %d times: %s\n", failed.load(), qPrintable(server.error()));
    return failed == 0;
}

bool Load::signInDevices()
{
    // Each sign-in hashes a password on the server; several go at once, no
    // more than the server hashes at once or lets wait (else it answers 503).
    const int total = options.devices + options.accounts;
    std::vector<QString> tokens(static_cast<size_t>(total));
    std::atomic<int> next = 0;
    std::atomic<int> failed = 0;
    QString firstError;
    QMutex errorLock;
    std::vector<std::unique_ptr<QThread>> threads;
    const int senders = std::clamp(QThread::idealThreadCount(), 2, 8);
    for (int t = 0; t < senders; ++t) {
        threads.emplace_back(QThread::create([&] {
            std::vector<std::unique_ptr<ServiceClient>> clients;
            for (auto &s : servers)
                clients.push_back(std::make_unique<ServiceClient>(s->url()));
            for (int i = next++; i < total; i = next++) {
                const bool own = i >= options.devices;
                const int account = own ? i - options.devices : devices[size_t(i)].account;
                ServiceClient &client = *clients[size_t(own ? 0 : devices[size_t(i)].server)];
                tokens[size_t(i)] = client.signIn(QStringLiteral("user%1@example.com").arg(account), kPassword,
                                                  own ? QStringLiteral("Load bench reader")
                                                      : QStringLiteral("Load bench device %1").arg(i));
                if (tokens[size_t(i)].isEmpty()) {
                    ++failed;
                    const QMutexLocker lock(&errorLock);
                    if (firstError.isEmpty())
                        firstError = client.error();
                }
            }
        }));
        threads.back()->start();
    }
    for (auto &t : threads)
        t->wait();
    if (failed > 0) {
        std::fprintf(stderr, "%d sign-ins failed; the first: %s\n", failed.load(), qPrintable(firstError));
        return false;
    }
    for (int i = 0; i < options.devices; ++i)
    {
        Device &d = devices[size_t(i)];
        d.bearer = "Bearer " + tokens[size_t(i)].toUtf8();
        d.authorization = "authorization: " + d.bearer;
    }
    harness.assign(tokens.begin() + options.devices, tokens.end());
    return true;
}

bool Load::openLive()
{
    for (size_t i = 0; i < devices.size(); ++i) {
        Device &d = devices[i];
        d.live = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(d.live, &QWebSocket::connected, this, [&d] { d.liveOpen = true; });
        connect(d.live, &QWebSocket::disconnected, this, [this, &d] {
            if (d.liveOpen)
                ++liveDrops;
            d.liveOpen = false;
        });
        connect(d.live, &QWebSocket::textMessageReceived, this, [this, i] {
            Device &d = devices[i];
            bool wake = false;
            {
                const std::lock_guard guard(lock);
                ++liveReceived;
                if (!reactToLive)
                    return;
                if (d.pulling) {
                    d.pullAgain = true;
                } else if (!d.queuedPull) {
                    d.queuedPull = true;
                    queue.emplace_back(int(i), Task::pull);
                    wake = true;
                }
            }
            if (wake)
                work.notify_one();
        });
        QNetworkRequest r(liveUrl(d.server));
        r.setRawHeader("authorization", d.bearer);
        d.live->open(r);
    }
    if (runUntil([this] { return std::all_of(devices.begin(), devices.end(), [](const Device &d) { return d.liveOpen; }); },
                 120'000))
        return true;
    std::fprintf(stderr, "not every live socket opened within 120 s\n");
    return false;
}

void Load::startLanes()
{
    laneSamples.resize(size_t(options.busy));
    for (int i = 0; i < options.busy; ++i) {
        lanes.emplace_back(QThread::create([this, i] { lane(i); }));
        lanes.back()->start();
    }
}

void Load::lane(int index)
{
    Http http;
    for (;;) {
        std::pair<int, Task> next;
        {
            std::unique_lock guard(lock);
            work.wait(guard, [this] { return !queue.empty(); });
            next = queue.front();
            queue.pop_front();
            if (next.second == Task::stop)
                return;
            ++running;
        }
        // A lane's samples are its own until the phase has ended.
        runTask(http, laneSamples[size_t(index)], next.first, next.second);
        const std::lock_guard guard(lock);
        --running;
    }
}

void Load::runTask(Http &http, Samples &s, int device, Task task)
{
    Device &d = devices[size_t(device)];
    switch (task) {
    case Task::firstSync:
        for (size_t b = 0; b < d.firstPushes.size(); ++b)
            push(http, s, device, d.firstPushes[b], std::min(kBatch, d.firstRows - int(b) * kBatch));
        {
            const std::lock_guard guard(lock);
            d.pulling = true;
        }
        pull(http, s, device);
        break;
    case Task::day:
        push(http, s, device, d.dayPush, d.dayRows);
        break;
    case Task::pull:
        {
            const std::lock_guard guard(lock);
            d.queuedPull = false;
            d.pulling = true;
        }
        pull(http, s, device);
        break;
    case Task::stop:
        break;
    }
}

void Load::push(Http &http, Samples &s, int device, const QByteArray &body, int rows)
{
    const Device &d = devices[size_t(device)];
    ++s.requests;
    const Http::Answer a = http.request("POST", urlOf(d.server, QStringLiteral("/v1/sync")).toEncoded(), d.authorization, body);
    if (a.status != 200) {
        s.fail(a.why("push"));
        return;
    }
    s.push.push_back(a.ms);
    if (rows == kBatch)
        s.push500.push_back(a.ms);
    s.rowsPushed += rows;
    // Every other live device of the account is told.
    liveExpected += othersLive[size_t(d.account)];
}

// The device's pull from its cursor to the end, and again while the live
// socket said more came meanwhile. The caller has set `pulling`.
void Load::pull(Http &http, Samples &s, int device)
{
    Device &d = devices[size_t(device)];
    for (;;) {
        {
            const std::lock_guard guard(lock);
            d.pullAgain = false;
        }
        Page page;
        do {
            ++s.requests;
            const QByteArray path = "/v1/sync?since=" + QUrl::toPercentEncoding(d.cursor) + "&limit=" + QByteArray::number(kBatch);
            const Http::Answer a = http.request("GET", urlOf(d.server, QString()).toEncoded() + path, d.authorization, {});
            if (a.status != 200) {
                s.fail(a.why("pull"));
                break;
            }
            s.pull.push_back(a.ms);
            page = readPage(QByteArray::fromStdString(a.body));
            if (!page.ok) {
                s.fail(QStringLiteral("a pull answer that is not a page"));
                break;
            }
            if (page.rows.size() == size_t(kBatch))
                s.pull500.push_back(a.ms);
            s.rowsPulled += qint64(page.rows.size());
            for (const Page::Row &r : page.rows)
                d.held.insert(r.key, r.text);
            d.cursor = page.cursor;
        } while (page.more && !page.rows.empty());
        const std::lock_guard guard(lock);
        if (!d.pullAgain) {
            d.pulling = false;
            return;
        }
    }
}

PhaseFigures Load::phase(const QString &name, Task task)
{
    PhaseFigures f;
    f.name = name;
    for (Samples &s : laneSamples)
        s = Samples();
    f.loadBefore = loadAverage();
    const double serverCpu0 = serverCpu();
    const double driverCpu0 = cpuSeconds(QCoreApplication::applicationPid());
    const Steady::time_point t0 = Steady::now();
    {
        const std::lock_guard guard(lock);
        for (int i = 0; i < options.devices; ++i) {
            if (task == Task::pull) {
                Device &d = devices[size_t(i)];
                if (d.pulling || d.queuedPull)
                    continue;
                d.queuedPull = true;
            }
            queue.emplace_back(i, task);
        }
    }
    work.notify_all();
    const bool ended = runUntil(
        [this] {
            const std::lock_guard guard(lock);
            return queue.empty() && running == 0 && liveReceived >= liveExpected;
        },
        kPhaseMs);
    f.wallSeconds = msSince(t0) / 1000;
    f.loadAfter = loadAverage();
    f.serverCpu = serverCpu() - serverCpu0;
    f.driverCpu = cpuSeconds(QCoreApplication::applicationPid()) - driverCpu0;
    const std::lock_guard guard(lock);
    for (const Samples &s : laneSamples)
        f.samples.add(s);
    if (!ended)
        f.samples.fail(QStringLiteral("the phase did not end within %1 min (%2 of %3 live messages)")
                           .arg(kPhaseMs / 60'000)
                           .arg(liveReceived)
                           .arg(liveExpected.load()));
    return f;
}

bool Load::check(QString *report)
{
    // The day's edits are the newest writes of their rows.
    for (const Device &d : devices) {
        const std::optional<Json> day = parseJson(d.dayPush);
        for (const Json &row : (*day)["rows"])
            expected[size_t(d.account)].insert(keyOf(row), stampOf(row));
    }
    int lost = 0;
    int doubled = 0;
    int stale = 0;
    int unexpected = 0;
    int devicesApart = 0;
    qint64 served = 0;
    ServiceClient client(servers.front()->url());
    for (int a = 0; a < options.accounts; ++a) {
        const std::optional<QList<Json>> rows = client.rows(harness[size_t(a)]);
        if (!rows) {
            *report += QStringLiteral("account %1: its rows could not be read\n").arg(a);
            return false;
        }
        QHash<quint64, quint64> texts;
        for (const Json &row : *rows) {
            const quint64 key = keyOf(row);
            if (texts.contains(key))
                ++doubled;
            texts.insert(key, hashOf(dumpJson(row)));
            const auto want = expected[size_t(a)].constFind(key);
            if (want == expected[size_t(a)].constEnd())
                ++unexpected;
            else if (*want != stampOf(row))
                ++stale;
        }
        served += rows->size();
        for (auto it = expected[size_t(a)].cbegin(); it != expected[size_t(a)].cend(); ++it)
            if (!texts.contains(it.key()))
                ++lost;
        for (const Device &d : devices)
            if (d.account == a && d.held != texts)
                ++devicesApart;
    }
    *report += QStringLiteral("served %1 rows; lost %2, doubled %3, stale %4, unexpected %5; devices apart from the "
                              "server: %6 of %7")
                   .arg(served)
                   .arg(lost)
                   .arg(doubled)
                   .arg(stale)
                   .arg(unexpected)
                   .arg(devicesApart)
                   .arg(options.devices);
    return lost == 0 && doubled == 0 && stale == 0 && unexpected == 0 && devicesApart == 0;
}

qint64 Load::serverRssKb() const
{
    qint64 sum = 0;
    for (const auto &s : servers)
        sum += bench::rssKb(s->pid());
    return sum;
}

double Load::serverCpu() const
{
    double sum = 0;
    for (const auto &s : servers)
        sum += cpuSeconds(s->pid());
    return sum;
}

QString Load::idleSockets(qint64 *perSocketBytes)
{
    *perSocketBytes = -1;
    if (options.idleSockets == 0)
        return QStringLiteral("none opened");
    // The server's memory settles before and after.
    const auto settle = [] { runUntil([] { return false; }, 1500); };
    settle();
    // An account holds only so many live sockets: the idle ones belong to
    // accounts of their own, written straight to the server's store (a
    // sign-in each would take an Argon2id hash).
    constexpr int kIdlePerAccount = 30;
    std::vector<QByteArray> bearers;
    try {
        const std::unique_ptr<server::Storage> store = server::openStorage(options.database, servers.front()->dataDir());
        const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());
        for (int i = 0; i * kIdlePerAccount < options.idleSockets; ++i) {
            const qint64 id = store->createAccount(QStringLiteral("idle%1-%2@example.com").arg(tag).arg(i), "-", 0)->id;
            const QByteArray token = server::credentials::newToken();
            store->addDevice(server::Device{server::credentials::newDeviceId(), id, QStringLiteral("idle"), 0, 0},
                             server::credentials::tokenHash(token));
            bearers.push_back("Bearer " + token);
        }
    } catch (const std::exception &x) {
        return QStringLiteral("none opened: %1").arg(QString::fromUtf8(x.what()));
    }
    const qint64 before = serverRssKb();
    std::vector<QWebSocket *> idle;
    int open = 0;
    int closed = 0;
    int refused = 0;
    for (int i = 0; i < options.idleSockets; ++i) {
        const int server = i % options.processes;
        auto *ws = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        connect(ws, &QWebSocket::connected, this, [&open] { ++open; });
        connect(ws, &QWebSocket::disconnected, this, [&closed, &refused, ws] {
            // A socket refused at the upgrade never opened.
            ++(ws->property("opened").toBool() ? closed : refused);
        });
        connect(ws, &QWebSocket::connected, ws, [ws] { ws->setProperty("opened", true); });
        QNetworkRequest r(liveUrl(server));
        r.setRawHeader("authorization", bearers[size_t(i / kIdlePerAccount)]);
        ws->open(r);
        idle.push_back(ws);
        // A few hundred handshakes at a time keep the listen queue short.
        if (i % 200 == 199)
            runUntil([&] { return open + refused >= i + 1 - 100; }, 30'000);
    }
    runUntil([&] { return open + refused >= options.idleSockets; }, 120'000);
    settle();
    const qint64 after = serverRssKb();
    const int held = open - closed;
    if (held > 0)
        *perSocketBytes = (after - before) * 1024 / held;
    for (QWebSocket *ws : idle) {
        ws->disconnect(this);
        ws->abort();
        ws->deleteLater();
    }
    return QStringLiteral("%1 of %2 idle sockets held; server RSS %3 MB before, %4 MB with them; %5 bytes each")
        .arg(held)
        .arg(options.idleSockets)
        .arg(double(before) / 1024, 0, 'f', 1)
        .arg(double(after) / 1024, 0, 'f', 1)
        .arg(*perSocketBytes);
}

QString figureRow(const Options &o, const QString &store, const PhaseFigures &f)
{
    const Samples &s = f.samples;
    const Percentiles push = percentiles(s.push);
    const Percentiles pull = percentiles(s.pull);
    const Percentiles push500 = percentiles(s.push500);
    const Percentiles pull500 = percentiles(s.pull500);
    const auto ms = [](double v) { return QString::number(v, 'f', 1); };
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13 | %14 | %15 | %16 | %17 |")
        .arg(store)
        .arg(o.processes)
        .arg(o.devices)
        .arg(o.accounts)
        .arg(o.busy)
        .arg(f.name)
        .arg(s.requests)
        .arg(s.rowsPushed + s.rowsPulled)
        .arg(QString::number(f.wallSeconds, 'f', 1))
        .arg(QString::number(double(s.rowsPushed + s.rowsPulled) / std::max(0.001, f.wallSeconds), 'f', 0))
        .arg(ms(push.p50) + " / " + ms(push.p99))
        .arg(ms(pull.p50) + " / " + ms(pull.p99))
        .arg(push500.n ? ms(push500.p50) + " / " + ms(push500.p99) + QStringLiteral(" (%1)").arg(push500.n) : "–")
        .arg(pull500.n ? ms(pull500.p50) + " / " + ms(pull500.p99) + QStringLiteral(" (%1)").arg(pull500.n) : "–")
        .arg(QString::number(f.serverCpu, 'f', 1) + " / " + QString::number(f.driverCpu, 'f', 1))
        .arg(f.loadBefore + " → " + f.loadAfter)
        .arg(s.failures);
}

// The storage work of a push alone, in this process, on a store of the same
// kind: the class the server writes with (schema, indexes, WAL with
// synchronous=FULL, the account's counters, the per-row stamp check; on
// PostgreSQL the account's row lock, the upsert and the notice), no HTTP.
// `one`: 500-row pushes one at a time. `together`: rows a second with `busy`
// pushers back to back, each on an account of its own, as the store groups them.
struct Bare
{
    Percentiles one;
    double together = 0;
    QString failure;
};

Bare bareStore(const Options &o, const std::vector<Json> &wire)
{
    Bare b;
    std::vector<std::vector<server::Row>> batches;
    for (size_t at = 0; at + kBatch <= wire.size() && batches.size() < 20; at += kBatch) {
        std::vector<server::Row> batch;
        for (size_t i = at; i < at + kBatch; ++i)
            batch.push_back(*server::checkWireRow(wire[i]).row);
        batches.push_back(std::move(batch));
    }
    QTemporaryDir dir;
    try {
        const std::unique_ptr<server::Storage> store = server::openStorage(o.database, dir.path());
        const server::Quota quota{1'000'000, 1LL << 32};
        const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());
        const auto fresh = [&](int i) {
            return store->createAccount(QStringLiteral("bare%1-%2@example.com").arg(tag).arg(i), "-", 0)->id;
        };
        const qint64 alone = fresh(-1);
        std::vector<double> ms;
        for (const auto &batch : batches) {
            const Steady::time_point t0 = Steady::now();
            store->push(alone, QStringLiteral("bare"), batch, quota);
            ms.push_back(msSince(t0));
        }
        b.one = percentiles(ms);
        std::vector<qint64> accounts;
        for (int i = 0; i < o.busy; ++i)
            accounts.push_back(fresh(i));
        std::vector<std::thread> pushers;
        std::atomic<int> failed{0};
        const Steady::time_point t0 = Steady::now();
        for (int i = 0; i < o.busy; ++i)
            pushers.emplace_back([&, i] {
                for (const auto &batch : batches) {
                    try {
                        store->push(accounts[size_t(i)], QStringLiteral("bare"), batch, quota);
                    } catch (const std::exception &) {
                        ++failed;
                    }
                }
            });
        for (std::thread &t : pushers)
            t.join();
        b.together = double(o.busy) * double(batches.size()) * kBatch / (msSince(t0) / 1000);
        if (failed > 0)
            b.failure = QStringLiteral("%1 bare pushes failed").arg(failed.load());
    } catch (const std::exception &x) {
        b.failure = QString::fromUtf8(x.what());
    }
    return b;
}

int Load::run()
{
    raiseFileLimit();
    const QString store = options.database.isEmpty() ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    std::printf("== %s, %d process(es), %d devices in %d accounts, %d busy; file limit %lld; %d cores\n",
                qPrintable(store), options.processes, options.devices, options.accounts, options.busy,
                qlonglong(fileLimit()), QThread::idealThreadCount());
    std::fflush(stdout);
    const Steady::time_point setup0 = Steady::now();
    if (!startServers() || !makeRows() || !addAccounts() || !signInDevices() || !openLive())
        return 1;
    const double setupSeconds = msSince(setup0) / 1000;
    othersLive.assign(size_t(options.accounts), 0);
    for (const Device &d : devices)
        ++othersLive[size_t(d.account)];
    for (int &n : othersLive)
        n -= 1;
    startLanes();
    const qint64 rssReady = serverRssKb();

    std::vector<PhaseFigures> figures;
    figures.push_back(phase(QStringLiteral("first sync"), Task::firstSync));
    // What the account's other devices pushed after a device's first pull.
    figures.push_back(phase(QStringLiteral("catch-up"), Task::pull));
    reactToLive = true;
    figures.push_back(phase(QStringLiteral("a day, heard live"), Task::day));
    reactToLive = false;
    // Left: each device's own last day, unless a later push of another told it to pull.
    figures.push_back(phase(QStringLiteral("final catch-up"), Task::pull));
    const qint64 rssBusy = serverRssKb();

    const Bare bare = bareStore(options, journalRows);

    QString checkReport;
    const bool whole = check(&checkReport);
    qint64 perSocket = -1;
    const QString idle = idleSockets(&perSocket);

    QStringList out;
    const QString title = options.label.isEmpty()
                              ? QStringLiteral("%1, %2 process(es), %3 devices").arg(store).arg(options.processes).arg(options.devices)
                              : options.label;
    out << QStringLiteral("### %1").arg(title) << QString();
    out << QStringLiteral("Setup (servers, %1 accounts, %2 sign-ins, live sockets): %3 s. Server RSS %4 MB ready, "
                          "%5 MB after the phases. Live messages: %6 expected, %7 heard; live sockets dropped: %8.")
               .arg(options.accounts)
               .arg(options.devices + options.accounts)
               .arg(setupSeconds, 0, 'f', 1)
               .arg(double(rssReady) / 1024, 0, 'f', 1)
               .arg(double(rssBusy) / 1024, 0, 'f', 1)
               .arg(liveExpected.load())
               .arg(liveReceived)
               .arg(liveDrops)
        << QString();
    out << QStringLiteral("| store | processes | devices | accounts | busy | phase | requests | rows | s | rows/s | push "
                          "p50 / p99 ms | pull p50 / p99 ms | 500-row push p50 / p99 ms (n) | 500-row pull p50 / p99 ms "
                          "(n) | CPU s server / driver | load before → after | failures |")
        << QStringLiteral("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|");
    for (const PhaseFigures &f : figures)
        out << figureRow(options, store, f);
    {
        const Samples &first = figures.front().samples;
        const Percentiles push500 = percentiles(first.push500);
        const double rowsPerSecond = double(first.rowsPushed) / std::max(0.001, figures.front().wallSeconds);
        out << QString()
            << QStringLiteral("Storage alone, in the bench's process: a 500-row push %1 / %2 ms (p50 / p99, %3 pushes, one "
                              "at a time); %4 rows/s with %5 pushing at once. One commit a push would allow %6 rows/s "
                              "on SQLite (one writer).")
                   .arg(bare.one.p50, 0, 'f', 1)
                   .arg(bare.one.p99, 0, 'f', 1)
                   .arg(bare.one.n)
                   .arg(bare.together, 0, 'f', 0)
                   .arg(options.busy)
                   .arg(bare.one.p50 > 0 ? kBatch * 1000 / bare.one.p50 : 0, 0, 'f', 0);
        out << QStringLiteral("Ratios (first sync, %1 busy): server 500-row push p50 / bare push p50 = **%2**; server rows "
                              "pushed a second (the phase's pulls included) / storage alone with as many pushing = **%3**.")
                   .arg(options.busy)
                   .arg(bare.one.p50 > 0 ? push500.p50 / bare.one.p50 : 0, 0, 'f', 2)
                   .arg(bare.together > 0 ? rowsPerSecond / bare.together : 0, 0, 'f', 2);
        if (!bare.failure.isEmpty())
            out << QStringLiteral("Storage alone failed: %1").arg(bare.failure);
    }
    out << QString() << QStringLiteral("Check: %1 — %2.").arg(whole ? QStringLiteral("whole") : QStringLiteral("FAILED"), checkReport)
        << QStringLiteral("Idle sockets: %1.").arg(idle);
    for (const PhaseFigures &f : figures)
        if (!f.samples.firstFailure.isEmpty())
            out << QStringLiteral("First failure of \"%1\": %2").arg(f.name, f.samples.firstFailure);
    out << QString();
    const QString text = out.join(u'\n') + u'\n';
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
    if (!options.out.isEmpty()) {
        QFile file(options.out);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(text.toUtf8());
    }
    for (auto &s : servers)
        s->stop();
    const bool failures = std::any_of(figures.begin(), figures.end(), [](const PhaseFigures &f) { return f.samples.failures > 0; });
    return whole && !failures && liveDrops == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Before any thread: libcurl's global state is not thread-safe to set up.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int code = 0;
    {
        Load load(parse(QCoreApplication::arguments()));
        code = load.run();
    }
    curl_global_cleanup();
    return code;
}
