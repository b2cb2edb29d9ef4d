/*
 * Exercises the two goal steps and the GoalsPage that hosts them, through real clicks and key
 * presses in English. BodyStep and AimStep edit one shared GoalsDraft, and GoalsCard shows its
 * targets. NumberRow fields and their less and more keys push numbers into the draft, which clamps
 * them. GoalsPage moves from the body step to the aim step with its main key and goes back on
 * Escape. It reports through its callback whether it saved. A save that cannot write leaves the
 * settings and the draft as they were and shows a failure label.
 */
#include "pages/goals/goals_page.h"

#include "journal/settings/settings.h"
#include "kit/controls/press.h"
#include "kit/controls/step_kit.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "kit/theme.h"
#include "l10n/l10n.h"
#include "pages/goals/aim_step.h"
#include "pages/goals/body_step.h"
#include "pages/goals/goals_card.h"
#include "pages/goals/goals_draft.h"
#include "pages/goals/number_row.h"
#include "shell/caption_bar.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;

namespace {

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath(QStringLiteral("settings.json")));
    // English is set so that texts can be compared with l10n() strings and number().
    Fixture() { useLanguage(englishLanguage()); }
};

void click(QWidget *w, QPoint at = {})
{
    // With no point given the click lands at the widget's centre.
    if (at.isNull())
        at = w->rect().center();
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    // Running the event loop lets the updates a click queues land before anything is checked.
    QCoreApplication::processEvents();
}

void click(Press *key)
{
    // Press keys are clicked at the centre of their drawn face instead of the widget's rectangle.
    click(key, key->faceRect().center().toPoint());
}

bool live(Press *key)
{
    // A key counts as live only when filled pale orange; any other fill marks a key at its bound.
    return key->fill() == palette::paleOrange;
}

// A step shown in an active window, so that its fields can take focus.
template <typename Step> std::unique_ptr<Step> shown(GoalsDraft &draft)
{
    auto step = std::make_unique<Step>(draft);
    step->resize(480, 900);
    step->show();
    QApplication::setActiveWindow(step.get());
    QCoreApplication::processEvents();
    return step;
}

} // namespace

TEST(GoalsSteps, NumberRowsFollowTheTypingAndCommitTheStoredNumber)
{
    Fixture f;
    GoalsDraft draft(*f.settings);
    draft.setExact(true);
    auto step = shown<AimStep>(draft);
    ASSERT_TRUE(step->showsExact());
    NumberRow *kcal = step->kcalRow();
    // Exact mode starts the field at the computed 2200.
    EXPECT_EQ(kcal->field()->text(), QStringLiteral("2200"));

    kcal->field()->setFocus();
    ASSERT_TRUE(kcal->field()->hasFocus());
    kcal->field()->selectAll();
    // After selectAll, typing "12" already reaches the draft, which clamps it to 800; the card
    // shows 800 while the field still shows the raw "12".
    QTest::keyClicks(kcal->field(), QStringLiteral("12"));
    EXPECT_EQ(draft.kcal(), 800);
    EXPECT_EQ(step->card()->kcalText(), number(800));
    EXPECT_EQ(kcal->field()->text(), QStringLiteral("12"));
    // Return commits: the field is rewritten to the stored 800 and gives up focus.
    QTest::keyClick(kcal->field(), Qt::Key_Return);
    EXPECT_EQ(kcal->field()->text(), QStringLiteral("800"));
    EXPECT_FALSE(kcal->field()->hasFocus());

    // Nothing that reads as a number: the draft keeps its number and the field shows it.
    kcal->field()->setFocus();
    kcal->field()->selectAll();
    QTest::keyClick(kcal->field(), Qt::Key_Backspace);
    QTest::keyClick(kcal->field(), Qt::Key_Return);
    EXPECT_EQ(draft.kcal(), 800);
    EXPECT_EQ(kcal->field()->text(), QStringLiteral("800"));

    // Letters never get in, and no more than four digits.
    kcal->field()->setFocus();
    kcal->field()->selectAll();
    QTest::keyClicks(kcal->field(), QStringLiteral("1a23456"));
    EXPECT_EQ(kcal->field()->text(), QStringLiteral("1234"));
    // Return commits 1234, which lies inside the bounds.
    QTest::keyClick(kcal->field(), Qt::Key_Return);

    // The keys are always live; the draft holds the bounds.
    draft.setNumbers(800, 400);
    click(kcal->lessKey());
    EXPECT_EQ(draft.kcal(), 800);
    click(step->proteinRow()->moreKey());
    EXPECT_EQ(draft.protein(), 400);
    // One step of the kcal key is 50: 800 becomes 850, and the field follows.
    click(kcal->moreKey());
    EXPECT_EQ(draft.kcal(), 850);
    EXPECT_EQ(kcal->field()->text(), QStringLiteral("850"));
}

TEST(GoalsSteps, BodyStepKeepsItsBoundsAndFeedsTheCard)
{
    Fixture f;
    // Age 14 and weight 210 sit on their bounds, so age's less key and weight's more key are drawn
    // not live.
    f.settings->body = Body(false, 14, 170, 210, 1, Aim::keep);
    GoalsDraft draft(*f.settings);
    auto step = shown<BodyStep>(draft);
    EXPECT_FALSE(live(step->ageRow()->lessKey()));
    EXPECT_TRUE(live(step->ageRow()->moreKey()));
    EXPECT_TRUE(live(step->weightRow()->lessKey()));
    EXPECT_FALSE(live(step->weightRow()->moreKey()));
    // A weight step is 1: 210 becomes 209.
    click(step->weightRow()->lessKey());
    EXPECT_EQ(draft.body().weight(), 209);

    // Age 90 is the upper bound, so now only age's less key is live.
    draft.setBody(draft.body().copyWith({.age = 90, .weight = 70}));
    // The keys are checked only after the event loop has let the step redraw them.
    QCoreApplication::processEvents();
    EXPECT_TRUE(live(step->ageRow()->lessKey()));
    EXPECT_FALSE(live(step->ageRow()->moreKey()));

    draft.setBody(draft.body().copyWith({.age = 30}));
    // Male, aged 30 and keeping weight gives 2200 again.
    EXPECT_EQ(draft.kcalGoal(), 2200);
    QCoreApplication::processEvents();
    // Choosing the female card flips the body, and a fresh GoalsCard shows the lower 2000.
    click(step->femaleCard());
    EXPECT_TRUE(draft.body().female());
    EXPECT_EQ(GoalsCard(draft).kcalText(), number(2000));
    EXPECT_TRUE(step->femaleCard()->selected());
}

TEST(GoalsSteps, AimStepSwitchesToTypedNumbersAtTheComputedTargets)
{
    Fixture f;
    GoalsDraft draft(*f.settings);
    auto step = shown<AimStep>(draft);
    ASSERT_EQ(step->activityCards().size(), 4u);
    click(step->aimCards()[0]);
    EXPECT_EQ(draft.body().aim(), Aim::lose);
    EXPECT_EQ(step->card()->kcalText(), number(1900));
    // Losing at 1900 kcal gives 214 g of carbs on the card.
    EXPECT_EQ(step->card()->carbsText(), l10n().goalsCarbs(214));
    // The fourth activity card sets activity 3.
    click(step->activityCards()[3]);
    EXPECT_EQ(draft.body().activity(), 3);
    EXPECT_TRUE(step->activityCards()[3]->selected());

    // Switching to exact mode turns the step into number rows starting at the body's kcal and
    // changes the card's eyebrow.
    draft.setExact(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(step->showsExact());
    EXPECT_EQ(step->kcalRow()->value(), draft.body().kcal());
    EXPECT_EQ(step->card()->eyebrowText(), l10n().goalsYourDay());
}

TEST(GoalsPage, BackLeavesWithoutSaving)
{
    Fixture f;
    std::optional<bool> result;
    QWidget window;
    window.resize(900, 800);
    window.show();
    // GoalsPage::open places the page inside the given window.
    GoalsPage *page = GoalsPage::open(&window, *f.settings, [&](bool saved) { result = saved; });
    QCoreApplication::processEvents();
    // The page fills the window below a strip of CaptionBar::height at the top.
    EXPECT_EQ(page->geometry(), window.rect().adjusted(0, CaptionBar::height, 0, 0)) << "the caption strip stays clear";

    // The main key moves from the body step to the aim step.
    click(page->mainKey()->press());
    ASSERT_TRUE(page->onAimStep());
    // The system's back goes to the body step first, keeping the draft.
    page->goalsDraft().setBody(page->goalsDraft().body().copyWith({.aim = Aim::gain}));
    QTest::keyClick(page, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->onAimStep());
    EXPECT_EQ(page->goalsDraft().body().aim(), Aim::gain);
    EXPECT_FALSE(result);
    // A second Escape on the body step leaves with false; no file is written and no body is
    // stored.
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_EQ(result, false);
    EXPECT_FALSE(QFile::exists(f.settings->path));
    EXPECT_FALSE(f.settings->body);
}

TEST(GoalsPage, UseTheseSavesTargetsBodyAndAvatar)
{
    const struct
    {
        bool exact;
        int kcal, protein;
    } cases[] = {{false, 2000, 110}, {true, 2500, 150}};
    for (const auto &c : cases) {
        // Each case gets a fresh fixture, so one case's saved file cannot feed the next.
        Fixture f;
        std::optional<bool> result;
        GoalsPage page(*f.settings, [&](bool saved) { result = saved; });
        page.resize(900, 800);
        page.show();
        QCoreApplication::processEvents();
        click(page.bodyStep()->femaleCard());
        if (c.exact) {
            // On the body step the link jumps straight to the aim step in exact mode.
            click(page.link());
            ASSERT_TRUE(page.onAimStep());
            ASSERT_TRUE(page.goalsDraft().exact());
            EXPECT_EQ(page.goalsDraft().kcal(), 2000); // starts at the computed target
            page.goalsDraft().setNumbers(c.kcal, c.protein);
        } else {
            click(page.mainKey()->press());
            // The link twice: back to computed with the choices kept.
            click(page.link());
            click(page.link());
            EXPECT_FALSE(page.goalsDraft().exact());
        }
        // The frame's title depends on the mode in use.
        EXPECT_EQ(page.frame()->title()->text(), c.exact ? l10n().goalsExactTitle() : l10n().goalsMoveTitle());
        click(page.mainKey()->press());
        EXPECT_EQ(result, true);
        // The saved values are read back from the file.
        auto saved = Settings::at(f.settings->path);
        EXPECT_EQ(saved->kcalGoal, c.kcal);
        EXPECT_EQ(saved->proteinGoal, c.protein);
        ASSERT_TRUE(saved->body);
        EXPECT_TRUE(saved->body->female());
        EXPECT_EQ(saved->defaultAvatar, QStringLiteral("f"));
    }
}

TEST(GoalsPage, AFailedSaveKeepsThePageAndTheSettings)
{
    QTemporaryDir dir;
    // A plain file named "file" makes "file/settings.json" unwritable, because its parent is not a
    // directory.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto settings = Settings::at(dir.filePath(QStringLiteral("file/settings.json")));
    std::optional<bool> result;
    GoalsPage page(*settings, [&](bool saved) { result = saved; });
    page.resize(900, 800);
    page.show();
    QCoreApplication::processEvents();
    // The link switches to exact mode so that typed numbers can be saved.
    click(page.link());
    page.goalsDraft().setNumbers(3000, 200);
    click(page.mainKey()->press());
    // The callback is never called, so result stays empty.
    EXPECT_FALSE(result);
    EXPECT_FALSE(page.failure()->isHidden());
    EXPECT_EQ(page.failure()->text(), l10n().goalsSaveFailed());
    EXPECT_EQ(settings->kcalGoal, 2200); // as the file would still have it
    EXPECT_FALSE(settings->body);
    EXPECT_EQ(page.goalsDraft().kcal(), 3000); // nothing typed is lost
}
