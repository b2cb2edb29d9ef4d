#pragma once

// Where a device may be signed in, as the settings tests walk them: the
// build's own service, a typed server with or without a feature, or no server
// typed yet. Only the first two count as offering the feature.
#include "journal/settings/settings.h"

namespace ovrin::test {

struct ServiceCase
{
    const char *name;
    bool built;         // the build names its service
    const char *server; // the address typed where it names none
    bool says;          // what the typed server said of the feature
    bool offered;       // the feature counts as offered
};

inline constexpr ServiceCase serviceCases[] = {
    {"the build's own service", true, "", false, true},
    {"a typed server that offers it", false, "https://ovrin.example.org", true, true},
    {"a typed server that does not", false, "https://ovrin.example.org", false, false},
    {"no server typed yet", false, "", true, false},
};

// The settings pointed at the case's service, both features as it says.
inline void pointAt(Settings &settings, const ServiceCase &c)
{
    settings.builtService = c.built ? QStringLiteral("https://service.example") : QString();
    settings.serviceUrl = c.built ? settings.builtService : QString::fromLatin1(c.server);
    settings.offers = {c.says, c.says};
}

} // namespace ovrin::test
