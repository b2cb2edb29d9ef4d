#pragma once
// The AI set-up of the settings page apart from drawing: the signature that
// ties a connection test to the settings it tested, the badge and status line
// it implies, the provider switch and the test itself.
#include "journal/settings/settings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class Clock;
class DebouncedSave;

// The outcome of the last connection test of this process.
struct LastTest
{
    std::optional<QString> error; // none: it connected
    QString sig;                  // the signature of the settings tested
    // False when the set-up lacked something, so nothing was tried: what is
    // missing is said anew in the language of the moment, not as a failure.
    bool tried = true;
    // Words the error again in the language of the moment, where the
    // catalog worded it.
    std::function<QString()> wording;
};
// Lives until the process ends; never written to disk.
std::optional<LastTest> &lastTest();

// provider|model|base URL|key, each trimmed.
QString setupSignature(const Settings &settings);

enum class Badge { testing, notTested, offUntilSetUp, connected, didntConnect };
Badge setupBadge(const Settings &settings, bool testing, const std::optional<LastTest> &last);
QString badgeText(Badge badge);

struct StatusLine
{
    QString text;
    bool error = false; // the orange, semi-bold failure text
};
StatusLine setupStatus(const Settings &settings, bool testing, const std::optional<LastTest> &last);

// The note under the API key field: where the key is kept, or that it is
// not kept after the program closes.
QString keyNote(const Settings &settings);

// The three providers in the order the picker lists them.
struct ProviderEntry
{
    QString hint;
    Provider id;
    QString name;
    QString sub;
    // Why it cannot be chosen here (the service offers no cloud chat); none
    // when it can.
    std::optional<QString> unavailable;
};
std::vector<ProviderEntry> providerEntries(const Settings &settings);

class ProviderSetup : public QObject
{
public:
    // `changed` runs whenever what the section shows may have changed.
    ProviderSetup(Settings &settings, DebouncedSave &saver, Clock &clock, std::function<void()> changed);

    bool testing() const { return running; }
    // Each stores the trimmed text and saves soon.
    void setBaseUrl(const QString &text);
    void setKey(const QString &text);
    void setModel(const QString &text);
    // Saves what was typed for the old provider first, so its key is kept.
    // False when `provider` is already chosen or cannot be chosen here.
    bool switchTo(Provider provider);
    // Saves, then tests the settings as they are now; a second call while a
    // test runs is ignored. The result is kept even when this object is gone.
    void test();

private:
    void edited();
    Settings &settings;
    DebouncedSave &saver;
    Clock &clock;
    std::function<void()> changed;
    bool running = false;
};

} // namespace ovrin
