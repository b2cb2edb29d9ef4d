// Load on the self-hosted server: many devices of many accounts on loopback,
// each holding a live socket, first syncing a slice of a generated journal
// (500-row pushes, then the account's rows in 500-row pages), then pushing a
// day's edits that the account's other devices hear of live and pull. At the
// end every device must hold exactly the rows the server serves, and the
// server every row that was pushed, once. Then idle live sockets are opened
// to see what one costs the server.
//
// Beside the server, the storage alone (its store class in this process)
// does the same pushes: P pairs of one push each, server then storage, one
// at a time, whose ratios' median is robust to a disk whose speed swings;
// and push-only phases, 10 and C devices on accounts of their own pushing N
// 500-row pushes back to back, against as many pushers on the storage alone.
// Each pair's rows are also written by a bare transaction, apart from the
// server's store classes: the least a push of them costs on that database.
//
//   server_load_bench [--devices N] [--accounts A] [--busy C] [--rows R]
//                     [--day-rows D] [--idle-sockets M] [--processes K]
//                     [--pairs P] [--push-rounds N] [--server-cores LIST]
//                     [--database postgresql://…] [--server PATH]
//                     [--label TEXT] [--out FILE]
//   server_load_bench --handshake-flood S --flood-from ADDR --client-from ADDR
//                     [--flood-clients N] [--server PATH] [--label TEXT] [--out FILE]
//
// The rows' ids are made as the app makes them, in the order the rows were
// made, so that new rows go where the last ones went. --server runs another
// ovrin-server than this build's, to set two side by side. The handshake
// flood runs instead of the load: a TLS server of its own, new handshakes
// from one local address as fast as N threads make them, while a client at
// another makes a request on a new connection every 50 ms (both addresses
// neither loopback nor the server's exempt ones: a network namespace gives them).
//
// With --server-cores (say 5,6,7) the servers and the storage alone run on
// those cores, and the bench's clients where the bench was started: a
// server's clients are on other machines, and the storage alone has none.
// On PostgreSQL the storage alone then holds as many connections as the
// servers together.
//
// Without --database the server runs on its SQLite file in a temporary
// folder; K processes share one PostgreSQL. The figures go to standard output
// and, with --out, are appended to FILE as Markdown. Every wait is bounded:
// the run ends by itself, failing when the server does not keep up.

#include "journal/store/store.h"
#include "journal_gen.h"
#include "server/credentials.h"
#include "server/storage.h"
#include "server/wire_rows.h"
#include "support/server_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <deque>
#include <future>
#include <latch>
#include <curl/curl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sched.h>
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
    int pairs = 40;
    int pushRounds = 10;
    QString database;
    QString label;
    QString out;
    QString serverCores; // "5,6,7"; empty: anywhere
    QString server;      // the ovrin-server to run; empty: this build's
    // The TLS handshake flood instead of the load: for so many seconds, from
    // one address, while a client at another times its requests.
    int floodSeconds = 0;
    QString floodFrom;
    QString clientFrom;
    int floodClients = 8;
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
    const QCommandLineOption pairs(QStringLiteral("pairs"),
                                   QStringLiteral("500-row pushes to the server, each beside one to the storage alone, "
                                                  "one at a time."),
                                   QStringLiteral("P"), "40");
    const QCommandLineOption rounds(QStringLiteral("push-rounds"),
                                    QStringLiteral("500-row pushes of each device in the push-only phases."),
                                    QStringLiteral("N"), "10");
    const QCommandLineOption serverCores(QStringLiteral("server-cores"),
                                         QStringLiteral("Cores for the servers and the storage alone (say 5,6,7)."),
                                         QStringLiteral("LIST"));
    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("The ovrin-server to run (default: this build's)."),
                                    QStringLiteral("PATH"));
    const QCommandLineOption flood(QStringLiteral("handshake-flood"),
                                   QStringLiteral("Instead of the load: TLS handshakes from --flood-from for S seconds, "
                                                  "while a client at --client-from times its requests."),
                                   QStringLiteral("S"), "0");
    const QCommandLineOption floodFrom(QStringLiteral("flood-from"), QStringLiteral("A local address, not loopback."),
                                       QStringLiteral("ADDR"));
    const QCommandLineOption clientFrom(QStringLiteral("client-from"), QStringLiteral("Another local address, not loopback."),
                                        QStringLiteral("ADDR"));
    const QCommandLineOption floodClients(QStringLiteral("flood-clients"), QStringLiteral("Threads of the flood."),
                                          QStringLiteral("N"), "8");
    p.addOptions({devices, accounts, busy, rows, dayRows, idle, processes, pairs, rounds, database, label, out, serverCores,
                  server, flood, floodFrom, clientFrom, floodClients});
    p.process(arguments);
    Options o;
    o.devices = std::max(1, p.value(devices).toInt());
    o.accounts = p.value(accounts).toInt() > 0 ? p.value(accounts).toInt() : std::max(1, o.devices / 10);
    o.busy = std::max(1, p.value(busy).toInt());
    o.rows = std::max(1, p.value(rows).toInt());
    o.dayRows = std::max(1, p.value(dayRows).toInt());
    o.idleSockets = std::max(0, p.value(idle).toInt());
    o.processes = std::max(1, p.value(processes).toInt());
    o.pairs = std::max(1, p.value(pairs).toInt());
    o.pushRounds = std::max(1, p.value(rounds).toInt());
    o.database = p.value(database).isEmpty() ? qEnvironmentVariable("OVRIN_SERVER_DATABASE") : p.value(database);
    o.label = p.value(label);
    o.out = p.value(out);
    o.serverCores = p.value(serverCores);
    o.server = p.value(server);
    o.floodSeconds = std::max(0, p.value(flood).toInt());
    o.floodFrom = p.value(floodFrom);
    o.clientFrom = p.value(clientFrom);
    o.floodClients = std::max(1, p.value(floodClients).toInt());
    return o;
}

// "5,6,7" or "4-7" as a CPU set; empty when the list names none.
std::optional<cpu_set_t> coresOf(const QString &list)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    bool any = false;
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        const int from = ends.value(0).toInt();
        const int to = ends.size() > 1 ? ends.value(1).toInt() : from;
        for (int c = from; c <= to && c < CPU_SETSIZE; ++c) {
            CPU_SET(c, &set);
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    return set;
}

// Every thread of process `pid` onto `cores`; the threads it makes later
// inherit it. False when one could not be moved.
bool pinProcess(qint64 pid, const cpu_set_t &cores)
{
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    bool ok = tasks.exists();
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ok = sched_setaffinity(pid_t(tid.toLongLong()), sizeof cores, &cores) == 0 && ok;
    return ok;
}

// The calling thread on `cores` while it lives, then back where it was.
class OnCores
{
public:
    explicit OnCores(const std::optional<cpu_set_t> &cores)
    {
        if (!cores)
            return;
        moved = sched_getaffinity(0, sizeof before, &before) == 0 && sched_setaffinity(0, sizeof *cores, &*cores) == 0;
    }
    ~OnCores()
    {
        if (moved)
            sched_setaffinity(0, sizeof before, &before);
    }
    OnCores(const OnCores &) = delete;
    OnCores &operator=(const OnCores &) = delete;

private:
    cpu_set_t before;
    bool moved = false;
};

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

// An id as the app makes one for a new row: a ULID, its first ten letters
// the time of `millis`, so that later rows sort after earlier ones, as the
// rows a person adds over the years do. The rest random.
std::string appId(qint64 millis)
{
    static const char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::string out(26, '0');
    quint64 t = quint64(millis);
    for (int i = 9; i >= 0; --i, t /= 32)
        out[size_t(i)] = kCrockford[t % 32];
    quint64 high = QRandomGenerator::global()->generate64();
    quint32 low = QRandomGenerator::global()->generate();
    for (size_t i = 10; i < 22; ++i, high >>= 5)
        out[i] = kCrockford[high & 31];
    for (size_t i = 22; i < 26; ++i, low >>= 5)
        out[i] = kCrockford[low & 31];
    return out;
}

// The tables whose rows the app keys by a ULID of their making.
bool madeId(const Json &row)
{
    const std::string table = row.value("table", std::string());
    return table == "items" || table == "food" || table == "training";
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
    std::vector<QByteArray> directDevices(int count, QString *why);
    struct PushOnly;
    PushOnly pushOnly(const std::vector<QByteArray> &bearers, const std::vector<QByteArray> &bodies);
    QString idleSockets(qint64 *perSocketBytes);
    bool besideTheStore(QStringList &out);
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
    const std::optional<cpu_set_t> cores = coresOf(options.serverCores);
    if (!options.serverCores.isEmpty() && !cores) {
        std::fprintf(stderr, "--server-cores names no core: %s\n", qPrintable(options.serverCores));
        return false;
    }
    for (int i = 0; i < options.processes; ++i) {
        servers.push_back(std::make_unique<ServerProcess>(options.database, options.server));
        if (!servers.back()->start()) {
            std::fprintf(stderr, "ovrin-server: %s\n", qPrintable(servers.back()->error()));
            return false;
        }
        if (cores && !pinProcess(servers.back()->pid(), *cores)) {
            std::fprintf(stderr, "ovrin-server: could not be pinned to cores %s\n", qPrintable(options.serverCores));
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
    // The generator makes every id at once, so their times are one and their
    // order random; the app's follow the order the rows were made in. A push
    // of new rows then writes at the end of the store's index, not all over it.
    const qint64 made = QDateTime(QDate(2019, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    for (size_t i = 0; i < journalRows.size(); ++i)
        if (madeId(journalRows[i]))
            journalRows[i]["id"] = appId(made + qint64(i) * 1000);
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

// Accounts of the bench's own, with a device each, written straight to the
// server's store: a sign-in each would take an Argon2id hash. Their bearers.
std::vector<QByteArray> Load::directDevices(int count, QString *why)
{
    std::vector<QByteArray> bearers;
    try {
        const std::unique_ptr<server::Storage> store = server::openStorage(options.database, servers.front()->dataDir());
        const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());
        for (int i = 0; i < count; ++i) {
            const qint64 id = store->createAccount(QStringLiteral("own%1-%2@example.com").arg(tag).arg(i), "-", 0)->id;
            const QByteArray token = server::credentials::newToken();
            store->addDevice(server::Device{server::credentials::newDeviceId(), id, QStringLiteral("bench"), 0, 0},
                             server::credentials::tokenHash(token));
            bearers.push_back("Bearer " + token);
        }
    } catch (const std::exception &x) {
        *why = QString::fromUtf8(x.what());
        bearers.clear();
    }
    return bearers;
}

struct Load::PushOnly
{
    double seconds = 0;
    qint64 rows = 0;
    Percentiles push;
    Samples samples;
    double rowsPerSecond() const { return double(rows) / std::max(0.001, seconds); }
};

// Each bearer's device pushes every body in turn, back to back, all devices
// at once; every row is new to its account, so each push must write them all.
Load::PushOnly Load::pushOnly(const std::vector<QByteArray> &bearers, const std::vector<QByteArray> &bodies)
{
    PushOnly p;
    std::vector<Samples> each(bearers.size());
    std::latch ready(std::ptrdiff_t(bearers.size()));
    std::promise<void> start;
    const std::shared_future<void> go = start.get_future().share();
    std::vector<std::thread> threads;
    for (size_t i = 0; i < bearers.size(); ++i)
        threads.emplace_back([&, i, go] {
            Http http;
            Samples &s = each[i];
            const QByteArray url = urlOf(int(i) % options.processes, QStringLiteral("/v1/sync")).toEncoded();
            const QByteArray authorization = "authorization: " + bearers[i];
            // Once a minute a device's use is noted: not in the phase. The connection opens here too.
            http.request("GET", urlOf(int(i) % options.processes, QStringLiteral("/v1/me")).toEncoded(), authorization, {});
            ready.count_down();
            go.wait();
            for (const QByteArray &body : bodies) {
                ++s.requests;
                const Http::Answer a = http.request("POST", url, authorization, body);
                const std::optional<Json> reply = parseJson(QByteArray::fromStdString(a.body));
                const qint64 changed = reply && reply->is_object() ? reply->value("changed", qint64(-1)) : -1;
                if (a.status != 200) {
                    s.fail(a.why("push"));
                } else if (changed != kBatch) {
                    s.fail(QStringLiteral("a push of %1 new rows wrote %2").arg(kBatch).arg(changed));
                } else {
                    s.push.push_back(a.ms);
                    s.rowsPushed += kBatch;
                }
            }
        });
    ready.wait();
    const Steady::time_point t0 = Steady::now();
    start.set_value();
    for (std::thread &t : threads)
        t.join();
    p.seconds = msSince(t0) / 1000;
    for (const Samples &s : each)
        p.samples.add(s);
    p.rows = p.samples.rowsPushed;
    p.push = percentiles(p.samples.push);
    return p;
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
    QString why;
    const std::vector<QByteArray> bearers =
        directDevices((options.idleSockets + kIdlePerAccount - 1) / kIdlePerAccount, &why);
    if (!why.isEmpty())
        return QStringLiteral("none opened: %1").arg(why);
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
    if (held > 0 && after > before)
        *perSocketBytes = (after - before) * 1024 / held;
    for (QWebSocket *ws : idle) {
        ws->disconnect(this);
        ws->abort();
        ws->deleteLater();
    }
    // The server may give memory of the phases back while the sockets open:
    // then the sockets' own cost is hidden, not negative.
    return QStringLiteral("%1 of %2 idle sockets held; server RSS %3 MB before, %4 MB with them; %5")
        .arg(held)
        .arg(options.idleSockets)
        .arg(double(before) / 1024, 0, 'f', 1)
        .arg(double(after) / 1024, 0, 'f', 1)
        .arg(after > before ? QStringLiteral("%1 bytes each").arg(*perSocketBytes)
                            : QStringLiteral("no growth to share out (the server gave back more than they took)"));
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
// Every push goes to an account that has none of its rows yet, as the
// server's pushes in the phases it is set beside. It writes into a store as
// full as the server's: on PostgreSQL the server's own database, on SQLite a
// copy of the server's file, page for page, as the phases left it (an empty
// file takes rows into smaller indexes). On PostgreSQL it holds a store,
// and so a pool of connections, for each server process.
class Bare
{
public:
    Bare(const Options &o, const std::vector<Json> &wire, int batches, const QString &serverFile)
        : cores(coresOf(o.serverCores))
    {
        for (size_t at = 0; at + kBatch <= wire.size() && int(this->batches.size()) < batches; at += kBatch) {
            std::vector<server::Row> batch;
            for (size_t i = at; i < at + kBatch; ++i)
                batch.push_back(*server::checkWireRow(wire[i]).row);
            this->batches.push_back(std::move(batch));
        }
        try {
            if (o.database.isEmpty() && !serverFile.isEmpty()) {
                const QString copy = dir.filePath(QStringLiteral("ovrin-server.db"));
                copyStore(serverFile, copy);
                store = server::openStorage(QStringLiteral("sqlite:") + copy, dir.path());
            } else {
                store = server::openStorage(o.database, dir.path());
                for (int i = 1; i < o.processes; ++i)
                    more.push_back(server::openStorage(o.database, dir.path()));
            }
            tag = QString::number(QDateTime::currentMSecsSinceEpoch());
        } catch (const std::exception &x) {
            failure = QString::fromUtf8(x.what());
        }
    }

    bool ok() const { return store && failure.isEmpty(); }
    int batchCount() const { return int(batches.size()); }

    qint64 freshAccount()
    {
        return store->createAccount(QStringLiteral("bare%1-%2@example.com").arg(tag).arg(made++), "-", 0)->id;
    }

    // One push of `wire` to `account`, in ms; negative when it failed.
    double pushOnce(qint64 account, const std::vector<Json> &wire)
    {
        std::vector<server::Row> rows;
        for (const Json &row : wire)
            rows.push_back(*server::checkWireRow(row).row);
        const OnCores on(cores);
        try {
            const Steady::time_point t0 = Steady::now();
            store->push(account, QStringLiteral("bare"), rows, quota);
            return msSince(t0);
        } catch (const std::exception &x) {
            fail(QString::fromUtf8(x.what()));
            return -1;
        }
    }

    // Rows a second with `pushers` pushing `rounds` 500-row pushes back to
    // back, each on a fresh account of its own, as the store groups them.
    double together(int pushers, int rounds)
    {
        std::vector<qint64> accounts;
        for (int i = 0; i < pushers; ++i)
            accounts.push_back(freshAccount());
        std::vector<std::thread> threads;
        std::atomic<int> failed{0};
        std::vector<server::Storage *> stores{store.get()};
        for (const auto &m : more)
            stores.push_back(m.get());
        // The pushers' threads inherit the cores.
        const OnCores on(cores);
        const Steady::time_point t0 = Steady::now();
        for (int i = 0; i < pushers; ++i)
            threads.emplace_back([&, i] {
                server::Storage &to = *stores[size_t(i) % stores.size()];
                for (int r = 0; r < rounds; ++r) {
                    try {
                        to.push(accounts[size_t(i)], QStringLiteral("bare"), batches[size_t(r % batchCount())], quota);
                    } catch (const std::exception &) {
                        ++failed;
                    }
                }
            });
        for (std::thread &t : threads)
            t.join();
        const double seconds = msSince(t0) / 1000;
        if (failed > 0)
            fail(QStringLiteral("%1 pushes failed").arg(failed.load()));
        return double(pushers) * rounds * kBatch / seconds;
    }

    QString failure;

private:
    // The server's SQLite file as it stands, copied through SQLite (the
    // server keeps writing it meanwhile): the same pages in the same order.
    static void copyStore(const QString &from, const QString &to)
    {
        sqlite3 *source = nullptr;
        sqlite3 *target = nullptr;
        const auto close = [&] {
            sqlite3_close(source);
            sqlite3_close(target);
        };
        if (sqlite3_open_v2(from.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK
            || sqlite3_open(to.toUtf8().constData(), &target) != SQLITE_OK) {
            close();
            throw std::runtime_error("cannot open the server's store to copy it");
        }
        sqlite3_busy_timeout(source, 10000);
        sqlite3_backup *copy = sqlite3_backup_init(target, "main", source, "main");
        const int rc = copy ? sqlite3_backup_step(copy, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(copy);
        close();
        if (rc != SQLITE_DONE)
            throw std::runtime_error("copying the server's store failed");
    }

    void fail(const QString &why)
    {
        if (failure.isEmpty())
            failure = why;
    }

    const std::optional<cpu_set_t> cores;
    QTemporaryDir dir;
    std::unique_ptr<server::Storage> store;
    std::vector<std::unique_ptr<server::Storage>> more; // one a further server process
    std::vector<std::vector<server::Row>> batches;
    const server::Quota quota{1'000'000, 1LL << 32};
    QString tag;
    int made = 0;
};

// A bare transaction of the same rows, written here apart from the server's
// store classes: one transaction that upserts the 500 rows into a table of
// the same shape (the key, the numbering index and, when `referenced`, the
// reference to an account row that the store's table has too), with nothing
// else — no stamp check, no account counters, no notice. What a push costs
// at least; the server is held to a ratio of it. SQLite: a file of its own in WAL with
// synchronous=FULL, as the server keeps its own; PostgreSQL: a table of its
// own in the server's database, one statement over the rows' JSON between
// BEGIN and COMMIT, sent in one round trip.
class BareTransaction
{
public:
    BareTransaction(const Options &o, bool referenced) : cores(coresOf(o.serverCores)), referenced(referenced)
    {
        try {
            if (o.database.isEmpty())
                openSqlite();
            else
                openPostgres(o.database);
        } catch (const std::exception &x) {
            failure = QString::fromUtf8(x.what());
        }
    }
    ~BareTransaction()
    {
        sqlite3_finalize(upsert);
        sqlite3_close(lite);
        if (pg && !table.empty())
            PQclear(PQexec(pg, ("DROP TABLE IF EXISTS " + table + ", " + accountsTable).c_str()));
        if (pg)
            PQfinish(pg);
    }
    BareTransaction(const BareTransaction &) = delete;
    BareTransaction &operator=(const BareTransaction &) = delete;

    bool ok() const { return failure.isEmpty(); }

    // One transaction of `wire`'s rows, in ms; negative when it failed.
    double pushOnce(const std::vector<Json> &wire)
    {
        std::vector<server::Row> rows;
        for (const Json &row : wire)
            rows.push_back(*server::checkWireRow(row).row);
        const OnCores on(cores);
        try {
            // The rows' JSON is made before the clock starts: it is the
            // bench's own code, built without the optimiser.
            const std::string json = lite ? std::string() : jsonOf(rows);
            const double cpu0 = threadCpuMs();
            const Steady::time_point t0 = Steady::now();
            if (lite)
                writeSqlite(rows);
            else
                writePostgres(json);
            cpuMs += threadCpuMs() - cpu0;
            return msSince(t0);
        } catch (const std::exception &x) {
            if (failure.isEmpty())
                failure = QString::fromUtf8(x.what());
            return -1;
        }
    }

    QString failure;
    // The CPU time this process spent in the transactions: on SQLite all of
    // their work, on PostgreSQL only the client's.
    double cpuMs = 0;

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1000 + double(t.tv_nsec) / 1e6;
    }

    void openSqlite()
    {
        const QByteArray file = dir.filePath(QStringLiteral("bare.db")).toUtf8();
        if (sqlite3_open(file.constData(), &lite) != SQLITE_OK)
            throw std::runtime_error("bare transaction: cannot open its SQLite file");
        liteExec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON;"
                 "CREATE TABLE bare_accounts (id INTEGER PRIMARY KEY); INSERT INTO bare_accounts VALUES (1);");
        const std::string table = std::string("CREATE TABLE bare_rows (account INTEGER NOT NULL")
                                  + (referenced ? " REFERENCES bare_accounts(id) ON DELETE CASCADE" : "")
                                  + ", tbl TEXT NOT NULL, id TEXT NOT NULL, hlc TEXT NOT NULL, deleted INTEGER NOT NULL, "
                                    "data TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (account, tbl, id)) WITHOUT ROWID;"
                                    "CREATE UNIQUE INDEX bare_rows_seq ON bare_rows (account, seq);";
        liteExec(table.c_str());
        if (sqlite3_prepare_v2(lite,
                               "INSERT INTO bare_rows VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (account, tbl, id) "
                               "DO UPDATE SET hlc = excluded.hlc, deleted = excluded.deleted, data = excluded.data, "
                               "seq = excluded.seq",
                               -1, &upsert, nullptr)
            != SQLITE_OK)
            throw std::runtime_error(std::string("bare transaction: ") + sqlite3_errmsg(lite));
    }

    void liteExec(const char *sql)
    {
        if (sqlite3_exec(lite, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("bare transaction: ") + sqlite3_errmsg(lite));
    }

    void writeSqlite(const std::vector<server::Row> &rows)
    {
        liteExec("BEGIN IMMEDIATE");
        for (const server::Row &r : rows) {
            sqlite3_bind_text(upsert, 1, r.table.data(), int(r.table.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 2, r.id.data(), int(r.id.size()), SQLITE_STATIC);
            sqlite3_bind_text(upsert, 3, r.hlc.data(), int(r.hlc.size()), SQLITE_STATIC);
            sqlite3_bind_int(upsert, 4, r.deleted ? 1 : 0);
            sqlite3_bind_text(upsert, 5, r.data.data(), int(r.data.size()), SQLITE_STATIC);
            sqlite3_bind_int64(upsert, 6, ++seq);
            const int rc = sqlite3_step(upsert);
            sqlite3_reset(upsert);
            if (rc != SQLITE_DONE) {
                const std::string why = sqlite3_errmsg(lite);
                sqlite3_exec(lite, "ROLLBACK", nullptr, nullptr, nullptr);
                throw std::runtime_error("bare transaction: " + why);
            }
        }
        liteExec("COMMIT");
    }

    void openPostgres(const QString &url)
    {
        pg = PQconnectdb(url.toUtf8().constData());
        if (PQstatus(pg) != CONNECTION_OK)
            throw std::runtime_error(std::string("bare transaction: ") + PQerrorMessage(pg));
        const std::string stamp = std::to_string(QDateTime::currentMSecsSinceEpoch()) + (referenced ? "r" : "");
        table = "bare_rows_" + stamp;
        accountsTable = "bare_accounts_" + stamp;
        pgExec(("CREATE TABLE " + accountsTable + " (id bigint PRIMARY KEY)").c_str());
        pgExec(("INSERT INTO " + accountsTable + " VALUES (1)").c_str());
        const std::string account = referenced ? " REFERENCES " + accountsTable + "(id) ON DELETE CASCADE" : "";
        pgExec(("CREATE TABLE " + table + " (account bigint NOT NULL" + account + ", tbl text COLLATE \"C\" NOT NULL, "
                "id text COLLATE \"C\" NOT NULL, hlc text COLLATE \"C\" NOT NULL, deleted boolean NOT NULL, "
                "data text NOT NULL, seq bigint NOT NULL, PRIMARY KEY (account, tbl, id))")
                   .c_str());
        pgExec(("CREATE UNIQUE INDEX " + table + "_seq ON " + table + " (account, seq)").c_str());
        statement = "INSERT INTO " + table + " SELECT 1, r.t, r.i, r.h, r.d, r.x, r.s "
                    "FROM json_to_recordset($1::json) AS r(t text, i text, h text, d boolean, x text, s bigint) "
                    "ON CONFLICT (account, tbl, id) DO UPDATE SET hlc = excluded.hlc, deleted = excluded.deleted, "
                    "data = excluded.data, seq = excluded.seq";
    }

    void pgExec(const char *sql)
    {
        PGresult *r = PQexec(pg, sql);
        const bool fine = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        if (!fine)
            throw std::runtime_error(std::string("bare transaction: ") + PQerrorMessage(pg));
    }

    std::string jsonOf(const std::vector<server::Row> &rows)
    {
        Json list = Json::array();
        for (const server::Row &r : rows)
            list.push_back({{"t", r.table}, {"i", r.id}, {"h", r.hlc}, {"d", r.deleted}, {"x", r.data}, {"s", ++seq}});
        return list.dump();
    }

    void writePostgres(const std::string &text)
    {
        const char *values[] = {text.c_str()};
        if (!PQenterPipelineMode(pg))
            throw std::runtime_error("bare transaction: no pipeline mode");
        PQsendQueryParams(pg, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQsendQueryParams(pg, statement.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
        PQsendQueryParams(pg, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQpipelineSync(pg);
        std::string why;
        for (int nulls = 0; nulls < 8;) {
            PGresult *r = PQgetResult(pg);
            if (!r) {
                if (PQstatus(pg) != CONNECTION_OK)
                    break;
                ++nulls;
                continue;
            }
            const ExecStatusType status = PQresultStatus(r);
            if (status == PGRES_FATAL_ERROR && why.empty())
                why = PQresultErrorMessage(r);
            PQclear(r);
            if (status == PGRES_PIPELINE_SYNC)
                break;
        }
        PQexitPipelineMode(pg);
        if (!why.empty()) {
            PQclear(PQexec(pg, "ROLLBACK"));
            throw std::runtime_error("bare transaction: " + why);
        }
    }

    const std::optional<cpu_set_t> cores;
    QTemporaryDir dir;
    sqlite3 *lite = nullptr;
    sqlite3_stmt *upsert = nullptr;
    const bool referenced;
    PGconn *pg = nullptr;
    std::string table;
    std::string accountsTable;
    std::string statement;
    qint64 seq = 0;
};

// The server's pushes beside the same pushes on the storage alone, in one
// run: the ratios the server is held to. False when a push failed.
bool Load::besideTheStore(QStringList &out)
{
    std::vector<int> busyCounts{10, options.busy};
    busyCounts.erase(std::remove_if(busyCounts.begin(), busyCounts.end(), [&](int n) { return n > options.busy; }),
                     busyCounts.end());
    busyCounts.erase(std::unique(busyCounts.begin(), busyCounts.end()), busyCounts.end());
    const int batches = std::min(options.pushRounds, int(journalRows.size()) / kBatch);
    QString why;
    const int needed = 1 + std::accumulate(busyCounts.begin(), busyCounts.end(), 0);
    const std::vector<QByteArray> bearers = directDevices(needed, &why);
    if (!why.isEmpty() || batches == 0) {
        out << QStringLiteral("Beside the storage alone: not run (%1).").arg(why.isEmpty() ? QStringLiteral("too few rows") : why);
        return false;
    }
    const auto batchAt = [&](int b) {
        const auto from = journalRows.begin() + qsizetype(b % batches) * kBatch;
        return std::vector<Json>(from, from + kBatch);
    };
    std::vector<QByteArray> bodies;
    for (int b = 0; b < batches; ++b)
        bodies.push_back(dumpJson(Json{{"rows", batchAt(b)}}));
    // The pairs' rows: the batches in turn, each time as rows new to the
    // account, made now as the app makes them (ids in the order of their
    // making, later than every stored one) with later stamps.
    const qint64 later = QDateTime(QDate(2031, 1, 1), QTime(0, 0)).toMSecsSinceEpoch();
    const auto pairRows = [&](int k) {
        std::vector<Json> rows = batchAt(k);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (madeId(rows[i]))
                rows[i]["id"] = appId(now + qint64(i));
            else
                rows[i]["id"] = rows[i]["id"].get<std::string>() + "-" + std::to_string(k);
            rows[i]["hlc"] = QStringLiteral("%1-%2-benchpairs").arg(later + k).arg(i, 4, 10, QLatin1Char('0')).toStdString();
        }
        return rows;
    };

    // What reading a push costs the server before its storage work: the
    // body's JSON and every row's check, as the server does them.
    std::vector<double> readMs;
    for (int k = 0; k < 30; ++k) {
        const Steady::time_point t0 = Steady::now();
        const QByteArray &body = bodies[size_t(k % batches)];
        const std::optional<std::vector<server::Row>> rows
            = server::readPushRows(std::string_view(body.constData(), size_t(body.size())), kBatch);
        readMs.push_back(rows ? msSince(t0) : -1); // negative: the bench's own body was refused
    }
    const Percentiles read = percentiles(readMs);

    struct Busy
    {
        int pushers = 0;
        PushOnly server;
        double bare = 0;
        QString loadBefore, loadAfter;
    };
    std::vector<double> serverMs, bareMs, ratios;
    // Of the bare transactions: without the account reference, then with it.
    struct AgainstBare
    {
        std::vector<double> ms, server, store;
    };
    AgainstBare plainTx, referencedTx;
    std::vector<Busy> busy;
    double serverCpuPerPush = 0;
    double bareCpuPerPush = 0;
    Samples failures;
    QString bareFailure, txFailure;
    const QString loadBefore = loadAverage();
    // On a thread of its own: this one keeps the devices' live sockets answering pings.
    std::atomic<bool> done = false;
    std::unique_ptr<QThread> runner(QThread::create([&] {
        Bare bare(options, journalRows, batches, server::sqlitePath(options.database, servers.front()->dataDir()));
        if (!bare.ok()) {
            bareFailure = bare.failure;
            return;
        }
        // One at a time, server and storage in turn, so that a slow spell of
        // the disk falls on both of a pair; one device, on one account each.
        Http http;
        const QByteArray url = urlOf(0, QStringLiteral("/v1/sync")).toEncoded();
        const QByteArray authorization = "authorization: " + bearers.front();
        // Once a minute a device's use is noted: not in the pairs. The connection opens here too.
        http.request("GET", urlOf(0, QStringLiteral("/v1/me")).toEncoded(), authorization, {});
        const qint64 bareAccount = bare.freshAccount();
        BareTransaction tx(options, false);
        BareTransaction txReferenced(options, true);
        txFailure = !tx.failure.isEmpty() ? tx.failure : txReferenced.failure;
        const double serverCpu0 = serverCpu();
        for (int k = 0; k < options.pairs; ++k) {
            const std::vector<Json> rows = pairRows(k);
            const Http::Answer a = http.request("POST", url, authorization, dumpJson(Json{{"rows", rows}}));
            const std::optional<Json> reply = parseJson(QByteArray::fromStdString(a.body));
            if (a.status != 200 || !reply || !reply->is_object() || reply->value("changed", 0) != kBatch) {
                failures.fail(a.why("push"));
                continue;
            }
            const double alone = bare.pushOnce(bareAccount, rows);
            const double plain = tx.ok() ? tx.pushOnce(rows) : -1;
            const double referenced = txReferenced.ok() ? txReferenced.pushOnce(rows) : -1;
            if (alone <= 0)
                continue;
            serverMs.push_back(a.ms);
            bareMs.push_back(alone);
            ratios.push_back(a.ms / alone);
            for (const auto &[ms, to] : {std::pair{plain, &plainTx}, std::pair{referenced, &referencedTx}})
                if (ms > 0) {
                    to->ms.push_back(ms);
                    to->server.push_back(a.ms / ms);
                    to->store.push_back(alone / ms);
                }
        }
        if (txFailure.isEmpty())
            txFailure = !tx.failure.isEmpty() ? tx.failure : txReferenced.failure;
        serverCpuPerPush = (serverCpu() - serverCpu0) * 1000 / std::max<double>(1, double(serverMs.size()));
        bareCpuPerPush = tx.cpuMs / std::max<double>(1, double(plainTx.ms.size()));
        size_t next = 1;
        for (int n : busyCounts) {
            Busy b;
            b.pushers = n;
            b.loadBefore = loadAverage();
            b.server = pushOnly(std::vector<QByteArray>(bearers.begin() + qsizetype(next), bearers.begin() + qsizetype(next + n)),
                                bodies);
            next += size_t(n);
            failures.add(b.server.samples);
            b.bare = bare.together(n, batches);
            b.loadAfter = loadAverage();
            busy.push_back(std::move(b));
        }
        bareFailure = bare.failure;
        done = true;
    }));
    runner->start();
    runUntil([&] { return runner->isFinished(); }, kPhaseMs);
    runner->wait();

    const auto ms = [](double v) { return QString::number(v, 'f', 1); };
    const Percentiles server1 = percentiles(serverMs);
    const Percentiles bare1 = percentiles(bareMs);
    const Percentiles ratio1 = percentiles(ratios);
    const auto quartile = [](std::vector<double> of, double q) {
        std::sort(of.begin(), of.end());
        return of.empty() ? 0 : of[size_t(q * double(of.size() - 1) + 0.5)];
    };
    out << QStringLiteral("Beside the storage alone (the server's store class in the bench's process, on the server's "
                          "database or a copy of its file), every push 500 rows new to its account; load %1 → %2:")
               .arg(loadBefore, loadAverage())
        << QString();
    out << QStringLiteral("Reading a 500-row push (%1 KB: its JSON and every row's check) takes %2 ms (p50) in this process.")
               .arg(bodies.front().size() / 1024)
               .arg(read.p50, 0, 'f', 2)
        << QString();
    out << QStringLiteral("| busy | server | storage alone | server / storage alone |") << QStringLiteral("|---|---|---|---|");
    out << QStringLiteral("| 1 | push p50 %1 ms (p99 %2, %3 pushes) | push p50 %4 ms (p99 %5) | **%6** (median of %7 paired "
                          "ratios; middle half %8–%9) |")
               .arg(ms(server1.p50), ms(server1.p99))
               .arg(server1.n)
               .arg(ms(bare1.p50), ms(bare1.p99))
               .arg(ratio1.p50, 0, 'f', 2)
               .arg(ratio1.n)
               .arg(quartile(ratios, 0.25), 0, 'f', 2)
               .arg(quartile(ratios, 0.75), 0, 'f', 2);
    for (const Busy &b : busy)
        out << QStringLiteral("| %1 | %2 rows/s (push p50 / p99 %3 / %4 ms; %5 s) | %6 rows/s | **%7** |")
                   .arg(b.pushers)
                   .arg(b.server.rowsPerSecond(), 0, 'f', 0)
                   .arg(ms(b.server.push.p50), ms(b.server.push.p99), ms(b.server.seconds))
                   .arg(b.bare, 0, 'f', 0)
                   .arg(b.bare > 0 ? b.server.rowsPerSecond() / b.bare : 0, 0, 'f', 2);
    out << QString();
    // The lone pushes against the bare transactions, each in the same run of a pair.
    out << QStringLiteral("Against a bare transaction of the same rows (one upsert of the 500 rows into a table of the "
                          "same shape, written apart from the store classes), one push at a time:")
        << QString();
    out << QStringLiteral("| bare transaction | its time | server / bare | storage alone / bare |")
        << QStringLiteral("|---|---|---|---|");
    for (const auto &[name, of] : {std::pair{QStringLiteral("the rows alone"), &plainTx},
                                   std::pair{QStringLiteral("with the account reference"), &referencedTx}}) {
        const Percentiles t = percentiles(of->ms);
        out << QStringLiteral("| %1 | p50 %2 ms (p99 %3, %4 pushes) | **%5** (middle half %6–%7) | %8 (middle half %9–%10) |")
                   .arg(name, ms(t.p50), ms(t.p99))
                   .arg(t.n)
                   .arg(percentiles(of->server).p50, 0, 'f', 2)
                   .arg(quartile(of->server, 0.25), 0, 'f', 2)
                   .arg(quartile(of->server, 0.75), 0, 'f', 2)
                   .arg(percentiles(of->store).p50, 0, 'f', 2)
                   .arg(quartile(of->store, 0.25), 0, 'f', 2)
                   .arg(quartile(of->store, 0.75), 0, 'f', 2);
    }
    out << QString();
    out << QStringLiteral("CPU time per push: the server process %1 ms; the bare transaction (the rows alone) %2 ms in this "
                          "process (%3).")
               .arg(serverCpuPerPush, 0, 'f', 2)
               .arg(bareCpuPerPush, 0, 'f', 2)
               .arg(options.database.isEmpty() ? QStringLiteral("all its work")
                                               : QStringLiteral("its client's share; PostgreSQL's own is not counted"))
        << QString();
    if (!txFailure.isEmpty())
        out << QStringLiteral("Bare transaction failed: %1").arg(txFailure);
    if (!done)
        out << QStringLiteral("Beside the storage alone: did not end.");
    if (!bareFailure.isEmpty())
        out << QStringLiteral("Storage alone failed: %1").arg(bareFailure);
    if (!failures.firstFailure.isEmpty())
        out << QStringLiteral("Server pushes beside the storage alone: %1 failed; the first: %2")
                   .arg(failures.failures)
                   .arg(failures.firstFailure);
    return done && bareFailure.isEmpty() && txFailure.isEmpty() && failures.failures == 0;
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

    // First, while the server's store holds little.
    QStringList beside;
    const bool besideOk = besideTheStore(beside);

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
    out << QString() << beside;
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
    return whole && besideOk && !failures && liveDrops == 0 ? 0 : 1;
}

// A TCP connection from the local address `from` to `to`:`port`, its reads
// and writes given up after 10 s; -1 when it could not be made.
int connectFrom(const QHostAddress &from, const QHostAddress &to, quint16 port)
{
    const bool v6 = to.protocol() == QAbstractSocket::IPv6Protocol;
    const auto address = [v6, port](const QHostAddress &a, sockaddr_storage &into, quint16 at) {
        if (v6) {
            auto *in6 = reinterpret_cast<sockaddr_in6 *>(&into);
            in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(at);
            const Q_IPV6ADDR bits = a.toIPv6Address();
            std::memcpy(&in6->sin6_addr, bits.c, 16);
            return socklen_t(sizeof(sockaddr_in6));
        }
        auto *in4 = reinterpret_cast<sockaddr_in *>(&into);
        in4->sin_family = AF_INET;
        in4->sin_port = htons(at);
        in4->sin_addr.s_addr = htonl(a.toIPv4Address());
        (void)port;
        return socklen_t(sizeof(sockaddr_in));
    };
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_storage mine{}, theirs{};
    const socklen_t mineLength = address(from, mine, 0);
    const socklen_t theirLength = address(to, theirs, port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&mine), mineLength) != 0
        || ::connect(fd, reinterpret_cast<sockaddr *>(&theirs), theirLength) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One TLS client's connection: a full handshake every time, no session resumed.
class TlsClient
{
public:
    TlsClient() : context(SSL_CTX_new(TLS_client_method()))
    {
        SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_session_cache_mode(context, SSL_SESS_CACHE_OFF);
        SSL_CTX_set_options(context, SSL_OP_NO_TICKET);
    }
    ~TlsClient() { SSL_CTX_free(context); }
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;

    // A handshake from `from`, then, when `request` is given, it sent and the
    // first line of the answer read. Whether all of it went through.
    bool once(const QHostAddress &from, const QHostAddress &to, quint16 port, const QByteArray &request = {})
    {
        const int fd = connectFrom(from, to, port);
        if (fd < 0)
            return false;
        SSL *ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        bool ok = SSL_connect(ssl) == 1;
        if (ok && !request.isEmpty()) {
            ok = SSL_write(ssl, request.constData(), int(request.size())) == int(request.size());
            char answer[64];
            ok = ok && SSL_read(ssl, answer, sizeof answer) > 12 && std::strncmp(answer, "HTTP/1.1 ", 9) == 0;
        }
        SSL_free(ssl);
        ::close(fd);
        return ok;
    }

private:
    SSL_CTX *context;
};

// TLS handshakes from one address as fast as the flood's threads can make
// them, while a client at another address makes a new connection for each of
// its requests, as the app does, and times them: before the flood, and during it.
int handshakeFlood(const Options &o)
{
    const QHostAddress floodFrom(o.floodFrom);
    const QHostAddress clientFrom(o.clientFrom);
    if (floodFrom.isNull() || clientFrom.isNull() || floodFrom.isLoopback() || clientFrom.isLoopback()) {
        std::fprintf(stderr, "--handshake-flood needs --flood-from and --client-from: local addresses, not loopback\n");
        return 1;
    }
    // A connection the server drops unanswered must not end the bench with it.
    ::signal(SIGPIPE, SIG_IGN);
    const QString program = o.server.isEmpty() ? ServerProcess::binary() : o.server;
    QTemporaryDir data;
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::AnyIPv4);
        port = probe.serverPort();
    }
    const bool v6 = floodFrom.protocol() == QAbstractSocket::IPv6Protocol;
    QProcess server;
    server.setStandardOutputFile(QProcess::nullDevice());
    server.setStandardErrorFile(QProcess::nullDevice());
    server.start(program, {QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QString::number(port),
                           QStringLiteral("--listen"), v6 ? QStringLiteral("::") : QStringLiteral("0.0.0.0"),
                           QStringLiteral("--tls-cert"), QStringLiteral(OVRIN_TEST_TLS_DIR "/cert.pem"),
                           QStringLiteral("--tls-key"), QStringLiteral(OVRIN_TEST_TLS_DIR "/key.pem")});
    TlsClient probe;
    const QByteArray request = "GET /nowhere HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n";
    bool up = false;
    for (int i = 0; i < 150 && !up; ++i) {
        up = server.waitForStarted(100) && probe.once(clientFrom, clientFrom, port, request);
        if (!up)
            QThread::msleep(100);
    }
    if (!up) {
        std::fprintf(stderr, "%s did not serve TLS on port %d\n", qPrintable(program), port);
        return 1;
    }
    const qint64 pid = server.processId();

    // The client's requests for `seconds`, each on a new connection; their times in ms.
    const auto timed = [&](double seconds, int *failed) {
        std::vector<double> ms;
        TlsClient client;
        const Steady::time_point end = Steady::now() + std::chrono::milliseconds(qint64(seconds * 1000));
        while (Steady::now() < end) {
            const Steady::time_point t0 = Steady::now();
            if (client.once(clientFrom, clientFrom, port, request))
                ms.push_back(msSince(t0));
            else
                ++*failed;
            QThread::msleep(50);
        }
        return ms;
    };
    struct Figures
    {
        Percentiles client;
        int clientFailed = 0;
        double cores = 0;
        double made = 0;     // the flood's handshakes a second
        double refused = 0;  // its connections a second that got none
    };
    const auto measure = [&](bool flood) {
        Figures f;
        std::atomic<bool> stop{false};
        std::atomic<qint64> made{0};
        std::atomic<qint64> refused{0};
        std::vector<std::thread> flooders;
        if (flood)
            for (int i = 0; i < o.floodClients; ++i)
                flooders.emplace_back([&] {
                    TlsClient client;
                    while (!stop)
                        ++(client.once(floodFrom, floodFrom, port) ? made : refused);
                });
        const double cpu0 = cpuSeconds(pid);
        const Steady::time_point t0 = Steady::now();
        const std::vector<double> ms = timed(flood ? o.floodSeconds : 3, &f.clientFailed);
        const double seconds = msSince(t0) / 1000;
        f.cores = (cpuSeconds(pid) - cpu0) / seconds;
        stop = true;
        for (std::thread &t : flooders)
            t.join();
        f.client = percentiles(ms);
        f.made = double(made) / seconds;
        f.refused = double(refused) / seconds;
        return f;
    };
    const Figures alone = measure(false);
    const Figures flooded = measure(true);
    server.terminate();
    server.waitForFinished(15000);

    QStringList out;
    out << QStringLiteral("### TLS handshakes from one address: %1").arg(o.label.isEmpty() ? program : o.label) << QString();
    out << QStringLiteral("%1 threads hand-shaking from %2 for %3 s; another client at %4 makes a new TLS connection for "
                          "each request (GET, answered 404), one every 50 ms; load %5.")
               .arg(o.floodClients)
               .arg(o.floodFrom)
               .arg(o.floodSeconds)
               .arg(o.clientFrom, loadAverage())
        << QString();
    out << QStringLiteral("| | the flood's handshakes /s | its connections turned away /s | server CPU (cores) | the other "
                          "client's request p50 / p99 / max ms (n, failed) |")
        << QStringLiteral("|---|---|---|---|---|");
    const auto ms = [](double v) { return QString::number(v, 'f', 1); };
    for (const auto &[name, f] : {std::pair{QStringLiteral("alone"), &alone}, std::pair{QStringLiteral("during the flood"), &flooded}})
        out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 / %6 / %7 (%8, %9) |")
                   .arg(name)
                   .arg(f->made, 0, 'f', 0)
                   .arg(f->refused, 0, 'f', 0)
                   .arg(f->cores, 0, 'f', 2)
                   .arg(ms(f->client.p50), ms(f->client.p99), ms(f->client.max))
                   .arg(f->client.n)
                   .arg(f->clientFailed);
    out << QString();
    const QString text = out.join(u'\n') + u'\n';
    std::fputs(text.toUtf8().constData(), stdout);
    if (!o.out.isEmpty()) {
        QFile file(o.out);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write(text.toUtf8());
    }
    return flooded.client.n > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The storage alone runs as the server sets SQLite up.
    server::setUpSqlite();
    QCoreApplication app(argc, argv);
    // Before any thread: libcurl's global state is not thread-safe to set up.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int code = 0;
    const Options options = parse(QCoreApplication::arguments());
    if (options.floodSeconds > 0) {
        code = handshakeFlood(options);
    } else {
        Load load(options);
        code = load.run();
    }
    curl_global_cleanup();
    return code;
}
