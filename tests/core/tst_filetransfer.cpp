// The setup download's transfer against a scripted server on 127.0.0.1:
// what it reports, in which order, and what it leaves on disk.
#include "maintenance/FileTransfer.h"
#include "support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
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
    void secondStartRefused();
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
    QTest::newRow("long body") << "long body" << QStringList{start, reset} << false << false;
    QTest::newRow("refused") << "refused" << QStringList{start, "error:Cannot establish connection."} << false << false;
    QTest::newRow("no answer") << "no answer" << QStringList{start, "error:Cannot establish connection."} << false << false;
    QTest::newRow("stalls mid-body") << "stalls mid-body" << QStringList{start, reset} << false << false;
    QTest::newRow("cancel while waiting") << "cancel while waiting" << QStringList{start} << false << false;
    QTest::newRow("cancel mid-body") << "cancel mid-body" << QStringList{start} << false << false;
    QTest::newRow("too little space") << "too little space"
        << QStringList{start, "error:There is not enough free space on disk for this file."} << false << false;
    QTest::newRow("space unknown") << "space unknown" << QStringList{start, "complete"} << true << true;
    QTest::newRow("redirect on this computer") << "redirect here" << QStringList{start, "complete"} << true << true;
    QTest::newRow("redirect to plain http elsewhere") << "redirect away"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("a redirect to an address that is not https")} << false << false;
    QTest::newRow("plain http elsewhere") << "plain http elsewhere"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("an address that is not https")} << false << false;
    QTest::newRow("no file name") << "no file name"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("a target without a plain file name")} << false << false;
    QTest::newRow("compressed, not asked for") << "gzip"
        << QStringList{start, "error:" + FileTransfer::requestErrorText("an answer in an encoding that was not asked for")}
        << false << false;
    QTest::newRow("identity said outright") << "identity" << QStringList{start, "complete"} << true << true;
    QTest::newRow("trickles past the deadline") << "trickle" << QStringList{start, reset} << false << false;
    QTest::newRow("no answer by the deadline") << "no answer, deadline"
        << QStringList{start, "error:Cannot establish connection."} << false << false;
    QTest::newRow("deadline grows with the size") << "pause within the deadline" << QStringList{start, "complete"}
        << true << true;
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

    const QByteArray body = kBody;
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
        if (kind == u"trickle" || kind == u"pause within the deadline") {
            // The headers and a little of the body at once, then the rest
            // a byte at a time, or all of it after a pause.
            ServerAnswer a = ServerAnswer::http(200, "OK", body);
            a.pauseAt = a.bytes.size() - body.size() + 100;
            if (kind == u"trickle")
                a.trickleMs = 20;
            else
                a.pauseMs = 800;
            return a;
        }
        if (kind == u"no answer" || kind == u"cancel while waiting" || kind == u"no answer, deadline") {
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
        return ServerAnswer::http(404, "Not Found", {});
    };

    FileTransfer transfer;
    if (kind == u"no answer" || kind == u"stalls mid-body")
        transfer.setTransferTimeout(300);
    // The deadline's base is short; the body's size adds three seconds to it.
    if (kind == u"trickle" || kind == u"no answer, deadline" || kind == u"pause within the deadline")
        transfer.setDeadlineBase(300);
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
        QTRY_COMPARE(server.requests.size(), 1);
        transfer.cancel();
    }
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
    QCOMPARE(done.at(0).at(0).toBool(), result);

    for (QString& e : events) {
        e.replace(QStringLiteral("\"URL\""), u'"' + url + u'"');
        e.replace(QStringLiteral("FOLDER"), QStringLiteral("The folder %1 cannot be made").arg(folder));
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
    QVERIFY(done.wait(10000));
    QCOMPARE(done.last().at(0).toBool(), false);
    QFile f(target);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("earlier setup"));
    f.close();

    // A complete one replaces it.
    broken = false;
    QVERIFY(transfer.start(url, target));
    QVERIFY(done.wait(10000));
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
    std::atomic<bool> committing = false;
    transfer.setCommitStep([&](QSaveFile& file) {
        committing = true;
        QThread::msleep(500); // a large file on a slow disk
        if (kind == u"failing")
            file.cancelWriting();
        return file.commit();
    });
    Recorder rec(transfer);
    QSignalSpy done(&transfer, &FileTransfer::finished);
    int ticks = 0;
    QByteArray seenWhileCommitting;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
        if (!committing)
            return;
        ++ticks;
        if (seenWhileCommitting.isEmpty())
            seenWhileCommitting = fileNow();
        if (kind == u"cancel" && transfer.isRunning())
            transfer.cancel();
    });
    tick.start(20);
    QByteArray seenAtCompletion;
    QObject::connect(&transfer, &FileTransfer::completed, &transfer, [&] { seenAtCompletion = fileNow(); });

    QVERIFY(transfer.start(server.url(QStringLiteral("/setup-TalvexL.exe")), target));
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 10000);
    QCOMPARE(done[0][0].toBool(), result);
    // The loop kept turning while the file was committed.
    QTRY_VERIFY(ticks >= 5);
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
    QTest::qWait(700);
    QCOMPARE(done.size(), 1);
    QVERIFY(!transfer.isRunning());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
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
    QTRY_COMPARE(server.requests.size(), 1);
    QCOMPARE(server.requests[0].path, QByteArray("/a.exe"));
    QCOMPARE(rec.events, QStringList{QStringLiteral("event:Getting file information")});
    transfer.cancel();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].toBool(), false);
    QVERIFY(!transfer.isRunning());
}

QTEST_GUILESS_MAIN(TestFileTransfer)
#include "tst_filetransfer.moc"
