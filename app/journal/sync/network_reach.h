#pragma once

#include "core/notifier.h"

#include <memory>

namespace ovrin {

// Whether the system says this computer has a network: sync asks the server
// again the moment it comes back rather than sitting out its wait. Notifies
// whenever reachable() may have changed.
class NetworkReach : public Notifier
{
public:
    using Notifier::Notifier;
    // True also when the system cannot tell: only a known loss holds anything back.
    virtual bool reachable() const = 0;

    // The system's own report (QNetworkInformation); one that never changes
    // where the system has no such report.
    static std::unique_ptr<NetworkReach> system();
};

} // namespace ovrin
