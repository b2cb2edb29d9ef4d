/*
 * Drives the onboarding view the way a person would, by clicking labelled keys, sending Back and
 * Escape and typing into fields, then checks what each step shows and what the view reports back.
 * The fixture builds an Onboarding over settings kept in a temporary directory, with stubbed
 * services; a test may set `services` before open() to replace any stub. Every action is followed
 * by settle(), so checks run against a page that has finished changing. The `done` and `samples`
 * fields record the finishing callback's flags and the calls to the sample service.
 */
#include "journal/settings/settings.h"
#include "kit/controls/press.h"
#include "kit/controls/step_kit.h"
#include "kit/motion/motion.h"
#include "kit/text/i18n.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "settings/onboarding/onboarding.h"
#include "support/printers.h"
#include "support/widgets.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ovrin;
using S = OnboardingStep;

namespace {

class OnboardingViewTest : public ::testing::Test
{
protected:
    // Reduced motion is a process-wide switch that several tests turn on, so it is reset here to
    // keep it from reaching later tests, even when an assertion ends a test early.
    ~OnboardingViewTest() override { setReducedMotion(false); }

    Onboarding &open(int width)
    {
        settings->onboarded = false;
        OnboardingServices s;
        // Default stubs: nobody is signed in, adding samples is only counted, and today is fixed
        // so date-dependent text is the same on every run.
        s.signedIn = [] { return false; };
        s.addSamples = [this](Demo::Kinds, int) { ++samples; };
        s.today = [] { return QDate(2026, 12, 19); };
        // The test's own hook runs after the defaults, so it can overwrite any of them, as the
        // sign-in tests do.
        if (services)
            services(s);
        // Each finish appends its flag, so a test can check both that it fired exactly once and
        // with which value.
        view = std::make_unique<Onboarding>(*settings, s, [this](bool ownAi) { done.push_back(ownAi); });
        // Only the width varies between tests; the height stays at 800.
        view->resize(width, 800);
        view->show();
        settle();
        return *view;
    }

    void settle()
    {
        // Queued events are drained before the view's own settle, so the page checked afterwards
        // reflects the last action.
        test::settleEvents(3);
        view->settle();
    }

    // Clicks the page's key or link showing `text`.
    void click(const QString &text)
    {
        // Labels are tried first: from a visible label with matching text it climbs parents until
        // it meets a Press or a direct child of the page, so text inside a key clicks the key
        // rather than the label.
        for (TextLabel *label : view->page()->findChildren<TextLabel *>()) {
            if (label->text() != text || !label->isVisible())
                continue;
            QWidget *target = label;
            while (target && !dynamic_cast<Press *>(target) && target->parentWidget() != view->page())
                target = target->parentWidget();
            // A matching label outside any Press is passed over, and the search goes on to the
            // next label.
            if (auto *press = dynamic_cast<Press *>(target)) {
                QTest::mouseClick(press, Qt::LeftButton, {}, press->rect().center());
                settle();
                return;
            }
        }
        // Links are tried only when no key matched, by accessible name or by their "text"
        // property.
        for (auto *link : view->page()->findChildren<TextLink *>()) {
            if (link->accessibleName() == text || link->property("text") == text) {
                QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
                settle();
                return;
            }
        }
        // No visible key or link showed the text; the failure is recorded but the test keeps
        // running.
        ADD_FAILURE() << "no key " << text.toStdString();
    }

    // May return null when the page holds no StepDots.
    static StepDots *barsOf(Onboarding &v) { return test::firstOf<StepDots>(v.page()); }

    // Unlike click() and placeOf(), visibility is not checked: any TextLabel on the page with
    // exactly this text counts.
    bool shows(const QString &text) const
    {
        for (TextLabel *label : view->page()->findChildren<TextLabel *>())
            if (label->text() == text)
                return true;
        return false;
    }

    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    std::unique_ptr<Onboarding> view;
    std::vector<bool> done;
    int samples = 0;
    std::function<void(OnboardingServices &)> services;

    // Where a label showing `text` sits on the page.
    std::optional<QPoint> placeOf(const QString &text) const
    {
        // Returns the first visible match in page coordinates; comparing two results shows whether
        // a card moved.
        for (TextLabel *label : view->page()->findChildren<TextLabel *>())
            if (label->text() == text && label->isVisible())
                return label->mapTo(view->page(), QPoint(0, 0));
        return std::nullopt;
    }
};

} // namespace

TEST_F(OnboardingViewTest, KeysWalkFromTheGreetingToTheEnd)
{
    setReducedMotion(true);
    Onboarding &v = open(1000);
    click(l10n().onboardingStart());
    ASSERT_EQ(v.flow().step(), S::pick);
    StepDots *dots = barsOf(v);
    ASSERT_NE(dots, nullptr);
    EXPECT_EQ(dots->count(), 6);

    // Only work: the food steps go, and so does a bar.
    v.flow().tapKind(OnboardingKind::train);
    v.flow().tapKind(OnboardingKind::eat);
    settle();
    click(l10n().onboardingThese());
    ASSERT_EQ(v.flow().step(), S::demo);
    // One dot fewer than the six shown at the pick step.
    EXPECT_EQ(barsOf(v)->count(), 5);
    EXPECT_FALSE(shows(l10n().onboardingAll()));
    // Writing it down keeps the flow on the demo step rather than moving on.
    click(l10n().onboardingWriteItDown());
    EXPECT_EQ(v.flow().step(), S::demo);
    // Saturday: the work card names the Friday six days on.
    bool friday = false;
    for (QWidget *w : v.page()->findChildren<QWidget *>())
        friday = friday || w->accessibleName().startsWith(weekdayDayMonthShort(QDate(2026, 12, 25)));
    EXPECT_TRUE(friday);
    // From demo, Got it lands on the you step.
    click(l10n().onboardingGotIt());
    ASSERT_EQ(v.flow().step(), S::you);
    v.flow().go(S::account);
    settle();
    // The account step is reached through go(); choosing no account is what brings up the own-AI
    // setup key.
    v.flow().chooseAccount(false);
    settle();
    click(l10n().onboardingSetUpAi());
    ASSERT_EQ(v.flow().step(), S::done);
    click(l10n().onboardingStartToday());
    // Finishing reports true once, and the sample service was called once.
    EXPECT_EQ(done, std::vector<bool>{true});
    EXPECT_EQ(samples, 1);
}

TEST_F(OnboardingViewTest, StepChangesFadeUnlessMotionIsReduced)
{
    Onboarding &v = open(700);
    // Without reduced motion, next() starts a fade that is still running after one round of
    // events.
    v.flow().next();
    QCoreApplication::processEvents();
    EXPECT_TRUE(v.changing());
    settle();

    // With reduced motion the second next() completes at once; two next() calls from hello go
    // hello to pick to demo.
    setReducedMotion(true);
    v.flow().next();
    QCoreApplication::processEvents();
    EXPECT_FALSE(v.changing());
    EXPECT_EQ(v.flow().step(), S::demo);
}

TEST_F(OnboardingViewTest, BackRequestsWalkBackButNeverLeaveTheFlow)
{
    setReducedMotion(true);
    Onboarding &v = open(700);
    v.flow().go(S::demo);
    settle();
    // Back from demo moves one step, to pick.
    QTest::keyClick(&v, Qt::Key_Back);
    settle();
    EXPECT_EQ(v.flow().step(), S::pick);
    // Escape also walks back: two presses from pick reach hello, and neither reports finishing nor
    // hides the view.
    QTest::keyClick(&v, Qt::Key_Escape);
    QTest::keyClick(&v, Qt::Key_Escape);
    settle();
    EXPECT_EQ(v.flow().step(), S::hello);
    EXPECT_TRUE(done.empty());
    EXPECT_TRUE(v.isVisible());
}

TEST_F(OnboardingViewTest, AccountStepAsksForTheServerWhereTheBuildNamesNone)
{
    setReducedMotion(true);
    Onboarding &v = open(1000);
    // Precondition: these settings ask for a server, which is what makes the address field appear.
    ASSERT_TRUE(settings->asksForServer());
    v.flow().go(S::account);
    settle();
    auto *field = v.page()->findChild<QWidget *>(QStringLiteral("serverAddress"));
    ASSERT_NE(field, nullptr);
    auto *edit = field->findChild<QLineEdit *>();
    ASSERT_NE(edit, nullptr);
    // Typed text reaches the flow's server draft as it is typed.
    QTest::keyClicks(edit, QStringLiteral("ovrin.example.org"));
    EXPECT_EQ(v.flow().serverDraft(), QStringLiteral("ovrin.example.org"));
    EXPECT_TRUE(shows(l10n().onboardingOwnServer()));
    EXPECT_FALSE(shows(l10n().onboardingOvrinAgents())) << "no promise the server may not keep";
    EXPECT_TRUE(shows(l10n().settingsSignIn()));
    // A server not known to chat writes nothing down: its sign-in is no answer to who does.
    EXPECT_TRUE(shows(l10n().onboardingAccountTitleNoChat()));
    EXPECT_FALSE(shows(l10n().onboardingAccountTitle()));
    EXPECT_TRUE(shows(l10n().onboardingAccountLeadNoChat()));
    // Settings changes are not picked up on their own; notify() makes the flow redraw for a
    // service that offers chat.
    settings->serviceUrl = QStringLiteral("https://ovrin.example.org");
    settings->offers.chat = true;
    v.flow().notify();
    settle();
    EXPECT_TRUE(shows(l10n().onboardingAccountTitle())) << "one that chats answers it";
    EXPECT_FALSE(shows(l10n().onboardingAccountLeadNoChat()));

    // The own-AI card needs no server.
    v.flow().chooseAccount(false);
    settle();
    // findChild also finds hidden widgets, so null means the field is gone from the page, not
    // merely hidden.
    EXPECT_EQ(v.page()->findChild<QWidget *>(QStringLiteral("serverAddress")), nullptr);
}

// A server of the person's own: no "Easiest", its address under the sign-in
// card, the browser's wait with a way out, and cards that stay where they are
// when a failure or the wait appears.
TEST_F(OnboardingViewTest, AccountStepForAnOwnServerKeepsItsCardsStill)
{
    setReducedMotion(true);
    // Holds the completion handed to the sign-in stub; signInPage treats its presence as a sign-in
    // under way.
    std::function<void(const std::optional<QString> &)> finish;
    bool failed = false;
    int cancels = 0;
    const QUrl page(QStringLiteral("http://127.0.0.1:8750/auth/app?port=1&state=s"));
    services = [&](OnboardingServices &s) {
        s.signIn = [&](const QString &, std::function<void(bool)>, OnboardingServices::SignedIn done) {
            finish = std::move(done);
        };
        s.signInPage = [&]() -> std::optional<QUrl> {
            if (!finish)
                return std::nullopt;
            return page;
        };
        s.browserFailed = [&] { return failed; };
        // Cancel runs the stored completion with the cancelled message and clears it, so
        // signInPage returns none afterwards.
        s.cancelSignIn = [&] {
            ++cancels;
            auto f = std::exchange(finish, {});
            f(l10n().syncSignInCancelled());
        };
    };
    Onboarding &v = open(1000);
    ASSERT_TRUE(settings->asksForServer());
    v.flow().go(S::account);
    settle();
    EXPECT_FALSE(shows(l10n().onboardingEasiest()));
    auto *field = v.page()->findChild<QWidget *>(QStringLiteral("serverAddress"));
    ASSERT_TRUE(field);
    // Card positions are taken before signing in, so later comparisons show whether the wait or
    // the failure shifted them.
    const std::optional<QPoint> signInCard = placeOf(l10n().onboardingSignIn());
    const std::optional<QPoint> ownAiCard = placeOf(l10n().onboardingOwnAi());
    ASSERT_TRUE(signInCard && ownAiCard);
    const int fieldY = field->mapTo(v.page(), QPoint(0, 0)).y();
    EXPECT_TRUE(signInCard->y() < fieldY && fieldY < ownAiCard->y()) << "the address belongs to the sign-in card";

    // signIn() stores the completion; with failed set, notify() makes the view show the no-browser
    // state and the page address to copy.
    v.flow().signIn();
    failed = true;
    v.flow().notify();
    settle();
    auto *address = v.page()->findChild<QLineEdit *>(QStringLiteral("signInPage"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), page.toString());
    EXPECT_TRUE(shows(l10n().signInNoBrowser()));
    EXPECT_FALSE(shows(l10n().onboardingWaitingForBrowser())) << "no browser is waited for";
    EXPECT_EQ(placeOf(l10n().onboardingSignIn()), signInCard) << "the wait does not move the cards";

    click(l10n().signInCancel());
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(shows(l10n().syncSignInCancelled())) << "the person's own cancel is no failure";
    EXPECT_FALSE(v.page()->findChild<QLineEdit *>(QStringLiteral("signInPage")));
    EXPECT_EQ(placeOf(l10n().onboardingSignIn()), signInCard) << "nor does the failure";
    EXPECT_TRUE(shows(l10n().settingsSignIn())) << "a way on";
}

TEST_F(OnboardingViewTest, SignedInTheAccountStepSaysAsWhom)
{
    setReducedMotion(true);
    // These stubs replace the defaults before open(), so the account step reads the stubbed email.
    services = [](OnboardingServices &s) {
        s.signedIn = [] { return true; };
        s.email = [] { return std::optional<QString>(QStringLiteral("ada@example.org")); };
    };
    Onboarding &v = open(1000);
    v.flow().go(S::account);
    settle();
    EXPECT_TRUE(shows(l10n().settingsSignedInAs(QStringLiteral("ada@example.org"))));
}
