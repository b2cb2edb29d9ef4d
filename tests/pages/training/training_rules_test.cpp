/*
 * Checks the text rules of the training page: switching a Rest line, cutting a long title to a
 * heading, when a day counts as finished, what the time pill writes, how the editor colours words,
 * and how a card finds its exercise again in a text that changed under it.
 */
#include "pages/training/training_rules.h"

#include "kit/text/highlight.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace {

TEST(TrainingRules, RestSwitchRewritesRestAndKindLines)
{
    // Turning rest on replaces a title line such as "Push day" with "Rest". Turning it off drops
    // the Rest line and leaves any other title as it is.
    struct Case
    {
        QString text;
        bool rest;
        QString out;
    } cases[] = {
        {u""_qs, true, u"Rest"_qs},
        {u"Rest"_qs, false, u""_qs},
        {u"Push day\nBench 10 10 10"_qs, true, u"Rest\nBench 10 10 10"_qs},
        {u"Rest\nWalk 40min\n45m"_qs, false, u"Walk 40min\n45m"_qs},
        {u"Push day\nBench 10"_qs, false, u"Push day\nBench 10"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(setRest(c.text, c.rest), c.out) << c.text.toStdString();
}

// A heading never holds more than it can show: a long title is cut between
// graphemes, and a short one stays as it is.
TEST(TrainingRules, HeadingCutsALongTitleBetweenGraphemes)
{
    // This is one grapheme made of two surrogate pairs, so a cut inside it would leave half a
    // pair.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // a thumb with a skin tone: four UTF-16 units
    struct Case
    {
        QString title;
        QString heading;
    };
    // A cut keeps headingMostChars − 1 units and adds the ellipsis. With headingMostChars − 2
    // letters before the thumb, the cut would fall inside the thumb, so the whole thumb goes. With
    // − 4 letters, the letters and the thumb fill headingMostChars units, one too many beside the
    // ellipsis, so the thumb goes again.
    const Case cases[] = {
        {u"Leg day"_qs, u"Leg day"_qs},
        {QString(headingMostChars, u'a'), QString(headingMostChars, u'a')},
        {QString(headingMostChars + 1, u'a'), QString(headingMostChars - 1, u'a') + u'…'},
        {QString(headingMostChars - 2, u'a') + thumb, QString(headingMostChars - 2, u'a') + u'…'},
        {QString(headingMostChars - 4, u'a') + thumb + u"b"_qs, QString(headingMostChars - 4, u'a') + u'…'},
        {QString(1'000'000, u'x'), QString(headingMostChars - 1, u'x') + u'…'},
    };
    for (const Case &c : cases) {
        const QString got = dayHeading(c.title);
        EXPECT_EQ(got, c.heading) << c.title.size();
        // The cut must leave no lone surrogate behind.
        EXPECT_TRUE(QStringView(got).isValidUtf16());
    }
}

TEST(TrainingRules, DayIsFinishedWhenEverySetIsDone)
{
    // A day is finished only when it has something to do and all of it is done. No sets, an empty
    // text, or minutes alone never finish a day.
    struct Case
    {
        QString text;
        bool finished;
    } cases[] = {
        {u"Squat 10 10"_qs, true},       {u"Squat 10 | 10"_qs, false},
        {u"Squat 10\nWalk | 40min"_qs, false}, {u"Squat 10\nWalk 40min"_qs, true},
        {u"Plank"_qs, false},             {u""_qs, false},
        {u"45m"_qs, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dayFinished(parseTraining(c.text)), c.finished) << c.text.toStdString();
}

TEST(TrainingRules, TimePillWritesOnlyAChange)
{
    using Write = std::optional<std::optional<qint64>>;
    // An empty outer optional means nothing is written, and an empty inner one clears the minutes.
    // The text is trimmed first. 0 or a blank clears the minutes, but only when there are minutes
    // to clear.
    EXPECT_EQ(timePillResult(u"45"_qs, 45), Write());
    EXPECT_EQ(timePillResult(u" 50 "_qs, 45), Write(50));
    EXPECT_EQ(timePillResult(u"0"_qs, 45), Write(std::optional<qint64>()));
    EXPECT_EQ(timePillResult(u""_qs, 45), Write(std::optional<qint64>()));
    EXPECT_EQ(timePillResult(u""_qs, std::nullopt), Write());

    // What the page then writes.
    EXPECT_EQ(setSessionMinutes(u"Walk 45min"_qs, 50), u"Walk 45min\n50m"_qs);
    EXPECT_EQ(setSessionMinutes(u"Walk 45min\n50m"_qs, std::nullopt), u"Walk 45min"_qs);
}

TEST(TrainingRules, EditorColoursWordsByKind)
{
    struct Case
    {
        QString line, word;
        std::optional<TextStyle> style;
    } cases[] = {
        {u"Leg day"_qs, u"day"_qs, noteHeading()},   {u"Rest"_qs, u"Rest"_qs, noteHeading()},
        {u"Row 20kg 12"_qs, u"20KG"_qs, noteNumber()}, {u"Row 12@20"_qs, u"12@20"_qs, noteNumber()},
        {u"Run 2.5"_qs, u"2.5"_qs, noteNumber()},     {u"Walk 40min"_qs, u"40min"_qs, noteDetail()},
        {u"Walk 30分钟"_qs, u"30分钟"_qs, noteDetail()}, {u"Squat | 10"_qs, u"|"_qs, noteDetail()},
        {u"Squat 10"_qs, u"10"_qs, std::nullopt},     {u"Squat 10"_qs, u"Squat"_qs, std::nullopt},
    };
    const NoteGrammar g = trainingGrammar();
    for (const Case &c : cases) {
        // A line style, such as a heading, wins over the word styles. Words match regardless of
        // case, as 20KG shows.
        const std::optional<TextStyle> style = g.line(c.line) ? g.line(c.line) : g.word(c.word);
        EXPECT_EQ(style.has_value(), c.style.has_value()) << c.word.toStdString();
        if (style && c.style) {
            EXPECT_EQ(style->color, c.style->color) << c.word.toStdString();
        }
    }
}

// A card built from an older text must not write over lines that now hold
// something else.
TEST(TrainingRules, LocateFollowsTheExerciseOrGivesUp)
{
    const Exercise squat = parseTraining(u"Squat 10 10\nBench 8"_qs).exercises[0];
    // Unchanged: the same lines.
    auto same = locateExercise(u"Squat 10 10\nBench 8"_qs, squat);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->firstLine, 0);
    // A line was put in above: found one line lower, and written there.
    auto moved = locateExercise(u"Leg day\nSquat 10 10\nBench 8"_qs, squat);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->firstLine, 1);
    // A done count of 1 puts the bar after the first set, on the line the exercise moved to.
    EXPECT_EQ(replaceExercise(u"Leg day\nSquat 10 10\nBench 8"_qs, *moved, moved->sets, 1),
              u"Leg day\nSquat 10 | 10\nBench 8"_qs);
    // Gone, changed or ambiguous: nothing to write to.
    EXPECT_FALSE(locateExercise(u"Bench 8"_qs, squat));
    EXPECT_FALSE(locateExercise(u"Squat 12 10\nBench 8"_qs, squat));
    // Two lines match the card's exercise, so the line it came from cannot be told.
    EXPECT_FALSE(locateExercise(u"Row 5\nSquat 10 10\nSquat 10 10"_qs, squat));
}

} // namespace
} // namespace ovrin
