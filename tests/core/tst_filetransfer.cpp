// The setup download's transfer against a scripted server on 127.0.0.1:
// what it reports, in which order, and what it leaves on disk.
#include "maintenance/FileTransfer.h"
#include "maintenance/HttpGet.h"
#include "support/FreedMemoryFill.h"
#include "support/LoopbackServer.h"
#include "support/WriteBarriers.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace talvex;
using talvex::test::LoopbackServer;
using talvex::test::ServerAnswer;
using talvex::test::ServerRequest;

namespace {

// How long a test waits for what a loopback exchange brings: ample for a
// loaded machine; every wait returns as soon as its condition holds.
constexpr int kLoadedWaitMs = 120000;


QByteArray servedBytes(qsizetype size)
{
    QByteArray b(size, Qt::Uninitialized);
    QRandomGenerator gen(20);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

const QByteArray kBody = servedBytes(300 * 1024 + 17);

// What the transfer told, in order; progress is kept apart.
struct Recorder {
    QStringList events;
    QList<int> percents;
    QString completedFile;
    explicit Recorder(FileTransfer& t)
    {
        QObject::connect(&t, &FileTransfer::statusText, [this](const QString& s) { events << QStringLiteral("event:") + s; });
        QObject::connect(&t, &FileTransfer::failed, [this](const QString& s) { events << QStringLiteral("error:") + s; });
        QObject::connect(&t, &FileTransfer::completed, [this](const QString& f) {
            events << QStringLiteral("complete");
            completedFile = f;
        });
        QObject::connect(&t, &FileTransfer::progressChanged, [this](int p) { percents << p; });
    }
};

QByteArray chunked(const QByteArray& body)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += 4096) {
        const QByteArray part = body.mid(at, 4096);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// A self-signed certificate for the given subjectAltName, and its key: PEM
// text, as parsed by Qt; empty when openssl could not make one.
struct TestCertificate {
    QByteArray pem;
    QSslCertificate cert;
    QSslKey key;
    // A TLS server configuration that presents it.
    QSslConfiguration serverTls() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(cert);
        tls.setPrivateKey(key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        return tls;
    }
};

TestCertificate makeCertificate(const QByteArray& names)
{
    QTemporaryDir dir;
    QProcess openssl;
    openssl.setWorkingDirectory(dir.path());
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   "key.pem", "-out", "cert.pem", "-days", "2", "-subj", "/CN=talvex-test", "-addext",
                   "subjectAltName=" + QString::fromLatin1(names)});
    if (!openssl.waitForFinished(kLoadedWaitMs) || openssl.exitCode() != 0)
        return TestCertificate();
    QFile certFile(dir.filePath(QStringLiteral("cert.pem")));
    QFile keyFile(dir.filePath(QStringLiteral("key.pem")));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return TestCertificate();
    TestCertificate c;
    c.pem = certFile.readAll();
    c.cert = QSslCertificate(c.pem, QSsl::Pem);
    c.key = QSslKey(&keyFile, QSsl::Ec, QSsl::Pem);
    return c;
}

// Clears every proxy variable curl reads, and puts them back when it goes.
class ProxyVariablesCleared {
public:
    ProxyVariablesCleared()
    {
        for (const char* n : {"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"}) {
            m_before.append({n, qEnvironmentVariableIsSet(n) ? std::optional(qgetenv(n)) : std::nullopt});
            qunsetenv(n);
        }
    }
    ~ProxyVariablesCleared()
    {
        for (const auto& [n, v] : m_before)
            v ? qputenv(n.constData(), *v) : qunsetenv(n.constData());
    }

private:
    QList<std::pair<QByteArray, std::optional<QByteArray>>> m_before;
};

// A proxy that tunnels: it takes one CONNECT, connects to where it names,
// answers 200 and then passes the bytes both ways untouched. Given a refusal,
// it answers every CONNECT with it instead and closes.
class TunnelProxy {
public:
    QList<QByteArray> connects; // the CONNECT lines, as they came

    explicit TunnelProxy(const QByteArray& refusal = {}) : m_refusal(refusal)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* in = m_server.nextPendingConnection()) {
                auto* out = new QTcpSocket(in);
                auto head = std::make_shared<QByteArray>();
                QObject::connect(in, &QTcpSocket::readyRead, in, [this, in, out, head] {
                    if (out->state() == QAbstractSocket::ConnectedState) {
                        out->write(in->readAll());
                        return;
                    }
                    *head += in->readAll();
                    const qsizetype end = head->indexOf("\r\n\r\n");
                    if (end < 0 || out->state() != QAbstractSocket::UnconnectedState)
                        return;
                    const QByteArray line = head->left(head->indexOf("\r\n"));
                    connects << line;
                    if (!m_refusal.isEmpty()) {
                        in->write(m_refusal);
                        in->disconnectFromHost();
                        return;
                    }
                    const QList<QByteArray> target = line.split(' ').value(1).split(':');
                    out->connectToHost(QString::fromLatin1(target.value(0)), quint16(target.value(1).toUInt()));
                });
                QObject::connect(out, &QTcpSocket::connected, in,
                                 [in] { in->write("HTTP/1.1 200 Connection established\r\n\r\n"); });
                QObject::connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
                QObject::connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
                QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QByteArray m_refusal;
    QTcpServer m_server;
};

} // namespace

class TestFileTransfer : public QObject {
    Q_OBJECT
private slots:
    void getFileName_data();
    void getFileName();
    void download_data();
    void download();
    void earlierFileKeptUntilComplete();
    void commitRunsBesideTheEventLoop_data();
    void commitRunsBesideTheEventLoop();
    void deletedWhileCommittingWaitsForNothing();
    void fullDiskIsNotADownload();
    void secondStartRefused();
    void deletedByAHandler_data();
    void deletedByAHandler();
    void resetInChunksIsABrokenLine();
    void credentialsStayWithTheirHost_data();
    void credentialsStayWithTheirHost();
    void plainHttpHereNeverThroughAProxy_data();
    void plainHttpHereNeverThroughAProxy();
    void httpsThroughAProxyTunnel();
    void proxyRefusesTheTunnel_data();
    void proxyRefusesTheTunnel();
    void exchange_data();
    void exchange();
    void secureExchange_data();
    void secureExchange();
};

void TestFileTransfer::getFileName_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("setup") << "http://example.org/Soft/TalvexL/setup-TalvexL.exe" << "setup-TalvexL.exe";
    QTest::newRow("https") << "https://example.org/Soft/TalvexL/setup-TalvexL.exe" << "setup-TalvexL.exe";
    QTest::newRow("upper-case scheme") << "HTTP://example.org/a.exe" << "";
    QTest::newRow("other scheme") << "ftp://example.org/a.exe" << "";
    QTest::newRow("scheme only") << "http://" << "";
    QTest::newRow("https only") << "https://" << "";
    QTest::newRow("host only") << "http://example.org" << "example.org";
    QTest::newRow("no dot") << "http://example.org/setup" << "";
    QTest::newRow("dot last") << "http://example.org/setup." << "";
    QTest::newRow("dot first") << "http://example.org/.profile" << ".profile";
    QTest::newRow("trailing slash") << "http://example.org/a.exe/" << "";
    QTest::newRow("folder slash") << "http://example.org/dir.d/" << "";
    QTest::newRow("dot dot") << "http://example.org/a/.." << "";
    QTest::newRow("dot") << "http://example.org/a/." << "";
    QTest::newRow("backslash") << "http://example.org/a\\b.exe" << "";
    QTest::newRow("nul") << QStringLiteral("http://example.org/a") + QChar(0) + QStringLiteral(".exe") << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("blank before") << " http://example.org/a.exe" << "";
}

void TestFileTransfer::getFileName()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(GetFileName(url), name);
}

void TestFileTransfer::download_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("result");

    const QString start = QStringLiteral("event:Getting file information");
    const QString reset = QStringLiteral("error:The connection with the server was reset.");
    const QString nothing = QStringLiteral("error:Nothing to download!");
    QTest::newRow("200") << "200" << QStringList{start, "complete"} << true << true;
    QTest::newRow("206 from 0") << "206 from 0" << QStringList{start, "complete"} << true << true;
    QTest::newRow("206 from 100") << "206 from 100"
        << QStringList{start, "error:" + FileTransfer::serverResponseText("HTTP/1.1 206 Partial Content\r")} << false << false;
    QTest::newRow("204") << "204" << QStringList{start, nothing} << false << false;
    QTest::newRow("401") << "401" << QStringList{start, "error:Authorization failed!"} << false << false;
    QTest::newRow("401 then credentials") << "401 then credentials" << QStringList{start, "complete"} << true << true;
    QTest::newRow("404") << "404" << QStringList{start, "error:" + FileTransfer::notFoundText("URL")} << false << false;
    QTest::newRow("500") << "500"
        << QStringList{start, "error:" + FileTransfer::serverResponseText("HTTP/1.1 500 Internal Server Error\r")} << false << false;
    QTest::newRow("no length") << "no length" << QStringList{start, nothing} << false << false;
    QTest::newRow("zero length") << "zero length" << QStringList{start, nothing} << false << false;
    QTest::newRow("short body") << "short body" << QStringList{start, reset} << false << false;
    // One length said twice, in two fields or in one list, is one length, as
    // curl takes it; lengths that disagree or cannot be read leave no telling
    // where the file ends, and a broken chunk no telling what its bytes are.
    const QString malformed = QStringLiteral("error:") + FileTransfer::malformedAnswerText();
    QTest::newRow("one length in two fields") << "length twice" << QStringList{start, "complete"} << true << true;
    QTest::newRow("one length said twice in a list") << "length listed twice" << QStringList{start, "complete"} << true
                                                     << true;
    QTest::newRow("two lengths that disagree") << "lengths disagree" << QStringList{start, malformed} << false << false;
    QTest::newRow("a list of lengths that disagree") << "lengths listed disagree" << QStringList{start, malformed}
                                                     << false << false;
    QTest::newRow("a length that cannot be read") << "length 5abc" << QStringList{start, malformed} << false << false;
    QTest::newRow("a length of 19 digits") << "length 19 digits" << QStringList{start, malformed} << false << false;
    // Lengths curl itself refuses before the header section has ended: said
    // in the same words.
    QTest::newRow("a negative length") << "length -1" << QStringList{start, malformed} << false << false;
    QTest::newRow("an empty length") << "length empty" << QStringList{start, malformed} << false << false;
    // A length with a blank before its colon is read here as a length, though
    // curl reads such an answer to the close: the body is counted against it.
    QTest::newRow("a blank before the colon, half the body") << "spaced length, short" << QStringList{start, reset}
                                                             << false << false;
    QTest::newRow("a blank before the colon, a longer body") << "spaced length, long"
                                                             << QStringList{start, malformed} << false << false;
    QTest::newRow("a blank before the colon, the whole body") << "spaced length, whole" << QStringList{start, "complete"}
                                                              << true << true;
    // A length beside chunked coding is an error whether the two agree or
    // not: which framing gave the bytes cannot be told.
    QTest::newRow("a broken chunk mid-body") << "bad chunk" << QStringList{start, malformed} << false << false;
    QTest::newRow("long body") << "long body" << QStringList{start, malformed} << false << false;
    QTest::newRow("a length beside chunks, the two agreeing") << "length beside chunks"
                                                              << QStringList{start, malformed} << false << false;
    QTest::newRow("refused") << "refused" << QStringList{start, "error:Cannot establish connection."} << false << false;
    QTest::newRow("no answer for a minute") << "no answer" << QStringList{start, "error:Cannot establish connection."} << false << false;
    QTest::newRow("stalls mid-body") << "stalls mid-body"
        << QStringList{start, "error:" + FileTransfer::silentText({})} << false << false;
    QTest::newRow("cancel while waiting") << "cancel while waiting" << QStringList{start} << false << false;
    QTest::newRow("cancel mid-body") << "cancel mid-body" << QStringList{start} << false << false;
    QTest::newRow("too little space") << "too little space"
        << QStringList{start, "error:There is not enough free space on disk for this file."} << false << false;
    QTest::newRow("space unknown") << "space unknown" << QStringList{start, "complete"} << true << true;
    QTest::newRow("redirect on this computer") << "redirect here" << QStringList{start, "complete"} << true << true;
    QTest::newRow("redirect to plain http elsewhere") << "redirect away"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("a redirect to an address that is not https")} << false << false;
    QTest::newRow("redirects: 2 hops") << "hops 2" << QStringList{start, "complete"} << true << true;
    QTest::newRow("redirects: 10 hops") << "hops 10" << QStringList{start, "complete"} << true << true;
    QTest::newRow("redirects: 11 hops") << "hops 11"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("more than 10 redirects")} << false << false;
    QTest::newRow("redirects: back to the start") << "loop"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("a redirect loop")} << false << false;
    QTest::newRow("redirects: relative, 301 307 308") << "relative" << QStringList{start, "complete"} << true << true;
    QTest::newRow("interim 100 before the answer") << "interim" << QStringList{start, "complete"} << true << true;
    // Content networks send 103 Early Hints before the answer, and a busy
    // server may send 102 Processing: neither is the answer.
    QTest::newRow("interim 103 before the answer") << "interim 103" << QStringList{start, "complete"} << true << true;
    QTest::newRow("interim 102 before the answer") << "interim 102" << QStringList{start, "complete"} << true << true;
    QTest::newRow("interims 103, 100, 103, byte by byte") << "interims trickled" << QStringList{start, "complete"} << true << true;
    QTest::newRow("interim 103 before a redirect") << "interim redirect" << QStringList{start, "complete"} << true << true;
    QTest::newRow("interim 103 before a 404") << "interim 404"
        << QStringList{start, "error:" + FileTransfer::notFoundText("URL")} << false << false;
    QTest::newRow("interim 103 before a chunked answer") << "interim chunked" << QStringList{start, nothing} << false << false;
    QTest::newRow("interim 103, then the line closes") << "interim closes"
        << QStringList{start, "error:Cannot establish connection."} << false << false;
    QTest::newRow("21 interim answers") << "interims endless" << QStringList{start, "error:HEADER"} << false << false;
    QTest::newRow("plain http elsewhere") << "plain http elsewhere"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("an address that is not https")} << false << false;
    QTest::newRow("no file name") << "no file name"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("a target without a plain file name")} << false << false;
    QTest::newRow("compressed, not asked for") << "gzip"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("an answer in an encoding that was not asked for")}
        << false << false;
    QTest::newRow("identity said outright") << "identity" << QStringList{start, "complete"} << true << true;
    // Lines of a given speed, on the transfer's clock: the server moves the
    // clock by each piece it sends. A line that keeps moving finishes however
    // long it takes; one under 1 KiB/s over two minutes, or silent for a
    // minute, ends with the reason.
    QTest::newRow("5 MiB at 40 KiB/s") << "40 KiB/s" << QStringList{start, "complete"} << true << true;
    QTest::newRow("300 KB at 4 KB/s") << "4 KB/s" << QStringList{start, "complete"} << true << true;
    QTest::newRow("pauses of 59 s") << "pauses" << QStringList{start, "complete"} << true << true;
    QTest::newRow("1000 bytes a second") << "1000 B/s"
        << QStringList{start, "error:" + FileTransfer::tooSlowText({})} << false << false;
    QTest::newRow("a length of 1 GB, then silence") << "lying length"
        << QStringList{start, "error:" + FileTransfer::silentText({})} << false << false;
    // Every byte from the server counts for the stall rule, a header line's
    // as it trickles in as much as the body's: a 45 KB header at 600 bytes a
    // second comes whole; interim answers that go on for ever do not keep
    // the line alive.
    QTest::newRow("a header at 600 bytes a second") << "slow header" << QStringList{start, "complete"} << true << true;
    QTest::newRow("a 103 every 50 s, for ever") << "interims forever"
        << QStringList{start, "error:" + FileTransfer::tooSlowText({})} << false << false;
    QTest::newRow("headers of 1 MiB") << "huge header" << QStringList{start, "error:HEADER"} << false << false;
    QTest::newRow("2000 header lines") << "many headers" << QStringList{start, "error:HEADER"} << false << false;
    QTest::newRow("missing folder made") << "missing folder" << QStringList{start, "complete"} << true << true;
    QTest::newRow("folder two levels down") << "deep folder"
        << QStringList{start, "error:" + FileTransfer::writeErrorText(QFileDevice::OpenError, "FOLDER")} << false << false;
}

void TestFileTransfer::download()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, events);
    QFETCH(bool, written);
    QFETCH(bool, result);

    LoopbackServer server;
    QVERIFY(server.listening());
    QTemporaryDir dir;
    QString folder = dir.path();
    if (kind == u"missing folder")
        folder += QStringLiteral("/new");
    if (kind == u"deep folder")
        folder += QStringLiteral("/new/deeper");
    QString target = folder + QStringLiteral("/setup-TalvexL.exe");
    if (kind == u"no file name")
        target = folder + u'/';
    QString url = server.url(QStringLiteral("/Soft/TalvexL/setup-TalvexL.exe"));
    if (kind == u"refused")
        url = LoopbackServer::refusedBase() + QStringLiteral("/setup-TalvexL.exe");
    if (kind == u"plain http elsewhere")
        url = QStringLiteral("http://192.0.2.1/setup-TalvexL.exe");

    const QByteArray body = kind == u"40 KiB/s"            ? servedBytes(5 * 1024 * 1024)
                            : kind == u"interims trickled" || kind == u"slow header" ? servedBytes(1500)
                                                           : kBody;
    // The transfer's clock: it moves only as a case moves it.
    qint64 clockMs = 0;
    // A line of a given speed: each piece the server sends moves the clock.
    qsizetype piece = 0;
    qint64 msPerPiece = 0;
    if (kind == u"40 KiB/s") {
        piece = 16 * 1024;
        msPerPiece = 400;
    } else if (kind == u"4 KB/s") {
        piece = 400;
        msPerPiece = 100;
    } else if (kind == u"pauses") {
        piece = 100 * 1024;
        msPerPiece = 59000;
    } else if (kind == u"1000 B/s") {
        piece = 500;
        msPerPiece = 500;
    } else if (kind == u"slow header") {
        piece = 600;
        msPerPiece = 1000;
    } else if (kind == u"interims forever") {
        msPerPiece = 50000;
    }
    qsizetype sent = 0;                       // by the trickling answer
    const FileTransfer* transferAt = nullptr; // the transfer, once made
    server.sentPiece = [&](qsizetype n) {
        sent += n;
        clockMs += msPerPiece;
    };
    const auto hop = [&](int n) { return server.url(QStringLiteral("/hop/%1").arg(n)).toLatin1(); };
    server.answer = [&](const ServerRequest& r) -> ServerAnswer {
        if (kind == u"200" || kind == u"too little space" || kind == u"space unknown" || kind == u"missing folder" ||
            kind == u"deep folder")
            return ServerAnswer::http(200, "OK", body);
        if (kind == u"206 from 0")
            return ServerAnswer::http(206, "Partial Content", body,
                                      {"Content-Range: bytes 0-" + QByteArray::number(body.size() - 1) + '/' +
                                       QByteArray::number(body.size())});
        if (kind == u"206 from 100")
            return ServerAnswer::http(206, "Partial Content", body.mid(100),
                                      {"Content-Range: bytes 100-" + QByteArray::number(body.size() - 1) + '/' +
                                       QByteArray::number(body.size())});
        if (kind == u"204")
            return ServerAnswer::http(204, "No Content", {}, {}, false);
        if (kind == u"401")
            return ServerAnswer::http(401, "Unauthorized", "no", {"WWW-Authenticate: Basic realm=\"setup\""});
        if (kind == u"401 then credentials") {
            if (r.header("Authorization") == "Basic " + QByteArray("clinic:secret").toBase64())
                return ServerAnswer::http(200, "OK", body);
            return ServerAnswer::http(401, "Unauthorized", "no", {"WWW-Authenticate: Basic realm=\"setup\""});
        }
        if (kind == u"404")
            return ServerAnswer::http(404, "Not Found", "<html>gone</html>");
        if (kind == u"500")
            return ServerAnswer::http(500, "Internal Server Error", "<html>oops</html>");
        if (kind == u"no length")
            return ServerAnswer::http(200, "OK", body, {}, false);
        if (kind == u"zero length")
            return ServerAnswer::http(200, "OK", {});
        if (kind == u"short body") {
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            a.bytes.chop(body.size() / 2);
            return a;
        }
        if (kind.startsWith(u"length") && kind != u"long body") {
            // The body whole, under the Content-Length fields the case names.
            const QByteArray n = QByteArray::number(body.size());
            const QByteArray other = QByteArray::number(body.size() + 1);
            const QList<QByteArray> fields = kind == u"length twice"              ? QList<QByteArray>{n, n}
                                             : kind == u"length listed twice"     ? QList<QByteArray>{n + ", " + n}
                                             : kind == u"lengths disagree"        ? QList<QByteArray>{n, other}
                                             : kind == u"lengths listed disagree" ? QList<QByteArray>{n + ", " + other}
                                             : kind == u"length 5abc"             ? QList<QByteArray>{n + "abc"}
                                             : kind == u"length -1"               ? QList<QByteArray>{"-1"}
                                             : kind == u"length empty"            ? QList<QByteArray>{""}
                                                                                  : QList<QByteArray>{"1" + QByteArray(18, '0')};
            ServerAnswer a;
            a.bytes = "HTTP/1.1 200 OK\r\n";
            for (const QByteArray& f : fields)
                a.bytes += "Content-Length: " + f + "\r\n";
            a.bytes += "Connection: close\r\n\r\n" + body;
            return a;
        }
        if (kind == u"bad chunk") {
            // Ten whole chunks, then a size that is no hex number.
            ServerAnswer a;
            a.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
                      chunked(body.left(10 * 4096)).chopped(5) + "zz\r\n" + body.mid(10 * 4096) + "\r\n0\r\n\r\n";
            return a;
        }
        if (kind.startsWith(u"spaced length")) {
            // "Content-Length :": the body then runs to the close.
            const qsizetype announced = kind.endsWith(u"short") ? body.size() * 2
                                        : kind.endsWith(u"long") ? body.size() - 1000
                                                                 : body.size();
            ServerAnswer a;
            a.bytes = "HTTP/1.1 200 OK\r\nContent-Length : " + QByteArray::number(announced) +
                      "\r\nConnection: close\r\n\r\n" + body;
            return a;
        }
        if (kind == u"length beside chunks") {
            ServerAnswer a;
            a.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunked(body);
            return a;
        }
        if (kind == u"long body") {
            // The body runs on past the length the answer announces.
            ServerAnswer a;
            a.bytes = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size() - 1000) +
                      "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" + chunked(body);
            return a;
        }
        if (kind == u"gzip" || kind == u"identity") {
            // Headers say how the body is coded; the request asked for identity.
            const QByteArray coded = kind == u"gzip" ? qCompress(body) : body;
            return ServerAnswer::http(200, "OK", coded, {"Content-Encoding: " + kind.toLatin1()});
        }
        if (kind == u"slow header" || kind == u"interims forever") {
            // One piece at a time, each once the transfer has heard the last.
            const QByteArray hints = "HTTP/1.1 103 Early Hints\r\n\r\n";
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            if (kind == u"slow header")
                a.bytes.insert(a.bytes.indexOf("\r\n") + 2, "X-Filler: " + QByteArray(45000, 'a') + "\r\n");
            else
                a.bytes = hints.repeated(1000);
            a.trickleMs = 1;
            a.trickleBytes = kind == u"slow header" ? piece : hints.size();
            // A transfer that never hears a piece does not hold the server
            // for ever: after a hundred turns it sends on, and the clock runs.
            a.mayGoOn = [&, waited = 0]() mutable {
                if ((transferAt && transferAt->bytesHeard() >= sent) || ++waited >= 100) {
                    waited = 0;
                    return true;
                }
                return false;
            };
            return a;
        }
        if (piece > 0) {
            // The next piece goes once the client has taken in the last one,
            // so the clock reads as the line's own whatever the machine's speed.
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            a.trickleMs = 1;
            a.trickleBytes = piece;
            const qsizetype head = a.bytes.size() - body.size();
            a.mayGoOn = [&, head] { return sent <= head || (transferAt && transferAt->bytesReceived() >= sent - head); };
            return a;
        }
        if (kind == u"lying length") {
            ServerAnswer a;
            a.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n" + body.left(10 * 1024);
            a.close = false;
            return a;
        }
        if (kind == u"huge header" || kind == u"many headers") {
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            QByteArray extra;
            if (kind == u"huge header")
                extra = "X-Filler: " + QByteArray(1024 * 1024, 'a') + "\r\n";
            else
                for (int i = 0; i < 2000; ++i)
                    extra += "X-Line-" + QByteArray::number(i) + ": v\r\n";
            a.bytes.insert(a.bytes.indexOf("\r\n") + 2, extra);
            return a;
        }
        if (kind == u"no answer" || kind == u"cancel while waiting") {
            ServerAnswer a;
            a.silent = true;
            return a;
        }
        if (kind == u"stalls mid-body" || kind == u"cancel mid-body") {
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            a.bytes.chop(body.size() / 2);
            a.close = false;
            return a;
        }
        if (kind == u"redirect here") {
            if (r.path == "/moved.exe")
                return ServerAnswer::http(200, "OK", body);
            return ServerAnswer::http(302, "Found", {}, {"Location: " + server.url("/moved.exe").toLatin1()});
        }
        if (kind == u"redirect away")
            return ServerAnswer::http(302, "Found", {}, {"Location: http://192.0.2.1/setup-TalvexL.exe"});
        if (kind.startsWith(u"hops ")) {
            const int hops = kind.mid(5).toInt();
            const int at = r.path.startsWith("/hop/") ? r.path.mid(5).toInt() : 0;
            if (at == hops)
                return ServerAnswer::http(200, "OK", body);
            return ServerAnswer::http(at % 2 ? 301 : 302, "Moved", {}, {"Location: " + hop(at + 1)});
        }
        if (kind == u"loop")
            return ServerAnswer::http(302, "Found", {}, {"Location: " + (r.path == "/b.exe" ? url.toLatin1() : server.url("/b.exe").toLatin1())});
        if (kind == u"relative") {
            // Each Location relative to the address it came from.
            if (r.path == "/Soft/TalvexL/setup-TalvexL.exe")
                return ServerAnswer::http(301, "Moved Permanently", {}, {"Location: ../mirror/setup.exe"});
            if (r.path == "/Soft/mirror/setup.exe")
                return ServerAnswer::http(307, "Temporary Redirect", {}, {"Location: /files/setup.exe"});
            if (r.path == "/files/setup.exe")
                return ServerAnswer::http(308, "Permanent Redirect", {}, {"Location: setup-TalvexL.exe"});
            if (r.path == "/files/setup-TalvexL.exe")
                return ServerAnswer::http(200, "OK", body);
        }
        if (kind == u"interim") {
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            a.bytes.prepend("HTTP/1.1 100 Continue\r\n\r\n");
            return a;
        }
        const QByteArray earlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n";
        if (kind.startsWith(u"interim")) {
            ServerAnswer a;
            if (kind == u"interim redirect")
                a = r.path == "/moved.exe" ? ServerAnswer::http(200, "OK", body)
                                           : ServerAnswer::http(302, "Found", {}, {"Location: /moved.exe"});
            else if (kind == u"interim 404")
                a = ServerAnswer::http(404, "Not Found", "<html>gone</html>");
            else if (kind == u"interim chunked")
                a.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body);
            else if (kind != u"interim closes")
                a = ServerAnswer::http(200, "OK", body);
            if (kind == u"interim 102")
                a.bytes.prepend("HTTP/1.1 102 Processing\r\n\r\n");
            else if (kind == u"interims trickled") {
                a.bytes.prepend(earlyHints + "HTTP/1.1 100 Continue\r\n\r\n" + earlyHints);
                // A byte at a time, so every line and the body are read
                // across many arrivals.
                a.trickleMs = 1;
            } else if (kind == u"interims endless") {
                for (int i = 0; i < 21; ++i)
                    a.bytes.prepend(earlyHints);
            } else
                a.bytes.prepend(earlyHints);
            return a;
        }
        return ServerAnswer::http(404, "Not Found", {});
    };

    FileTransfer transfer;
    transferAt = &transfer;
    transfer.setClock([&] { return clockMs; }, 5);
    // A silent line: once it falls silent (at once, or after the first
    // bytes), the clock runs a second each turn of the event loop.
    QTimer runningClock;
    QObject::connect(&runningClock, &QTimer::timeout, &runningClock, [&] { clockMs += 1000; });
    if (kind == u"no answer")
        runningClock.start(5);
    if (kind == u"stalls mid-body" || kind == u"lying length")
        QObject::connect(&transfer, &FileTransfer::progressChanged, &runningClock, [&] { runningClock.start(5); });
    if (kind == u"too little space")
        transfer.setFreeSpaceProbe([&](const QString&) { return body.size() - 1; });
    if (kind == u"space unknown")
        transfer.setFreeSpaceProbe([](const QString&) { return qint64(-1); });
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    if (kind == u"cancel mid-body")
        QObject::connect(&transfer, &FileTransfer::progressChanged, &transfer, [&] { transfer.cancel(); });

    const bool credentials = kind == u"401 then credentials";
    QVERIFY(transfer.start(url, target, credentials ? QStringLiteral("clinic") : QString(),
                           credentials ? QStringLiteral("secret") : QString()));
    QVERIFY(rec.events.isEmpty()); // nothing is told before start() has returned
    if (kind == u"cancel while waiting") {
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, kLoadedWaitMs);
        transfer.cancel();
    }
    // Ample for a loaded machine; it returns as soon as the download ends.
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
    QCOMPARE(done.at(0).at(0).toBool(), result);

    for (QString& e : events) {
        e.replace(QStringLiteral("\"URL\""), u'"' + url + u'"');
        e.replace(QStringLiteral("FOLDER"), QStringLiteral("The folder %1 cannot be made").arg(folder));
        e.replace(QStringLiteral("error:HEADER"), QStringLiteral("error:") + FileTransfer::headerRefusedText());
    }
    QCOMPARE(rec.events, events);
    QVERIFY(!transfer.isRunning());

    // Progress only rises, a whole percentage at a time, and ends at 100 on success.
    for (qsizetype i = 1; i < rec.percents.size(); ++i)
        QVERIFY(rec.percents[i] > rec.percents[i - 1]);
    if (result) {
        QCOMPARE(rec.percents.last(), 100);
        QCOMPARE(rec.completedFile, target);
    }

    // The file is the served bytes, or nothing at all (no partial or temporary file).
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (written) {
        QCOMPARE(left, QStringList{QStringLiteral("setup-TalvexL.exe")});
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == body);
    } else {
        QCOMPARE(left, QStringList());
    }
    if (kind == u"plain http elsewhere" || kind == u"redirect away" || kind == u"no file name")
        QVERIFY(server.requests.size() <= 1);
    if (kind == u"200") {
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].header("Range"), QByteArray("bytes=0-"));
        QCOMPARE(server.requests[0].header("Accept-Encoding"), QByteArray("identity"));
    }
    // A finished transfer tells nothing more.
    QTest::qWait(50);
    QCOMPARE(done.size(), 1);
    QCOMPARE(rec.events, events);
}

void TestFileTransfer::earlierFileKeptUntilComplete()
{
    LoopbackServer server;
    bool broken = true;
    server.answer = [&](const ServerRequest&) {
        ServerAnswer a = ServerAnswer::http(200, "OK", kBody);
        if (broken)
            a.bytes.chop(100);
        return a;
    };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier setup");
    }
    FileTransfer transfer;
    QSignalSpy done(&transfer, &FileTransfer::finished);
    const QString url = server.url(QStringLiteral("/setup-TalvexL.exe"));

    // A broken download leaves the earlier file as it was.
    QVERIFY(transfer.start(url, target));
    QVERIFY(done.wait(120000));
    QCOMPARE(done.last().at(0).toBool(), false);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier setup"));
    f.close();

    // A complete one replaces it.
    broken = false;
    QVERIFY(transfer.start(url, target));
    QVERIFY(done.wait(120000));
    QCOMPARE(done.last().at(0).toBool(), true);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == kBody);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// The complete file is synced and put in place on a worker thread: the event
// loop goes on meanwhile, the earlier file stays until the new one is in
// place, and completion is told only after that. A commit that fails, and a
// cancel while it runs, leave the earlier file and tell no completion.
void TestFileTransfer::commitRunsBesideTheEventLoop_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("result");
    QTest::newRow("slow commit") << "slow" << true;
    QTest::newRow("failing commit") << "failing" << false;
    QTest::newRow("cancel while committing") << "cancel" << false;
}

void TestFileTransfer::commitRunsBesideTheEventLoop()
{
    QFETCH(QString, kind);
    QFETCH(bool, result);
    LoopbackServer server;
    server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", kBody); };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    const auto fileNow = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier setup");
    }

    FileTransfer transfer;
    // The commit is held until the event loop has turned five times while it
    // runs (a large file on a slow disk), however busy the machine is.
    std::atomic<bool> committing = false, heldUntilSeen = false, stepDone = false;
    QSemaphore seen;
    transfer.setCommitStep([&](QSaveFile& file) {
        committing = true;
        heldUntilSeen = seen.tryAcquire(1, 60000);
        if (kind == u"failing")
            file.cancelWriting();
        const bool ok = file.commit();
        stepDone = true;
        return ok;
    });
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    int ticks = 0;
    QByteArray seenWhileCommitting;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        if (!committing || ticks >= 5)
            return;
        if (seenWhileCommitting.isEmpty())
            seenWhileCommitting = fileNow();
        if (kind == u"cancel" && transfer.isRunning())
            transfer.cancel();
        if (++ticks == 5)
            seen.release();
    });
    tick.start(20);
    QByteArray seenAtCompletion;
    QObject::connect(&transfer, &FileTransfer::completed, &transfer, [&] { seenAtCompletion = fileNow(); });

    QVERIFY(transfer.start(server.url(QStringLiteral("/setup-TalvexL.exe")), target));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
    QCOMPARE(done[0][0].toBool(), result);
    QCOMPARE(seenWhileCommitting, QByteArray("earlier setup"));
    const QString start = QStringLiteral("event:Getting file information");
    if (kind == u"slow") {
        QCOMPARE(rec.events, (QStringList{start, QStringLiteral("complete")}));
        QVERIFY(seenAtCompletion == kBody);
    } else if (kind == u"failing") {
        QCOMPARE(rec.events.size(), 2);
        QVERIFY2(rec.events[1].startsWith(QStringLiteral("error:Cannot write file to disk.")), qPrintable(rec.events[1]));
        QCOMPARE(fileNow(), QByteArray("earlier setup"));
    } else {
        QCOMPARE(rec.events, QStringList{start});
    }
    // Nothing more is told once the worker is done, and nothing is left beside.
    QTRY_VERIFY_WITH_TIMEOUT(stepDone, kLoadedWaitMs);
    // The loop kept turning while the file was committed.
    QVERIFY(heldUntilSeen);
    QTest::qWait(100);
    QCOMPARE(done.size(), 1);
    QVERIFY(!transfer.isRunning());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

// A transfer deleted (its window closed) while the complete file is being
// committed goes at once: nothing waits for the worker, which finishes the
// commit on its own, so the new file still ends up whole in place and the
// earlier one stays whole until then. The commit is held until the delete
// has returned: a delete that waited for it would only return when the
// commit gave up waiting, which the commit would then report.
void TestFileTransfer::deletedWhileCommittingWaitsForNothing()
{
    LoopbackServer server;
    server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", kBody); };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("earlier setup");
    }
    const auto fileNow = [&] {
        QFile f(target);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    QSemaphore released;
    std::atomic<bool> committing = false, heldUntilReleased = false, committed = false;
    auto* transfer = new FileTransfer;
    transfer->setCommitStep([&](QSaveFile& file) {
        committing = true;
        heldUntilReleased = released.tryAcquire(1, 60000);
        committed = file.commit();
        return bool(committed);
    });
    QSignalSpy done(transfer, &FileTransfer::finished);
    QVERIFY(transfer->start(server.url(QStringLiteral("/setup-TalvexL.exe")), target));
    QTRY_VERIFY_WITH_TIMEOUT(committing, kLoadedWaitMs);
    QCOMPARE(fileNow(), QByteArray("earlier setup"));
    delete transfer;
    released.release();
    QTRY_VERIFY_WITH_TIMEOUT(committed, kLoadedWaitMs);
    QVERIFY(heldUntilReleased);
    QVERIFY(fileNow() == kBody);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // The worker's report found no transfer to tell.
    QTest::qWait(50);
}

// A disk that fills while a small setup comes (the free space looked
// enough when it began) takes its last bytes only when the
// file is put in place: the download fails, and no cut setup takes the name.
void TestFileTransfer::fullDiskIsNotADownload()
{
    using talvex::test::Barrier;
    talvex::test::BarrierDisk disk(Barrier::FullDisk);
    if (!disk.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    LoopbackServer server;
    const QByteArray body = servedBytes(3000);
    server.answer = [&](const ServerRequest&) { return ServerAnswer::http(200, "OK", body); };
    if (const QString why = talvex::test::raise(Barrier::FullDisk, disk.path(), disk.path()); !why.isEmpty())
        QSKIP(qPrintable(why));
    const auto lower = qScopeGuard([&] { talvex::test::lower(Barrier::FullDisk, disk.path(), disk.path()); });
    const QString target = disk.path() + QStringLiteral("/setup-TalvexL.exe");
    FileTransfer transfer;
    transfer.setFreeSpaceProbe([](const QString&) { return qint64(1) << 30; });
    QSignalSpy done(&transfer, &FileTransfer::finished);
    QSignalSpy failed(&transfer, &FileTransfer::failed);
    QVERIFY(transfer.start(server.url(QStringLiteral("/setup-TalvexL.exe")), target));
    QVERIFY(done.wait(120000));
    QCOMPARE(done.last().at(0).toBool(), false);
    QCOMPARE(failed.size(), 1);
    QVERIFY(!QFileInfo::exists(target));
}

void TestFileTransfer::secondStartRefused()
{
    LoopbackServer server;
    server.answer = [](const ServerRequest&) {
        ServerAnswer a;
        a.silent = true;
        return a;
    };
    QTemporaryDir dir;
    FileTransfer transfer;
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    QVERIFY(transfer.start(server.url(QStringLiteral("/a.exe")), dir.filePath(QStringLiteral("a.exe"))));
    QVERIFY(!transfer.start(server.url(QStringLiteral("/b.exe")), dir.filePath(QStringLiteral("b.exe"))));
    QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, kLoadedWaitMs);
    QCOMPARE(server.requests[0].path, QByteArray("/a.exe"));
    QCOMPARE(rec.events, QStringList{QStringLiteral("event:Getting file information")});
    transfer.cancel();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].toBool(), false);
    QVERIFY(!transfer.isRunning());
}

// Credentials go to the host that asked for them and to no other: host A
// (127.0.0.1) asks with a 401, takes them, and sends the download on to
// host B (127.0.0.2), which never sees them, whether they were given to the
// transfer or written in the address.
// A handler of any of the transfer's signals may delete it (a window closed
// under its box deletes its control, and the transfer with it): the transfer
// then tells nothing more and touches nothing of itself (under
// AddressSanitizer a use of the freed transfer is a report).
void TestFileTransfer::deletedByAHandler_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QStringList>("told");
    QTest::newRow("statusText") << "statusText" << QStringList{"statusText"};
    QTest::newRow("progressChanged") << "progressChanged" << QStringList{"statusText", "progressChanged"};
    QTest::newRow("failed") << "failed" << QStringList{"statusText", "failed"};
    QTest::newRow("completed") << "completed" << QStringList{"statusText", "progressChanged", "completed"};
}

void TestFileTransfer::deletedByAHandler()
{
    QFETCH(QString, signal);
    QFETCH(QStringList, told);
    LoopbackServer server;
    server.answer = [&](const ServerRequest&) {
        return signal == u"failed" ? ServerAnswer::http(404, "Not Found", "<html></html>")
                                   : ServerAnswer::http(200, "OK", kBody);
    };
    QTemporaryDir dir;
    QPointer<FileTransfer> transfer(new FileTransfer);
    QStringList heard;
    QObject context;
    const auto take = [&](const QString& name) {
        if (heard.isEmpty() || heard.last() != name)
            heard << name;
        if (name == signal && transfer)
            delete transfer.data();
    };
    QObject::connect(transfer, &FileTransfer::statusText, &context, [&] { take(QStringLiteral("statusText")); });
    QObject::connect(transfer, &FileTransfer::progressChanged, &context, [&] { take(QStringLiteral("progressChanged")); });
    QObject::connect(transfer, &FileTransfer::failed, &context, [&] { take(QStringLiteral("failed")); });
    QObject::connect(transfer, &FileTransfer::completed, &context, [&] { take(QStringLiteral("completed")); });
    QObject::connect(transfer, &FileTransfer::finished, &context, [&] { take(QStringLiteral("finished")); });
    QVERIFY(transfer->start(server.url(QStringLiteral("/setup-TalvexL.exe")), dir.filePath(QStringLiteral("setup-TalvexL.exe"))));
    QTRY_VERIFY_WITH_TIMEOUT(transfer.isNull(), kLoadedWaitMs);
    // Whatever was still queued for it runs now, or would.
    QTest::qWait(100);
    QCOMPARE(heard, told);
    // Deleted before its end: no file; at its end, the file is whole.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    QCOMPARE(left, signal == u"completed" ? QStringList{QStringLiteral("setup-TalvexL.exe")} : QStringList());
}

void TestFileTransfer::credentialsStayWithTheirHost_data()
{
    QTest::addColumn<bool>("inTheAddress");
    QTest::newRow("given") << false;
    QTest::newRow("written in the address") << true;
}

void TestFileTransfer::credentialsStayWithTheirHost()
{
    QFETCH(bool, inTheAddress);
    LoopbackServer a;
    LoopbackServer b{QHostAddress(QStringLiteral("127.0.0.2"))};
    if (!b.listening())
        QSKIP("127.0.0.2 cannot be listened on here");
    const QByteArray basic = "Basic " + QByteArray("clinic:secret").toBase64();
    a.answer = [&](const ServerRequest& r) {
        if (r.header("Authorization") != basic)
            return ServerAnswer::http(401, "Unauthorized", "no", {"WWW-Authenticate: Basic realm=\"setup\""});
        return ServerAnswer::http(302, "Found", {}, {"Location: " + b.url(QStringLiteral("/setup-TalvexL.exe")).toLatin1()});
    };
    b.answer = [&](const ServerRequest& r) {
        if (!r.header("Authorization").isEmpty())
            return ServerAnswer::http(403, "Forbidden", "no");
        return ServerAnswer::http(200, "OK", kBody);
    };
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    FileTransfer transfer;
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    QString url = a.url(QStringLiteral("/setup-TalvexL.exe"));
    if (inTheAddress)
        url.replace(QStringLiteral("://"), QStringLiteral("://clinic:secret@"));
    QVERIFY(inTheAddress ? transfer.start(url, target)
                         : transfer.start(url, target, QStringLiteral("clinic"), QStringLiteral("secret")));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
    QCOMPARE(rec.events, (QStringList{QStringLiteral("event:Getting file information"), QStringLiteral("complete")}));
    // A asked first, then had them; B had none.
    QCOMPARE(a.requests.size(), 2);
    QCOMPARE(a.requests[0].header("Authorization"), QByteArray());
    QCOMPARE(a.requests[1].header("Authorization"), basic);
    QCOMPARE(b.requests.size(), 1);
    QCOMPARE(b.requests[0].header("Authorization"), QByteArray());
}

// Plain http goes only to this computer's loopback, and such an address is
// fetched directly whatever proxy the environment names (a proxy would
// answer in the server's place, with nothing to check it by); the hosts the
// environment names in no_proxy change nothing of that.
void TestFileTransfer::plainHttpHereNeverThroughAProxy_data()
{
    QTest::addColumn<QByteArray>("proxyVariable");
    QTest::addColumn<QByteArray>("noProxyVariable");
    QTest::newRow("http_proxy") << QByteArray("http_proxy") << QByteArray();
    QTest::newRow("ALL_PROXY") << QByteArray("ALL_PROXY") << QByteArray();
    QTest::newRow("all_proxy") << QByteArray("all_proxy") << QByteArray();
    QTest::newRow("http_proxy, another host in no_proxy") << QByteArray("http_proxy") << QByteArray("no_proxy");
    QTest::newRow("all_proxy, this host in NO_PROXY") << QByteArray("all_proxy") << QByteArray("NO_PROXY");
}

void TestFileTransfer::plainHttpHereNeverThroughAProxy()
{
    QFETCH(QByteArray, proxyVariable);
    QFETCH(QByteArray, noProxyVariable);
    LoopbackServer server, proxy;
    const QByteArray direct = servedBytes(5000), proxied = servedBytes(7000);
    server.answer = [&](const ServerRequest&) { return ServerAnswer::http(200, "OK", direct); };
    proxy.answer = [&](const ServerRequest&) { return ServerAnswer::http(200, "OK", proxied); };
    const ProxyVariablesCleared cleared;
    qputenv(proxyVariable.constData(), proxy.base().toLatin1());
    if (noProxyVariable == "no_proxy")
        qputenv("no_proxy", "example.org");
    else if (!noProxyVariable.isEmpty())
        qputenv(noProxyVariable.constData(), "example.org,127.0.0.1");

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    FileTransfer transfer;
    QSignalSpy done(&transfer, &FileTransfer::finished);
    QVERIFY(transfer.start(server.url(QStringLiteral("/setup-TalvexL.exe")), target));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
    QCOMPARE(done[0][0].toBool(), true);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == direct);
    QCOMPARE(proxy.requests.size(), 0);
    QCOMPARE(server.requests.size(), 1);
}

// An https address through the proxy that https_proxy names: curl asks the
// proxy for a tunnel to the server, checks the server's own certificate
// through it, and the proxy's answer to CONNECT is never taken for the
// server's.
void TestFileTransfer::httpsThroughAProxyTunnel()
{
    const TestCertificate made = makeCertificate("IP:127.0.0.1");
    QVERIFY(!made.cert.isNull() && !made.key.isNull());
    LoopbackServer server(made.serverTls());
    QVERIFY(server.listening());
    server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", kBody); };
    const auto restore = qScopeGuard([] { HttpGet::setTrustedCertificates({}); });
    HttpGet::setTrustedCertificates(made.pem);
    TunnelProxy proxy;
    const ProxyVariablesCleared cleared;
    qputenv("https_proxy", proxy.base().toLatin1());

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    FileTransfer transfer;
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    QVERIFY(transfer.start(server.url(QStringLiteral("/setup-TalvexL.exe")), target));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
    QCOMPARE(rec.events, (QStringList{QStringLiteral("event:Getting file information"), QStringLiteral("complete")}));
    QCOMPARE(proxy.connects, QList<QByteArray>{"CONNECT 127.0.0.1:" + QByteArray::number(server.port()) + " HTTP/1.1"});
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll() == kBody);
}

// A proxy that will not open the tunnel (it wants credentials, or forbids
// the host) is said to have refused, with its status; its answer is never
// taken for the server's, and nothing is written.
void TestFileTransfer::proxyRefusesTheTunnel_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("407, credentials wanted")
        << 407
        << QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                      "Content-Length: 6\r\n\r\ndenied");
    QTest::newRow("403, host forbidden") << 403 << QByteArray("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
}

void TestFileTransfer::proxyRefusesTheTunnel()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    TunnelProxy proxy(answer);
    const ProxyVariablesCleared cleared;
    qputenv("https_proxy", proxy.base().toLatin1());

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    FileTransfer transfer;
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    // The proxy answers before any server could: none is needed.
    QVERIFY(transfer.start(QStringLiteral("https://127.0.0.1:9/setup-TalvexL.exe"), target));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
    QCOMPARE(done[0][0].toBool(), false);
    QCOMPARE(rec.events, (QStringList{QStringLiteral("event:Getting file information"),
                                      QStringLiteral("error:") + FileTransfer::proxyRefusedText(status)}));
    QCOMPARE(proxy.connects, QList<QByteArray>{"CONNECT 127.0.0.1:9 HTTP/1.1"});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// How the line's bytes are read into one answer: the framing of the body, the
// interim answers passed over, and what is refused.
void TestFileTransfer::exchange_data()
{
    using F = HttpGet::Failure;
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failure");

    const QByteArray hints = "HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n";
    QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n212 and more")
                            << 200 << QByteArray("212") << int(F::None);
    QTest::newRow("103 then the answer") << hints + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n212" << 200
                                         << QByteArray("212") << int(F::None);
    QTest::newRow("102 and 103 with line feeds only")
        << QByteArray("HTTP/1.1 102 Processing\n\nHTTP/1.1 103 Early Hints\nLink: </x>\n\nHTTP/1.1 200 OK\nContent-Length: 3\n\n212")
        << 200 << QByteArray("212") << int(F::None);
    QTest::newRow("HTTP/1.0 to the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\n212\r\n") << 200
                                           << QByteArray("212\r\n") << int(F::None);
    QTest::newRow("no reason phrase") << QByteArray("HTTP/1.1 200\r\nContent-Length: 3\r\n\r\n212") << 200
                                      << QByteArray("212") << int(F::None);
    QTest::newRow("chunked, extension and trailer")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=y\r\n21\r\n1\r\n2\r\n0\r\nX-Sum: 1\r\n\r\n")
        << 200 << QByteArray("212") << int(F::None);
    QTest::newRow("chunk sizes padded with zeros")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0000000000000003\r\n212\r\n0\r\n\r\n")
        << 200 << QByteArray("212") << int(F::None);
    QTest::newRow("one length said twice") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\n\r\n212") << 200
                                           << QByteArray("212") << int(F::None);
    QTest::newRow("304 has no body") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << 304 << QByteArray()
                                     << int(F::None);
    QTest::newRow("a folded header") << QByteArray("HTTP/1.1 200 OK\r\nX-A: 1\r\n  2\r\nContent-Length: 3\r\n\r\n212")
                                     << 200 << QByteArray("212") << int(F::None);
    QTest::newRow("body cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n212") << 200
                                    << QByteArray("212") << int(F::Connection);
    // A blank before the colon: a length as read here, which curl does not
    // take for one (it reads to the close); the body is counted against it.
    QTest::newRow("a blank before the colon, cut short")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 9\r\n\r\n212") << 200 << QByteArray("212")
        << int(F::Connection);
    QTest::newRow("a blank before the colon, run past")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 2\r\n\r\n212") << 200 << QByteArray("212")
        << int(F::Malformed);
    QTest::newRow("a blank before the colon, whole")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 3\r\n\r\n212") << 200 << QByteArray("212")
        << int(F::None);
    QTest::newRow("103, then the close") << hints << 0 << QByteArray() << int(F::Connection);
    QTest::newRow("a bad chunk size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n212\r\n0\r\n\r\n")
                                      << 200 << QByteArray() << int(F::Malformed);
    QTest::newRow("a chunk past its size") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n212\r\n0\r\n\r\n")
                                           << 200 << QByteArray("21") << int(F::Malformed);
    QTest::newRow("chunks cut short") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n212\r\n5\r\n12")
                                      << 200 << QByteArray("21212") << int(F::Connection);
    QTest::newRow("a transfer coding not asked for")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n") << 0 << QByteArray()
        << int(F::Protocol);
    QTest::newRow("101 not asked for") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n") << 0
                                       << QByteArray() << int(F::Protocol);
    QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << 0 << QByteArray() << int(F::Protocol);
    QTest::newRow("21 interim answers") << hints.repeated(21) + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n212" << 0
                                        << QByteArray() << int(F::HeadersTooLarge);
    QTest::newRow("20 interim answers") << hints.repeated(20) + "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n212" << 200
                                        << QByteArray("212") << int(F::None);
}

void TestFileTransfer::exchange()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, failure);

    LoopbackServer server;
    server.answer = [&](const ServerRequest&) {
        ServerAnswer a;
        a.bytes = answer;
        return a;
    };
    HttpGet::Request request;
    request.url = QUrl(server.url(QStringLiteral("/Soft/TalvexL/LastVersion.txt?x=1")));
    request.headers = {"Accept-Encoding: identity"};
    HttpGet exchange(request);
    QSignalSpy answered(&exchange, &HttpGet::answered);
    QSignalSpy finished(&exchange, &HttpGet::finished);
    QByteArray read;
    QObject::connect(&exchange, &HttpGet::readyRead, [&] { read += exchange.read(1 << 20); });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLoadedWaitMs);
    read += exchange.read(1 << 20);

    QCOMPARE(int(exchange.failure()), failure);
    QCOMPARE(exchange.status(), status);
    QCOMPARE(answered.size(), status != 0 ? 1 : 0);
    QCOMPARE(read, body);
    QVERIFY(exchange.isFinished());
    // The bytes heard are more than the body: the headers' count too.
    QVERIFY(exchange.bytesHeard() > read.size());

    // The request: its target with the query, the host with its port, the
    // headers asked for, one request.
    QCOMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests[0].method, QByteArray("GET"));
    QCOMPARE(server.requests[0].path, QByteArray("/Soft/TalvexL/LastVersion.txt?x=1"));
    QCOMPARE(server.requests[0].header("Host"), "127.0.0.1:" + QByteArray::number(server.port()));
    QCOMPARE(server.requests[0].header("Accept-Encoding"), QByteArray("identity"));
    QTest::qWait(50);
    QCOMPARE(finished.size(), 1);
}

// A line reset in the middle of a chunked body is a line that broke, never
// chunks that cannot be read, though curl ends both with the same code.
void TestFileTransfer::resetInChunksIsABrokenLine()
{
    LoopbackServer server;
    server.answer = [&](const ServerRequest&) {
        ServerAnswer a;
        a.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n212\r\n";
        a.close = false;
        return a;
    };
    HttpGet::Request request;
    request.url = QUrl(server.url(QStringLiteral("/Soft/TalvexL/LastVersion.txt")));
    HttpGet exchange(request);
    QSignalSpy finished(&exchange, &HttpGet::finished);
    QByteArray read;
    // Reset once the first chunk is in: the answer and its start have come.
    QObject::connect(&exchange, &HttpGet::readyRead, [&] {
        read += exchange.read(1 << 20);
        server.resetAll();
    });
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLoadedWaitMs);
    QCOMPARE(exchange.status(), 200);
    QCOMPARE(read, QByteArray("212"));
    QCOMPARE(int(exchange.failure()), int(HttpGet::Failure::Connection));
}

// Over https the certificate is checked against the address's host, and an
// answer is read only from a server that passes: one whose certificate no
// trusted authority signed, or that names another host, is never sent the
// request. One that passes is read as over plain http, interim answers too.
void TestFileTransfer::secureExchange_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<bool>("read");
    QTest::newRow("trusted, this host") << true << QByteArray("IP:127.0.0.1") << true;
    QTest::newRow("not trusted") << false << QByteArray("IP:127.0.0.1") << false;
    QTest::newRow("trusted, another host") << true << QByteArray("DNS:updates.example.org") << false;
}

void TestFileTransfer::secureExchange()
{
    QFETCH(bool, trusted);
    QFETCH(QByteArray, names);
    QFETCH(bool, read);

    const TestCertificate made = makeCertificate(names);
    QVERIFY(!made.cert.isNull() && !made.key.isNull());
    LoopbackServer server(made.serverTls());
    QVERIFY(server.listening());
    server.answer = [](const ServerRequest&) {
        ServerAnswer a = ServerAnswer::http(200, "OK", "212");
        a.bytes.prepend("HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n");
        return a;
    };

    const auto restore = qScopeGuard([] { HttpGet::setTrustedCertificates({}); });
    if (trusted)
        HttpGet::setTrustedCertificates(made.pem);

    QCOMPARE(server.base().left(8), QStringLiteral("https://"));
    HttpGet::Request request;
    request.url = QUrl(server.url(QStringLiteral("/Soft/TalvexL/LastVersion.txt")));
    HttpGet exchange(request);
    QSignalSpy finished(&exchange, &HttpGet::finished);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kLoadedWaitMs);
    if (read) {
        QCOMPARE(int(exchange.failure()), int(HttpGet::Failure::None));
        QCOMPARE(exchange.status(), 200);
        QCOMPARE(exchange.read(100), QByteArray("212"));
        QCOMPARE(server.requests.size(), 1);
    } else {
        QCOMPARE(int(exchange.failure()), int(HttpGet::Failure::Tls));
        QVERIFY(!exchange.hasAnswer());
        QCOMPARE(server.requests.size(), 0);
    }
}

int main(int argc, char** argv)
{
    talvex::test::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestFileTransfer test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_filetransfer.moc"
