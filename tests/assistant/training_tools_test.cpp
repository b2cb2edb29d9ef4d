/*
 * Tests the training tools, log_training, edit_training, move_training and rename_exercise,
 * against a day's training text. In that text each line is an exercise, a day's kind, a time or
 * "rest". Table-driven cases compare either the training text after the call or the error message.
 * Each case resets the day and calls tools.begin(), so changes() and before() reflect only that
 * call. Other checks look at the Change each tool records and at which days before() captures.
 */
#include "core/json.h"
#include "tools_testing.h"

using namespace ovrin;
using namespace ovrin::test;

using TrainingTools = ToolsTest;

TEST_F(TrainingTools, LogTrainingWritesExerciseLines)
{
    struct Case
    {
        const char *exercise;
        const char *line; // the written line or the error
    };
    // Done sets come before "|" and sets still to do after it. Equal weighted sets collapse, so
    // three sets of 5 at 60 kg are written "60kg 5x3", and kg 0 counts as bodyweight. Names are
    // trimmed with inner spaces collapsed, and "30.4" minutes is written 30min before the km.
    // Errors carry the path of the bad value, such as exercises[0].sets[0].reps.
    const Case cases[] = {
        {R"({"name":"Pull-ups","sets":[{"reps":10},{"reps":8},{"reps":6,"done":false},{"reps":5,"done":false}]})",
         "Pull-ups 10 8 | 6 5"},
        {R"({"name":"Squat","sets":[{"reps":5,"kg":60},{"reps":5,"kg":60},{"reps":5,"kg":60}]})", "Squat 60kg 5x3"},
        {R"({"name":"Bench","sets":[{"reps":8,"kg":0}],"done":false})", "Bench | 8"},
        {R"({"name":"Walk","minutes":40,"done":false})", "Walk | 40min"},
        {R"({"name":"  Easy   run ","km":5.5,"minutes":"30.4"})", "Easy run 30min 5.5km"},
        {R"({"name":"Walk","done":false})", "exercises[0]: a plan with no sets needs minutes or km"},
        {R"({"name":"Dips","sets":[{"reps":5,"done":false},{"reps":5}]})",
         "exercises[0]: the done sets come first, then the ones still to do"},
        {R"({"name":"5k run","minutes":30})",
         "exercises[0]: \"5k\" in \"5k run\" would be read as a number; write the name in words and the numbers in "
         "sets, minutes or km"},
        {R"({"name":"Leg day"})", "exercises[0]: \"Leg day\" is read as a day's kind, not an exercise"},
        {R"({"name":"rest"})", "exercises[0]: \"rest\" is read as a day's rest, not an exercise"},
        {R"({"name":"Rows | 5"})", "exercises[0]: a name is one line, without \"|\""},
        {R"({"sets":[{"reps":5}]})", "exercises[0]: a name is needed"},
        {R"({"name":"Dips","sets":[{"reps":5.5}]})", "exercises[0].sets[0].reps must be a whole number of reps"},
        {R"({"name":"Dips","sets":[{"reps":1e300}]})", "exercises[0].sets[0].reps must be a whole number of reps"},
        {R"({"name":"Dips","sets":[{"reps":5,"kg":-2}]})", "exercises[0].sets[0].kg must be a number"},
        {R"({"name":"Dips","sets":{"reps":5}})", "exercises[0].sets must be a list"},
        {R"({"name":"Walk","minutes":1e300})", "exercises[0].minutes must be a number"},
        {R"("Dips")", "exercises[0] must be an exercise"},
    };
    for (const Case &c : cases) {
        day().training.clear();
        tools.begin();
        // Each case is one exercise wrapped in the exercises list.
        const std::string args = std::string(R"({"exercises":[)") + c.exercise + "]}";
        const ToolResult r = tools.run("log_training", Json::parse(args));
        EXPECT_EQ(r.error ? r.text : day().training, QString::fromUtf8(c.line)) << c.exercise;
    }
}

TEST_F(TrainingTools, LogTrainingKindTimeAndRest)
{
    day().training = "Push day\nBench 60kg 5x5\n\nrest   ";
    tools.begin();
    // The new kind "Leg day" replaces "Push day", Squat is appended after the existing exercise,
    // 45.4 minutes is written "45m" on the last line, and the blank line and trailing "rest" are
    // dropped.
    EXPECT_EQ(ok("log_training", R"({"kind":"Leg day","minutes":45.4,"exercises":[{"name":"Squat","sets":[{"reps":5}]}]})"),
              "Saved to training on 2026-03-05. The day's training:\nLeg day\nBench 60kg 5x5\nSquat 5\n45m");
    EXPECT_EQ(day().training, "Leg day\nBench 60kg 5x5\nSquat 5\n45m");
    EXPECT_EQ(tools.changes().back(),
              (Change{ChangeKind::training, "added", "Leg day", kToday, {"Squat 5", "45m"}, std::nullopt, std::nullopt}));

    // Kinds match case-sensitively, and the message lists every accepted kind.
    EXPECT_EQ(error("log_training", R"({"kind":"leg day"})"),
              "kind must be one of: Leg day, Push day, Pull day, Upper body, Full body, Core, Cardio, Mobility");
    // A day with exercises cannot be made a rest day; the message names the tools to use first and
    // lists the day's lines.
    EXPECT_EQ(error("log_training", R"({"rest":true})"),
              "2026-03-05 has exercises, so it can't be a rest day: remove them with edit_training or move them with "
              "move_training first. The day has:\n- Bench 60kg 5x5\n- Squat 5");
    EXPECT_EQ(error("log_training", R"({"rest":true,"exercises":[{"name":"Dips","sets":[{"reps":5}]}]})"),
              "a rest day has no exercises");
    EXPECT_EQ(error("log_training", R"({"rest":true,"kind":"Core"})"), "a rest day has no kind");
    EXPECT_EQ(error("log_training", R"({"rest":false,"exercises":[]})"),
              "Nothing to log: give exercises, kind, minutes or rest");
    // A time too large to round, such as 4e10, is refused like any other bad number.
    EXPECT_EQ(error("log_training", R"({"minutes":4e10})"), "minutes must be a number");
    EXPECT_EQ(error("log_training", R"({"exercises":"Dips"})"), "exercises must be a list");

    // Making a day with only a kind and a time a rest day drops the kind and keeps the time: "Leg
    // day\n45m" becomes "45m\nrest".
    day(QDate(2026, 3, 6)).training = "Leg day\n45m";
    ok("log_training", R"({"date":"2026-03-06","rest":true})");
    EXPECT_EQ(day(QDate(2026, 3, 6)).training, "45m\nrest");
}

TEST_F(TrainingTools, EditTrainingRewritesOneLine)
{
    struct Case
    {
        const char *day;
        const char *args;
        const char *line; // the new training, or the error
    };
    // done:true removes the "|" and done:false puts it before all sets. A null or empty minutes or
    // km removes it, and "5 km" is rewritten "5km" after the time. The exercise is matched
    // case-insensitively and by its whole name, so "pull-ups" leaves "Pull-ups wide 6" alone.
    const Case cases[] = {
        {"Pull-ups 10 8 | 6 5", R"({"exercise":"pull-ups","done":true})", "Pull-ups 10 8 6 5"},
        {"Pull-ups 10 8 | 6 5", R"({"exercise":"pull-ups","done":false})", "Pull-ups | 10 8 6 5"},
        {"Run 5km 30min", R"({"exercise":"run","km":null})", "Run 30min"},
        {"Run 5 km", R"({"exercise":"run","minutes":35})", "Run 35min 5km"},
        {"Walk | 40 min", R"({"exercise":"walk","km":2.5,"minutes":""})", "Walk | 2.5km"},
        {"Squat 5 5 5", R"({"exercise":"squat","sets":[{"reps":5,"kg":60},{"reps":5,"kg":60},{"reps":5,"kg":60},)"
                        R"({"reps":5,"kg":60},{"reps":5,"kg":60}]})",
         "Squat 60kg 5x5"},
        {"Squat 5 5 5", R"({"exercise":"squat","sets":[{"reps":5},{"reps":3}],"done":false})", "Squat | 5 3"},
        // New sets replace the set words only: notes, gear and a weight no set follows stay.
        {"Squat 5x5 felt heavy", R"({"exercise":"squat","sets":[{"reps":6},{"reps":5},{"reps":5},{"reps":5},{"reps":5}]})",
         "Squat 6 5 5x3 felt heavy"},
        {"Lunges 3x12 dumbbells 20min", R"({"exercise":"lunges","sets":[{"reps":3},{"reps":3,"done":false}]})",
         "Lunges 3 | 3 dumbbells 20min"},
        {"Bench press 3x8 60kg", R"({"exercise":"bench press","sets":[{"reps":3},{"reps":3}]})",
         "Bench press 3 3 60kg"},
        {"Rows 28kg 15 15 slow 32kg 12 12", R"({"exercise":"rows","sets":[{"reps":15,"kg":28},{"reps":15,"kg":28},)"
                                            R"({"reps":10,"kg":32}]})",
         "Rows 28kg 15 15 slow 32kg 10"},
        {"Treadmill 10 10 12%", R"({"exercise":"treadmill","sets":[{"reps":8}]})", "Treadmill 8 12%"},
        {"Walk 2x1 slow 40min", R"({"exercise":"walk","sets":[],"done":false})", "Walk | slow 40min"},
        {"Leg day\nSquat 5 5 5\n45m", R"({"exercise":"squat","name":"Back squat"})", "Leg day\nBack squat 5 5 5\n45m"},
        {"Pull-ups 10 8\nPull-ups wide 6", R"({"exercise":"pull-ups","remove":true})", "Pull-ups wide 6"},
        {"Squat 5 5 5", R"({"exercise":"squat","sets":[{"reps":5},{"reps":0}]})",
         "sets.sets[1].reps must be a whole number of reps"},
        {"Squat 5 5 5", R"({"exercise":"squat","name":"Squat | 5"})", "a name is one line, without \"|\""},
        {"Squat 5 5 5", R"({"exercise":"squat"})", "Nothing to change: give name, sets, minutes, km, done, or remove"},
        {"Squat 5\nSquat 6", R"({"exercise":"squat","done":true})",
         "\"squat\" is on 2026-03-05 more than once; it can't tell which. The day has:\n- Squat 5\n- Squat 6"},
        {"Leg day\n45m", R"({"exercise":"squat","done":true})",
         "No exercise called \"squat\" on 2026-03-05. The day has no exercises."},
    };
    // Each case sets today's training and starts a new batch, so the change count below is for
    // that one call.
    for (const Case &c : cases) {
        day().training = QString::fromUtf8(c.day);
        tools.begin();
        const ToolResult r = tools.run("edit_training", Json::parse(c.args));
        EXPECT_EQ(r.error ? r.text : day().training, QString::fromUtf8(c.line)) << c.args;
        // A successful edit records exactly one change and a failed one records none.
        EXPECT_EQ(tools.changes().size(), r.error ? 0 : 1) << c.args;
    }

    // Asking for the state the line is already in reports success but records no change and no
    // snapshot.
    day().training = "Squat 60kg 5x5";
    tools.begin();
    EXPECT_EQ(ok("edit_training", R"({"exercise":"Squat","done":true})"), "Changed to Squat 60kg 5x5 on 2026-03-05.");
    EXPECT_TRUE(tools.changes().isEmpty());
    EXPECT_TRUE(tools.before().isEmpty());
    ok("edit_training", R"({"exercise":"squat","sets":[{"reps":3,"kg":80}]})");
    // The change carries the new line and, separately, the line it replaced.
    EXPECT_EQ(tools.changes().back(), (Change{ChangeKind::training, "changed", "", kToday, {"Squat 80kg 3"},
                                              QString("Squat 60kg 5x5"), std::nullopt}));
}

// Moving takes the whole training, kind and time included, and replaces a target that only says
// "rest". Afterwards the source day is empty.
TEST_F(TrainingTools, MoveTraining)
{
    const QDate tomorrow(2026, 3, 6);
    day().training = "Leg day\nSquat 60kg 5x5\n45m";
    day(tomorrow).training = "rest";
    tools.begin();
    EXPECT_EQ(ok("move_training", R"({"to":"2026-03-06"})"),
              "Moved 2026-03-05's training to 2026-03-06. 2026-03-06's training:\nLeg day\nSquat 60kg 5x5\n45m");
    EXPECT_EQ(day().training, "");
    EXPECT_EQ(day(tomorrow).training, "Leg day\nSquat 60kg 5x5\n45m");
    EXPECT_EQ(tools.changes().back(), (Change{ChangeKind::training, "moved", "", tomorrow, {"Squat 60kg 5x5"},
                                              std::nullopt, QString("from 2026-03-05")}));

    EXPECT_EQ(error("move_training", R"({"to":"2026-03-06"})"), "2026-03-05 has no exercises to move.");
    day().training = "Push day\nBench 5 5\n30m";
    // A target that has exercises is refused unless after is true.
    EXPECT_EQ(error("move_training", R"({"to":"2026-03-06"})"),
              "2026-03-06 already has exercises; nothing was moved. Give after: true to put these after them. "
              "2026-03-06 has:\n- Squat 60kg 5x5");
    // Dates are compared after trimming, so " 2026-03-06" is the same day as "2026-03-06".
    EXPECT_EQ(error("move_training", R"({"from":"2026-03-06","to":" 2026-03-06"})"), "from and to are the same day");
    EXPECT_EQ(error("move_training", R"({})"), "to is needed");

    ok("move_training", R"({"to":"2026-03-06","after":true})");
    // With after:true only the exercise lines move: the target keeps its own kind and time, and
    // "Push day" and "30m" do not arrive. Today's training is not checked here.
    EXPECT_EQ(day(tomorrow).training, "Leg day\nSquat 60kg 5x5\n45m\nBench 5 5");
    // A day with only a kind and a time has nothing to move, and the message lists its lines.
    day().training = "Leg day\n30m";
    EXPECT_EQ(error("move_training", R"({"to":"2026-03-06"})"),
              "2026-03-05 has no exercises to move. The day has:\n- Leg day\n- 30m");
}

// Only lines whose whole exercise name matches, case-insensitively, are renamed. "Pullups wide 10"
// and the indented "  pullups 3" stay, and the sets after a renamed name are kept.
TEST_F(TrainingTools, RenameExerciseOverARange)
{
    const QDate first(2026, 1, 5), later(2026, 2, 10), untouched(2026, 2, 11);
    day(first).training = "Pullups 10 8\nPullups wide 10\n  pullups 3";
    day(later).training = "Leg day\npullups | 5 5";
    day(untouched).training = "Squat 5";
    tools.begin();
    EXPECT_EQ(ok("rename_exercise", R"({"from":"2026-01-01","to":"2026-03-05","name":"pullups","new_name":"Pull-ups"})"),
              "Renamed 2 lines:\n- 2026-01-05: Pull-ups 10 8\n- 2026-02-10: Pull-ups | 5 5");
    EXPECT_EQ(day(first).training, "Pull-ups 10 8\nPullups wide 10\n  pullups 3");
    EXPECT_EQ(day(later).training, "Leg day\nPull-ups | 5 5");
    EXPECT_EQ(tools.changes().back(), (Change{ChangeKind::training, "renamed", "", std::nullopt, {"Pull-ups"},
                                              QString("pullups"), QString("on 2 days")}));
    // before() holds only the two days that changed, in date order, not every day in the range.
    ASSERT_EQ(tools.before().size(), 2); // days where nothing matched are not touched
    EXPECT_EQ(tools.before()[0].first, first);

    tools.begin();
    EXPECT_EQ(ok("rename_exercise", R"({"from":"2026-01-01","to":"2026-03-05","name":"chin-ups","new_name":"x"})"),
              "No exercise called \"chin-ups\" from 2026-01-01 to 2026-03-05.");
    EXPECT_TRUE(tools.changes().isEmpty());
    // From 2025-03-05 a span of 366 days (to 2026-03-06) is accepted, while 367 days (to
    // 2026-03-07) is refused.
    EXPECT_TRUE(ok("rename_exercise", R"({"from":"2025-03-05","to":"2026-03-06","name":"a","new_name":"b"})")
                    .startsWith("No exercise"));
    EXPECT_EQ(error("rename_exercise", R"({"from":"2025-03-05","to":"2026-03-07","name":"a","new_name":"b"})"),
              "at most a year at a time");
    EXPECT_EQ(error("rename_exercise", R"({"from":"2026-03-06","to":"2026-03-05","name":"a","new_name":"b"})"),
              "from and to must be dates, from first");
    // A line break or bar in the new name would break every line it is written into.
    EXPECT_EQ(error("rename_exercise", R"({"from":"2026-01-01","to":"2026-03-05","name":"squat","new_name":"A\nB"})"),
              "new_name: a name is one line, without \"|\"");
    EXPECT_EQ(error("rename_exercise", R"({"from":"2026-01-01","to":"2026-03-05","name":"squat"})"),
              "new_name is needed");
    EXPECT_EQ(day(untouched).training, "Squat 5");
}
