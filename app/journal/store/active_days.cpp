#include "active_days.h"

#include "journal/db/db.h"
#include "journal/db/kept_table.h"
#include "journal/grammar/training_days.h"
#include "journal/rows/model.h"

#include <QtDebug>
#include <algorithm>
#include <cstring>
#include <optional>

namespace ovrin {

namespace {

// Local tables, never synced: the days that count, as one row of native 64-bit day
// numbers that start-up reads in one step, and the dates whose training rows changed
// since that row was written.
QString schema()
{
    return QStringLiteral("CREATE TABLE IF NOT EXISTS streak_days (days BLOB NOT NULL);\n"
                          "CREATE TABLE IF NOT EXISTS training_changed (date TEXT PRIMARY KEY) WITHOUT ROWID;\n")
        + dateLogTriggers(QStringLiteral("training_"), QStringLiteral("training"),
                          QStringLiteral("date, sort, text, deleted"), QStringLiteral("training_changed"));
}

// The day a row's date text stands for, as the week cache reads it: only the day's own
// date text, and only when the week's date range (compared as text) holds it.
std::optional<QDate> rowDay(const QString &text)
{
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
    return rowDay(date) && activeTraining(lines.join(u'\n'));
}

} // namespace

ActiveDays::ActiveDays(Db &database) : db(database) {}

const std::vector<qint64> &ActiveDays::saved()
{
    if (!kept && !unavailable) {
        try {
            kept = prepare();
        } catch (const std::exception &e) {
            // Asked once: a file that cannot be written now will not become writable.
            qWarning().noquote() << "active days are not kept:" << e.what();
            unavailable = true;
        }
    }
    if (kept) {
        try {
            refresh();
            return days;
        } catch (const std::exception &e) {
            qWarning().noquote() << "active days:" << e.what();
            loaded = false;
        }
    }
    readAll();
    return days;
}

bool ActiveDays::prepare()
{
    makeKeptTable(db, QStringLiteral("streak_days"), schema(),
                  QStringLiteral("INSERT INTO training_changed (date) SELECT DISTINCT date FROM training WHERE 1 "
                                 "ON CONFLICT DO NOTHING"));
    return true;
}

void ActiveDays::refresh()
{
    sql::Connection &conn = db.database();
    if (!loaded) {
        days.clear();
        auto &all = conn.cached(QStringLiteral("SELECT days FROM streak_days"));
        if (all.step()) {
            const QByteArray blob = all.column(0).toByteArray();
            days.resize(size_t(blob.size()) / sizeof(qint64));
            // No kept days leave no storage to copy into, and memcpy takes no null pointer.
            if (!days.empty())
                std::memcpy(days.data(), blob.constData(), days.size() * sizeof(qint64));
        }
        all.reset();
        loaded = true;
    }

    QStringList changed;
    auto &pending = conn.cached(QStringLiteral("SELECT date FROM training_changed"));
    while (pending.step())
        changed.append(pending.column(0).toString());
    pending.reset();
    if (changed.isEmpty())
        return;

    std::vector<qint64> next = days;
    // Worked out again from the rows should a power cut take it back.
    db.lazyTransaction([&] {
        auto &lines =
            conn.cached(QStringLiteral("SELECT text FROM training WHERE date = ? AND deleted = 0 ORDER BY sort, id"));
        auto &done = conn.cached(QStringLiteral("DELETE FROM training_changed WHERE date = ?"));
        for (const QString &date : std::as_const(changed)) {
            done.bind(1, date).run();
            done.reset();
            // One date text per day, so a day is added or taken away at most once.
            const auto d = rowDay(date);
            if (!d)
                continue;
            QStringList texts;
            lines.bind(1, date);
            while (lines.step())
                texts.append(lines.column(0).toString());
            lines.reset();
            const qint64 day = d->toJulianDay();
            const auto at = std::lower_bound(next.begin(), next.end(), day);
            const bool there = at != next.end() && *at == day;
            const bool active = activeTraining(texts.join(u'\n'));
            if (active && !there)
                next.insert(at, day);
            else if (!active && there)
                next.erase(at);
        }
        conn.exec(QStringLiteral("DELETE FROM streak_days"));
        auto &put = conn.cached(QStringLiteral("INSERT INTO streak_days (days) VALUES (?)"));
        put.bind(1, QByteArray(reinterpret_cast<const char *>(next.data()), qsizetype(next.size() * sizeof(qint64))))
            .run();
        put.reset();
    });
    days = std::move(next);
}

void ActiveDays::readAll()
{
    days.clear();
    auto &st = db.database().cached(
        QStringLiteral("SELECT date, text FROM training WHERE deleted = 0 ORDER BY date, sort, id"));
    QString date;
    QStringList texts;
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
    flush();
    // Date text order is not day order across years of different digit counts.
    std::sort(days.begin(), days.end());
}

} // namespace ovrin
