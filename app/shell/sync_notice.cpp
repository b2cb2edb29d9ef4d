#include "shell/sync_notice.h"

#include "journal/db.h"
#include "journal/sync.h"
#include "l10n/l10n.h"

#include <QtDebug>

namespace ovrin {

namespace {

const QString refusedKey = QStringLiteral("syncRefused");

} // namespace

SyncNotice::SyncNotice(Sync &s, Db &d, QObject *parent) : Notifier(parent), sync(s), db(d)
{
    try {
        stored = db.meta(refusedKey) == QStringLiteral("1");
        refused = stored && !sync.signedIn();
    } catch (const std::exception &e) {
        qWarning().noquote() << "sync notice:" << e.what();
    }
    connect(&sync, &Notifier::changed, this, [this] { follow(); });
    follow();
}

void SyncNotice::follow()
{
    refused = sync.serverSignedOut() || (refused && !sync.signedIn());
    if (refused != stored) {
        try {
            db.setMeta(refusedKey, refused ? QStringLiteral("1") : QStringLiteral("0"));
            stored = refused;
        } catch (const std::exception &e) {
            // Said for this run all the same; only a restart forgets it.
            qWarning().noquote() << "sync notice:" << e.what();
        }
    }

    Kind kind = Kind::none;
    switch (sync.state()) {
    case SyncState::offline: kind = Kind::offline; break;
    case SyncState::failed: kind = Kind::failed; break;
    case SyncState::signedOut: kind = refused ? Kind::signedOut : Kind::none; break;
    case SyncState::idle:
    case SyncState::syncing:
        // A run in progress says nothing new: what held before stands until it ends.
        kind = sync.state() == SyncState::syncing && shown != Kind::signedOut ? shown : Kind::none;
        break;
    }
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
    case Kind::signedOut: return l10n().appSyncSignedOutTitle();
    }
    return {};
}

QString SyncNotice::text() const
{
    switch (shown) {
    case Kind::none: return {};
    case Kind::offline: return l10n().appSyncOfflineText();
    case Kind::failed: return l10n().appSyncFailedText();
    case Kind::signedOut: return l10n().appSyncSignedOutText();
    }
    return {};
}

} // namespace ovrin
