#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace talvex {

// The number a version text begins with: blanks, tabs and line feeds are
// skipped wherever they stand, then digits with at most one decimal point
// are read up to the first character that cannot continue them ("2 12" reads
// 212, "212" CR LF reads 212, "2.12" reads 2.12); a UTF-8 byte-order mark
// before it is passed over. Nothing when the text does not begin with a
// number (an empty text, a web page).
std::optional<double> versionNumber(const QByteArray& text);

// The running version as the comparison number: major and minor written
// together as digits (2.11 gives 211, 2.9 gives 29, 3.0 gives 30).
qint64 runningVersionNumber(int major, int minor);
// The running version of this build.
qint64 runningVersionNumber();

// Reads the newest version's number from the update server, asynchronously.
// Only a status-200 answer whose body (a few KiB at most are read) begins with
// a number gives one; anything else, and an answer that has not come in whole
// within the deadline, gives none. Each read started ends in exactly one
// finished(), unless it is aborted first.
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
    void onReadyRead();
    void onFinished();
    void finish(std::optional<double> number);
    bool statusIsOk() const;

    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_deadline = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_body;
    int m_deadlineMs = kDefaultDeadlineMs;
};

} // namespace talvex
