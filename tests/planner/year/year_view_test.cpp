#include "journal/settings/settings.h"
#include "kit/controls/layer_switch.h"
#include "kit/controls/pager.h"
#include "kit/controls/pills.h"
#include "kit/text/text_paint.h"
#include "planner/planner_page_testing.h"
#include "planner/year/year_bar.h"
#include "planner/year/year_card.h"
#include "planner/year/year_view.h"
#include "support/printers.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

class YearViewTest : public ::testing::Test, protected test::PlannerPage<YearView, YearStatsCache>
{
protected:
    YearViewTest() : PlannerPage(QDate(2026, 3, 31), Screen::year) {}

    YearView &open()
    {
        make(1000);
        settle();
        return *view;
    }

    // Runs the rebuild a notification asked for and lays the page out.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (view)
            view->resize(1000, 1400);
        QCoreApplication::processEvents();
    }

    // A point of day i's cell in the card's widget coordinates.
    static QPoint dayPoint(const MonthCard &card, int i, QPointF within = {7, 7})
    {
        const int lead = leadOf(2026, card.month());
        return card.tiltTransform().map(card.gridOrigin() + cellOf(i, lead) + within).toPoint();
    }

};

} // namespace

TEST_F(YearViewTest, ShowsTheYearOfNav)
{
    j.set(QDate(2026, 3, 2), {"x Gym", "read"}, {}, QStringLiteral("Squat 5x5 80kg"));
    j.set(QDate(2026, 3, 3), {"x Gym"});
    YearView &v = open();
    EXPECT_EQ(v.year(), 2026);
    EXPECT_EQ(v.dayOfLabel()->text(), "day 90 of 365");
    EXPECT_DOUBLE_EQ(v.bar()->fraction(), 90.0 / 365);
    ASSERT_EQ(v.pills().size(), 4u);
    EXPECT_EQ(v.pills()[0]->valueLabel()->text(), "2");
    EXPECT_EQ(v.pills()[1]->valueLabel()->text(), "67%");
    EXPECT_EQ(v.pills()[2]->valueLabel()->text(), "1");
    EXPECT_EQ(v.pills()[3]->captionLabel()->text(), "top topic · 2 days");

    // Only March is the current month; the days after today show nothing.
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(v.card(m)->isCurrent(), m == 3) << m;
    EXPECT_EQ(v.card(3)->dots()[1], Dot::l1);
    EXPECT_EQ(v.card(3)->headerText(), "2 done");
    for (int m = 4; m <= 12; ++m)
        for (Dot d : v.card(m)->dots())
            ASSERT_EQ(d, Dot::none) << m;

    // A past year is full; a future one empty.
    nav.setDate(QDate(2025, 7, 1));
    settle();
    EXPECT_EQ(v.dayOfLabel()->text(), "day 365 of 365");
    EXPECT_DOUBLE_EQ(v.bar()->fraction(), 1.0);
    nav.setDate(QDate(2027, 7, 1));
    settle();
    EXPECT_EQ(v.dayOfLabel()->text(), "day 0 of 365");
    EXPECT_EQ(v.bar()->fraction(), 0.0);
    EXPECT_FALSE(v.card(3)->isCurrent());
}

TEST_F(YearViewTest, LayersChangeDotsAndPillsButWalkTheYearOnce)
{
    j.set(QDate(2026, 3, 2), {"x a"}, QStringLiteral("Lunch\nrice 2000 kcal"), QStringLiteral("Squat 5x5"));
    settings->kcalGoal = 0; // no goal given: 2200 stands in
    YearView &v = open();
    const auto todoValues = [&] {
        QStringList out;
        for (StatPill *p : v.pills())
            out << p->valueLabel()->text() + u'|' + p->captionLabel()->text();
        return out;
    };
    const QStringList todos = todoValues();
    LayerSwitch *layers = v.layerSwitch();

    nav.go(Screen::year, std::nullopt, Layer::training);
    settle();
    EXPECT_EQ(v.layerSwitch(), layers); // kept, so that its thumb slides
    EXPECT_EQ(layers->value(), int(Layer::training));
    EXPECT_EQ(todoValues(), todos);
    EXPECT_EQ(v.card(3)->dots()[1], Dot::tr);
    EXPECT_EQ(v.card(3)->headerText(), "1 day");

    nav.go(Screen::year, std::nullopt, Layer::food);
    settle();
    EXPECT_EQ(v.card(3)->dots()[1], Dot::ok);
    EXPECT_EQ(v.pills()[2]->valueLabel()->text(), "100%");
    EXPECT_EQ(v.pills()[2]->captionLabel()->text(), "near your 2,200 goal");
    EXPECT_EQ(cache.builds(), 1);

    // A new page on the same journal builds nothing; a change of the journal does.
    view.reset();
    open();
    EXPECT_EQ(cache.builds(), 1);
    j.set(QDate(2026, 3, 3), {"x b"});
    settle();
    EXPECT_EQ(cache.builds(), 2);
}

TEST_F(YearViewTest, HoverAndClicksOpenDaysAndMonths)
{
    j.set(QDate(2026, 2, 3), {"x a", "b"});
    j.set(QDate(2026, 3, 2), {"x a"});
    YearView &v = open();
    MonthCard &feb = *v.card(2); // starts on a Sunday, upright

    QTest::mouseMove(&feb, dayPoint(feb, 2));
    ASSERT_EQ(feb.hoveredDay(), 2);
    EXPECT_EQ(feb.headerText(), "Feb 3 · 1/2 done");
    // The gap beside a cell and the blank cells before the 1st hover nothing.
    QTest::mouseMove(&feb, dayPoint(feb, 2, {16.5, 7}));
    EXPECT_EQ(feb.hoveredDay(), std::nullopt);
    QTest::mouseMove(&feb, (feb.gridOrigin() + QPointF(7, 7)).toPoint());
    EXPECT_EQ(feb.hoveredDay(), std::nullopt);
    EXPECT_EQ(feb.headerText(), "1 done");

    QTest::mouseClick(&feb, Qt::LeftButton, {}, dayPoint(feb, 2));
    EXPECT_EQ(nav.screen(), Screen::week);
    EXPECT_EQ(nav.date(), QDate(2026, 2, 3));

    // The current month is turned; its days are still hit where they are drawn.
    nav.go(Screen::year, QDate(2026, 3, 31), Layer::food);
    settle();
    MonthCard &march = *v.card(3);
    ASSERT_TRUE(march.isCurrent());
    QTest::mouseClick(&march, Qt::LeftButton, {}, dayPoint(march, 1));
    EXPECT_EQ(nav.screen(), Screen::food);
    EXPECT_EQ(nav.date(), QDate(2026, 3, 2));

    nav.go(Screen::year, QDate(2026, 3, 31), Layer::todos);
    settle();
    MonthCard &apr = *v.card(4);
    const QPoint header = apr.headerRect().center().toPoint();
    QTest::mouseMove(&apr, header);
    EXPECT_TRUE(apr.headerHovered());
    QTest::mouseClick(&apr, Qt::LeftButton, {}, header);
    EXPECT_EQ(nav.screen(), Screen::month);
    EXPECT_EQ(nav.date(), QDate(2026, 4, 1));
}

TEST_F(YearViewTest, PagerStepsAYearToTheFirstOfTheMonth)
{
    YearView &v = open();
    QTest::mouseClick(v.pager()->previousButton(), Qt::LeftButton);
    EXPECT_EQ(nav.date(), QDate(2025, 3, 1));
    settle();
    EXPECT_EQ(v.year(), 2025);
    QTest::mouseClick(v.pager()->nextButton(), Qt::LeftButton);
    EXPECT_EQ(nav.date(), QDate(2026, 3, 1));
    settle();
    QTest::mouseClick(v.pager()->todayButton(), Qt::LeftButton);
    EXPECT_EQ(nav.date(), QDate(2026, 3, 31));
}

// A step builds the page anew from the queue, in the same turn as a repaint the
// step asked for already (the sidebar's, the pager's): the new page is painted
// whole once, not again in the turns after as its widgets' first repaints and
// the old page's deletion come in.
TEST_F(YearViewTest, AStepPaintsThePageOnce)
{
    YearView &v = open();
    struct Count : QObject
    {
        const QWidget *page = nullptr;
        int whole = 0;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (o == page && e->type() == QEvent::Paint) {
                const QRect r = static_cast<QPaintEvent *>(e)->region().boundingRect();
                if (r.height() * 2 > page->height())
                    ++whole;
            }
            return false;
        }
    } count;
    count.page = &v;
    v.installEventFilter(&count);
    for (const int year : {2025, 2024, 2025}) {
        count.whole = 0;
        nav.setDate(QDate(year, 3, 1));
        v.update(QRect(0, 0, 8, 8));
        for (int turn = 0; turn < 4; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_EQ(v.year(), year);
        EXPECT_EQ(count.whole, 1) << year;
    }
}

// A day's text of any length costs the year page what a short one does: the
// pills name the most eaten food and the top topic by the head they show.
TEST_F(YearViewTest, ALongNameCostsThePillsWhatItShows)
{
    const QString words = QStringLiteral("oats milk ").repeated(30'000);
    j.set(QDate(2026, 3, 2), {u"x "_qs + words, words}, u"Lunch\n"_qs + words + u" 300kcal"_qs, words + u"\nSquat 5x5"_qs);
    for (const Layer layer : {Layer::food, Layer::todos}) {
        nav.go(Screen::year, std::nullopt, layer);
        view.reset();
        const qsizetype before = laidOutChars();
        YearView &v = open();
        // The long day is read aside; the page takes it in when it is in.
        j.store.finishReadings();
        QCoreApplication::processEvents();
        v.grab();
        EXPECT_LT(laidOutChars() - before, 100'000) << int(layer);
        if (layer == Layer::food) {
            ASSERT_GT(v.pills()[3]->valueLabel()->text().size(), 100'000); // the whole name is the pill's
        }
    }
}

TEST(YearGrid, ColumnsByWidth)
{
    const struct
    {
        double width;
        int columns;
        double card;
    } cases[] = {
        {1000, 4, (1000 - 3 * 14) / 4.0},
        {820, 4, (820 - 3 * 14) / 4.0},
        {819, 3, (819 - 2 * 14) / 3.0},
        {580, 3, (580 - 2 * 14) / 3.0},
        {579, 2, (579 - 14) / 2.0},
        {320, 2, (320 - 14) / 2.0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(YearGrid::columnsFor(c.width), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(YearGrid::cardWidthFor(c.width), c.card) << c.width;
    }
}
