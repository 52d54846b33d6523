/*
 * Runs one HTTP/1.1 GET over a plain or TLS socket on the event loop and parses the answer piece
 * by piece as it arrives. Socket signals call pump(), which pulls at most kPull bytes into m_in,
 * drives step() through status line, headers, body (by length, by chunks or to the close) and
 * trailers, then emits interim(), answered(), readyRead() and finished() in that order. Body bytes
 * wait in m_body up to m_bufferLimit; read() drains them and queues another pump, so a slow reader
 * slows the socket instead of growing memory. fail() records the first Failure and ends the
 * exchange; abort() ends it and tells nothing.
 */
#include "maintenance/HttpExchange.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace talvex {

namespace {

// What one turn takes from the line at most before parsing it.
constexpr qsizetype kPull = 32 * 1024;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Strips only spaces and tabs from both ends, e.g. " \t5 " gives "5"; an all-blank input gives an
// empty array.
QByteArray trimBlanks(const QByteArray& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A header name is a token: visible letters other than the separators.
bool isToken(const QByteArray& s)
{
    if (s.isEmpty())
        return false;
    static const QByteArray separators("()<>@,;:\\\"/[]?={} \t");
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second, so either way only visible ASCII passes.
    for (const char c : s)
        if (c <= 0x20 || c >= 0x7f || separators.contains(c))
            return false;
    return true;
}

// Text that may stand in a reason phrase or a header value: no control
// characters but the tab.
bool isFieldText(const QByteArray& s)
{
    // The c >= 0 test lets bytes from 0x80 up through where char is signed, so non-ASCII text in a
    // value is kept; only C0 controls other than tab, and DEL, are refused.
    for (const char c : s)
        if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

// A non-negative decimal number that fits 62 bits; -1 for anything else.
qint64 decimal(const QByteArray& s)
{
    // Eighteen digits at most keep v below 10^18, so the sum cannot overflow; "0042" gives 42,
    // while "+5" or "4 2" give -1.
    if (s.isEmpty() || s.size() > 18)
        return -1;
    qint64 v = 0;
    for (const char c : s) {
        if (!isDigit(c))
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A chunk size: hexadecimal that fits 60 bits; -1 for anything else.
qint64 hexadecimal(const QByteArray& s)
{
    if (s.isEmpty() || s.size() > 15)
        return -1;
    // The character loop below is what refuses a sign, blanks or a prefix that toLongLong might
    // take; fifteen digits stay under 2^60, and "1A" gives 26.
    bool ok = false;
    const qint64 v = s.toLongLong(&ok, 16);
    for (const char c : s)
        if (!isDigit(c) && !((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return -1;
    return ok ? v : -1;
}

} // namespace

HttpExchange::HttpExchange(const QUrl& url, const Headers& requestHeaders, QObject* parent)
    : QObject(parent), m_url(url)
{
    // The scheme is compared without regard to case; anything but https goes over a plain socket
    // with port 80 as its default.
    const bool secure = url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0;
    const int defaultPort = secure ? 443 : 80;
    const int port = url.port(defaultPort);

    // The target keeps path and query as encoded and drops the fragment; an empty path becomes
    // "/".
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 literal gets brackets and a port other than the default is appended, e.g. host ::1
    // on port 8443 gives "[::1]:8443".
    if (host.contains(':'))
        host = '[' + host + ']';
    if (port != defaultPort)
        host += ':' + QByteArray::number(port);
    m_request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto& [name, value] : requestHeaders)
        m_request += name + ": " + value + "\r\n";
    // One request a connection: the answer ends at the latest where the
    // connection does, and nothing of it is left for a later request to read.
    m_request += "Connection: close\r\n\r\n";

    QAbstractSocket* socket = nullptr;
    if (secure) {
        // Without a TLS backend the failure is queued, so finished() comes after the caller has
        // connected to it; m_socket stays null and no connection is tried.
        if (!QSslSocket::supportsSsl()) {
            QMetaObject::invokeMethod(
                this, [this] { fail(Failure::Tls, QStringLiteral("no TLS library to make a secure connection with")); },
                Qt::QueuedConnection);
            return;
        }
        auto* ssl = new QSslSocket(this);
        QSslConfiguration config = ssl->sslConfiguration();
        // ALPN offers http/1.1 alone, so the server is not invited into HTTP/2 framing that this
        // parser cannot read.
        config.setAllowedNextProtocols({QByteArray("http/1.1")});
        ssl->setSslConfiguration(config);
        // The certificate is checked against the host asked for; any error
        // ends the handshake, and none is ever ignored.
        connect(ssl, &QSslSocket::encrypted, this, &HttpExchange::onConnected);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpExchange::onConnected);
    }
    m_socket = socket;
    // The socket's own buffer has the same limit as the body buffer, so when nobody reads, the
    // socket stops taking bytes as well.
    socket->setReadBufferSize(m_bufferLimit);
    connect(socket, &QAbstractSocket::readyRead, this, &HttpExchange::pump);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpExchange::onSocketError);
    connect(socket, &QAbstractSocket::disconnected, this, &HttpExchange::onDisconnected);
    if (secure)
        static_cast<QSslSocket*>(socket)->connectToHostEncrypted(url.host(), quint16(port));
    else
        socket->connectToHost(url.host(), quint16(port));
}

HttpExchange::~HttpExchange()
{
    // Signals are cut before the abort so the socket's error or disconnected handlers cannot run
    // on an object being destroyed.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QByteArray HttpExchange::header(const QByteArray& name) const
{
    // Repeated fields are joined with ", " in the order received, e.g. two "Content-Length: 5"
    // lines give "5, 5"; a missing header gives an empty array, which hasHeader() tells apart from
    // an empty value.
    QByteArray joined;
    bool found = false;
    for (const auto& [n, v] : m_headers) {
        if (n.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            joined += ", ";
        joined += v;
        found = true;
    }
    return joined;
}

bool HttpExchange::hasHeader(const QByteArray& name) const
{
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

qint64 HttpExchange::read(char* data, qint64 max)
{
    // A negative max or an empty buffer reads nothing and queues no pump.
    const qint64 n = std::clamp<qint64>(max, 0, m_body.size());
    if (n == 0)
        return 0;
    std::copy_n(m_body.constData(), n, data);
    m_body.remove(0, n);
    // The room just freed lets a later pump pull more off the socket.
    scheduleRead();
    return n;
}

QByteArray HttpExchange::read(qint64 max)
{
    const qint64 n = std::clamp<qint64>(max, 0, m_body.size());
    const QByteArray out = m_body.left(n);
    m_body.remove(0, n);
    if (n > 0)
        scheduleRead();
    return out;
}

void HttpExchange::setReadBufferSize(qint64 bytes)
{
    // A limit below one is raised to one: to a socket zero means no limit, and here it would leave
    // step() no room for any body byte.
    m_bufferLimit = std::max<qint64>(bytes, 1);
    if (m_socket)
        m_socket->setReadBufferSize(m_bufferLimit);
}

void HttpExchange::abort()
{
    // m_dropped stops pump() from emitting anything more and fail() from emitting finished(), so
    // an abort is never reported.
    m_dropped = true;
    m_stage = Stage::Done;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpExchange::scheduleRead()
{
    // Room was made in the body buffer: the line may go on, but not from
    // inside the reader's own handler.
    if (m_readScheduled || m_pumping || m_stage == Stage::Done)
        return;
    // At most one pump is queued at a time; a read made from a handler during pump() is taken up
    // by that pump's own loop instead.
    m_readScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_readScheduled = false;
            pump();
        },
        Qt::QueuedConnection);
}

void HttpExchange::onConnected()
{
    // Only the first connection signal counts: the request is written once, then pump() parses
    // whatever already came.
    if (m_stage != Stage::Connecting || !m_socket)
        return;
    m_stage = Stage::StatusLine;
    m_socket->write(m_request);
    pump();
}

void HttpExchange::onSocketError()
{
    if (!m_socket || m_stage == Stage::Done)
        return;
    // A close by the peer is handled as a disconnect so the bytes before it are still parsed; the
    // three TLS errors become Failure::Tls and every other socket error Failure::Connection.
    switch (m_socket->error()) {
    case QAbstractSocket::RemoteHostClosedError:
        // What came before the close is still to be read.
        onDisconnected();
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        fail(Failure::Tls, m_socket->errorString());
        return;
    default:
        fail(Failure::Connection, m_socket->errorString());
        return;
    }
}

void HttpExchange::onDisconnected()
{
    // The close is handled once, since both RemoteHostClosedError and disconnected() can report
    // it.
    if (m_peerClosed)
        return;
    m_peerClosed = true;
    if (m_stage == Stage::Connecting) {
        fail(Failure::Connection, QStringLiteral("the connection was closed before it was made"));
        return;
    }
    pump();
}

void HttpExchange::pump()
{
    // A handler that leads back here returns at once; the loop already running picks up whatever
    // changed.
    if (m_pumping || m_stage == Stage::Connecting || m_stage == Stage::Done)
        return;
    m_pumping = true;
    const QPointer<HttpExchange> self(this);
    for (;;) {
        const bool inBody = m_stage == Stage::Body || m_stage == Stage::ChunkData;
        bool moved = false;
        // Bytes are pulled only while m_in is under kPull and, inside a body, while the body
        // buffer has room, so unread body stays in the socket.
        if (m_socket && m_in.size() < kPull && !(inBody && m_body.size() >= m_bufferLimit)) {
            const QByteArray more = m_socket->read(kPull - m_in.size());
            moved = !more.isEmpty();
            m_in += more;
        }
        const qsizetype bodyBefore = m_body.size();
        const int interimsBefore = m_interims;
        while (m_stage != Stage::Done && step())
            moved = true;
        if (m_stage != Stage::Done && m_peerClosed && !moved && (!m_socket || m_socket->bytesAvailable() == 0)) {
            // The line has ended and what came has been parsed as far as it
            // goes. A full body buffer waits for its reader; else a body that
            // runs to the close is whole, and anything else was cut short.
            const bool bodyWaits =
                (m_stage == Stage::Body || m_stage == Stage::ChunkData) && m_body.size() >= m_bufferLimit;
            if (!bodyWaits) {
                // A body with neither a length nor chunks ends only at the close, so here it is
                // whole rather than cut short.
                if (m_stage == Stage::Body && m_framing == Framing::UntilClose)
                    bodyDone();
                else
                    fail(Failure::Connection, m_told || m_status != 0
                                                  ? QStringLiteral("the connection was closed before the whole body came")
                                                  : QStringLiteral("the connection was closed before an answer came"));
            }
        }
        // Tell what came, in its order; a handler may let go of this.
        if (m_interims != interimsBefore) {
            // After each signal the exchange may have been deleted or aborted by its handler;
            // nothing of it is touched then.
            emit interim();
            if (!self || m_dropped)
                return;
        }
        if (m_status != 0 && !m_told) {
            m_told = true;
            emit answered();
            if (!self || m_dropped)
                return;
        }
        if (m_body.size() > bodyBefore) {
            emit readyRead();
            if (!self || m_dropped)
                return;
        }
        if (m_stage == Stage::Done) {
            if (m_socket) {
                m_socket->disconnect(this);
                m_socket->abort();
            }
            // m_pumping is cleared before finished() so a call made from its handler is not taken
            // as re-entrant; the socket is already aborted.
            m_pumping = false;
            emit finished();
            return;
        }
        // With no progress the loop ends and waits for the next socket signal or queued read.
        if (!moved)
            break;
    }
    m_pumping = false;
}

bool HttpExchange::takeLine(QByteArray* line)
{
    // A line longer than kMaxLine fails even before its newline comes, so an endless line cannot
    // fill memory; a bare LF ends a line as well as CRLF.
    const qsizetype end = m_in.indexOf('\n');
    if (end < 0 ? m_in.size() > kMaxLine : end > kMaxLine) {
        fail(Failure::HeadersTooLarge, QStringLiteral("a line of the answer longer than %1 bytes").arg(kMaxLine));
        return false;
    }
    if (end < 0)
        return false;
    *line = m_in.left(end);
    if (line->endsWith('\r'))
        line->chop(1);
    m_in.remove(0, end + 1);
    return true;
}

// Each call takes at most one line or one slice of body and returns true only on progress; false
// means more input is needed or the exchange failed.
bool HttpExchange::step()
{
    QByteArray line;
    switch (m_stage) {
    case Stage::Connecting:
    case Stage::Done:
        return false;
    case Stage::StatusLine:
        if (!takeLine(&line))
            return false;
        return takeStatusLine(line);
    case Stage::Headers:
        if (!takeLine(&line))
            return false;
        if (line.isEmpty()) {
            headersDone();
            return true;
        }
        return takeHeaderLine(line);
    case Stage::Body: {
        const qint64 room = m_bufferLimit - m_body.size();
        qint64 n = std::min<qint64>(m_in.size(), room);
        // With a length, m_left caps the slice so bytes past the announced end stay in m_in and
        // are never handed out: m_left 10, 30 bytes waiting and room 100 copy 10 and end the body.
        if (m_framing == Framing::Length)
            n = std::min(n, m_left);
        if (n <= 0)
            return false;
        m_body += m_in.left(n);
        m_in.remove(0, n);
        if (m_framing == Framing::Length && (m_left -= n) == 0)
            bodyDone();
        return true;
    }
    case Stage::Chunk: {
        if (!takeLine(&line))
            return false;
        // Chunk extensions after ";" are ignored: "1a;x=y" gives a 26-byte chunk, and size 0 leads
        // to the trailers.
        const qsizetype ext = line.indexOf(';');
        const qint64 size = hexadecimal(trimBlanks(ext < 0 ? line : line.left(ext)));
        if (size < 0) {
            fail(Failure::Protocol, QStringLiteral("an unreadable chunk size"));
            return false;
        }
        m_left = size;
        // The trailers are counted against the header limit on their own, from zero.
        m_headerBytes = 0;
        m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
        return true;
    }
    case Stage::ChunkData: {
        const qint64 n = std::min<qint64>({qint64(m_in.size()), m_bufferLimit - m_body.size(), m_left});
        if (n <= 0)
            return false;
        m_body += m_in.left(n);
        m_in.remove(0, n);
        if ((m_left -= n) == 0)
            m_stage = Stage::ChunkEnd;
        return true;
    }
    case Stage::ChunkEnd:
        if (!takeLine(&line))
            return false;
        // The CRLF after a chunk's data must read as an empty line; any byte there means the data
        // ran past its size.
        if (!line.isEmpty()) {
            fail(Failure::Protocol, QStringLiteral("a chunk longer than its size"));
            return false;
        }
        m_stage = Stage::Chunk;
        return true;
    case Stage::Trailers:
        if (!takeLine(&line))
            return false;
        // Each trailer line counts with its two line-ending bytes and is then dropped; the blank
        // line after them ends the body.
        m_headerBytes += line.size() + 2;
        if (m_headerBytes > kMaxHeaderBytes) {
            fail(Failure::HeadersTooLarge, QStringLiteral("trailers longer than %1 bytes").arg(kMaxHeaderBytes));
            return false;
        }
        if (line.isEmpty())
            bodyDone();
        return true;
    }
    return false;
}

bool HttpExchange::takeStatusLine(const QByteArray& line)
{
    // HTTP/1.x, a blank, three digits, and a reason phrase after a blank.
    const bool shaped = line.size() >= 12 && line.startsWith("HTTP/1.") && isDigit(line[7]) && line[8] == ' ' &&
                        isDigit(line[9]) && isDigit(line[10]) && isDigit(line[11]) &&
                        (line.size() == 12 || line[12] == ' ') && isFieldText(line);
    // "HTTP/1.1 200 OK" and "HTTP/1.0 404" pass; "HTTP/2 200" or a line holding a control
    // character give 0 and fail below.
    const int status = shaped ? line.mid(9, 3).toInt() : 0;
    if (status < 100) {
        fail(Failure::Protocol, QStringLiteral("an answer that is not HTTP/1.1"));
        return false;
    }
    if (status == 101) {
        fail(Failure::Protocol, QStringLiteral("a change of protocol that was not asked for"));
        return false;
    }
    // Status and fields are gathered in m_reading* until the blank line, so an interim answer
    // never takes the place of the final one.
    m_readingStatus = status;
    m_readingLine = line;
    m_reading.clear();
    m_headerBytes = line.size() + 2;
    m_stage = Stage::Headers;
    return true;
}

bool HttpExchange::takeHeaderLine(const QByteArray& line)
{
    m_headerBytes += line.size() + 2;
    // The field count is checked before the append, so no more than kMaxFields fields are kept.
    if (m_headerBytes > kMaxHeaderBytes || m_reading.size() >= kMaxFields) {
        fail(Failure::HeadersTooLarge, QStringLiteral("a header section beyond %1 bytes or %2 fields")
                                           .arg(kMaxHeaderBytes)
                                           .arg(kMaxFields));
        return false;
    }
    // A folded line (one that starts with a blank) belongs to no field that
    // can be told apart safely: refused, as HTTP/1.1 allows.
    const qsizetype colon = line.indexOf(':');
    // A line with no colon, or one at its start, gives an empty name that isToken refuses; a blank
    // before the colon refuses it too.
    const QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    const QByteArray value = colon > 0 ? trimBlanks(line.mid(colon + 1)) : QByteArray();
    if (!isToken(name) || !isFieldText(value)) {
        fail(Failure::Protocol, QStringLiteral("an unreadable header line"));
        return false;
    }
    m_reading.append({name, value});
    return true;
}

void HttpExchange::headersDone()
{
    if (m_readingStatus < 200) {
        // An interim answer (100 Continue, 102 Processing, 103 Early Hints):
        // the final one is still to come.
        if (++m_interims > kMaxInterim) {
            fail(Failure::HeadersTooLarge, QStringLiteral("more than %1 interim answers").arg(kMaxInterim));
            return;
        }
        m_reading.clear();
        m_stage = Stage::StatusLine;
        return;
    }
    m_status = m_readingStatus;
    m_statusLine = m_readingLine;
    m_headers = std::move(m_reading);
    m_reading.clear();

    // These two statuses carry no body whatever their headers announce.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::None;
        bodyDone();
        return;
    }
    if (hasHeader("Transfer-Encoding")) {
        QList<QByteArray> codings;
        for (const QByteArray& c : header("Transfer-Encoding").split(','))
            if (const QByteArray t = trimBlanks(c).toLower(); !t.isEmpty())
                codings << t;
        // Only exactly "chunked" passes, in any case and with blanks around it; "gzip, chunked" or
        // "chunked, chunked" are refused.
        if (codings != QList<QByteArray>{"chunked"}) {
            // Its bytes are not the body: the answer is not told at all.
            m_status = 0;
            m_headers.clear();
            fail(Failure::Protocol, QStringLiteral("an answer in a transfer coding that was not asked for"));
            return;
        }
        // Chunked coding frames the body whatever length is announced too.
        m_framing = Framing::Chunked;
        m_stage = Stage::Chunk;
        return;
    }
    qint64 length = -1;
    if (hasHeader("Content-Length")) {
        // Several of one value are that value; any other length is the
        // caller's to judge, and the body then runs to the close.
        for (const QByteArray& part : header("Content-Length").split(',')) {
            const qint64 v = decimal(trimBlanks(part));
            // "5, 5" gives 5; "5, 6" or "5x" give -1 and the body runs to the close.
            if (v < 0 || (length >= 0 && v != length)) {
                length = -1;
                break;
            }
            length = v;
        }
    }
    // An announced zero ends the answer at once, with nothing to read.
    if (length == 0) {
        m_framing = Framing::Length;
        bodyDone();
        return;
    }
    m_framing = length > 0 ? Framing::Length : Framing::UntilClose;
    m_left = length;
    m_stage = Stage::Body;
}

void HttpExchange::bodyDone()
{
    // m_failure is not touched, so an answer that ends here reports whatever failure was recorded
    // before, if any.
    m_stage = Stage::Done;
}

void HttpExchange::fail(Failure failure, const QString& why)
{
    // Only the first failure is kept; later ones, and any after a finished body, are ignored.
    if (m_stage == Stage::Done)
        return;
    m_failure = failure;
    m_why = why;
    const bool wasPumping = m_pumping;
    m_stage = Stage::Done;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    // Inside pump() the end is told there, after what came before it.
    if (!wasPumping && !m_dropped)
        emit finished();
}

} // namespace talvex
