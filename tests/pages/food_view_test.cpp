/*
 * Drives a FoodView for one fixed day and checks how its add buttons, meal cards and empty-day
 * widgets follow the day's food text. The fixture builds a Store with empty paths, Settings in a
 * temporary directory, a Nav and a ShellContext over them. open() writes the food text before the
 * view exists, then wires every notifier's changed signal to rebuild. Edits made through the view
 * or through set() show up only after settle() has run the event loop. Member order matters: today
 * and clock are declared before the store, settings and nav built from them.
 */
#include "support/printers.h"
#include "core/clock.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "pages/food_view.h"
#include "pages/meal_card.h"
#include "shell/note_area.h"
#include "shell/note_sheet.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class FoodViewTest : public ::testing::Test
{
protected:
    // Points nav at the food screen for today before any view exists, so the view opens on that
    // day.
    FoodViewTest() { nav.go(Screen::food, today); }

    FoodView &open(const QString &food = {}, int width = 1000)
    {
        set(today, food);
        window.resize(width, 900);
        view = new FoodView(context, &window);
        view->resize(width, 900);
        window.show();
        // Store, nav and settings each rebuild the view when they change; the test depends on
        // these connections to see addMeal, finish and set() take effect.
        for (Notifier *n : std::initializer_list<Notifier *>{&store, &nav, settings.get()})
            QObject::connect(n, &Notifier::changed, view, [this] { view->rebuild(); });
        settle();
        return *view;
    }

    void set(const QDate &date, const QString &food)
    {
        store.day(date).food = food;
        // Changing the day in place does not notify anyone, so the day's week is announced by
        // hand.
        store.changed(WeekId::of(date));
    }

    void settle()
    {
        // Three rounds let a rebuild's posted events run and flush widgets released with
        // deleteLater, so old cards are gone before they are counted.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    QString food() { return store.day(today).food; }

    // QList::value gives nullptr for an index out of range instead of failing.
    MealCard *card(int i) { return view->cards().value(i); }

    // A fixed date and a 9:00 manual clock keep today independent of the real time.
    const QDate today{2026, 3, 31};
    ManualClock clock{QDateTime(today, QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    Nav nav{clock, {}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};
    QWidget window;
    FoodView *view = nullptr;
};

} // namespace

TEST_F(FoodViewTest, EmptyDayOffersFourMealsAndAddingOneOpensItsEditor)
{
    FoodView &v = open("Breakfast\n1 egg");
    // With Breakfast already logged, one add button is left for each of the other three meals.
    EXPECT_EQ(v.addButtons().size(), 3u);
    ASSERT_EQ(v.cards().size(), 1);
    EXPECT_TRUE(card(0)->isVisible());
    EXPECT_GT(card(0)->height(), 40);

    // Adding lunch appends the bare heading "Lunch" to the text and opens the new card's editor
    // with focus in its add field.
    v.addMeal(MealKey::lunch);
    settle();
    EXPECT_EQ(food(), "Breakfast\n1 egg\nLunch");
    ASSERT_EQ(v.cards().size(), 2);
    MealCard *lunch = card(1);
    EXPECT_TRUE(lunch->editing());
    EXPECT_EQ(window.focusWidget(), lunch->addField());

    // Leaving it empty takes the heading away again.
    lunch->finish();
    settle();
    EXPECT_EQ(food(), "Breakfast\n1 egg");

    set(today, "");
    settle();
    EXPECT_EQ(v.addButtons().size(), 4u);
    EXPECT_TRUE(v.cards().isEmpty());
    EXPECT_NE(v.nothingLogged(), nullptr);
    EXPECT_EQ(v.nutrition(), nullptr);
}
