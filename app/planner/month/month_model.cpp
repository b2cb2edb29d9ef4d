/*
 * Holds the month screens' logic that needs no widget: parsing a day's food and training text
 * through the store, a cache of parsed days keyed by date, and functions that derive grid
 * geometry, chips, stat lines, ticks, title runs and peek groups. Views read days through
 * DayReader, which uses a DayParseCache when it has one and otherwise reparses into its own
 * scratch on each call. When the store has no parse result yet, the day is marked reading, and the
 * chip and stat functions show an ellipsis for it instead of a figure.
 */
#include "planner/month/month_model.h"

#include "core/text.h"
#include "journal/store/stats.h"
#include "journal/store/store.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "planner/year/year_model.h"
#include "planner/year/year_stats.h"
#include "shell/shortcuts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace ovrin {

namespace {

// True for empty text as well.
bool blank(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return isTrimSpace(c); });
}

// Food is reading whenever the store gives no parse yet. Blank training never asks for a session,
// so it is never reading.
void parseInto(ParsedDay &p, Store &store, const Day &day)
{
    p.foodText = day.food;
    p.trainingText = day.training;
    const std::shared_ptr<const FoodDay> food = store.foodDay(day);
    p.foodReading = !food;
    p.food = food ? *food : FoodDay{};
    p.blankTraining = blank(day.training);
    const std::shared_ptr<const Session> session = p.blankTraining ? nullptr : store.session(day);
    p.trainingReading = !p.blankTraining && !session;
    p.session = session ? *session : Session{};
}

} // namespace

// Needs a finished, non-rest session with at least one exercise or a duration.
bool ParsedDay::hasTraining() const
{
    return !blankTraining && !trainingReading && !session.rest
        && (!session.exercises.isEmpty() || session.minutes.has_value());
}

// A duration alone counts. Otherwise some exercise must have no set count, or at least one set
// done.
bool ParsedDay::trained() const
{
    if (!hasTraining())
        return false;
    if (session.minutes)
        return true;
    return std::any_of(session.exercises.begin(), session.exercises.end(),
                       [](const Exercise &e) { return e.total() == 0 || e.done() >= 1; });
}

// An entry is reused only when both texts still match and neither part was reading, so a reading
// day is parsed again on every call until the store has its result. Room is made before inserting
// once kKeptDays entries are held.
const ParsedDay &DayParseCache::parsed(Store &store, const Day &day)
{
    auto it = entries.find(day.date);
    if (it == entries.end()) {
        if (entries.size() >= kKeptDays)
            forgetOldest();
        it = entries.insert(day.date, Entry{});
    } else if (it->parsed.foodText == day.food && it->parsed.trainingText == day.training
               && !it->parsed.foodReading && !it->parsed.trainingReading) {
        // Each read stamps the entry with a rising counter, which forgetOldest uses to find the
        // least recently read entries.
        it->used = ++reads;
        return it->parsed;
    }
    it->used = ++reads;
    parseInto(it->parsed, store, day);
    ++parseCount;
    return it->parsed;
}

void DayParseCache::forgetOldest()
{
    // A quarter at a time, so that the sort is paid once per hundred new days.
    std::vector<quint64> used;
    used.reserve(size_t(entries.size()));
    for (const Entry &e : std::as_const(entries))
        used.push_back(e.used);
    const auto cut = used.begin() + qsizetype(used.size()) / 4;
    // nth_element puts the quarter-mark stamp at cut. Only entries strictly below it are removed,
    // so entries tied with the cut stay.
    std::nth_element(used.begin(), cut, used.end());
    const quint64 oldest = *cut;
    entries.removeIf([oldest](const auto &e) { return e.value().used < oldest; });
}

Day &DayReader::day(const QDate &date)
{
    return store.day(date);
}

const ParsedDay &DayReader::parsed(const Day &day)
{
    if (cache)
        return cache->parsed(store, day);
    // Without a cache the same scratch is overwritten on every call, so the returned reference
    // holds only until the next parsed call.
    parseInto(scratch, store, day);
    return scratch;
}

int daysIn(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}

// Rounds up to whole weeks; for example, a lead of 5 and 31 days gives (5 + 31 + 6) / 7 = 6 rows,
// and a lead of 0 and 28 days gives 4.
int weekRows(int year, int month)
{
    return (leadOf(year, month) + daysIn(year, month) + 6) / 7;
}

QDate cellDate(int year, int month, int row, int column)
{
    // Row 0, column 0 falls lead days before the 1st.
    return QDate(year, month, 1).addDays(7 * row + column - leadOf(year, month));
}

double cellDelay(int row, int column, int weeks)
{
    // Runs from 0 at the top left to exactly 1 at the bottom right, since (weeks - 1 + 6) / (weeks
    // + 5) = 1.
    return double(row + column) / (weeks + 5);
}

QDate monthFirst(const QDate &date, int step)
{
    return QDate(date.year(), date.month(), 1).addMonths(step);
}

QDate goMonthTarget(const QDate &date, int step, const QDate &today)
{
    return monthStep(date, step, today);
}

bool rowHasText(const Item &item)
{
    return std::any_of(item.text.begin(), item.text.end(), [](QChar c) { return !isTrimSpace(c); });
}

QString kcalShort(qint64 kcal)
{
    if (kcal < 1000)
        return QString::number(kcal);
    // Rounded on the double's exact value, ties up: 1250 is 1.25 exactly and
    // gives 1.3k, while 1950 is a shade under 1.95 and gives 1.9k.
    return localDecimal(QString::number(double(kcal) / 1000.0, 'f', 1)) + QLatin1Char('k');
}

std::optional<Chip> dayChip(const Day &day, const ParsedDay &parsed, Layer layer, int goal)
{
    // A day still being read shows that a figure comes, and none yet.
    const Chip waiting{QStringLiteral("…"), palette::mist, palette::muted};
    switch (layer) {
    case Layer::food: {
        if (parsed.foodReading)
            return waiting;
        if (parsed.food.isEmpty)
            return std::nullopt;
        const qint64 kcal = parsed.food.kcal;
        // Coral when over the goal, green when neither over nor under it, pale mint when under.
        const QColor fill = overGoal(kcal, goal)   ? palette::coral
                            : !underGoal(kcal, goal) ? palette::green
                                                     : palette::paleMint;
        return Chip{kcalShort(kcal), fill, palette::ink};
    }
    case Layer::training:
        if (parsed.trainingReading)
            return waiting;
        if (parsed.rest())
            return Chip{l10n().monthRestChip(), palette::paleOrange, palette::ink};
        if (!parsed.hasTraining())
            return std::nullopt;
        if (parsed.session.minutes)
            return Chip{l10n().monthMinutesShort(int(*parsed.session.minutes)), palette::orange, palette::ink};
        // A missing or empty kind word gives the generic gym chip.
        return Chip{kindWord(parsed.session.title).value_or(QString()).isEmpty()
                        ? l10n().monthGymChip()
                        : *kindWord(parsed.session.title),
                    palette::orange, palette::ink};
    case Layer::todos:
        break;
    }
    // The day's tally, kept while keys leave its rows' states as they were.
    const Counts counts = day.tally();
    if (counts.total == 0)
        return std::nullopt;
    const QString text = QStringLiteral("%1/%2").arg(counts.done).arg(counts.total);
    // A fully done day gets violet with white text; a partly done one gets lavender.
    if (counts.done == counts.total)
        return Chip{text, palette::violet, palette::white};
    return Chip{text, palette::lavender, palette::deepViolet};
}

QColor kcalBarColor(qint64 kcal, int goal)
{
    if (overGoal(kcal, goal))
        return palette::coral;
    return underGoal(kcal, goal) ? palette::softMint : palette::green;
}

double kcalBarShare(qint64 kcal, int goal)
{
    // The share of the goal, clamped so the bar never goes past full or below empty.
    return std::clamp(double(kcal) / goal, 0.0, 1.0);
}

int dotsPerLine(double width)
{
    // 12 pixels per dot, with 3 added for the missing trailing gap: a width of 45 gives 48 / 12 =
    // 4 dots. Always 1 to 10.
    return std::clamp(int(std::floor((width + 3) / 12)), 1, 10);
}

int dotsShown(double width, int todos)
{
    // Caps at two lines and at 10 dots.
    return std::min({todos, 10, 2 * dotsPerLine(width)});
}

MonthSummary summarize(DayReader &reader, int year, int month)
{
    MonthSummary s;
    s.days = daysIn(year, month);
    for (int d = 1; d <= s.days; ++d) {
        const Day &day = reader.day(QDate(year, month, d));
        const ParsedDay &p = reader.parsed(day);
        const bool trained = p.trained();
        // The reading flags stay set once any day of the month is reading.
        s.trainingReading = s.trainingReading || p.trainingReading;
        s.foodReading = s.foodReading || p.foodReading;
        s.add(day.tally(), trained, p.food.isEmpty ? std::nullopt : std::optional(p.food.kcal));
        // The session's time as the training page and trends count it: its
        // duration line, else its exercises' minutes. Huge typed numbers saturate.
        if (trained && __builtin_add_overflow(s.trainedMinutes, p.session.totalMinutes().value_or(0), &s.trainedMinutes))
            s.trainedMinutes = std::numeric_limits<qint64>::max();
    }
    return s;
}

QList<StatText> monthStats(const MonthSummary &s, bool compact)
{
    const int h = int(s.trainedMinutes / 60), m = int(s.trainedMinutes % 60);
    const std::optional<qint64> kcal = s.kcalAverage();
    const QString average = kcal ? number(*kcal) : QStringLiteral("—");
    const QString sep = compact ? QStringLiteral("/") : QStringLiteral(" / ");
    const AppLocalizations &l = l10n();
    // Figures a day still being read would change are not shown as if they were final.
    const StatText waiting{QStringLiteral("…"), l.dayReading()};
    return {
        {QString::number(s.done) + sep + QString::number(s.total), compact ? l.monthDone() : l.monthTodosDone()},
        s.trainingReading ? waiting
                          : StatText{l.monthDays(s.trainedDays), compact ? l.monthHoursMinutes(h, m) : l.monthTrained(h, m)},
        s.foodReading ? waiting : StatText{average, compact ? l.monthKcalPerDay(s.foodDays) : l.monthKcalADay(s.foodDays)},
    };
}

int currentTick(int year, int month, const QDate &today)
{
    // year * 12 + month orders months across years. A past month returns one past its last day, so
    // every tick is ink; a later month returns 0.
    const int shown = year * 12 + month, now = today.year() * 12 + today.month();
    if (shown == now)
        return today.day();
    return shown < now ? daysIn(year, month) + 1 : 0;
}

QString headerDayText(int year, int month, const QDate &today)
{
    const int days = daysIn(year, month);
    if (year == today.year() && month == today.month())
        return l10n().monthDayOf(today.day(), days);
    return l10n().monthDays(days);
}

TitleRuns titleRuns(const QString &title, int year)
{
    const QString digits = QString::number(year);
    // Splits at the first place the year's digits appear; a title without them is kept whole as
    // the first run.
    const qsizetype at = title.indexOf(digits);
    if (at < 0)
        return {title, {}, {}};
    return {title.left(at), digits, title.mid(at + digits.size())};
}

GridPlan gridPlan(double width, bool peek, bool compact)
{
    GridPlan plan;
    // The peek goes beside the grid only when the full width allows a wide grid; the wide grid is
    // then judged on the width left over.
    plan.peekBeside = peek && width >= wideGridFrom;
    const double gridWidth = plan.peekBeside ? width - peekWidth - peekGap : width;
    plan.wideGrid = !compact && gridWidth >= wideGridFrom;
    return plan;
}

int flingStep(double velocity)
{
    // Slower than flingVelocity gives no step; a positive velocity steps back one month.
    if (std::abs(velocity) < flingVelocity)
        return 0;
    return velocity > 0 ? -1 : 1;
}

bool edgeAllows(double windowX, double edge)
{
    return windowX >= edge;
}

QList<PeekGroup> peekGroups(const Day &day, qsizetype most)
{
    QList<const Item *> items;
    for (const Item &item : day.items)
        if (rowHasText(item))
            items.append(&item);
    QList<PeekGroup> out;
    // A negative most means no limit. Only top-level rows start groups; deeper rows are counted
    // only under the group above them.
    for (qsizetype i = 0; i < items.size() && (most < 0 || out.size() < most); ++i) {
        const Item &top = *items[i];
        if (top.depth != 0)
            continue;
        PeekGroup g{0, trim(top.text), 0};
        bool members = false;
        for (qsizetype j = i + 1; j < items.size() && items[j]->depth > 0; ++j) {
            members = true;
            if (items[j]->note)
                continue;
            ++g.total;
            g.done += items[j]->done ? 1 : 0;
        }
        // A top row with no members counts as one item itself unless it is a note; a top row whose
        // members are all notes stays at 0 of 0.
        if (!members && !top.note) {
            g.total = 1;
            g.done = top.done ? 1 : 0;
        }
        out.append(g);
    }
    return out;
}

QString trainingLine(const ParsedDay &p)
{
    if (p.trainingReading)
        return l10n().dayReading();
    if (!p.hasTraining())
        return p.blankTraining ? l10n().monthNoTraining() : l10n().monthRestDay();
    const int n = int(p.session.exercises.size());
    if (p.session.minutes)
        return l10n().monthExercisesMinutes(n, int(*p.session.minutes));
    return l10n().monthExercises(n);
}

QList<Meal> sortedMeals(const FoodDay &food)
{
    QList<Meal> meals = food.meals;
    // Stable, so meals with equal keys keep their written order.
    std::stable_sort(meals.begin(), meals.end(), [](const Meal &a, const Meal &b) { return a.key < b.key; });
    return meals;
}

qint64 mealKcal(const Meal &meal)
{
    qint64 sum = 0;
    for (const FoodItem &item : meal.items)
        sum += item.kcal.value_or(0);
    return sum;
}

QString foodLine(qint64 kcal, int goal)
{
    // The percentage of the goal, rounded through roundedDiv.
    return l10n().monthKcalOfGoal(number(kcal), int(roundedDiv(kcal * 100, goal)));
}

} // namespace ovrin
