#pragma once

#include "core/json.h"
#include "core/notifier.h"
#include "journal/sync/timed_request.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace ovrin {

class Clock;
class Timer;
class UpdateInstaller;

enum class UpdateState { idle, checking, upToDate, available, downloading, ready, failed };

// Starts the downloaded installer and returns once it runs; false when it
// could not be started. Tests record the call instead.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;
    virtual bool start(const QString &program, const QStringList &arguments) = 0;
};

// What an Updater works with; the process-wide one takes the build's settings.
struct UpdaterSetup
{
    QString feed;          // the feed's base address; empty: there is no feed
    QByteArray publicKey;  // the Ed25519 key installers must be signed with (32 bytes)
    QString version;       // the running version; build metadata after "+" is ignored
    QString programDir;    // where the installer left its uninstaller
    QString tempDir;       // where installers are downloaded
    QString notesDir;      // the release-note files
    Clock *clock = nullptr;
    InstallerLauncher *launcher = nullptr;
    std::function<QString()> languageCode;        // the UI language ("de", "pt-BR")
    std::function<void(int code)> exit;            // ends the process
    std::function<void(const QString &)> print;    // the debug output
};

// The self-updater: asks the feed, remembers which versions the user put off
// or skipped (in "updates.json"), and has its UpdateInstaller download, verify
// and start an offered installer at restart or quit. Only a copy that its
// installer put in place updates itself; everything else works regardless.
// Nothing that comes from the feed is started unless its length and signature
// check out right before it starts.
class Updater : public Notifier
{
public:
    explicit Updater(UpdaterSetup setup, QObject *parent = nullptr);
    ~Updater() override;

    // The one updater of the process, made on first use with the build's settings.
    static Updater &instance();

    // Reads the version and "updates.json" in `folder`, answers the
    // "ovrin/updates" channel, shows the release notes after an upgrade and
    // starts the periodic checks.
    void start(const QString &folder, std::function<void()> showUpdates, std::function<void()> showReleaseNotes);
    // Asks the feed. A quiet check changes nothing visible when it fails.
    void check(bool quiet = false);
    // An offered version the user has neither skipped nor put off.
    bool pending() const;
    // Puts the offered version off for a day.
    void later();
    // Never offers the offered version again.
    void skip();

    void install();
    void cancel();
    // Runs `step` (false stops the restart), starts the installer so that it
    // starts the app again, and ends the process.
    void relaunch(const std::function<bool()> &step = {});
    // Starts a ready installer without the restart.
    void installOnQuit();

    // Below 0, 0 or above 0 as version a is older than, as new as or newer than b.
    static int compareVersions(const QString &a, const QString &b);

    bool enabled() const { return isEnabled; }
    // A check is waiting for the feed's answer.
    bool asking() const { return bool(checking); }
    QString feed() const { return setup.feed; }
    UpdateState state() const { return current; }
    const QString &currentVersion() const { return running; }
    const std::optional<QString> &version() const { return offered; }
    const std::optional<QString> &notes() const { return offeredNotes; }
    const std::optional<Json> &manifest() const { return offeredManifest; }
    double progress() const { return downloaded; }
    const std::optional<QString> &error() const { return failure; }
    const std::optional<QString> &skipped() const { return skippedVersion; }
    const std::optional<QString> &laterVersion() const { return laterOne; }
    const std::optional<QDateTime> &laterUntil() const { return laterEnd; }
    const std::optional<QString> &seen() const { return seenVersion; }
    const std::optional<QString> &stateFile() const { return statePath; }
    const std::optional<QDateTime> &lastCheck() const { return checkedAt; }
    const std::optional<QString> &setupPath() const;
    const QString &notesDir() const { return setup.notesDir; }

private:
    // The installer moves the state along as its download goes.
    friend class UpdateInstaller;

    void dropCheck();
    void readStateFile();
    void save() const;
    void periodicCheck();
    void checkFinished(bool quiet, QNetworkReply &reply, const TimedRequest::Ending &ending);
    bool acceptFeed(const QByteArray &body);
    QNetworkAccessManager &network();

    UpdaterSetup setup;
    bool isEnabled = false;
    bool answersChannel = false;
    UpdateState current = UpdateState::idle;
    QString running;
    std::optional<QString> offered;
    std::optional<QString> offeredNotes;
    std::optional<Json> offeredManifest;
    double downloaded = 0;
    std::optional<QString> failure;
    std::optional<QString> skippedVersion;
    std::optional<QString> laterOne;
    std::optional<QDateTime> laterEnd;
    std::optional<QString> statePath;
    std::optional<QDateTime> checkedAt;
    std::optional<QString> seenVersion;

    std::unique_ptr<QNetworkAccessManager> manager;
    // The check of the feed in flight; it deletes itself once it has ended.
    QPointer<TimedRequest> checking;
    std::unique_ptr<UpdateInstaller> installing;
    std::unique_ptr<Timer> firstCheck;
    std::unique_ptr<Timer> hourly;
};

} // namespace ovrin
