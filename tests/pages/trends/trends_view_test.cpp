#include "pages/trends/trends_view.h"

#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/controls/pager.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "kit/wrap.h"
#include "l10n/l10n.h"
#include "pages/trends/trend_done.h"
#include "pages/trends/trend_food.h"
#include "pages/trends/trend_topics.h"
#include "pages/trends/trend_training.h"
#include "support/image_bytes.h"
#include "support/page_test.h"
#include "support/still_layers.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QPaintEvent>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

// Wednesday 11 March 2026.
const QDate today(2026, 3, 11);
const QDate thisMonday(2026, 3, 9);

struct Fixture
{
    QTemporaryDir dir;
    ManualClock clock{QDateTime(today, QTime(10, 0))};
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    Nav nav{clock, {Screen::trends, today, {}}, [](const QString &) {}};
    SyncLink sync;
    ShellContext context{store, *settings, nav, sync};

    Fixture() { useLanguage(englishLanguage()); }

    // A day about to be changed, as screens tell the Store of their edits.
    Day &day(int weeksBack, int weekday)
    {
        const QDate date = thisMonday.addDays(-7 * weeksBack + weekday);
        store.changed(WeekId::of(date));
        return store.day(date);
    }

    std::unique_ptr<TrendsView> open(int width)
    {
        auto view = std::make_unique<TrendsView>(context);
        // As the shell does while the page is shown.
        TrendsView *v = view.get();
        QObject::connect(&nav, &Notifier::changed, v, [v] { v->rebuild(); });
        QObject::connect(&store, &Notifier::changed, v, [v] { v->rebuild(); });
        view->resize(width, 3000);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }
};

QStringList tileValues(Wrap *tiles)
{
    QStringList out;
    for (QWidget *w : tiles->items())
        out << static_cast<TrendTile *>(w)->value() + QLatin1Char('|') + static_cast<TrendTile *>(w)->caption();
    return out;
}


void click(Press *key)
{
    QTest::mouseClick(key, Qt::LeftButton, {}, key->faceRect().center().toPoint());
    QCoreApplication::processEvents();
}

} // namespace

TEST(TrendsView, FollowsTheSelectedDateAndLeavesForTheTappedDay)
{
    Fixture f;
    f.day(0, 0).training = QStringLiteral("Squat 5x5");
    f.day(0, 1).training = QStringLiteral("Rest");
    auto view = f.open(1100);
    ASSERT_FALSE(view->isCompact());
    ASSERT_TRUE(view->pager());
    EXPECT_FALSE(view->backButton());
    // The start, in the year before, carries its year.
    EXPECT_EQ(view->subtitle()->text(), l10n().trendsSubNow(dayMonthYearShort(QDate(2025, 12, 22))));

    TrainingGrid *grid = view->training()->grid();
    const auto spotOf = [grid](int week, int weekday) { return grid->spotAt(grid->cell(week, weekday).center()); };
    EXPECT_TRUE(spotOf(11, 2)->tap);  // today
    EXPECT_FALSE(spotOf(11, 3)->tap); // tomorrow
    EXPECT_TRUE(spotOf(11, 3)->tip.endsWith(l10n().trendsDayToCome()));
    EXPECT_TRUE(spotOf(11, 1)->tip.endsWith(l10n().trendsDayRest()));

    click(view->pager()->nextButton());
    EXPECT_EQ(f.nav.date(), today.addDays(84));
    EXPECT_EQ(view->subtitle()->text(),
              l10n().trendsSubRange(dayMonthShort(QDate(2026, 3, 16)), dayMonthShort(QDate(2026, 6, 7))));
    for (int week = 0; week < 12; ++week)
        EXPECT_FALSE(spotOf(week, 6)->tap);
    click(view->pager()->todayButton());
    EXPECT_EQ(f.nav.date(), today);

    // A tap on this week's Monday opens the training page on it.
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cell(11, 0).center().toPoint());
    EXPECT_EQ(f.nav.screen(), Screen::training);
    EXPECT_EQ(f.nav.date(), thisMonday);
}

TEST(TrendsView, EmptyJournalShowsTheEmptyTextsAndTheTrainingCard)
{
    Fixture f;
    auto view = f.open(500);
    EXPECT_TRUE(view->isCompact());
    EXPECT_FALSE(view->pager());
    EXPECT_TRUE(view->backButton());
    EXPECT_FALSE(view->done()->emptyText()->isHidden());
    EXPECT_TRUE(view->done()->chart()->isHidden());
    // The hidden parts take no room.
    EXPECT_LT(view->done()->heightForWidth(400), 2 * view->done()->emptyText()->heightForWidth(400));
    EXPECT_FALSE(view->food()->emptyText()->isHidden());
    EXPECT_FALSE(view->topics()->emptyText()->isHidden());
    EXPECT_EQ(tileValues(view->training()->tiles()),
              (QStringList{"0|" + l10n().trendsDaysTrained(0), "0|" + l10n().trendsDaysAWeek()}));
}

TEST(TrendsView, DoneCardTilesAndBars)
{
    Fixture f;
    // Planned but never done: the newest week is the best, at 0.
    for (int k = 0; k < 3; ++k)
        f.day(4, k).items = {Item(QStringLiteral("task"))};
    auto view = f.open(1100);
    const QStringList none = tileValues(view->done()->tiles());
    ASSERT_EQ(none.size(), 3);
    EXPECT_EQ(none[2], l10n().trendsWeekNum(WeekId::of(thisMonday).week) + "|" + l10n().trendsBestWeek(0));

    // 1 of 3 done in week 7, and 30 of 40 in the newest.
    f.day(4, 0).items[0].done = true;
    for (int k = 0; k < 40; ++k)
        f.day(0, k % 7).items.append(Item(QStringLiteral("t%1").arg(k), {.done = k < 30}));
    f.store.changed(WeekId::of(thisMonday));
    view->rebuild();
    QCoreApplication::processEvents();
    DoneChart *chart = view->done()->chart();
    EXPECT_EQ(tileValues(view->done()->tiles())[1], "72%|" + l10n().trendsOfPlanned(43));
    EXPECT_DOUBLE_EQ(chart->doneBar(11).height(), 30.0 / 40 * DoneChart::scale);
    EXPECT_DOUBLE_EQ(chart->plannedBox(11).height(), DoneChart::scale);
    EXPECT_DOUBLE_EQ(chart->doneBar(7).height(), 8); // never thinner than 8
    EXPECT_TRUE(chart->doneBar(6).isNull());
}

// While the done bars move, the rest of the chart and what lies beneath it are
// copied from a layer drawn once per motion: every frame must look as the live
// paint does, also when the weeks change mid-motion, and at rest.
TEST(TrendsView, MovingDoneBarsLookAsPaintedLive)
{
    Fixture f;
    const test::MotionClock driven(f.clock);
    for (int k = 0; k < 12; ++k)
        f.day(k % 5, k % 7).items = {Item(QStringLiteral("task %1").arg(k), {.done = k % 2 == 0}),
                                     Item(QStringLiteral("more"))};
    for (int k = 0; k < 20; ++k)
        f.day(6, k % 7).items.append(Item(QStringLiteral("done %1").arg(k), {.done = true}));
    {
        auto view = f.open(1100);
        const auto sameAsLive = [&view](const char *when) {
            const auto [layered, live] = test::layeredAndLive(view.get());
            EXPECT_TRUE(layered == live) << when;
        };
        const auto finish = [&f](int weeksBack, int weekday) {
            for (Item &item : f.day(weeksBack, weekday).items)
                item.done = true;
            f.store.changed(WeekId::of(thisMonday.addDays(-7 * weeksBack)));
            QCoreApplication::processEvents();
        };
        finish(0, 0);
        for (int step : {30, 60, 60}) {
            f.clock.advance(step);
            sameAsLive("mid-motion");
        }
        finish(1, 1);
        f.clock.advance(40);
        sameAsLive("after a change mid-motion");
        // The full week cut to two to-dos, one done: its bar falls past the new label.
        for (int k = 0; k < 7; ++k)
            f.day(6, k).items.clear();
        f.day(6, 0).items = {Item(QStringLiteral("kept"), {.done = true}), Item(QStringLiteral("left"))};
        f.store.changed(WeekId::of(thisMonday.addDays(-42)));
        QCoreApplication::processEvents();
        for (int step : {20, 40}) {
            f.clock.advance(step);
            sameAsLive("while a bar falls");
        }
        f.nav.setDate(today.addDays(-7)); // a step back: every bar moves
        QCoreApplication::processEvents();
        f.clock.advance(50);
        sameAsLive("mid-step");
        f.clock.advance(1000);
        sameAsLive("at rest");
    }
}

// On screen, where each frame of a step repaints only the columns whose bar moved,
// every frame must be what it is without layers. (A figure shrunk to fit its column
// may come out of the layer with an edge pixel a few levels apart.)
TEST(TrendsView, StepFramesOnScreenLookAsPaintedLive)
{
    Fixture f;
    const test::MotionClock driven(f.clock);
    for (int w = 0; w < 24; ++w)
        for (int k = 0; k <= w % 7; ++k)
            f.day(w, k).items = {Item(QStringLiteral("task"), {.done = (w + k) % 4 != 0}), Item(QStringLiteral("more"))};
    const auto run = [&f](bool layered) {
        const test::StillLayersUsed used(layered);
        f.nav.setDate(today);
        auto view = f.open(1100);
        f.clock.advance(2000);
        std::vector<QImage> shots;
        const auto shot = [&] {
            QCoreApplication::processEvents();
            const QWidget *chart = view->done()->chart();
            shots.push_back(view->screen()->grabWindow(view->winId())
                                .toImage()
                                .copy(QRect(chart->mapTo(view.get(), QPoint()), chart->size())));
        };
        struct Painted : QObject
        {
            std::vector<QRect> rects;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    rects.push_back(static_cast<QPaintEvent *>(e)->region().boundingRect());
                return false;
            }
        } painted;
        f.nav.setDate(today.addDays(-84)); // a step back: every bar moves
        for (int step : {16, 16, 32, 64, 1000}) {
            painted.rects.clear();
            if (shots.size() == 2) // once the layer is up: frames in the motion's midst
                view->done()->chart()->installEventFilter(&painted);
            f.clock.advance(step);
            shot();
            view->done()->chart()->removeEventFilter(&painted);
            // Such a frame repaints the band each bar's top moved through, not whole columns.
            for (const QRect &r : painted.rects) {
                if (layered) {
                    EXPECT_LT(r.height(), DoneChart::chartHeight / 2) << "frame " << shots.size() / 2;
                }
            }
        }
        return shots;
    };
    const std::vector<QImage> layered = run(true), live = run(false);
    ASSERT_EQ(layered.size(), live.size());
    for (size_t i = 0; i < layered.size(); ++i)
        EXPECT_LE(test::largestDifference(layered[i], live[i]), 8) << "frame " << i;
}

// A repaint of a thin band, as each frame of the bars' motion is, draws the bar
// under it only a little below the band, and no other bar, with the same pixels
// as a repaint of the whole chart.
TEST(TrendsView, ThinBandRepaintsDrawTheBarUnderItOnly)
{
    Fixture f;
    const test::MotionClock driven(f.clock);
    for (int w = 0; w < 12; ++w)
        for (int k = 0; k < 7; ++k)
            f.day(w, k).items = {Item(QStringLiteral("task"), {.done = w % 3 != 1 || k < 2}),
                                 Item(QStringLiteral("more"), {.done = w % 3 == 0})};
    f.day(3, 0).items.append(Item(QStringLiteral("extra"), {.done = true})); // the tallest bar
    auto view = f.open(1100);
    f.clock.advance(2000);
    QCoreApplication::processEvents();
    DoneChart *chart = view->done()->chart();
    int tallest = 0;
    for (int i = 1; i < 12; ++i)
        if (chart->doneBar(i).height() > chart->doneBar(tallest).height())
            tallest = i;
    ASSERT_DOUBLE_EQ(chart->doneBar(tallest).height(), DoneChart::scale);
    // The bar shrinks a little; a band across its middle stays within it.
    f.day(3, 0).items[0].done = false;
    f.store.changed(WeekId::of(thisMonday.addDays(-21)));
    f.clock.advance(100);
    QCoreApplication::processEvents();
    const QRectF bar = chart->doneBar(tallest);
    ASSERT_LT(bar.height(), DoneChart::scale);
    const QRect band = QRectF(bar.left(), DoneChart::chartHeight - 110, bar.width(), 8).toAlignedRect();
    const auto onScreen = [&] {
        return view->screen()->grabWindow(view->winId()).toImage().copy(
            QRect(chart->mapTo(view.get(), QPoint()), chart->size()));
    };
    chart->repaint();
    const QImage whole = onScreen();
    const double before = chart->barsDrawn();
    chart->repaint(band);
    EXPECT_LT(chart->barsDrawn() - before, DoneChart::scale / 2);
    EXPECT_TRUE(onScreen() == whole);
}

TEST(TrendsView, FoodCardMeasuresAgainstTheGoal)
{
    Fixture f;
    f.settings->kcalGoal = 2000;
    f.settings->proteinGoal = 100;
    f.day(0, 0).food = QStringLiteral("Lunch\nrice 2000kcal P120 C1 F1");
    f.day(1, 0).food = QStringLiteral("Lunch\nrice 500kcal");
    f.day(1, 1).food = QStringLiteral("Lunch\nsoup 500kcal");
    f.day(2, 3).food = QStringLiteral("Lunch\napple"); // a meal, no figures
    for (int width : {1100, 500}) {
        auto view = f.open(width);
        const bool compact = width < 600;
        KcalChart *chart = view->food()->chart();
        EXPECT_EQ(chart->offsetLabel(11), QStringLiteral("±0"));
        EXPECT_DOUBLE_EQ(chart->bar(11).height(), 6);
        EXPECT_DOUBLE_EQ(chart->bar(11).top(), KcalChart::goalY);
        EXPECT_EQ(chart->offsetLabel(10), compact ? QStringLiteral("−1.5k") : QStringLiteral("−1,500"));
        EXPECT_EQ(chart->dots(10).size(), 2u);
        EXPECT_LT(chart->dots(10)[0].x(), chart->dots(10)[1].x());
        EXPECT_DOUBLE_EQ(chart->dots(11)[0].x(), chart->bar(11).center().x());
        EXPECT_EQ(chart->offsetLabel(9), QString());

        // A week with a meal but no figures: no bar, yet its column opens the food page.
        const auto *spot = chart->spotAt(QPointF(chart->bar(11).center().x() - (chart->bar(11).center().x() -
                                                                                  chart->bar(10).center().x()) * 2,
                                                 10));
        ASSERT_TRUE(spot);
        EXPECT_TRUE(spot->tap);
        EXPECT_TRUE(spot->tip.endsWith(l10n().trendsNoFoodWeek()));
        EXPECT_TRUE(view->food()->rings()->look(11).reached);
        EXPECT_TRUE(view->food()->rings()->look(10).empty);
        EXPECT_EQ(view->food()->proteinHeading()->text(), l10n().trendsProteinRing(100));
    }
}

TEST(TrendsView, TopicsCardCountsDays)
{
    Fixture f;
    for (int k = 0; k < 7; ++k)
        f.day(0, k).items = {Item(QStringLiteral("Gym"))};
    f.day(3, 2).items = {Item(QStringLiteral("gym")), Item(QStringLiteral("<b>Read</b>"))};
    auto view = f.open(1100);
    TopicsChart *chart = view->topics()->chart();
    EXPECT_EQ(chart->days(0, 11), 7);
    EXPECT_EQ(chart->total(0), 8);
    EXPECT_EQ(chart->total(1), 1);
    EXPECT_GT(chart->bubble(0, 11).width(), chart->bubble(0, 8).width());
    EXPECT_EQ(chart->bubble(0, 0).width(), 4); // no day: a dot
    // Journal text in a tooltip is shown as it was typed.
    EXPECT_EQ(trend::plainTip(QStringLiteral("<b>Read</b>")),
              QStringLiteral("<p style='white-space:pre'>&lt;b&gt;Read&lt;/b&gt;</p>"));
}
