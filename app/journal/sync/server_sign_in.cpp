#include "journal/sync/server_sign_in.h"

#include "journal/settings/settings.h"
#include "journal/sync/server_address.h"
#include "journal/sync/service_probe.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "l10n/l10n.h"

#include <QDebug>
#include <QPointer>
#include <exception>

namespace ovrin {

namespace {

// A settings file that cannot be written does not undo a sign-in: the
// settings hold the values for this run, and the page says why the file failed.
void keep(Settings &settings)
{
    try {
        settings.save();
    } catch (const std::exception &e) {
        qWarning("settings: %s", e.what());
    }
}

void browser(Sync &sync, const ServerSignIn::Done &done, const std::optional<QString> &idleText = std::nullopt)
{
    try {
        sync.account().signIn(done, idleText);
    } catch (const std::exception &e) {
        done(QString::fromUtf8(e.what()));
    }
}

} // namespace

void ServerSignIn::start(Settings &settings, Sync &sync, const QString &typed, Clock &clock, StepChanged step,
                         Done done)
{
    if (!settings.asksForServer()) {
        if (step)
            step(Step::browser);
        browser(sync, done);
        return;
    }
    SyncAccount &account = sync.account();
    account.setFailure(std::nullopt);
    const ServerAddress::Checked address = ServerAddress::check(typed);
    if (address.error) {
        account.setFailure(address.error);
        done(address.error);
        return;
    }
    if (step)
        step(Step::checking);
    Settings *prefs = &settings;
    QPointer<Sync> alive(&sync);
    ServiceProbe::check(&sync, address.url, clock, [=, &account, &clock](const std::optional<QString> &failure) {
        if (failure) {
            account.setFailure(failure);
            return done(failure);
        }
        if (prefs->serviceUrl != address.url) {
            prefs->serviceUrl = address.url;
            // A new server: nothing it offers is known yet.
            prefs->offers = {false, false};
        }
        // A sign-in asks afresh: the server may have gained or lost a feature meanwhile.
        prefs->offersKnown = false;
        keep(*prefs);
        if (step)
            step(Step::browser);
        browser(*alive, [=, &clock](const std::optional<QString> &failure) {
            if (failure || !alive)
                return done(failure);
            refreshOffers(*prefs, *alive, clock, [done] { done(std::nullopt); });
        });
    });
}

void ServerSignIn::refreshOffers(Settings &settings, Sync &sync, Clock &clock, std::function<void()> done)
{
    const std::optional<QString> token = sync.token();
    if (!settings.asksForServer() || !token || settings.serviceUrl.trimmed().isEmpty() || settings.offersKnown) {
        if (done)
            done();
        return;
    }
    Settings *prefs = &settings;
    ServiceProbe::offers(&sync, settings.serviceUrl, *token, clock,
                         [prefs, done = std::move(done)](const std::optional<ServiceOffers> &offers) {
                             // Unanswered: what was known stays, and it is asked again next time.
                             if (offers && (*offers != prefs->offers || !prefs->offersKnown)) {
                                 prefs->offers = *offers;
                                 prefs->offersKnown = true;
                                 keep(*prefs);
                             }
                             if (done)
                                 done();
                         });
}

} // namespace ovrin
