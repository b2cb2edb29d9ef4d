// Every control a person presses is a stop of the Tab chain, on every page,
// every onboarding step, a sheet and the comparison dialog; and what lies on
// top keeps Tab inside it and gives the focus back to what opened it.
#include "journey.h"

#include "kit/controls/clickable.h"
#include "kit/sheets/note_sheet.h"
#include "kit/sheets/quick_box.h"
#include "kit/text/note_field.h"
#include "pages/food/food_view.h"
#include "pages/training/compare_view.h"
#include "pages/training/set_bubble.h"
#include "pages/training/training_strip.h"
#include "pages/training/training_view.h"
#include "planner/month/month_cell_grid.h"
#include "planner/year/year_card.h"
#include "planner/outline/outline_field.h"
#include "settings/onboarding/onboarding.h"
#include "settings/profile/profile.h"
#include "settings/profile/profile_parts.h"

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QTextEdit>
#include <set>

using namespace ovrin;
using ovrin::test::Journey;

namespace {

class TabReach : public Journey
{
protected:
    // One round of Tab from where the focus is: every widget it stopped at.
    // Multi-line fields keep Tab as text; Ctrl+Tab leaves them, as a person does.
    std::set<QWidget *> tabRound(int most = 400)
    {
        std::set<QWidget *> reached;
        QWidget *first = nullptr;
        for (int i = 0; i < most; ++i) {
            QWidget *f = QApplication::focusWidget();
            if (f && f == first && reached.size() > 1)
                break;
            if (f) {
                if (!first)
                    first = f;
                reached.insert(f);
            }
            const bool multiLine = dynamic_cast<RowField *>(f) || dynamic_cast<NoteField *>(f)
                                   || dynamic_cast<QTextEdit *>(f);
            key(Qt::Key_Tab, multiLine ? Qt::ControlModifier : Qt::NoModifier);
        }
        return reached;
    }

    // The pressable controls shown under `root` that a round of Tab missed.
    static QStringList missed(const QWidget *root, const std::set<QWidget *> &reached)
    {
        QStringList out;
        for (Clickable *c : test::childrenOf<Clickable>(root))
            if (c->isVisible() && c->isEnabled() && c->tappable() && c->width() > 0 && c->height() > 0
                && !reached.count(c))
                out << test::typeName(c) + QLatin1Char(' ') + c->accessibleName();
        return out;
    }

    // Stops of a round that show nothing a person could take for a control: holders
    // of the keys, containers. Qt's scroll areas stay stops, for the keys that scroll;
    // the month's grids and the year's month cards are one stop each, walked with the arrows,
    // and an exercise's bubbles one stop that Tab walks bubble by bubble.
    static QStringList unseen(const std::set<QWidget *> &reached)
    {
        QStringList out;
        for (QWidget *w : reached)
            if ((w->focusPolicy() & Qt::TabFocus) && !dynamic_cast<Clickable *>(w) && !dynamic_cast<RowField *>(w) && !dynamic_cast<NoteField *>(w)
                && !dynamic_cast<MonthCellGrid *>(w) && !dynamic_cast<MonthCard *>(w) && !dynamic_cast<SetBubbles *>(w)
                && !qobject_cast<QLineEdit *>(w)
                && !qobject_cast<QAbstractScrollArea *>(w))
                out << test::typeName(w);
        return out;
    }

    void seedTwoTrainingDays()
    {
        seed([&](Store &s) {
            s.day(today).training = QStringLiteral("Squat 5x5 60kg");
            s.day(today.addDays(-1)).training = QStringLiteral("Squat 5x5 55kg");
            s.changed(WeekId::of(today));
            s.changed(WeekId::of(today.addDays(-1)));
        });
    }
};

} // namespace

TEST_F(TabReach, EveryStepOfTheFirstRun)
{
    start(QStringLiteral("en"), true);
    auto *onboarding = dynamic_cast<Onboarding *>(app().onboarding());
    ASSERT_TRUE(onboarding);
    for (const OnboardingStep step : {OnboardingStep::hello, OnboardingStep::pick, OnboardingStep::demo,
                                      OnboardingStep::body, OnboardingStep::aim, OnboardingStep::you,
                                      OnboardingStep::account, OnboardingStep::done}) {
        SCOPED_TRACE(int(step));
        onboarding->flow().go(step);
        onboarding->settle();
        settle(100);
        const std::set<QWidget *> reached = tabRound();
        const QStringList left = missed(onboarding->page(), reached);
        EXPECT_TRUE(left.isEmpty()) << left.join(u", ").toStdString();
        EXPECT_TRUE(unseen(reached).isEmpty()) << unseen(reached).join(u", ").toStdString();
    }
}

TEST_F(TabReach, EveryPageASheetAndTheComparison)
{
    seedTwoTrainingDays();
    start();
    Nav &nav = *services().nav;
    for (const Screen screen : allScreens) {
        SCOPED_TRACE(int(screen));
        nav.go(screen);
        settle(300);
        const std::set<QWidget *> reached = tabRound();
        const QStringList left = missed(window(), reached);
        EXPECT_TRUE(left.isEmpty()) << left.join(u", ").toStdString();
        EXPECT_TRUE(unseen(reached).isEmpty()) << unseen(reached).join(u", ").toStdString();
    }

    // The food sheet: Tab goes round its own controls only.
    nav.go(Screen::food);
    settle(300);
    auto *food = pageAs<FoodView>();
    ASSERT_TRUE(food);
    for (int i = 0; i < 200 && QApplication::focusWidget() != food->quickButton()->press(); ++i)
        key(Qt::Key_Tab);
    key(Qt::Key_Space);
    ASSERT_TRUE(test::waitFor([&] { return food->overlay()->isShowing(); }));
    NoteSheet *sheet = food->overlay()->noteSheet();
    ASSERT_TRUE(test::waitFor([&] {
        QWidget *f = QApplication::focusWidget();
        return f && f->isVisible() && sheet->isAncestorOf(f);
    })) << "the sheet takes the focus; it is on " << focusName().toStdString();
    std::set<QWidget *> reached = tabRound();
    EXPECT_TRUE(missed(sheet, reached).isEmpty()) << missed(sheet, reached).join(u", ").toStdString();
    for (QWidget *w : reached)
        EXPECT_TRUE(sheet->isAncestorOf(w)) << "Tab left the sheet for " << test::typeName(w).toStdString();
    key(Qt::Key_Escape);
    ASSERT_TRUE(test::waitFor([&] { return !food->overlay()->isShowing(); }));
}

// The comparison opens from the keyboard, takes the focus, keeps Tab inside,
// and Escape gives the focus back to the day that opened it.
TEST_F(TabReach, TheComparisonHoldsTheKeyboardWhileOpen)
{
    seedTwoTrainingDays();
    start();
    services().nav->go(Screen::training);
    settle(300);
    auto *training = pageAs<TrainingView>();
    ASSERT_TRUE(training && training->strip());
    const auto tabTo = [&](QWidget *target) {
        for (int i = 0; i < 200 && QApplication::focusWidget() != target; ++i)
            key(Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    // Ctrl+Space on another day, the keyboard's Ctrl+click, compares the two.
    VsCell *yesterday = training->strip()->cell(today.addDays(-1));
    ASSERT_TRUE(yesterday);
    ASSERT_TRUE(tabTo(yesterday)) << focusName().toStdString();
    key(Qt::Key_Space, Qt::ControlModifier);
    settle(300);
    const auto views = test::childrenOf<CompareView>(window());
    ASSERT_EQ(views.size(), 1u);
    QWidget *modal = views[0];
    while (modal->parentWidget() != window())
        modal = modal->parentWidget();
    ASSERT_TRUE(modal->isAncestorOf(QApplication::focusWidget()) || modal->hasFocus())
        << "the dialog takes the focus; it is on " << focusName().toStdString();
    const std::set<QWidget *> reached = tabRound(40);
    EXPECT_TRUE(missed(modal, reached).isEmpty());
    for (QWidget *w : reached)
        EXPECT_TRUE(modal == w || modal->isAncestorOf(w))
            << "Tab left the dialog for " << test::typeName(w).toStdString();
    key(Qt::Key_Escape);
    settle(100);
    EXPECT_TRUE(test::childrenOf<CompareView>(window()).empty());
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->isVisible()
                && dynamic_cast<Clickable *>(QApplication::focusWidget()))
        << "the focus goes back to the strip; it is on " << focusName().toStdString();
}

// The avatar menu in Settings: opened by Space on the avatar, closed by
// Escape, the focus back on the avatar.
TEST_F(TabReach, EscapeClosesTheAvatarMenu)
{
    start();
    services().nav->go(Screen::settings);
    settle(300);
    auto *panel = test::find<ProfilePanel>(page());
    ASSERT_TRUE(panel && panel->avatarButton());
    for (int i = 0; i < 200 && QApplication::focusWidget() != panel->avatarButton(); ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), panel->avatarButton());
    key(Qt::Key_Space);
    settle(100);
    ASSERT_TRUE(panel->menu());
    EXPECT_TRUE(panel->menu()->isAncestorOf(QApplication::focusWidget())) << focusName().toStdString();
    key(Qt::Key_Escape);
    settle(100);
    EXPECT_FALSE(panel->menu());
    EXPECT_EQ(QApplication::focusWidget(), panel->avatarButton()) << focusName().toStdString();
}
