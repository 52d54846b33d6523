#pragma once
#include <QList>
#include <QUrl>

namespace talvex {

// The redirects of the version read and the setup download, judged hop by
// hop before each is taken: each hop keeps the transfer rule (https, or plain
// http to this computer only, never down from https), a chain ends after ten
// hops, and an address reached twice is a loop.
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
    // Whether a redirect from `from` to `to` (its Location, resolved against
    // `from`; an invalid address when it could not be read) may be taken.
    Step next(const QUrl& from, const QUrl& to);
    int hops() const { return m_hops; }

private:
    QList<QUrl> m_visited;
    int m_hops = 0;
};

} // namespace talvex
