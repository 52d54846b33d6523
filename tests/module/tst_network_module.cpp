// The network library as the program loads it: from the folder of the
// running executable, with nothing handed over and none of the network code
// linked into this test, through the plain interface alone.
#include "app/gui/MainWindow.h"
#include "app/gui/UpdateLinks.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "maintenance/gui/NetworkParts.h"
#include "support/LoopbackServer.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QtTest>

#include <optional>

using namespace talvex;
using talvex::test::LoopbackServer;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;
using talvex::test::ServerAnswer;
using talvex::test::ServerRequest;

namespace {

// Whether the library is mapped into this process.
bool libraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libtalvex-network");
}

void writeUpdateServer(TempDataFolder& tmp, const QString& server)
{
    QSaveFile ini(tmp.path(schema::HostsFile));
    if (!ini.open(QIODevice::WriteOnly))
        qFatal("hosts.ini");
    ini.write(("[hosts]\nUpdateServer=" + server + "\n").toUtf8());
    if (!ini.commit())
        qFatal("hosts.ini");
}

} // namespace

class TestNetworkModule : public QObject {
    Q_OBJECT
private slots:
    // The main window, its load, and a start-up check that sends nothing
    // leave the library unloaded.
    void mainWindowLoadsNothingUntilAsked()
    {
        TempDataFolder tmp;
        QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
        writeUpdateServer(tmp, QStringLiteral("https://example.org"));
        ScriptedPrompts prompts;
        AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
        MainWindow main(ctx);
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* links = main.findChild<UpdateLinks*>(QStringLiteral("UpdateLinks"));
        QVERIFY(links);
        links->isInternetConnected = [] { return false; };
        links->CheckForNewVersion();
        QVERIFY(!libraryMapped());
        main.setHandOverFlag(QStringLiteral("1"));
    }

    void loadsFromTheProgramsFolder()
    {
        QString why;
        const NetworkParts* parts = networkParts(&why);
        QVERIFY2(parts, qPrintable(why));
        QVERIFY(why.isEmpty());
        QVERIFY(libraryMapped());
        // Loaded once: the same parts again.
        QCOMPARE(networkParts(), parts);
        // Asks the system; the answer must only be steady.
        QCOMPARE(parts->isInternetConnected(), parts->isInternetConnected());
        QCOMPARE(partsSayConnected(), parts->isInternetConnected());
    }

    // A version read made in the library reports to a function of this
    // program, and is dropped by the program's owner.
    void versionReadAcrossTheBoundary()
    {
        const NetworkParts* parts = networkParts();
        QVERIFY(parts);
        LoopbackServer server;
        server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", "212\r\n"); };

        QList<std::optional<double>> answers;
        {
            QObject owner;
            std::unique_ptr<VersionReading> read =
                parts->newVersionRead(&owner, [&answers](std::optional<double> n) { answers << n; });
            read->setDeadline(5000);
            QVERIFY(!read->start(QStringLiteral("http://192.0.2.1/v.txt"))); // plain http elsewhere
            QVERIFY(read->start(server.url(QStringLiteral("/v.txt"))));
            QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, 5000);
            QVERIFY(answers[0]);
            QCOMPARE(*answers[0], 212.0);

            // Aborted: nothing more is reported.
            server.answer = [](const ServerRequest&) {
                ServerAnswer a = ServerAnswer::http(200, "OK", "213");
                a.delayMs = 300;
                return a;
            };
            QVERIFY(read->start(server.url(QStringLiteral("/v.txt"))));
            QTRY_COMPARE(server.requests.size(), 2);
            read->abort();
            QTest::qWait(500);
            QCOMPARE(answers.size(), 1);
        }
    }

    // The start-up check of the main window, through the library: a newer
    // version on the server shows the update notice.
    void startUpCheckThroughTheLibrary()
    {
        LoopbackServer server;
        server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", "212"); };
        TempDataFolder tmp;
        QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
        writeUpdateServer(tmp, server.base());
        ScriptedPrompts prompts;
        AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
        MainWindow main(ctx);
        auto* links = main.findChild<UpdateLinks*>(QStringLiteral("UpdateLinks"));
        QVERIFY(links);
        links->isInternetConnected = [] { return true; };
        links->setRunningVersion(2, 11);
        links->setVersionDeadline(5000);
        main.load();
        main.show();
        auto* notice = main.findChild<QFrame*>(QStringLiteral("Frame2"));
        QVERIFY(notice);
        QVERIFY(notice->isHidden());
        links->CheckForNewVersion();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 5000);
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(prompts.shown.size(), 0);
        main.setHandOverFlag(QStringLiteral("1"));
    }

    // The windows made in the library work on the program's own context: its
    // data folder, and its boxes through Prompts.
    void windowsOnTheProgramsContext()
    {
        const NetworkParts* parts = networkParts();
        QVERIFY(parts);
        TempDataFolder tmp;
        QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
        ScriptedPrompts prompts;
        AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
        writeUpdateServer(tmp, QStringLiteral("example.org"));

        QWidget main;
        int ended = 0;
        std::unique_ptr<QDialog> download(parts->newDownloadWindow(ctx, &main, [&ended] { ++ended; }));
        QVERIFY(download);
        QVERIFY(download->inherits("talvex::DownloadWindow"));
        QCOMPARE(download->findChild<QLineEdit*>(QStringLiteral("Text"))->text(),
                 QStringLiteral("https://example.org/Soft/TalvexL/setup-TalvexL.exe"));
        download->show();
        QVERIFY(QTest::qWaitForWindowExposed(download.get()));
        if (const QByteArray dir = qgetenv("TALVEX_SNAPSHOTS"); !dir.isEmpty())
            download->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/module-download.png"));
        download->close();
        download.reset();
        QCOMPARE(ended, 0);

        // The update window, modal: its check asks the program's connection
        // question, and says "no connection" through the program's boxes.
        int asked = 0;
        bool newer = false;
        QTimer::singleShot(0, this, [] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(w);
            w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            w->close();
        });
        parts->runUpdateWindow(ctx, &main, {[&asked] { ++asked; return false; }, 2, 11, 400},
                               [&newer] { newer = true; });
        QCOMPARE(asked, 1);
        QVERIFY(!newer);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد "));
    }
};

QTEST_MAIN(TestNetworkModule)
#include "tst_network_module.moc"
