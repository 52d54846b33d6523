// The host settings apart from the settings database: the network library
// reads them too, and takes nothing of the database code with them.
#include "base/SettingsStore.h"

#include <QSettings>

namespace talvex {

HostSettings HostSettings::load(const QString& iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("hosts"));
    HostSettings h;
    h.updateServer = ini.value(QStringLiteral("UpdateServer")).toString().trimmed();
    h.webSite = ini.value(QStringLiteral("WebSite")).toString().trimmed();
    h.shop = ini.value(QStringLiteral("Shop")).toString().trimmed();
    h.messenger = ini.value(QStringLiteral("Messenger")).toString().trimmed();
    return h;
}

} // namespace talvex
