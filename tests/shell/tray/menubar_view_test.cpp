/*
 * Tests the menu-bar pop-over's Today content. summarizeToday turns a day in the store into rows,
 * a ring tally, a header, and training and food cards, and MenubarView shows that summary as
 * widgets. The TodayTest fixture holds a manual clock, a store, and a settings file in a temporary
 * folder. Tests edit today's Day, notify the store with changed or typed, then read a fresh
 * summary or the view that make builds. make wires the view's callbacks to lists, so showing a
 * screen, dismissing and size reports can be checked afterwards.
 */
#include "core/clock.h"
#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "kit/theme.h"
#include "shell/tray/menubar_view.h"
#include "shell/tray/menubar_view_model.h"
#include "shell/tray/menubar_view_parts.h"
#include "support/printers.h"

#include <QAccessible>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

const QDate today(2025, 6, 16); // a Monday, in the journal's week 24

class TodayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useLanguage(englishLanguage());
        // Hands the manual clock to the animation driver; TearDown takes it back only after the
        // view is gone.
        AnimationDriver::instance().setClock(&clock);
    }
    void TearDown() override
    {
        // The view goes first, while the driver still holds the clock it was built with.
        view.reset();
        AnimationDriver::instance().setClock(nullptr);
    }

    Day &day() { return store.day(today); }
    void rows(std::initializer_list<Item> items)
    {
        day().items = items;
        // Assigning items is followed by changed for the week, the notice the tests use after an
        // edit that adds, removes or ticks rows.
        store.changed(WeekId::of(today));
    }

    // A fresh summary on each call, with the streak passed in rather than worked out from the
    // store.
    TodaySummary summary(int streak = 0) { return summarizeToday(store, *settings, today, streak); }

    // Builds the view 360 wide and as tall as heightForWidth asks, shows it, and lets queued
    // events run so its widgets exist before the test looks.
    MenubarView &make()
    {
        MenubarView::Callbacks c;
        c.showMain = [this](Screen s) { shown << screenName(s); };
        c.dismiss = [this](bool blurred) { dismissed << blurred; };
        c.fit = [this](QSizeF size) { fits << size; };
        // The callbacks append to shown, dismissed and fits, the lists the tests compare against.
        view = std::make_unique<MenubarView>(store, *settings, c, clock);
        view->resize(360, view->heightForWidth(360));
        view->show();
        QApplication::processEvents();
        return *view;
    }

    // Members are built in order: the folder before the settings file made in it, and the clock
    // before the store that takes it. view, declared after them, is destroyed before them.
    QTemporaryDir dir;
    ManualClock clock{QDateTime(today, QTime(9, 0))};
    Store store{QString(), QString(), {}, clock};
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    std::unique_ptr<MenubarView> view;
    QStringList shown;
    QList<bool> dismissed;
    QList<QSizeF> fits;
};

} // namespace

TEST_F(TodayTest, RowsAndRingCountOnlyToDosWithText)
{
    // Whitespace-only and empty items give no row and no count.
    rows({Item("  "), Item("")});
    TodaySummary s = summary();
    EXPECT_TRUE(s.rows.isEmpty());
    EXPECT_EQ(s.done, 0);
    EXPECT_EQ(s.total, 0);

    // A done to-do, a done note, a blank, and an undone nested to-do: three rows, with one done
    // out of two counted.
    rows({Item("buy milk", {.done = true}), Item("idea", {.done = true, .note = true}), Item("  "),
          Item("call mum", {.depth = 1})});
    s = summary();
    ASSERT_EQ(s.rows.size(), 3);
    EXPECT_TRUE(s.rows[0].checked);
    EXPECT_TRUE(s.rows[1].note);
    EXPECT_FALSE(s.rows[1].checked) << "a note is never struck through";
    EXPECT_EQ(s.rows[2].depth, 1);
    // The note is left out of both counts even though it is marked done, so 1 of 2 counts only the
    // two to-dos.
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(s.total, 2);
}


// The summary is made again on every notice; a key in a row of a long day
// leaves the day's tally as it was, and the ring does not count it again.
TEST_F(TodayTest, AKeyInALongDayDoesNotCountItAgain)
{
    // 2001 rows with the first one done, enough that a full recount shows in rowsCounted.
    QList<Item> items{Item("first", {.done = true})};
    for (int i = 0; i < 2000; ++i)
        items << Item("row");
    day().items = items;
    store.changed(WeekId::of(today));
    ASSERT_EQ(summary().total, 2001);

    // rowsCounted is compared before and after. A typed key in row 5 must leave it unchanged,
    // while ticking row 6 and calling changed must raise it.
    const qint64 before = rowsCounted();
    day().items[5].text += u"x"_qs;
    // typed, not changed, is the notice for a key in a row; the summary still shows the new text
    // "rowx".
    store.typed(WeekId::of(today), true);
    const TodaySummary typed = summary();
    EXPECT_EQ(rowsCounted(), before);
    EXPECT_EQ(typed.done, 1);
    EXPECT_EQ(typed.rows[5].text, "rowx");

    day().items[6].done = true;
    store.changed(WeekId::of(today));
    EXPECT_EQ(summary().done, 2);
    EXPECT_GT(rowsCounted(), before);
}
// A long day's rows get their widgets a batch at a time as the list is
// scrolled to them; the list is as tall as all of them from the start, and a
// notice (a row ticked) makes again only as many as were made.
TEST_F(TodayTest, ALongDaysRowsAreMadeAsTheListComesToThem)
{
    QList<Item> items;
    for (int i = 0; i < 1000; ++i)
        items << Item(QStringLiteral("row %1").arg(i));
    day().items = items;
    store.changed(WeekId::of(today));
    MenubarView &v = make();
    // Direct children of the row list are the row widgets made so far.
    const auto rowWidgets = [&] { return v.rowList()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(); };
    // A batch is made on the turn after the scroll that asked, and asks for the next.
    const auto settle = [] {
        // Thirty turns of the loop leave room for each batch to ask for the next; sending deferred
        // deletes removes replaced widgets so they are not counted.
        for (int i = 0; i < 30; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // At most 100 of the 1000 rows have widgets before any scroll.
    EXPECT_LE(rowWidgets(), 100);
    const int tall = v.rowList()->height();
    // Yet the list already has the height of all 1000 rows at over 24 px each, so the scroll bar's
    // range is right from the start.
    EXPECT_GT(tall, 1000 * 24);

    auto *bar = v.findChild<QScrollArea *>()->verticalScrollBar();
    // Halfway down, more than 400 but fewer than 1000 rows are made, and the list's height stays
    // as it was.
    bar->setValue(bar->maximum() / 2);
    settle();
    const qsizetype half = rowWidgets();
    EXPECT_GT(half, 400);
    EXPECT_LT(half, 1000);
    EXPECT_EQ(v.rowList()->height(), tall);

    // Ticking row 3 sends a notice; the view makes again as many row widgets as it had before, not
    // all 1000.
    toggleTodayRow(store, today, day().items[3].id);
    settle();
    EXPECT_EQ(v.summary().done, 1);
    EXPECT_EQ(rowWidgets(), half);

    // At the end of the scroll every row has a widget.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(rowWidgets(), 1000);
    // The last row stands at the list's end.
    const QWidget *last = v.rowList()->findChild<QWidget *>(QStringLiteral("row-%1").arg(day().items.last().id));
    ASSERT_TRUE(last);
    EXPECT_LE(last->geometry().bottom(), tall);
    EXPECT_GE(last->geometry().bottom(), tall - 30);
}

TEST_F(TodayTest, HeaderShowsTheStreakFromOneDay)
{
    // A streak of 0 leaves the streak part out; 1 or more is written as an N-day streak.
    EXPECT_EQ(summary(0).header, "Week 24 · Monday");
    EXPECT_EQ(summary(1).header, "Week 24 · Monday · 1-day streak");
    EXPECT_EQ(summary(12).header, "Week 24 · Monday · 12-day streak");
}

TEST_F(TodayTest, TrainingCard)
{
    struct Case
    {
        const char *training;
        QString body;
        std::optional<QString> subtitle;
        std::optional<double> progress;
    };
    // Empty training shows "Not yet", "Rest" shows "Rest day", and a line break becomes a middle
    // dot. The Squats line yields a subtitle of 2/4 sets and a half bar.
    const Case cases[] = {
        {"", "Not yet", {}, {}},
        {"Rest", "Rest day", {}, {}},
        {"Yoga\n45 min", "Yoga · 45 min", {}, 1.0}, // nothing countable: a full bar
        {"Squats 100kg 5 5 | 5 5", "Leg day", QStringLiteral("2/4 sets"), 0.5},
    };
    for (const Case &c : cases) {
        // training holds the day's raw text; the card is worked out from it on each summary.
        day().training = QString::fromUtf8(c.training);
        const TodayCard card = summary().training;
        // Each case yields exactly one body span.
        ASSERT_EQ(card.body.size(), 1) << c.training;
        EXPECT_EQ(card.body[0].text, c.body) << c.training;
        EXPECT_EQ(card.subtitle, c.subtitle) << c.training;
        EXPECT_EQ(card.progress, c.progress) << c.training;
        EXPECT_EQ(card.title, "TRAINING");
    }
}

TEST_F(TodayTest, FoodCardMeasuresAgainstTheGoal)
{
    // Figures are grouped as the main window groups them, in the UI's language.
    struct Case
    {
        const char *language;
        int kcalGoal;
        int proteinGoal;
        const char *food;
        QString subtitle;
        QString body;
        QColor bar;
    };
    const Case cases[] = {
        {"en", 0, 0, "Lunch\npasta 2420kcal P30 C200 F50", "220 over", "2,420 kcal · P30", palette::mint},
        {"en", 0, 0, "Lunch\npasta 2421kcal", "221 over", "2,421 kcal", palette::coral},
        {"en", 2000, 140, "Lunch\npasta 800kcal P30.4 C90 F10", "1,200 left", "800 kcal · P30/140", palette::mint},
        {"en", 2400, 0, "Lunch\npasta 1370kcal", "1,030 left", "1,370 kcal", palette::mint},
        {"de", 2400, 0, "Lunch\npasta 1370kcal", "noch 1.030", "1.370 kcal", palette::mint},
        {"de", 0, 0, "Lunch\npasta 3420kcal", "1.220 über dem Ziel", "3.420 kcal", palette::coral},
    };
    for (const Case &c : cases) {
        // The language is global, so each case sets its own and the loop ends by putting English
        // back.
        useLanguage(resolveLanguage(QString::fromUtf8(c.language)));
        settings->kcalGoal = c.kcalGoal;
        settings->proteinGoal = c.proteinGoal;
        day().food = QString::fromUtf8(c.food);
        const TodayCard card = summary().food;
        EXPECT_EQ(card.subtitle, c.subtitle) << c.food;
        QString body;
        for (const TodaySpan &span : card.body)
            body += span.text;
        EXPECT_EQ(body, c.body) << c.food;
        EXPECT_EQ(card.bar, c.bar) << c.food;
        EXPECT_TRUE(card.progress) << c.food;
    }
    useLanguage(englishLanguage());
    day().food.clear();
    // With no food the card has no bar and no subtitle.
    const TodayCard empty = summary().food;
    EXPECT_FALSE(empty.progress) << "a white card";
    EXPECT_FALSE(empty.subtitle);
    EXPECT_EQ(empty.body[0].text, "Not yet");
}

TEST_F(TodayTest, TickingAToDoMarksItInTheJournalAndTheRingFollows)
{
    rows({Item("buy milk"), Item("idea", {.note = true})});
    int notified = 0;
    // Counts the store's notices, so the tick can be seen to send exactly one.
    QObject::connect(&store, &Notifier::changed, [&] { ++notified; });
    MenubarView &v = make();
    EXPECT_EQ(v.ring()->accessibleName(), "0 of 1 done");
    // findChildren matches by meta-object, which these plain widgets share.
    QList<TodayCheck *> checks;
    for (QWidget *w : v.rowList()->findChildren<QWidget *>())
        if (auto *check = dynamic_cast<TodayCheck *>(w))
            checks << check;
    ASSERT_EQ(checks.size(), 1) << "the note has a dot, not a box";
    EXPECT_EQ(checks[0]->accessibleName(), "Check buy milk");
    QAccessibleInterface *box = QAccessible::queryAccessibleInterface(checks[0]);
    ASSERT_TRUE(box);
    // The box is exposed to accessibility as a checkable button, unchecked until clicked.
    EXPECT_EQ(box->role(), QAccessible::Button);
    EXPECT_TRUE(box->state().checkable && !box->state().checked);
    // A click ticks the item in the store at once and updates the ring's accessible name.
    QTest::mouseClick(checks[0], Qt::LeftButton);
    EXPECT_TRUE(day().items[0].done);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(v.ring()->accessibleName(), "1 of 1 done");
    EXPECT_TRUE(shown.isEmpty()) << "the box takes its own click";
    // Advancing by kSaveMs lets the store's timed save run; both items, the note included, then
    // have rows in the database.
    clock.advance(Store::kSaveMs);
    EXPECT_EQ(store.db().rows("items", "2025-06-16", "2025-06-16").size(), 2) << "saved like any edit";
}

// By keys: Tab to a row's box, Space ticks it, and the box of the row made
// anew keeps the focus, so the next Space unticks it.
TEST_F(TodayTest, TickingByKeysLeavesTheFocusOnTheRow)
{
    rows({Item("buy milk"), Item("call mum")});
    MenubarView &v = make();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    const auto focusedCheck = [] { return dynamic_cast<TodayCheck *>(QApplication::focusWidget()); };
    // Presses Tab at most ten times, until the focus lands on the second row's box.
    for (int i = 0; i < 10 && !(focusedCheck() && focusedCheck()->accessibleName() == "Check call mum"); ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(focusedCheck());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_TRUE(day().items[1].done);
    // After Space the row is made anew, yet the focus is on a TodayCheck again; the message names
    // whatever took the focus instead.
    ASSERT_TRUE(focusedCheck()) << "the focus went to "
                                << (QApplication::focusWidget() ? typeid(*QApplication::focusWidget()).name() : "nothing");
    EXPECT_TRUE(focusedCheck()->checked() && focusedCheck()->isVisible());
    // The second Space reaches the same row's box and unticks it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_FALSE(day().items[1].done);
}

TEST_F(TodayTest, EscapeDismissesAndClicksOpenTheirPages)
{
    MenubarView &v = make();
    // The view holds the focus once shown, so keys reach it without a click.
    EXPECT_TRUE(v.hasFocus());
    // An ordinary key does nothing; Escape dismisses with false because no blur caused it.
    QTest::keyClick(&v, Qt::Key_A);
    EXPECT_TRUE(dismissed.isEmpty());
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_EQ(dismissed, QList<bool>({false}));

    QTest::mouseClick(v.trainingCard(), Qt::LeftButton);
    QTest::mouseClick(v.foodCard(), Qt::LeftButton);
    // A click on the view outside the cards, at 20,20, opens the week.
    QTest::mouseClick(&v, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(shown, QStringList({"training", "food", "week"}));
}

TEST_F(TodayTest, ReportsItsSizeOnceAndAgainOnlyWhenItChanges)
{
    MenubarView &v = make();
    // make produced a single report, equal to the view's size.
    ASSERT_EQ(fits.size(), 1);
    EXPECT_EQ(fits[0], QSizeF(v.size()));
    // A rebuild with nothing changed keeps the height, so fits stays at one report.
    v.rebuild();
    v.resize(360, v.heightForWidth(360));
    QApplication::processEvents();
    EXPECT_EQ(fits.size(), 1) << "same size, no report";

    // Two rows make the view taller, which gives a second, taller report.
    rows({Item("one"), Item("two")});
    v.resize(360, v.heightForWidth(360));
    QApplication::processEvents();
    ASSERT_EQ(fits.size(), 2);
    EXPECT_GT(fits[1].height(), fits[0].height());

    QList<Item> many;
    for (int i = 0; i < 40; ++i)
        many << Item(QStringLiteral("row %1").arg(i));
    day().items = many;
    store.changed(WeekId::of(today));
    // Forty rows at 360 wide stay under 500 high, because the list's own height is capped and it
    // scrolls.
    EXPECT_LT(v.heightForWidth(360), 500) << "the list scrolls past 240 px";
}
