/*
 * Tests the log_food and edit_food tools through the ToolsTest fixture, which runs a tool by name
 * with JSON arguments against a day in the store and returns its answer text or error. Each test
 * calls tools.begin() first; tools.changes() then lists each change recorded since, with its kind,
 * verb, title, date and lines, and for edits the prior text or a detail. Food is kept as plain
 * text: meal heading lines, each followed by one line per item in the form quantity, name, kcal,
 * then P, C and F. Answers end with the day's totals against the goals.
 */
#include "core/json.h"
#include "tools_testing.h"

using namespace ovrin;
using namespace ovrin::test;

using FoodTools = ToolsTest;

TEST_F(FoodTools, LogFoodWritesTheMealAndAnswersWithTotals)
{
    tools.begin();
    // The totals compare the day's sums with goals of 2,200 kcal and 140, 248 and 73 g. Fat 5.4
    // shows as 5 in the totals, while the item line keeps 5.4.
    EXPECT_EQ(ok("log_food", R"({"date":"2026-03-05","meal":"lunch","items":[{"name":"chicken breast","amount":150,)"
                             R"("unit":"g","kcal":248,"protein":46,"carbs":0,"fat":5.4}]})"),
              "Saved to Lunch on 2026-03-05:\n- 150g chicken breast 248kcal P46 C0 F5.4\n\nThe day so far: 248 / 2,200 "
              "kcal \u00b7 protein 46 / 140 g \u00b7 carbs 0 / 248 g \u00b7 fat 5 / 73 g");
    // The day had no food, so the Lunch heading is written first; amount and unit are joined
    // without a space.
    EXPECT_EQ(day().food, "Lunch\n150g chicken breast 248kcal P46 C0 F5.4");
    ASSERT_EQ(tools.changes().size(), 1);
    const Change &c = tools.changes()[0];
    EXPECT_EQ(c.kind, ChangeKind::food);
    EXPECT_EQ(c.verb, "added");
    EXPECT_EQ(c.title, "Lunch");
    EXPECT_EQ(c.date, kToday);
    EXPECT_EQ(c.lines, QStringList{"150g chicken breast 248kcal P46 C0 F5.4"});
}

TEST_F(FoodTools, LogFoodPlacesItemsUnderTheRightHeading)
{
    struct Case
    {
        const char *food;
        const char *meal;
        const char *after;
    };
    // Cases: a heading in another language is matched for lunch; a missing Lunch heading is put
    // between Breakfast and Dinner; meal none puts the item before any heading; with Frühstück the
    // item goes after egg under Breakfast; and an empty day gets a new Snack heading.
    const Case cases[] = {
        // The day's own heading for the meal, in the user's language.
        {"午餐\nrice 200kcal", "lunch", "午餐\nrice 200kcal\nsoup"},
        {"Breakfast\negg\nDinner\nfish", "lunch", "Breakfast\negg\nLunch\nsoup\nDinner\nfish"},
        {"Breakfast\negg", "none", "soup\nBreakfast\negg"},
        {"Breakfast\negg", "Frühstück", "Breakfast\negg\nsoup"},
        {"", "snack", "Snack\nsoup"},
    };
    for (const Case &c : cases) {
        day().food = QString::fromUtf8(c.food);
        const std::string args = std::string(R"({"meal":")") + c.meal + R"(","items":[{"name":"soup"}]})";
        tools.run("log_food", Json::parse(args));
        EXPECT_EQ(day().food, QString::fromUtf8(c.after)) << c.meal;
    }
    day().food.clear();
    EXPECT_EQ(error("log_food", R"({"meal":"feast","items":[{"name":"x"}]})"),
              "meal must be breakfast, lunch, dinner, snack or none");
    EXPECT_EQ(error("log_food", R"({"items":[{"name":"x"}]})"), "meal is needed");
    EXPECT_EQ(error("log_food", R"({"meal":"lunch","items":[]})"), "items are needed");
    EXPECT_EQ(error("log_food", R"({"meal":"lunch","items":["soup"]})"), "each item must be an object");
}

TEST_F(FoodTools, ItemFields)
{
    struct Case
    {
        const char *item;
        const char *line; // the written line or the error
    };
    // Each case logs one item with meal none into an empty day, so the food text is just that
    // item's line. 0.333 cup is written as 0.33cup, a comma is dropped from a name and whitespace
    // collapses. Without fat, protein and carbs are left off the line; with all four macros, fiber
    // is added after them.
    const Case cases[] = {
        {R"({"name":"eggs","amount":2,"unit":""})", "2 eggs"},
        {R"({"name":"milk","amount":0.333,"unit":"cup"})", "0.33cup milk"},
        {R"({"name":"rice, beans"})", "rice beans"},
        {R"({"name":"  tofu\tsoup "})", "tofu soup"},
        {R"({"name":"yogurt","kcal":120,"protein":30,"carbs":10})", "yogurt 120kcal"},
        {R"({"name":"oats","kcal":150,"protein":5,"carbs":27,"fat":3,"fiber":4})", "oats 150kcal P5 C27 F3 fiber4"},
        {R"({"name":"x","unit":"g"})", "a unit needs an amount"},
        {R"({"name":"x","amount":5,"unit":"grams"})",
         "unit must be one of: g, kg, ml, l, cup, bowl, slice, pcs, tbsp, tsp, scoop, oz, or '' for a count"},
        {R"({"amount":5})", "name is needed"},
        {R"({"name":5})", "name must be text"},
        // kcal is read first, then the amount, then the name.
        {R"({"kcal":-5,"unit":"grams"})", "kcal must be a number"},
        {R"({"name":"x","protein":"lots"})", "protein must be a number"},
    };
    for (const Case &c : cases) {
        day().food.clear();
        // begin runs for each case, so changes() counts only this item: one on success, none on
        // error.
        tools.begin();
        const std::string args = std::string(R"({"meal":"none","items":[)") + c.item + "]}";
        const ToolResult r = tools.run("log_food", Json::parse(args));
        EXPECT_EQ(r.error ? r.text : day().food, QString::fromUtf8(c.line)) << c.item;
        EXPECT_EQ(tools.changes().size(), r.error ? 0 : 1) << c.item;
    }
}

TEST_F(FoodTools, EditFoodFindsOneItem)
{
    const QString food = "Breakfast\n2 eggs 140kcal\nLunch\negg sandwich 350kcal";
    day().food = food;
    tools.begin();
    // egg matches both 2 eggs and egg sandwich, so the tool refuses and lists the candidates with
    // their meals.
    EXPECT_EQ(error("edit_food", R"({"item":"egg","kcal":100})"),
              "\"egg\" matches more than one item on 2026-03-05; name it more fully or give its meal:\n"
              "- Breakfast: 2 eggs 140kcal\n- Lunch: egg sandwich 350kcal");
    EXPECT_EQ(error("edit_food", R"({"item":"toast","kcal":100})"),
              "No food on 2026-03-05 matches \"toast\". The day has:\n- Breakfast: 2 eggs 140kcal\n"
              "- Lunch: egg sandwich 350kcal");
    // With meal dinner nothing matches, and this form of the answer leaves out the day's list.
    EXPECT_EQ(error("edit_food", R"({"item":"egg","meal":"dinner","kcal":1})"), "No food on 2026-03-05 matches \"egg\".");
    // The failed edits left the food untouched.
    EXPECT_EQ(day().food, food);

    // kcal given as a string is accepted; the new total is 140 + 400 = 540.
    EXPECT_EQ(ok("edit_food", R"({"item":"egg","meal":"lunch","kcal":"400"})"),
              "Changed to egg sandwich 400kcal in Lunch on 2026-03-05.\n\nThe day now: 540 / 2,200 kcal \u00b7 "
              "protein 0 / 140 g \u00b7 carbs 0 / 248 g \u00b7 fat 0 / 73 g");
    ASSERT_EQ(tools.changes().size(), 1);
    EXPECT_EQ(tools.changes()[0].before, "egg sandwich 350kcal");
    EXPECT_EQ(tools.changes()[0].lines, QStringList{"egg sandwich 400kcal"});

    // The full "qty name" finds an item as well as its name does.
    ok("edit_food", R"({"item":"2 EGGS","amount":3,"name":"boiled eggs"})");
    // The amount goes from 2 to 3 and the name changes, while the kcal stays.
    EXPECT_EQ(day().food, "Breakfast\n3 boiled eggs 140kcal\nLunch\negg sandwich 400kcal");
}

TEST_F(FoodTools, EditFoodMovesRemovesAndClears)
{
    day().food = "Breakfast\ntoast 200kcal\nDinner\nfish 300kcal";
    tools.begin();
    // The move appends toast after fish and drops the Breakfast heading, which is now empty.
    EXPECT_TRUE(ok("edit_food", R"({"item":"toast","move_to":"dinner"})")
                    .startsWith("Changed to toast 200kcal in Dinner on 2026-03-05."));
    EXPECT_EQ(day().food, "Dinner\nfish 300kcal\ntoast 200kcal");
    // A move records no before text, only a detail.
    EXPECT_FALSE(tools.changes().back().before);
    EXPECT_EQ(tools.changes().back().detail, "moved to Dinner");
    EXPECT_EQ(tools.changes().back().title, "Dinner");

    // move_to together with a field change is refused with the same message as an edit that gives
    // nothing.
    EXPECT_EQ(error("edit_food", R"({"item":"toast","kcal":200,"move_to":"dinner"})"),
              "Nothing to change: give the fields that change, move_to, or remove");
    EXPECT_EQ(error("edit_food", R"({"item":"toast"})"),
              "Nothing to change: give the fields that change, move_to, or remove");

    // An empty kcal clears the calories: the total falls to 300, and the item is counted as
    // without calories.
    EXPECT_TRUE(ok("edit_food", R"({"item":"toast","kcal":""})")
                    .endsWith("The day now: 300 / 2,200 kcal \u00b7 protein 0 / 140 g \u00b7 carbs 0 / 248 g \u00b7 "
                              "fat 0 / 73 g \u00b7 1 item without calories"));
    EXPECT_EQ(day().food, "Dinner\nfish 300kcal\ntoast");

    EXPECT_TRUE(ok("edit_food", R"({"item":"fish","remove":true})")
                    .startsWith("Removed fish 300kcal from Dinner on 2026-03-05.\n\nThe day now: 0 / 2,200 kcal"));
    EXPECT_EQ(day().food, "Dinner\ntoast");
    EXPECT_EQ(tools.changes().back().verb, "removed");
    // Three changes: the move, the kcal clearing and the removal. The refused edits added none.
    EXPECT_EQ(tools.changes().size(), 3);
}
