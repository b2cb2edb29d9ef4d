/*
 * Tests the food page's pure model functions, mostly on meals that parseFood reads from the day's
 * text. They cover: card order and the meals still offered; column count by width; the calorie
 * header; adding and rewriting a meal's lines; copy messages; the earlier days with food, read
 * from a Store; the editor's colouring grammar; FoodDraft's pending text and key handling; and the
 * nutrition split and protein chart.
 */
#include "core/clock.h"
#include "journal/grammar/food_estimate.h"
#include "journal/store/store.h"
#include "kit/text/highlight.h"
#include "pages/food/food_draft.h"
#include "pages/food/food_model.h"
#include "pages/food/nutrition_model.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Turns meals into their card keys, so an order can be compared as plain strings such as
// "3-breakfast".
QStringList keysOf(const QList<Meal> &meals)
{
    QStringList out;
    for (const Meal &m : meals)
        out.append(food::cardKey(m));
    return out;
}

} // namespace

TEST(FoodPageModel, OrdersCardsByKeyThenLineAndOffersOnlyMissingMeals)
{
    const struct
    {
        QString text;
        QStringList cards;
        // The meals still offered, always in breakfast, lunch, dinner, snack order; text with no
        // heading gives an "other" card but never removes "other" from this list.
        QList<MealKey> missing;
    } cases[] = {
        {"", {}, {MealKey::breakfast, MealKey::lunch, MealKey::dinner, MealKey::snack}},
        {"1 apple\nDinner\n1 soup\nBreakfast\n1 egg", {"3-breakfast", "1-dinner", "0-other"},
         {MealKey::lunch, MealKey::snack}},
        {"Lunch\n1 apple\nSnack\n1 pear\nLunch\n2 eggs", {"0-lunch", "4-lunch", "2-snack"},
         {MealKey::breakfast, MealKey::dinner}},
        {"Breakfast\nLunch\nDinner\nSnack", {"0-breakfast", "1-lunch", "2-dinner", "3-snack"}, {}},
    };
    for (const auto &c : cases) {
        const QList<Meal> meals = parseFood(c.text).meals;
        EXPECT_EQ(keysOf(food::displayOrder(meals)), c.cards) << c.text.toStdString();
        EXPECT_EQ(food::missingMeals(meals), c.missing) << c.text.toStdString();
    }
    // 560 is the narrowest width that gets two columns.
    EXPECT_EQ(food::columnsFor(559), 1);
    EXPECT_EQ(food::columnsFor(560), 2);
}

TEST(FoodPageModel, HeaderMeasuresAgainstTheGoalOr2200)
{
    // A goal of zero falls back to 2200.
    EXPECT_EQ(food::headerGoal(0), 2200);
    EXPECT_EQ(food::headerGoal(1800), 1800);
    const struct
    {
        qint64 kcal;
        int unknown;
        bool compact;
        QString line;
        bool over;
        double fraction;
    } cases[] = {
        {2200, 0, false, "0 left of ~2,200", false, 1.0},
        {2201, 0, false, "1 over ~2,200", true, 1.0},
        {2201, 0, true, "1 over of ~2,200", true, 1.0},
        {1100, 2, true, "1,100 left of ~2,200 · 2 without an estimate", false, 0.5},
        {1100, 2, false, "1,100 left of ~2,200", false, 0.5},
    };
    // The fraction is kcal over the goal capped at 1, so 2201 gives 1.0 and 1100 gives 0.5. The
    // count of items without an estimate is added only in the compact line.
    for (const auto &c : cases) {
        const food::Header h = food::header(c.kcal, food::headerGoal(0), c.unknown, c.compact);
        EXPECT_EQ(h.line, c.line);
        EXPECT_EQ(h.over, c.over);
        EXPECT_DOUBLE_EQ(h.fraction, c.fraction);
    }
}

TEST(FoodPageModel, AddingAMealAppendsItsEnglishHeading)
{
    EXPECT_EQ(food::addMeal("Breakfast\n1 egg\n", MealKey::lunch), "Breakfast\n1 egg\nLunch");
    // Text that is only blanks gets the heading alone, with no leading newline.
    EXPECT_EQ(food::addMeal("  ", MealKey::snack), "Snack");
    // Leaving the new, empty lunch deletes its heading again.
    const QString text = food::addMeal("Breakfast\n1 egg", MealKey::lunch);
    const Meal lunch = parseFood(text).meals.last();
    // Passing no items for the just-added empty lunch removes its heading and the newline before
    // it.
    EXPECT_EQ(food::replaceMealSafely(text, lunch, std::nullopt), "Breakfast\n1 egg");
}

TEST(FoodPageModel, AStaleMealWritesOnlyItsOwnLines)
{
    const QString built = "Breakfast\n1 egg\nLunch\n1 apple";
    const Meal lunch = parseFood(built).meals[1];
    const QList<FoodItem> items{parseItem("2 apple")};
    const struct
    {
        const char *why;
        QString now;
        QString expected;
    } cases[] = {
        {"unchanged", built, "Breakfast\n1 egg\nLunch\n2 apple"},
        {"lines above were added", "Breakfast\n1 egg\n1 toast\nLunch\n1 apple",
         "Breakfast\n1 egg\n1 toast\nLunch\n2 apple"},
        {"the lunch changed elsewhere", "Breakfast\n1 egg\nLunch\n1 apple\n1 pear",
         "Breakfast\n1 egg\nLunch\n1 apple\n1 pear"},
        {"the lunch is gone", "Breakfast\n1 egg\nDinner\n1 apple", "Breakfast\n1 egg\nDinner\n1 apple"},
        {"the lunch changed and a twin reads as it did", "Breakfast\n1 egg\nLunch\n3 apple\nLunch\n1 apple",
         "Breakfast\n1 egg\nLunch\n3 apple\nLunch\n1 apple"},
        {"lines above were added and a twin reads the same", "Breakfast\n1 egg\n1 toast\nLunch\n1 apple\nLunch\n1 apple",
         "Breakfast\n1 egg\n1 toast\nLunch\n1 apple\nLunch\n1 apple"},
    };
    // The expected texts show the rule: the new items are written only where the captured lunch
    // still reads the same. If it merely moved down, it is found again and written. If it changed,
    // vanished, or a twin makes the match ambiguous, the text is returned untouched.
    for (const auto &c : cases)
        EXPECT_EQ(food::replaceMealSafely(c.now, lunch, items), c.expected) << c.why;
}

TEST(FoodPageModel, CopyMessagesNameOneMealOrTheWholeDay)
{
    const QDate monday(2024, 6, 3);
    const auto meals = [](const char *text) { return parseFood(QString::fromUtf8(text)).meals; };
    EXPECT_EQ(food::copiedMessage(meals("Lunch\n1 apple"), monday), "Copied Lunch from Mon, Jun 3.");
    EXPECT_EQ(food::copiedMessage(meals("Breakfast\n1 egg\nDinner\n1 soup"), monday),
              "Copied the food from Mon, Jun 3.");
    EXPECT_EQ(food::copiedMessage(meals("1 apple"), monday), "Copied the food from Mon, Jun 3.");
    // Items before the first heading form their own block, apart from the headed meal.
    EXPECT_EQ(food::copyBlocks(meals("1 apple\nLunch\n2 eggs")), QStringList({"1 apple", "Lunch\n2 eggs"}));
}

TEST(FoodPageModel, FedDaysAreEarlierDaysWithMealsNewestFirst)
{
    ManualClock clock(QDateTime(QDate(2024, 6, 20), QTime(9, 0)));
    Store store(QString(), QString(), {}, clock);
    const QDate today(2024, 6, 20);
    for (int i = 1; i <= 20; ++i) {
        const QDate d = today.addDays(-i);
        store.day(d).food = QStringLiteral("Lunch\n%1 apple").arg(i);
        store.changed(WeekId::of(d));
    }
    store.day(today).food = "Lunch\n1 pear";
    store.day(today.addDays(1)).food = "Lunch\n1 pear";
    store.changed(WeekId::of(today));
    store.changed(WeekId::of(today.addDays(1)));
    store.save();
    // A row pulled with a date that does not read is passed over.
    store.db().database().exec("INSERT INTO food (id, date, sort, name, hlc) VALUES ('x', '2024-06-1x', 'a', 'egg', 'h')");
    // Emptied in the cache but not saved yet.
    store.day(today.addDays(-2)).food.clear();

    // Days 1 to 20 back were saved, plus today and tomorrow. Only earlier days count, and the
    // result comes out as 14 rows, less the unreadable one, less day 2 emptied in the cache, which
    // leaves 12.
    const QList<QDate> days = food::fedDays(store, today);
    // Fourteen rows are read (the odd date among them), less the emptied day.
    ASSERT_EQ(days.size(), 12);
    EXPECT_EQ(days.first(), today.addDays(-1));
    EXPECT_FALSE(days.contains(today.addDays(-2)));
    // With the odd row taking one of the fourteen places, the oldest day reached is 13 back.
    EXPECT_EQ(days.last(), today.addDays(-13));
}

TEST(FoodPageModel, EditorColoursHeadingsKcalAndMacros)
{
    const NoteGrammar g = food::grammar();
    // A heading with items after a colon still colours as a heading line.
    EXPECT_EQ(g.line("Lunch: 1 apple"), noteHeading());
    EXPECT_FALSE(g.line("1 apple 95kcal").has_value());
    EXPECT_EQ(g.word("95kcal"), noteNumber());
    EXPECT_EQ(g.word("P1"), noteDetail());
    EXPECT_FALSE(g.word("apple").has_value());
}

TEST(FoodDraftTest, PendingFollowsTheTypedTextAndSavesItTrimmed)
{
    FoodDraft d;
    const QString food = "Lunch\n1 apple";
    // The arguments are the typed text, the day's food and whether an input method is composing;
    // pending means the typed text differs from the day's food.
    d.edited("Lunch\n1 apple\n1", food, false);
    EXPECT_TRUE(d.pending(food));
    d.edited("Lunch\n1 apple\n1 p", food, true); // composing: kept as it was
    EXPECT_EQ(d.text(), "Lunch\n1 apple\n1");
    d.edited(food, food, false);
    EXPECT_FALSE(d.pending(food));
    d.edited("  Lunch: 1 apple, 2 eggs \n", food, false);
    EXPECT_EQ(d.take(), "Lunch: 1 apple, 2 eggs");
    // take hands over the trimmed text once; a second call finds nothing.
    EXPECT_FALSE(d.take().has_value());

    using K = FoodDraft::Key;
    const auto key = [](int k, Qt::KeyboardModifiers m, bool pending) {
        return FoodDraft::key(QEvent::KeyPress, k, m, false, pending);
    };
    EXPECT_EQ(key(Qt::Key_Return, Qt::ControlModifier, false), K::save);
    EXPECT_EQ(key(Qt::Key_Return, Qt::MetaModifier, true), K::save);
    // A plain Return belongs to the editor, even with a draft pending.
    EXPECT_EQ(key(Qt::Key_Return, Qt::NoModifier, true), K::pass);
    EXPECT_EQ(key(Qt::Key_Escape, Qt::NoModifier, true), K::discard);
    // Escape discards only when something is pending; otherwise it passes on.
    EXPECT_EQ(key(Qt::Key_Escape, Qt::NoModifier, false), K::pass);
    // With the fourth argument true, even Ctrl+Return passes.
    EXPECT_EQ(FoodDraft::key(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier, true, true), K::pass);
}

TEST(NutritionModel, SplitKeepsASliverForEmptyMacros)
{
    const nutrition::Split only = nutrition::split(50 * 4, 0, 0);
    EXPECT_EQ(only.percent, (std::array<int, 3>{100, 0, 0}));
    // The empty macros weigh 1, not 0, so each keeps a sliver beside the 20000 of the only one.
    EXPECT_EQ(only.weight, (std::array<int, 3>{20000, 1, 1}));
    EXPECT_TRUE(nutrition::split(0, 0, 0).empty);
    // Rounded percents still add up to 100.
    const nutrition::Split thirds = nutrition::split(1, 1, 1);
    // Each third rounds to 33, and the last takes the leftover point so the three add up to 100.
    EXPECT_EQ(thirds.percent, (std::array<int, 3>{33, 33, 34}));
}

TEST(NutritionModel, ProteinChartTopsAtTheBestDayOrTheGoalWithRoom)
{
    EXPECT_DOUBLE_EQ(nutrition::proteinTop({200, 50, 0}, 140), 200);
    // The best day, 100, is under the goal, so the top is the goal with 20% of room: 140 × 1.2 =
    // 168.
    EXPECT_DOUBLE_EQ(nutrition::proteinTop({100, 50}, 140), 168);
    // A bar scales against the top: 140 / 168 × 120 = 100.
    EXPECT_DOUBLE_EQ(nutrition::barHeight(140, 168, 120), 100);
    // An empty day with no top still gets a bar 4 high.
    EXPECT_DOUBLE_EQ(nutrition::barHeight(0, 0, 120), 4);
    EXPECT_DOUBLE_EQ(nutrition::tileFraction(80, 0), 0);
    // A goal of zero gives 0. Past the goal the fraction is capped at 1, so 300 against 140 gives
    // 1.
    EXPECT_DOUBLE_EQ(nutrition::tileFraction(300, 140), 1);
}
