#pragma once

#include "core/notifier.h"

#include <QString>
#include <optional>

namespace ovrin {

class Db;
class Sync;

// What the window says about sync wherever the person is writing: the server
// cannot be reached, it answered with a failure, or it no longer takes this
// device (removed from the account, or the account deleted). What is written
// meanwhile stays marked unsent in the journal and goes up with the next run
// that gets through, or after the next sign-in. A server's sign-out is kept
// in the journal, so the notice stays after a restart until a sign-in.
class SyncNotice : public Notifier
{
public:
    enum class Kind { none, offline, failed, signedOut };

    SyncNotice(Sync &sync, Db &db, QObject *parent = nullptr);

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
    bool refused = false; // the server signed this device out and no sign-in followed
    bool stored = false;  // what the journal holds of it
    Kind shown = Kind::none;
    std::optional<QString> said;
};

} // namespace ovrin
