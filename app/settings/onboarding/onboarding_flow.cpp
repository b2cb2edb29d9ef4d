/*
 * Drives the first-run flow as a state machine: every action changes the step or a choice through
 * update(), which notifies listeners once, while flow() recomputes the walked order from the
 * current picks and photo so that next(), back() and progress() follow it. Outside effects go
 * through the OnboardingServices callbacks, each checked for presence before it is called. Replies
 * from photo picking and sign-in hold a QPointer to the flow and do nothing once it is gone. Free
 * helpers name steps and kinds for analytics and build the demo's example sentences.
 */
#include "onboarding_flow.h"

#include "core/ai_error.h"
#include "journal/settings/settings.h"
#include "journal/sync/analytics.h"
#include "kit/text/i18n.h"
#include "l10n/l10n.h"
#include "pages/goals/goals_draft.h"

#include <QFile>
#include <QPointer>
#include <algorithm>
#include <exception>

namespace ovrin {

namespace {

// The fixed order in which demo examples and the analytics list of areas are produced, whatever
// the order of picking.
constexpr OnboardingKind kindOrder[] = {OnboardingKind::work, OnboardingKind::train, OnboardingKind::eat};

// The step a progress bar stands for: the aim counts with the body, the
// photo with the invitation to send one.
OnboardingStep barOf(OnboardingStep s)
{
    if (s == OnboardingStep::aim)
        return OnboardingStep::body;
    if (s == OnboardingStep::photo)
        return OnboardingStep::you;
    return s;
}

QString failureText(const std::exception &e)
{
    // An AiError carries its own message; any other exception falls back to what(), read as UTF-8.
    if (const auto *ai = dynamic_cast<const AiError *>(&e))
        return ai->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QString stepName(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::hello: return QStringLiteral("hello");
    case OnboardingStep::pick: return QStringLiteral("pick");
    case OnboardingStep::demo: return QStringLiteral("demo");
    case OnboardingStep::body: return QStringLiteral("body");
    case OnboardingStep::aim: return QStringLiteral("aim");
    case OnboardingStep::you: return QStringLiteral("you");
    case OnboardingStep::photo: return QStringLiteral("photo");
    case OnboardingStep::account: return QStringLiteral("account");
    case OnboardingStep::done: return QStringLiteral("done");
    }
    // Reached only for a value outside the enum; it yields an empty name.
    return {};
}

QString kindName(OnboardingKind kind)
{
    switch (kind) {
    case OnboardingKind::work: return QStringLiteral("work");
    case OnboardingKind::train: return QStringLiteral("train");
    case OnboardingKind::eat: return QStringLiteral("eat");
    }
    return {};
}

QDate comingFriday(const QDate &today)
{
    // Qt counts Monday as 1; the remainder is kept non-negative so that a
    // weekend day looks ahead to next Friday rather than back.
    const int ahead = ((5 - today.dayOfWeek()) % 7 + 7) % 7;
    // Saturday (6): (5 - 6) % 7 is -1, plus 7 and % 7 gives 6 days ahead; a Friday gives 0, so
    // today itself.
    return today.addDays(ahead);
}

std::vector<DemoExample> demoExamples(const std::set<OnboardingKind> &kinds, const QDate &today)
{
    const AppLocalizations &s = l10n();
    std::vector<DemoExample> list;
    // Only picked kinds make an example, so the list holds one to three entries before the
    // combined one.
    for (OnboardingKind k : kindOrder) {
        if (!kinds.count(k))
            continue;
        switch (k) {
        case OnboardingKind::work:
            list.push_back({s.onboardingWork(),
                            {{k, weekdayDayMonthShort(comingFriday(today)), s.onboardingWorkWritten(),
                              s.onboardingWorkWrittenDetail()}},
                            s.onboardingWorkSaid()});
            break;
        case OnboardingKind::train:
            list.push_back({s.onboardingTrain(),
                            {{k, s.onboardingTrainDay(), s.onboardingTrainWritten(), s.onboardingTrainWrittenDetail()}},
                            s.onboardingTrainSaid()});
            break;
        case OnboardingKind::eat:
            list.push_back({s.onboardingEat(),
                            {{k, s.onboardingTodayLunch(), s.onboardingEatWritten(), s.onboardingEatWrittenDetail()}},
                            s.onboardingEatSaid()});
            break;
        }
    }
    // The combined entry joins the sentences and concatenates the cards: with work and eat picked,
    // the list holds three examples, the last with two cards.
    if (list.size() >= 2) {
        DemoExample all{s.onboardingAll(), {}, {}};
        QStringList said;
        for (const DemoExample &e : list) {
            said << e.text;
            all.out.insert(all.out.end(), e.out.begin(), e.out.end());
        }
        all.text = said.join(s.onboardingSaidJoin());
        list.push_back(std::move(all));
    }
    return list;
}

// The server field starts from the configured service address with the surrounding blanks removed.
OnboardingFlow::OnboardingFlow(Settings &s, OnboardingServices services, std::function<void(bool)> done,
                               QObject *parent)
    : Notifier(parent), settings(s), use(std::move(services)), onDone(std::move(done)),
      serverText(s.serviceUrl.trimmed())
{
    // The waiting page shows the browser's trouble as it comes.
    if (use.watchSignIn)
        use.watchSignIn(this, [this] {
            // Browser changes outside a running sign-in are ignored, so no needless rebuilds.
            if (signingIn)
                notify();
        });
}

OnboardingFlow::~OnboardingFlow() = default;

// Without a signedIn service the flow counts as signed out.
bool OnboardingFlow::signedIn() const { return use.signedIn && use.signedIn(); }

bool OnboardingFlow::asksForServer() const { return settings.asksForServer(); }

std::optional<QString> OnboardingFlow::email() const
{
    return use.email ? use.email() : std::nullopt;
}

std::optional<QUrl> OnboardingFlow::signInPage() const
{
    // No page while the server is still being checked, even though a sign-in is running.
    return signingIn && !checking && use.signInPage ? use.signInPage() : std::nullopt;
}

bool OnboardingFlow::browserFailed() const
{
    // Only meaningful while a page is waiting; otherwise false.
    return signInPage() && use.browserFailed && use.browserFailed();
}

void OnboardingFlow::reopenSignIn()
{
    if (use.reopenSignIn)
        use.reopenSignIn();
}

void OnboardingFlow::cancelSignIn()
{
    // Set before cancelling so that the failure the sign-in then reports is swallowed rather than
    // shown.
    cancelled = true;
    if (use.cancelSignIn)
        use.cancelSignIn();
}

std::optional<QString> OnboardingFlow::accountQuestion() const
{
    return signingIn && use.accountQuestion ? use.accountQuestion() : std::nullopt;
}

void OnboardingFlow::confirmAccount()
{
    if (use.confirmAccount)
        use.confirmAccount();
}

bool OnboardingFlow::drawsAvatars() const { return settings.avatarsOffered(); }
bool OnboardingFlow::chats() const { return settings.chatOffered(); }

QString OnboardingFlow::photoFile() const { return settings.avatarPhoto(); }

bool OnboardingFlow::hasPhoto() const { return QFile::exists(photoFile()); }

GoalsDraft &OnboardingFlow::draft()
{
    // Created on first use and kept, so everything that watches the draft keeps watching the same
    // object.
    if (!goals)
        goals = std::make_unique<GoalsDraft>(settings);
    return *goals;
}

std::vector<OnboardingStep> OnboardingFlow::flow() const
{
    using S = OnboardingStep;
    std::vector<S> steps{S::hello, S::pick, S::demo};
    // The body and aim steps exist only while eating is picked; the photo step only while the
    // photo file exists.
    if (picks(OnboardingKind::eat)) {
        steps.push_back(S::body);
        steps.push_back(S::aim);
    }
    steps.push_back(S::you);
    if (hasPhoto())
        steps.push_back(S::photo);
    steps.push_back(S::account);
    steps.push_back(S::done);
    return steps;
}

std::optional<std::pair<int, int>> OnboardingFlow::progress() const
{
    // The unframed pages carry no progress bar.
    if (current == OnboardingStep::hello || current == OnboardingStep::done)
        return std::nullopt;
    // For example hello, pick, demo, body, aim, you, account, done gives the bars pick, demo,
    // body, you, account, done; on aim the result is (2, 6).
    std::vector<OnboardingStep> bars;
    for (OnboardingStep s : flow()) {
        const OnboardingStep bar = barOf(s);
        if (bar != OnboardingStep::hello && std::find(bars.begin(), bars.end(), bar) == bars.end())
            bars.push_back(bar);
    }
    const auto at = std::find(bars.begin(), bars.end(), barOf(current));
    return std::pair{static_cast<int>(at - bars.begin()), static_cast<int>(bars.size())};
}

void OnboardingFlow::update(const std::function<void()> &change)
{
    // Every state change passes through here, so listeners get exactly one changed() per action.
    change();
    notify();
}

void OnboardingFlow::go(OnboardingStep step)
{
    update([&] {
        // Only a real change of step is tracked; going to the current step again still clears the
        // message.
        if (step != current && use.track)
            use.track(QStringLiteral("onboarding_step"), Json{{"step", stepName(step).toStdString()}});
        current = step;
        message.reset();
        // Entering the demo always starts with the sentence unwritten and marks the sample choice
        // as seen.
        if (step == OnboardingStep::demo) {
            showsWritten = false;
            offered = true;
        }
    });
}

void OnboardingFlow::next()
{
    const std::vector<OnboardingStep> steps = flow();
    const auto at = std::find(steps.begin(), steps.end(), current);
    std::optional<QString> failure;
    // Saving happens before moving on, and the failure is shown only after go(), which would
    // otherwise clear it.
    if (current == OnboardingStep::aim) {
        try {
            draft().save(settings);
        } catch (const std::exception &e) {
            // The draft put the settings back; the user still moves on and
            // sees why the goals were not kept.
            failure = failureText(e);
        }
    }
    // On the last step, or a step missing from the flow, nothing moves.
    if (at != steps.end() && at + 1 != steps.end())
        go(*(at + 1));
    if (failure)
        fail(*failure);
}

bool OnboardingFlow::canGoBack() const
{
    const std::vector<OnboardingStep> steps = flow();
    const auto at = std::find(steps.begin(), steps.end(), current);
    return at != steps.end() && at != steps.begin();
}

void OnboardingFlow::back()
{
    const std::vector<OnboardingStep> steps = flow();
    const auto at = std::find(steps.begin(), steps.end(), current);
    // On the first step back() does nothing, matching canGoBack().
    if (at != steps.end() && at != steps.begin())
        go(*(at - 1));
}

void OnboardingFlow::fail(const QString &text)
{
    update([&] { message = text; });
}

void OnboardingFlow::haveAccount()
{
    // Skips the picks and the demo, straight to signing in, and marks the person as returning for
    // finish().
    accountChosen = true;
    returning = true;
    go(OnboardingStep::account);
}

void OnboardingFlow::tapKind(OnboardingKind kind)
{
    if (picks(kind)) {
        // The last picked kind cannot be removed; the tap is ignored without a notification.
        if (picked.size() < 2)
            return;
        update([&] { picked.erase(kind); });
        return;
    }
    update([&] {
        picked.insert(kind);
        // The mascot follows the most recently added kind; removing a kind leaves it unchanged.
        mascotName = kindName(kind);
    });
}

void OnboardingFlow::chooseExample(int index)
{
    update([&] {
        // A negative index is clamped to the first example; the chosen one shows its written
        // result at once.
        exampleIndex = std::max(0, index);
        showsWritten = true;
    });
}

void OnboardingFlow::writeOrNext()
{
    // The first press reveals the written result; the second moves to the next step.
    if (showsWritten)
        next();
    else
        update([&] { showsWritten = true; });
}

void OnboardingFlow::flipSamples()
{
    update([&] { addsSamples = !addsSamples; });
}

void OnboardingFlow::knowMyNumbers()
{
    // Set before going, so the aim page is first built in exact mode.
    draft().setExact(true);
    go(OnboardingStep::aim);
}

// Changes only the draft, which reports the change through its own notifier rather than this
// flow's.
void OnboardingFlow::flipExact() { draft().setExact(!draft().exact()); }

// Leaves the draft unsaved.
void OnboardingFlow::skipGoals() { go(OnboardingStep::you); }

void OnboardingFlow::takePhoto()
{
    if (!use.pickPhoto)
        return;
    // The picker may answer after the flow is deleted; the guard drops such a reply.
    QPointer<OnboardingFlow> alive(this);
    use.pickPhoto([alive](OnboardingServices::Picked picked) {
        if (!alive)
            return;
        OnboardingFlow &f = *alive;
        if (picked.failure) {
            f.fail(*picked.failure);
            return;
        }
        // No photo means the person gave up: the step stays and no error is shown.
        if (!picked.photo)
            return;
        try {
            if (f.use.keepPhoto)
                f.use.keepPhoto(*picked.photo);
        } catch (const std::exception &e) {
            f.fail(failureText(e));
            return;
        } catch (...) {
            f.fail(l10n().updaterSomethingWrong());
            return;
        }
        // Reached also when there is no keepPhoto service.
        f.go(OnboardingStep::photo);
    });
}

void OnboardingFlow::chooseAccount(bool account)
{
    update([&] { accountChosen = account; });
}

void OnboardingFlow::signIn()
{
    // Choosing no account skips signing in and finishes the steps.
    if (!accountChosen) {
        go(OnboardingStep::done);
        return;
    }
    // A second press while a sign-in runs is ignored.
    if (signingIn)
        return;
    QPointer<OnboardingFlow> alive(this);
    // Once per sign-in: the chat and the waiting photo follow the account.
    const auto signedInNow = [alive]() -> bool {
        if (!alive)
            return false;
        OnboardingFlow &f = *alive;
        // The settled flag is never reset, so the provider switch, save and drawing run at most
        // once per flow.
        if (f.settled)
            return true;
        try {
            // A server without the cloud chat leaves the person's own provider in place.
            if (f.settings.chatOffered())
                f.settings.switchProvider(Provider::ovrin);
            f.settings.save();
        } catch (const std::exception &e) {
            f.fail(failureText(e));
            // A false result keeps the person on the step with the error shown instead of moving
            // on.
            return false;
        }
        f.settled = true;
        if (f.use.drawWaiting) {
            try {
                f.use.drawWaiting();
            } catch (const std::exception &e) {
                // The photo stays waiting for a later try.
                qWarning("avatar: %s", e.what());
            }
        }
        return true;
    };
    // Already signed in: no browser round, settle and move on at once.
    if (signedIn()) {
        if (signedInNow())
            next();
        return;
    }
    // Marks the flow busy and clears an earlier error before any request, so the page shows the
    // wait straight away.
    update([&] {
        signingIn = true;
        cancelled = false;
        message.reset();
    });
    try {
        settings.save();
        if (!use.signIn)
            throw AiError(l10n().updaterSomethingWrong());
        // Lets the service report when it starts and stops asking the server, which hides the
        // browser page meanwhile.
        const auto checkingNow = [alive](bool now) {
            if (alive)
                alive->update([&] { alive->checking = now; });
        };
        use.signIn(serverText, checkingNow, [alive, signedInNow](const std::optional<QString> &failure) {
            if (!alive)
                return;
            // Busy and checking end whatever the outcome; the exchange also resets the cancel mark
            // for the next attempt.
            alive->update([&] {
                alive->signingIn = false;
                alive->checking = false;
                // The person's own cancel is no failure to show.
                if (failure && !std::exchange(alive->cancelled, false))
                    alive->message = *failure;
            });
            // The step stays, showing whom the person signed in as; its key goes on.
            if (!failure)
                signedInNow();
        });
    } catch (const std::exception &e) {
        // Only failures thrown before the request starts land here; later ones arrive through the
        // completion.
        update([&] {
            signingIn = false;
            message = failureText(e);
        });
    } catch (...) {
        update([&] {
            signingIn = false;
            message = l10n().updaterSomethingWrong();
        });
    }
}

void OnboardingFlow::finish()
{
    // Signed in to a server without the cloud chat, the AI is the person's own
    // whichever card they chose: the settings page opens to set it up.
    const bool ownAi = !accountChosen || (signedIn() && !settings.chatOffered());
    // Only a choice the person saw counts: the sample is on by default, and
    // someone who came to sign in to their journal never saw it.
    const bool samples = offered && addsSamples;
    if (samples && use.addSamples) {
        try {
            use.addSamples(Demo::Kinds{.food = picks(OnboardingKind::eat),
                                       .training = picks(OnboardingKind::train),
                                       .todos = picks(OnboardingKind::work)},
                           settings.kcalGoal);
        } catch (const std::exception &e) {
            // Samples are a courtesy; the journal itself is untouched.
            qWarning("samples: %s", e.what());
        }
    }
    // Set before saving, so a failed save still ends onboarding for this run.
    settings.onboarded = true;
    try {
        settings.save();
    } catch (const std::exception &e) {
        // The flag holds for this run; the next start asks again.
        qWarning("settings: %s", e.what());
    }
    if (use.track) {
        QStringList areas;
        // Areas go out in kind order joined by commas, such as "work,eat".
        for (OnboardingKind k : kindOrder)
            if (picks(k))
                areas << kindName(k);
        use.track(QStringLiteral("onboarding_completed"),
                  Json{{"areas", areas.join(QLatin1Char(',')).toStdString()},
                       {"ai", ownAi ? "own" : "ovrin"},
                       {"samples", samples}});
    }
    // Someone who came to sign in has their assistant set up already: today's week, not the settings.
    if (onDone)
        onDone(ownAi && !returning);
}

} // namespace ovrin
