#pragma once
#include "maintenance/VersionNumber.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTimer;

namespace talvex {

class HttpGet;

// Reads the newest version's number from the update server, asynchronously,
// through HttpGet (libcurl): interim answers (103 Early Hints, 102
// Processing) are passed over and redirects followed within the transfer
// rule. Only a status-200 answer that came whole, whose length (when it
// announces one) can be read and is not beside chunked coding, whose body
// is as long as that length (read as the download reads it), that is
// labelled with no encoding but identity, and whose body (a few KiB at most
// are read) begins with a number gives one; anything else, and an answer
// that has not come in whole within the deadline, gives none: a body cut
// short is never read as a smaller number. Plain http (this computer's
// loopback only) is read directly, never through a proxy. Each read started
// ends in exactly one finished(), unless it is aborted first.
class VersionRead : public QObject {
    Q_OBJECT
public:
    explicit VersionRead(QObject* parent = nullptr);
    ~VersionRead() override;

    // Sends the request; false, sending nothing, for an address a transfer may
    // not fetch (empty, not https, plain http beyond this computer) and while
    // a read runs.
    bool start(const QString& url);
    // Drops a running read: no finished() follows.
    void abort();
    bool isRunning() const { return !m_reply.isNull(); }

    // The whole read's deadline, from the request to the last byte.
    void setDeadline(int ms) { m_deadlineMs = ms; }
    static constexpr int kDefaultDeadlineMs = 60000;
    // The most of the body that is read.
    static constexpr qsizetype kMaxBody = 4096;

signals:
    void finished(std::optional<double> number);

private:
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void finish(std::optional<double> number);

    QTimer* m_deadline = nullptr;
    QPointer<HttpGet> m_reply;
    QByteArray m_body;
    int m_deadlineMs = kDefaultDeadlineMs;
};

} // namespace talvex
