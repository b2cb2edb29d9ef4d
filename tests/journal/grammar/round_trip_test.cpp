// Seeded random texts through every writer and back: what a save writes must
// read back as what was read before it, so nothing changes or vanishes after
// a reload. Each failure names its seed and text.

#include "journal/grammar/food.h"
#include "journal/grammar/food_rows.h"
#include "journal/grammar/markdown.h"
#include "journal/grammar/training.h"

#include "support/printers.h"
#include "support/training_round_trip.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>
#include <cstdint>

using namespace ovrin;

// Row values in failure output. Internal, so no other test's printer clashes.
static void PrintTo(const QVariant &v, std::ostream *os)
{
    *os << (v.isNull() ? std::string("null") : '"' + v.toString().toStdString() + '"');
}

namespace ovrin {
// Declared inside ovrin so gtest finds it by argument-dependent lookup when a TSet comparison
// fails.
static void PrintTo(const TSet &s, std::ostream *os)
{
    *os << s.toString().toStdString();
}
} // namespace ovrin

namespace {

// Each random test runs seeds 1 through this value.
constexpr int kSeeds = 400;

// A small generator of our own, so that a seed gives the same text everywhere.
class Rng
{
public:
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // An xorshift step: three shift-and-xor passes over the 64-bit state give the next state,
    // which is also the value returned.
    uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives a value in [0, n) by remainder; n must be positive.
    int below(int n) { return int(next() % uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty.
    QString pick(const QStringList &words) { return words[below(int(words.size()))]; }

private:
    uint64_t state;
};

// Writes carriage returns and tabs as backslash-r and backslash-t so they stay visible in a
// failure trace.
QString shown(const QString &text)
{
    QString out = text;
    out.replace(u'\r', QStringLiteral("\\r")).replace(u'\t', QStringLiteral("\\t"));
    return out;
}

// Tags every failure in the scope with the seed and the shown text, so the failing case can be
// rerun from its seed.
#define TRACE_TEXT(seed, text) SCOPED_TRACE(("seed " + QString::number(seed) + ": \"" + shown(text) + '"').toStdString())

// --- Food ------------------------------------------------------------------

const QStringList kMealWords = {u"Breakfast"_qs, u"lunch"_qs,  u"Dinner"_qs,   u"snacks"_qs,        u"早"_qs,
                                u"早餐"_qs,      u"Frühstück"_qs, u"Mittagessen"_qs, u"petit déjeuner"_qs,
                                u"점심"_qs,      u"ужин"_qs,   u"おやつ"_qs,   u"Zwischenmahlzeit"_qs, u"Snack"_qs};
// Mixes plain names with ones that look like meal words, macro or kcal tokens and bare numbers,
// and with a carriage return, a tab or a line separator inside.
const QStringList kFoodNames = {u"eggs"_qs,  u"toast"_qs,  u"chicken breast"_qs, u"粥"_qs,         u"包子"_qs,
                                u"Käse"_qs,  u"сыр"_qs,    u"김치"_qs,           u"C2"_qs,          u"vitamin C500"_qs,
                                u"cups"_qs,  u"salad  with feta"_qs, u"a\rb"_qs, u"x\ty"_qs,       u"rice (abc)"_qs,
                                u"Lunch"_qs, u"snacks"_qs, u"早"_qs,             u"Dinner: soup"_qs, u"f3"_qs,
                                u"P5"_qs,    u"2"_qs,      u"Lunch at work: x"_qs, u"kcal"_qs,     u"x\u2028y"_qs};
// Amounts in several forms, among them a fraction character, a capital unit and 1 1/0 with a zero
// denominator.
const QStringList kAmounts = {u"200g"_qs, u"2"_qs,   u"1 1/2 cups"_qs, u"½"_qs,  u"3/4 cup"_qs,
                              u"200 G"_qs, u"12\""_qs, u"1.5"_qs,       u"3x"_qs, u"1 1/0"_qs};
// Includes zero and a kcal value with eleven digits.
const QStringList kKcal = {u"330kcal"_qs, u"120 kcal"_qs, u"0kcal"_qs, u"99999999999kcal"_qs};
// Macros with and without brackets, with slashes, lower-case letters, full-width brackets, partial
// sets, fiber and letters out of order.
const QStringList kMacros = {u"P62 C0 F7"_qs,      u"(P6 C68 F1)"_qs, u"(P24/C3/F2)"_qs, u"P5.5 c27 f3"_qs,
                             u"P9.96 C4 F0.5"_qs,  u"fiber3"_qs,      u"P1 C2"_qs,       u"（P1 C2 F3）"_qs,
                             u"P4 C22 F2 fiber3"_qs, u"(P5 C0 F2)"_qs, u"C2 P1"_qs,      u"P0.25 C0.05 F12.5"_qs};
const QStringList kItemSeparators = {u", "_qs, u"，"_qs, u"、"_qs, u","_qs};

// Builds one item from an optional amount, name, kcal and macros; when no part is picked the item
// is empty.
QString foodItem(Rng &rng)
{
    QStringList parts;
    if (rng.chance(30))
        parts << rng.pick(kAmounts);
    if (rng.chance(85))
        parts << rng.pick(kFoodNames);
    QStringList tail;
    if (rng.chance(40))
        tail << rng.pick(kKcal);
    if (rng.chance(40))
        tail << rng.pick(kMacros);
    // Swaps kcal and macros one time in five when both are present.
    if (tail.size() == 2 && rng.chance(20))
        std::swap(tail[0], tail[1]);
    parts << tail;
    // One time in ten, the parts are joined by two spaces.
    return parts.join(rng.chance(90) ? u" "_qs : u"  "_qs);
}

// Builds one to six lines. Kinds 0-1 start with a bare meal word, kinds 2-3 with a meal word and a
// colon, and the rest hold items only. One time in ten, a bare meal word gets items straight after
// it with no separator.
QString foodText(Rng &rng)
{
    QStringList lines;
    const int n = 1 + rng.below(6);
    for (int i = 0; i < n; ++i) {
        QString line;
        const int kind = rng.below(10);
        if (kind < 2)
            line = rng.pick(kMealWords);
        else if (kind < 4)
            line = rng.pick(kMealWords) + rng.pick({u":"_qs, u"："_qs, u": "_qs});
        if (kind >= 2 || rng.chance(10)) {
            QStringList items;
            for (int k = 1 + rng.below(3); k > 0; --k)
                items << foodItem(rng);
            line += items.join(rng.pick(kItemSeparators));
        }
        // Trailing carriage returns and extra blank lines appear now and then.
        if (rng.chance(8))
            line += u'\r';
        lines << line;
        if (rng.chance(10))
            lines << QString();
    }
    return lines.join(u'\n');
}

// The number rule writes one decimal below 10 and whole numbers above, so a
// value may move by that rounding on the first save, never later.
bool sameGrams(const QVariant &a, const QVariant &b)
{
    // A missing value equals only another missing value.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // Values at or above 9.95 may move by up to 0.5 and smaller ones by up to 0.05; the extra 1e-9
    // absorbs floating-point error.
    const double x = a.toDouble(), y = b.toDouble();
    return std::fabs(x - y) <= (std::fabs(x) >= 9.95 ? 0.5 : 0.05) + 1e-9;
}

void expectSameRows(const QList<QVariantMap> &before, const QList<QVariantMap> &after)
{
    ASSERT_EQ(before.size(), after.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        // Text columns and kcal must match exactly; the gram columns need only agree within the
        // rounding that sameGrams allows.
        for (const char *column : {"meal", "qty", "name", "kcal"})
            EXPECT_EQ(before[i][column], after[i][column]) << column;
        for (const char *column : {"protein", "carbs", "fat", "fiber"})
            EXPECT_TRUE(sameGrams(before[i][column], after[i][column]))
                << column << ": " << before[i][column].toString().toStdString() << " then "
                << after[i][column].toString().toStdString();
    }
}

// --- Training --------------------------------------------------------------

const QStringList kExerciseNames = {u"Squat"_qs,   u"Bench"_qs,  u"Bench incline"_qs, u"Curl 时速"_qs, u"Pull-ups"_qs,
                                    u"跑步"_qs,    u"Walk"_qs,   u"Row machine"_qs,   u"a3坡度5min"_qs, u"Rest"_qs,
                                    u"Cardio"_qs,  u"incline"_qs, u"slope"_qs,        u"坡度"_qs,     u"速度"_qs,
                                    u"Жим лёжа"_qs, u"スクワット"_qs, u"C2"_qs,       u"Leg day"_qs,  u"a3 min"_qs};
// Includes 5x100 and 10x101, weights with and without units, both bar forms, other multiply signs,
// zero and a decimal.
const QStringList kSetTokens = {u"10"_qs,    u"8"_qs,      u"60"_qs,    u"5x5"_qs,  u"15x4"_qs,  u"5x60"_qs,
                                u"5x100"_qs, u"10x101"_qs, u"12@10"_qs, u"12@12.5"_qs, u"60kg"_qs, u"22.5kg"_qs,
                                u"25 kg"_qs, u"|"_qs,      u"｜"_qs,    u"3*3"_qs,  u"5×2"_qs,   u"0"_qs,
                                u"20"_qs,    u"1x0"_qs,    u"7.5"_qs};
const QStringList kExtents = {u"30min"_qs, u"30 min"_qs, u"2.5km"_qs,  u"12%"_qs,   u"5km/h"_qs,  u"5 km / h"_qs,
                              u"500m"_qs,  u"500 meters"_qs, u"时速8"_qs, u"坡度5"_qs, u"incline 12"_qs,
                              u"30分钟"_qs, u"0.1km"_qs};
// Title, rest and duration lines, plus an empty one and a blank one.
const QStringList kOtherLines = {u"Pull day"_qs, u"rest"_qs, u"42m"_qs, u"45 min"_qs, QString(), u"  "_qs};

// One to five lines. About 15 percent come from kOtherLines. The rest start with an exercise name,
// or after the first line sometimes with none, followed by zero to five set or extent tokens.
QString trainingText(Rng &rng)
{
    QStringList lines;
    for (int n = 1 + rng.below(5); n > 0; --n) {
        if (rng.chance(15)) {
            lines << rng.pick(kOtherLines);
            continue;
        }
        QStringList tokens;
        if (!lines.isEmpty() && rng.chance(15))
            tokens.clear(); // a continuation line
        else
            tokens << rng.pick(kExerciseNames);
        for (int k = rng.below(6); k > 0; --k)
            tokens << (rng.chance(75) ? rng.pick(kSetTokens) : rng.pick(kExtents));
        lines << tokens.join(u' ');
    }
    return lines.join(u'\n');
}

// exactNames is false after the first write, where a name is compared through test::nameAsRead,
// and true after the second, where names must match as they stand. Sets go through
// test::setsAsRead in both cases.
void expectSameExercises(const Session &before, const Session &after, bool exactNames)
{
    ASSERT_EQ(before.exercises.size(), after.exercises.size());
    for (qsizetype i = 0; i < before.exercises.size(); ++i) {
        SCOPED_TRACE("exercise " + std::to_string(i));
        const Exercise &a = before.exercises[i];
        const Exercise &b = after.exercises[i];
        EXPECT_EQ(exactNames ? a.name : test::nameAsRead(a.name), b.name);
        EXPECT_EQ(test::setsAsRead(a.sets), b.sets);
        EXPECT_EQ(a.done(), b.done());
        EXPECT_EQ(a.total(), b.total());
        EXPECT_EQ(a.minutes, b.minutes);
        EXPECT_EQ(a.km, b.km);
        EXPECT_EQ(a.kmh, b.kmh);
        EXPECT_EQ(a.slope, b.slope);
    }
}

// --- Markdown weeks --------------------------------------------------------

const QStringList kWeekLines = {
    u"# Week 2/52"_qs,     u"## Notes"_qs,       u"## notes"_qs,         u"## 2025-01-06 Mon"_qs, u"## 2025-01-07"_qs,
    u"## 2025-01-12 Sun"_qs, u"## 2024-12-01 Sun"_qs, u"### Training"_qs, u"### FOOD"_qs,        u"### Other"_qs,
    u"#### deep"_qs,       u"- [ ] call"_qs,     u"* [X] done"_qs,       u"+ note"_qs,            u"  - [ ] nested"_qs,
    u"\t- tabbed"_qs,      u"[ ]"_qs,            u"- [x]y"_qs,           u"plain line"_qs,        u"-"_qs,
    u"- "_qs,              u"-  spaced"_qs,      u"Squat 5x5"_qs,        u"Breakfast: eggs, toast"_qs, u"#tag"_qs,
    u"   "_qs,             QString(),            u"x\r"_qs,              u"\u3000- wide"_qs,      u"    - [x] deeper"_qs,
    u"- - [ ] inner"_qs,   u"mid\rline"_qs,      u"## 2025-01-08 Wed"_qs, u"### training"_qs};

// Zero to 24 lines picked from kWeekLines, mixing headings in both cases, dates, list items with
// odd indents and boxes, and lines holding carriage returns.
QString weekText(Rng &rng)
{
    QStringList lines;
    for (int n = rng.below(25); n > 0; --n)
        lines << rng.pick(kWeekLines);
    return lines.join(u'\n');
}

// Compares what a week keeps: notes, each day's training and food, and each item's text, done,
// note and depth; ids are ignored.
void expectSameWeek(const Week &a, const Week &b)
{
    EXPECT_EQ(a.text, b.text);
    for (int d = 0; d < 7; ++d) {
        SCOPED_TRACE("day " + std::to_string(d));
        EXPECT_EQ(a.days[d].training, b.days[d].training);
        EXPECT_EQ(a.days[d].food, b.days[d].food);
        ASSERT_EQ(a.days[d].items.size(), b.days[d].items.size());
        for (qsizetype i = 0; i < a.days[d].items.size(); ++i) {
            const Item &x = a.days[d].items[i];
            const Item &y = b.days[d].items[i];
            EXPECT_EQ(x.text, y.text);
            EXPECT_EQ(x.done, y.done);
            EXPECT_EQ(x.note, y.note);
            EXPECT_EQ(x.depth, y.depth);
        }
    }
}

} // namespace

TEST(RoundTrip, FoodAsTheStoreSavesIt)
{
    for (int seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const QString text = foodText(rng);
        TRACE_TEXT(seed, text);
        const auto first = foodRows(text);
        const QString saved = foodFromRows(first);
        const auto second = foodRows(saved);
        expectSameRows(first, second);
        // The first save writes the numbers in written form: a second save writes the same text.
        EXPECT_EQ(foodFromRows(second), saved);
        // The grammar's own writer keeps the items too.
        expectSameRows(first, foodRows(ovrin::foodText(text)));
        // Read one item at a time, as the import reads them, the rows are the same.
        QList<QVariantMap> streamed;
        eachFoodItem(text, [&](const Meal &meal, FoodItem &&item) { streamed.append(foodRow(meal, item)); });
        EXPECT_EQ(streamed, first);
        // Stops at the first failing seed, so the output shows a single text.
        if (HasFailure())
            return;
    }
}

TEST(RoundTrip, TrainingThroughTheWriter)
{
    for (int seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const QString text = trainingText(rng);
        TRACE_TEXT(seed, text);
        const Session first = parseTraining(text);
        const QString once = test::written(first);
        SCOPED_TRACE(("written: \"" + shown(once) + '"').toStdString());
        const Session second = parseTraining(once);
        expectSameExercises(first, second, false);
        // After one write the text is stable: the second parse reads back exactly, and writing it
        // again gives the same text.
        expectSameExercises(second, parseTraining(test::written(second)), true);
        EXPECT_EQ(test::written(second), once);
        // A tick or a card edit rewrites one exercise from the sets as read: they
        // read back exactly, weights included, and the other exercises stay.
        for (qsizetype k = 0; k < first.exercises.size(); ++k) {
            const Exercise &ex = first.exercises[k];
            const QString after = replaceExercise(text, ex, ex.sets);
            SCOPED_TRACE(("exercise " + QString::number(k) + " rewritten: \"" + shown(after) + '"').toStdString());
            const Session rewritten = parseTraining(after);
            // The rewrite must not merge, split or drop exercises.
            ASSERT_EQ(rewritten.exercises.size(), first.exercises.size());
            EXPECT_EQ(rewritten.exercises[k].sets, ex.sets);
            EXPECT_EQ(rewritten.exercises[k].done(), ex.done());
        }
        if (HasFailure())
            return;
    }
}

TEST(RoundTrip, MarkdownWeek)
{
    // One fixed week id, so every random text is read against the same dates.
    const WeekId id(2025, 2);
    for (int seed = 1; seed <= kSeeds; ++seed) {
        Rng rng(seed);
        const QString text = weekText(rng);
        TRACE_TEXT(seed, text);
        const Week first = parseWeek(id, text);
        const QString once = formatWeek(first);
        const Week second = parseWeek(id, once);
        // Parsing the written text must give the same week, and writing that week again must give
        // the same text.
        expectSameWeek(first, second);
        EXPECT_EQ(formatWeek(second), once);
        if (HasFailure())
            return;
    }
}

// A week of year 0 has no calendar dates: its days are written without a
// weekday name rather than with one from outside the list, and nothing is lost.
TEST(RoundTrip, WeekWithoutDates)
{
    Week week{WeekId(0, 1)};
    week.text = u"note"_qs;
    week.days[0].food = u"eggs"_qs;
    // Days with nothing stay out, and day 0's heading holds only 0-00-00.
    EXPECT_EQ(formatWeek(week), QStringLiteral("# Week 1/52\n\n## Notes\nnote\n\n## 0-00-00\n### Food\neggs\n"));
}
