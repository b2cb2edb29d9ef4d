/*
 * Tests the training grammar. parseTraining reads a day's text into a Session of exercises with
 * sets, weights, extents, a done count and line ranges. serialize writes one exercise line.
 * replaceExercise, setSessionMinutes, planOf and mergeTraining edit whole texts, and the label
 * helpers format numbers and summaries. Most reader cases compare through describe, which prints
 * every field of an exercise on one line. Writer cases check both the exact line and that it reads
 * back with the same sets and done count.
 */
#include "journal/grammar/training.h"
#include "journal/rows/model.h"
#include "support/printers.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace ovrin;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// One exercise on one line: "Rows [15@28 12] w28 30min 2.5km 5km/h 12% done3 unclean L0-1".
QString describe(const Exercise &ex)
{
    // Fields appear in a fixed order and only when set. Minutes print as an integer, other numbers
    // through fmtNum, and L gives the first and last line, counted from 0.
    QStringList sets;
    for (const TSet &s : ex.sets)
        sets << s.toString();
    QString out = ex.name + u" ["_qs + sets.join(u' ') + u']';
    if (!ex.weights.isEmpty()) {
        QStringList w;
        for (double v : ex.weights)
            w << fmtNum(v);
        out += u" w"_qs + w.join(u',');
    }
    if (ex.minutes)
        out += u' ' + QString::number(*ex.minutes) + u"min"_qs;
    if (ex.km)
        out += u' ' + fmtNum(*ex.km) + u"km"_qs;
    if (ex.kmh)
        out += u' ' + fmtNum(*ex.kmh) + u"km/h"_qs;
    if (ex.slope)
        out += u' ' + fmtNum(*ex.slope) + u'%';
    if (ex.doneCount)
        out += u" done"_qs + QString::number(*ex.doneCount);
    if (!ex.clean)
        out += u" unclean"_qs;
    return out + u" L"_qs + QString::number(ex.firstLine) + u'-' + QString::number(ex.lastLine);
}

QString describe(const Session &s)
{
    QStringList out;
    for (const Exercise &ex : s.exercises)
        out << describe(ex);
    return out.join(u'\n');
}

// "10@60 8 8" as sets.
QList<TSet> setsOf(const char *text)
{
    // Splits on spaces; each token is reps, optionally followed by @ and a weight, so "8" carries
    // no weight.
    QList<TSet> out;
    for (const QString &t : q(text).split(u' ', Qt::SkipEmptyParts)) {
        const auto parts = t.split(u'@');
        TSet s{parts[0].toLongLong(), std::nullopt};
        if (parts.size() > 1)
            s.kg = parts[1].toDouble();
        out << s;
    }
    return out;
}

// A title line, three exercises and a session duration line, shared by the reader and planOf
// tests.
const char *kExample = "Pull day\nPull-ups 10 8 6 5\nRows 28kg 15 15 32kg 12 12\nWalk 30min 2.5km 12%\n42m";

} // namespace

TEST(TrainingReader, ReadsTheExampleSession)
{
    const Session s = parseTraining(q(kExample));
    EXPECT_EQ(s.title, u"Pull day");
    EXPECT_EQ(s.minutes, 42);
    EXPECT_FALSE(s.rest);
    EXPECT_EQ(describe(s), u"Pull-ups [10 8 6 5] L1-1\n"
                           u"Rows [15@28 15@28 12@32 12@32] w28,32 L2-2\n"
                           u"Walk [] 30min 2.5km 12% L3-3");
}

TEST(TrainingReader, ReadsExerciseLines)
{
    // NxM is N reps done M times, so 15x4 is four sets of 15. A bar, ASCII or full-width, spaced
    // or not, marks the sets before it as done. With a bar after all sets, done equals the count;
    // with two bars, the first one counts. Lines of only numbers continue the exercise above, even
    // across blank, duration, rest and kind lines.
    const struct
    {
        const char *text;
        const char *read;
    } cases[] = {
        {"Squats 25kg 15x4", "Squats [15@25 15@25 15@25 15@25] w25 L0-0"},
        {"Walk | 40min", "Walk [] 40min done0 L0-0"},
        {"Squat 60kg 5x3 | 5x2", "Squat [5@60 5@60 5@60 5@60 5@60] w60 done3 L0-0"},
        {"Squat 60kg 5x3 ｜ 5x2", "Squat [5@60 5@60 5@60 5@60 5@60] w60 done3 L0-0"},
        {"Squat 60kg 5x3|5x2", "Squat [5@60 5@60 5@60 5@60 5@60] w60 done3 L0-0"},
        {"Plank｜", "Plank [] done0 L0-0"},
        // Continuation lines, also across blank, duration, rest and kind lines.
        {"Squat 10x3\n10 10 |", "Squat [10 10 10 10 10] done5 L0-1"},
        {"Squat 5x5\n|", "Squat [5 5 5 5 5] done5 L0-1"},
        {"Squat 5x2 |\n5 5 |", "Squat [5 5 5 5] done2 L0-1"},
        {"Walk\n\n42m\n5km", "Walk [] 5km L0-3"},
        {"Walk 30min\nRest\nLeg day\n40min 3km", "Walk [] 40min 3km L0-3"},
        {"Squat 60kg\n5x5", "Squat [5 5 5 5 5] w60 L0-1"}, // a bare weight is not carried over a line
        {"Squat 60kg 5\n5x2", "Squat [5@60 5@60 5@60] w60 L0-1"},
        {"Squat 5x5\n\nBench 8x3", "Squat [5 5 5 5 5] L0-0\nBench [8 8 8] L2-2"},
        // Extents anywhere, minutes beat metres, units apart.
        {"Run 500m", "Run [] 500min L0-0"},
        {"Run 500 meters", "Run [] 0.5km L0-0"},
        {"Run 1200米", "Run [] 1.2km L0-0"},
        {"Walk 30 min 5 km", "Walk [] 30min 5km L0-0"},
        {"Incline 12 treadmill 30min", "treadmill [] 30min 12% L0-0"},
        {"Walk 30min slope 8.5%", "Walk [] 30min 8.5% L0-0"},
        {"Walk 30min incline 10 5km / h", "Walk [] 30min 5km/h 10% L0-0"},
        {"Treadmill 30MIN 5KPH 7％", "Treadmill [] 30min 5km/h 7% L0-0"},
        {"Sled incline 20kg 10x3", "Sled incline [10@20 10@20 10@20] w20 L0-0"},
        {"跑步 时速8 30分钟", "跑步 [] 30min 8km/h L0-0"},
        {"跑步 10公里/小时 5公里", "跑步 [] 5km 10km/h L0-0"},
        {"走路 30分钟 3公里 坡度12", "走路 [] 30min 3km 12% L0-0"},
        {"Laufen 5 км 30 мин", "Laufen [] 30min 5km L0-0"},
        {"Бег 20 хвилин", "Бег [] 20min L0-0"},
        {"달리기 30분", "달리기 [] 30min L0-0"},
        {"Rower 20 Minuten 4 km", "Rower [] 20min 4km L0-0"},
        // Weights: with a unit, decimal, and the two integer rules.
        {"Присед 80КГ 5x5", "Присед [5@80 5@80 5@80 5@80 5@80] w80 L0-0"},
        {"Bankdrücken 60kg 8×3", "Bankdrücken [8@60 8@60 8@60] w60 L0-0"},
        {"Dips 22.5 8X3", "Dips [8@22.5 8@22.5 8@22.5] w22.5 L0-0"},
        {"Squat 60 10 10 8", "Squat [10@60 10@60 8@60] w60 L0-0"},
        {"Pushups 20 15 12", "Pushups [20 15 12] L0-0"},
        {"Pushups 20 8", "Pushups [20 8] L0-0"},
        {"Rows 40 10x3", "Rows [10@40 10@40 10@40] w40 L0-0"},
        {"Bench 60 8x3 70 5x2", "Bench [8@60 8@60 8@60 5@70 5@70] w60,70 L0-0"},
        {"Bench 8x1 60 8x3", "Bench [8 8@60 8@60 8@60] w60 L0-0"},
        {"Bench 5 60 8x3", "Bench [5 60 8 8 8] L0-0"},
        {"Squat 60 | 10 10", "Squat [10@60 10@60] w60 done0 L0-0"},
        {"Squat 5x5 60kg 5x5", "Squat [5 5 5 5 5 5@60 5@60 5@60 5@60 5@60] w60 L0-0"},
        {"Curl 12@10 12@12.5 10", "Curl [12@10 12@12.5 10] L0-0"},
        // What is not read.
        {"Bench 60 kg 8x3", "Bench [60 8 8 8] unclean L0-0"},
        {"Squat 22,5kg 3x5", "Squat 22,5kg [3 3 3 3 3] L0-0"},
        {"3x10 squats", " [3 3 3 3 3 3 3 3 3 3] unclean L0-0"},
        {"Stretching", "Stretching [] L0-0"},
        // KELVIN SIGN is not a "k": case-blind matching keeps non-ASCII letters off ASCII ones.
        {"Squat 60\u212Ag 5x2", "Squat 60\u212Ag [5 5] L0-0"},
        {"Walk 30 min\u017F", "Walk 30min\u017F [] L0-0"},
    };
    // A slope word with a number is taken out of the name, so "Incline 12 treadmill" leaves
    // "treadmill", while in "Sled incline 20kg" the word stays in the name. "60 kg" with a space
    // reads as 60 reps plus an unread token, which makes the exercise unclean. "22,5kg" joins the
    // name instead.
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseTraining(q(c.text))), q(c.read)) << c.text;
}

TEST(TrainingReader, NumbersThatDoNotFitAreUnreadTokens)
{
    const QString huge = u"99999999999999999999"_qs;
    const QString hugeDecimal = QString(400, u'9') + u".5"_qs;
    // A number too large for its field leaves its token unread and the exercise unclean, while the
    // other tokens are still read. A set count past 100 in one token is treated the same way. The
    // qint64 maximum still reads cleanly as a rep count.
    const struct
    {
        QString text;
        const char *read;
    } cases[] = {
        {u"Squat 5x999999999"_qs, "Squat [] unclean L0-0"},
        {u"Squat 5x101 5x2"_qs, "Squat [5 5] unclean L0-0"},
        {u"Squat "_qs + huge + u"x5"_qs, "Squat [] unclean L0-0"},
        {u"Squat "_qs + huge + u" 5x5"_qs, "Squat [5 5 5 5 5] unclean L0-0"},
        {u"Squat 8 "_qs + huge, "Squat [8] unclean L0-0"},
        {u"Squat 5@"_qs + hugeDecimal, "Squat [] unclean L0-0"},
        {u"Squat "_qs + hugeDecimal + u"kg 5"_qs, "Squat [5] unclean L0-0"},
        {u"Walk "_qs + huge + u"min 3km"_qs, "Walk [] 3km unclean L0-0"},
        {u"Walk 5km\n"_qs + huge + u"meters"_qs, "Walk [] 5km unclean L0-1"},
        {u"Squat 9223372036854775807"_qs, "Squat [9223372036854775807] L0-0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(parseTraining(c.text)), q(c.read)) << qPrintable(c.text.left(40));

    // The largest count one token may hold is still read.
    EXPECT_EQ(parseTraining(u"Squat 5x100"_qs).exercises[0].sets.size(), kMaxSetsPerToken);

    // A duration line too long to read is still a duration line, and says nothing.
    const Session s = parseTraining(u"Walk 30min\n42m\n"_qs + huge + u'm');
    // The unreadable duration line adds no exercise and leaves the minutes from the 42m line
    // before it.
    EXPECT_EQ(s.minutes, 42);
    EXPECT_EQ(s.exercises.size(), 1);
    EXPECT_TRUE(isTimeLine(huge + u" min"_qs));
}

TEST(TrainingReader, TitleRestAndMinutes)
{
    // A recognised kind line gives the title in its English form (Beintag becomes Leg day), even
    // when the exercises suggest another. Alone, with nothing else, it gives no title. Without
    // one, the title is taken from the exercises. A rest line makes a rest day titled Rest only
    // when no exercise is read, and the last duration line sets the minutes.
    const struct
    {
        const char *text;
        const char *title;
        bool rest;
        std::optional<qint64> minutes;
    } cases[] = {
        {"Squats 25kg 15x4", "Leg day", false, {}},
        {"Leg day", "", false, {}},
        {"Pull day\nRest", "Rest", true, {}},
        {" REST DAY \n45 min", "Rest", true, 45},
        {"Rest\nSquat 5x5", "Leg day", false, {}},
        {"Row machine 20min", "Pull day", false, {}},
        {"Leg press 3x12", "Push day", false, {}},
        {"Rowers 3x12", "Cardio", false, {}}, // "row" before "er" is not a row
        {"Yoga\nStretching", "Yoga", false, {}},
        {"\n   \n", "", false, {}},
        {"3x10 squats", "", false, {}},
        {"Squat 5x5\nBench 5x5", "Leg day", false, {}},
        {"Squat 5x5\nBench 5x5\nDips 3x10", "Push day", false, {}},
        {"Walk 30min\n42m\n50m", "Walk", false, 50},
        {"跑步 时速8 30分钟", "Cardio", false, {}},
        {"Жим лёжа 60кг 8x3\nОтжимания 20 20", "Push day", false, {}},
        {"Klimmzug 8 8 8", "Pull day", false, {}},
        {"PLANK 60s", "Core", false, {}},
        {"Beintag\nBankdrücken 60kg 8x3", "Leg day", false, {}},
        {"練腿\n跑步 5km", "Leg day", false, {}},
        {"Full body\nSquat 5x5\nFULL BODY", "Full body", false, {}},
        {"Mobilité\nÉtirements", "Mobility", false, {}},
    };
    for (const auto &c : cases) {
        const Session s = parseTraining(q(c.text));
        EXPECT_EQ(s.title, q(c.title)) << c.text;
        EXPECT_EQ(s.rest, c.rest) << c.text;
        EXPECT_EQ(s.minutes, c.minutes) << c.text;
    }
}

TEST(TrainingReader, KindAndRestLines)
{
    // kindOf trims the line and ignores case across scripts, mapping words from several languages
    // to one English kind. Extra punctuation, a doubled space or the word rest give none.
    const struct
    {
        const char *line;
        const char *kind; // "" for none
    } kinds[] = {
        {" LEG DAY ", "Leg day"},   {"Día de pierna", "Leg day"}, {"ДЕНЬ НОГ", "Leg day"},
        {"하체", "Leg day"},         {"Push-Tag", "Push day"},      {"推日", "Push day"},
        {"Tirage", "Pull day"},     {"тяговий день", "Pull day"}, {"Oberkörper", "Upper body"},
        {"上半身", "Upper body"},    {"Total body", "Full body"},   {"ВСЁ ТЕЛО", "Full body"},
        {"Gainage", "Core"},        {"核心", "Core"},              {"有酸素", "Cardio"},
        {"Kondition", "Cardio"},    {"Mobilność", "Mobility"},    {"活動度", "Mobility"},
        {"leg day!", ""},           {"leg  day", ""},             {"rest", ""},
        {"Squat 5x5", ""},
    };
    for (const auto &c : kinds)
        EXPECT_EQ(kindOf(q(c.line)).value_or(QString()), q(c.kind)) << c.line;

    // isRestLine accepts a rest word alone after trimming spaces, tabs and a leading byte-order
    // mark; any further words make it fail.
    for (const char *line : {"rest", " REST DAY ", "Ruhetag", "Día de descanso", "День отдыха", "відпочинок",
                             "쉬는 날", "休み", "休息日", "Vilodag", "\uFEFFrepos\t"})
        EXPECT_TRUE(isRestLine(q(line))) << line;
    for (const char *line : {"rest now", "resting", "", "Leg day"})
        EXPECT_FALSE(isRestLine(q(line))) << line;

    // A day's whole training text reads as one line.
    EXPECT_TRUE(isRestLine(u"  Rest Day \n"_qs));
    EXPECT_FALSE(isRestLine(u"Rest day, then a walk"_qs));

    // isTimeLine wants a number and a minute unit alone on the line; a bare number, a name before
    // it or an extra word after it fail.
    for (const char *line : {" 42m ", "45 min", "30 Minuten", "20分钟", "15 хв", "10분", "5M"})
        EXPECT_TRUE(isTimeLine(q(line))) << line;
    for (const char *line : {"Walk 42m", "42", "42 m s", "m"})
        EXPECT_FALSE(isTimeLine(q(line))) << line;
}

TEST(TrainingWriter, FmtNum)
{
    // fmtNum writes enough digits to give the same double back and never uses an exponent;
    // negative zero prints as 0.
    EXPECT_EQ(fmtNum(60.0), u"60");
    EXPECT_EQ(fmtNum(22.5), u"22.5");
    EXPECT_EQ(fmtNum(2.5), u"2.5");
    EXPECT_EQ(fmtNum(-0.0), u"0");
    EXPECT_EQ(fmtNum(0.1 + 0.2), u"0.30000000000000004");
    EXPECT_EQ(fmtNum(1e21), u"1000000000000000000000");
    EXPECT_EQ(fmtNum(1e-7), u"0.0000001");
    EXPECT_EQ(fmtNum(-2.5e-7), u"-0.00000025");
}

TEST(TrainingWriter, Serialize)
{
    // The done count is compared with the exercise's total, where a timed exercise counts as one.
    // At 0 or below, the bar goes before the sets. At or above the total, no bar is written, as
    // for Walk with done 1 and 30min.
    const ExerciseExtent walk{.minutes = 30, .km = 2.5, .slope = 12};
    const struct
    {
        const char *name;
        const char *sets;
        std::optional<int> done;
        ExerciseExtent extent;
        const char *line;
    } cases[] = {
        {"Squat", "10@60 10@60 10@60 8@60 8@60", {}, {}, "Squat 60kg 10x3 8 8"},
        {"Squat", "10@60 10@60 10@60 8@60 8@60", 2, {}, "Squat 60kg 10 10 | 10 8 8"},
        {"Squat", "10@60 10@60 10@60 8@60 8@60", 0, {}, "Squat | 60kg 10x3 8 8"},
        {"Squat", "10@60 10@60 10@60 8@60 8@60", -1, {}, "Squat | 60kg 10x3 8 8"},
        {"Squat", "10@60 10@60 10@60 8@60 8@60", 5, {}, "Squat 60kg 10x3 8 8"},
        {"Squat", "10@60 10@60 10@60 8@60 8@60", 9, {}, "Squat 60kg 10x3 8 8"},
        {"Pull-ups", "10 8 8 8", {}, {}, "Pull-ups 10 8 8 8"},
        {"Pull-ups", "10 8 8 8", 1, {}, "Pull-ups 10 | 8 8 8"},
        {"Rows", "10@60 8@60 8@60 8@60", {}, {}, "Rows 60kg 10 8x3"},
        {"Rows", "15@28 15@28 12@32 12@32", {}, {}, "Rows 28kg 15 15 32kg 12 12"},
        {"Bench", "8@60 8@60 8@60 5@70 5@70", {}, {}, "Bench 60kg 8x3 70kg 5 5"},
        {"Bench", "5 4 4 4 4", {}, {}, "Bench 5 4 4x3"},
        {"Bench", "3 3 3 5 8 8 8", {}, {}, "Bench 3x3 5 8 8 8"},
        {"Walk", "", 0, walk, "Walk | 30min 2.5km 12%"},
        {"Walk", "", {}, {.minutes = 30, .km = 2.5, .kmh = 5, .slope = 12}, "Walk 30min 2.5km 5km/h 12%"},
        {"Walk", "", 1, {.minutes = 30}, "Walk 30min"},
        {"Walk", "", 0, {}, "Walk"},
        {"Squat", "10 10 10 10 10 10", 3, {}, "Squat 10x3 | 10x3"},
        {"Curl", "12@10 12@12.5 10", {}, {}, "Curl 10kg 12 12.5kg 12 10"},
        {"Squat", "5@60 5@60 5@60 5 5", {}, {}, "Squat 60kg 5x5"},
        {"Sled", "10 10 10", {}, {.minutes = 5}, "Sled 10x3 5min"},
        // A large first count before smaller ones would read back as a weight.
        {"Crunches", "30 10 10", {}, {}, "Crunches 30x1 10 10"},
        {"Crunches", "30 10 10", 1, {}, "Crunches 30x1 | 10 10"},
        {"Crunches", "30 10 10 10 10", 0, {}, "Crunches | 30 10 10x3"},
        {"Crunches", "30 12 10 10", {}, {}, "Crunches 30x1 12 10 10"},
        {"Crunches", "30 10@20 10@20", {}, {}, "Crunches 30 20kg 10 10"},
        {"Crunches", "30 13 13", {}, {}, "Crunches 30 13 13"},
        // Names whose plain line would read otherwise.
        {"Bench incline", "10 8", {}, {}, "Bench incline\n10 8"},
        {"Bench incline", "10 8", 1, {}, "Bench incline\n10 | 8"},
        {"Bench incline", "10 8", 0, {}, "Bench incline | 10 8"},
        {"Curl 时速", "12@10 12@10", {}, {}, "Curl 时速\n10kg 12 12"},
        {"Walk incline", "", {}, {.minutes = 30}, "30min Walk incline"},
        {"Walk incline", "", {}, {.minutes = 30, .km = 2}, "Walk incline\n30min 2km"},
        {"Cardio", "", {}, {}, "Cardio |"},
        {"a3 min", "", {}, {.slope = 5}, "a3min 5%"},
        {"", "", {}, {.minutes = 8}, "8min 8min"},
    };
    // A weight is written once, before the sets it starts, so later unweighted sets read back
    // carrying it: 5@60 5@60 5@60 5 5 is written as 60kg 5x5. When the first set comes before any
    // weight, or a slope word ends the name, the sets go after a bar or onto their own line.
    for (const auto &c : cases)
        EXPECT_EQ(serialize(q(c.name), setsOf(c.sets), c.done, c.extent), q(c.line)) << c.line;

    // One token holds at most as many sets as the reader takes from it.
    const QList<TSet> many(120, TSet{5, 60});
    // One token holds at most 100 sets, so 120 sets split into 5x100 and 5x20. A done count of 101
    // puts the bar after the first set of the second run.
    EXPECT_EQ(serialize(u"Squat"_qs, many, {}), u"Squat 60kg 5x100 5x20"_qs);
    EXPECT_EQ(serialize(u"Squat"_qs, many, 101), u"Squat 60kg 5x100 5 | 5 5x18"_qs);
    EXPECT_EQ(parseTraining(serialize(u"Squat"_qs, many.mid(0, 102), {})).exercises.value(0).sets.size(), 102);
}

TEST(TrainingWriter, WrittenLinesReadBack)
{
    // The weight a set carries: its own or the one written before it.
    const auto carried = [](QList<TSet> sets) {
        // Reading fills a set without weight from the last weight written, so expected sets are
        // compared after the same fill.
        std::optional<double> w;
        for (TSet &s : sets) {
            if (!s.kg)
                s.kg = w;
            w = s.kg;
        }
        return sets;
    };
    for (const char *sets : {"10 8 8 8", "10@60 8@60 8@60 8@60", "20 15 15 15", "8@60 8@60 8@60 5@70 5@70",
                             "5 5 5 5 5 5 5", "12@10 12@12.5 10", "15@28 15@28 12@32 12@32 12@32", "3 3 3 5 5 5 5",
                             "8@22.5 8@22.5 8@22.5 6 6 6", "12@0.0000001 12", "30 10 10",
                             "60 8 8 8", "25 10 10 10 10 10"}) {
        for (std::optional<int> done : {std::optional<int>(), std::optional<int>(0), std::optional<int>(1),
                                        std::optional<int>(3)}) {
            const QList<TSet> in = setsOf(sets);
            const QString line = serialize(u"Lift"_qs, in, done);
            const Session s = parseTraining(line);
            ASSERT_EQ(s.exercises.size(), 1) << qPrintable(line);
            const Exercise &ex = s.exercises[0];
            EXPECT_EQ(ex.name, u"Lift") << qPrintable(line);
            EXPECT_TRUE(ex.clean) << qPrintable(line);
            EXPECT_EQ(ex.sets, carried(in)) << qPrintable(line);
            // A done count at or above the set count writes no bar, so it reads back as no done
            // count.
            EXPECT_EQ(ex.doneCount, done && *done < in.size() ? done : std::nullopt) << qPrintable(line);
        }
    }
}

TEST(TrainingEdits, SetSessionMinutes)
{
    // The duration line is removed wherever it stands, and the new one is appended once trailing
    // blank lines are trimmed. Zero or no minutes only remove it, and empty text becomes just the
    // new line.
    const QString text = u"Squat 5x5\n30m\n\n   "_qs;
    EXPECT_EQ(setSessionMinutes(text, 45), u"Squat 5x5\n45m");
    EXPECT_EQ(setSessionMinutes(text, 0), u"Squat 5x5");
    EXPECT_EQ(setSessionMinutes(text, std::nullopt), u"Squat 5x5");
    EXPECT_EQ(setSessionMinutes(u"Leg day\n40 min\n Squat 5x5 \n\nBench 3x8"_qs, 50),
              u"Leg day\n Squat 5x5 \n\nBench 3x8\n50m");
    EXPECT_EQ(setSessionMinutes(QString(), 20), u"20m");
}

TEST(TrainingEdits, ReplaceExercise)
{
    const QString text = u"Squat 60kg 5x5\nBench 3x8\n10 |"_qs;
    const Session s = parseTraining(text);
    ASSERT_EQ(s.exercises.size(), 2);
    const Exercise &bench = s.exercises[1];
    EXPECT_EQ(describe(bench), u"Bench [3 3 3 3 3 3 3 3 10] done9 L1-2");

    const QList<TSet> sets = setsOf("8 8 8 10");
    // Both lines become one. With done 2 the bar follows two sets, without a done count no bar is
    // written, and no sets removes the exercise together with its lines.
    EXPECT_EQ(replaceExercise(text, bench, sets, 2), u"Squat 60kg 5x5\nBench 8 8 | 8 10");
    EXPECT_EQ(replaceExercise(text, bench, sets), u"Squat 60kg 5x5\nBench 8x3 10");
    EXPECT_EQ(replaceExercise(text, bench, std::nullopt), u"Squat 60kg 5x5");

    // Lines between an exercise's first and last line go with it; new extents replace its own.
    const QString walk = u"Walk 20min\n\n42m\n3km\nSquat 5x5"_qs;
    const Session w = parseTraining(walk);
    EXPECT_EQ(replaceExercise(walk, w.exercises[0], QList<TSet>{}, 0), u"Walk | 20min 3km\nSquat 5x5");
    EXPECT_EQ(replaceExercise(walk, w.exercises[0], QList<TSet>{}, 1, ExerciseExtent{.minutes = 25}),
              u"Walk 25min\nSquat 5x5");

    // An exercise read from some other, longer text leaves this one as it is.
    EXPECT_EQ(replaceExercise(u"Squat 5x5"_qs, bench, sets), u"Squat 5x5");
}

// A card edit or a tick hands back the sets as read, where a set without weight
// has none: "Curl 10@12.5 8" must not come back as 8 reps at 12.5 kg.
TEST(TrainingEdits, RewrittenSetsKeepTheirWeightsAsRead)
{
    const struct
    {
        const char *line;
        const char *sets; // the edited sets; none keeps those read
        std::optional<int> done;
        const char *written;
    } cases[] = {
        {"Curl 10@12.5 8", nullptr, {}, "Curl 10@12.5 8"},
        {"Curl 10@12.5 8", "11@12.5 8", {}, "Curl 11@12.5 8"},
        {"Curl 10@12.5 8", nullptr, 1, "Curl 10@12.5 | 8"},
        {"Curl 12@10 12@12.5 10", nullptr, {}, "Curl 12@10 12@12.5 10"},
        {"Curl 10@12.5 8 8 8 15kg 6", nullptr, {}, "Curl 10@12.5 8x3 15kg 6"},
        {"Squat 8 10@60 8", nullptr, {}, "Squat 8 10@60 8"},
        {"Curl 10@12.5 12.5kg 8", nullptr, {}, "Curl 12.5kg 10 8"},
        {"Rows 28kg 15 15 32kg 12 12", nullptr, {}, "Rows 28kg 15 15 32kg 12 12"},
        {"Squat 5x3 60kg 5 5", nullptr, {}, "Squat 5x3 60kg 5 5"},
    };
    for (const auto &c : cases) {
        const QString line = q(c.line);
        const Exercise ex = parseTraining(line).exercises.value(0);
        const QList<TSet> sets = c.sets ? setsOf(c.sets) : ex.sets;
        const QString written = replaceExercise(line, ex, sets, c.done);
        EXPECT_EQ(written, q(c.written)) << c.line;
        EXPECT_EQ(parseTraining(written).exercises.value(0).sets, sets) << c.line;
    }
    // planOf writes each of these exercises with the bar first, keeping the weights as written.
    EXPECT_EQ(planOf(u"Curl 10@12.5 8\nRows 28kg 15 15 32kg 12 12"_qs),
              u"Curl | 10@12.5 8\nRows | 28kg 15 15 32kg 12 12");
}

// Notes, gear and weights no set follows are the user's own words: a tick or a
// set edit rewrites the sets and the bar around them and leaves them in place.
TEST(TrainingEdits, RewritesKeepTheWordsBesideTheSets)
{
    const struct
    {
        const char *text;
        std::optional<int> done; // a tick
        const char *sets;        // an edit; none keeps those read
        const char *written;
    } cases[] = {
        {"Squat 5x5 felt heavy", 1, nullptr, "Squat 5 | 5 5x3 felt heavy"},
        {"Lunges 3x12 dumbbells", 1, nullptr, "Lunges 3 | 3 3x10 dumbbells"},
        {"Bench press 3x8 60kg", 1, nullptr, "Bench press 3 | 3 3x6 60kg"},
        {"Squat 5x5 felt heavy", {}, "6 5 5 5 5", "Squat 6 5 5x3 felt heavy"},
        {"Squat 5x5 felt heavy", {}, "5 5 5 5 5 5", "Squat 5x6 felt heavy"},
        {"Rows 28kg 15 15 slow 32kg 12 12", 2, nullptr, "Rows 28kg 15 15 slow | 32kg 12 12"},
        {"Squat 5 5 slow 5 5 5", 0, nullptr, "Squat | 5 5 slow 5x3"},
        {"Squat 50kg 60kg 5x5", 2, nullptr, "Squat 50kg 60kg 5 5 | 5x3"},
        {"Squat 10x3\n10 10 | easy", 3, nullptr, "Squat 10x3 | 10 10 easy"},
        // Done, a timed exercise has no bar, and the word joins its name.
        {"Walk 30min | slow", 1, nullptr, "Walk 30min slow"},
        // Before the sets a weight would weigh them: it goes to the end of the line.
        {"Squat 60kg\n5x5", 2, nullptr, "Squat 5 5 | 5x3 60kg"},
        // A kept "5x0" right after the last set would make it a weight: the word goes first.
        {"Squat 3x10 5x0 heavy", 9, nullptr, "Squat 3x9 | 3 heavy 5x0"},
        // Only what the writer models: written as ever.
        {"Squat 60kg 5x5", 2, nullptr, "Squat 60kg 5 5 | 5x3"},
    };
    // Each rewrite must read back with the same sets, a done count equal to the tick or else to
    // all sets, and the same weights as before.
    for (const auto &c : cases) {
        const QString text = q(c.text);
        const Exercise ex = parseTraining(text).exercises.value(0);
        const QList<TSet> sets = c.sets ? setsOf(c.sets) : ex.sets;
        const QString written = replaceExercise(text, ex, sets, c.done);
        EXPECT_EQ(written, q(c.written)) << c.text;
        const Exercise again = parseTraining(written).exercises.value(0);
        EXPECT_EQ(again.sets, sets) << c.text;
        EXPECT_EQ(again.done(), c.done.value_or(int(sets.size()))) << c.text;
        EXPECT_EQ(again.weights, ex.weights) << c.text;
    }
}

TEST(TrainingEdits, PlanOf)
{
    // planOf drops duration and rest lines and moves the bar before the sets, so no set counts as
    // done. Lunges with a trailing word and Stretching with no sets are copied unchanged.
    EXPECT_EQ(planOf(q(kExample)), u"Pull day\nPull-ups | 10 8 6 5\nRows | 28kg 15 15 32kg 12 12\n"
                                   u"Walk | 30min 2.5km 12%");
    EXPECT_EQ(planOf(u"Leg day\nSquat 60kg 5x5 |\nLunges 3x12 dumbbells\nStretching\n45m\nRest"_qs),
              u"Leg day\nSquat | 60kg 5x5\nLunges 3x12 dumbbells\nStretching");
    // An unread exercise is copied with the lines inside it, each trimmed.
    EXPECT_EQ(planOf(u"Rest\n Band work \n\n 10m \n |\nSquat 5x5\n 40m"_qs),
              u"Band work\n\n10m\n|\nSquat | 5x5");
    // A text of only rest and duration lines gives an empty plan.
    EXPECT_EQ(planOf(u"Rest\n42m"_qs), u"");
}

TEST(TrainingEdits, MergeTraining)
{
    // An incoming duration replaces the current one; without one, the current duration stays. Rest
    // lines and incoming blank lines are dropped, and an incoming kind line takes the top as the
    // title. The current exercises come before the incoming ones, with no separator added.
    const QString current = u"Push day\nBench 60kg 8x3\n30m\n\nRest"_qs;
    EXPECT_EQ(mergeTraining(current, u"Squat 5x5\n50m"_qs), u"Push day\nBench 60kg 8x3\n\nSquat 5x5\n50m");
    EXPECT_EQ(mergeTraining(current, u"Squat 5x5"_qs), u"Push day\nBench 60kg 8x3\n30m\n\nSquat 5x5");
    EXPECT_EQ(mergeTraining(current, u"\nLeg day\n  Squat 5x5\nrest\n\nLunges 3x12"_qs),
              u"Leg day\nBench 60kg 8x3\n30m\n\n  Squat 5x5\nLunges 3x12");
    EXPECT_EQ(mergeTraining(u" \n"_qs, u" Squat 5x5 \n"_qs), u"Squat 5x5");
    EXPECT_EQ(mergeTraining(u"Walk 30min"_qs, planOf(u"Leg day\nSquat 60kg 5x5"_qs)),
              u"Leg day\nWalk 30min\nSquat | 60kg 5x5");
}

TEST(TrainingLabels, Progress)
{
    // A timed exercise without sets counts as one, done unless a bar comes first. A distance with
    // sets is not timed. A continuation line's sets and its trailing bar join the first line's
    // count.
    const struct
    {
        const char *text;
        bool timed;
        int total;
        int done;
    } cases[] = {
        {"Walk 30min", true, 1, 1},       {"Walk | 30min", true, 1, 0},     {"Squat 5x5", false, 5, 5},
        {"Squat 5x3 | 5x2", false, 5, 3}, {"Yoga", false, 0, 0},            {"Squat 10x3\n10 10 |", false, 5, 5},
        {"Squat 60kg |", false, 0, 0},    {"Run 5km 1x3", false, 3, 3},
    };
    for (const auto &c : cases) {
        const Exercise ex = parseTraining(q(c.text)).exercises.value(0);
        EXPECT_EQ(ex.timed(), c.timed) << c.text;
        EXPECT_EQ(ex.total(), c.total) << c.text;
        EXPECT_EQ(ex.done(), c.done) << c.text;
    }
}

TEST(TrainingLabels, TotalMinutes)
{
    // A session duration line wins over exercise minutes wherever it stands. Otherwise exercise
    // minutes are summed; none gives no value, and an overflowing sum stops at the qint64 maximum.
    EXPECT_EQ(parseTraining(u"42m\nWalk 30min"_qs).totalMinutes(), 42);
    EXPECT_EQ(parseTraining(u"Walk 30min\nRun 20min\nSquat 5x5"_qs).totalMinutes(), 50);
    EXPECT_EQ(parseTraining(u"Squat 5x5"_qs).totalMinutes(), std::nullopt);
    EXPECT_EQ(parseTraining(u"Walk 9223372036854775807min\nRun 20min"_qs).totalMinutes(),
              std::numeric_limits<qint64>::max());
}

TEST(TrainingLabels, SetsDistanceAndSetText)
{
    // setsSummary shows equal sets as N × M and differing ones in order; weights with no sets show
    // as a progression.
    const struct
    {
        const char *text;
        const char *sets;
    } cases[] = {
        {"Squat 10x3", "10 × 3"},   {"Pull-ups 10 8 6 5", "10 8 6 5"}, {"Squat 12", "12"},
        {"Squat 60kg 70kg", "60 kg → 70 kg"}, {"Walk 30min", ""},          {"Bench 60kg 8 8", "8 × 2"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(setsSummary(parseTraining(q(c.text)).exercises.value(0)), q(c.sets)) << c.text;

    // Below 1 km the distance is written in metres.
    EXPECT_EQ(fmtKm(1), u"1 km");
    EXPECT_EQ(fmtKm(2.5), u"2.5 km");
    EXPECT_EQ(fmtKm(0.5), u"500 m");
    EXPECT_EQ(fmtKm(0.0125), u"12.5 m");
    EXPECT_EQ(fmtKmh(5), u"5 km/h");

    EXPECT_EQ((TSet{10, std::nullopt}).toString(), u"10");
    EXPECT_EQ((TSet{12, 12.5}).toString(), u"12@12.5");
    EXPECT_EQ((TSet{10, 60}).toString(), u"10@60");

    // Equality and hashing treat the weight as a number, so 60 and 60.0 match, and 0.0 and -0.0
    // hash alike. A missing weight differs from any weight.
    EXPECT_EQ((TSet{10, 60}), (TSet{10, 60.0}));
    EXPECT_EQ(qHash(TSet{10, 60}), qHash(TSet{10, 60.0}));
    EXPECT_EQ(qHash(TSet{10, 0.0}), qHash(TSet{10, -0.0}));
    EXPECT_NE((TSet{10, 60}), (TSet{10, std::nullopt}));
    EXPECT_NE((TSet{10, 60}), (TSet{8, 60}));
    const QSet<TSet> distinct{TSet{10, 60}, TSet{10, 60}, TSet{10, std::nullopt}};
    EXPECT_EQ(distinct.size(), 2);
}

