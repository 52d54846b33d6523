#pragma once
#include "maintenance/Redirects.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>
#include <set>
#include <utility>

class QSocketNotifier;
class QTimer;

namespace talvex {

// One GET through libcurl, for the version read and the setup download,
// driven from the calling thread's event loop (curl's multi interface, with a
// socket notifier per socket and a timer), so no window ever waits on it.
//
// What curl is asked for, and what is checked here on top:
// - http and https only, the first address and every redirect; plain http
//   only to this computer's loopback (each hop is checked before it is
//   taken: RedirectChain), never down from https, at most ten redirects, and
//   an address reached twice is a loop.
// - The certificate and the host name are always checked (TLS 1.2 at least);
//   HTTP/1.1 is asked for, never HTTP/2.
// - Credentials go with Basic alone, and only once the host asked for them
//   (a 401): curl gives them to that host only, never to another a redirect
//   leads to. A user name and password written in the address are taken out
//   of it and used the same way, so the address this tells never holds them.
// - The answer's body is not decoded (no Accept-Encoding unless the caller
//   sends one itself); chunked coding alone is undone.
// - Interim answers (1xx) are passed over; an answer's header is at most
//   64 KiB or 100 fields, and at most 20 interim answers come before it.
// - Proxies as curl takes them from the environment; a proxy that will not
//   open the tunnel is told apart from the server (ProxyRefused).
// - A chunked body that cannot be read is told apart from a line that broke
//   (Malformed), as is a header line curl refuses after an HTTP status line;
//   a body that ends before the length read here, or runs past it, is a
//   failure even where curl took the answer whole.
// - Plain http (to this computer's loopback only) never goes through a
//   proxy, whatever the environment names.
// Nothing here times out: the caller decides when a line has been silent or
// slow for too long, and every byte heard from the server (bytesHeard())
// counts for that, the header's and the interim answers' too.
class HttpGet : public QObject {
    Q_OBJECT
public:
    enum class Failure {
        None,
        Connection,      // refused, unreachable, reset, or closed before the answer was whole
        Tls,             // the secure connection could not be made (a certificate refused)
        Protocol,        // an answer that is not HTTP as it must be
        HeadersTooLarge, // header lines, fields or interim answers beyond the limits
        Redirect,        // a redirect that may not be followed (redirectStep() says why)
        Malformed,       // a body whose framing cannot be read (a bad chunk)
        ProxyRefused,    // the proxy would not open a tunnel (proxyStatus() says with what)
    };

    struct Request {
        QUrl url;
        QList<QByteArray> headers;  // "Name: value", beside Host
        QString userName, password; // offered with Basic to the host that asks
        qint64 bufferLimit = 256 * 1024;
    };

    // Starts the request; everything is told from the event loop later.
    explicit HttpGet(const Request& request, QObject* parent = nullptr);
    ~HttpGet() override;

    // The address of the final answer (after redirects), without credentials.
    QUrl url() const;

    // The final answer, once answered() has come.
    bool hasAnswer() const { return m_status != 0; }
    int status() const { return m_status; }
    // The final answer's status line as it came, without its line end.
    const QByteArray& statusLine() const { return m_statusLine; }
    // A header's value; several of one name are joined with ", ".
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The final answer's announced length (announcedLength() of its
    // Content-Length fields); *readable as there, and false too for a field
    // with no value and for a length beside chunked coding.
    std::optional<qint64> contentLength(bool* readable) const;
    // Whether the final answer's body came in chunks (the one transfer
    // coding taken).
    bool isChunked() const;
    // Whether the final answer's body is the bytes as stored: no
    // Content-Encoding but identity. Nothing is decoded here, so a body
    // labelled gzip or br is not what was asked for, however it reads.
    bool bodyAsStored() const;

    // The body's bytes taken in and not yet read.
    qint64 bytesAvailable() const { return m_body.size(); }
    qint64 read(char* data, qint64 max);
    QByteArray read(qint64 max);

    bool isFinished() const { return m_finished; }
    Failure failure() const { return m_failure; }
    QString errorString() const { return m_why; }
    RedirectChain::Step redirectStep() const { return m_redirectStep; }
    // The status a proxy refused the tunnel with (407 when it wants
    // credentials); 0 when no proxy refused.
    int proxyStatus() const { return m_proxyStatus; }

    // Every byte heard from the server so far, on every connection of the
    // request: TLS records, interim answers, headers and body, counted as
    // they reach this computer, a part of a line as much as a whole one.
    qint64 bytesHeard() const;

    // Drops the request; nothing more is told.
    void abort();

    // The length an answer announces: its Content-Length value (several of
    // one name joined with ", "), when every one of them is one and the same
    // decimal number, as curl takes them (a length said twice is one length);
    // nothing for no header at all. *readable is false for a value that
    // cannot be read (not digits, or more than 18 of them) and for two that
    // disagree: where the body ends cannot be told then.
    static std::optional<qint64> announcedLength(const QByteArray& joined, bool* readable);

    // Tests only: the certificates (PEM) that an https address is checked
    // against instead of the system's; empty goes back to the system's.
    static void setTrustedCertificates(const QByteArray& pem);

    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxFields = 100;
    static constexpr int kMaxInterim = 20;

signals:
    // The final answer's status line and headers have come.
    void answered();
    void readyRead();
    // Over: the whole body is in (some of it may still be unread), or the
    // request failed (failure() says how).
    void finished();

private:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    // curl's callbacks (in the source file); each only takes note, and
    // nothing is told from inside them.
    friend struct HttpGetCallbacks;

    size_t takeHeaderLine(const QByteArray& line, size_t size);
    // The end of one answer's header section; false when the request ends here.
    bool headerSectionDone();
    // The latest whole answer becomes the final one.
    void takeAnswer();
    void watch(int fd, int what);
    // Lets curl act on a socket (or on its timer), then tells what came.
    void drive(int fd, int events);
    // Takes the end of the transfer when curl has one to tell.
    void collect();
    void takeResult(int code);
    // At the end of a transfer curl took whole: the body against the length
    // read here; a failure when they differ.
    void checkBodyLength();
    void resumeLater();
    void resume();
    void tell();
    // Records a failure; nothing is told yet.
    void fail(Failure failure, const QString& why);
    // Fails from the event loop: the transfer stops and the end is told.
    void failNow(Failure failure, const QString& why);
    // Fails from inside a callback: curl ends the transfer when it returns.
    size_t refuse(Failure failure, const QString& why);
    // Lets go of curl and of the sockets' notifiers.
    void release();
    QString withoutSecrets(QString text) const;

    void* m_multi = nullptr; // CURLM
    void* m_easy = nullptr;  // CURL
    void* m_headerList = nullptr;
    QTimer* m_timer = nullptr;
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    QHash<int, Watch> m_watches;
    std::set<int> m_sockets;  // open, made by curl through onOpenSocket
    qint64 m_heardOnClosed = 0;
    qint64 m_heardByCallbacks = 0;
    char m_errorBuffer[256] = {};

    QByteArray m_firstUrl;
    QByteArray m_effectiveUrl; // of the latest answer
    bool m_credentials = false;
    bool m_askedForCredentials = false;
    QString m_password;       // kept out of every text
    RedirectChain m_redirects;
    RedirectChain::Step m_redirectStep = RedirectChain::Step::Follow;
    int m_proxyStatus = 0;
    qint64 m_bufferLimit = 256 * 1024;

    // The answer being read (interim or final).
    bool m_atStatusLine = true;
    int m_readingStatus = 0;
    QByteArray m_readingLine;
    Headers m_reading;
    qsizetype m_headerBytes = 0;
    qsizetype m_trailerBytes = 0;
    int m_interims = 0;

    // The latest whole answer that was no interim answer: the final one
    // once its body begins or the request ends.
    int m_lastStatus = 0;
    QByteArray m_lastLine;
    Headers m_lastHeaders;

    int m_status = 0;
    QByteArray m_statusLine;
    Headers m_headers;
    QByteArray m_body;
    qint64 m_bodyBytes = 0;    // the body's bytes taken in, read or not

    bool m_paused = false;
    bool m_resumeQueued = false;
    bool m_curlDone = false;
    bool m_finished = false;
    bool m_told = false;       // answered() has been emitted
    bool m_bodyNotTold = false;
    bool m_finishedTold = false;
    bool m_dropped = false;    // abort(): nothing more is told
    bool m_telling = false;
    bool m_inCurl = false;
    Failure m_failure = Failure::None;
    QString m_why;
};

} // namespace talvex
