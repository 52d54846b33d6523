#include "maintenance/Connection.h"

#include <QNetworkInformation>

namespace talvex {

bool IsInternetConnected()
{
    // The system's backend is loaded once and then follows the network's state.
    static const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation* info = loaded ? QNetworkInformation::instance() : nullptr;
    if (!info)
        return true;
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

} // namespace talvex
