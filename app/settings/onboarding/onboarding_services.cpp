/*
 * Builds the OnboardingServices bundle of callbacks that ties the onboarding flow to the app's
 * sync account, store, settings, clock and avatar drawing. Each account callback holds a QPointer
 * to the Sync object, so once it is destroyed the queries answer not signed in or empty and the
 * actions do nothing. signIn is set only when a Sync was given, and it throws if that Sync has
 * gone since. Photos are picked over the window that the supplied function returns, and they are
 * kept and drawn through an Avatars object owned by the application.
 */
#include "onboarding_flow.h"

#include "journal/settings/settings.h"
#include "journal/store/store.h"
#include "journal/sync/analytics.h"
#include "journal/sync/server_sign_in.h"
#include "journal/sync/sync.h"
#include "journal/sync/sync_account.h"
#include "l10n/l10n.h"
#include "settings/profile/avatar_crop.h"
#include "settings/profile/avatars.h"
#include "settings/profile/profile_model.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace ovrin {

namespace {

// Lets the user choose a photo and frame it over the onboarding's window.
void pickProfilePhoto(QWidget *context, std::function<void(OnboardingServices::Picked)> done)
{
    // A failure becomes its text, with the unreadable-photo text as the fallback; otherwise the
    // photo, which may itself be absent, is passed on.
    pickAvatarPhoto(context, [done = std::move(done)](std::optional<PhotoData> photo, std::exception_ptr failure) {
        OnboardingServices::Picked picked;
        if (failure)
            picked.failure = failureText(failure, l10n().photoUnreadable());
        else
            picked.photo = std::move(photo);
        done(std::move(picked));
    });
}

} // namespace

OnboardingServices appOnboardingServices(Settings &settings, Store &store, Sync *sync, Clock &clock,
                                         std::function<QWidget *()> window)
{
    OnboardingServices s;
    s.track = [](const QString &event, const Json &params) { track(event, params); };
    QPointer<Sync> link(sync);
    s.signedIn = [link] { return link && link->signedIn(); };
    s.email = [link] { return link ? link->email() : std::nullopt; };
    s.signInPage = [link] { return link ? link->account().signInPage() : std::nullopt; };
    s.browserFailed = [link] { return link && link->account().browserFailed(); };
    s.reopenSignIn = [link] {
        if (link)
            link->account().reopen();
    };
    s.cancelSignIn = [link] {
        if (link)
            link->account().cancelSignIn();
    };
    s.accountQuestion = [link]() -> std::optional<QString> {
        const auto asked = link ? link->account().unconfirmed() : std::nullopt;
        // Only the unconfirmed account's question text is passed on; with no Sync, or nothing
        // unconfirmed, the answer is empty.
        return asked ? std::optional<QString>(asked->question()) : std::nullopt;
    };
    s.confirmAccount = [link] {
        if (link)
            link->account().confirm();
    };
    s.watchSignIn = [link](QObject *context, std::function<void()> changed) {
        if (link)
            QObject::connect(link.data(), &Notifier::changed, context, std::move(changed));
    };
    // Without a Sync, signIn stays empty. The checking callback hears true only while the server
    // sign-in step is checking, and false on every other step.
    if (sync)
        s.signIn = [link, &settings, &clock](const QString &server, std::function<void(bool)> checking,
                                              OnboardingServices::SignedIn done) {
            if (!link)
                throw AiError(l10n().updaterSomethingWrong());
            ServerSignIn::start(
                settings, *link, server, clock,
                [checking](ServerSignIn::Step step) { checking(step == ServerSignIn::Step::checking); },
                std::move(done));
        };
    // Signed in, the sample waits for the account's journal and is added only when there is none.
    s.addSamples = [&store, link, &clock](Demo::Kinds kinds, int kcalGoal) {
        Demo::offer(store, link.data(), kinds, kcalGoal, clock);
    };
    // The application keeps the client, so a drawing begun here goes on after onboarding closes.
    Avatars *avatars = new Avatars(settings, clock, QCoreApplication::instance());
    s.pickPhoto = [window = std::move(window)](std::function<void(OnboardingServices::Picked)> done) {
        QWidget *context = window ? window() : nullptr;
        // With no window to show the picker over, done gets an empty Picked at once, with neither
        // photo nor failure, and no dialog opens.
        if (!context)
            return done({});
        pickProfilePhoto(context, std::move(done));
    };
    s.keepPhoto = [avatars](const PhotoData &photo) { avatars->keep(photo); };
    // Drawing runs on after onboarding; its outcome shows on the profile panel.
    s.drawWaiting = [avatars] {
        // A failed drawing is only logged as a warning.
        avatars->drawWaiting([](Avatars::Failure failure) {
            if (failure)
                qWarning().noquote() << "avatar:" << failureText(failure);
        });
    };
    s.today = [&clock] { return clock.today(); };
    return s;
}

} // namespace ovrin
