/*
 * Keeps a sorted vector of Julian day numbers for the dates whose live training rows count as
 * active training. The first saved() call creates local tables plus triggers that queue every
 * training date whose rows are inserted, removed, or updated in date, sort, text or deleted; on a
 * database without those tables, every existing training date is queued too. Each later saved()
 * re-evaluates only the queued dates, upserting or dropping them in active_days and patching the
 * vector by binary search, or reading the whole table when nothing is loaded yet. If any step
 * throws, readAll() rebuilds the vector by scanning all training rows instead.
 */
#include "active_days.h"

#include "journal/db.h"
#include "journal/model.h"
#include "journal/stats.h"

#include <QtDebug>
#include <algorithm>
#include <optional>

namespace ovrin {

namespace {

// Local tables, never synced: the days that count, and the dates whose training
// rows changed since they were last read.
const char kSchema[] = R"(
CREATE TABLE IF NOT EXISTS active_days (date TEXT PRIMARY KEY, day INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS training_changed (date TEXT PRIMARY KEY) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS training_added AFTER INSERT ON training BEGIN
  INSERT INTO training_changed (date) VALUES (NEW.date) ON CONFLICT DO NOTHING;
END;
CREATE TRIGGER IF NOT EXISTS training_updated AFTER UPDATE OF date, sort, text, deleted ON training BEGIN
  INSERT INTO training_changed (date) VALUES (OLD.date) ON CONFLICT DO NOTHING;
  INSERT INTO training_changed (date) VALUES (NEW.date) ON CONFLICT DO NOTHING;
END;
CREATE TRIGGER IF NOT EXISTS training_removed AFTER DELETE ON training BEGIN
  INSERT INTO training_changed (date) VALUES (OLD.date) ON CONFLICT DO NOTHING;
END;
)";

// The day a row's date text stands for, as the week cache reads it: only the day's own
// date text, and only when the week's date range (compared as text) holds it.
std::optional<QDate> rowDay(const QString &text)
{
    // Text that parses but prints back differently maps to no day, so only the canonical form of a
    // date counts; the week bounds are then compared as text, as the week cache compares them.
    const auto d = parseIsoDate(text);
    if (!d || isoDate(*d) != text)
        return std::nullopt;
    const QDate monday = WeekId::of(*d).monday();
    if (text < isoDate(monday) || text > isoDate(addDays(monday, 6)))
        return std::nullopt;
    return d;
}

bool activeOn(const QString &date, const QStringList &lines)
{
    // Lines are joined in the order given, so callers pass them in sort, id order; a date text
    // with no day is never active, whatever its lines say.
    return rowDay(date) && activeTraining(lines.join(u'\n'));
}

} // namespace

ActiveDays::ActiveDays(Db &database) : db(database) {}

const std::vector<qint64> &ActiveDays::saved()
{
    // kept becomes true only after prepare() returns; if prepare() throws, it stays false and the
    // next call tries again.
    try {
        if (!kept)
            kept = prepare();
        if (kept) {
            refresh();
            return days;
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "active days:" << e.what();
        // Clearing loaded means the next successful refresh reloads days from active_days instead
        // of patching the vector readAll() is about to fill.
        loaded = false;
    }
    readAll();
    return days;
}

bool ActiveDays::prepare()
{
    sql::Connection &conn = db.database();
    auto &exists = conn.cached(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'active_days'"));
    const bool made = exists.step();
    // Resetting the cached statement lets it run again on a later call.
    exists.reset();
    if (made) {
        // Made by an earlier run: the triggers have recorded every change since.
        conn.exec(QString::fromLatin1(kSchema));
        return true;
    }
    // Schema and backfill share one transaction: if the backfill fails, active_days is not created
    // either, so the next call takes this path again rather than trusting an empty queue. WHERE 1
    // lets SQLite read ON CONFLICT after a SELECT as an upsert clause.
    db.transaction([&] {
        conn.exec(QString::fromLatin1(kSchema));
        conn.exec(QStringLiteral(
            "INSERT INTO training_changed (date) SELECT DISTINCT date FROM training WHERE 1 ON CONFLICT DO NOTHING"));
    });
    return true;
}

void ActiveDays::refresh()
{
    sql::Connection &conn = db.database();
    QStringList changed;
    auto &pending = conn.cached(QStringLiteral("SELECT date FROM training_changed"));
    while (pending.step())
        changed.append(pending.column(0).toString());
    pending.reset();

    std::vector<std::pair<qint64, bool>> moved;
    if (!changed.isEmpty()) {
        // Each queued date is judged from its live rows, written or dropped, and taken off the
        // queue in the same transaction, so an interrupted refresh leaves the unrecorded dates
        // queued.
        db.transaction([&] {
            auto &lines = conn.cached(
                QStringLiteral("SELECT text FROM training WHERE date = ? AND deleted = 0 ORDER BY sort, id"));
            auto &put = conn.cached(QStringLiteral(
                "INSERT INTO active_days (date, day) VALUES (?, ?) ON CONFLICT(date) DO UPDATE SET day = excluded.day"));
            auto &drop = conn.cached(QStringLiteral("DELETE FROM active_days WHERE date = ?"));
            auto &done = conn.cached(QStringLiteral("DELETE FROM training_changed WHERE date = ?"));
            for (const QString &date : std::as_const(changed)) {
                QStringList texts;
                lines.bind(1, date);
                while (lines.step())
                    texts.append(lines.column(0).toString());
                lines.reset();
                if (activeOn(date, texts)) {
                    // activeOn() has just confirmed that rowDay() gives a day, so dereferencing it
                    // is sound here.
                    const qint64 day = rowDay(date)->toJulianDay();
                    put.bindAll({date, day}).run();
                    put.reset();
                    moved.emplace_back(day, true);
                } else {
                    drop.bind(1, date).run();
                    drop.reset();
                    // A date text with no day never entered days, so only dates that do map to a
                    // day are recorded as removals.
                    if (const auto d = rowDay(date))
                        moved.emplace_back(d->toJulianDay(), false);
                }
                done.bind(1, date).run();
                done.reset();
            }
        });
    }
    // First load after start-up or a failure: the table is authoritative, and the moves just
    // gathered are already part of it.
    if (!loaded) {
        days.clear();
        auto &all = conn.cached(QStringLiteral("SELECT day FROM active_days ORDER BY day"));
        while (all.step())
            days.push_back(all.column(0).toLongLong());
        all.reset();
        loaded = true;
        return;
    }
    // One date text per day, so a day is added or taken away at most once.
    for (const auto &[day, active] : moved) {
        // days stays sorted: with days {10, 12}, an active day 11 is inserted between them, giving
        // {10, 11, 12}; an inactive 12 erases the last entry.
        const auto at = std::lower_bound(days.begin(), days.end(), day);
        const bool there = at != days.end() && *at == day;
        if (active && !there)
            days.insert(at, day);
        else if (!active && there)
            days.erase(at);
    }
}

void ActiveDays::readAll()
{
    days.clear();
    auto &st = db.database().cached(
        QStringLiteral("SELECT date, text FROM training WHERE deleted = 0 ORDER BY date, sort, id"));
    QString date;
    QStringList texts;
    // Rows arrive grouped by date text; flush judges the finished group and then empties it. The
    // empty check skips the call made before the first date is read.
    auto flush = [&] {
        if (!texts.isEmpty() && activeOn(date, texts))
            days.push_back(rowDay(date)->toJulianDay());
        texts.clear();
    };
    while (st.step()) {
        const QString d = st.column(0).toString();
        if (d != date) {
            flush();
            date = d;
        }
        texts.append(st.column(1).toString());
    }
    st.reset();
    // The last group has no following date to trigger its flush.
    flush();
    // Date text order is not day order across years of different digit counts.
    std::sort(days.begin(), days.end());
}

} // namespace ovrin
