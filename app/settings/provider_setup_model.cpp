/*
 * Derives what the AI section shows from the settings and the last connection test, and carries
 * out the provider switch and the test. A test's outcome is stored with the signature of the
 * settings it tested, and setupBadge and setupStatus trust it only while the current settings
 * still give that signature, so editing the provider, model, base URL or key makes the result
 * stale. ProviderSetup writes edits into the shared Settings, schedules a save and calls `changed`
 * so the view refreshes.
 */
#include "settings/provider_setup_model.h"

#include "assistant/ai.h"
#include "l10n/l10n.h"
#include "settings/settings_page_model.h"

#include <QCoreApplication>
#include <QPointer>
#include <exception>

namespace ovrin {

std::optional<LastTest> &lastTest()
{
    // A function-local static made on first call: one outcome per process, shared by every
    // ProviderSetup.
    static std::optional<LastTest> last;
    return last;
}

QString setupSignature(const Settings &s)
{
    // Provider "P", model " m ", empty base URL and key "k" give "P|m||k"; trimming means spaces
    // around a value do not make a tested set-up look untested.
    return providerName(s.provider) + QLatin1Char('|') + s.model.trimmed() + QLatin1Char('|') + s.baseURL.trimmed() +
           QLatin1Char('|') + s.apiKey.trimmed();
}

Badge setupBadge(const Settings &settings, bool testing, const std::optional<LastTest> &last)
{
    if (testing)
        return Badge::testing;
    // No result, a result for other settings, or one where nothing was tried all count as
    // untested; the badge then rests only on whether the set-up is complete.
    if (!last || last->sig != setupSignature(settings) || !last->tried)
        return settings.notReady() ? Badge::offUntilSetUp : Badge::notTested;
    return last->error ? Badge::didntConnect : Badge::connected;
}

QString badgeText(Badge badge)
{
    switch (badge) {
    case Badge::testing: return l10n().settingsTesting();
    case Badge::notTested: return l10n().settingsNotTested();
    case Badge::offUntilSetUp: return l10n().settingsOffUntilSetUp();
    case Badge::connected: return l10n().settingsConnected();
    case Badge::didntConnect: return l10n().settingsDidntConnect();
    }
    return {};
}

StatusLine setupStatus(const Settings &settings, bool testing, const std::optional<LastTest> &last)
{
    // Only a failure of the current settings becomes error text; a success or a stale result falls
    // through to the settings' own state.
    if (!testing && last && last->error && last->sig == setupSignature(settings)) {
        // When nothing was tried, what is missing is asked for again so it reads in the current
        // language; if notReady now gives nothing, the stored error is shown.
        if (!last->tried)
            if (const std::optional<QString> missing = settings.notReady())
                return {*missing, true};
        return {last->wording ? last->wording() : *last->error, true};
    }
    if (settings.connected())
        return {settings.provider == Provider::ovrin ? l10n().settingsChatOvrin() : l10n().settingsChatOther(), false};
    return {settings.notReadyToChat().value_or(QString()), false};
}

QString keyNote(const Settings &settings)
{
    if (!settings.keepsKey())
        return l10n().settingsKeyNotKept();
#ifdef _WIN32
    return l10n().settingsKeyKeptWindows();
#else
    return l10n().settingsKeyKeptKeyring();
#endif
}

std::vector<ProviderEntry> providerEntries(const Settings &settings)
{
    std::optional<QString> noCloud;
    if (!settings.chatOffered())
        noCloud = settings.serviceUrl.trimmed().isEmpty() ? l10n().settingsProviderOvrinNoServer()
                                                          : l10n().settingsProviderOvrinNotOffered();
    return {
        {QString(), Provider::ovrin, QStringLiteral("Ovrin"), l10n().settingsProviderOvrinSub(), noCloud},
        {l10n().settingsProviderClaudeHint(), Provider::claude, QStringLiteral("Claude"),
         l10n().settingsProviderClaudeSub()},
        {l10n().settingsProviderOpenaiHint(), Provider::openai, l10n().settingsProviderOpenaiName(),
         l10n().settingsProviderOpenaiSub()},
    };
}

ProviderSetup::ProviderSetup(Settings &s, DebouncedSave &d, Clock &c, std::function<void()> f)
    : settings(s), saver(d), clock(c), changed(std::move(f))
{
}

void ProviderSetup::edited()
{
    saver.soon();
    if (changed)
        changed();
}

void ProviderSetup::setBaseUrl(const QString &text)
{
    settings.baseURL = text.trimmed();
    edited();
}

void ProviderSetup::setKey(const QString &text)
{
    settings.apiKey = text.trimmed();
    edited();
}

void ProviderSetup::setModel(const QString &text)
{
    settings.model = text.trimmed();
    edited();
}

bool ProviderSetup::switchTo(Provider provider)
{
    // Both refusals come before the flush, so a tap on the current or a muted provider saves
    // nothing.
    if (provider == settings.provider)
        return false;
    for (const ProviderEntry &e : providerEntries(settings))
        if (e.id == provider && e.unavailable)
            return false;
    saver.flush();
    settings.switchProvider(provider);
    saveSettings(settings);
    return true;
}

void ProviderSetup::test()
{
    if (running)
        return;
    saver.flush();
    // Taken before the request, so the outcome stays tied to the settings as sent even if they are
    // edited while it runs.
    const QString sig = setupSignature(settings);
    running = true;
    if (changed)
        changed();
    // The QPointer turns null once this object is destroyed, so the callback still records the
    // outcome but never touches a deleted object.
    QPointer<ProviderSetup> self(this);
    // An incomplete set-up fails before anything is sent.
    const bool tries = !settings.notReady();
    auto done = [self, sig, tries](std::optional<QString> error, std::function<QString()> wording = {}) {
        lastTest() = LastTest{std::move(error), sig, tries, std::move(wording)};
        if (self) {
            self->running = false;
            if (self->changed)
                self->changed();
        }
    };
    // The request belongs to the application, so leaving the page does not
    // cancel it and its result is still recorded.
    QObject *owner = QCoreApplication::instance() ? static_cast<QObject *>(QCoreApplication::instance()) : this;
    // A throw while starting the test is recorded as a failure with the exception's text, which
    // also clears running so the badge leaves testing.
    try {
        ai::testConnection(settings, clock, owner, [done](std::optional<AiError> error) {
            done(error ? std::optional<QString>(error->message()) : std::nullopt,
                 error ? error->wording() : std::function<QString()>());
        });
    } catch (const std::exception &e) {
        done(QString::fromUtf8(e.what()));
    }
}

} // namespace ovrin
