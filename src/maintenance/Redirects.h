#pragma once
#include <QList>
#include <QUrl>



namespace talvex {

class HttpExchange;

// Redirects followed by hand, hop by hop, for the version read and the setup
// download: each hop keeps the transfer rule (https, or plain http to this
// computer only, never down from https), a chain ends after ten hops, and an
// address reached twice is a loop.
class RedirectChain {
public:
    static constexpr int kMaxHops = 10;

    enum class Step {
        Follow,      // go on to the next address
        Unreadable,  // the Location is no address
        NotTrusted,  // it leads to an address a transfer may not fetch
        Loop,        // it leads back to an address of this chain
        TooMany,     // one hop more than kMaxHops
    };

    // A new chain that starts at this address.
    void restart(const QUrl& first);
    // The next hop of a redirect answer from `from` whose Location header is
    // `location`; *to is the address to fetch when the step is Follow.
    Step next(const QUrl& from, const QByteArray& location, QUrl* to);
    int hops() const { return m_hops; }

    // Whether an answer whose headers have come is a redirect: 301, 302, 303,
    // 307 or 308 with a Location header.
    static bool isRedirect(const HttpExchange& answer);

private:
    QList<QUrl> m_visited;
    int m_hops = 0;
};

} // namespace talvex
