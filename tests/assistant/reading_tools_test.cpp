/*
 * Tests ReadingTools::dayMarkdown, which renders a day as markdown, and the read tools get_day,
 * get_range and search, run through the ToolsTest helpers ok, error and run. dayMarkdown writes a
 * date heading, then to-dos, training and food, leaving out empty parts; its flags choose which
 * parts appear. The range and search tests first fill several days of the store, then check the
 * argument bounds and the shape of the text answers.
 */
#include "tools_testing.h"

using namespace ovrin;
using namespace ovrin::test;

using ReadingTools = ToolsTest;

TEST_F(ReadingTools, DayMarkdownParts)
{
    Day d;
    d.date = kToday;
    // A day with nothing in it gives an empty string, without even the heading.
    EXPECT_EQ(tool::ReadingTools::dayMarkdown(d), "");
    d.food = "lunch\nsoup 200kcal";
    EXPECT_EQ(tool::ReadingTools::dayMarkdown(d), "## 2026-03-05 Thu\n### Food\nlunch\nsoup 200kcal\n");
    // A blank row is dropped, depth sets the indentation, a done row shows [x] and a note row has
    // no checkbox. Training loses its blank edges and trailing spaces but keeps inner blank lines.
    d.items = {ToolsTest::row("  "), ToolsTest::row("Work", 1), ToolsTest::row("ship", 2, true),
               ToolsTest::row("idea", 1, false, true)};
    d.training = "\n  Squat 5 5 5\n\n45m  \n";
    EXPECT_EQ(tool::ReadingTools::dayMarkdown(d),
              "## 2026-03-05 Thu\n- [ ] Work\n  - [x] ship\n- idea\n\n### Training\nSquat 5 5 5\n\n45m\n\n"
              "### Food\nlunch\nsoup 200kcal\n");
    // The first flag keeps the to-dos and the third keeps the training.
    EXPECT_EQ(tool::ReadingTools::dayMarkdown(d, false, false, true), "## 2026-03-05 Thu\n### Training\nSquat 5 5 5\n\n45m\n");
    EXPECT_EQ(tool::ReadingTools::dayMarkdown(d, true, false, false), "## 2026-03-05 Thu\n- [ ] Work\n  - [x] ship\n- idea\n");
}

TEST_F(ReadingTools, GetDay)
{
    // An empty day answers with a bare date heading and Nothing yet., followed by the food totals.
    EXPECT_EQ(ok("get_day", R"({"date":"2026-03-05"})"),
              "## 2026-03-05\nNothing yet.\n\nFood: 0 / 2,200 kcal \u00b7 protein 0 / 140 g \u00b7 carbs 0 / 248 g "
              "\u00b7 fat 0 / 73 g");
    day().training = "Run 5km";
    // With no date the tool uses today; once the day has content, the heading carries the weekday.
    EXPECT_EQ(ok("get_day", "{}"), "## 2026-03-05 Thu\n### Training\nRun 5km\n\nFood: 0 / 2,200 kcal \u00b7 protein 0 / "
                                   "140 g \u00b7 carbs 0 / 248 g \u00b7 fat 0 / 73 g");
}

TEST_F(ReadingTools, GetRangeBounds)
{
    // 2026-01-01 and 2026-04-03 are 92 days apart, which passes; one day later is 93 and fails.
    EXPECT_FALSE(run("get_range", R"({"from":"2026-01-01","to":"2026-04-03"})").error);
    EXPECT_EQ(error("get_range", R"({"from":"2026-01-01","to":"2026-04-04"})"), "at most 92 days at a time");
    // A reversed range gets the same message as a date that cannot be read.
    EXPECT_EQ(error("get_range", R"({"from":"2026-03-06","to":"2026-03-05"})"), "from and to must be dates, from first");
    EXPECT_EQ(error("get_range", R"({"from":"2026-03-06"})"), "to is needed");
    EXPECT_EQ(error("get_range", R"({"from":"2026-03-06","to":5})"), "to must be text");
}

TEST_F(ReadingTools, GetRangeSummary)
{
    const QDate mon(2026, 3, 2), tue(2026, 3, 3), wed(2026, 3, 4);
    day(mon).food = "Lunch\nsoup 600kcal P30 C50 F20\nbread";
    day(mon).training = "rest";
    day(tue).food = "apple"; // food without kcal is not a food day
    day(tue).training = "Leg day";
    setItems(wed, {row("a", 0, true), row("b"), row("note", 0, false, true)});
    day(wed).food = "Dinner\nfish 1001kcal P41 C0 F30";
    day(wed).training = "Squat 5";

    // Food days are Monday and Wednesday only: (600 + 1001) / 2 = 800.5, shown as 801 kcal, and
    // (30 + 41) / 2 = 35.5, shown as 36 g. Of Wednesday's rows, a is done and b is open, while the
    // note is not counted as a to-do, so 1 of 2.
    const QString all = ok("get_range", R"({"from":"2026-03-02","to":"2026-03-05"})");
    EXPECT_TRUE(all.startsWith(
        "From 2026-03-02 to 2026-03-05: 2 training days; 1 of 2 to-dos done; on the 2 days with food logged, 801 kcal "
        "and 36 g protein a day on average (goals 2,200 kcal, 140 g).\n\n## 2026-03-02 Mon\n"))
        << all.toStdString();
    // Three day sections follow; 2026-03-05 is empty and gets none.
    EXPECT_EQ(all.count("\n## 2026"), 3);

    const QString notes = ok("get_range", R"({"from":"2026-03-02","to":"2026-03-05","what":"notes"})");
    EXPECT_TRUE(notes.startsWith("From 2026-03-02 to 2026-03-05: 2 training days; 1 of 2 to-dos done;"));
    EXPECT_TRUE(notes.endsWith(".\n\nNothing logged."));

    // With what set to training, only training sections are kept, including Monday's rest.
    const QString training = ok("get_range", R"({"from":"2026-03-02","to":"2026-03-05","what":"training"})");
    EXPECT_TRUE(training.endsWith("\n\n## 2026-03-02 Mon\n### Training\nrest\n\n## 2026-03-03 Tue\n### Training\nLeg "
                                  "day\n\n## 2026-03-04 Wed\n### Training\nSquat 5\n"))
        << training.toStdString();
}

TEST_F(ReadingTools, SearchIsBoundAndEscaped)
{
    // Nine days with two pay rows each make 18 matches, and the week notes add a 19th.
    for (int i = 1; i <= 9; ++i)
        setItems(QDate(2026, 3, i), {row("pay 50% deposit"), row("pay 500 later")});
    day(QDate(2026, 3, 1)).food = "Lunch\n200g rice_bowl 300kcal";
    store.week(WeekId::of(kToday)).text = "pay the rent";
    store.changed(WeekId::of(kToday));

    struct Case
    {
        const char *args;
        int rows;
    };
    // Cases: no limit gives all 19; limit 0 still gives 1; the string 2.6 gives 3; 1000 gives the
    // 19 there are; 50% finds only the nine rows that contain it literally; _ finds only
    // rice_bowl; the SQL-like query finds nothing.
    const Case cases[] = {
        {R"({"query":"pay"})", 19},
        {R"({"query":"pay","limit":0})", 1},
        {R"({"query":"pay","limit":"2.6"})", 3},
        {R"({"query":"pay","limit":1000})", 19},
        {R"({"query":"50%"})", 9},
        {R"({"query":"_"})", 1},
        {R"({"query":"') OR 1=1 --"})", 0},
    };
    for (const Case &c : cases) {
        const QString answer = ok("search", c.args);
        // Counts the answer's lines as rows, or zero for the Nothing answer.
        const int rows = answer.startsWith("Nothing") ? 0 : int(answer.count('\n')) + 1;
        EXPECT_EQ(rows, c.rows) << c.args << "\n" << answer.toStdString();
    }
    // Week notes sort after the dates of their year, so they come first.
    EXPECT_TRUE(ok("search", R"({"query":"PAY","limit":2})")
                    .startsWith("2026-W09 \u00b7 notes \u00b7 pay the rent\n2026-03-09 \u00b7 to-do \u00b7 pay"));
    // A food match shows only the matching item line, without its kcal.
    EXPECT_EQ(ok("search", R"({"query":"rice"})"), "2026-03-01 \u00b7 food \u00b7 200g rice_bowl");
    EXPECT_EQ(ok("search", R"({"query":"zzz"})"), "Nothing in the journal contains \"zzz\".");
    // Negative and huge limits are both refused.
    EXPECT_EQ(error("search", R"({"query":"pay","limit":-1})"), "limit must be a number");
    EXPECT_EQ(error("search", R"({"query":"pay","limit":1e300})"), "limit must be a number");
    EXPECT_EQ(error("search", "{}"), "query is needed");
}
