#pragma once

// One Ovrin per journal: the first start listens on a local socket named
// after the data folder's real path; a later start tells it to show itself
// and ends. The journal's lock (JournalLock) covers what the socket cannot:
// a first program that does not answer, or another user's.

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace ovrin {

class TrayInstance : public QObject
{
public:
    // Per user and data folder (by its real path), so separate data folders
    // (tests, a second profile) run side by side.
    static QString serverName(const QString &user, const QString &dataDir);
    enum class Reply {
        nobody,  // no instance listens on name
        shown,   // one did and answered: it shows itself
        silent   // one listens but did not answer in time (hung, or stopped)
    };
    static Reply askFirstToShow(const QString &name, int waitMs = 1000);

    // Listens on name; a socket left behind by an instance that died is taken over.
    explicit TrayInstance(const QString &name, QObject *parent = nullptr);
    bool listening() const;
    // Called on the event loop for every later start.
    std::function<void()> onActivated;

private:
    QLocalServer *server;
};

// The app's activation request reaches the tray through this; set by the Qt facility.
void announceActivation();
void setActivationHandler(std::function<void()> handler);

} // namespace ovrin
