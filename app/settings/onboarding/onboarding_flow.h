#pragma once

#include "core/json.h"
#include "core/notifier.h"
#include "core/photo_data.h"
#include "journal/sample/demo.h"

#include <QDate>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QWidget;

namespace ovrin {

class Clock;
class GoalsDraft;
class Settings;
class Store;
class Sync;

enum class OnboardingStep { hello, pick, demo, body, aim, you, photo, account, done };
enum class OnboardingKind { work, train, eat };

// The names the analytics events carry.
QString stepName(OnboardingStep step);
QString kindName(OnboardingKind kind);

// One written example card of the demo step.
struct WrittenExample
{
    OnboardingKind kind;
    QString where;
    QString title;
    QString detail;
};

// One sentence of the demo step with what it turns into.
struct DemoExample
{
    QString label;
    std::vector<WrittenExample> out;
    QString text;
};

// One example per picked kind (work, train, eat), then "All" when two or
// more are picked. Texts come from the current catalog.
std::vector<DemoExample> demoExamples(const std::set<OnboardingKind> &kinds, const QDate &today);
// The coming Friday; today when today is a Friday.
QDate comingFriday(const QDate &today);

// What the flow reaches outside itself; every member has a working default
// except the sign-in calls, which come from the app's Sync.
struct OnboardingServices
{
    using SignedIn = std::function<void(const std::optional<QString> &failure)>;
    // The picked, cropped photo, none when the user gave up, or the text of
    // what went wrong.
    struct Picked
    {
        std::optional<PhotoData> photo;
        std::optional<QString> failure;
    };

    std::function<void(const QString &event, const Json &params)> track;
    std::function<bool()> signedIn;
    // Signs in with the typed server address (used where the build names no
    // service); `checking` tells whether the server is being asked what it is.
    std::function<void(const QString &server, std::function<void(bool checking)> checking, SignedIn done)> signIn;
    // The account's e-mail once signed in.
    std::function<std::optional<QString>()> email;
    // The browser sign-in while it waits: its page, whether no browser could
    // show it, opening it again, giving up; `watchSignIn` calls its function
    // on every change of these while `context` lives.
    std::function<std::optional<QUrl>()> signInPage;
    std::function<bool()> browserFailed;
    std::function<void()> reopenSignIn;
    std::function<void()> cancelSignIn;
    // The account the browser signed in to, asked about before it syncs, and the person's yes.
    std::function<std::optional<QString>()> accountQuestion;
    std::function<void()> confirmAccount;
    std::function<void(QObject *context, std::function<void()> changed)> watchSignIn;
    std::function<void(Demo::Kinds kinds, int kcalGoal)> addSamples;
    std::function<void(std::function<void(Picked)> done)> pickPhoto;
    // Keeps the photo as the one waiting to be drawn; throws on a file error.
    std::function<void(const PhotoData &photo)> keepPhoto;
    // Starts drawing a waiting photo; its outcome does not matter here.
    std::function<void()> drawWaiting;
    std::function<QDate()> today;
};

// The first-run flow's state and every transition between its steps. Screens
// read it, call its actions and rebuild on changed(); nothing here draws.
// Replies that arrive after the flow is gone are dropped, so callers may
// delete it at any time.
class OnboardingFlow : public Notifier
{
    Q_OBJECT
public:
    OnboardingFlow(Settings &settings, OnboardingServices services, std::function<void(bool ownAi)> onDone,
                   QObject *parent = nullptr);
    ~OnboardingFlow() override;

    OnboardingStep step() const { return current; }
    const std::set<OnboardingKind> &kinds() const { return picked; }
    bool picks(OnboardingKind kind) const { return picked.count(kind) > 0; }
    int example() const { return exampleIndex; }
    bool written() const { return showsWritten; }
    bool samples() const { return addsSamples; }
    // The person was shown the choice of sample weeks.
    bool samplesOffered() const { return offered; }
    bool useAccount() const { return accountChosen; }
    bool busy() const { return signingIn; }
    // A sign-in is asking the typed server what it is.
    bool checkingServer() const { return checking; }
    // Signing in asks for the server's address: the build names no service.
    bool asksForServer() const;
    // The service is known to draw avatars from a photo.
    bool drawsAvatars() const;
    // The service is known to offer the cloud chat: the sign-in also answers who writes it down.
    bool chats() const;
    const QString &serverDraft() const { return serverText; }
    void setServerDraft(const QString &text) { serverText = text; }
    const std::optional<QString> &error() const { return message; }
    const std::optional<QString> &mascot() const { return mascotName; }
    bool signedIn() const;
    std::optional<QString> email() const;
    // While the browser sign-in waits: its page (none otherwise) and whether no browser could show it.
    std::optional<QUrl> signInPage() const;
    bool browserFailed() const;
    void reopenSignIn();
    void cancelSignIn();
    std::optional<QString> accountQuestion() const;
    void confirmAccount();
    bool hasPhoto() const;
    // The pending profile photo's file.
    QString photoFile() const;
    GoalsDraft &draft();
    const OnboardingServices &services() const { return use; }

    // The steps in the order they are walked now.
    std::vector<OnboardingStep> flow() const;
    // The progress bar of the current step and the number of bars; none on
    // pages without a frame.
    std::optional<std::pair<int, int>> progress() const;

    void go(OnboardingStep step);
    void next();
    void back();
    bool canGoBack() const;

    // The keys and links of the steps.
    void haveAccount();           // hello: "I already have Ovrin"
    void tapKind(OnboardingKind kind);
    void chooseExample(int index);
    void writeOrNext();           // demo's main key
    void flipSamples();
    void knowMyNumbers();         // body: exact numbers, to the aim step
    void flipExact();             // aim
    void skipGoals();             // body and aim: to you without saving
    void takePhoto();
    void chooseAccount(bool account);
    void signIn();
    void finish();                // done's main key

private:
    void update(const std::function<void()> &change);
    void fail(const QString &text);

    Settings &settings;
    OnboardingServices use;
    std::function<void(bool)> onDone;
    OnboardingStep current = OnboardingStep::hello;
    std::set<OnboardingKind> picked{OnboardingKind::work, OnboardingKind::train, OnboardingKind::eat};
    int exampleIndex = 0;
    bool showsWritten = false;
    bool addsSamples = true;
    bool offered = false;
    bool accountChosen = true;
    bool signingIn = false;
    bool checking = false;
    bool cancelled = false;
    bool settled = false; // the sign-in's settings are made
    // Came by "I already have Ovrin": set up elsewhere, the journal is what they came for.
    bool returning = false;
    QString serverText;
    std::optional<QString> message;
    std::optional<QString> mascotName;
    std::unique_ptr<GoalsDraft> goals;
};

// The services over the app's own facilities, with sign-in through `sync`
// (may be null: sign-in then reports that it is unavailable).
OnboardingServices appOnboardingServices(Settings &settings, Store &store, Sync *sync, Clock &clock,
                                         std::function<QWidget *()> window);

} // namespace ovrin
