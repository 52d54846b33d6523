#include "maintenance/Redirects.h"
#include "maintenance/TransferTrust.h"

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

RedirectChain::Step RedirectChain::next(const QUrl& from, const QUrl& to)
{
    if (!to.isValid() || to.isRelative())
        return Step::Unreadable;
    if (!isTrustedRedirect(from, to))
        return Step::NotTrusted;
    if (m_visited.contains(place(to)))
        return Step::Loop;
    if (++m_hops > kMaxHops)
        return Step::TooMany;
    m_visited << place(to);
    return Step::Follow;
}

} // namespace talvex
