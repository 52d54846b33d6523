#pragma once
#include "maintenance/HttpGet.h"

namespace talvex {

// Lets go of a reply: it tells the receiver nothing more, and it is deleted
// (which aborts its request) only once control is back in the event loop that
// was running when it was let go of, outside every handler of its signals.
// Nothing is done to it right now, since it may be inside one of its own
// signals, and the handler may yet open a box whose nested event loop runs
// before the handler returns: a deferred delete waits for that loop to end,
// where a queued call or a timer would run inside it. Until then the reply
// takes in no more than its buffer holds.
inline void abortReplyLater(HttpGet* reply, QObject* receiver)
{
    reply->disconnect(receiver);
    reply->deleteLater();
}

} // namespace talvex
