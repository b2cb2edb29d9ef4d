#pragma once

#include "core/notifier.h"

#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class Db;
class Sync;

// What the window says about sync wherever the person is writing: the server
// cannot be reached, it answered with a failure, or it no longer takes this
// device (removed from the account, or the account deleted). What is written
// meanwhile stays marked unsent in the journal and goes up with the next run
// that gets through, or after the next sign-in. A server's sign-out is kept
// in the journal, so the notice stays after a restart until a sign-in. So is
// a sign-in that could not be kept (no keyring): the next start, signed out,
// says so rather than leave what is typed unsent without a word.
class SyncNotice : public Notifier
{
public:
    enum class Kind { none, offline, failed, signedOut, notKept };

    // `keepsSignIn`: whether a sign-in outlives the program; none counts as yes.
    SyncNotice(Sync &sync, Db &db, QObject *parent = nullptr, std::function<bool()> keepsSignIn = {});

    Kind kind() const { return shown; }
    // In the current language; empty while there is nothing to say.
    QString title() const;
    QString text() const;
    // What the server or the network said, as the settings page shows it; none
    // once signed out.
    const std::optional<QString> &detail() const { return said; }

private:
    void follow();

    Sync &sync;
    Db &db;
    void keep(const QString &key, bool value, bool &held);

    std::function<bool()> keepsSignIn;
    bool refused = false; // the server signed this device out and no sign-in followed
    bool stored = false;  // what the journal holds of it
    bool signedIn = false;
    bool endsAtClose = false;   // signed in, and the sign-in ends with the program
    bool endsStored = false;    // what the journal holds of it
    bool lostAtClose = false;   // the last run's sign-in ended with it and no sign-in followed
    Kind shown = Kind::none;
    std::optional<QString> said;
};

} // namespace ovrin
