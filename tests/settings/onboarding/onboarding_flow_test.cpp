/*
 * Drives the first-run flow, OnboardingFlow, against fake services that record every call. The
 * fixture keeps the callbacks the flow hands over: the sign-in answer, the server-checking
 * callback and the photo answer. A test can therefore answer them later, or after the flow is
 * gone. Tests move the flow with go, next, back and tapKind, then inspect its step list, progress,
 * tracked events, the settings reloaded from disk, and the ownAi flag given to the done callback.
 */
#include "../service_cases.h"
#include "journal/settings/settings.h"
#include "kit/text/text_paint.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_draft.h"
#include "settings/onboarding/onboarding_flow.h"
#include "settings/onboarding/onboarding_pages.h"
#include "support/printers.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace ovrin;
using S = OnboardingStep;
using K = OnboardingKind;

namespace {

// One tracked analytics call, kept in order in events.
struct Event
{
    QString name;
    Json params;
};

class OnboardingFlowTest : public ::testing::Test
{
protected:
    // Every flow starts not onboarded and with a built-in service. The stubs only record what they
    // are given, and they throw when signInThrows or keepThrows is set.
    OnboardingFlowTest()
    {
        settings->onboarded = false;
        // A build that names its service, unless a test clears it.
        settings->builtService = QStringLiteral("https://service.example");
        OnboardingServices s;
        s.track = [this](const QString &name, const Json &params) { events.push_back({name, params}); };
        s.signedIn = [this] { return signedIn; };
        // The server and the checking callback are stored before the throw, so checkingNow is set
        // even for a failed sign-in. The answer callback is kept only when the call does not
        // throw.
        s.signIn = [this](const QString &server, std::function<void(bool)> checking, OnboardingServices::SignedIn done) {
            ++signIns;
            signedInTo = server;
            checkingNow = std::move(checking);
            if (signInThrows)
                throw std::runtime_error("port in use");
            pendingSignIn = std::move(done);
        };
        s.addSamples = [this](Demo::Kinds k, int kcal) {
            samples = k;
            samplesKcal = kcal;
        };
        s.pickPhoto = [this](std::function<void(OnboardingServices::Picked)> done) { pendingPhoto = std::move(done); };
        // Writes the picked bytes to the avatar path, the same file that makePhoto creates
        // directly.
        s.keepPhoto = [this](const PhotoData &photo) {
            if (keepThrows)
                throw std::runtime_error("disk full");
            QFile f(settings->avatarPhoto());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(photo.bytes);
        };
        s.drawWaiting = [this] { ++drawings; };
        // A fixed Monday, so the dates the flow shows do not depend on the real date.
        s.today = [] { return QDate(2026, 12, 14); };
        // Built last, because it takes the settings and the stubs. The done callback records the
        // ownAi flag of each finish.
        flow = std::make_unique<OnboardingFlow>(*settings, s, [this](bool ownAi) { done.push_back(ownAi); });
    }

    // Keeps only the given kinds (tapping the others away).
    void keep(std::set<K> kinds)
    {
        // The wanted kinds are turned on before the others are tapped off. Tapping off first could
        // reach the last remaining area, which the flow refuses to remove.
        for (K k : kinds)
            if (!flow->picks(k))
                flow->tapKind(k);
        for (K k : {K::work, K::train, K::eat})
            if (!kinds.count(k) && flow->picks(k))
                flow->tapKind(k);
        ASSERT_EQ(flow->kinds(), kinds);
    }

    // The step names from onboarding_step events, in the order they were tracked.
    std::vector<QString> stepEvents() const
    {
        std::vector<QString> out;
        for (const Event &e : events)
            if (e.name == "onboarding_step")
                out.push_back(QString::fromStdString(e.params.at("step").get<std::string>()));
        return out;
    }

    // Any file at the avatar path counts as a waiting photo and adds the photo step.
    void makePhoto()
    {
        QFile f(settings->avatarPhoto());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }

    // Declared before settings, which is created inside it.
    QTemporaryDir dir;
    std::unique_ptr<Settings> settings = Settings::at(dir.filePath("settings.json"));
    std::unique_ptr<OnboardingFlow> flow;
    std::vector<Event> events;
    std::vector<bool> done;
    bool signedIn = false;
    bool signInThrows = false;
    bool keepThrows = false;
    int signIns = 0;
    int drawings = 0;
    OnboardingServices::SignedIn pendingSignIn;
    QString signedInTo;
    std::function<void(bool)> checkingNow;
    std::function<void(OnboardingServices::Picked)> pendingPhoto;
    std::optional<Demo::Kinds> samples;
    int samplesKcal = 0;
};

} // namespace

// With work only, the steps are hello, pick, demo, you, account, done, with 5 bars. Adding eat
// inserts body and aim, giving 6 bars. A waiting photo inserts the photo step. Tracing the 6-bar
// case: pick 0, demo 1, body 2, aim 2, you 3, account 4.
TEST_F(OnboardingFlowTest, StepsAndProgressBarsFollowThePickedAreasAndThePhoto)
{
    struct Case
    {
        std::set<K> kinds;
        bool photo;
        std::vector<S> steps;
        int bars;
    };
    const Case cases[] = {
        {{K::work}, false, {S::hello, S::pick, S::demo, S::you, S::account, S::done}, 5},
        {{K::work, K::eat}, false, {S::hello, S::pick, S::demo, S::body, S::aim, S::you, S::account, S::done}, 6},
        {{K::train}, true, {S::hello, S::pick, S::demo, S::you, S::photo, S::account, S::done}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bars);
        // Clears the previous case's photo so it does not add a photo step here.
        QFile::remove(settings->avatarPhoto());
        keep(c.kinds);
        if (c.photo)
            makePhoto();
        EXPECT_EQ(flow->flow(), c.steps);
        // The aim shares the body's bar and the photo the you step's.
        std::vector<int> bars;
        for (S s : c.steps) {
            flow->go(s);
            const auto p = flow->progress();
            if (s == S::hello || s == S::done) {
                EXPECT_FALSE(p);
                continue;
            }
            ASSERT_TRUE(p);
            EXPECT_EQ(p->second, c.bars);
            bars.push_back(p->first);
        }
        EXPECT_EQ(bars.front(), 0);
        EXPECT_EQ(bars.back(), c.bars - 2); // account; done is the last bar
        EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
    }
}

// Two next calls go hello, pick, demo. go(demo) on the same step tracks nothing. The failed
// sign-in sets an error, and go(account) on the current step clears it without a new event, which
// leaves three events.
TEST_F(OnboardingFlowTest, EveryStepChangeIsTrackedOnceAndClearsTheError)
{
    flow->next();
    flow->next();
    flow->go(S::demo);
    EXPECT_EQ(stepEvents(), (std::vector<QString>{"pick", "demo"}));

    flow->go(S::account);
    flow->chooseAccount(true);
    signInThrows = true;
    flow->signIn();
    ASSERT_TRUE(flow->error());
    flow->go(S::account);
    EXPECT_FALSE(flow->error());
    EXPECT_EQ(stepEvents().size(), 3u);
}

// Samples are flipped as needed to match the case. The areas are reported in work, train, eat
// order. The sample calories must equal the saved goal, and done must be called exactly once per
// finish.
TEST_F(OnboardingFlowTest, FinishingAddsSamplesForThePickedAreasAndReportsTheChoice)
{
    struct Case
    {
        std::set<K> kinds;
        bool ownAi;
        bool samples;
        std::string areas;
    };
    const Case cases[] = {
        {{K::work}, false, true, "work"},
        {{K::work, K::eat}, true, true, "work,eat"},
        {{K::work, K::train, K::eat}, false, false, "work,train,eat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.areas);
        events.clear();
        done.clear();
        samples.reset();
        // Each loop reuses the same flow, so the saved flag is reset before finishing again.
        settings->onboarded = false;
        keep(c.kinds);
        flow->go(S::demo);
        if (flow->samples() != c.samples)
            flow->flipSamples();
        flow->chooseAccount(!c.ownAi);
        flow->go(S::done);
        flow->finish();

        if (c.samples) {
            ASSERT_TRUE(samples);
            EXPECT_EQ(samples->todos, c.kinds.count(K::work) > 0);
            EXPECT_EQ(samples->training, c.kinds.count(K::train) > 0);
            EXPECT_EQ(samples->food, c.kinds.count(K::eat) > 0);
            EXPECT_EQ(samplesKcal, settings->kcalGoal);
        } else {
            EXPECT_FALSE(samples);
        }
        // Reloaded from disk to prove that finish saved onboarded.
        EXPECT_TRUE(Settings::at(dir.filePath("settings.json"))->onboarded);
        const Event &last = events.back();
        EXPECT_EQ(last.name, "onboarding_completed");
        EXPECT_EQ(last.params.dump(), Json({{"areas", c.areas}, {"ai", c.ownAi ? "own" : "ovrin"},
                                            {"samples", c.samples}}).dump());
        EXPECT_EQ(done, std::vector<bool>{c.ownAi});
    }
}

// The sample is on by default, but someone who came to sign in to the
// journal they have never saw the choice.
TEST_F(OnboardingFlowTest, SigningInWithoutSeeingTheSampleChoiceAddsNoSample)
{
    ASSERT_TRUE(flow->samples());
    // A server of their own without the chat: still today's week at the end, not the settings.
    settings->builtService.clear();
    settings->serviceUrl = QStringLiteral("https://ovrin.example.org");
    settings->offers = {false, false};
    // haveAccount goes to the account step without passing the demo, where the sample choice is
    // shown.
    flow->haveAccount();
    signedIn = true;
    flow->signIn();
    ASSERT_EQ(flow->step(), S::done);
    flow->finish();
    EXPECT_EQ(done, std::vector<bool>{false}) << "someone who came to sign in goes to today's week";
    EXPECT_FALSE(samples);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().params["samples"], false);
}

// Signed in to a server without the cloud chat, the AI is the person's own
// whichever card they chose, so the settings page opens to set it up.
TEST_F(OnboardingFlowTest, ClosingOpensTheSettingsWhereTheSignedInServerHasNoChat)
{
    // The AI is own when the own-AI card was chosen, or when the person signed in to a typed
    // server that offers no chat. The built-in service, a server with the chat, or not being
    // signed in all keep the service AI.
    struct Case
    {
        const char *name;
        bool account;       // the account card was chosen
        bool in;            // signed in
        const char *server; // typed server; empty: the build's own service
        bool chat;          // what the typed server offers
        bool ownAi;
    };
    const Case cases[] = {
        {"the build's own service", true, true, "", false, false},
        {"a typed server with the chat", true, true, "https://ovrin.example.org", true, false},
        {"a typed server without it", true, true, "https://ovrin.example.org", false, true},
        {"not signed in after all", true, false, "https://ovrin.example.org", false, false},
        {"own AI chosen", false, true, "https://ovrin.example.org", true, true},
    };
    for (const Case &c : cases) {
        done.clear();
        // An empty server string means the built-in service, which then becomes the service URL.
        const bool typed = *c.server != 0;
        settings->builtService = typed ? QString() : QStringLiteral("https://service.example");
        settings->serviceUrl = typed ? QString::fromLatin1(c.server) : settings->builtService;
        settings->offers = {c.chat, c.chat};
        signedIn = c.in;
        flow->chooseAccount(c.account);
        flow->go(S::done);
        flow->finish();
        EXPECT_EQ(done, std::vector<bool>{c.ownAi}) << c.name;
        EXPECT_EQ(events.back().params.at("ai"), c.ownAi ? "own" : "ovrin") << c.name;
    }
}

// Where the service is not known to draw avatars, nothing on the selfie and
// photo steps speaks of a drawing or a sticker: the photo is used as it is.
TEST_F(OnboardingFlowTest, PhotoStepsPromiseADrawingOnlyWhereTheServiceDraws)
{
    const QRegularExpression promise(QStringLiteral("draw|sticker"), QRegularExpression::CaseInsensitiveOption);
    makePhoto();
    // For each service case the settings are pointed at it; texts.drawing and the photo key must
    // follow whether that service offers the drawing.
    for (const test::ServiceCase &c : test::serviceCases) {
        test::pointAt(*settings, c);
        const PhotoTexts texts = photoTexts(*flow);
        EXPECT_EQ(texts.drawing, c.offered) << c.name;
        EXPECT_EQ(texts.photoKey, c.offered ? l10n().onboardingDrawMine() : l10n().goalsNext()) << c.name;
        QStringList shown;
        for (auto *build : {&youPage, &photoPage}) {
            // Both pages are built at width 800. The text of every label and the accessible name
            // of every widget are gathered, so the check covers everything read aloud as well as
            // what is drawn.
            std::unique_ptr<QWidget> page(build(PageInput{*flow, 800, false}));
            for (QWidget *w : page->findChildren<QWidget *>()) {
                if (auto *label = dynamic_cast<TextLabel *>(w))
                    shown << label->text();
                shown << w->accessibleName();
            }
        }
        EXPECT_EQ(shown.filter(promise).isEmpty(), !c.offered) << c.name << ": " << shown.filter(promise).join(" | ").toStdString();
        EXPECT_TRUE(shown.contains(texts.youLead) && shown.contains(texts.photoLead)) << c.name;
    }
}

// Work and train are tapped away, leaving eat; tapping eat then does nothing, because it is the
// last area. The mascot stays empty until an area is added back, and then it names that area.
TEST_F(OnboardingFlowTest, PickingNeverLeavesNoAreaAndAnAddedAreaBecomesTheMascot)
{
    EXPECT_FALSE(flow->mascot());
    flow->tapKind(K::work);
    flow->tapKind(K::train);
    EXPECT_EQ(flow->kinds(), std::set<K>{K::eat});
    flow->tapKind(K::eat);
    EXPECT_EQ(flow->kinds(), std::set<K>{K::eat});
    EXPECT_FALSE(flow->mascot());
    flow->tapKind(K::train);
    EXPECT_EQ(flow->mascot(), QString("train"));
}

// The chosen example survives leaving the demo and coming back, but written is reset. The first
// key press writes the example, and only the second moves on to body.
TEST_F(OnboardingFlowTest, DemoKeyFirstWritesThenGoesOnAndComingBackHidesTheCards)
{
    flow->go(S::demo);
    flow->chooseExample(2);
    flow->go(S::pick);
    flow->go(S::demo);
    EXPECT_FALSE(flow->written());
    EXPECT_EQ(flow->example(), 2);
    flow->writeOrNext();
    EXPECT_TRUE(flow->written());
    EXPECT_EQ(flow->step(), S::demo);
    flow->writeOrNext();
    EXPECT_EQ(flow->step(), S::body);
}

// One area gives one example. Two areas give one each in work-before-train order, whatever the
// input order, plus an "all" example whose text joins the two and whose output lists both.
TEST_F(OnboardingFlowTest, DemoExamplesFollowTheAreas)
{
    const QDate monday(2026, 12, 14);
    const auto eat = demoExamples({K::eat}, monday);
    ASSERT_EQ(eat.size(), 1u);
    EXPECT_EQ(eat[0].label, l10n().onboardingEat());

    const auto two = demoExamples({K::train, K::work}, monday);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_EQ(two[0].label, l10n().onboardingWork());
    EXPECT_EQ(two[2].label, l10n().onboardingAll());
    ASSERT_EQ(two[2].out.size(), 2u);
    EXPECT_EQ(two[2].out[1].kind, K::train);
    EXPECT_EQ(two[2].text, two[0].text + l10n().onboardingSaidJoin() + two[1].text);

    // Monday 14 December 2026 to Sunday 20.
    const int ahead[] = {4, 3, 2, 1, 0, 6, 5};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(comingFriday(monday.addDays(i)), monday.addDays(i + ahead[i])) << i;
}

// With work only, back from account goes to you, or to photo when a photo waits. Back from you
// goes to demo, because there are no body or aim steps. Hello has no back.
TEST_F(OnboardingFlowTest, BackFromTheAccountDependsOnThePendingPhoto)
{
    keep({K::work});
    flow->haveAccount();
    EXPECT_EQ(flow->step(), S::account);
    EXPECT_TRUE(flow->useAccount());
    flow->back();
    EXPECT_EQ(flow->step(), S::you);

    makePhoto();
    // Not now passes over the photo even when one waits.
    flow->go(S::account);
    flow->back();
    EXPECT_EQ(flow->step(), S::photo);
    flow->go(S::you);
    flow->back();
    EXPECT_EQ(flow->step(), S::demo);
    flow->go(S::hello);
    EXPECT_FALSE(flow->canGoBack());
}

// knowMyNumbers opens aim with an exact draft. skipGoals leaves the saved calories unchanged. Only
// next on aim saves the 1900 and 150 from the draft.
TEST_F(OnboardingFlowTest, GoalsAreSavedOnlyByTheAimStepsMainKey)
{
    const int kcal = settings->kcalGoal;
    flow->go(S::body);
    flow->knowMyNumbers();
    EXPECT_EQ(flow->step(), S::aim);
    EXPECT_TRUE(flow->draft().exact());
    flow->draft().setNumbers(1900, 150);
    flow->skipGoals();
    EXPECT_EQ(flow->step(), S::you);
    EXPECT_EQ(Settings::at(dir.filePath("settings.json"))->kcalGoal, kcal);

    flow->go(S::aim);
    flow->next();
    EXPECT_EQ(flow->step(), S::you);
    auto saved = Settings::at(dir.filePath("settings.json"));
    EXPECT_EQ(saved->kcalGoal, 1900);
    EXPECT_EQ(saved->proteinGoal, 150);
}

TEST_F(OnboardingFlowTest, SignInWaitsForTheBrowserAndSwitchesToTheCloud)
{
    flow->go(S::account);
    flow->signIn();
    EXPECT_EQ(signIns, 1);
    EXPECT_TRUE(flow->busy());
    EXPECT_EQ(accountKeyLabel(*flow), l10n().onboardingWaitingForBrowser());
    // While busy, a second sign-in does not reach the service.
    flow->signIn(); // the key is disabled meanwhile; a second call changes nothing
    EXPECT_EQ(signIns, 1);

    // An answer with text is a failure: busy ends, the error is shown, and the provider is not
    // switched.
    pendingSignIn(QString("The browser closed"));
    EXPECT_FALSE(flow->busy());
    EXPECT_EQ(flow->error(), QString("The browser closed"));
    EXPECT_EQ(flow->step(), S::account);
    EXPECT_NE(settings->provider, Provider::ovrin);

    flow->signIn();
    signedIn = true;
    // An empty answer is a success. The waiting photo is drawn once and the provider saved on disk
    // becomes ovrin.
    pendingSignIn(std::nullopt);
    // The step stays, saying as whom; its key goes on.
    EXPECT_EQ(flow->step(), S::account);
    EXPECT_EQ(accountKeyLabel(*flow), l10n().goalsNext());
    EXPECT_EQ(drawings, 1);
    EXPECT_EQ(Settings::at(dir.filePath("settings.json"))->provider, Provider::ovrin);
    flow->signIn();
    EXPECT_EQ(flow->step(), S::done);
    EXPECT_EQ(drawings, 1) << "the waiting photo is drawn once";
}

// With no built-in service, the typed address goes to signIn exactly as typed. The checking
// callback switches the label between checking and waiting. A server that offers no chat after
// sign-in leaves the stored provider unchanged.
TEST_F(OnboardingFlowTest, OwnServerSignsInWithItsAddressAndKeepsTheProviderWhereItHasNoChat)
{
    settings->builtService.clear();
    flow->go(S::account);
    EXPECT_EQ(accountKeyLabel(*flow), l10n().settingsSignIn()) << "no Google or Apple on a server of one's own";
    flow->setServerDraft(QStringLiteral("ovrin.example.org"));
    flow->signIn();
    EXPECT_EQ(signedInTo, QStringLiteral("ovrin.example.org"));
    checkingNow(true);
    EXPECT_EQ(accountKeyLabel(*flow), l10n().serverChecking());
    checkingNow(false);
    EXPECT_EQ(accountKeyLabel(*flow), l10n().onboardingWaitingForBrowser());

    settings->offers = {false, false}; // what the server said once signed in
    signedIn = true;
    pendingSignIn(std::nullopt);
    EXPECT_EQ(flow->step(), S::account);
    EXPECT_EQ(Settings::at(dir.filePath("settings.json"))->provider, Provider::claude);
}

TEST_F(OnboardingFlowTest, AccountKeyLabelAndOwnAi)
{
    flow->go(S::account);
    EXPECT_EQ(accountKeyLabel(*flow), l10n().onboardingSignInGoogleApple());
    signedIn = true;
    EXPECT_EQ(accountKeyLabel(*flow), l10n().goalsNext());
    flow->chooseAccount(false);
    // Once own AI is chosen, the sign-in key never calls the service and goes straight to done.
    EXPECT_EQ(accountKeyLabel(*flow), l10n().onboardingSetUpAi());
    flow->signIn();
    EXPECT_EQ(signIns, 0);
    EXPECT_EQ(flow->step(), S::done);
    flow->finish();
    EXPECT_EQ(done, std::vector<bool>{true});
}

TEST_F(OnboardingFlowTest, FailuresOfSignInAndPhotoShowTheirTextAndChangeNothingElse)
{
    flow->go(S::account);
    signInThrows = true;
    // A throwing sign-in shows the exception's text and does not leave the flow busy.
    flow->signIn();
    EXPECT_FALSE(flow->busy());
    EXPECT_EQ(flow->error(), QString("port in use"));

    flow->go(S::you);
    flow->takePhoto();
    // A pick with no photo and an error text shows the error and stays on the you step.
    pendingPhoto({std::nullopt, QString("Couldn't read that photo")});
    EXPECT_EQ(flow->error(), QString("Couldn't read that photo"));
    EXPECT_EQ(flow->step(), S::you);

    keepThrows = true;
    flow->takePhoto();
    // If keeping the photo throws, its text is shown and no photo counts as kept.
    pendingPhoto({PhotoData{"jpeg", "image/jpeg"}, std::nullopt});
    EXPECT_EQ(flow->error(), QString("disk full"));
    EXPECT_FALSE(flow->hasPhoto());

    // Cancelled: nothing happens.
    flow->takePhoto();
    // An empty pick is a cancel: no error and no step change.
    pendingPhoto({});
    EXPECT_EQ(flow->step(), S::you);

    keepThrows = false;
    flow->takePhoto();
    pendingPhoto({PhotoData{"jpeg", "image/jpeg"}, std::nullopt});
    // A kept photo moves the flow on to the photo step.
    EXPECT_EQ(flow->step(), S::photo);
    EXPECT_TRUE(flow->hasPhoto());
}

// The callbacks are copied out, the flow is destroyed, and then they are answered. Neither may
// reach the destroyed flow, and no photo file is written.
TEST_F(OnboardingFlowTest, RepliesAfterTheFlowIsGoneAreDropped)
{
    flow->go(S::you);
    flow->takePhoto();
    auto photo = pendingPhoto;
    flow->go(S::account);
    flow->signIn();
    auto signIn = pendingSignIn;
    flow.reset();
    photo({PhotoData{"jpeg", "image/jpeg"}, std::nullopt});
    signIn(std::nullopt);
    EXPECT_FALSE(QFile::exists(settings->avatarPhoto()));
}
