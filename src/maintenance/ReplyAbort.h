#pragma once
#include <QMetaObject>
#include <QNetworkReply>

namespace talvex {

// Lets go of a reply: it tells the receiver nothing more and is aborted and
// deleted from the event loop, since it may be inside one of its own signals
// right now. Until then it reads no further than its buffer.
inline void abortReplyLater(QNetworkReply* reply, QObject* receiver)
{
    reply->disconnect(receiver);
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            reply->abort();
            reply->deleteLater();
        },
        Qt::QueuedConnection);
}

} // namespace talvex
