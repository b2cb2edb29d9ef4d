/*
 * Checks how Nav reads its start state from environment variables, which calls record a screen
 * view through its Track callback, which calls emit changed, and that screen and layer names map
 * to their values and back. Recorded gathers each tracked name, so a test can see exactly which
 * views were recorded.
 */
#include "core/clock.h"
#include "shell/nav.h"
#include "support/env.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// A fixed now, so every fallback to today gives 2025-06-15.
const QDateTime now(QDate(2025, 6, 15), QTime(10, 0));

struct Recorded
{
    QStringList views;
    Nav::Track track()
    {
        // Captures this, so a Recorded must outlive any Nav given its track.
        return [this](const QString &name) { views << name; };
    }
};

} // namespace

TEST(Nav, StartsFromTheEnvironment)
{
    struct Case
    {
        const char *name;
        const char *value;
        Screen screen;
        QDate date;
        Layer layer;
        bool popover;
    } cases[] = {
        {"PENDREL_PAGE", "month", Screen::month, now.date(), Layer::todos, false},
        {"PENDREL_PAGE", "Month", Screen::week, now.date(), Layer::todos, false},
        {"PENDREL_PAGE", "settings", Screen::settings, now.date(), Layer::todos, false},
        {"PENDREL_DATE", "2024-03-05T15:30:00", Screen::week, QDate(2024, 3, 5), Layer::todos, false},
        {"PENDREL_DATE", "2024-03-05", Screen::week, QDate(2024, 3, 5), Layer::todos, false},
        {"PENDREL_DATE", "2024-03-05 23:30:00", Screen::week, QDate(2024, 3, 5), Layer::todos, false},
        {"PENDREL_DATE", "20240305", Screen::week, QDate(2024, 3, 5), Layer::todos, false},
        {"PENDREL_DATE", "garbage", Screen::week, now.date(), Layer::todos, false},
        {"PENDREL_DATE", "2024-02-30", Screen::week, now.date(), Layer::todos, false},
        {"PENDREL_LAYER", "training", Screen::week, now.date(), Layer::training, false},
        {"PENDREL_LAYER", "todo", Screen::week, now.date(), Layer::todos, false},
        {"PENDREL_POPOVER", "1", Screen::week, now.date(), Layer::todos, true},
        {"PENDREL_POPOVER", "true", Screen::week, now.date(), Layer::todos, false},
    };
    ManualClock clock(now);
    for (const Case &c : cases) {
        test::ScopedEnv env;
        // Unsetting all four first keeps a variable from the environment out of each case.
        for (const char *name : {"PENDREL_PAGE", "PENDREL_DATE", "PENDREL_LAYER", "PENDREL_POPOVER"})
            env.unset(name);
        env.set(c.name, c.value);
        Recorded rec;
        const auto nav = Nav::fromEnvironment(clock, rec.track());
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(nav->screen(), c.screen);
        EXPECT_EQ(nav->date(), c.date);
        EXPECT_EQ(nav->layer(), c.layer);
        EXPECT_EQ(nav->popover(), c.popover);
        EXPECT_TRUE(rec.views.isEmpty()) << "the start screen is recorded by the start-up, not by Nav";
    }
}

TEST(Nav, GoRecordsOnlyScreenChangesAndAlwaysNotifies)
{
    ManualClock clock(now);
    Recorded rec;
    Nav nav(clock, {}, rec.track());
    QSignalSpy spy(&nav, &Notifier::changed);

    // Going to week from the default week records nothing, though the date changes.
    nav.go(Screen::week, QDate(2025, 1, 2));
    EXPECT_TRUE(rec.views.isEmpty());
    EXPECT_EQ(nav.date(), QDate(2025, 1, 2));
    nav.go(Screen::week);
    // An empty date keeps the current date while the layer changes; the move to year is the only
    // view recorded.
    nav.go(Screen::year, std::nullopt, Layer::training);
    EXPECT_EQ(nav.layer(), Layer::training);
    EXPECT_EQ(nav.date(), QDate(2025, 1, 2)) << "no date keeps the date";
    nav.go(Screen::year);
    nav.setDate(QDate(2025, 3, 1));
    EXPECT_EQ(nav.screen(), Screen::year);
    // today() takes its date from the clock and leaves screen and layer as they were.
    nav.today();
    EXPECT_EQ(nav.date(), now.date());
    EXPECT_EQ(nav.layer(), Layer::training);

    EXPECT_EQ(rec.views, QStringList{QStringLiteral("year")});
    // All six calls notify, even the ones that change nothing.
    EXPECT_EQ(spy.count(), 6);
}

TEST(Nav, PopoverNotifiesOnlyWhenItChanges)
{
    ManualClock clock(now);
    Nav nav(clock, {}, [](const QString &) {});
    QSignalSpy spy(&nav, &Notifier::changed);
    nav.setPopover(true);
    nav.setPopover(true);
    nav.setPopover(false);
    // Setting true twice notifies once, so the count is two.
    EXPECT_EQ(spy.count(), 2);
}

TEST(Nav, NamesRoundTrip)
{
    for (Screen s : allScreens)
        EXPECT_EQ(screenNamed(screenName(s)), s);
    EXPECT_EQ(screenName(Screen::trends), QStringLiteral("trends"));
    EXPECT_EQ(layerNamed(QStringLiteral("food")), Layer::food);
    EXPECT_EQ(layerName(Layer::todos), QStringLiteral("todos"));
    // Layer names are case-sensitive: "Food" gives an empty result.
    EXPECT_FALSE(layerNamed(QStringLiteral("Food")));
}
