#include "journal/sync/network_reach.h"

#include <QNetworkInformation>

namespace ovrin {

namespace {

class SystemNetworkReach : public NetworkReach
{
public:
    SystemNetworkReach()
    {
        if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
            return;
        info = QNetworkInformation::instance();
        if (info)
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { notify(); });
    }

    bool reachable() const override
    {
        // A network of the house alone may still hold a server of the person's own.
        return !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
    }

private:
    QNetworkInformation *info = nullptr;
};

} // namespace

std::unique_ptr<NetworkReach> NetworkReach::system()
{
    return std::make_unique<SystemNetworkReach>();
}

} // namespace ovrin
