/*
 * Builds the onboarding's callbacks directly on the app's sync, store and settings. Sign-in is
 * handed to Sync::signIn, samples go into the store at once, the picked photo is saved to the
 * settings' avatar photo path, and drawWaiting does nothing. The sign-in callbacks hold a QPointer
 * to Sync, so they answer not signed in, or throw, once it is gone.
 */
#include "onboarding_flow.h"

#include "journal/analytics.h"
#include "journal/settings.h"
#include "journal/store.h"
#include "journal/sync.h"
#include "l10n/l10n.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QSaveFile>

namespace ovrin {

namespace {

// Lets the user choose a photo; every failure comes back as its text.
void pickProfilePhoto(std::function<void(OnboardingServices::Picked)> done)
{
    auto *watcher = new QFutureWatcher<std::optional<PhotoData>>();
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        OnboardingServices::Picked picked;
        try {
            // result() rethrows whatever the picking future failed with; each handler turns it
            // into text, and anything that is not a std::exception gets the unreadable-photo text.
            picked.photo = watcher->future().result();
        } catch (const AiError &e) {
            picked.failure = e.message();
        } catch (const std::exception &e) {
            picked.failure = QString::fromUtf8(e.what());
        } catch (...) {
            picked.failure = l10n().photoUnreadable();
        }
        done(std::move(picked));
    });
    watcher->setFuture(pickPhoto());
}

// Keeps the photo waiting for the avatar service beside the settings.
void keepProfilePhoto(Settings &settings, const PhotoData &photo)
{
    // QSaveFile replaces the file only on commit, so a failed open, a short write or a failed
    // commit leaves the earlier photo in place and throws the file's error text.
    QSaveFile file(settings.avatarPhoto());
    if (!file.open(QIODevice::WriteOnly) || file.write(photo.bytes) != photo.bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

} // namespace

OnboardingServices appOnboardingServices(Settings &settings, Store &store, Sync *sync, Clock &clock)
{
    OnboardingServices s;
    s.track = [](const QString &event, const Json &params) { track(event, params); };
    QPointer<Sync> link(sync);
    s.signedIn = [link] { return link && link->signedIn(); };
    if (sync)
        s.signIn = [link](OnboardingServices::SignedIn done) {
            if (!link)
                throw AiError(l10n().updaterSomethingWrong());
            link->signIn(std::move(done));
        };
    s.addSamples = [&store, &clock](Demo::Kinds kinds, int kcalGoal) { Demo::add(store, kinds, kcalGoal, clock); };
    s.pickPhoto = pickProfilePhoto;
    s.keepPhoto = [&settings](const PhotoData &photo) { keepProfilePhoto(settings, photo); };
    s.drawWaiting = [] {};
    s.today = [&clock] { return clock.today(); };
    return s;
}

} // namespace ovrin
