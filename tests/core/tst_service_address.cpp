// The addresses of the web services as hosts.ini values make them, and which
// addresses a transfer may fetch.
#include "maintenance/ServiceAddress.h"
#include "maintenance/TransferTrust.h"

#include <QTest>
#include <QUrl>

using namespace talvex;

// Table-driven: each *_data slot adds rows that its partner slot fetches by column name, so a new
// case needs only one more row.
class TestServiceAddress : public QObject {
    Q_OBJECT
private slots:
    void base_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("base");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << "   " << "";
        QTest::newRow("host alone") << "updates.example.org" << "https://updates.example.org";
        QTest::newRow("host and port") << "updates.example.org:8443" << "https://updates.example.org:8443";
        QTest::newRow("host and folder") << "example.org/talvex/" << "https://example.org/talvex";
        QTest::newRow("https kept") << "https://example.org" << "https://example.org";
        QTest::newRow("http kept") << "http://127.0.0.1:8080/" << "http://127.0.0.1:8080";
        QTest::newRow("other scheme") << "ftp://example.org" << "";
        QTest::newRow("file scheme") << "file:///etc" << "";
        QTest::newRow("no host") << "https://" << "";
    }
    void base()
    {
        QFETCH(QString, setting);
        QFETCH(QString, base);
        QCOMPARE(serviceBase(setting), base);
    }

    void trusted_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("https") << "https://example.org/a.exe" << true;
        QTest::newRow("http elsewhere") << "http://example.org/a.exe" << false;
        QTest::newRow("http to a private address") << "http://192.168.1.1/a.exe" << false;
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/a.exe" << true;
        QTest::newRow("http loopback v6") << "http://[::1]:8080/a.exe" << true;
        QTest::newRow("http localhost by name") << "http://localhost/a.exe" << false;
        QTest::newRow("ftp") << "ftp://example.org/a.exe" << false;
        QTest::newRow("empty") << "" << false;
    }
    void trusted()
    {
        QFETCH(QString, url);
        QFETCH(bool, trusted);
        QCOMPARE(isTrustedTransfer(QUrl(url)), trusted);
    }

    // A redirect is judged from where it starts: https may move to another https host but never
    // down to http, not even to loopback; an http start on loopback may only stay on loopback.
    void redirects()
    {
        const QUrl https(QStringLiteral("https://example.org/a.exe"));
        const QUrl loop(QStringLiteral("http://127.0.0.1/a.exe"));
        QVERIFY(isTrustedRedirect(https, QUrl(QStringLiteral("https://cdn.example.org/a.exe"))));
        QVERIFY(!isTrustedRedirect(https, QUrl(QStringLiteral("http://example.org/a.exe"))));
        QVERIFY(!isTrustedRedirect(https, loop)); // never down from https
        QVERIFY(isTrustedRedirect(loop, QUrl(QStringLiteral("http://127.0.0.1/b.exe"))));
        QVERIFY(!isTrustedRedirect(loop, QUrl(QStringLiteral("http://example.org/b.exe"))));
    }

    void setupAddress()
    {
        HostSettings h;
        // A default HostSettings names no update server, so no setup address is made at all rather
        // than one on an empty host.
        QCOMPARE(ServiceAddresses(h).setup(), QString());
        h.updateServer = QStringLiteral("updates.example.org");
        // The host becomes an https base as in the host-alone row, and the installer's fixed path
        // follows it.
        QCOMPARE(ServiceAddresses(h).setup(), QStringLiteral("https://updates.example.org/Soft/TalvexL/setup-TalvexL.exe"));
    }
};

QTEST_GUILESS_MAIN(TestServiceAddress)
#include "tst_service_address.moc"
