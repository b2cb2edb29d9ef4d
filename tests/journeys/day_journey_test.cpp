// A day as a user writes it, through every page, then read back from the
// saved journal after quitting.
#include "journey.h"

#include "assistant/ui/chat_panel.h"
#include "journal/grammar/food.h"
#include "pages/food/food_view.h"
#include "pages/food/meal_card.h"
#include "pages/training/exercise_card.h"
#include "pages/training/exercise_parts.h"
#include "pages/training/training_view.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_day_card.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"

#include <QLineEdit>

using namespace ovrin;
using ovrin::test::Journey;
using ovrin::test::rowTexts;

namespace {

constexpr auto ctrl = Qt::ControlModifier;

} // namespace

TEST_F(Journey, ADayTypedThroughEveryPageIsWhatTheJournalHoldsAfterQuitting)
{
    // Seeded before start, so the training page has a card whose first set can be edited. The
    // expected "Squat 12 10" at the end shows that only the first number changed.
    seedToday([](Day &d) { d.training = "Squat 10 10"; });
    start();
    Nav &nav = *services().nav;

    // Today's outline, then the same weekday next week.
    const auto writeOutline = [&](const QStringList &lines) {
        // The day card is looked up on each call because it shows whichever date the navigation is
        // on at that moment.
        Outline *outline = pageAs<WeekView>()->dayCard()->outline();
        // Typing starts in the last row. A Return between lines starts the next row, and none
        // follows the last line.
        click(outline->fields().back());
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                key(Qt::Key_Return);
            type(lines[i]);
        }
    };
    writeOutline({"Buy milk", "Call mum"});
    // Ctrl+] steps one week forward, as the date assertion checks.
    key(Qt::Key_BracketRight, ctrl);
    ASSERT_EQ(nav.date(), today.addDays(7));
    writeOutline({"Dentist 9:30"});
    // Ctrl+T comes back before the food is entered, because the food is expected under today.
    key(Qt::Key_T, ctrl);

    // Ctrl+2, 3, 4 and comma visit other screens. Ending on Ctrl+1 must land on the week, where
    // the food card is clicked next.
    for (int k : {Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_Comma, Qt::Key_1})
        key(k, ctrl);
    ASSERT_EQ(nav.screen(), Screen::week);

    // Food: a breakfast through its card.
    click(pageAs<WeekView>()->foodCard());
    ASSERT_EQ(nav.screen(), Screen::food);
    settle();
    click(pageAs<FoodView>()->addButtons().at(MealKey::breakfast));
    settle();
    // The add button must hand focus to the new card. Otherwise the typing below would reach
    // nothing, so the test stops here.
    ASSERT_TRUE(QApplication::focusWidget()) << "the new meal's card takes the typing";
    type("Oats 300kcal");
    key(Qt::Key_Return);
    type("Coffee 5kcal");
    key(Qt::Key_Return);
    // Escape leaves the card after two items. The checks at the end expect exactly one breakfast
    // holding Oats and a 5 kcal coffee.
    key(Qt::Key_Escape);
    settle();

    // Training: the reps of the first set changed through the card.
    key(Qt::Key_1, ctrl);
    // Stops the test if the helper's own assertions failed.
    ASSERT_NO_FATAL_FAILURE(editFirstSet("12"));
    click(pageAs<TrainingView>()->cards()[0]->doneButton());
    settle();

    // The chat opens and closes without touching the journal.
    key(Qt::Key_J, ctrl);
    type("hello");
    key(Qt::Key_Escape);
    settle();

    // 0 is the exit code of a clean quit. reopen then reads the saved journal afresh.
    EXPECT_EQ(quitByKey(), 0);
    std::unique_ptr<Store> saved = reopen();
    EXPECT_EQ(rowTexts(saved->day(today)), QStringList({"Buy milk", "Call mum"}));
    EXPECT_EQ(rowTexts(saved->day(today.addDays(7))), QStringList({"Dentist 9:30"}));
    const FoodDay food = parseFood(saved->day(today).food);
    ASSERT_EQ(food.meals.size(), 1) << saved->day(today).food.toStdString();
    EXPECT_EQ(food.meals[0].key, MealKey::breakfast);
    ASSERT_EQ(food.meals[0].items.size(), 2);
    EXPECT_EQ(food.meals[0].items[0].name, "Oats");
    EXPECT_EQ(food.meals[0].items[1].kcal, 5);
    EXPECT_EQ(saved->day(today).training, "Squat 12 10");
    // Covers 22 days, from a week back to two weeks ahead. Every day except today and today plus
    // seven must hold no items and no food; training is not checked.
    for (int d = -7; d <= 14; ++d) {
        const QDate date = today.addDays(d);
        if (d != 0 && d != 7) {
            EXPECT_TRUE(saved->day(date).items.isEmpty() && saved->day(date).food.isEmpty()) << date.toString().toStdString();
        }
    }
}
