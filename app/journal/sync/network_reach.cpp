#include "journal/sync/network_reach.h"

#include <QNetworkInformation>
#include <QTimer>

namespace ovrin {

namespace {

class SystemNetworkReach : public NetworkReach
{
public:
    SystemNetworkReach()
    {
        // The backend is a plugin that asks the system bus: loaded once the loop runs, so
        // that the window's first frame does not wait for it. Until then the answer is
        // the one for a system that cannot tell.
        QTimer::singleShot(0, this, [this] {
            if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                return;
            info = QNetworkInformation::instance();
            if (!info)
                return;
            connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { notify(); });
            notify();
        });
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
