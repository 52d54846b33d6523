#include "maintenance/ServiceAddress.h"

#include <QHostAddress>
#include <QUrl>

namespace talvex {

namespace {
QString joined(const QString& base, const QString& path)
{
    return base.isEmpty() ? QString() : base + path;
}
} // namespace

QString serviceBase(const QString& setting)
{
    QString value = setting.trimmed();
    if (value.isEmpty())
        return {};
    if (!value.contains(QStringLiteral("://")))
        value.prepend(QStringLiteral("https://"));
    const QUrl url(value, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"https" && scheme != u"http"))
        return {};
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

bool isTrustedTransfer(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    // Plain http only where nothing leaves this computer (the tests' servers).
    const QHostAddress host(url.host());
    return !host.isNull() && host.isLoopback();
}

bool isTrustedRedirect(const QUrl& from, const QUrl& to)
{
    if (!isTrustedTransfer(to))
        return false;
    return !(from.scheme().toLower() == u"https" && to.scheme().toLower() != u"https");
}

ServiceAddresses ServiceAddresses::load(const QString& iniPath)
{
    return ServiceAddresses(HostSettings::load(iniPath));
}

QString ServiceAddresses::setup() const
{
    return joined(serviceBase(m_hosts.updateServer), QStringLiteral("/Soft/TalvexL/setup-TalvexL.exe"));
}

} // namespace talvex
