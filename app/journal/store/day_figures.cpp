#include "day_figures.h"

#include "core/json.h"
#include "core/text.h"
#include "journal/db/db.h"
#include "journal/db/kept_table.h"
#include "journal/grammar/food.h"
#include "journal/grammar/training.h"
#include "journal/grammar/training_days.h"

#include <QSet>
#include <QtDebug>
#include <algorithm>

namespace ovrin {

namespace {

// Local tables, never synced: the figures of each saved day that holds anything, and
// the dates whose rows changed since their figures were worked out. Only columns a
// day's figures come from fire the triggers, so a push marking rows clean does not.
QString schema()
{
    const auto log = QStringLiteral("figures_changed");
    return QStringLiteral(R"(
CREATE TABLE IF NOT EXISTS day_figures (
  date TEXT PRIMARY KEY,
  done INTEGER NOT NULL,
  total INTEGER NOT NULL,
  trained INTEGER NOT NULL,
  rest INTEGER NOT NULL,
  minutes INTEGER,
  meals INTEGER NOT NULL,
  kcal INTEGER NOT NULL,
  protein REAL NOT NULL,
  heads TEXT NOT NULL,
  foods TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS figures_changed (date TEXT PRIMARY KEY) WITHOUT ROWID;
)") + dateLogTriggers(QStringLiteral("figures_items_"), QStringLiteral("items"),
                          QStringLiteral("date, sort, depth, text, done, note, deleted"), log)
        + dateLogTriggers(QStringLiteral("figures_food_"), QStringLiteral("food"),
                          QStringLiteral("date, meal, sort, qty, name, kcal, protein, carbs, fat, fiber, deleted"), log)
        + dateLogTriggers(QStringLiteral("figures_training_"), QStringLiteral("training"),
                          QStringLiteral("date, sort, text, deleted"), log);
}

QString listText(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return QString::fromUtf8(dumpJson(out));
}

QStringList listOf(const QVariant &text)
{
    QStringList out;
    if (const std::optional<Json> j = parseJson(text.toString().toUtf8()); j && j->is_array())
        for (const Json &s : *j)
            if (s.is_string())
                out.append(jsonString(s));
    return out;
}

} // namespace

bool DayFigures::empty() const
{
    return counts == Counts{} && !trained && !rest && !minutes && !meals && kcal == 0 && protein == 0
        && heads.isEmpty() && foods.isEmpty() && !reading;
}

namespace {

// Looked at in place: a trimmed copy of a long day costs more than the question.
bool blank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isTrimSpace(c); });
}

} // namespace

DayFigures figuresOf(const Day &day, const Session *training, const FoodDay *food)
{
    DayFigures f;
    f.date = day.date;
    f.counts = day.counts();
    if (!blank(day.training)) {
        if (training) {
            f.rest = training->rest;
            f.trained = trainedOn(*training);
            f.minutes = training->totalMinutes();
        } else {
            f.reading = true;
        }
    }
    if (food) {
        f.meals = !food->isEmpty;
        f.kcal = food->kcal;
        f.protein = food->macros.protein;
        for (const Meal &meal : food->meals)
            for (const FoodItem &item : meal.items)
                f.foods.append(item.name);
    } else if (!blank(day.food)) {
        f.reading = true;
    }
    for (const Item &row : day.items)
        if (row.depth == 0 && !row.text.isEmpty())
            f.heads.append(row.text);
    return f;
}

DayFigures figuresOf(const Day &day)
{
    const Session training = parseTraining(day.training);
    const FoodDay food = parseFood(day.food);
    return figuresOf(day, &training, &food);
}

FigureTable::FigureTable(Db &database, WeekFigures figures) : db(database), weekFigures(std::move(figures)) {}

std::optional<QHash<QDate, DayFigures>> FigureTable::saved(const QDate &from, const QDate &to)
{
    if (!kept && !unavailable) {
        try {
            kept = prepare();
        } catch (const std::exception &e) {
            // Asked once: a file that cannot be written now will not become writable.
            qWarning().noquote() << "day figures are not kept:" << e.what();
            unavailable = true;
        }
    }
    const QString first = isoDate(from), last = isoDate(to);
    // Date texts compare as dates only while their years have as many digits.
    if (!kept || !from.isValid() || !to.isValid() || first.size() != last.size())
        return std::nullopt;
    try {
        const QSet<WeekId> left = refresh(first, last);
        QHash<QDate, DayFigures> out;
        auto &rows = db.database().cached(
            QStringLiteral("SELECT date, done, total, trained, rest, minutes, meals, kcal, protein, heads, foods "
                           "FROM day_figures WHERE date >= ? AND date <= ?"));
        rows.bindAll({first, last});
        while (rows.step()) {
            const std::optional<QDate> d = parseIsoDate(rows.column(0).toString());
            if (!d)
                continue;
            DayFigures f;
            f.date = *d;
            f.counts = {int(rows.column(1).toLongLong()), int(rows.column(2).toLongLong())};
            f.trained = rows.column(3).toLongLong() != 0;
            f.rest = rows.column(4).toLongLong() != 0;
            if (const QVariant m = rows.column(5); m.isValid() && !m.isNull())
                f.minutes = m.toLongLong();
            f.meals = rows.column(6).toLongLong() != 0;
            f.kcal = rows.column(7).toLongLong();
            f.protein = rows.column(8).toDouble();
            f.heads = listOf(rows.column(9));
            f.foods = listOf(rows.column(10));
            out.insert(*d, std::move(f));
        }
        rows.reset();
        // What is kept of a week left as it was is of its rows before they changed.
        for (const WeekId &id : left)
            for (int i = 0; i < 7; ++i) {
                const QDate d = addDays(id.monday(), i);
                if (d >= from && d <= to)
                    out.insert(d, DayFigures{.date = d, .reading = true});
            }
        return out;
    } catch (const std::exception &e) {
        qWarning().noquote() << "day figures:" << e.what();
        return std::nullopt;
    }
}

bool FigureTable::prepare()
{
    // Every date with rows is worked out when it is first asked for.
    makeKeptTable(db, QStringLiteral("day_figures"), schema(),
                  QStringLiteral("INSERT OR IGNORE INTO figures_changed (date) SELECT date FROM items UNION "
                                 "SELECT date FROM food UNION SELECT date FROM training"));
    return true;
}

void FigureTable::put(sql::Connection &conn, const DayFigures &f)
{
    const QString date = isoDate(f.date);
    auto &drop = conn.cached(QStringLiteral("DELETE FROM day_figures WHERE date = ?"));
    drop.bind(1, date).run();
    drop.reset();
    auto &done = conn.cached(QStringLiteral("DELETE FROM figures_changed WHERE date = ?"));
    done.bind(1, date).run();
    done.reset();
    if (f.empty())
        return;
    auto &row = conn.cached(QStringLiteral(
        "INSERT INTO day_figures (date, done, total, trained, rest, minutes, meals, kcal, protein, heads, foods) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    row.bindAll({date, f.counts.done, f.counts.total, f.trained, f.rest,
                 f.minutes ? QVariant(*f.minutes) : QVariant(), f.meals, f.kcal, f.protein, listText(f.heads),
                 listText(f.foods)})
        .run();
    row.reset();
}

QSet<WeekId> FigureTable::refresh(const QString &from, const QString &to)
{
    sql::Connection &conn = db.database();
    auto &marks = conn.cached(QStringLiteral("SELECT date FROM figures_changed WHERE date >= ? AND date <= ?"));
    marks.bindAll({from, to});
    QStringList changed;
    while (marks.step())
        changed.append(marks.column(0).toString());
    marks.reset();
    QSet<WeekId> left;
    if (changed.isEmpty())
        return left;
    QHash<WeekId, std::array<DayFigures, 7>> weeks;
    for (const QString &date : std::as_const(changed)) {
        const std::optional<QDate> d = parseIsoDate(date);
        if (!d)
            continue;
        const WeekId id = WeekId::of(*d);
        if (weeks.contains(id) || left.contains(id))
            continue;
        if (std::optional<std::array<DayFigures, 7>> figures = weekFigures(id))
            weeks.insert(id, std::move(*figures));
        else
            left.insert(id);
    }
    db.lazyTransaction([&] {
        // The whole week was worked out, so each of its days is current.
        for (const std::array<DayFigures, 7> &week : std::as_const(weeks))
            for (const DayFigures &f : week)
                put(conn, f);
        // Rows under a date text no day has are in no week.
        auto &done = conn.cached(QStringLiteral("DELETE FROM figures_changed WHERE date = ?"));
        for (const QString &date : std::as_const(changed)) {
            const std::optional<QDate> d = parseIsoDate(date);
            if (d && left.contains(WeekId::of(*d)))
                continue;
            done.bind(1, date).run();
            done.reset();
        }
    });
    return left;
}

void FigureTable::record(const std::array<DayFigures, 7> &week)
{
    if (!kept)
        return; // the table is filled from the rows when it is first asked for
    try {
        // Most weeks leaving the cache were kept as they are.
        auto &marks = db.database().cached(
            QStringLiteral("SELECT 1 FROM figures_changed WHERE date >= ? AND date <= ? LIMIT 1"));
        marks.bindAll({isoDate(week.front().date), isoDate(week.back().date)});
        const bool changed = marks.step();
        marks.reset();
        if (!changed)
            return;
        db.lazyTransaction([&] {
            for (const DayFigures &f : week)
                put(db.database(), f);
        });
    } catch (const std::exception &e) {
        // Its dates stay marked: they are worked out from the rows when next asked for.
        qWarning().noquote() << "day figures:" << e.what();
    }
}

} // namespace ovrin
