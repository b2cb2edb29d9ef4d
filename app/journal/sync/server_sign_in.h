#pragma once

#include "core/clock.h"

#include <QString>
#include <functional>
#include <optional>

namespace ovrin {

class Settings;
class Sync;

// Signs this device in through the browser, as the settings page and the
// onboarding do. Where the build names no service, the person's typed address
// comes first: it is checked (ServerAddress), the server is asked whether it
// is an Ovrin server (ServiceProbe::check) and the address is kept in the
// settings; only then does the browser open. Once signed in, the server is
// asked what it offers; nothing of a new server counts as offered before it
// has answered.
class ServerSignIn
{
public:
    enum class Step { checking, browser };
    using StepChanged = std::function<void(Step)>;
    using Done = std::function<void(const std::optional<QString> &failure)>;

    // `done` gets none on success, else the text to show. Callbacks are never
    // called after `sync` is destroyed. Never throws.
    static void start(Settings &settings, Sync &sync, const QString &typed, Clock &clock, StepChanged step, Done done);
    // Asks the typed server what it offers (a signed-in device where the build
    // names no service, and only until the server has answered once since the
    // sign-in; else nothing is asked) and saves the answer. `done` is called
    // when the answer is in, or at once when nothing is asked.
    static void refreshOffers(Settings &settings, Sync &sync, Clock &clock, std::function<void()> done = {});
};

} // namespace ovrin
