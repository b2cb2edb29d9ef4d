/*
 * Implements the read-only tools, which answer in Markdown-like text for the model. dayMarkdown
 * renders one day's to-dos, training and food under a dated heading. getDay adds the day's totals,
 * and getRange joins the days of a range under a summary. search runs one SQL LIKE query across
 * to-dos, food, training and notes.
 */
#include "assistant/reading_tools.h"

#include "assistant/tool_args.h"

#include "core/json.h"
#include "core/text.h"
#include "journal/grammar/food.h"
#include "journal/grammar/food_rows.h"
#include "journal/grammar/markdown.h"
#include "journal/grammar/training.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"

namespace ovrin::tool {

namespace {

// Trims only the end, keeping the leading whitespace that a full trim would take from the first
// line.
QString trimEnd(const QString &s)
{
    qsizetype end = s.size();
    while (end > 0 && isTrimSpace(s[end - 1]))
        --end;
    return s.left(end);
}

// Indexed by QDate::dayOfWeek() - 1, which runs from 1 for Monday to 7 for Sunday.
const char *const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

} // namespace

ReadingTools::ReadingTools(Store &store, const Settings &settings, Clock &clock)
    : store(store), settings(settings), clock(clock)
{
}

// Blank to-do rows are dropped. A section is preceded by a blank line only when an earlier section
// is present, so a day with only food gets its heading line followed directly by "### Food".
QString ReadingTools::dayMarkdown(const Day &day, bool todos, bool food, bool training)
{
    QString todoPart, trainingPart, foodPart;
    if (todos) {
        QList<Item> rows;
        for (const Item &it : day.items)
            if (!trim(it.text).isEmpty())
                rows << it;
        todoPart = trimEnd(formatItems(rows));
    }
    if (training)
        trainingPart = trim(day.training);
    if (food)
        foodPart = trim(foodText(day.food));
    if (todoPart.isEmpty() && trainingPart.isEmpty() && foodPart.isEmpty())
        return {};

    QString out = QStringLiteral("## ") + isoDate(day.date) + u' '
                  + QString::fromLatin1(kWeekdays[day.date.dayOfWeek() - 1]) + u'\n';
    if (!todoPart.isEmpty())
        out += todoPart + u'\n';
    if (!trainingPart.isEmpty())
        out += (todoPart.isEmpty() ? QString() : QStringLiteral("\n")) + QStringLiteral("### Training\n") + trainingPart
               + u'\n';
    if (!foodPart.isEmpty())
        out += (todoPart.isEmpty() && trainingPart.isEmpty() ? QString() : QStringLiteral("\n"))
               + QStringLiteral("### Food\n") + foodPart + u'\n';
    return out;
}

QString ReadingTools::getDay(const Json &args)
{
    const QDate date = dateArg(args, "date", clock);
    QString text = dayMarkdown(store.day(date));
    // An empty day still gets a heading, and the totals line is appended either way.
    if (text.isEmpty())
        text = QStringLiteral("## ") + isoDate(date) + QStringLiteral("\nNothing yet.\n");
    return text + QStringLiteral("\nFood: ") + totalsLine(store.day(date), settings);
}

QString ReadingTools::getRange(const Json &args)
{
    // 92 and the text go to dateRange as the longest span allowed and its error.
    const auto [from, to] = dateRange(args, 92, QStringLiteral("at most 92 days at a time"));
    QString what = QStringLiteral("all");
    if (const Json *w = arg(args, "what"); w && w->is_string() && !w->get_ref<const std::string &>().empty())
        what = str(args, "what");
    const bool all = what == QStringLiteral("all");

    QStringList texts;
    int trainingDays = 0, foodDays = 0, done = 0, total = 0;
    double kcal = 0, protein = 0;
    for (QDate d = from; d <= to; d = addDays(d, 1)) {
        const Day &day = store.week(WeekId::of(d)).days[d.dayOfWeek() - 1];
        const QString t = dayMarkdown(day, all || what == QStringLiteral("todos"), all || what == QStringLiteral("food"),
                                      all || what == QStringLiteral("training"));
        if (!t.isEmpty())
            texts << t;

        // Only days whose kcal add up above zero count as food days, and protein is summed over
        // those days alone. Example: 2000, 2200 and 0 kcal over three days give two food days and
        // an average of 2100.
        double k = 0, p = 0;
        for (const QVariantMap &row : foodRows(day.food)) {
            k += row.value(QStringLiteral("kcal")).toDouble();
            p += row.value(QStringLiteral("protein")).toDouble();
        }
        if (k > 0) {
            ++foodDays;
            kcal += k;
            protein += p;
        }
        const Counts c = day.counts();
        done += c.done;
        total += c.total;
        // A day counts once as a training day when any of its lines is not a rest line.
        for (const QString &line : trainingLines(day))
            if (!isRestLine(line)) {
                ++trainingDays;
                break;
            }
    }

    // With no food days the averages are 0 rather than a division by zero.
    const double kcalAverage = foodDays ? kcal / foodDays : 0;
    const double proteinAverage = foodDays ? protein / foodDays : 0;
    const QString summary = QStringLiteral("From ") + isoDate(from) + QStringLiteral(" to ") + isoDate(to)
                            + QStringLiteral(": ") + QString::number(trainingDays) + QStringLiteral(" training days; ")
                            + QString::number(done) + QStringLiteral(" of ") + QString::number(total)
                            + QStringLiteral(" to-dos done; on the ") + QString::number(foodDays)
                            + QStringLiteral(" days with food logged, ") + fmt(kcalAverage) + QStringLiteral(" kcal and ")
                            + fmt(proteinAverage) + QStringLiteral(" g protein a day on average (goals ")
                            + fmt(settings.kcalGoal) + QStringLiteral(" kcal, ") + fmt(settings.proteinGoal)
                            + QStringLiteral(" g).");
    return summary + QStringLiteral("\n\n") + (texts.isEmpty() ? QStringLiteral("Nothing logged.") : texts.join(u'\n'));
}

QString ReadingTools::search(const Json &args)
{
    const QString query = str(args, "query");
    int limit = 20;
    // Defaults to 20; a given limit is rounded and held between 1 and 100.
    if (const auto given = num(arg(args, "limit"), QStringLiteral("limit")))
        limit = std::clamp(rounded(*given, QStringLiteral("limit")), 1, 100);

    // The words only ever reach SQLite as a bound value; their own wildcards are escaped.
    QString pattern = QStringLiteral("%");
    // Example: "50%" becomes the pattern "%50\%%", so the user's percent sign matches itself under
    // ESCAPE '\'.
    for (const QChar c : query) {
        if (c == u'%' || c == u'_' || c == u'\\')
            pattern += u'\\';
        pattern += c;
    }
    pattern += u'%';

    // Saved first, so the query sees the day edits the store still holds.
    store.save();
    // Notes put their id in the date column. ORDER BY 1 sorts that first column descending across
    // all four kinds before the limit applies.
    const QVariantList rows = store.db().database().query(
        QStringLiteral(
            "SELECT date, 'to-do' AS kind, text FROM items WHERE deleted = 0 AND text LIKE ?1 ESCAPE '\\'\n"
            "         UNION ALL SELECT date, 'food', trim(qty || ' ' || name) FROM food WHERE deleted = 0 AND "
            "(name LIKE ?1 ESCAPE '\\' OR qty LIKE ?1 ESCAPE '\\')\n"
            "         UNION ALL SELECT date, 'training', text FROM training WHERE deleted = 0 AND text LIKE ?1 ESCAPE "
            "'\\'\n"
            "         UNION ALL SELECT id, 'notes', text FROM notes WHERE deleted = 0 AND text LIKE ?1 ESCAPE '\\'\n"
            "         ORDER BY 1 DESC LIMIT ?2"),
        {pattern, limit});
    if (rows.isEmpty())
        return QStringLiteral("Nothing in the journal contains \"") + query + QStringLiteral("\".");
    QStringList lines;
    for (const QVariant &v : rows) {
        const QVariantMap row = v.toMap();
        lines << row.value(QStringLiteral("date")).toString() + QStringLiteral(" \u00b7 ")
                     + row.value(QStringLiteral("kind")).toString() + QStringLiteral(" \u00b7 ")
                     + row.value(QStringLiteral("text")).toString();
    }
    return lines.join(u'\n');
}

} // namespace ovrin::tool
