/*
 * Tests the assistant's tool layer: the fixed list of tool definitions and their JSON schemas, how
 * JournalTools::run dispatches a call and reads date and number arguments, the totals line that
 * get_day ends with, amount formatting, and the per-day snapshots kept for undo. Fixture tests run
 * on the ToolsTest journal, whose clock says kToday. A batch of calls starts with tools.begin(),
 * after which changes() lists what the batch did and before() holds each touched day as it was. A
 * call that fails, whether with an error result or a thrown database error, must leave both lists
 * and the journal unchanged.
 */
#include "tools_testing.h"

#include "assistant/tool_args.h"
#include "assistant/tool_definitions.h"
#include "core/sqlite.h"

using namespace ovrin;
using namespace ovrin::test;

TEST(ToolDefinitions, NamesOrderAndSchemas)
{
    const auto &defs = toolDefinitions();
    QStringList names, writing;
    for (const ToolDefinition &d : defs) {
        names << d.name;
        if (d.write)
            writing << d.name;
    }
    // The order of the list is checked exactly, so adding or moving a tool changes what is sent
    // and what the indexes below point at.
    EXPECT_EQ(names, QStringList({"log_food", "edit_food", "add_todo", "check_todo", "edit_todo", "log_training",
                                  "edit_training", "move_training", "rename_exercise", "get_day", "get_range",
                                  "search"}));
    // Every writing tool comes before every reading one: the first nine names write and the last
    // three (get_day, get_range, search) do not.
    EXPECT_EQ(writing, names.mid(0, 9));

    // Key order is sent as built: type, enum/minItems/minimum/exclusiveMinimum, items, description.
    EXPECT_EQ(defs[0].schema.dump(),
              R"({"type":"object","properties":{"date":{"type":"string","description":"The day, YYYY-MM-DD. Leave it )"
              R"(out for today. Work out dates like 'yesterday' from today's date."},"meal":{"type":"string","enum":)"
              R"(["breakfast","lunch","dinner","snack","none"],"description":"The meal; 'none' for food that isn't )"
              R"(part of one."},"items":{"type":"array","minItems":1,"items":{"type":"object","properties":{"name":)"
              R"({"type":"string","description":"Just the food, in the user's language: 'beef noodles', 'chicken )"
              R"(breast'."},"amount":{"type":"number","description":"How much, as a number: 150, 0.5, 2. Leave it out )"
              R"(when there is no sensible amount."},"unit":{"type":"string","enum":["","g","kg","ml","l","cup",)"
              R"("bowl","slice","pcs","tbsp","tsp","scoop","oz"],"description":"The amount's unit; '' for a count )"
              R"((2 eggs)."},"kcal":{"type":"integer","description":"Calories."},"protein":{"type":"number",)"
              R"("description":"Grams of protein."},"carbs":{"type":"number","description":"Grams of )"
              R"(carbohydrate."},"fat":{"type":"number","description":"Grams of fat."},"fiber":{"type":"number",)"
              R"("description":"Grams of fiber."}},"required":["name"]}}},"required":["meal","items"]})");
    // Index 6 is edit_training by the order checked above, and index 5 below is log_training.
    const Json &edit = defs[6].schema["properties"];
    EXPECT_EQ(edit["minutes"].dump(),
              R"({"type":["integer","null"],"minimum":1,"description":"A new time in minutes; null removes it."})");
    EXPECT_EQ(edit["sets"]["items"].dump(),
              R"({"type":"object","properties":{"reps":{"type":"integer","minimum":1},"kg":{"type":"number",)"
              R"("exclusiveMinimum":0,"description":"The weight; leave it out for bodyweight."},"done":{"type":)"
              R"("boolean","description":"False when the set is still to do. Done sets come first."}},"required":)"
              R"(["reps"]})");
    EXPECT_FALSE(defs[5].schema.contains("required")); // log_training needs nothing
    EXPECT_TRUE(defs[5].schema["properties"]["exercises"].contains("description"));
    // The description carries a worked line in the journal's own training format, with "|"
    // splitting done sets from sets still to do.
    EXPECT_TRUE(defs[6].description.contains("\"Pull-ups 10 8 | 6 5\""));
}

using Dispatch = ToolsTest;

TEST_F(Dispatch, UnknownToolsAndNonObjectArguments)
{
    // Tool names match case-sensitively, so "Search" is unknown although "search" exists.
    EXPECT_EQ(error("Search", "{}"), "There's no tool called Search.");
    // Arguments that are not an object count as none.
    EXPECT_EQ(tools.run("get_day", Json::array()).text, ok("get_day", "{}"));
}

TEST_F(Dispatch, DateArguments)
{
    struct Case
    {
        const char *args;
        const char *answer; // the heading, or the error
    };
    // An empty, null or missing date means today, and spaces around a date are trimmed.
    // "2026-02-30" has the right shape but is not a real day, "2026-3-5" lacks zero padding, and a
    // bare number gets its own message. The rejected text is quoted as given, untrimmed.
    const Case cases[] = {
        {R"({})", "## 2026-03-05\n"},
        {R"({"date":""})", "## 2026-03-05\n"},
        {R"({"date":null})", "## 2026-03-05\n"},
        {R"({"date":" 2026-03-05 "})", "## 2026-03-05\n"},
        {R"({"date":"2026-02-28"})", "## 2026-02-28\n"},
        {R"({"date":"2026-02-30"})", "date \"2026-02-30\" is not a date like 2026-10-13"},
        {R"({"date":"2026-3-5"})", "date \"2026-3-5\" is not a date like 2026-10-13"},
        {R"({"date":" 05.03.2026"})", "date \" 05.03.2026\" is not a date like 2026-10-13"},
        {R"({"date":20260305})", "date must be a date like 2026-10-13"},
    };
    for (const Case &c : cases) {
        const ToolResult r = run("get_day", c.args);
        EXPECT_TRUE(r.text.startsWith(QString::fromUtf8(c.answer))) << c.args << " -> " << r.text.toStdString();
        // A case is expected to succeed exactly when its answer is a "## " day heading.
        EXPECT_EQ(r.error, !QString::fromUtf8(c.answer).startsWith("##")) << c.args;
    }
}

TEST_F(Dispatch, NumberArguments)
{
    struct Case
    {
        const char *kcal;
        const char *result; // the saved line or the error
    };
    // kcal may be a number or a numeric string with spaces or an exponent. A fraction rounds, so
    // 249.5 is saved as 250. An empty string or null saves the item without calories. A negative
    // value, a word or a boolean is refused with the same message.
    const Case cases[] = {
        {R"("150")", "soup 150kcal"},
        {R"(" 1.5e2 ")", "soup 150kcal"},
        {"249.5", "soup 250kcal"},
        {"0", "soup 0kcal"},
        {R"("")", "soup"},
        {"null", "soup"},
        {"-1", "kcal must be a number"},
        {R"("-1")", "kcal must be a number"},
        {R"("lots")", "kcal must be a number"},
        {"true", "kcal must be a number"},
        // Too large to round to a whole number: refused like any other bad number.
        {"1e300", "kcal must be a number"},
        {"3000000000", "kcal must be a number"},
    };
    for (const Case &c : cases) {
        // Each case starts a new batch on an empty food text, so the day's food is exactly the one
        // saved line; with meal "none" no meal heading is written.
        tools.begin();
        day().food.clear();
        const std::string args = std::string(R"({"meal":"none","items":[{"name":"soup","kcal":)") + c.kcal + "}]}";
        const ToolResult r = tools.run("log_food", Json::parse(args));
        // A failed call is checked by its message, a successful one by what reached the day.
        if (r.error)
            EXPECT_EQ(r.text, QString::fromUtf8(c.result)) << c.kcal;
        else
            EXPECT_EQ(day().food, QString::fromUtf8(c.result)) << c.kcal;
    }
}

// With the default settings the goals are 2,200 kcal, 140 g protein, 248 g carbs and 73 g fat,
// written with thousands separators.
TEST_F(Dispatch, TotalsLineAgainstGoals)
{
    EXPECT_EQ(ok("get_day", R"({"date":"2026-03-05"})"),
              "## 2026-03-05\nNothing yet.\n\nFood: 0 / 2,200 kcal \u00b7 protein 0 / 140 g \u00b7 carbs 0 / 248 g "
              "\u00b7 fat 0 / 73 g");
    // Raising only the calorie goal moves the carbs and fat goals with it (138,889 g and 41,152 g)
    // while protein stays at 140 g.
    settings->kcalGoal = 1234567;
    // "Lunch" is a meal heading, not an item. Protein 95.5 is shown rounded as 96, and "bread",
    // which has no kcal, is counted in the trailing "1 item without calories".
    day().food = "Lunch\nsoup 1850kcal P95.5 C210 F61\nbread";
    EXPECT_TRUE(ok("get_day", "{}").endsWith(
        "Food: 1,850 / 1,234,567 kcal \u00b7 protein 96 / 140 g \u00b7 carbs 210 / 138,889 g \u00b7 fat 61 / "
        "41,152 g \u00b7 1 item without calories"));
}

TEST(FmtAmount, TwoDecimalsAtMost)
{
    const std::pair<double, const char *> cases[] = {
        {150, "150"}, {2, "2"}, {0.5, "0.5"}, {1.25, "1.25"}, {2.333, "2.33"}, {0.333, "0.33"}, {0.999, "1"}, {0, "0"}};
    for (const auto &[x, text] : cases)
        EXPECT_EQ(tool::fmtAmount(x), QString::fromLatin1(text)) << x;
}

using Snapshots = ToolsTest;

// Four calls touch two days, and before() holds one snapshot per day, in the order each day was
// first changed, taken before that first change. Restoring twice from the same record gives the
// same day, including the row's id and uid.
TEST_F(Snapshots, OnePerDayInFirstChangedOrderAndRestoredTwice)
{
    const QDate yesterday(2026, 3, 4);
    setItems(kToday, {row("Buy milk")});
    day().training = "Squat 5 5 5";
    store.save(); // rows get their uids
    const Item before = day().items.front();

    tools.begin();
    ok("check_todo", R"({"text":"milk"})");
    ok("add_todo", R"({"date":"2026-03-04","text":"call Anna"})");
    ok("add_todo", R"({"text":"stretch"})");
    ok("log_food", R"({"meal":"lunch","items":[{"name":"soup"}]})");
    EXPECT_EQ(tools.changes().size(), 4);

    // was[0] shows today with "Buy milk" still open and no food: the later add_todo and log_food
    // on the same day did not replace the first snapshot.
    const DaysBefore was = tools.before();
    ASSERT_EQ(was.size(), 2);
    EXPECT_EQ(was[0].first, kToday);
    EXPECT_EQ(was[1].first, yesterday);
    ASSERT_EQ(was[0].second.items.size(), 1);
    EXPECT_FALSE(was[0].second.items[0].done); // as it was before the first change
    EXPECT_EQ(was[0].second.food, "");
    EXPECT_EQ(was[0].second.training, "Squat 5 5 5");

    // The second round proves that restore neither uses up the record nor shares rows with it: the
    // text edited at the end of round one is gone again.
    for (int round = 0; round < 2; ++round) {
        ToolEdits::restore(store, was);
        ASSERT_EQ(day().items.size(), 1) << round;
        EXPECT_EQ(day().items[0].id, before.id);
        EXPECT_EQ(day().items[0].uid, before.uid);
        EXPECT_FALSE(day().items[0].done);
        EXPECT_EQ(day().food, "");
        EXPECT_TRUE(day(yesterday).items.isEmpty());
        day().items[0].text = "edited after the undo"; // must not reach the record
    }
    store.save();
    EXPECT_EQ(store.db().database().query("SELECT text FROM items WHERE deleted = 0").size(), 1);

    // begin() starts a new batch with no snapshots and no changes.
    tools.begin();
    EXPECT_TRUE(tools.before().isEmpty());
    EXPECT_TRUE(tools.changes().isEmpty());
}

// Each call fails partway through its arguments. The second food item gives a unit with no amount,
// the move_to date does not exist, and a rest day is given a kind. None of them may keep the parts
// checked before the failure.
TEST_F(Snapshots, FailedCallsLeaveNothingBehind)
{
    setItems(kToday, {row("Work"), row("email Bob", 1)});
    const QStringList rows = texts();
    tools.begin();
    error("log_food", R"({"meal":"lunch","items":[{"name":"soup"},{"name":"x","unit":"g"}]})");
    error("edit_todo", R"({"item":"email","move_to":"2026-02-30"})");
    error("log_training", R"({"rest":true,"kind":"Core"})");
    EXPECT_EQ(texts(), rows);
    EXPECT_EQ(day().food, "");
    EXPECT_TRUE(tools.changes().isEmpty());
    EXPECT_TRUE(tools.before().isEmpty());
}

// With the items table gone, a database failure is thrown as sql::SqlError instead of being turned
// into an error result.
TEST_F(Snapshots, DatabaseFailuresReachTheCallerAndChangeNothing)
{
    setItems(kToday, {row("Work"), row("email Bob", 1)});
    store.save();
    store.db().database().exec("DROP TABLE items");
    tools.begin();
    // The topic is looked up in the database before the day is touched.
    EXPECT_THROW(run("add_todo", R"({"text":"ship it","topic":"garden"})"), sql::SqlError);
    // The in-memory day still has its rows because the failing lookup comes before any edit.
    EXPECT_EQ(texts(), QStringList({"Work", "  email Bob"}));
    EXPECT_TRUE(tools.changes().isEmpty());
    EXPECT_TRUE(tools.before().isEmpty());
    EXPECT_THROW(run("search", R"({"query":"Bob"})"), sql::SqlError);
}
