#include "journal/grammar/food_edits.h"

#include "journal/food_testing.h"

#include <gtest/gtest.h>

using namespace ovrin;

namespace {

QString q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(FoodEdits, MergeFood)
{
    const struct
    {
        const char *day;
        std::vector<const char *> texts;
        const char *result;
    } cases[] = {
        // Trailing blank lines go; the lunch joins the day's lunch, a dinner is appended.
        {"Breakfast: eggs\n\nLunch\nsoup 200kcal\n\n", {"Lunch\nbread"},
         "Breakfast: eggs\n\nLunch\nsoup 200kcal\nbread"},
        {"Breakfast: eggs\n\nLunch\nsoup 200kcal\n\n", {"Lunch\nbread", "Dinner\nfish\nrice"},
         "Breakfast: eggs\n\nLunch\nsoup 200kcal\nbread\nDinner\nfish\nrice"},
        // The first of two lunches takes it, under the day's own heading word.
        {"Mittagessen: soup\nDinner: x\nLunch\npie", {"Lunch\nbread"},
         "Mittagessen\nsoup\nbread\nDinner: x\nLunch\npie"},
        // Blank lines inside the target go; its items come out canonical.
        {"Lunch: soup , 1 1/2 cups rice\n\n  tea  \nSnack", {"Lunch: bread"},
         "Lunch\nsoup\n1.5cups rice\ntea\nbread\nSnack"},
        // Items without a heading: in front of a day that starts with a heading,
        // into the leading items of a day that starts with items.
        {"Lunch\nsoup", {"tea, cookie"}, "tea\ncookie\nLunch\nsoup"},
        {"apple\n\nbanana\nLunch\nsoup", {"tea"}, "apple\nbanana\ntea\nLunch\nsoup"},
        // An empty day takes the incoming lines alone.
        {"", {"Lunch\nsoup"}, "Lunch\nsoup"},
        {" \n ", {"tea", "Snack\nnuts"}, "tea\nSnack\nnuts"},
        // Several meals in one text, merged in turn; a heading with no items.
        {"Dinner: x", {"Breakfast: a\nDinner: y, z"}, "Dinner\nx\ny\nz\nBreakfast\na"},
        {"Lunch: soup", {"Snack"}, "Lunch: soup\nSnack"},
        {"Lunch: soup", {}, "Lunch: soup"},
    };
    for (const auto &c : cases) {
        QStringList texts;
        for (const char *t : c.texts)
            texts.append(q(t));
        EXPECT_EQ(mergeFood(q(c.day), texts), q(c.result)) << c.day;
    }
}

TEST(FoodEdits, ReplaceMeal)
{
    const QString day = QStringLiteral("Breakfast: eggs, toast\n\nLunch\nsoup\n\nbread\nDinner: x");
    const FoodDay parsed = parseFood(day);
    ASSERT_EQ(parsed.meals.size(), 3);
    const Meal &lunch = parsed.meals[1];
    ASSERT_EQ(lunch.firstLine, 2);
    ASSERT_EQ(lunch.lastLine, 5);

    EXPECT_EQ(replaceMeal(day, lunch, std::nullopt), QStringLiteral("Breakfast: eggs, toast\n\nDinner: x"));
    EXPECT_EQ(replaceMeal(day, lunch, QList<FoodItem>{{"", "rice", 200}}),
              QStringLiteral("Breakfast: eggs, toast\n\nLunch\nrice 200kcal\nDinner: x"));
    EXPECT_EQ(replaceMeal(day, lunch, QList<FoodItem>{}), QStringLiteral("Breakfast: eggs, toast\n\nLunch\nDinner: x"));
    EXPECT_EQ(replaceMeal(day, parsed.meals[0], QList<FoodItem>{{"2", "eggs"}}),
              QStringLiteral("Breakfast\n2 eggs\n\nLunch\nsoup\n\nbread\nDinner: x"));

    // The meal `other` leaves no line when emptied; blank lines around it stay.
    const QString lead = QStringLiteral("tea\ncake\n\nLunch: soup");
    const Meal other = parseFood(lead).meals[0];
    EXPECT_EQ(replaceMeal(lead, other, QList<FoodItem>{}), QStringLiteral("\nLunch: soup"));
    EXPECT_EQ(replaceMeal(lead, other, std::nullopt), QStringLiteral("\nLunch: soup"));
}

TEST(FoodEdits, ReplaceMealWithAStaleRangeIsClamped)
{
    const QString day = QStringLiteral("Lunch\nsoup");
    const Meal stale{MealKey::dinner, QStringLiteral("Dinner"), {}, 1, 7};
    EXPECT_EQ(replaceMeal(day, stale, QList<FoodItem>{{"", "fish"}}), QStringLiteral("Lunch\nDinner\nfish"));
    EXPECT_EQ(replaceMeal(day, stale, std::nullopt), QStringLiteral("Lunch"));
    const Meal beyond{MealKey::dinner, QStringLiteral("Dinner"), {}, 9, 12};
    EXPECT_EQ(replaceMeal(day, beyond, QList<FoodItem>{{"", "fish"}}), QStringLiteral("Lunch\nsoup\nDinner\nfish"));
    EXPECT_EQ(replaceMeal(day, beyond, std::nullopt), day);
    const Meal backwards{MealKey::dinner, QStringLiteral("Dinner"), {}, -3, -5};
    EXPECT_EQ(replaceMeal(day, backwards, QList<FoodItem>{}), QStringLiteral("Dinner\nLunch\nsoup"));
    EXPECT_EQ(replaceMeal(QString(), stale, std::nullopt), QString());
}
