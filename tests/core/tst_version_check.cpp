// The version number rule and the version read against a scripted server
// on 127.0.0.1, and the addresses the links and the read use.
#include "maintenance/Connection.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/VersionCheck.h"
#include "support/LoopbackServer.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace talvex;
using talvex::test::LoopbackServer;
using talvex::test::ServerAnswer;
using talvex::test::ServerRequest;

// Registers std::optional<double> with Qt's meta-type system so a QSignalSpy can hold the finished
// signal's argument and the tests can take it back out with value<std::optional<double>>().
Q_DECLARE_METATYPE(std::optional<double>)

// How long a test waits for what a loopback exchange brings: ample for a
// loaded machine; every wait returns as soon as its condition holds.
constexpr int kLoadedWaitMs = 120000;

// Each private slot is one test run by QTEST_GUILESS_MAIN; a slot whose name ends in _data builds
// the row table that its namesake reads with QFETCH, once per row.
class TestVersionCheck : public QObject {
    Q_OBJECT
private slots:
    // These rows pin down the rule versionNumber keeps: blanks, tabs and line feeds are skipped
    // wherever they stand, so "2 12" gives 212, while a carriage return, a second point or any
    // other byte ends the number at the digits read so far.
    void number_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("has");
        QTest::addColumn<double>("number");
        QTest::newRow("212") << QByteArray("212") << true << 212.0;
        QTest::newRow("blank first") << QByteArray(" 212") << true << 212.0;
        QTest::newRow("blank inside") << QByteArray("2 12") << true << 212.0;
        QTest::newRow("tab and line feed inside") << QByteArray("\t2\n1\t2") << true << 212.0;
        QTest::newRow("CR LF after") << QByteArray("212\r\n") << true << 212.0;
        // "2\r12" gives 2: unlike a blank, the carriage return is not skipped, so the digits after
        // it are dropped.
        QTest::newRow("CR stops it") << QByteArray("2\r12") << true << 2.0;
        QTest::newRow("decimal") << QByteArray("2.12") << true << 2.12;
        QTest::newRow("second point stops it") << QByteArray("2.1.2") << true << 2.1;
        QTest::newRow("text after") << QByteArray("212 new setup") << true << 212.0;
        // The UTF-8 byte-order mark at the start is passed over rather than ending the read.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" "212") << true << 212.0;
        QTest::newRow("page") << QByteArray("<html>212</html>") << false << 0.0;
        QTest::newRow("empty") << QByteArray() << false << 0.0;
        QTest::newRow("blanks only") << QByteArray("  \n") << false << 0.0;
        QTest::newRow("point only") << QByteArray(".") << false << 0.0;
        // A carriage return before any digit ends the read with nothing, so the 212 that follows
        // the leading line break is never reached.
        QTest::newRow("CR first") << QByteArray("\r\n212") << false << 0.0;
    }
    // has_value is compared with the row first, and *n is taken only when a number is expected, so
    // a row expecting none never dereferences an empty optional.
    void number()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, has);
        QFETCH(double, number);
        const std::optional<double> n = versionNumber(text);
        QCOMPARE(n.has_value(), has);
        if (has)
            QCOMPARE(*n, number);
    }

    // The major and minor parts are joined as decimal digits: (2, 11) gives 211 and (2, 9) gives
    // 29, so a minor below ten is not zero-padded and 29 sorts below 211; the call with no
    // arguments must give 211.
    void runningNumber()
    {
        QCOMPARE(runningVersionNumber(2, 11), 211);
        QCOMPARE(runningVersionNumber(2, 9), 29);
        QCOMPARE(runningVersionNumber(3, 0), 30);
        QCOMPARE(runningVersionNumber(), 211);
    }

    // Each row names a kind that the scripted server in read() turns into an answer; has and
    // number say what the finished signal must carry for it.
    void read_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("has");
        QTest::addColumn<double>("number");
        QTest::newRow("212") << "212" << true << 212.0;
        QTest::newRow("212 CR LF") << "212\r\n" << true << 212.0;
        QTest::newRow("page") << "<html>" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("404") << "404" << false << 0.0;
        QTest::newRow("500 with a number") << "500" << false << 0.0;
        QTest::newRow("refused") << "refused" << false << 0.0;
        QTest::newRow("silent") << "silent" << false << 0.0;
        QTest::newRow("trickles past the deadline") << "trickle" << false << 0.0;
        // The body is "212", a mebibyte of blanks, then "9"; since blanks are skipped, reading the
        // whole body would give 2129, so 212 shows that reading stops after the first 4 KiB.
        QTest::newRow("long body: its first 4 KiB") << "long" << true << 212.0;
        QTest::newRow("redirect on this computer") << "redirect" << true << 213.0;
        QTest::newRow("redirect elsewhere") << "redirect away" << false << 0.0;
        // With "hops N" the server redirects from the version path through /hop/1 up to /hop/N
        // before answering; 10 redirects still give 214 while 11 give nothing, so ten is the most
        // the read follows.
        QTest::newRow("redirects: 2 hops") << "hops 2" << true << 214.0;
        QTest::newRow("redirects: 10 hops") << "hops 10" << true << 214.0;
        QTest::newRow("redirects: 11 hops") << "hops 11" << false << 0.0;
        // Two paths redirect to each other, so no request ever ends in a 200 and the read gives no
        // number.
        QTest::newRow("redirects: a loop") << "loop" << false << 0.0;
        QTest::newRow("interim 100 before the answer") << "interim" << true << 212.0;
        // Content networks send 103 Early Hints before the answer, and a busy
        // server may send 102 Processing: neither is the answer.
        QTest::newRow("interim 103 before the answer") << "interim 103" << true << 212.0;
        QTest::newRow("interim 102 before the answer") << "interim 102" << true << 212.0;
        QTest::newRow("interims 103, 100 and 103") << "interims" << true << 212.0;
        // The final 404 decides, not the interim before it, so its body "212" is never read as a
        // number.
        QTest::newRow("interim 103 before a 404") << "interim 404" << false << 0.0;
        QTest::newRow("interim 103 before a redirect") << "interim redirect" << true << 213.0;
        QTest::newRow("interim 103 then silence") << "interim silent" << false << 0.0;
        // "212" cut after "21", under a length that cannot tell where the body
        // ends: never read as 21.
        QTest::newRow("cut, length 5abc") << "length 5abc" << false << 0.0;
        // A negative length cannot bound the body either.
        QTest::newRow("cut, length -1") << "length -1" << false << 0.0;
        // Two differing Content-Length fields, in either order, or one field listing differing
        // values, leave the body's end unknown; identical values, repeated as fields or as a comma
        // list, still give 212.
        QTest::newRow("cut, lengths 2 and 3") << "lengths 2 3" << false << 0.0;
        QTest::newRow("cut, lengths 3 and 2") << "lengths 3 2" << false << 0.0;
        QTest::newRow("cut, length 2, 3") << "length 2, 3" << false << 0.0;
        QTest::newRow("cut, length empty") << "length " << false << 0.0;
        QTest::newRow("one length said twice") << "lengths 3 3" << true << 212.0;
        QTest::newRow("one length, a comma list") << "length 3, 3" << true << 212.0;
        // The length read as the download reads it: "Content-Length :" (a
        // blank before the colon) is a length here, though curl reads such
        // an answer to the close; a body shorter or longer than it is no
        // number.
        QTest::newRow("cut, a blank before the colon") << "spaced 3 21" << false << 0.0;
        // A body longer than its declared length is refused too, rather than being cut to the
        // first two bytes and read as 21.
        QTest::newRow("run past, a blank before the colon") << "spaced 2 212" << false << 0.0;
        QTest::newRow("whole, a blank before the colon") << "spaced 3 212" << true << 212.0;
        // A length beside chunked coding is an error, whether the two agree
        // or not; chunks alone are read, and broken ones are no number.
        QTest::newRow("chunked") << "chunked" << true << 212.0;
        QTest::newRow("chunked, a length that disagrees") << "chunked, length 9" << false << 0.0;
        QTest::newRow("chunked, a length that agrees") << "chunked, length 3" << false << 0.0;
        QTest::newRow("chunked, a broken chunk") << "chunked, broken" << false << 0.0;
        // Nothing is decoded: a body labelled with an encoding is not the
        // text, even when its bytes happen to read as a newer number.
        QTest::newRow("labelled br") << "encoding br" << false << 0.0;
        QTest::newRow("labelled gzip") << "encoding gzip" << false << 0.0;
        QTest::newRow("labelled gzip, then identity") << "encoding gzip, identity" << false << 0.0;
        // The identity label alone means the bytes are the text itself, so it is read like an
        // unlabelled body.
        QTest::newRow("labelled identity") << "encoding identity" << true << 212.0;
    }
    // The answer lambda inspects kind and the request path to script one HTTP exchange per
    // request; a kind that matches no branch falls through to a 200 whose body is the kind's own
    // text, which is how the "212", "<html>" and empty rows get their bodies.
    void read()
    {
        QFETCH(QString, kind);
        QFETCH(bool, has);
        QFETCH(double, number);
        LoopbackServer server;
        // Captured by reference so the lambda sees the row's kind; it runs once per request, so
        // redirect kinds tell their first request from the follow-up by r.path.
        server.answer = [&](const ServerRequest& r) {
            ServerAnswer a;
            // The 404 and 500 bodies hold a valid number, so only the status can be what makes
            // these rows give none.
            if (kind == u"404")
                return ServerAnswer::http(404, "Not Found", "212");
            if (kind == u"500")
                return ServerAnswer::http(500, "Internal Server Error", "212");
            // The server accepts the connection but sends nothing, so only the 500 ms deadline set
            // below ends the read.
            if (kind == u"silent") {
                a.silent = true;
                return a;
            }
            if (kind == u"trickle") {
                // A byte every 40 ms: never silent long enough for a transfer
                // time-out, yet far past the whole read's deadline.
                a = ServerAnswer::http(200, "OK", QByteArray(200, '2'));
                a.trickleMs = 40;
                return a;
            }
            // 1 << 20 blanks put the "9" one mebibyte past the "212".
            if (kind == u"long")
                return ServerAnswer::http(200, "OK", "212" + QByteArray(1 << 20, ' ') + "9");
            if (kind == u"redirect")
                return r.path == "/moved.txt" ? ServerAnswer::http(200, "OK", "213")
                                              : ServerAnswer::http(302, "Found", {}, {"Location: /moved.txt"});
            if (kind == u"redirect away")
                return ServerAnswer::http(302, "Found", {}, {"Location: http://192.0.2.1/LastVersion.txt"});
            if (kind.startsWith(u"hops ")) {
                // kind.mid(5) drops "hops " and leaves the count; at is the hop index taken from
                // /hop/<n>, and 0 for the first request on the version path.
                const int hops = kind.mid(5).toInt();
                const int at = r.path.startsWith("/hop/") ? r.path.mid(5).toInt() : 0;
                if (at == hops)
                    return ServerAnswer::http(200, "OK", "214");
                // Even hops answer 301 and odd ones 307, so both codes are followed; for "hops 2",
                // hop 0 gives 301 to /hop/1, hop 1 gives 307 to /hop/2, and hop 2 answers 214.
                return ServerAnswer::http(at % 2 ? 307 : 301, "Moved", {},
                                          {"Location: /hop/" + QByteArray::number(at + 1)});
            }
            // /b.txt sends the client back to the version path and every other path sends it to
            // /b.txt, so the redirects never end.
            if (kind == u"loop")
                return ServerAnswer::http(302, "Found", {}, {r.path == "/b.txt" ? "Location: /Soft/TalvexL/LastVersion.txt" : "Location: /b.txt"});
            if (kind == u"interim") {
                a = ServerAnswer::http(200, "OK", "212");
                a.bytes.prepend("HTTP/1.1 100 Continue\r\n\r\n");
                return a;
            }
            // A 103 carrying a Link header, prepended to the final answer's bytes so that both
            // arrive on one connection.
            const QByteArray earlyHints = "HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n";
            if (kind == u"interim 103" || kind == u"interim 102" || kind == u"interims") {
                a = ServerAnswer::http(200, "OK", "212");
                if (kind == u"interim 102")
                    a.bytes.prepend("HTTP/1.1 102 Processing\r\n\r\n");
                else if (kind == u"interims")
                    a.bytes.prepend(earlyHints + "HTTP/1.1 100 Continue\r\n\r\n" + earlyHints);
                else
                    a.bytes.prepend(earlyHints);
                return a;
            }
            if (kind == u"interim 404") {
                a = ServerAnswer::http(404, "Not Found", "212");
                a.bytes.prepend(earlyHints);
                return a;
            }
            if (kind == u"interim redirect") {
                a = r.path == "/moved.txt" ? ServerAnswer::http(200, "OK", "213")
                                           : ServerAnswer::http(302, "Found", {}, {"Location: /moved.txt"});
                a.bytes.prepend(earlyHints);
                return a;
            }
            // Only the 103 is sent, and close = false keeps the connection open, so the short
            // deadline is what ends the read.
            if (kind == u"interim silent") {
                a.bytes = earlyHints;
                a.close = false;
                return a;
            }
            if (kind.startsWith(u"spaced ")) {
                // "spaced 3 21" splits at blanks into "spaced", "3" and "21": parts[1] is written
                // as the declared length and parts[2] as the body after the header.
                const QList<QByteArray> parts = kind.toLatin1().split(' ');
                a.bytes = "HTTP/1.1 200 OK\r\nContent-Length : " + parts[1] + "\r\nConnection: close\r\n\r\n" + parts[2];
                return a;
            }
            if (kind.startsWith(u"chunked")) {
                a.bytes = "HTTP/1.1 200 OK\r\n";
                // section(u' ', -1) takes the last word, so "chunked, length 9" declares 9 and
                // "chunked, length 3" declares 3, the size of the decoded body.
                if (kind.contains(u"length"))
                    a.bytes += "Content-Length: " + kind.section(u' ', -1).toLatin1() + "\r\n";
                a.bytes += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
                // The well-formed chunks "21" and "2" decode to 212; the broken body puts "zz"
                // where the second chunk's size belongs.
                a.bytes += kind.endsWith(u"broken") ? QByteArray("2\r\n21\r\nzz\r\n2\r\n0\r\n\r\n")
                                                    : QByteArray("2\r\n21\r\n1\r\n2\r\n0\r\n\r\n");
                return a;
            }
            // "lengths a b" writes one Content-Length field per listed value; "length X" writes
            // one field holding everything after the 7 characters of "length ", so "length 2, 3"
            // gives the value "2, 3" and "length " an empty value.
            if (kind.startsWith(u"length")) {
                QByteArray head = "HTTP/1.1 200 OK\r\n";
                for (const QString& l : kind.mid(kind.indexOf(u' ') + 1).split(u' ', Qt::SkipEmptyParts))
                    if (kind.startsWith(u"lengths "))
                        head += "Content-Length: " + l.toLatin1() + "\r\n";
                if (!kind.startsWith(u"lengths "))
                    head += "Content-Length: " + kind.mid(7).toLatin1() + "\r\n";
                // Only the two rows whose lengths agree on 3 send the whole "212"; every other row
                // sends "21", so a read that trusted its length would end with 21.
                const bool whole = kind == u"lengths 3 3" || kind == u"length 3, 3";
                a.bytes = head + "Connection: close\r\n\r\n" + (whole ? "212" : "21");
                return a;
            }
            if (kind.startsWith(u"encoding "))
                return ServerAnswer::http(200, "OK", "212", {"Content-Encoding: " + kind.mid(9).toLatin1()});
            return ServerAnswer::http(200, "OK", kind.toLatin1());
        };
        // refusedBase gives an address on which nothing accepts connections, so the read fails at
        // connecting.
        const QString base = kind == u"refused" ? LoopbackServer::refusedBase() : server.base();
        VersionRead read;
        // A short deadline where it is what ends the read; elsewhere one a
        // loaded machine meets.
        read.setDeadline(kind == u"silent" || kind == u"trickle" || kind == u"interim silent" ? 500 : 60000);
        // The spy is attached before start so a finished emitted at any point is recorded.
        QSignalSpy done(&read, &VersionRead::finished);
        QVERIFY(read.start(base + QStringLiteral("/Soft/TalvexL/LastVersion.txt")));
        QVERIFY(read.isRunning());
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
        // The signal's first argument is the optional number: empty when the read gave no version.
        const auto n = done[0][0].value<std::optional<double>>();
        QCOMPARE(n.has_value(), has);
        if (has)
            QCOMPARE(*n, number);
        QVERIFY(!read.isRunning());
        // After a further 50 ms the count must still be 1, so a second finished, such as one from
        // the deadline after an answer, fails the row.
        QTest::qWait(50);
        QCOMPARE(done.size(), 1);
    }

    // Plain http goes only to this computer's loopback, and such an address
    // is read directly whatever proxy the environment names: a proxy's own
    // page is never taken for the server's.
    void plainHttpHereNeverThroughAProxy_data()
    {
        // Each row sets a different proxy variable to the proxy server's address.
        QTest::addColumn<QByteArray>("proxyVariable");
        QTest::newRow("http_proxy") << QByteArray("http_proxy");
        QTest::newRow("all_proxy") << QByteArray("all_proxy");
        QTest::newRow("ALL_PROXY") << QByteArray("ALL_PROXY");
    }
    void plainHttpHereNeverThroughAProxy()
    {
        QFETCH(QByteArray, proxyVariable);
        // The proxy answers 999, so a read that went through it would give 999 and leave a request
        // in proxy.requests.
        LoopbackServer server, proxy;
        server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", "212"); };
        proxy.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", "999"); };
        // Every variable in names is saved, as nullopt when it was unset, and then cleared, so
        // only the row's variable names a proxy during the read.
        const QList<QByteArray> names{"http_proxy", "https_proxy", "all_proxy", "no_proxy", "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"};
        QList<std::optional<QByteArray>> before;
        for (const QByteArray& n : names) {
            before << (qEnvironmentVariableIsSet(n.constData()) ? std::optional(qgetenv(n.constData())) : std::nullopt);
            qunsetenv(n.constData());
        }
        // The scope guard puts back each saved value, or unsets one that was unset, on every exit,
        // including the early return of a failed QVERIFY.
        const auto restore = qScopeGuard([&] {
            for (qsizetype i = 0; i < names.size(); ++i)
                before[i] ? qputenv(names[i].constData(), *before[i]) : qunsetenv(names[i].constData());
        });
        qputenv(proxyVariable.constData(), proxy.base().toLatin1());

        VersionRead read;
        QSignalSpy done(&read, &VersionRead::finished);
        QVERIFY(read.start(server.url(QStringLiteral("/Soft/TalvexL/LastVersion.txt"))));
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
        const auto n = done[0][0].value<std::optional<double>>();
        QVERIFY(n.has_value());
        QCOMPARE(*n, 212.0);
        // No request reached the proxy and exactly one reached the server.
        QCOMPARE(proxy.requests.size(), 0);
        QCOMPARE(server.requests.size(), 1);
    }

    void addressesAMayNotRead_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("empty") << "";
        QTest::newRow("plain http elsewhere") << "http://192.0.2.1/Soft/TalvexL/LastVersion.txt";
        QTest::newRow("other scheme") << "ftp://example.org/LastVersion.txt";
    }
    // start returns false and nothing runs, and no finished follows even after 20 ms: a refused
    // address is reported only through start's return value.
    void addressesAMayNotRead()
    {
        QFETCH(QString, url);
        VersionRead read;
        QSignalSpy done(&read, &VersionRead::finished);
        QVERIFY(!read.start(url));
        QVERIFY(!read.isRunning());
        QTest::qWait(20);
        QCOMPARE(done.size(), 0);
    }

    // Aborted as the request reaches the server, which then answers at once:
    // the answer is never told.
    void abortTellsNothing()
    {
        LoopbackServer server;
        VersionRead read;
        // abort is called from inside the server's answer, so the answer's bytes still go out
        // after the read is aborted.
        server.answer = [&](const ServerRequest&) {
            read.abort();
            return ServerAnswer::http(200, "OK", "212");
        };
        QSignalSpy done(&read, &VersionRead::finished);
        QVERIFY(read.start(server.url(QStringLiteral("/v.txt"))));
        // The wait is for the request to reach the server, not for finished, which must never
        // come.
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 1, kLoadedWaitMs);
        QVERIFY(!read.isRunning());
        // 300 ms leaves time for the answer sent after the abort to arrive; finished must still
        // not have been emitted.
        QTest::qWait(300);
        QCOMPARE(done.size(), 0);
    }

    // The system's answer sends nothing (what it answers depends on the
    // machine).
    void connectionQuestion()
    {
        // The loopback server only stands by: the check is that asking IsInternetConnected leaves
        // its request list empty.
        LoopbackServer server;
        // The result is discarded because it depends on the machine.
        IsInternetConnected();
        QTest::qWait(20);
        QCOMPARE(server.requests.size(), 0);
    }

    void serviceAddresses()
    {
        HostSettings h;
        h.updateServer = QStringLiteral("updates.example.org");
        h.webSite = QStringLiteral("https://www.example.org/talvex/");
        h.shop = QStringLiteral("shop.example.org/store");
        h.messenger = QStringLiteral("https://t.me/talvex_news/");
        const ServiceAddresses a(h);
        QCOMPARE(a.lastVersion(), QStringLiteral("https://updates.example.org/Soft/TalvexL/LastVersion.txt"));
        QCOMPARE(a.discussions(), QStringLiteral("https://www.example.org/talvex/discussions.html"));
        QCOMPARE(a.softwareList(), QStringLiteral("https://www.example.org/talvex/Soft/soft-list2.pdf"));
        QCOMPARE(a.answeringProgram(),
                 QStringLiteral("https://www.example.org/talvex/Soft/TalvexL/user/setup-talvex240-user.exe"));
        // The site root keeps scheme and host of webSite and drops its /talvex/ path.
        QCOMPARE(a.siteRoot(), QStringLiteral("https://www.example.org/"));
        QCOMPARE(a.shopRoot(), QStringLiteral("https://shop.example.org/"));
        // The trailing slash is dropped, and the handle is the last path segment.
        QCOMPARE(a.messenger(), QStringLiteral("https://t.me/talvex_news"));
        QCOMPARE(a.messengerHandle(), QStringLiteral("talvex_news"));

        // Under default settings every address, setup included, is an empty QString, not a partial
        // URL built from empty parts.
        const ServiceAddresses none{HostSettings{}};
        for (const QString& s : {none.setup(), none.lastVersion(), none.discussions(), none.softwareList(),
                                 none.answeringProgram(), none.siteRoot(), none.shopRoot(), none.messenger(),
                                 none.messengerHandle()})
            QCOMPARE(s, QString());
    }
};

QTEST_GUILESS_MAIN(TestVersionCheck)
#include "tst_version_check.moc"
