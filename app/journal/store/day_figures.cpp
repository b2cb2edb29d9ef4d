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
        && heads.isEmpty() && foods.isEmpty();
}

DayFigures figuresOf(const Day &day)
{
    DayFigures f;
    f.date = day.date;
    f.counts = day.counts();
    if (!trim(day.training).isEmpty()) {
        const Session s = parseTraining(day.training);
        f.rest = s.rest;
        f.trained = trainedOn(s);
        f.minutes = s.totalMinutes();
    }
    const FoodDay food = parseFood(day.food);
    f.meals = !food.isEmpty;
    f.kcal = food.kcal;
    f.protein = food.macros.protein;
    for (const Meal &meal : food.meals)
        for (const FoodItem &item : meal.items)
            f.foods.append(item.name);
    for (const Item &row : day.items)
        if (row.depth == 0 && !row.text.isEmpty())
            f.heads.append(row.text);
    return f;
}

FigureTable::FigureTable(Db &database, ReadWeek read) : db(database), readWeek(std::move(read)) {}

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
        refresh(first, last);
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

void FigureTable::refresh(const QString &from, const QString &to)
{
    sql::Connection &conn = db.database();
    auto &marks = conn.cached(QStringLiteral("SELECT date FROM figures_changed WHERE date >= ? AND date <= ?"));
    marks.bindAll({from, to});
    QStringList changed;
    while (marks.step())
        changed.append(marks.column(0).toString());
    marks.reset();
    if (changed.isEmpty())
        return;
    QSet<WeekId> weeks;
    for (const QString &date : std::as_const(changed))
        if (const std::optional<QDate> d = parseIsoDate(date))
            weeks.insert(WeekId::of(*d));
    db.transaction([&] {
        auto &drop = conn.cached(QStringLiteral("DELETE FROM day_figures WHERE date = ?"));
        auto &put = conn.cached(QStringLiteral(
            "INSERT INTO day_figures (date, done, total, trained, rest, minutes, meals, kcal, protein, heads, foods) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        auto &done = conn.cached(QStringLiteral("DELETE FROM figures_changed WHERE date = ?"));
        for (const WeekId &id : std::as_const(weeks)) {
            const Week week = readWeek(id);
            for (const Day &day : week.days) {
                const QString date = isoDate(day.date);
                drop.bind(1, date).run();
                drop.reset();
                // The whole week was read, so each of its days is current.
                done.bind(1, date).run();
                done.reset();
                const DayFigures f = figuresOf(day);
                if (f.empty())
                    continue;
                put.bindAll({date, f.counts.done, f.counts.total, f.trained, f.rest,
                             f.minutes ? QVariant(*f.minutes) : QVariant(), f.meals, f.kcal, f.protein,
                             listText(f.heads), listText(f.foods)})
                    .run();
                put.reset();
            }
        }
        // Rows under a date text no day has are in no week.
        for (const QString &date : std::as_const(changed)) {
            done.bind(1, date).run();
            done.reset();
        }
    });
}

} // namespace ovrin
