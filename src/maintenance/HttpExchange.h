#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <utility>

class QAbstractSocket;

namespace talvex {

// One HTTP/1.1 GET over a connection of its own (TLS for https), for the
// version read and the setup download. Qt's own client (6.4) takes any
// interim answer but 100 for the final one and drops the real answer that
// follows it, so a server or content network that sends 103 Early Hints or
// 102 Processing first could never be read. Here every interim answer (1xx
// but 101, which nothing asked for) is read and passed over, and only the
// final answer is told.
//
// Nothing in it follows redirects, offers credentials or times out: the
// caller does that. It asks for the connection to be closed after the
// answer, and a body is framed by chunked coding, by Content-Length, or by
// the end of the connection. What it holds is bounded: the header section,
// the number of interim answers, and the body buffer (readBufferSize()).
class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        None,
        Connection,      // refused, unreachable, or closed before the answer was whole
        Tls,             // the secure connection could not be made (a certificate refused)
        Protocol,        // an answer that is not HTTP as it must be
        HeadersTooLarge, // header lines, fields or interim answers beyond the limits
    };
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // Sends a GET for `url` (http or https) with these request headers beside
    // Host and Connection; everything is told from the event loop later.
    HttpExchange(const QUrl& url, const Headers& requestHeaders, QObject* parent = nullptr);
    ~HttpExchange() override;

    const QUrl& url() const { return m_url; }

    // The final answer, once answered() has come.
    bool hasAnswer() const { return m_status != 0; }
    int status() const { return m_status; }
    // The final answer's status line as it came, without its line end.
    const QByteArray& statusLine() const { return m_statusLine; }
    // A header's value; several of one name are joined with ", ".
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    const Headers& headers() const { return m_headers; }

    // The body's bytes taken in and not yet read.
    qint64 bytesAvailable() const { return m_body.size(); }
    qint64 read(char* data, qint64 max);
    QByteArray read(qint64 max);
    // The most the body buffer holds before the line is left waiting.
    void setReadBufferSize(qint64 bytes);
    qint64 readBufferSize() const { return m_bufferLimit; }

    // Whether the exchange is over: the whole body has come, or it failed.
    bool isFinished() const { return m_stage == Stage::Done; }
    Failure failure() const { return m_failure; }
    QString errorString() const { return m_why; }

    // Drops the connection; nothing more is told.
    void abort();

    // The limits.
    static constexpr qsizetype kMaxLine = 16 * 1024;
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxFields = 100;
    static constexpr int kMaxInterim = 20;

signals:
    // An interim answer came and was passed over (the server is there).
    void interim();
    // The final answer's status line and headers have come.
    void answered();
    void readyRead();
    // Over: the whole body is in (some of it may still be unread), or the
    // exchange failed (failure() says how).
    void finished();

private:
    enum class Stage { Connecting, StatusLine, Headers, Body, Chunk, ChunkData, ChunkEnd, Trailers, Done };
    enum class Framing { None, Length, Chunked, UntilClose };

    void onConnected();
    void onSocketError();
    void onDisconnected();
    // Reads what the line holds and acts on it; tells what came.
    void pump();
    // Parses what has come; false when it needs more.
    bool step();
    // A whole line from the input, without its line end; false when none is
    // there yet (or the exchange failed on its length).
    bool takeLine(QByteArray* line);
    bool takeStatusLine(const QByteArray& line);
    bool takeHeaderLine(const QByteArray& line);
    // The header section of an answer is over.
    void headersDone();
    void bodyDone();
    void fail(Failure failure, const QString& why);
    void scheduleRead();

    QUrl m_url;
    QPointer<QAbstractSocket> m_socket;
    QByteArray m_request;
    QByteArray m_in;     // from the line, not yet parsed
    QByteArray m_body;   // the body, decoded, not yet read
    qint64 m_bufferLimit = 256 * 1024;
    Stage m_stage = Stage::Connecting;
    Framing m_framing = Framing::None;
    qint64 m_left = 0;   // of the length, or of the current chunk
    Failure m_failure = Failure::None;
    QString m_why;

    // The answer being read (interim or final).
    int m_readingStatus = 0;
    QByteArray m_readingLine;
    Headers m_reading;
    qsizetype m_headerBytes = 0;
    int m_interims = 0;

    int m_status = 0;
    QByteArray m_statusLine;
    Headers m_headers;

    bool m_peerClosed = false;
    bool m_pumping = false;
    bool m_readScheduled = false;
    bool m_told = false;    // answered() has been emitted
    bool m_dropped = false; // abort(): nothing more is told
};

} // namespace talvex
