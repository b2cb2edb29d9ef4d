// A person who never touches the mouse: from the first run to the week page,
// a to-do written and ticked, the food sheet, a goal in Settings and the
// chat, with Tab, arrows, Space, Return and the page shortcuts only.
//
// OVRIN_JOURNEY_SHOTS=DIR keeps a picture of the window at each step.
#include "journey.h"

#include "assistant/ui/chat_button.h"
#include "kit/controls/clickable.h"
#include "kit/controls/step_kit.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/note_field.h"
#include "l10n/l10n.h"
#include "pages/food/food_view.h"
#include "planner/outline/outline.h"
#include "planner/outline/outline_field.h"
#include "planner/week/week_side.h"
#include "planner/week/week_view.h"
#include "settings/onboarding/onboarding.h"
#include "settings/settings_page.h"
#include "settings/settings_page_parts.h"

#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

class KeysOnly : public Journey
{
protected:
    // Presses Tab until the focus is on what `wanted` accepts; false when a
    // whole round of the window found nothing.
    bool tabUntil(const std::function<bool(QWidget *)> &wanted, int most = 80)
    {
        for (int i = 0; i < most; ++i) {
            if (QWidget *f = QApplication::focusWidget(); f && wanted(f))
                return true;
            key(Qt::Key_Tab);
            settle(0);
        }
        return false;
    }

    bool tabTo(QWidget *target)
    {
        return tabUntil([target](QWidget *f) { return f == target; });
    }

    // Tabs to the control named `name` (as a screen reader reads it) and presses it.
    void press(const QString &name, int pressKey = Qt::Key_Return)
    {
        ASSERT_TRUE(tabUntil([&](QWidget *f) { return dynamic_cast<Clickable *>(f) && f->accessibleName() == name; }))
            << "no control " << name.toStdString() << " by Tab; the focus is on " << focusName().toStdString();
        shot(name);
        key(pressKey);
        settle(300);
    }

    void shot(const QString &step)
    {
        const QString folder = qEnvironmentVariable("OVRIN_JOURNEY_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QString name = QStringLiteral("%1-%2-%3").arg(language).arg(++shots, 2, 10, QLatin1Char('0')).arg(step);
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]+")), QStringLiteral("_"));
        window()->grab().save(QDir(folder).filePath(name.left(60) + QStringLiteral(".png")));
    }

    Onboarding *onboarding() const { return dynamic_cast<Onboarding *>(app().onboarding()); }

    QString language = QStringLiteral("en");
    int shots = 0;
};

} // namespace

TEST_F(KeysOnly, FirstRunToAToDoTheFoodSheetAGoalAndTheChat)
{
    const QString only = qEnvironmentVariable("OVRIN_JOURNEY_LANGUAGE");
    if (!only.isEmpty())
        language = only;
    start(language, true);
    ASSERT_TRUE(onboarding());
    Onboarding &flow = *onboarding();

    // The onboarding, each step's keys by Tab; the pick cards by arrows and Space.
    // The first Tab reaches the step's own first key, not the window's buttons.
    key(Qt::Key_Tab);
    settle(0);
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), l10n().onboardingStart()) << focusName().toStdString();
    press(l10n().onboardingStart());
    ASSERT_EQ(flow.flow().step(), OnboardingStep::pick);
    ASSERT_TRUE(tabUntil([](QWidget *f) { return dynamic_cast<PickCard *>(f); }));
    const auto kinds = flow.flow().kinds();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    shot(QStringLiteral("pick"));
    key(Qt::Key_Space); // the third card: food off
    settle(300);
    EXPECT_NE(flow.flow().kinds(), kinds) << "Space on a pick card picks";
    key(Qt::Key_Space);
    settle(300);
    EXPECT_EQ(flow.flow().kinds(), kinds);
    press(l10n().onboardingThese());
    ASSERT_EQ(flow.flow().step(), OnboardingStep::demo);
    press(l10n().onboardingWriteItDown(), Qt::Key_Space);
    press(l10n().onboardingGotIt(), Qt::Key_Enter);
    ASSERT_EQ(flow.flow().step(), OnboardingStep::body);
    press(l10n().goalsNext());
    ASSERT_EQ(flow.flow().step(), OnboardingStep::aim);
    press(l10n().goalsUseThese());
    ASSERT_EQ(flow.flow().step(), OnboardingStep::you);
    press(l10n().onboardingNotNowAvatar());
    ASSERT_EQ(flow.flow().step(), OnboardingStep::account);
    press(l10n().onboardingNotNowAccount());
    ASSERT_EQ(flow.flow().step(), OnboardingStep::done);
    press(l10n().onboardingStartToday());
    settle(400);
    ASSERT_TRUE(app().shell());
    ASSERT_EQ(services().nav->screen(), Screen::week);

    // A to-do: Tab lands in today's rows; Enter ends the row, Ctrl+Enter ticks it.
    auto *week = pageAs<WeekView>();
    ASSERT_TRUE(week);
    ASSERT_TRUE(tabUntil([](QWidget *f) { return dynamic_cast<RowField *>(f); }))
        << "no outline row by Tab; the focus is on " << focusName().toStdString();
    Outline *outline = test::find<Outline>(week);
    ASSERT_TRUE(outline);
    const auto before = outline->state().items().size();
    // Down walks the rows to the one that adds a to-do at the end.
    for (int i = 0; i < 40 && outline->state().focusedId() != OutlineRow::ghostId; ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(outline->state().focusedId(), OutlineRow::ghostId);
    type(QStringLiteral("Call the bank"));
    settle(200);
    shot(QStringLiteral("todo"));
    key(Qt::Key_Return, Qt::ControlModifier);
    settle(300);
    ASSERT_EQ(outline->state().items().size(), before + 1);
    EXPECT_EQ(outline->state().items().back().text, QStringLiteral("Call the bank"));
    EXPECT_TRUE(outline->state().items().back().done) << "Ctrl+Enter ticks the row";

    // Out of the rows with Ctrl+Tab, on to the food card, into the food page.
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(dynamic_cast<RowField *>(QApplication::focusWidget())) << focusName().toStdString();
    ASSERT_TRUE(tabTo(week->foodCard())) << focusName().toStdString();
    shot(QStringLiteral("food-card"));
    key(Qt::Key_Space);
    settle(400);
    ASSERT_EQ(services().nav->screen(), Screen::food);
    auto *food = pageAs<FoodView>();
    ASSERT_TRUE(food);

    // The food sheet: opened by its key, typed in, saved and closed.
    ASSERT_TRUE(tabTo(food->quickButton()->press())) << focusName().toStdString();
    key(Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return food->overlay()->isShowing(); }));
    settle(500);
    ASSERT_TRUE(dynamic_cast<NoteField *>(QApplication::focusWidget()))
        << "the sheet's editor takes the typing; the focus is on " << focusName().toStdString();
    ASSERT_TRUE(test::waitFor([] { return QApplication::focusWidget()->isVisible(); })) << "the sheet has come in";
    type(QStringLiteral("Breakfast: 2 eggs"));
    shot(QStringLiteral("food-sheet"));
    NoteSheet *sheet = food->overlay()->noteSheet();
    ASSERT_TRUE(sheet);
    key(Qt::Key_Tab, Qt::ControlModifier); // out of the editor, on to its keys
    EXPECT_FALSE(dynamic_cast<NoteField *>(QApplication::focusWidget())) << "Ctrl+Tab leaves the editor";
    press(l10n().foodUpdateMeals(), Qt::Key_Space);
    EXPECT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()))
        << "the focus stays on the sheet after its key folds away; it is on " << focusName().toStdString();
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !food->overlay()->isShowing(); })) << focusName().toStdString();
    settle(300);
    EXPECT_TRUE(services().store->day(today).food.contains(QStringLiteral("2 eggs")))
        << services().store->day(today).food.toStdString();

    // A goal in Settings.
    key(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_EQ(services().nav->screen(), Screen::settings);
    auto *settings = pageAs<SettingsPage>();
    ASSERT_TRUE(settings);
    QLineEdit *protein = settings->proteinField()->edit();
    ASSERT_TRUE(tabTo(protein)) << focusName().toStdString();
    key(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("125"));
    key(Qt::Key_Tab);
    settle(600);
    shot(QStringLiteral("goal"));
    EXPECT_EQ(services().settings->proteinGoal, 125);

    // The chat, opened by its key and closed with Escape, the focus back on the key.
    auto *chatKey = test::find<ChatButton>(&shell());
    ASSERT_TRUE(chatKey);
    ASSERT_TRUE(tabTo(chatKey)) << focusName().toStdString();
    key(Qt::Key_Space);
    ASSERT_TRUE(app().chatOpen());
    settle(600);
    shot(QStringLiteral("chat"));
    key(Qt::Key_Escape);
    EXPECT_FALSE(app().chatOpen());
    settle(300);
    EXPECT_EQ(QApplication::focusWidget(), chatKey) << focusName().toStdString();
    key(Qt::Key_J, Qt::ControlModifier);
    EXPECT_TRUE(app().chatOpen()) << "the shortcuts work from the key";
}
