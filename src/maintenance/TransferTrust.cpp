/*
 * Decides which addresses a transfer may fetch and which redirects may be followed. https is
 * allowed to any host, and plain http only to a loopback IP address. A redirect must also never
 * step down from https to another scheme.
 */
#include "maintenance/TransferTrust.h"

#include <QHostAddress>
#include <QUrl>

namespace talvex {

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
    // A host name such as "localhost" is no IP address, so it gives a null QHostAddress and is
    // refused.
    return !host.isNull() && host.isLoopback();
}

QString httpsOnlyText(const QString& whatFailed)
{
    return whatFailed + QStringLiteral(": نشاني سرور بروزرساني در فايل hosts.ini با http آمده است؛ ") +
           QStringLiteral("براي سرورهاي ديگر فقط https مجاز است");
}

bool isTrustedRedirect(const QUrl& from, const QUrl& to)
{
    if (!isTrustedTransfer(to))
        return false;
    return !(from.scheme().toLower() == u"https" && to.scheme().toLower() != u"https");
}

} // namespace talvex
