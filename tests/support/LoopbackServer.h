#pragma once
// A scripted HTTP server on 127.0.0.1 for the download and version tests:
// nothing a test fetches ever leaves this computer.
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/socket.h>

namespace talvex::test {

// What the server sends for one request.
struct ServerAnswer {
    QByteArray bytes;        // status line, headers, blank line and body, as sent
    bool close = true;       // closes the connection after the bytes; else holds it open
    bool silent = false;     // sends nothing at all and holds the connection
    int trickleMs = 0;       // sends a piece every so many milliseconds
    qsizetype trickleBytes = 1; // the size of that piece
    // When set, the next piece waits until it answers true (a test paces the
    // line by what the client has taken in).
    std::function<bool()> mayGoOn;
    int delayMs = 0;         // waits so long before sending anything
    qsizetype pauseAt = -1;  // sends this many bytes, then waits pauseMs before the rest
    int pauseMs = 0;

    // A whole answer: the status line, the given headers, Content-Length
    // (unless left out) and the body.
    static ServerAnswer http(int status, const QByteArray& reason, const QByteArray& body,
                             const QList<QByteArray>& headers = {}, bool withLength = true)
    {
        ServerAnswer a;
        a.bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
        for (const QByteArray& h : headers)
            a.bytes += h + "\r\n";
        if (withLength)
            a.bytes += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        a.bytes += "Connection: close\r\n\r\n" + body;
        return a;
    }
};

struct ServerRequest {
    QByteArray method, path;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

class LoopbackServer {
public:
    std::function<ServerAnswer(const ServerRequest&)> answer;
    QList<ServerRequest> requests;
    // Told the size of every piece a trickling answer has just sent (a test
    // moves its own clock by it, as a line of a given speed would).
    std::function<void(qsizetype bytes)> sentPiece;

    LoopbackServer() : LoopbackServer(std::make_unique<QTcpServer>()) {}
    // One on another loopback address of this computer (127.0.0.2: another
    // host, as far as an address goes).
    explicit LoopbackServer(const QHostAddress& address)
        : LoopbackServer(std::make_unique<QTcpServer>(), address) {}
    // One that speaks TLS with this certificate and key (https addresses).
    explicit LoopbackServer(const QSslConfiguration& tls) : LoopbackServer(secure(tls)) { m_scheme = "https"; }
    ~LoopbackServer()
    {
        for (const QPointer<QTcpSocket>& s : m_sockets)
            if (s)
                s->abort();
    }

    bool listening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    QString base() const { return QStringLiteral("%1://%2:%3").arg(m_scheme, m_address.toString()).arg(port()); }
    QString url(const QString& path) const { return base() + path; }

    // An address where nothing listens: connecting to it is refused.
    static QString refusedBase()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 p = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(p);
    }

    // Resets every connection still held open: the peer's next read fails
    // with a reset, as where a line breaks on its way.
    void resetAll()
    {
        for (const QPointer<QTcpSocket>& s : m_sockets)
            if (s) {
                if (const qintptr fd = s->socketDescriptor(); fd >= 0) {
                    const linger now{1, 0};
                    ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                }
                s->abort();
            }
    }

    // Closes every connection still held open.
    void dropAll()
    {
        for (const QPointer<QTcpSocket>& s : m_sockets)
            if (s)
                s->abort();
    }

private:
    explicit LoopbackServer(std::unique_ptr<QTcpServer> server,
                            const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
        : m_server(std::move(server)), m_address(address)
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        m_server->listen(m_address, 0);
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { accept(); });
        // A TLS server has its connection only once the handshake is done.
        QObject::connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, m_server.get(), [this] { accept(); });
    }
    static std::unique_ptr<QTcpServer> secure(const QSslConfiguration& tls)
    {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(tls);
        return server;
    }

    void accept()
    {
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            m_sockets << s;
            auto pending = std::make_shared<QByteArray>();
            const auto take = [this, s, pending] {
                *pending += s->readAll();
                const qsizetype end = pending->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const ServerRequest r = parse(pending->left(end));
                pending->remove(0, end + 4);
                requests << r;
                send(s, answer ? answer(r) : ServerAnswer::http(404, "Not Found", {}));
            };
            QObject::connect(s, &QTcpSocket::readyRead, s, take);
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            // A TLS connection is handed over once its handshake is done, and
            // the request may have come with the handshake's end.
            if (s->bytesAvailable() > 0)
                QMetaObject::invokeMethod(s, take, Qt::QueuedConnection);
        }
    }

    static ServerRequest parse(const QByteArray& head)
    {
        ServerRequest r;
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                r.headers << qMakePair(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
        }
        return r;
    }

    void send(QTcpSocket* s, ServerAnswer a)
    {
        if (a.silent)
            return;
        if (a.delayMs > 0) {
            const int delay = a.delayMs;
            a.delayMs = 0;
            QPointer<QTcpSocket> later(s);
            QTimer::singleShot(delay, s, [this, later, a] {
                if (later)
                    send(later, a);
            });
            return;
        }
        if (a.pauseAt >= 0) {
            s->write(a.bytes.left(a.pauseAt));
            ServerAnswer rest = a;
            rest.bytes = a.bytes.mid(a.pauseAt);
            rest.pauseAt = -1;
            rest.delayMs = a.pauseMs;
            send(s, rest);
            return;
        }
        if (a.trickleMs <= 0) {
            s->write(a.bytes);
            if (a.close)
                s->disconnectFromHost();
            return;
        }
        auto* timer = new QTimer(s);
        auto left = std::make_shared<QByteArray>(a.bytes);
        auto at = std::make_shared<qsizetype>(0);
        const bool close = a.close;
        const qsizetype piece = std::max<qsizetype>(a.trickleBytes, 1);
        const std::function<bool()> mayGoOn = a.mayGoOn;
        QObject::connect(timer, &QTimer::timeout, s, [this, s, timer, left, at, close, piece, mayGoOn] {
            if (s->state() != QAbstractSocket::ConnectedState) {
                timer->stop(); // dropped (the server may be gone)
                return;
            }
            if (*at >= left->size()) {
                timer->stop();
                if (close)
                    s->disconnectFromHost();
                return;
            }
            if (mayGoOn && !mayGoOn())
                return;
            const qsizetype n = std::min(piece, left->size() - *at);
            s->write(left->constData() + *at, n);
            *at += n;
            if (sentPiece)
                sentPiece(n);
        });
        timer->start(a.trickleMs);
    }

    std::unique_ptr<QTcpServer> m_server;
    QHostAddress m_address;
    QString m_scheme = QStringLiteral("http");
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace talvex::test
