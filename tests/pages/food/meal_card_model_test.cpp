/*
 * Tests the meal editor's model functions: reading the kcal field, turning typed text into food
 * items, reporting commits, the timed delete arm, and saving drafts. Expected figures come from
 * estimate and estimateMacros, so the tests follow the estimator rather than fixed numbers. Meals
 * are written out with mealLines and read back with parseFood to check that items survive the
 * round trip. A ManualClock lets the delete test move time forward by hand.
 */
#include "core/clock.h"
#include "journal/grammar/food_estimate.h"
#include "pages/food/meal_card_model.h"
#include "support/printers.h"

#include <gtest/gtest.h>

using namespace ovrin;

TEST(MealEditor, KcalFieldReadsNumbersWithOrWithoutTheUnit)
{
    // A decimal is rounded, so 149.6 gives 150. An empty field, or one holding only the unit,
    // gives no kcal but is not unreadable. Text that is not a finite number, such as abc, inf or
    // 1e400, is unreadable.
    const struct
    {
        QString field;
        bool unreadable;
        std::optional<int> kcal;
    } cases[] = {
        {"150", false, 150}, {"150 kcal", false, 150}, {"149.6", false, 150}, {"120KCAL", false, 120},
        {"", false, std::nullopt}, {"  kcal", false, std::nullopt}, {"abc", true, std::nullopt},
        {"inf", true, std::nullopt}, {"1e400", true, std::nullopt},
    };
    for (const auto &c : cases) {
        const meal::KcalInput in = meal::readKcal(c.field);
        EXPECT_EQ(in.unreadable, c.unreadable) << c.field.toStdString();
        EXPECT_EQ(in.kcal, c.kcal) << c.field.toStdString();
    }
}

TEST(MealEditor, RowsReEstimateOnlyEstimatedKcal)
{
    // value(0) returns a default item when the list is empty, so the assertion below catches a
    // failed parse.
    const FoodItem banana = meal::newItems("1 banana").value(0);
    ASSERT_TRUE(banana.kcal.has_value());
    EXPECT_EQ(banana.kcal, estimate("1", "banana"));
    EXPECT_TRUE(banana.macros.has_value());

    // Changing an estimated item estimates it again.
    const FoodItem two = meal::readRow(banana, "2 banana", meal::kcalText(banana)).value(0);
    EXPECT_EQ(two.kcal, estimate("2", "banana"));

    // A kcal the user gave stays; the macros are estimated for it.
    const FoodItem own{"1", "banana", 999, std::nullopt};
    // The row has a kcal of 999 and no macros, so readRow keeps the 999 and adds macros estimated
    // for that kcal.
    const FoodItem renamed = meal::readRow(own, "2 banana", "999").value(0);
    EXPECT_EQ(renamed.kcal, 999);
    EXPECT_EQ(renamed.macros, estimateMacros("banana", 999));

    // Kcal typed into the text wins over the untouched kcal field.
    EXPECT_EQ(meal::readRow(banana, "1 banana 90kcal", meal::kcalText(banana)).value(0).kcal, 90);
}

// A whole meal typed on one line is read as the day reads it: an item per
// piece, each with its own amount and estimate, so that written out and read
// back the figures stay on their own foods.
TEST(MealEditor, AMealOnOneLineIsAnItemPerPiece)
{
    const struct
    {
        QString typed;
        QList<std::pair<QString, QString>> items; // amount, name
    } cases[] = {
        {"2 eggs, toast with butter, coffee", {{"2", "eggs"}, {"", "toast with butter"}, {"", "coffee"}}},
        {"2 Eier, Toast mit Butter", {{"2", "Eier"}, {"", "Toast mit Butter"}}},
        {"2個 卵、トースト、コーヒー", {{"2個", "卵"}, {"", "トースト"}, {"", "コーヒー"}}},
        {"1 banana，1 apple,", {{"1", "banana"}, {"1", "apple"}}},
        {" , 、", {}},
    };
    // The item field of a row holding a user's own kcal, typed over.
    const FoodItem own{"1", "tea", 333, std::nullopt};
    for (const auto &c : cases) {
        const std::string typed = c.typed.toStdString();
        const QList<FoodItem> added = meal::newItems(c.typed);
        // The row that was typed over holds a user-given 333 kcal, which only its first piece
        // inherits.
        const QList<FoodItem> row = meal::readRow(own, c.typed, meal::kcalText(own));
        ASSERT_EQ(added.size(), c.items.size()) << typed;
        ASSERT_EQ(row.size(), c.items.size()) << typed;
        for (int i = 0; i < added.size(); ++i) {
            const auto &[qty, name] = c.items[i];
            const std::optional<int> kcal = estimate(qty, name);
            ASSERT_TRUE(kcal.has_value()) << typed << " " << name.toStdString();
            EXPECT_EQ(added[i], (FoodItem{qty, name, kcal, estimateMacros(name, kcal)})) << typed << " " << i;
            // The row's own piece keeps the kcal the user gave; the rest are new items.
            const FoodItem typedOver{qty, name, 333, estimateMacros(name, 333)};
            EXPECT_EQ(row[i], i == 0 ? typedOver : added[i]) << typed << " " << i;
        }
        // Text with only separators gives no items and no meal, so there is nothing to write out
        // and read back.
        if (added.isEmpty())
            continue;
        const Meal lunch{MealKey::lunch, "Lunch", {}, 0, 0};
        // Writing the items as a lunch and parsing them again must give the same items, amounts
        // and estimates.
        EXPECT_EQ(parseFood(mealLines(lunch, added).join(u'\n')).meals.value(0).items, added) << typed;
        EXPECT_EQ(parseFood(mealLines(lunch, row).join(u'\n')).meals.value(0).items, row) << typed;
    }
}

TEST(MealEditor, KcalFieldSetsClearsOrLeavesTheKcal)
{
    const FoodItem apple{"1", "apple", 95, Macros{1, 25, 0, std::nullopt}};
    const struct
    {
        QString field;
        std::optional<int> kcal;
        bool macros;
    } cases[] = {
        {"150 kcal", 150, true}, {"149.6", 150, true}, {"", std::nullopt, false}, {"abc", 95, true}, {"95", 95, true},
    };
    for (const auto &c : cases) {
        const FoodItem item = meal::readRow(apple, "1 apple", c.field).value(0);
        EXPECT_EQ(item.kcal, c.kcal) << c.field.toStdString();
        EXPECT_EQ(item.macros.has_value(), c.macros) << c.field.toStdString();
    }
    // When the kcal field and the text match the item, the result is the original item, macros
    // included.
    EXPECT_EQ(meal::readRow(apple, "1 apple", "95"), QList<FoodItem>{apple});
    // A blank text drops the row; a composing row keeps its item.
    EXPECT_TRUE(meal::readRow(apple, "  ", "95").isEmpty());
    EXPECT_EQ(meal::readRow(apple, "", "", true), QList<FoodItem>{apple});
}

TEST(MealEditor, CommitReportsOnlyChangesAndDeletesAnEmptyMealOnLeaving)
{
    const QList<FoodItem> items{parseItem("1 egg")};
    EXPECT_FALSE(meal::commitReport(items, items, true).has_value());
    EXPECT_FALSE(meal::commitReport({}, {}, false).has_value());
    // The first list is the new one and the second the old one. When the meal ends up empty and
    // the editor is being left, items is nullopt, which marks the meal for deletion. If the editor
    // is not being left, it reports an empty list instead.
    EXPECT_EQ(meal::commitReport({}, {}, true)->items, std::nullopt);
    EXPECT_EQ(meal::commitReport({}, items, true)->items, std::nullopt);
    EXPECT_EQ(meal::commitReport({}, items, false)->items, QList<FoodItem>());
    const QList<FoodItem> more{parseItem("1 egg"), parseItem("1 toast")};
    EXPECT_EQ(meal::commitReport(more, items, false)->items, more);
}

TEST(MealEditor, DeleteStaysArmedForFourSeconds)
{
    ManualClock clock(0);
    int changes = 0;
    meal::DeleteArm arm(clock, [&] { ++changes; });
    arm.arm();
    EXPECT_TRUE(arm.armed());
    clock.advance(3999);
    EXPECT_TRUE(arm.armed());
    clock.advance(1);
    EXPECT_FALSE(arm.armed());
    // The callback runs once on arming and once on expiry, which gives two calls.
    EXPECT_EQ(changes, 2);
    // Arming again restarts the four seconds.
    arm.arm();
    clock.advance(3000);
    arm.arm();
    clock.advance(3000);
    // It is now 6000 ms since the first arm but only 3000 ms since the second, so the arm is still
    // set.
    EXPECT_TRUE(arm.armed());
}

TEST(MealEditor, AKeptRowGoesBackToTheItemItWasTypedOver)
{
    // The egg appears at index 0 and index 2, so the match depends on the row's position.
    const QList<FoodItem> items{parseItem("1 egg 70kcal"), parseItem("1 toast"), parseItem("1 egg 70kcal")};
    const auto row = [](int at, const char *was, const char *wasKcal, const char *text, const char *kcal) {
        return meal::DraftRow{.at = at, .was = was, .wasKcal = wasKcal, .text = text, .kcal = kcal};
    };
    const struct
    {
        const char *name;
        meal::DraftRow row;
        std::optional<int> target;
    } cases[] = {
        {"its place", row(2, "1 egg", "70", "2 eggs", "70"), 2},
        {"moved up", row(3, "1 toast", "", "1 toast with jam", ""), 1},
        {"gone: a new item", row(0, "1 pear", "", "1 pear and a fig", ""), -1},
        {"written already", row(1, "1 toast", "", "1 egg", "70"), std::nullopt},
    };
    // At position 2 the old text still matches, so the row keeps its place. Index 3 is out of
    // range, so the toast is found again at 1. With no match the result is -1, meaning a new item.
    // A row whose text is already written gives nullopt.
    for (const auto &c : cases)
        EXPECT_EQ(meal::draftTarget(c.row, items), c.target) << c.name;

    const meal::Draft draft{.add = "1 banana", .rows = {cases[0].row}};
    const meal::Draft back = meal::readDraft(*meal::draftJson(draft));
    EXPECT_EQ(back.add, draft.add);
    EXPECT_EQ(back.rows, draft.rows);
    // An empty draft produces no JSON. A bare JSON array read back gives an empty draft.
    EXPECT_EQ(meal::draftJson({}), std::nullopt);
    EXPECT_TRUE(meal::readDraft(Json::array()).empty());
}
