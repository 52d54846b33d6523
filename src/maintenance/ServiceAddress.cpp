/*
 * Turns hosts.ini values into the web services' addresses. serviceBase turns each value into a
 * base address: it adds https when no scheme is given, drops trailing slashes, and returns empty
 * text for anything it cannot use. Each ServiceAddresses accessor then either adds a fixed path to
 * that base or cuts it down to its root. An empty base stays empty all the way through, so a
 * missing or rejected value gives no address.
 */
#include "maintenance/ServiceAddress.h"

#include <QUrl>

namespace talvex {

namespace {
QString joined(const QString& base, const QString& path)
{
    // An empty base stays empty instead of becoming a bare path such as "/discussions.html".
    return base.isEmpty() ? QString() : base + path;
}

QString rootOf(const QString& base)
{
    if (base.isEmpty())
        return {};
    return QUrl(base).adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() + u'/';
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
    // Every trailing slash goes, so the fixed paths, which begin with "/", never double it. The
    // text is returned as written, not as QUrl would print it.
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

ServiceAddresses ServiceAddresses::load(const QString& iniPath)
{
    return ServiceAddresses(HostSettings::load(iniPath));
}

QString ServiceAddresses::setup() const
{
    return joined(serviceBase(m_hosts.updateServer), QStringLiteral("/Soft/TalvexL/setup-TalvexL.exe"));
}

QString ServiceAddresses::lastVersion() const
{
    return joined(serviceBase(m_hosts.updateServer), QStringLiteral("/Soft/TalvexL/LastVersion.txt"));
}

QString ServiceAddresses::discussions() const
{
    return joined(serviceBase(m_hosts.webSite), QStringLiteral("/discussions.html"));
}

QString ServiceAddresses::softwareList() const
{
    return joined(serviceBase(m_hosts.webSite), QStringLiteral("/Soft/soft-list2.pdf"));
}

QString ServiceAddresses::answeringProgram() const
{
    return joined(serviceBase(m_hosts.webSite), QStringLiteral("/Soft/TalvexL/user/setup-talvex240-user.exe"));
}

QString ServiceAddresses::siteRoot() const
{
    return rootOf(serviceBase(m_hosts.webSite));
}

QString ServiceAddresses::shopRoot() const
{
    return rootOf(serviceBase(m_hosts.shop));
}

QString ServiceAddresses::messenger() const
{
    return serviceBase(m_hosts.messenger);
}

QString ServiceAddresses::messengerHandle() const
{
    const QString channel = messenger();
    if (channel.isEmpty())
        return {};
    return QUrl(channel).path().section(u'/', -1, -1, QString::SectionSkipEmpty);
}

} // namespace talvex
