#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/notifier.h"
#include "journal/settings/settings.h"
#include "journal/sync/sync_account.h"
#include "settings/profile/avatars.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace ovrin {

class QuickDrafts;
class Settings;

struct BadgeLook
{
    QString text;
    QColor fill;
    QColor ink;
    bool operator==(const BadgeLook &) const = default;
};
BadgeLook syncBadge(SyncState state, const std::optional<QDateTime> &lastSync);

// The part of an e-mail before its first "@"; empty without an e-mail.
QString emailLocalPart(const std::optional<QString> &email);
// The stored name, else the e-mail's local part.
QString shownName(const QString &name, const std::optional<QString> &email);
// What a typed name stores: trimmed, and empty when it only repeats the fallback.
QString nameToStore(const QString &typed, const std::optional<QString> &email);

// What an import answer tells the user; a failure shows in orange.
struct ImportOutcome
{
    QString text;
    bool failed = false;
    bool operator==(const ImportOutcome &) const = default;
};
ImportOutcome importOutcome(const Json &answer);
// Only the file's own name travels, whichever separator its path uses.
QString importName(const QString &path);

// "since" and the date of a device's "created" milliseconds; empty when not a number.
QString sinceText(const Json &created);
// A device of the devices list: since when it is signed in and when it was last used.
QString deviceDetail(const Json &device);

// The avatar menu's rows for the files present and the allowance known;
// `draws`: the service draws avatars.
struct AvatarMenuRows
{
    QString photo;
    bool photoEnabled = true;
    QString allowance;
    bool allowanceShort = false; // at most 2 lines with an ellipsis
    bool useDefault = false;
    bool picker = false;
};
AvatarMenuRows avatarMenuRows(bool drawn, bool waiting, bool available, const std::optional<AvatarAllowance> &allowance,
                              bool draws = true);

// The state and actions of the profile and account panel, without a screen.
// Account actions go through run(): one busy flag, then one green or orange
// message. Avatar operations have their own flag, `drawing`, which always
// clears. No failure escapes to the event loop: everything ends as a text.
// It notifies whenever the panel should be rebuilt.
class ProfileModel : public Notifier
{
public:
    // `text` on success (may be none), else `error`.
    using Finish = std::function<void(std::optional<QString> text, std::optional<QString> error)>;
    using Action = std::function<void(Finish)>;

    ProfileModel(Settings &settings, Sync &sync, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ProfileModel() override;

    Settings &settings() const { return prefs; }
    Sync &sync() const { return account; }
    Avatars &avatars();

    bool signedIn() const { return account.signedIn(); }
    bool busy() const { return running; }
    // A sign-in is asking the typed server what it is.
    bool checkingServer() const { return checking; }
    // Sign-in asks for the server's address (the build names no service).
    bool asksForServer() const { return prefs.asksForServer(); }
    // The address in the sign-in field. Until a sign-in takes it, it is kept
    // as typed in "drafts.json", so that neither a failed attempt nor the end
    // of the program loses it.
    const QString &serverDraft() const { return draft; }
    void setServerDraft(const QString &text);
    const std::optional<QString> &message() const { return msg; }
    bool messageIsError() const { return msgError; }
    // The orange line: the action's failure, else Sync's own error while no message is set.
    std::optional<QString> errorLine() const;
    // Said under the error line: why a sign-in that ended on its own ended.
    std::optional<QString> errorHint() const;
    const std::optional<Json> &devices() const { return deviceList; }
    const std::optional<Json> &chatbots() const { return chatbotList; }
    bool deleteArmed() const { return armed; }
    // The device whose sign-out waits for a yes, and whether "Change server…" does.
    const std::optional<QString> &deviceArmed() const { return removing; }
    bool changeArmed() const { return changing; }
    // While the browser sign-in waits: its page, and whether no browser could show it.
    std::optional<QUrl> signInPage() const;
    bool browserFailed() const;
    // The account the browser signed in to, asked about before it syncs; none while none waits.
    std::optional<QString> accountQuestion() const;
    // Whether "Sign out" waits for a yes.
    bool signOutArmed() const { return signingOut; }
    bool detailsOpen() const { return open; }
    bool drawing() const { return drawingNow; }
    const std::optional<QString> &avatarError() const { return avatarFailure; }
    const std::optional<AvatarAllowance> &allowance() const { return left; }
    bool drawn() const;
    bool waiting() const;
    AvatarMenuRows menuRows();
    QString name() const { return shownName(prefs.name, account.email()); }
    // The service's address as shown to the user.
    QString endpoint() const;
    // The chatbot list's empty text and the import row's label. Only the
    // build's own service has the connector and the import guide to point at;
    // a server of the person's own connects no chatbots.
    QString chatbotsEmptyText() const;
    QString importLabel() const;
    // Where no secret store outlives the program, the token lives only in
    // memory and the next start is signed out: the panel says so up front.
    std::optional<QString> signInNote() const;

    void load();
    void run(Action action);
    void signIn();
    void syncNow();
    void toggleDetails();
    // A photo the user framed, or the failure of choosing it.
    void photoChosen(const PhotoData &photo);
    void photoFailed(std::exception_ptr failure);
    void useDefault();
    void saveName(const QString &typed);

    void reopenSignIn();
    void cancelSignIn();
    // The person's yes to the account asked about.
    void confirmAccount();
    // The first call asks, a second one with the same device signs it out.
    void removeDevice(const QString &id);
    void disconnectChatbot(const QString &id);
    // Asks first; the second call signs this device out.
    void signOut();
    // Asks first; the second call signs the device out, so that it can sign in
    // to another server, and says so.
    void changeServer();
    void deleteAccount();
    // Answers "keep" to whichever question is asked.
    void keepIt();
    // The server's offer, as its sign-in card tells it.
    QString signInLead(bool compact) const;
    void importFiles(const QStringList &paths);

private:
    void changed();
    void loadAvatar();
    void avatar(std::function<void(Avatars::Counted)> step);
    void setAvatarFailure(std::exception_ptr failure);
    void listAction(std::function<void(SyncAccount::Reply)> call);

    Settings &prefs;
    Sync &account;
    Clock &clock;
    std::unique_ptr<Avatars> avatarClient;
    bool running = false;
    bool checking = false;
    QString draft;
    std::unique_ptr<QuickDrafts> typedServer;
    std::optional<QString> msg;
    bool msgError = false;
    std::optional<Json> deviceList;
    std::optional<Json> chatbotList;
    bool armed = false;
    std::optional<QString> removing;
    bool changing = false;
    bool signingOut = false;
    bool cancelled = false;
    bool open = false;
    std::optional<AvatarAllowance> left;
    bool drawingNow = false;
    std::optional<QString> avatarFailure;
    bool wasSignedIn = false;
};

// The text a failed service call shows.
QString callFailure(const CallError &error);
// The text of any failure: an AiError's message, else the exception's own text.
QString failureText(std::exception_ptr failure);
// The same, with `otherwise` for a failure that carries no text.
QString failureText(std::exception_ptr failure, const QString &otherwise);

} // namespace ovrin
