// Meal and exercise cards edited with real clicks and focus: what the journal
// holds afterwards, and the window around them.
#include "journey.h"

#include "journal/grammar/food.h"
#include "l10n/l10n.h"
#include "pages/food/food_view.h"
#include "pages/food/meal_card.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"

#include <QLineEdit>

using namespace ovrin;
using ovrin::test::Journey;
using ovrin::test::named;
using ovrin::test::ShownWindows;

namespace {

// Formats each item as its name and kcal, or "?" without kcal; e.g. Salad at 180 gives "Salad
// 180".
QStringList items(const Meal &meal)
{
    QStringList out;
    for (const FoodItem &i : meal.items)
        out << i.name + " " + (i.kcal ? QString::number(*i.kcal) : QStringLiteral("?"));
    return out;
}

class CardJourney : public Journey
{
protected:
    // Seeds today's food text, starts the app, and clicks from the week page to the food screen.
    void openFood(const QString &food)
    {
        seedToday([&](Day &d) { d.food = food; });
        start();
        click(pageAs<WeekView>()->foodCard());
        ASSERT_EQ(services().nav->screen(), Screen::food);
        settle();
    }
    // The card of the meal that starts at line `i` of the day's text (cards
    // are ordered by meal, not by line).
    MealCard *card(int line) const
    {
        for (MealCard *c : pageAs<FoodView>()->cards())
            if (c->meal().firstLine == line)
                return c;
        return nullptr;
    }
    // Clicks the edit button, found by its localized name, then looks the card up again by its
    // line to check that it is editing.
    void editMeal(int line)
    {
        MealCard *c = card(line);
        ASSERT_TRUE(c);
        click(named(c, l10n().foodEditMeal(mealTitle(c->meal()))));
        settle();
        ASSERT_TRUE(card(line)->editing());
    }
    // Reopens the journal and parses today's food, so the checks read what was stored, not what
    // the widgets show.
    QList<Meal> saved()
    {
        return parseFood(reopen()->day(today).food).meals;
    }
};

} // namespace

TEST_F(CardJourney, AnItemsCrossRemovesThatItemWhateverHasTheFocusAndTheEditorStaysOpen)
{
    struct Case
    {
        const char *focus;
        std::function<QWidget *(MealCard &)> field;
    };
    const Case cases[] = {
        {"its own text", [](MealCard &c) { return c.rowText(0); }},
        {"its own kcal", [](MealCard &c) { return c.rowKcal(0); }},
        {"another item's text", [](MealCard &c) { return c.rowText(1); }},
        {"the empty add field", [](MealCard &c) { return c.addField(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.focus);
        openFood("Dinner\nPasta 500kcal\nSalad 180kcal\n");
        editMeal(0);
        click(c.field(*card(0)));
        click(named(card(0), l10n().foodDeleteItem("Pasta")));
        // Waits for the deletion to take effect before checking the card.
        settle(100);
        ASSERT_TRUE(card(0)) << "the meal is still there";
        EXPECT_TRUE(card(0)->editing()) << "the editor stays open";
        EXPECT_EQ(card(0)->rowCount(), 1);
        // Escape closes the editor, then quitting must exit with code 0.
        key(Qt::Key_Escape);
        EXPECT_EQ(quitByKey(), 0);
        const QList<Meal> meals = saved();
        ASSERT_EQ(meals.size(), 1);
        EXPECT_EQ(items(meals[0]), QStringList({"Salad 180"}));
    }
}

TEST_F(CardJourney, LeavingAFieldOfOneOfTwinMealsChangesThatMealOnly)
{
    openFood("Snack\n1 bar 150kcal\nDinner\nRice 400kcal\nSnack\n1 bar 150kcal\n");
    ASSERT_EQ(pageAs<FoodView>()->cards().size(), 3);
    editMeal(0);
    click(card(0)->rowKcal(0));
    // Ctrl+A selects the old kcal so the typed value replaces it.
    key(Qt::Key_A, Qt::ControlModifier);
    type("180");
    click(card(0)->rowText(0)); // leaves the kcal field
    settle(100);
    key(Qt::Key_Escape);
    settle(100);
    EXPECT_EQ(quitByKey(), 0);
    const QList<Meal> meals = saved();
    ASSERT_EQ(meals.size(), 3);
    EXPECT_EQ(items(meals[0]), QStringList({"bar 180"}));
    EXPECT_EQ(items(meals[1]), QStringList({"Rice 400"}));
    EXPECT_EQ(items(meals[2]), QStringList({"bar 150"})) << "the twin keeps its kcal";
}

TEST_F(CardJourney, OpeningTheMealEditorKeepsTheWindowActive)
{
    openFood("Lunch\nSoup 250kcal\n");
    // A window of its own takes the activation from the one the user works in.
    ShownWindows flashed(window(), ShownWindows::Tooltips::ignored);
    editMeal(0);
    EXPECT_TRUE(flashed.empty()) << "a window of its own: " << flashed.text();
    EXPECT_EQ(QApplication::activeWindow(), window());
    EXPECT_TRUE(card(0)->rowText(0)->hasFocus()) << focusName().toStdString();
}

TEST_F(CardJourney, QuittingWhileAnExerciseCardEditsSavesWhatWasTypedAndEndsCleanly)
{
    seedToday([](Day &d) { d.training = "Squat 10 10"; });
    start();
    ASSERT_NO_FATAL_FAILURE(editFirstSet("12"));
    EXPECT_EQ(quitByKey(), 0);
    // The engine destroys the window as the process ends.
    EXPECT_EQ(reopen()->day(today).training, "Squat 12 10");
}
