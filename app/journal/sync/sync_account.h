#pragma once

#include "core/json_fwd.h"
#include "journal/sync/loopback_peer.h"
#include "journal/sync/sync.h"

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace ovrin {

// The account half of a Sync: signs the device in through the browser and makes
// the account calls of the settings page. It lives inside its Sync and shares its
// token, so every call here goes out as that device.
class SyncAccount
{
public:
    using UrlOpener = std::function<void(const QUrl &)>;
    // Opens the page and calls `failed` (later, on the event loop) when no
    // browser could show it.
    using BrowserOpener = std::function<void(const QUrl &, std::function<void()> failed)>;
    // An answer object, or the error that took its place.
    using Reply = std::function<void(const Json &answer, const std::optional<CallError> &error)>;

    explicit SyncAccount(Sync &sync);

    // By default the system's browser (http and https addresses only), whose
    // opener's failure is reported.
    void setUrlOpener(UrlOpener opener);
    void setBrowserOpener(BrowserOpener opener);
    // The device's name the sign-in page is given, asked at each sign-in (so
    // it follows the language); by default the Sync's own.
    void setDeviceName(std::function<QString()> name);

    // Signs in through the browser and a loopback callback on 127.0.0.1. `done` gets
    // none on success, else the text to show, which also becomes the Sync's message()
    // until the next attempt or run. Throws std::runtime_error only when the loopback
    // server cannot start. `idleText` replaces the time-out's text.
    void signIn(std::function<void(const std::optional<QString> &failure)> done,
                const std::optional<QString> &idleText = std::nullopt);
    // What stopped a sign-in before the browser opened, shown as signIn()'s
    // failures are; none clears the last one, as a new attempt does.
    void setFailure(const std::optional<QString> &failure);
    // Whether `shown` is what the last sign-in ended with because no answer
    // came from its page in time.
    bool timedOut(const QString &shown) const { return idleEnded && *idleEnded == shown; }
    // The page of the sign-in waiting for the browser; none when none waits.
    std::optional<QUrl> signInPage() const;
    // The waiting sign-in's page could not be opened in a browser.
    bool browserFailed() const;
    // Opens the waiting sign-in's page again.
    void reopen();
    // Ends the waiting sign-in: its `done` gets syncSignInCancelled. An
    // account waiting for the person's yes is signed out on the server.
    void cancelSignIn();
    // For the end of the program: ends the waiting sign-in as cancelSignIn()
    // does, and waits, at most Sync::kQuitSignOutMs on a local event loop,
    // until every token a sign-in got or is still being given (an exchange
    // under way, or given up on and not yet answered) is signed out on the
    // server. No device is left there that nobody holds.
    void endAtQuit();
    // In place of the kernel's word on whose program called the sign-in (for tests).
    void setPeerCheck(std::function<PeerUser(const QTcpSocket &)> check) { peerUser = std::move(check); }

    // The account a sign-in reached, shown to the person before anything of
    // the journal goes to it. `previous`: the account the journal last synced
    // with, when it is another.
    struct Unconfirmed
    {
        QString email;
        QString server;
        std::optional<QString> previous;
        QString previousServer;
        // What the person is asked, naming which account gets what.
        QString question() const;
    };
    // The account waiting for the person's yes; none when none waits.
    std::optional<Unconfirmed> unconfirmed() const;
    // The person's yes: the device is signed in to that account and sync starts.
    // Their no is cancelSignIn().
    void confirm();
    // Remembers the account the journal now syncs with, for the next sign-in to compare.
    void keepAccount(const QString &email);
    // One service call with the token; a 401 also signs the device out.
    void api(const QByteArray &method, const QString &path, const std::optional<Json> &body, Reply reply);
    // The answer's "tokens": entries with "id", "name", "created" (ms) and "current".
    void devices(Reply reply);
    // The answer's "connections": entries with "id", "client" and "scope".
    void connections(Reply reply);
    void removeDevice(const QString &id, Reply reply);
    void disconnect(const QString &id, Reply reply);
    // Tells the service and forgets the token whatever it answers.
    void signOut(Sync::Done done = {});
    // Forgets the token only when the service deleted the account.
    void deleteAccount(std::function<void(const std::optional<CallError> &error)> done);
    // A dry run or the real import; an answer holding "errors" comes back as the answer
    // whatever its status. A real import that went through returns after a sync run.
    void importCsv(const QList<ImportFile> &files, bool dryRun, Reply reply);

private:
    class SignIn;

    void idCall(const QByteArray &method, const QString &prefix, const QString &id, Reply reply);

    void open(SignIn *signIn);
    // A call made as `token` (none: without one), its answer awaited for `answerMs`.
    void send(const QString &token, const QByteArray &method, const QString &path, const std::optional<Json> &body,
              qint64 answerMs, std::function<void(const Json &, const std::optional<CallError> &)> done);
    static QString serverShown(const Sync &sync);
    // Signs a token out on the server, one this device holds no longer or never used.
    void revoke(const QString &token);
    // Counts the calls whose answer may carry or settle a token.
    void lift();
    void land();

    Sync &sync;
    BrowserOpener opener;
    std::function<QString()> deviceName;
    QPointer<SignIn> waiting;
    bool cancelling = false;
    std::optional<QString> idleEnded; // the time-out's text, once a sign-in ended so
    std::function<PeerUser(const QTcpSocket &)> peerUser;
    int aloft = 0; // exchanges and sign-outs of unused tokens not answered yet
    QPointer<QEventLoop> quitWait;
};

} // namespace ovrin
