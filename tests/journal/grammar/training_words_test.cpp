/*
 * Checks the localized wording of training notes: each kind key's display name and short word, and
 * the time, distance, incline and weight summaries built from one parsed exercise line.
 */
#include "journal/grammar/training.h"
#include "l10n/l10n.h"
#include "support/printers.h"

#include <gtest/gtest.h>


using namespace ovrin;

namespace {

// Parses the text and takes its first exercise; QList::value returns a default Exercise when the
// parse yields none.
Exercise firstOf(const char *text)
{
    return parseTraining(QString::fromUtf8(text)).exercises.value(0);
}

// Switches the current catalog for one test and back to English after it.
class TrainingWords : public ::testing::Test
{
protected:
    // Restores the English catalog so a test that switched to German leaves later tests reading
    // English.
    void TearDown() override { setL10n(lookupAppLocalizations({u"en"_qs})); }
};

} // namespace

TEST_F(TrainingWords, KindNamesAndWords)
{
    const struct
    {
        const char *key;
        const char *name;
        const char *word; // "" for none
    } cases[] = {
        {"Leg day", "Leg day", "legs"},         {"Push day", "Push day", "push"},
        {"Pull day", "Pull day", "pull"},       {"Upper body", "Upper body", "upper"},
        {"Full body", "Full body", "full"},     {"Core", "Core", "core"},
        {"Cardio", "Cardio", "cardio"},         {"Mobility", "Mobility", "mobility"},
        {"Rest", "Rest", ""},                   {"Training", "Training", ""},
        {"Rows", "Rows", ""},                   {"", "", ""},
        {"leg day", "leg day", ""}, // keys compare exactly
    };
    for (const auto &c : cases) {
        const QString key = QString::fromUtf8(c.key);
        // In English every name here equals its key. Only the first eight keys have a word, and
        // the lower-case 'leg day' gets none; a missing word is compared as an empty string.
        EXPECT_EQ(kindName(key), QString::fromUtf8(c.name)) << c.key;
        EXPECT_EQ(kindWord(key).value_or(QString()), QString::fromUtf8(c.word)) << c.key;
    }

    // The names follow the current catalog.
    const AppLocalizations de = lookupAppLocalizations({u"de"_qs});
    setL10n(de);
    EXPECT_EQ(kindName(u"Pull day"_qs), de.trainingKindPullDay());
    EXPECT_EQ(kindWord(u"Mobility"_qs), de.trainingKindWordMobility());
    // The incline is formatted through the catalog's incline phrase, with the number passed as
    // text.
    EXPECT_EQ(fmtSlope(12), de.trainingIncline(u"12"_qs));
}

TEST_F(TrainingWords, ExtentAndWeightSummaries)
{
    const struct
    {
        const char *text;
        const char *extents;
        const char *weights;
    } cases[] = {
        {"Walk 30min 2.5km 12%", "30 min · 2.5 km · 12% incline", ""},
        {"Walk 45min 0.5km 5km/h", "45 min · 500 m · 5 km/h", ""},
        {"Treadmill incline 7.5 20min", "20 min · 7.5% incline", ""},
        {"Rows 28kg 15 15 32kg 12 12", "", "28 → 32 kg"},
        {"Squat 60kg 5x2 70kg 5 60kg 5", "", "60 → 70 kg"},
        {"Bench 60kg 8x3", "", "60 kg"},
        {"Curl 12@12.5 10", "", "12.5 kg"},
        {"Pull-ups 10 8 6 5", "", "bodyweight"},
        {"Yoga", "", "bodyweight"},
        {"Squat 60kg", "", ""},
        {"Sled 40kg 20min", "20 min", ""},
    };
    // Distances under a kilometre switch to metres, so 0.5 km gives 500 m. Weights show one value,
    // or a range from the first to the heaviest, so 60, 70, 60 gives 60 → 70. Sets without weight
    // read as bodyweight, and a weight with no reps gives nothing.
    for (const auto &c : cases) {
        const Exercise ex = firstOf(c.text);
        EXPECT_EQ(extentSummary(ex), QString::fromUtf8(c.extents)) << c.text;
        EXPECT_EQ(weightSummary(ex), QString::fromUtf8(c.weights)) << c.text;
        // The free function and the Exercise member must agree.
        EXPECT_EQ(ex.weightSummary(), QString::fromUtf8(c.weights)) << c.text;
    }
}
