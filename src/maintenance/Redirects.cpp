#include "maintenance/Redirects.h"
#include "maintenance/TransferTrust.h"

#include "maintenance/HttpExchange.h"

namespace talvex {

namespace {

// Two addresses are the same place whatever their fragment and however
// their path's dot segments are written.
QUrl place(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
}

} // namespace

void RedirectChain::restart(const QUrl& first)
{
    m_visited = {place(first)};
    m_hops = 0;
}

RedirectChain::Step RedirectChain::next(const QUrl& from, const QByteArray& location, QUrl* to)
{
    const QUrl target = from.resolved(QUrl(QString::fromUtf8(location.trimmed()), QUrl::StrictMode));
    if (location.trimmed().isEmpty() || !target.isValid() || target.isRelative())
        return Step::Unreadable;
    if (!isTrustedRedirect(from, target))
        return Step::NotTrusted;
    if (m_visited.contains(place(target)))
        return Step::Loop;
    if (++m_hops > kMaxHops)
        return Step::TooMany;
    m_visited << place(target);
    *to = target;
    return Step::Follow;
}

bool RedirectChain::isRedirect(const HttpExchange& answer)
{
    switch (answer.status()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return answer.hasHeader("Location");
    default:
        return false;
    }
}

} // namespace talvex
