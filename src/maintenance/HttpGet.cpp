#include "maintenance/HttpGet.h"
#include "maintenance/TransferTrust.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <mutex>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace talvex {

namespace {

QByteArray s_trustedPem;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray& s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && isBlank(s[from]))
        ++from;
    while (to > from && isBlank(s[to - 1]))
        --to;
    return s.mid(from, to - from);
}

// The bytes the system has taken in on a TCP socket from its peer; 0 when it
// cannot tell (not TCP, or a kernel without the count).
qint64 tcpBytesIn(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
        return 0;
    return qint64(info.tcpi_bytes_received);
}

// A Location resolved against the address it came from, as curl resolves it
// when it follows it; an invalid address when it cannot be read.
QUrl resolvedLocation(const char* from, const QByteArray& location)
{
    CURLU* h = curl_url();
    if (!h)
        return {};
    QUrl to;
    char* out = nullptr;
    if (curl_url_set(h, CURLUPART_URL, from, 0) == CURLUE_OK &&
        curl_url_set(h, CURLUPART_URL, location.constData(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
        curl_url_get(h, CURLUPART_URL, &out, 0) == CURLUE_OK)
        to = QUrl::fromEncoded(QByteArray(out), QUrl::StrictMode);
    curl_free(out);
    curl_url_cleanup(h);
    return to;
}

// The hosts reached without a proxy when the address is plain http, which
// goes only to this computer's loopback: whatever the environment names as a
// proxy, a loopback address is fetched directly (a proxy would answer in the
// server's place, unchecked). The hosts the environment already names
// (no_proxy, else NO_PROXY, as curl reads them) stay direct too, since the
// option takes their place.
QByteArray directHosts(const QUrl& url)
{
    QByteArray named;
    if (qEnvironmentVariableIsSet("no_proxy"))
        named = qgetenv("no_proxy");
    else if (qEnvironmentVariableIsSet("NO_PROXY"))
        named = qgetenv("NO_PROXY");
    named = named.trimmed();
    if (named == "*")
        return named;
    QByteArray list = named;
    // Every IPv4 loopback address, IPv6's, and the address's own host (an
    // IPv4 address written as IPv6, for one), written without brackets.
    for (const QByteArray& host : {QByteArray("127.0.0.0/8"), QByteArray("::1"), url.host().toLatin1()})
        if (!host.isEmpty())
            list += (list.isEmpty() ? "" : ",") + host;
    return list;
}

// Whether the system said the line itself broke (reset, aborted, timed out)
// when curl last failed to read from a socket. A stale number from a failed
// connection attempt (refused, unreachable) is none of these.
bool lineBroke(long osErrno)
{
    switch (osErrno) {
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
    case ETIMEDOUT:
    case ENETRESET:
        return true;
    default:
        return false;
    }
}

QString redirectText(RedirectChain::Step step)
{
    switch (step) {
    case RedirectChain::Step::Follow:
        break;
    case RedirectChain::Step::Unreadable:
        return QStringLiteral("a redirect to no readable address");
    case RedirectChain::Step::NotTrusted:
        return QStringLiteral("a redirect to an address that is not https");
    case RedirectChain::Step::Loop:
        return QStringLiteral("a redirect loop");
    case RedirectChain::Step::TooMany:
        return QStringLiteral("more than %1 redirects").arg(RedirectChain::kMaxHops);
    }
    return {};
}

} // namespace

// curl calls these with the HttpGet as its user data.
struct HttpGetCallbacks {
    static size_t header(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<HttpGet*>(user);
        const size_t n = size * count;
        self->m_heardByCallbacks += qint64(n);
        if (self->m_failure != HttpGet::Failure::None)
            return 0;
        QByteArray line(data, qsizetype(n));
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return self->takeHeaderLine(line, n);
    }

    static size_t body(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<HttpGet*>(user);
        const size_t n = size * count;
        if (self->m_failure != HttpGet::Failure::None)
            return 0;
        // A full buffer waits for its reader: curl keeps these bytes and
        // hands them over again once the reader has made room.
        if (self->m_body.size() >= self->m_bufferLimit) {
            self->m_paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        self->m_heardByCallbacks += qint64(n);
        if (self->m_status == 0)
            self->takeAnswer();
        self->m_body.append(data, qsizetype(n));
        self->m_bodyBytes += qint64(n);
        self->m_bodyNotTold = true;
        return n;
    }

    static int socket(CURL*, curl_socket_t fd, int what, void* user, void*)
    {
        static_cast<HttpGet*>(user)->watch(fd, what);
        return 0;
    }

    static int timer(CURLM*, long ms, void* user)
    {
        QTimer* t = static_cast<HttpGet*>(user)->m_timer;
        if (ms < 0)
            t->stop();
        else
            t->start(int(std::min<long>(ms, 24L * 3600 * 1000)));
        return 0;
    }

    static curl_socket_t open(void* user, curlsocktype purpose, curl_sockaddr* address)
    {
        if (purpose != CURLSOCKTYPE_IPCXN)
            return CURL_SOCKET_BAD;
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd >= 0)
            static_cast<HttpGet*>(user)->m_sockets.insert(fd);
        return fd >= 0 ? fd : CURL_SOCKET_BAD;
    }

    static int close(void* user, curl_socket_t fd)
    {
        auto* self = static_cast<HttpGet*>(user);
        if (self->m_sockets.erase(fd) > 0)
            self->m_heardOnClosed += tcpBytesIn(fd);
        return ::close(fd);
    }
};

HttpGet::HttpGet(const Request& request, QObject* parent)
    : QObject(parent), m_timer(new QTimer(this)), m_bufferLimit(std::max<qint64>(request.bufferLimit, 1))
{
    static std::once_flag curlStarted;
    std::call_once(curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });

    // Credentials written in the address are used like given ones, and the
    // address goes on without them: nothing that tells it can show them.
    QString userName = request.userName;
    QString password = request.password;
    if (userName.isEmpty() && !request.url.userName().isEmpty()) {
        userName = request.url.userName();
        password = request.url.password();
    }
    m_password = password;
    const QUrl url = request.url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    m_firstUrl = url.toEncoded();
    m_effectiveUrl = m_firstUrl;
    m_redirects.restart(url);

    if (!isTrustedTransfer(url)) {
        QMetaObject::invokeMethod(
            this, [this] { failNow(Failure::Protocol, QStringLiteral("an address that is not https")); },
            Qt::QueuedConnection);
        return;
    }
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    m_easy = easy;
    m_multi = multi;
    if (!easy || !multi) {
        QMetaObject::invokeMethod(
            this, [this] { failNow(Failure::Connection, QStringLiteral("the HTTP library could not be started")); },
            Qt::QueuedConnection);
        return;
    }

    curl_easy_setopt(easy, CURLOPT_URL, m_firstUrl.constData());
    // http and https alone, for the address and every redirect; each hop is
    // checked again on its way (headerSectionDone) for the loopback rule.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(RedirectChain::kMaxHops));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // The bytes as the server stores them: nothing is decoded but chunks.
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    // A proxy's answer to CONNECT is no answer of the server's.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    if (url.scheme().compare(u"http", Qt::CaseInsensitive) == 0)
        curl_easy_setopt(easy, CURLOPT_NOPROXY, directHosts(url).constData());
    if (!s_trustedPem.isEmpty()) {
        curl_blob blob{const_cast<char*>(s_trustedPem.constData()), size_t(s_trustedPem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    if (!userName.isEmpty()) {
        // Basic alone, and only once the server has asked for it; curl then
        // gives it to that host only, never to one a redirect leads to.
        m_credentials = true;
        curl_easy_setopt(easy, CURLOPT_USERNAME, userName.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.toUtf8().constData());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_ONLY);
        curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    }
    curl_slist* list = nullptr;
    for (const QByteArray& h : request.headers)
        list = curl_slist_append(list, h.constData());
    m_headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpGetCallbacks::header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpGetCallbacks::body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &HttpGetCallbacks::open);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &HttpGetCallbacks::close);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);

    curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &HttpGetCallbacks::socket);
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &HttpGetCallbacks::timer);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    // Starts nothing yet: curl asks for its timer, which runs from the loop.
    // Refused (no memory), nothing would ever call back: said as a failure.
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        QMetaObject::invokeMethod(
            this, [this] { failNow(Failure::Connection, QStringLiteral("the HTTP library could not be started")); },
            Qt::QueuedConnection);
}

HttpGet::~HttpGet()
{
    m_dropped = true;
    release();
}

void HttpGet::release()
{
    m_timer->stop();
    auto* easy = static_cast<CURL*>(m_easy);
    auto* multi = static_cast<CURLM*>(m_multi);
    m_easy = nullptr;
    m_multi = nullptr;
    if (multi && easy)
        curl_multi_remove_handle(multi, easy);
    if (easy)
        curl_easy_cleanup(easy);
    if (multi)
        curl_multi_cleanup(multi);
    curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
    m_headerList = nullptr;
    for (const Watch& w : std::as_const(m_watches)) {
        for (QSocketNotifier* n : {w.read, w.write})
            if (n) {
                n->setEnabled(false);
                n->deleteLater();
            }
    }
    m_watches.clear();
}

void HttpGet::setTrustedCertificates(const QByteArray& pem)
{
    s_trustedPem = pem;
}

QUrl HttpGet::url() const
{
    return QUrl::fromEncoded(m_effectiveUrl).adjusted(QUrl::RemoveUserInfo);
}

QByteArray HttpGet::header(const QByteArray& name) const
{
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

bool HttpGet::hasHeader(const QByteArray& name) const
{
    return std::any_of(m_headers.begin(), m_headers.end(),
                       [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

std::optional<qint64> HttpGet::contentLength(bool* readable) const
{
    // A length beside chunked coding: the two framings may disagree, and
    // which one a reader followed cannot be told (the answer is an error).
    // A field with no value is no length either.
    if (hasHeader("Content-Length") && (hasHeader("Transfer-Encoding") || header("Content-Length").isEmpty())) {
        *readable = false;
        return std::nullopt;
    }
    return announcedLength(header("Content-Length"), readable);
}

bool HttpGet::isChunked() const
{
    return hasHeader("Transfer-Encoding");
}

bool HttpGet::bodyAsStored() const
{
    for (const QByteArray& coding : header("Content-Encoding").split(','))
        if (const QByteArray t = trimBlanks(coding); !t.isEmpty() && t.compare("identity", Qt::CaseInsensitive) != 0)
            return false;
    return true;
}

std::optional<qint64> HttpGet::announcedLength(const QByteArray& joined, bool* readable)
{
    *readable = true;
    if (joined.isEmpty())
        return std::nullopt;
    std::optional<qint64> length;
    for (const QByteArray& part : joined.split(',')) {
        const QByteArray t = trimBlanks(part);
        bool digits = !t.isEmpty() && t.size() <= 18;
        for (const char c : t)
            digits = digits && c >= '0' && c <= '9';
        const qint64 v = digits ? t.toLongLong() : -1;
        if (v < 0 || (length && *length != v)) {
            *readable = false;
            return std::nullopt;
        }
        length = v;
    }
    return length;
}

qint64 HttpGet::read(char* data, qint64 max)
{
    const qint64 n = std::clamp<qint64>(max, 0, m_body.size());
    if (n == 0)
        return 0;
    std::copy_n(m_body.constData(), n, data);
    m_body.remove(0, n);
    resumeLater();
    return n;
}

QByteArray HttpGet::read(qint64 max)
{
    const qint64 n = std::clamp<qint64>(max, 0, m_body.size());
    const QByteArray out = m_body.left(n);
    m_body.remove(0, n);
    if (n > 0)
        resumeLater();
    return out;
}

qint64 HttpGet::bytesHeard() const
{
    qint64 onSockets = m_heardOnClosed;
    for (const int fd : m_sockets)
        onSockets += tcpBytesIn(fd);
    return std::max(onSockets, m_heardByCallbacks);
}

void HttpGet::abort()
{
    m_dropped = true;
    m_finished = true;
    release();
}

size_t HttpGet::takeHeaderLine(const QByteArray& line, size_t size)
{
    if (m_atStatusLine && !line.startsWith("HTTP/")) {
        // Trailers after a chunked body (and the blank line that ends them).
        m_trailerBytes += qsizetype(size);
        if (m_trailerBytes > kMaxHeaderBytes)
            return refuse(Failure::HeadersTooLarge, QStringLiteral("trailers longer than %1 bytes").arg(kMaxHeaderBytes));
        return size;
    }
    if (m_atStatusLine) {
        // "HTTP/1.1 200 OK": curl has read it as a status line already.
        const qsizetype space = line.indexOf(' ');
        const QByteArray code = space > 0 ? line.mid(space + 1, 3) : QByteArray();
        bool ok = code.size() == 3;
        const int status = ok ? code.toInt(&ok) : 0;
        if (!ok || status < 100)
            return refuse(Failure::Protocol, QStringLiteral("an answer that is not HTTP/1.1"));
        if (status == 101)
            return refuse(Failure::Protocol, QStringLiteral("a change of protocol that was not asked for"));
        m_readingStatus = status;
        m_readingLine = line;
        m_reading.clear();
        m_headerBytes = qsizetype(size);
        m_atStatusLine = false;
        return size;
    }
    if (line.isEmpty())
        return headerSectionDone() ? size : 0;
    m_headerBytes += qsizetype(size);
    if (m_headerBytes > kMaxHeaderBytes || m_reading.size() >= kMaxFields)
        return refuse(Failure::HeadersTooLarge, QStringLiteral("a header section beyond %1 bytes or %2 fields")
                                                    .arg(kMaxHeaderBytes)
                                                    .arg(kMaxFields));
    if (isBlank(line[0])) {
        // A folded line goes on with the field before it.
        if (!m_reading.isEmpty())
            m_reading.last().second += ' ' + trimBlanks(line);
        return size;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        m_reading.append({trimBlanks(line.left(colon)), trimBlanks(line.mid(colon + 1))});
    return size;
}

bool HttpGet::headerSectionDone()
{
    m_atStatusLine = true;
    if (m_readingStatus < 200) {
        // An interim answer (100 Continue, 102 Processing, 103 Early Hints):
        // the final one is still to come.
        if (++m_interims > kMaxInterim) {
            refuse(Failure::HeadersTooLarge, QStringLiteral("more than %1 interim answers").arg(kMaxInterim));
            return false;
        }
        return true;
    }
    const auto value = [this](const QByteArray& name) -> std::optional<QByteArray> {
        for (const auto& [n, v] : m_reading)
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return std::nullopt;
    };
    if (const auto te = value("Transfer-Encoding")) {
        QList<QByteArray> codings;
        for (const auto& [n, v] : m_reading)
            if (n.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
                for (const QByteArray& c : v.split(','))
                    if (const QByteArray t = trimBlanks(c).toLower(); !t.isEmpty())
                        codings << t;
        if (codings != QList<QByteArray>{"chunked"}) {
            refuse(Failure::Protocol, QStringLiteral("an answer in a transfer coding that was not asked for"));
            return false;
        }
    }
    m_lastStatus = m_readingStatus;
    m_lastLine = m_readingLine;
    m_lastHeaders = m_reading;
    char* from = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_EFFECTIVE_URL, &from);
    if (from)
        m_effectiveUrl = QByteArray(from);

    // curl follows every 3xx that names a Location: each hop is checked here
    // before curl takes it.
    if (const auto location = value("Location"); location && m_readingStatus >= 300 && m_readingStatus < 400) {
        const QUrl to = location->isEmpty() || !from ? QUrl() : resolvedLocation(from, *location);
        const RedirectChain::Step step = m_redirects.next(QUrl::fromEncoded(m_effectiveUrl), to);
        if (step != RedirectChain::Step::Follow) {
            m_redirectStep = step;
            refuse(Failure::Redirect, redirectText(step));
            return false;
        }
        return true;
    }
    // The first 401 that asks for Basic while credentials are at hand is
    // asked again by curl (with them, to the host that was given them); any
    // later one is the answer.
    if (m_readingStatus == 401 && m_credentials && !m_askedForCredentials) {
        m_askedForCredentials = true;
        for (const auto& [n, v] : m_reading)
            if (n.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0 && v.toLower().contains("basic"))
                return true;
    }
    takeAnswer();
    return true;
}

void HttpGet::takeAnswer()
{
    m_status = m_lastStatus;
    m_statusLine = m_lastLine;
    m_headers = m_lastHeaders;
}

void HttpGet::watch(int fd, int what)
{
    Watch& w = m_watches[fd];
    const auto notifier = [&](QSocketNotifier*& n, QSocketNotifier::Type type, bool wanted, int event) {
        if (wanted && !n) {
            n = new QSocketNotifier(fd, type, this);
            connect(n, &QSocketNotifier::activated, this, [this, fd, event] { drive(fd, event); });
        }
        if (n)
            n->setEnabled(wanted);
    };
    if (what == CURL_POLL_REMOVE) {
        for (QSocketNotifier* n : {w.read, w.write})
            if (n) {
                // It may be the one whose signal is running now.
                n->setEnabled(false);
                n->deleteLater();
            }
        m_watches.remove(fd);
        return;
    }
    notifier(w.read, QSocketNotifier::Read, what & CURL_POLL_IN, CURL_CSELECT_IN);
    notifier(w.write, QSocketNotifier::Write, what & CURL_POLL_OUT, CURL_CSELECT_OUT);
}

void HttpGet::drive(int fd, int events)
{
    if (m_inCurl || !m_multi || m_curlDone)
        return;
    int running = 0;
    m_inCurl = true;
    curl_multi_socket_action(static_cast<CURLM*>(m_multi), fd, events, &running);
    m_inCurl = false;
    collect();
    tell();
}

void HttpGet::collect()
{
    if (!m_multi)
        return;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(static_cast<CURLM*>(m_multi), &left))
        if (msg->msg == CURLMSG_DONE)
            takeResult(int(msg->data.result));
}

void HttpGet::resumeLater()
{
    if (!m_paused || m_resumeQueued || m_body.size() >= m_bufferLimit)
        return;
    m_resumeQueued = true;
    // Not from inside the reader's own handler.
    QMetaObject::invokeMethod(this, &HttpGet::resume, Qt::QueuedConnection);
}

void HttpGet::resume()
{
    m_resumeQueued = false;
    if (!m_paused || !m_easy || m_curlDone)
        return;
    if (m_inCurl) {
        resumeLater();
        return;
    }
    m_paused = false;
    m_inCurl = true;
    curl_easy_pause(static_cast<CURL*>(m_easy), CURLPAUSE_CONT);
    m_inCurl = false;
    collect();
    tell();
}

void HttpGet::takeResult(int code)
{
    m_curlDone = true;
    m_timer->stop();
    if (char* at = nullptr; m_easy && curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_EFFECTIVE_URL, &at) == CURLE_OK && at)
        m_effectiveUrl = QByteArray(at);
    if (m_failure != Failure::None) {
        m_finished = true;
        return;
    }
    const QString said = withoutSecrets(QString::fromUtf8(m_errorBuffer));
    const auto with = [&](const QString& what) { return said.isEmpty() ? what : what + QStringLiteral(": ") + said; };
    // A proxy that answers CONNECT with anything but 2xx has made no tunnel:
    // curl ends with a receive or connect error, and only the connect code
    // tells it from the server's own failure.
    if (long connectCode = 0; code != CURLE_OK && m_easy &&
                              curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_HTTP_CONNECTCODE, &connectCode) ==
                                  CURLE_OK &&
                              connectCode != 0 && connectCode / 100 != 2) {
        m_proxyStatus = int(connectCode);
        fail(Failure::ProxyRefused, with(QStringLiteral("the proxy refused the tunnel with %1").arg(connectCode)));
        return;
    }
    // What curl's code tells, with what the transfer saw of the answer: never
    // curl's own words, which differ from one version to the next.
    switch (CURLcode(code)) {
    case CURLE_OK:
        if (m_status == 0 && m_lastStatus == 0) {
            fail(Failure::Protocol, QStringLiteral("no answer came"));
            return;
        }
        if (m_status == 0)
            takeAnswer();
        checkBodyLength();
        return;
    case CURLE_TOO_MANY_REDIRECTS:
        m_redirectStep = RedirectChain::Step::TooMany;
        fail(Failure::Redirect, redirectText(m_redirectStep));
        return;
    case CURLE_WEIRD_SERVER_REPLY:
        // A line of the header section that curl will not take (a length
        // that is negative or empty, among others) after a status line that
        // was HTTP: the answer is malformed. Refused at its first line, it
        // was no HTTP at all.
        if (!m_atStatusLine) {
            fail(Failure::Malformed, with(QStringLiteral("a header that cannot be read")));
            return;
        }
        [[fallthrough]];
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_URL_MALFORMAT:
        fail(Failure::Protocol, with(QStringLiteral("an answer that is not HTTP as it must be")));
        return;
    case CURLE_OUT_OF_MEMORY:
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
#endif
        // What curl says of a header line beyond its own limit: out of
        // memory up to 8.5, too large from 8.6 on.
        if (m_status == 0) {
            fail(Failure::HeadersTooLarge, with(QStringLiteral("a header beyond the limits")));
            return;
        }
        fail(Failure::Connection, with(QStringLiteral("the answer could not be read")));
        return;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CRL_BADFILE:
        fail(Failure::Tls, with(QStringLiteral("the secure connection could not be made")));
        return;
    case CURLE_RECV_ERROR:
        // curl says a chunk it cannot read (a size that is no hex number, data
        // running past its size) as a receive error, as it says a line that
        // broke. In a chunked answer, a receive error where the system saw
        // the line break is that; any other is the chunks.
        if (long osErrno = 0; m_status != 0 && isChunked() &&
                              !(m_easy && curl_easy_getinfo(static_cast<CURL*>(m_easy), CURLINFO_OS_ERRNO, &osErrno) ==
                                              CURLE_OK &&
                                lineBroke(osErrno))) {
            fail(Failure::Malformed, with(QStringLiteral("a body whose chunks cannot be read")));
            return;
        }
        [[fallthrough]];
    default:
        fail(Failure::Connection, with(m_status != 0 ? QStringLiteral("the connection was closed before the whole body came")
                                                          : QStringLiteral("the connection was closed before an answer came")));
        return;
    }
}

void HttpGet::checkBodyLength()
{
    m_finished = true;
    // No body whatever the header says: 204 and 304.
    if (m_status == 204 || m_status == 304 || isChunked())
        return;
    // The length as read here, which curl may not have taken for one (a
    // blank before the colon, for one): a body that ended before it is cut
    // short, and one that ran past it has no telling where the body ends.
    bool readable = true;
    const std::optional<qint64> length = contentLength(&readable);
    if (!readable || !length)
        return;
    if (m_bodyBytes < *length)
        fail(Failure::Connection, QStringLiteral("the connection was closed before the whole body came"));
    else if (m_bodyBytes > *length)
        fail(Failure::Malformed, QStringLiteral("a body longer than its length"));
}

void HttpGet::fail(Failure failure, const QString& why)
{
    if (m_failure == Failure::None) {
        m_failure = failure;
        m_why = withoutSecrets(why);
    }
    m_finished = true;
}

void HttpGet::failNow(Failure failure, const QString& why)
{
    fail(failure, why);
    m_curlDone = true;
    release();
    tell();
}

size_t HttpGet::refuse(Failure failure, const QString& why)
{
    if (m_failure == Failure::None) {
        m_failure = failure;
        m_why = withoutSecrets(why);
    }
    return 0; // curl ends the transfer; its end is taken then
}

QString HttpGet::withoutSecrets(QString text) const
{
    if (m_password.size() >= 1) {
        text.replace(m_password, QStringLiteral("***"));
        text.replace(QString::fromLatin1(QUrl::toPercentEncoding(m_password)), QStringLiteral("***"));
    }
    return text;
}

void HttpGet::tell()
{
    if (m_telling || m_dropped)
        return;
    m_telling = true;
    const QPointer<HttpGet> self(this);
    for (;;) {
        if (m_status != 0 && !m_told) {
            m_told = true;
            emit answered();
            if (!self || m_dropped)
                return;
            continue;
        }
        if (!m_body.isEmpty() && m_bodyNotTold) {
            m_bodyNotTold = false;
            emit readyRead();
            if (!self || m_dropped)
                return;
            continue;
        }
        if (m_finished && !m_finishedTold) {
            m_finishedTold = true;
            emit finished();
            if (!self || m_dropped)
                return;
        }
        break;
    }
    m_telling = false;
}

} // namespace talvex
