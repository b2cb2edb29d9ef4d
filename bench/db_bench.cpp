// Db.put against a bare prepared INSERT into the same table, sort-key upkeep, and
// the dirty rows a sync run asks for on a synced journal.
#include "core/json.h"
#include "journal/db/db.h"
#include "journal/rows/ids.h"
#include "journal_gen.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ovrin;

namespace {

constexpr int kRows = 100000;

DbRow itemRow(int i)
{
    return {{"id", QString::number(i)}, {"date", "2025-01-06"}, {"sort", "V"}, {"depth", 0},
            {"text", "buy milk"}, {"done", false}, {"note", false}};
}

void DbPut(benchmark::State &state)
{
    for (auto _ : state) {
        Db db(sql::Connection::open(":memory:"));
        db.transaction([&] {
            for (int i = 0; i < kRows; ++i)
                db.put("items", itemRow(i));
        });
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(DbPut)->Unit(benchmark::kMillisecond);

void BareInsert(benchmark::State &state)
{
    for (auto _ : state) {
        Db db(sql::Connection::open(":memory:"));
        auto &c = db.database();
        c.exec("BEGIN");
        auto st = c.prepare("INSERT INTO items (id, date, sort, depth, text, done, note, hlc, deleted, dirty) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 1)");
        for (int i = 0; i < kRows; ++i) {
            st.bindAll({QString::number(i), "2025-01-06", "V", 0, "buy milk", 0, 0, "0000000000000-0000-aaaaaaaaaa"});
            st.run();
            st.reset();
        }
        c.exec("COMMIT");
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BareInsert)->Unit(benchmark::kMillisecond);

void ResortDay(benchmark::State &state)
{
    const int n = 1000;
    QList<std::optional<QString>> keys;
    for (const QString &k : keysBetween(QString(), std::nullopt, n))
        keys << k;
    keys.move(10, 900); // one row dragged far down
    keys[500] = std::nullopt; // one new row
    for (auto _ : state)
        benchmark::DoNotOptimize(resort(keys));
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(ResortDay);

void KeysForNewDay(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(keysBetween(QString(), std::nullopt, 1000));
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(KeysForNewDay);

// Db.dirty() on a journal of range(0) years that has been pushed whole (nothing dirty),
// as every sync run starts: 2 s after an edit, on focus and every five minutes.
void DirtyOfASyncedJournal(benchmark::State &state)
{
    QTemporaryDir copy;
    const QString path = copy.filePath(QStringLiteral("ovrin.db"));
    QFile::copy(QDir(bench::journalFolder(int(state.range(0)), 2026)).filePath(QStringLiteral("ovrin.db")), path);
    auto db = Db::open(path);
    for (const auto &[table, cols] : tableColumns())
        db->database().exec(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET dirty = 0"));
    for (auto _ : state)
        if (!db->dirty().empty())
            state.SkipWithError("rows are dirty");
}
BENCHMARK(DirtyOfASyncedJournal)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
