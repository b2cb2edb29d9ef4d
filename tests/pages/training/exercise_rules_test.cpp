/*
 * Checks the rules behind an exercise card. TapRule turns a tap on a set bubble into a new done
 * count and remembers the last tap, so that a quick second tap on the same bubble restores the
 * count and opens an edit field. TickWave times the pops, hops and stamp of the sets a tap ticks.
 * Fields are keyed k and r for a set's weight and reps, and km, kmh, slope and min for the extent.
 * The tests cover their order, neighbours and texts, how collectSets and collectExtent read typed
 * fields back, and the card's subtitles in several languages.
 */
#include "l10n/l10n.h"
#include "pages/training/exercise_rules.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

Exercise parsed(const QString &line)
{
    return parseTraining(line).exercises.value(0);
}

// The done count a tap leaves, with the tap rule's memory kept between taps.
TEST(TapRule, TicksUpToTheTappedSetAndUnticksBackToIt)
{
    // A bar marks where the done sets end, and a line with no bar is all done. A tap on an open
    // set ticks up through it: bubble 2 of "Squat | 10 10 10" leaves 3 done. A tap on a done set
    // unticks back to it: bubble 2 of the all-done line leaves 2. A line with only an extent has
    // one bubble.
    struct Case
    {
        QString line;
        int bubble;
        int done;
    } cases[] = {
        {u"Squat 10 10 10"_qs, 2, 2},
        {u"Squat | 10 10 10"_qs, 2, 3},
        {u"Squat 10 10 10"_qs, 0, 0},
        {u"Squat 10 10 10"_qs, 1, 1},
        {u"Squat 10 | 10 10"_qs, 0, 0},
        {u"Walk | 40min"_qs, 0, 1},
        {u"Walk 40min"_qs, 0, 0},
    };
    for (const Case &c : cases) {
        TapRule rule;
        TickWave wave;
        // Each case gets a fresh rule, so no tap can count as the second of a double tap.
        const TapOutcome out = rule.tap(parsed(c.line), c.bubble, 10'000, wave);
        EXPECT_EQ(out.tick, c.done) << c.line.toStdString() << " bubble " << c.bubble;
        EXPECT_FALSE(out.edit);
    }
}

// The first tap ticks bubble 1 and leaves 2 done. The same bubble again 349 ms later restores the
// count of 0 from before the first tap and asks to edit field 1. At 350 ms, or on bubble 2, it is
// a plain tap, and bubble 2 with 2 done ticks to 3.
TEST(TapRule, DoubleTapRestoresTheCountAndOpensThatField)
{
    const Exercise before = parsed(u"Squat | 10 10 10"_qs);
    TapRule rule;
    TickWave wave;
    ASSERT_EQ(rule.tap(before, 1, 1000, wave).tick, 2);
    const Exercise after = parsed(u"Squat 10 10 | 10"_qs);
    const TapOutcome second = rule.tap(after, 1, 1349, wave);
    EXPECT_EQ(second.tick, 0);
    EXPECT_EQ(second.edit, 1);

    // Too late, or another bubble: an ordinary tap.
    TapRule slow;
    slow.tap(before, 1, 1000, wave);
    EXPECT_FALSE(slow.tap(after, 1, 1350, wave).edit);
    TapRule other;
    other.tap(before, 1, 1000, wave);
    const TapOutcome elsewhere = other.tap(after, 2, 1100, wave);
    EXPECT_FALSE(elsewhere.edit);
    EXPECT_EQ(elsewhere.tick, 3);
}

// Three open sets ticked at once: pops 50 ms apart, hops 70 ms apart after
// the pops, the stamp after the hops.
TEST(TickWave, TimesPopsHopsAndStamp)
{
    TapRule rule;
    TickWave wave;
    // Bubble 2 with none done ticks sets 0 to 2. They pop at 0, 50 and 100 ms, hop at 360, 430 and
    // 500 ms, and the stamp follows at 690 ms.
    const TapOutcome out = rule.tap(parsed(u"Squat | 10 10 10"_qs), 2, 1000, wave);
    EXPECT_TRUE(out.finished);
    EXPECT_TRUE(wave.stamped);
    EXPECT_EQ(wave.finishTick, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(wave.pops(i));
        EXPECT_EQ(wave.popDelayMs(i), i * 50);
        EXPECT_EQ(wave.hopDelayMs(i), 360 + i * 70);
    }
    EXPECT_EQ(wave.stampDelayMs(3), 690);

    // Unticking clears the stamp mark; ticking one set is a run of one.
    rule.tap(parsed(u"Squat 10 10 10"_qs), 2, 5000, wave);
    EXPECT_FALSE(wave.stamped);
    // The untick at 5000 left 2 done, so this tap ticks set 2 alone. Its pop waits 0 ms, and the
    // hop starts at 260 ms rather than 360.
    const TapOutcome again = rule.tap(parsed(u"Squat 10 10 | 10"_qs), 2, 9000, wave);
    EXPECT_TRUE(again.finished);
    EXPECT_TRUE(wave.stamped);
    EXPECT_EQ(wave.popDelayMs(2), 0);
    EXPECT_EQ(wave.hopDelayMs(0), 260);
}

TEST(ExerciseFields, OrderPutsWeightsBeforeTheirSetsAndTheExtentLast)
{
    // A weight field is keyed by the first set of its run, so 25kg sits at k2 just ahead of r2,
    // and there is no k1. The Walk's extent lists km, kmh, slope and min in that order, including
    // the fields its line leaves out.
    EXPECT_EQ(fieldOrder(parsed(u"Row 20kg 12 10 25kg 8"_qs)),
              (QStringList{u"k0"_qs, u"r0"_qs, u"r1"_qs, u"k2"_qs, u"r2"_qs}));
    EXPECT_EQ(fieldOrder(parsed(u"Walk 30min 12%"_qs)),
              (QStringList{u"km"_qs, u"kmh"_qs, u"slope"_qs, u"min"_qs}));
}

// A long exercise makes its fields as they come into view: one field's
// neighbours and text, asked alone, are those of the whole order and texts.
TEST(ExerciseFields, OneFieldsNeighboursAndTextAreThoseOfTheWholeOrder)
{
    for (const QString &line : {u"Row 20kg 12 10 25kg 8"_qs, u"Walk 30min 12%"_qs, u"Squat 10 10 10"_qs,
                                u"Run 5km 3x400 30min"_qs, u"Plank"_qs}) {
        const Exercise e = parsed(line);
        const QStringList order = fieldOrder(e);
        const std::map<QString, QString> texts = fieldTexts(e);
        for (qsizetype k = 0; k < order.size(); ++k) {
            SCOPED_TRACE((line + u" "_qs + order[k]).toStdString());
            // A field's next and previous neighbours, asked alone, must match the whole order,
            // with no neighbour past either end.
            EXPECT_EQ(neighbourField(e, order[k], true), k + 1 < order.size() ? std::optional(order[k + 1]) : std::nullopt);
            EXPECT_EQ(neighbourField(e, order[k], false), k > 0 ? std::optional(order[k - 1]) : std::nullopt);
            EXPECT_EQ(fieldTextOf(e, order[k]), texts.at(order[k]));
        }
        // A key with no field, such as k1 inside a run or min on a row, gives no text and no next
        // field. Walk has a min field, so it is skipped there.
        for (const QString &stray : {u"k1"_qs, u"r99"_qs, u"min"_qs, u"x"_qs, u"r"_qs})
            if (!texts.count(stray)) {
                EXPECT_FALSE(fieldTextOf(e, stray)) << line.toStdString() << " " << stray.toStdString();
                EXPECT_FALSE(neighbourField(e, stray, true));
            }
    }
}

// Fields typed over "Row 20kg 12 10 25kg 8"; unlisted fields keep their text.
TEST(ExerciseFields, CollectAppliesAWeightToItsRun)
{
    // A weight carries along its run. k0 at 22 retypes sets 0 and 1, and an empty k0 leaves them
    // unweighted. k2 at 0 ends the 25 kg run, so set 2 takes the 20 kg before it. A reps field
    // that is empty or 0 drops its set, and drop 0 drops set 0.
    const Exercise row = parsed(u"Row 20kg 12 10 25kg 8"_qs);
    struct Case
    {
        std::map<QString, QString> typed;
        std::optional<int> drop;
        QList<TSet> sets;
    } cases[] = {
        {{{u"k0"_qs, u"22"_qs}}, {}, {{12, 22}, {10, 22}, {8, 25}}},
        {{{u"k0"_qs, u""_qs}}, {}, {{12, {}}, {10, {}}, {8, 25}}},
        {{{u"k2"_qs, u"0"_qs}}, {}, {{12, 20}, {10, 20}, {8, 20}}},
        {{{u"r1"_qs, u""_qs}}, {}, {{12, 20}, {8, 25}}},
        {{{u"r1"_qs, u"0"_qs}}, {}, {{12, 20}, {8, 25}}},
        {{}, 0, {{10, 20}, {8, 25}}},
        {{{u"r2"_qs, u"9"_qs}}, {}, {{12, 20}, {10, 20}, {9, 25}}},
    };
    for (const Case &c : cases) {
        std::map<QString, QString> fields = fieldTexts(row);
        for (const auto &[k, v] : c.typed)
            fields[k] = v;
        // Keys are looked up in the prefilled copy, and a key the copy lacks reads as no field.
        const FieldText field = [&](const QString &key) -> std::optional<QString> {
            const auto it = fields.find(key);
            return it == fields.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        EXPECT_EQ(collectSets(row, field, c.drop), c.sets);
    }
}

TEST(ExerciseFields, ExtentReadsPositiveNumbersOnly)
{
    const Exercise walk = parsed(u"Walk 30min 12%"_qs);
    std::map<QString, QString> fields = fieldTexts(walk);
    fields[u"km"_qs] = u"2.5"_qs;
    fields[u"slope"_qs] = u"0"_qs;
    // 44.6 minutes round to 45. A slope of 0 reads as none, and so does the km/h field left as
    // fieldTexts gave it.
    fields[u"min"_qs] = u"44.6"_qs;
    const auto x = collectExtent(walk, [&](const QString &k) -> std::optional<QString> { return fields.at(k); });
    ASSERT_TRUE(x);
    EXPECT_EQ(x->minutes, 45);
    EXPECT_EQ(x->km, 2.5);
    EXPECT_FALSE(x->slope);
    EXPECT_FALSE(x->kmh);
    // Without extent fields there is nothing to report.
    EXPECT_FALSE(collectExtent(parsed(u"Squat 10"_qs), [](const QString &) { return std::nullopt; }));
}

} // namespace
} // namespace ovrin

namespace ovrin {

// A card with sets never says it has none; numbers take the UI's decimal separator.
TEST(ExerciseSubtitle, SumsUpWhatTheCardShows)
{
    // wide is the full subtitle and compact the short one. Weights alone leave the compact text
    // empty, while a distance shows in both.
    const struct
    {
        const char *language;
        const char *line;
        const char *wide;
        const char *compact;
    } cases[] = {
        {"en", "Bench press 3x8 60kg", "", ""}, // the weight follows every set: it weighs none
        {"en", "Bench press 3x8", "bodyweight", ""},
        {"en", "Squat 60kg", "no sets yet", "no sets yet"},
        {"en", "Squat 62.5kg 5x5", "62.5 kg", ""},
        {"en", "Rows 28kg 15 15 32kg 12 12 5km", "28 → 32 kg · 5 km", "5 km"},
        {"en", "Walk 30min 2.5km", "2.5 km", "2.5 km"},
        {"de", "Bench press 3x8 60kg", "", ""},
        {"de", "Squat 60kg", "noch keine Sätze", "noch keine Sätze"},
        {"de", "Squat 62.5kg 5x5", "62,5 kg", ""},
        {"de", "Walk 30min 2.5km 0.5km/h 7.5%", "2,5 km · 0,5 km/h · 7,5\u00A0% Steigung", "2,5 km · 0,5 km/h · 7,5\u00A0% Steigung"},
        {"fr", "Squat 62.5kg 5x5", "62,5 kg", ""},
        {"ja", "Squat 62.5kg 5x5", "62.5 kg", ""},
    };
    for (const auto &c : cases) {
        // setL10n switches the app's strings for the whole process, so English is set again after
        // the loop.
        setL10n(lookupAppLocalizations({QString::fromLatin1(c.language)}));
        const Exercise e = parsed(QString::fromUtf8(c.line));
        EXPECT_EQ(subtitleOf(e), QString::fromUtf8(c.wide)) << c.language << ": " << c.line;
        EXPECT_EQ(compactSubtitleOf(e), QString::fromUtf8(c.compact)) << c.language << ": " << c.line;
    }
    setL10n(lookupAppLocalizations({QStringLiteral("en")}));
}

} // namespace ovrin
