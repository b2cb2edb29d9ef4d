// How long the UI thread goes without returning to its event loop while a
// device with a long journal signs in and pushes all of it, and while a second,
// empty device signs in and pulls all of it, against the build's real
// ovrin-server on loopback. Everything the app does there runs on this
// thread's event loop, as in the program: the sign-in callback, the Sync, the
// Store and the database.
//
// Counters, in ms of wall time on the UI thread (bench::BusyWatch):
//   push_longest, pull_longest   the longest stretch of each phase
//   push_cpu, pull_cpu           the UI thread's CPU time within that stretch: on a
//                                busy machine the wall time also holds waits for a core
//   push_over50, pull_over50     stretches longer than 50 ms
//   push_most_cpu, pull_most_cpu the most CPU time the UI thread spent in any one stretch
//   push_cpu_over50, pull_cpu_over50  stretches holding more than 50 ms of CPU time
//   push_s, pull_s               the phase from the sign-in to the end of its run, in s
//   streak_after_pull            the first Store::activeDays() after the pull: every
//                                pulled day's training is read once then
// range(0): calendar years of the generated journal; range(1): 1 when the pulling
// device reads the streak on every change of its journal, as the window's sidebar does.

#include "busy_watch.h"
#include "journal/store/store.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "journal_gen.h"
#include "platform/secret_store.h"
#include "smoke.h"
#include "support/server_process.h"
#include "support/service_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

using namespace ovrin;

namespace {

constexpr int kLastYear = 2026;
const QString kPassword = QStringLiteral("sync bench password");

test::ServerProcess &server()
{
    static std::unique_ptr<test::ServerProcess> s = [] {
        auto p = std::make_unique<test::ServerProcess>();
        if (!p->start())
            qFatal("ovrin-server did not start: %s", qPrintable(p->error()));
        return p;
    }();
    return *s;
}

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Phase
{
    double longest = 0;
    double longestCpu = 0;
    int over50 = 0;
    double mostCpu = 0; // the most CPU time in any one stretch
    int cpuOver50 = 0;  // stretches holding more than 50 ms of CPU time
    double seconds = 0;
    bool done = false;
};

// One computer: its journal in `dir`, its Sync on the server, not signed in.
struct Computer
{
    explicit Computer(const QString &dir)
        : store(dir, QString()),
          sync(QStringLiteral("Ovrin on bench"), Sync::tokenReader(secrets), [] { return server().url(); }, store,
               Sync::tokenWriter(secrets))
    {
        // The browser loads the server's form (its token and cookie along), fills it in and
        // follows the redirect back to the app. It is a program of its own: it runs on a
        // thread of its own, so that its waits are not counted as the app's.
        sync.account().setUrlOpener([this](const QUrl &page) {
            browser.reset(QThread::create([page, mail = email] {
                // The app's one-time address sends the browser on to the server's page.
                QNetworkAccessManager http;
                const test::ServerAnswer hop = test::fetch(http, "GET", page);
                if (hop.status != 303 || hop.location.isEmpty())
                    qFatal("the app's sign-in address answered %d, not a redirect", hop.status);
                test::ServiceClient client(server().url());
                test::ServerAnswer callback;
                const test::SignInWalk walk =
                    client.walkFrom(page.resolved(QUrl::fromEncoded(hop.location)), mail, kPassword, &callback);
                if (!walk.failure.isEmpty())
                    qFatal("the sign-in page: %s", qPrintable(walk.failure));
            }));
            browser->start();
        });
    }
    // The window's sidebar shows the streak, read again on every change of the journal.
    void showStreak()
    {
        QObject::connect(&store, &Notifier::changed, &store, [this] { store.activeDays(); });
    }

    ~Computer()
    {
        if (browser)
            browser->wait();
    }

    // Signs in and waits until the first run has ended, watching the stretches.
    Phase signInAndSync()
    {
        Phase phase;
        bench::BusyWatch watch;
        double cpuFrom = 0;
        watch.onBegin = [&cpuFrom] { cpuFrom = threadCpuMs(); };
        watch.onEnd = [&phase, &cpuFrom](double from, double to) {
            const double cpu = threadCpuMs() - cpuFrom;
            if (to - from > 50)
                ++phase.over50;
            if (cpu > 50)
                ++phase.cpuOver50;
            if (to - from >= phase.longest) {
                phase.longest = to - from;
                phase.longestCpu = cpu;
            }
            phase.mostCpu = std::max(phase.mostCpu, cpu);
        };
        bool signedIn = false;
        QElapsedTimer elapsed;
        elapsed.start();
        watch.start();
        sync.account().signIn([&signedIn](const std::optional<QString> &failure) {
            if (failure)
                qFatal("sign-in failed: %s", qPrintable(*failure));
            signedIn = true;
        });
        watch.settle(300, 30 * 60 * 1000, [&] {
            // The person says yes to the account the sign-in reached.
            if (sync.account().unconfirmed())
                sync.account().confirm();
            return !signedIn || sync.state() == SyncState::syncing || !sync.lastSync();
        });
        phase.seconds = elapsed.elapsed() / 1000.0;
        phase.done = signedIn && sync.state() == SyncState::idle && sync.lastSync();
        return phase;
    }

    MemorySecretStore secrets;
    Store store;
    Sync sync;
    std::unique_ptr<QThread> browser;
    QString email;
};

int rowsIn(Store &store)
{
    int n = 0;
    for (const char *t : {"items", "food", "training", "notes", "settings"})
        n += store.db().database().query(QStringLiteral("SELECT count(*) AS n FROM ") + QLatin1String(t))
                 .value(0).toMap().value(QStringLiteral("n")).toInt();
    return n;
}

void FirstExchange(benchmark::State &state)
{
    const QString journal = bench::journalFolder(int(state.range(0)), kLastYear);
    const bool shown = state.range(1) != 0;
    // One server for every case: each account is new to it.
    static int account = 0;
    for (auto _ : state) {
        const QString email = QStringLiteral("bench%1-%2@example.com").arg(state.range(0)).arg(++account);
        if (!server().addUser(email, kPassword))
            qFatal("add-user failed");

        QTemporaryDir copy;
        QFile::copy(QDir(journal).filePath(QStringLiteral("ovrin.db")), copy.filePath(QStringLiteral("ovrin.db")));
        Phase push;
        int rows = 0;
        {
            Computer a(copy.path());
            a.email = email;
            rows = rowsIn(a.store);
            push = a.signInAndSync();
        }
        QTemporaryDir empty;
        Phase pull;
        int pulled = 0;
        double streakMs = 0;
        {
            Computer b(empty.path());
            b.email = email;
            if (shown)
                b.showStreak();
            pull = b.signInAndSync();
            pulled = rowsIn(b.store);
            QElapsedTimer streak;
            streak.start();
            b.store.activeDays();
            streakMs = streak.nsecsElapsed() / 1e6;
        }
        if (!push.done || !pull.done)
            state.SkipWithError("a run did not end in idle");
        state.counters["rows"] = rows;
        state.counters["rows_pulled"] = pulled;
        state.counters["push_longest"] = push.longest;
        state.counters["push_cpu"] = push.longestCpu;
        state.counters["push_over50"] = push.over50;
        state.counters["push_most_cpu"] = push.mostCpu;
        state.counters["push_cpu_over50"] = push.cpuOver50;
        state.counters["push_s"] = push.seconds;
        state.counters["pull_longest"] = pull.longest;
        state.counters["pull_cpu"] = pull.longestCpu;
        state.counters["streak_after_pull"] = streakMs;
        state.counters["pull_over50"] = pull.over50;
        state.counters["pull_most_cpu"] = pull.mostCpu;
        state.counters["pull_cpu_over50"] = pull.cpuOver50;
        state.counters["pull_s"] = pull.seconds;
    }
}
BENCHMARK(FirstExchange)->ArgsProduct({{1, 20}, {0, 1}})->Iterations(bench::runs(1))->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
