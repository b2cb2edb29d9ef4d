// Where the focus goes when a person with the keyboard alone presses things:
// it stays on what was pressed when that is built anew, it never walks into a
// page covered by another, a page changed by a key hands it to the new page,
// and it never lands on the window's own keys, where the next Space or Return
// would minimise the window. Every screen, narrow ones too, is walked by keys.
#include "journey.h"

#include "assistant/ui/chat_panel.h"
#include "journal/settings/settings.h"
#include "kit/controls/clickable.h"
#include "kit/controls/step_kit.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/note_field.h"
#include "l10n/l10n.h"
#include "pages/food/food_view.h"
#include "pages/goals/body_step.h"
#include "pages/goals/goals_draft.h"
#include "pages/goals/goals_page.h"
#include "planner/day_picker.h"
#include "planner/month/month_grid.h"
#include "planner/month/month_stats.h"
#include "planner/month/month_view.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_header.h"
#include "planner/week/week_note.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"
#include "planner/year/year_card.h"
#include "planner/year/year_view.h"
#include "settings/onboarding/onboarding.h"
#include "settings/provider_setup.h"
#include "settings/settings_page.h"
#include "settings/settings_page_parts.h"
#include "shell/caption_bar.h"

#include <QLineEdit>
#include <QMenu>
#include <QTextEdit>
#include <QTest>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

constexpr auto withCtrl = Qt::ControlModifier;

class FocusByKeys : public Journey
{
protected:
    // Presses Tab (Ctrl+Tab out of a multi-line field; Shift+Tab going
    // `back`) until the focus is on what `wanted` accepts; false when none of
    // `most` presses found it. A walk may pass the window's own keys.
    bool tabUntil(const std::function<bool(QWidget *)> &wanted, int most = 120, bool back = false)
    {
        for (int i = 0; i < most; ++i) {
            QWidget *f = QApplication::focusWidget();
            if (f && wanted(f)) {
                captionFocused = false;
                return true;
            }
            const bool multiLine = dynamic_cast<RowField *>(f) || dynamic_cast<NoteField *>(f);
            key(Qt::Key_Tab, Qt::KeyboardModifiers((multiLine ? withCtrl : Qt::NoModifier) | (back ? Qt::ShiftModifier : Qt::NoModifier)));
        }
        return false;
    }
    bool tabTo(QWidget *target)
    {
        return tabUntil([target](QWidget *f) { return f == target; });
    }
    bool tabToNamed(const QString &name)
    {
        return tabUntil([&](QWidget *f) { return f->accessibleName() == name && f->isVisible(); });
    }

    // Whether any of the caption bar's keys got the focus since the last walk by Tab.
    void watchCaption()
    {
        QObject::connect(qApp, &QApplication::focusChanged, window(), [this](QWidget *, QWidget *now) {
            if (now && app().captionBar() && app().captionBar()->isAncestorOf(now))
                captionFocused = true;
        });
    }

    // The focus is on a control shown in the page, and never was on the window's keys on its way.
    ::testing::AssertionResult onPage(const char *what)
    {
        QWidget *f = QApplication::focusWidget();
        if (f && f->isVisible() && page()->isAncestorOf(f) && !captionFocused)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << ": the focus is on " << focusName().toStdString()
                                             << (captionFocused ? ", and was on the window's keys" : "");
    }

    bool captionFocused = false;
};

} // namespace

// On "A few things about you", in the first run and in "Work it out": each
// press keeps the focus on the key or card pressed, built anew with the step.
TEST_F(FocusByKeys, TheBodyStepKeepsTheFocusOnWhatWasPressed)
{
    struct Host
    {
        const char *name;
        std::function<BodyStep *()> open;
        std::function<GoalsDraft &()> draft;
    };
    const Host hosts[] = {
        {"first run",
         [this]() -> BodyStep * {
             start(QStringLiteral("en"), true);
             auto *flow = dynamic_cast<Onboarding *>(app().onboarding());
             flow->flow().go(OnboardingStep::body);
             flow->settle();
             settle(100);
             return test::find<BodyStep>(flow->page());
         },
         [this]() -> GoalsDraft & { return dynamic_cast<Onboarding *>(app().onboarding())->flow().draft(); }},
        {"Work it out",
         [this]() -> BodyStep * {
             start();
             key(Qt::Key_Comma, withCtrl);
             if (!tabToNamed(l10n().settingsWorkItOut()))
                 return nullptr;
             key(Qt::Key_Return);
             settle(100);
             GoalsPage *goals = test::find<GoalsPage>(window());
             return goals ? goals->bodyStep() : nullptr;
         },
         [this]() -> GoalsDraft & { return test::find<GoalsPage>(window())->goalsDraft(); }},
    };
    for (const Host &host : hosts) {
        SCOPED_TRACE(host.name);
        BodyStep *body = host.open();
        ASSERT_TRUE(body);
        const Body before = host.draft().body();

        const QString moreAge = l10n().onboardingMore(l10n().goalsAge());
        ASSERT_TRUE(tabToNamed(moreAge)) << focusName().toStdString();
        key(Qt::Key_Space);
        settle(50);
        key(Qt::Key_Space);
        settle(50);
        EXPECT_EQ(host.draft().body().age(), before.age() + 2) << "the second Space pressed the same key";
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), moreAge) << focusName().toStdString();

        const QString lessHeight = l10n().onboardingLess(l10n().goalsHeight());
        ASSERT_TRUE(tabToNamed(lessHeight));
        key(Qt::Key_Space);
        settle(50);
        EXPECT_EQ(host.draft().body().height(), before.height() - 1);
        EXPECT_EQ(QApplication::focusWidget()->accessibleName(), lessHeight) << focusName().toStdString();

        ASSERT_TRUE(tabTo(body->femaleCard()));
        key(Qt::Key_Space);
        settle(50);
        EXPECT_TRUE(host.draft().body().female());
        EXPECT_EQ(QApplication::focusWidget(), body->femaleCard()) << focusName().toStdString();
        root.reset();
    }
}

// "Work it out" covers Settings: Tab goes round its own controls only, and
// leaving gives the focus back to the key that opened it, in view.
TEST_F(FocusByKeys, WorkItOutHoldsTheKeyboardUntilItGivesItBack)
{
    start();
    key(Qt::Key_Comma, withCtrl);
    const QString face = services().settings->ovrinFace;
    ASSERT_TRUE(tabToNamed(l10n().settingsWorkItOut()));
    QWidget *opener = QApplication::focusWidget();
    key(Qt::Key_Return);
    settle(100);
    GoalsPage *goals = test::find<GoalsPage>(window());
    ASSERT_TRUE(goals && goals->isVisible());
    for (int i = 0; i < 40; ++i) {
        key(Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        ASSERT_TRUE(f && goals->isAncestorOf(f)) << "Tab left the page for " << focusName().toStdString();
    }
    key(Qt::Key_Escape);
    settle(100);
    EXPECT_FALSE(test::find<GoalsPage>(window()));
    EXPECT_EQ(QApplication::focusWidget(), opener) << focusName().toStdString();
    EXPECT_FALSE(opener->visibleRegion().isEmpty()) << "the key is scrolled into view";
    EXPECT_EQ(services().settings->ovrinFace, face);
}

// A key that changes the page, from wherever the focus stood on it, hands the
// focus to the new page, or keeps it in the field it was typing in.
TEST_F(FocusByKeys, AChangeOfPageByKeysHandsTheFocusToTheNewPage)
{
    seedToday([](Day &d) { d.items = {Item(QStringLiteral("call the bank"))}; });
    start();
    watchCaption();
    Nav &nav = *services().nav;
    const auto onWeek = [&] {
        key(Qt::Key_T, withCtrl);
        key(Qt::Key_1, withCtrl);
        settle(100);
    };
    const auto toRow = [&] { return tabUntil([](QWidget *f) { return dynamic_cast<RowField *>(f); }); };

    // Today on the pager, then Ctrl+2.
    onWeek();
    ASSERT_TRUE(tabToNamed(l10n().uiPagerToday()));
    key(Qt::Key_2, withCtrl);
    settle(100);
    EXPECT_EQ(nav.screen(), Screen::month);
    EXPECT_TRUE(onPage("Ctrl+2 from Today"));

    // A to-do row, then Ctrl+3.
    onWeek();
    ASSERT_TRUE(toRow());
    key(Qt::Key_3, withCtrl);
    settle(100);
    EXPECT_EQ(nav.screen(), Screen::year);
    EXPECT_TRUE(onPage("Ctrl+3 from a row"));

    // A to-do row, then Ctrl+]: the typing goes on in the next week's day, which has none.
    onWeek();
    ASSERT_TRUE(toRow());
    key(Qt::Key_BracketRight, withCtrl);
    settle(200);
    EXPECT_TRUE(dynamic_cast<RowField *>(QApplication::focusWidget())) << focusName().toStdString();
    type(QStringLiteral("next"));
    settle(200);
    EXPECT_EQ(test::rowTexts(services().store->day(today.addDays(7))), QStringList{"next"});

    // The week note, then Ctrl+[: the typing goes on in last week's note.
    onWeek();
    ASSERT_TRUE(tabTo(pageAs<WeekView>()->note()->field()));
    key(Qt::Key_BracketLeft, withCtrl);
    settle(200);
    EXPECT_EQ(QApplication::focusWidget(), pageAs<WeekView>()->note()->field()) << focusName().toStdString();
    type(QStringLiteral("plan"));
    EXPECT_EQ(services().store->week(WeekId::of(today.addDays(-7))).text, "plan");

    // A Settings field, then Ctrl+1.
    key(Qt::Key_Comma, withCtrl);
    ASSERT_TRUE(tabTo(pageAs<SettingsPage>()->proteinField()->edit()));
    key(Qt::Key_1, withCtrl);
    settle(100);
    EXPECT_EQ(nav.screen(), Screen::week);
    EXPECT_TRUE(onPage("Ctrl+1 from a Settings field"));

    // The week's FOOD card, by Space.
    onWeek();
    QWidget *foodCard = pageAs<WeekView>()->foodCard();
    ASSERT_TRUE(tabUntil([&](QWidget *f) { return f == foodCard; }, 120, true));
    key(Qt::Key_Space);
    settle(100);
    EXPECT_EQ(nav.screen(), Screen::food);
    EXPECT_TRUE(onPage("the FOOD card"));

    // A provider chosen in Settings: the picker's top card, showing it, keeps the focus.
    key(Qt::Key_Comma, withCtrl);
    auto *picker = test::find<ProviderPicker>(page());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(tabUntil([&](QWidget *f) { return dynamic_cast<ProviderCard *>(f) && picker->isAncestorOf(f); }));
    key(Qt::Key_Space);
    settle(300);
    ASSERT_TRUE(tabToNamed(l10n().settingsProviderOpenaiName()));
    key(Qt::Key_Space);
    settle(300);
    EXPECT_EQ(services().settings->provider, Provider::openai);
    QWidget *f = QApplication::focusWidget();
    EXPECT_TRUE(dynamic_cast<ProviderCard *>(f) && f->isVisible() && f->accessibleName() == l10n().settingsProviderOpenaiName())
        << focusName().toStdString();
    EXPECT_FALSE(captionFocused) << "the window's keys never had the focus";
}

// After an action the focus goes to the control that follows from it, never
// to the window: a sheet saved and closed, a language chosen.
TEST_F(FocusByKeys, AfterAnActionTheFocusGoesToWhatFollowsIt)
{
    start();
    watchCaption();

    // A sheet saved, then closed: its key on the page, built anew by the save.
    QWidget *foodCard = pageAs<WeekView>()->foodCard();
    ASSERT_TRUE(tabUntil([&](QWidget *f) { return f == foodCard; }, 120, true));
    key(Qt::Key_Space);
    settle(200);
    auto *food = pageAs<FoodView>();
    ASSERT_TRUE(food);
    ASSERT_TRUE(tabTo(food->quickButton()->press()));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return food->overlay()->isShowing(); }));
    ASSERT_TRUE(test::waitFor([] {
        QWidget *f = QApplication::focusWidget();
        return dynamic_cast<NoteField *>(f) && f->isVisible();
    })) << "the sheet's editor takes the typing";
    type(QStringLiteral("Breakfast: 2 eggs"));
    key(Qt::Key_Tab, withCtrl);
    ASSERT_TRUE(tabToNamed(l10n().foodUpdateMeals()));
    key(Qt::Key_Space);
    settle(300);
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !food->overlay()->isShowing(); }));
    settle(300);
    EXPECT_TRUE(services().store->day(today).food.contains(QStringLiteral("2 eggs")));
    EXPECT_EQ(QApplication::focusWidget(), pageAs<FoodView>()->quickButton()->press()) << focusName().toStdString();
    EXPECT_FALSE(captionFocused) << "the window's keys never had the focus";

    // A language chosen: the picker, in the new language.
    key(Qt::Key_Comma, withCtrl);
    ASSERT_TRUE(tabToNamed(l10n().settingsLanguage()));
    key(Qt::Key_Space);
    settle(100);
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    for (QAction *a : menu->actions())
        if (a->text() == QStringLiteral("Deutsch"))
            menu->setActiveAction(a);
    QTest::keyClick(menu, Qt::Key_Return);
    settle(400);
    ASSERT_EQ(services().settings->language, "de");
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), l10n().settingsLanguage()) << focusName().toStdString();
    EXPECT_TRUE(onPage("a language chosen"));
}

// The window activated again with the focus on the caption's Minimize key,
// as Qt may leave it when what had it went while the window was inactive: the
// typing goes on in the row it was in, a key typed at once included.
TEST_F(FocusByKeys, TypingStaysInItsRowWhenTheWindowComesBack)
{
    start();
    ASSERT_TRUE(tabUntil([](QWidget *f) { return dynamic_cast<RowField *>(f); }));
    type(QStringLiteral("ab"));
    QWidget other;
    other.resize(200, 200);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    app().captionBar()->button(CaptionBar::Button::minimize)->setFocus(Qt::TabFocusReason);
    window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
    settle(100);
    type(QStringLiteral("d"));
    EXPECT_TRUE(dynamic_cast<RowField *>(QApplication::focusWidget())) << focusName().toStdString();
    key(Qt::Key_Escape);
    settle(Store::kSaveMs + 100);
    EXPECT_EQ(test::rowTexts(services().store->day(today)), QStringList{"abcd"});
}

// In a narrow window: the week's title is the button "Choose a day"; the day
// picker's grid is walked by arrows also after its month was changed; the
// month's layer box is a stop the arrows switch.
TEST_F(FocusByKeys, ANarrowWindowIsWalkedByKeys)
{
    start(QStringLiteral("en"), false, {560, 860});
    auto *week = pageAs<WeekView>();
    ASSERT_TRUE(week && week->isCompact());
    QWidget *title = week->compactHeader()->titleButton();
    EXPECT_TRUE(dynamic_cast<Clickable *>(title));
    EXPECT_EQ(title->accessibleName(), l10n().weekChooseDay());
    ASSERT_TRUE(tabTo(title));
    key(Qt::Key_Return);
    settle(300);
    auto *picker = test::find<DayPicker>(window());
    ASSERT_TRUE(picker) << "Return opens the day picker";
    ASSERT_TRUE(tabToNamed(l10n().datePickerNextMonth()));
    key(Qt::Key_Space);
    settle(100);
    ASSERT_TRUE(tabUntil([&](QWidget *f) { return dynamic_cast<MonthGrid *>(f) && picker->isAncestorOf(f); }));
    key(Qt::Key_Right); // from the 1st: the month holds neither the selected day nor today
    key(Qt::Key_Return);
    settle(400);
    const QDate next = QDate(today.year(), today.month(), 1).addMonths(1);
    EXPECT_EQ(services().nav->date(), next.addDays(1));
    EXPECT_FALSE(test::find<DayPicker>(window()));
    EXPECT_EQ(QApplication::focusWidget(), pageAs<WeekView>()->compactHeader()->titleButton())
        << "back on the button that opened it; the focus is on " << focusName().toStdString();

    key(Qt::Key_2, withCtrl);
    settle(100);
    ASSERT_TRUE(tabUntil([](QWidget *f) { return dynamic_cast<LayerStats *>(f); }, 20))
        << "Tab reaches the layer box; the focus is on " << focusName().toStdString();
    key(Qt::Key_Right);
    settle(300);
    EXPECT_EQ(services().nav->layer(), Layer::training);
    EXPECT_TRUE(dynamic_cast<LayerStats *>(QApplication::focusWidget())) << focusName().toStdString();
}

// The chat's message field: Tab goes on to the keys and types nothing.
TEST_F(FocusByKeys, TabLeavesTheChatMessage)
{
    start();
    key(Qt::Key_J, withCtrl);
    settle(800);
    auto *panel = test::find<ChatPanel>(&shell());
    ASSERT_TRUE(panel && panel->field()->hasFocus());
    type(QStringLiteral("hello"));
    key(Qt::Key_Tab);
    EXPECT_EQ(panel->field()->toPlainText(), "hello");
    EXPECT_FALSE(panel->field()->hasFocus());
    EXPECT_TRUE(tabToNamed(l10n().chatCloseEsc()));
    key(Qt::Key_Space);
    EXPECT_FALSE(app().chatOpen());
}

// The year's days: each month a stop of Tab, the arrows walk its days and on
// into the next month, Up from the first week stands on the month's name,
// and Space or Return opens what they stand on.
TEST_F(FocusByKeys, TheYearsDaysAreWalkedByArrows)
{
    start();
    Nav &nav = *services().nav;
    nav.setDate(QDate(2025, 6, 15));
    key(Qt::Key_3, withCtrl);
    settle(200);
    auto *year = pageAs<YearView>();
    ASSERT_TRUE(year);
    ASSERT_TRUE(tabTo(year->card(1)));
    EXPECT_EQ(year->card(1)->keyDay(), 0);
    for (int i = 0; i < 31; ++i)
        key(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), year->card(2)) << "on into February";
    EXPECT_EQ(year->card(2)->keyDay(), 0);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    settle(200);
    EXPECT_EQ(nav.screen(), Screen::week);
    EXPECT_EQ(nav.date(), QDate(2025, 2, 8));

    key(Qt::Key_3, withCtrl);
    settle(200);
    year = pageAs<YearView>();
    ASSERT_TRUE(tabTo(year->card(3)));
    key(Qt::Key_Up);
    EXPECT_EQ(year->card(3)->keyDay(), std::nullopt) << "on the month's name";
    key(Qt::Key_Space);
    settle(200);
    EXPECT_EQ(nav.screen(), Screen::month);
    EXPECT_EQ(nav.date(), QDate(2025, 3, 1));
}
