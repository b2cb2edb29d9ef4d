/*
 * Keeps one sync notice for the window, worked out from the Sync service's state and from two
 * flags kept as meta entries in the journal. The constructor reads the stored flags and then
 * follows every change of the Sync. Each follow() updates the refusal and the ends-at-close flags,
 * and writes them through keep() only when they differ from what the journal holds. It then picks
 * a Kind from the sync state and notifies only when the kind or the server's message has changed.
 * title() and text() turn the shown kind into strings in the current language.
 */
#include "shell/sync_notice.h"

#include "journal/db/db.h"
#include "journal/sync/sync.h"
#include "l10n/l10n.h"

#include <QtDebug>

namespace ovrin {

namespace {

const QString refusedKey = QStringLiteral("syncRefused");
const QString endsKey = QStringLiteral("syncEndsAtClose");

} // namespace

SyncNotice::SyncNotice(Sync &s, Db &d, QObject *parent, std::function<bool()> keeps)
    : Notifier(parent), sync(s), db(d), keepsSignIn(std::move(keeps))
{
    try {
        // If reading fails, every flag stays false: no stored notice is shown, but the notice
        // still follows the Sync below.
        stored = db.meta(refusedKey) == QStringLiteral("1");
        refused = stored && !sync.signedIn();
        // Both start from the journal's value, so the first keep() has nothing to write back.
        endsStored = endsAtClose = db.meta(endsKey) == QStringLiteral("1");
        // The last run's sign-in ended with that run, and this start finds no sign-in, so the
        // notice will say the sign-in was not kept.
        lostAtClose = endsStored && !sync.signedIn();
    } catch (const std::exception &e) {
        qWarning().noquote() << "sync notice:" << e.what();
    }
    connect(&sync, &Notifier::changed, this, [this] { follow(); });
    // Run once now, so kind() is right before the first change arrives.
    follow();
}

// Writes only on a change. `held` moves only after the write succeeds, so a failed write is tried
// again at the next follow().
void SyncNotice::keep(const QString &key, bool value, bool &held)
{
    if (value == held)
        return;
    try {
        db.setMeta(key, value ? QStringLiteral("1") : QStringLiteral("0"));
        held = value;
    } catch (const std::exception &e) {
        // Said for this run all the same; only a restart forgets it.
        qWarning().noquote() << "sync notice:" << e.what();
    }
}

void SyncNotice::follow()
{
    // Any sign-out by the server sets it. After that it holds only while signed out, so a sign-in
    // clears it unless the server still reports its sign-out.
    refused = sync.serverSignedOut() || (refused && !sync.signedIn());
    keep(refusedKey, refused, stored);

    // A sign-in seen ends at close unless its token is kept; one that ended in
    // this run (the person's sign-out, the server's) leaves nothing to say.
    const bool was = std::exchange(signedIn, sync.signedIn());
    // `signedIn` starts false, so a device already signed in at construction counts as a fresh
    // sign-in on the first follow().
    if (signedIn && !was) {
        // With no callback, the sign-in counts as kept and endsAtClose stays false.
        endsAtClose = keepsSignIn && !keepsSignIn();
        lostAtClose = false;
    } else if (!signedIn && was) {
        // A sign-out in this run clears the flag, so the next start has nothing to say about it.
        endsAtClose = false;
    }
    keep(endsKey, endsAtClose, endsStored);

    Kind kind = Kind::none;
    switch (sync.state()) {
    case SyncState::offline: kind = Kind::offline; break;
    case SyncState::failed: kind = Kind::failed; break;
    case SyncState::signedOut:
        // A refusal by the server outranks a sign-in that was not kept; both need a signed-out
        // state.
        kind = refused ? Kind::signedOut : lostAtClose ? Kind::notKept : Kind::none;
        break;
    // While a run is syncing, an offline or failed notice stays, with a fresh message. Idle always
    // clears the notice.
    case SyncState::idle:
    case SyncState::syncing:
        // A run in progress says nothing new: what held before stands until it ends.
        kind = sync.state() == SyncState::syncing && shown != Kind::signedOut && shown != Kind::notKept ? shown
                                                                                                       : Kind::none;
        break;
    }
    // Only offline and failed carry the server's or network's message, so detail() is empty
    // otherwise.
    const std::optional<QString> now = kind == Kind::offline || kind == Kind::failed ? sync.message() : std::nullopt;
    if (kind == shown && now == said)
        return;
    shown = kind;
    said = now;
    notify();
}

QString SyncNotice::title() const
{
    switch (shown) {
    case Kind::none: return {};
    case Kind::offline: return l10n().appSyncOfflineTitle();
    case Kind::failed: return l10n().appSyncFailedTitle();
    case Kind::signedOut:
    case Kind::notKept: return l10n().appSyncSignedOutTitle();
    }
    // Reached only by a value outside the enum.
    return {};
}

QString SyncNotice::text() const
{
    switch (shown) {
    case Kind::none: return {};
    case Kind::offline: return l10n().appSyncOfflineText();
    case Kind::failed: return l10n().appSyncFailedText();
    case Kind::signedOut: return l10n().appSyncSignedOutText();
    // signedOut and notKept share a title but differ in their text.
    case Kind::notKept: return l10n().appSyncNotKeptText();
    }
    return {};
}

} // namespace ovrin
