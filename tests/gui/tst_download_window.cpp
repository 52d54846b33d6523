// The download window and the main window's update notice, against a
// scripted server on 127.0.0.1: the bar, the messages, the main window's
// state, and that the downloaded setup runs only after a complete download.
#include "app/gui/MainWindow.h"
#include "app/gui/UpdateLinks.h"
#include "maintenance/gui/UpdateCheckWindow.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"
#include "maintenance/FileTransfer.h"
#include "maintenance/gui/FileDownloader.h"
#include "maintenance/gui/LinkedNetworkParts.h"
#include "maintenance/gui/DownloadWindow.h"
#include "support/FreedMemoryFill.h"
#include "support/LoopbackServer.h"
#include "support/ModalPrompts.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace talvex;
using talvex::test::LoopbackServer;
using talvex::test::ModalPrompts;
using talvex::test::runLoopUntil;
using talvex::test::ScriptedPrompts;
using talvex::test::ServerAnswer;
using talvex::test::ServerRequest;
using talvex::test::TempDataFolder;

namespace {

// How long a test waits for what a loopback exchange brings: ample for a
// loaded machine; every wait returns as soon as its condition holds.
constexpr int kLoadedWaitMs = 120000;


const QString kSetupPath = QStringLiteral("/Soft/TalvexL/setup-TalvexL.exe");

struct Fixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
    LoopbackServer server;
    QTemporaryDir markerDir;
    int ended = 0;

    Fixture()
    {
        if (!tmp.ok())
            qFatal("data folder: %s", qPrintable(tmp.error()));
        setUpdateServer(server.base());
    }
    void setUpdateServer(const QString& value)
    {
        QSaveFile ini(tmp.path(schema::HostsFile));
        ini.open(QIODevice::WriteOnly);
        ini.write("[hosts]\nUpdateServer=" + value.toUtf8() + "\nWebSite=clinic-site.example\n");
        ini.commit();
    }
    void setSkin(const QByteArray& number)
    {
        QSaveFile skin(tmp.path(schema::SkinFile));
        skin.open(QIODevice::WriteOnly);
        skin.write(number + "\r\n");
        skin.commit();
    }
    QString marker() const { return markerDir.filePath(QStringLiteral("setup-ran")); }
    // A setup program that leaves a mark when it runs.
    QByteArray setupScript() const { return "#!/bin/sh\necho ran > '" + marker().toUtf8() + "'\n"; }
    QString target() const { return tmp.path(QStringLiteral("setup-TalvexL.exe")); }

    std::unique_ptr<DownloadWindow> window(QWidget* main)
    {
        auto w = std::make_unique<DownloadWindow>(networkHost(ctx), main);
        w->endProgram = [this] { ++ended; };
        w->load();
        return w;
    }
};

template <class T = QWidget>
T* child(QWidget& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// Presses a button the way a screen reader does: through its accessible
// interface, which reaches a window under a modal box as well.
void pressThroughAccessibility(QWidget* button)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
    if (!face || !face->actionInterface())
        qFatal("no accessible press for %s", qPrintable(button->objectName()));
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
}

DownloadWindow* visibleDownloadWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<DownloadWindow*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

void snapshot(QWidget& w, const QString& name)
{
    if (const QByteArray dir = qgetenv("TALVEX_SNAPSHOTS"); !dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

} // namespace

class TestDownloadWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpApplicationLook();
        // The main window's update corner uses the network code linked here.
        useNetworkParts(&linkedNetworkParts());
    }

    void loadState()
    {
        Fixture f;
        QWidget main;
        auto w = f.window(&main);
        QCOMPARE(w->windowTitle(), QStringLiteral("Downloading File ... "));
        QCOMPARE(w->size(), QSize(twips(8325), twips(2745)));
        QCOMPARE(w->pos(), QPoint(twips(2400), twips(3220)));
        QVERIFY(!w->parent());
        QCOMPARE(child<QLabel>(*w, "SkinLabel3")->text(), QStringLiteral("Talvex - 240"));
        QCOMPARE(child<QLabel>(*w, "SkinLabel4")->text(), QStringLiteral("0"));
        QCOMPARE(child<QLabel>(*w, "SkinLabel1")->text(), QStringLiteral("https://clinic-site.example"));
        QCOMPARE(child<QLabel>(*w, "SkinLabel2")->text(), QString());
        QCOMPARE(child<QPushButton>(*w, "Command1")->text(), QStringLiteral("بستن"));
        QCOMPARE(child<QPushButton>(*w, "cmdUpdate")->text(), QStringLiteral("دانلود"));
        QCOMPARE(child<QLabel>(*w, "Label1")->text(), QStringLiteral("Address File :"));
        QCOMPARE(child<QLineEdit>(*w, "Text")->text(), f.server.url(kSetupPath));
        QCOMPARE(child(*w, "I1")->width(), 0);
        QCOMPARE(w->barWidthTwips(), 0);
        auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 1000);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(!child(*w, "Label1")->isVisible());
        QVERIFY(!child(*w, "Text")->isVisible());
        // The control snaps back to its own size and lies below the client area.
        auto* control = child<FileDownloader>(*w, "FileDownloader");
        control->resize(500, 20);
        QCOMPARE(control->size(), QSize(twips(1020), twips(945)));
        QVERIFY(control->y() >= w->height());
        // The timer rewrites the last percentage.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(*w, "SkinLabel4")->text(), QStringLiteral("0%"), kLoadedWaitMs);
        snapshot(*w, QStringLiteral("progress-load"));
    }

    void progressMovesTheBar_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<int>("barTwips");
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("1") << "1" << 67;
        QTest::newRow("50") << "50" << 3350;
        QTest::newRow("100 fills Pic1") << "100" << 6700;
    }
    void progressMovesTheBar()
    {
        QFETCH(QString, percent);
        QFETCH(int, barTwips);
        Fixture f;
        QWidget main;
        auto w = f.window(&main);
        emit w->downloader()->DownloadProgress(percent);
        QCOMPARE(w->barWidthTwips(), barTwips);
        QCOMPARE(child(*w, "I1")->width(), twips(barTwips));
        QCOMPARE(child<QLabel>(*w, "SkinLabel4")->text(), percent + u'%');
        if (barTwips == 6700)
            QCOMPARE(child(*w, "I1")->width(), child(*w, "Pic1")->width());
        if (percent == u"50") {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            snapshot(*w, QStringLiteral("progress-50"));
            // The dark skin keeps the bar's own colours.
            f.setSkin("48");
            w->load();
            emit w->downloader()->DownloadProgress(percent);
            snapshot(*w, QStringLiteral("progress-50-skin48"));
        }
    }

    // No update server set, or one on plain http beyond this computer: the
    // box says which, and nothing is contacted.
    void noUpdateServerContactsNothing_data()
    {
        QTest::addColumn<QString>("updateServer");
        QTest::addColumn<QString>("message");
        QTest::newRow("not set") << ""
            << QStringLiteral("نشاني سرور بروزرساني (UpdateServer) در فايل hosts.ini تعيين نشده است");
        QTest::newRow("plain http elsewhere") << "http://192.0.2.1"
            << QStringLiteral("دانلود انجام نشد: نشاني سرور بروزرساني در فايل hosts.ini با http آمده است؛ براي سرورهاي ديگر فقط https مجاز است");
    }
    void noUpdateServerContactsNothing()
    {
        QFETCH(QString, updateServer);
        QFETCH(QString, message);
        Fixture f;
        f.setUpdateServer(updateServer);
        QWidget main;
        auto w = f.window(&main);
        if (updateServer.isEmpty())
            QCOMPARE(child<QLineEdit>(*w, "Text")->text(), QString());
        child<QPushButton>(*w, "cmdUpdate")->click();
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].text, message);
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(f.prompts.shown[0].icon, talvex::Prompts::Icon::Critical);
        QCOMPARE(child<QPushButton>(*w, "cmdUpdate")->text(), QStringLiteral("دانلود"));
        QVERIFY(!w->downloader()->isDownloading());
        QTest::qWait(50);
        QCOMPARE(f.server.requests.size(), 0);
    }

    // Whatever interim answers come first (content networks send 103 Early
    // Hints, busy servers 102 Processing), the setup is the final answer's.
    void completeDownloadStartsTheSetupAndEnds_data()
    {
        QTest::addColumn<QByteArray>("interim");
        QTest::newRow("the answer alone") << QByteArray();
        QTest::newRow("after 103 Early Hints") << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n");
        QTest::newRow("after 102 Processing") << QByteArray("HTTP/1.1 102 Processing\r\n\r\n");
    }
    void completeDownloadStartsTheSetupAndEnds()
    {
        QFETCH(QByteArray, interim);
        Fixture f;
        f.server.answer = [&](const ServerRequest& r) {
            ServerAnswer a = r.path == kSetupPath.toUtf8() ? ServerAnswer::http(200, "OK", f.setupScript())
                                                           : ServerAnswer::http(404, "Not Found", {});
            a.bytes.prepend(interim);
            return a;
        };
        QWidget main;
        auto w = f.window(&main);
        w->show();
        auto* start = child<QPushButton>(*w, "cmdUpdate");
        start->click();
        QCOMPARE(start->text(), QStringLiteral("انصراف"));
        QTRY_COMPARE_WITH_TIMEOUT(f.ended, 1, kLoadedWaitMs);
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].text, QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "));
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Success"));
        QCOMPARE(f.prompts.shown[0].icon, talvex::Prompts::Icon::Information);
        QCOMPARE(start->text(), QStringLiteral("دانلود"));
        QCOMPARE(child<QLabel>(*w, "SkinLabel4")->text(), QStringLiteral("100%"));
        QFile written(f.target());
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), f.setupScript());
        QVERIFY(written.permissions() & QFileDevice::ExeOwner);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker()), kLoadedWaitMs); // the setup ran
    }

    void failedDownloadRunsNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("short body") << "short" << QStringLiteral("The connection with the server was reset.");
        QTest::newRow("not found") << "404" << FileTransfer::notFoundText(QStringLiteral("URL"));
        QTest::newRow("nothing") << "204" << QStringLiteral("Nothing to download!");
        QTest::newRow("lengths that disagree") << "lengths" << FileTransfer::malformedAnswerText();
    }
    void failedDownloadRunsNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        Fixture f;
        f.server.answer = [&](const ServerRequest&) {
            if (kind == u"404")
                return ServerAnswer::http(404, "Not Found", "<html></html>");
            if (kind == u"204")
                return ServerAnswer::http(204, "No Content", {}, {}, false);
            if (kind == u"lengths")
                return ServerAnswer::http(200, "OK", f.setupScript(),
                                          {"Content-Length: " + QByteArray::number(f.setupScript().size() + 1)});
            ServerAnswer a = ServerAnswer::http(200, "OK", f.setupScript());
            a.bytes.chop(5);
            return a;
        };
        QWidget main;
        auto w = f.window(&main);
        auto* start = child<QPushButton>(*w, "cmdUpdate");
        start->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, kLoadedWaitMs);
        message.replace(QStringLiteral("URL"), f.server.url(kSetupPath));
        QCOMPARE(f.prompts.shown[0].text, message);
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(f.prompts.shown[0].icon, talvex::Prompts::Icon::Critical);
        QCOMPARE(start->text(), QStringLiteral("دانلود"));
        QTest::qWait(100);
        QCOMPARE(f.prompts.shown.size(), 1); // no completion follows
        QCOMPARE(f.ended, 0);
        QVERIFY(!QFile::exists(f.target()));
        QVERIFY(!QFile::exists(f.marker()));
    }

    // A download that fails part-way or at once: the error box is answered
    // while its own event loop runs, and the window comes back to where it
    // started, with no file and ready to download again. Each case runs a few
    // times, since how the failure arrives varies from run to run.
    void failureBoxReturnsToStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("reset mid-body") << "reset" << QStringLiteral("The connection with the server was reset.");
        QTest::newRow("closed short") << "short" << QStringLiteral("The connection with the server was reset.");
        QTest::newRow("404") << "404" << FileTransfer::notFoundText(QStringLiteral("URL"));
        QTest::newRow("503") << "503"
                             << FileTransfer::serverResponseText(QStringLiteral("HTTP/1.1 503 Service Unavailable\r"));
    }
    void failureBoxReturnsToStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        for (int round = 0; round < 5; ++round) {
            TempDataFolder tmp;
            QVERIFY(tmp.ok());
            ModalPrompts prompts;
            AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
            LoopbackServer server;
            QSaveFile ini(tmp.path(schema::HostsFile));
            ini.open(QIODevice::WriteOnly);
            ini.write("[hosts]\nUpdateServer=" + server.base().toUtf8() + "\n");
            QVERIFY(ini.commit());
            const QByteArray body(256 * 1024, 'x');
            server.answer = [&](const ServerRequest&) {
                if (kind == u"404")
                    return ServerAnswer::http(404, "Not Found", "<html></html>");
                if (kind == u"503")
                    return ServerAnswer::http(503, "Service Unavailable", "<html></html>");
                ServerAnswer a = ServerAnswer::http(200, "OK", body);
                a.bytes.chop(body.size() / 2);
                if (kind == u"reset") {
                    a.close = false;
                    QTimer::singleShot(100, [&server] { server.dropAll(); });
                }
                return a;
            };

            QWidget main;
            DownloadWindow w(networkHost(ctx), &main);
            int ended = 0;
            w.endProgram = [&] { ++ended; };
            w.load();
            w.show();
            auto* start = child<QPushButton>(w, "cmdUpdate");
            QTimer::singleShot(0, start, &QPushButton::click);
            QVERIFY(runLoopUntil([&] { return !prompts.shown.isEmpty() && start->text() == u"دانلود"; }, kLoadedWaitMs));
            runLoopUntil([] { return false; }, 50);
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].text, QString(message).replace(QStringLiteral("URL"), server.url(kSetupPath)));
            QCOMPARE(prompts.repliesGoneUnderABox, 0);
            QVERIFY(!w.downloader()->isDownloading());
            QVERIFY(w.isVisible());
            QCOMPARE(ended, 0);
            QCOMPARE(QDir(tmp.path(QString())).entryList({QStringLiteral("setup-TalvexL*")}, QDir::Files | QDir::Hidden),
                     QStringList());
        }
    }

    // The window closed (its Command1 pressed through the accessibility
    // interface) while each of its boxes is open, on both roads: opened modal
    // from the update notice, and not modal from the update window. The box
    // returns to a window still there, which goes only afterwards; nothing is
    // left behind and the main window takes input again.
    void closedUnderItsBox_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("boxes");
        for (const char* road : {"notice", "update window"}) {
            QTest::addRow("%s: reset mid-body", road) << road << "reset" << 1;
            QTest::addRow("%s: 404", road) << road << "404" << 1;
            QTest::addRow("%s: 503", road) << road << "503" << 1;
            QTest::addRow("%s: success, setup cannot start", road) << road << "cannot start" << 2;
        }
        QTest::addRow("notice: no update server") << "notice" << "not set" << 1;
        QTest::addRow("notice: plain http elsewhere") << "notice" << "http elsewhere" << 1;
    }
    void closedUnderItsBox()
    {
        QFETCH(QString, road);
        QFETCH(QString, kind);
        QFETCH(int, boxes);
        for (int round = 0; round < 2; ++round) {
            TempDataFolder tmp;
            QVERIFY(tmp.ok());
            ModalPrompts prompts;
            prompts.openMs = 400;
            AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
            LoopbackServer server;
            const QByteArray body(256 * 1024, 'x');
            server.answer = [&](const ServerRequest& r) {
                if (r.path == "/Soft/TalvexL/LastVersion.txt")
                    return ServerAnswer::http(200, "OK", "212");
                if (kind == u"404")
                    return ServerAnswer::http(404, "Not Found", "<html></html>");
                if (kind == u"503")
                    return ServerAnswer::http(503, "Service Unavailable", "<html></html>");
                if (kind == u"cannot start")
                    return ServerAnswer::http(200, "OK", QByteArray(4096, '\x7f'));
                ServerAnswer a = ServerAnswer::http(200, "OK", body);
                a.bytes.chop(body.size() / 2);
                a.close = false;
                QTimer::singleShot(100, [&server] { server.dropAll(); });
                return a;
            };
            const QByteArray updateServer = kind == u"not set"          ? QByteArray()
                                            : kind == u"http elsewhere" ? QByteArray("http://192.0.2.1")
                                                                        : server.base().toUtf8();
            QSaveFile ini(tmp.path(schema::HostsFile));
            ini.open(QIODevice::WriteOnly);
            ini.write("[hosts]\nUpdateServer=" + updateServer + "\n");
            QVERIFY(ini.commit());

            MainWindow main(ctx);
            UpdateLinks& links = *child<UpdateLinks>(main, "UpdateLinks");
            links.isInternetConnected = [] { return true; };
            int ended = 0;
            links.endProgram = [&] { ++ended; };
            main.load();
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));

            QPointer<DownloadWindow> window;
            int hiddenUnderBox = 0;
            bool pressed = false;
            prompts.whileOpen = [&](QWidget* owner) {
                if (owner != window || pressed)
                    return;
                pressed = true;
                pressThroughAccessibility(child<QPushButton>(*window, "Command1"));
                // Let the press land while the box is still open.
                QTimer::singleShot(300, owner, [&] { hiddenUnderBox += window && !window->isVisible(); });
            };
            const auto startDownload = [&] {
                window = visibleDownloadWindow();
                if (window)
                    child<QPushButton>(*window, "cmdUpdate")->click();
            };
            if (road == u"notice") {
                // Command18, modal: the click returns once the window has closed.
                QTimer::singleShot(0, &main, startDownload);
                child<QPushButton>(main, "Command18")->click();
            } else {
                // Command17: the update window finds 212 and hands over to
                // the download window, not modal.
                QTimer::singleShot(0, &main, [] {
                    if (auto* u = qobject_cast<UpdateCheckWindow*>(QApplication::activeModalWidget()))
                        child<QPushButton>(*u, "Command1")->click();
                });
                child<QPushButton>(main, "Command17")->click();
                QTRY_VERIFY_WITH_TIMEOUT(visibleDownloadWindow(), kLoadedWaitMs);
                startDownload();
            }
            QVERIFY(window || road == u"notice");
            QTRY_COMPARE_WITH_TIMEOUT(prompts.shown.size(), boxes, kLoadedWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), kLoadedWaitMs);
            QCOMPARE(prompts.ownersGoneUnderABox, 0);
            QCOMPARE(hiddenUnderBox, 1);
            QVERIFY(main.isEnabled());
            QCOMPARE(ended, 0);
            QCOMPARE(QDir(tmp.path(QString())).entryList({QStringLiteral("*setup-TalvexL*")}, QDir::Files | QDir::Hidden)
                         .size(),
                     kind == u"cannot start" ? 1 : 0);
            main.setHandOverFlag(QStringLiteral("1"));
        }
    }

    // A host that lets the window go as soon as the download has ended (its
    // success or its failure told, and the window's own boxes answered)
    // deletes the control, and the transfer with it, from inside the
    // transfer's own signal: nothing of either is touched after that (under
    // AddressSanitizer a use of the freed transfer is a report).
    void deletedByTheHostAtItsEnd_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("boxes");
        QTest::newRow("success, setup cannot start") << "cannot start" << 2;
        QTest::newRow("404") << "404" << 1;
        QTest::newRow("cut short") << "cut" << 1;
    }
    void deletedByTheHostAtItsEnd()
    {
        QFETCH(QString, kind);
        QFETCH(int, boxes);
        Fixture f;
        f.server.answer = [&](const ServerRequest&) {
            if (kind == u"404")
                return ServerAnswer::http(404, "Not Found", "<html></html>");
            ServerAnswer a = ServerAnswer::http(200, "OK", QByteArray(64 * 1024, '\x7f'));
            if (kind == u"cut")
                a.bytes.chop(1000);
            return a;
        };
        QWidget main;
        const QPointer<DownloadWindow> window(f.window(&main).release());
        window->show();
        int letGo = 0;
        const auto deleteWindow = [&] {
            if (window) {
                ++letGo;
                delete window.data();
            }
        };
        // After the window's own handlers, as a host's come.
        connect(window->downloader(), &FileDownloader::DowloadComplete, &main, deleteWindow);
        connect(window->downloader(), &FileDownloader::DownloadErrors, &main, deleteWindow);
        child<QPushButton>(*window, "cmdUpdate")->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), kLoadedWaitMs);
        QCOMPARE(f.prompts.shown.size(), boxes);
        // Whatever was still queued for the transfer runs now, or would.
        QTest::qWait(100);
        QCOMPARE(letGo, 1);
        QCOMPARE(f.prompts.shown.size(), boxes);
        QVERIFY(main.isEnabled());
        QCOMPARE(f.ended, 0);
    }

    // A setup sent compressed although the request asked for it as stored:
    // refused with a box; the earlier setup stays as it was and nothing runs.
    void compressedSetupNotAskedForIsRefused()
    {
        Fixture f;
        f.server.answer = [&](const ServerRequest&) {
            return ServerAnswer::http(200, "OK", qCompress(f.setupScript()), {"Content-Encoding: gzip"});
        };
        {
            QFile earlier(f.target());
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier setup");
        }
        QWidget main;
        auto w = f.window(&main);
        child<QPushButton>(*w, "cmdUpdate")->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, kLoadedWaitMs);
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(f.prompts.shown[0].text,
                 FileTransfer::requestErrorText(QStringLiteral("an answer in an encoding that was not asked for")));
        QTest::qWait(100);
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.ended, 0);
        QFile earlier(f.target());
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier setup"));
        QVERIFY(!QFile::exists(f.marker()));
    }

    // A user name and password written in the update server's address
    // (UpdateServer=http://clinic:secretpw@host) are offered to that server
    // when it asks for them, and the password shows in no box, no text of
    // the window and no message logged: the not-found box names the address
    // without them.
    void passwordInTheAddressIsShownNowhere()
    {
        static QStringList logged;
        logged.clear();
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            logged << m;
        });
        const auto restore = qScopeGuard([before] { qInstallMessageHandler(before); });
        Fixture f;
        f.setUpdateServer(f.server.base().replace(QStringLiteral("://"), QStringLiteral("://clinic:secretpw@")));
        const QByteArray basic = "Basic " + QByteArray("clinic:secretpw").toBase64();
        f.server.answer = [&](const ServerRequest& r) {
            if (r.header("Authorization") != basic)
                return ServerAnswer::http(401, "Unauthorized", "no", {"WWW-Authenticate: Basic realm=\"setup\""});
            return ServerAnswer::http(404, "Not Found", "<html></html>");
        };
        QWidget main;
        auto w = f.window(&main);
        w->show();
        QStringList texts;
        connect(w->downloader(), &FileDownloader::DownloadEvents, this, [&](const QString& t) { texts << t; });
        child<QPushButton>(*w, "cmdUpdate")->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 1, kLoadedWaitMs);
        QCOMPARE(f.prompts.shown[0].text, FileTransfer::notFoundText(f.server.url(kSetupPath)));
        QCOMPARE(f.server.requests.size(), 2); // the server asked, then had them
        for (const auto& box : f.prompts.shown)
            texts << box.text << box.title;
        texts << w->windowTitle();
        for (QLabel* l : w->findChildren<QLabel*>())
            texts << l->text();
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            texts << e->text();
        texts << logged;
        for (const QString& t : texts)
            QVERIFY2(!t.contains(QStringLiteral("secretpw")), qPrintable(t));
    }

    void setupThatCannotStartKeepsTheProgram()
    {
        Fixture f;
        f.server.answer = [](const ServerRequest&) { return ServerAnswer::http(200, "OK", QByteArray(4096, '\x7f')); };
        QWidget main;
        auto w = f.window(&main);
        child<QPushButton>(*w, "cmdUpdate")->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.shown.size(), 2, kLoadedWaitMs);
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Success"));
        QCOMPARE(f.prompts.shown[1].title, QStringLiteral("Error"));
        QVERIFY(f.prompts.shown[1].text.startsWith(QStringLiteral("برنامه نصب اجرا نشد")));
        QCOMPARE(f.ended, 0);
    }

    void cancelAndCloseMidDownloadLeaveNoFile_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("cancel button") << false;
        QTest::newRow("closing the window") << true;
    }
    void cancelAndCloseMidDownloadLeaveNoFile()
    {
        QFETCH(bool, byClosing);
        Fixture f;
        f.server.answer = [&](const ServerRequest&) {
            ServerAnswer a = ServerAnswer::http(200, "OK", QByteArray(1 << 20, 'x'));
            a.bytes.chop(1 << 19);
            a.close = false;
            return a;
        };
        QWidget main;
        main.show();
        auto w = f.window(&main);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* start = child<QPushButton>(*w, "cmdUpdate");
        start->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->barWidthTwips() > 0, kLoadedWaitMs);
        QVERIFY(w->downloader()->isDownloading());
        if (byClosing)
            child<QPushButton>(*w, "Command1")->click();
        else
            start->click();
        QVERIFY(!w->downloader()->isDownloading());
        QCOMPARE(start->text(), QStringLiteral("دانلود"));
        QCOMPARE(w->isVisible(), !byClosing);
        QTest::qWait(100);
        QCOMPARE(f.prompts.shown.size(), 0);
        QVERIFY(!QFile::exists(f.target()));
        QCOMPARE(QDir(f.tmp.path(QString())).entryList({QStringLiteral("setup-TalvexL*")}, QDir::Files | QDir::Hidden),
                 QStringList());
        if (byClosing)
            QVERIFY(main.isEnabled());
        QCOMPARE(f.ended, 0);
    }

    // Command18 of the update notice opens the window modal; the main window
    // takes no input until it closes, however it closes.
    void mainWindowDisabledWhileOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Command1") << "Command1";
        QTest::newRow("close box") << "close";
        QTest::newRow("Esc") << "Esc";
    }
    void mainWindowDisabledWhileOpen()
    {
        QFETCH(QString, how);
        Fixture f;
        MainWindow main(f.ctx);
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* notice = child<QFrame>(main, "Frame2");
        QVERIFY(!notice->isVisible());
        QCOMPARE(child<QLabel>(main, "SkinLabel8")->text(), QStringLiteral("آپديت جديد نرم افزار"));
        QCOMPARE(child<QLabel>(main, "SkinLabel11")->text(),
                 QStringLiteral("ورژن جديد نرم افزار بر روي سايت قرار گرفته است جهت ورود به قسمت بروزرساني روي دكمه زير كليك كنيد"));
        QCOMPARE(child<QLabel>(main, "SkinLabel12")->text(), QStringLiteral("قبل از بروزرساني حتما بكاپ بگيريد"));
        notice->show();
        snapshot(main, QStringLiteral("mainwindow-update-notice"));
        if (how == u"Esc") {
            f.setSkin("48");
            main.load();
            notice->show();
            snapshot(main, QStringLiteral("mainwindow-update-notice-skin48"));
        }
        bool wasDisabled = false, wasModal = false, sawWindow = false;
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<DownloadWindow*>(QApplication::activeModalWidget());
            sawWindow = w != nullptr;
            if (!w)
                return;
            wasModal = w->isModal();
            QTRY_VERIFY_WITH_TIMEOUT(!main.isEnabled(), kLoadedWaitMs);
            wasDisabled = !main.isEnabled();
            if (how == u"Command1")
                child<QPushButton>(*w, "Command1")->click();
            else if (how == u"close")
                w->close();
            else
                QTest::keyClick(w, Qt::Key_Escape);
        });
        child<QPushButton>(main, "Command18")->click();
        QVERIFY(sawWindow);
        QVERIFY(wasModal);
        QVERIFY(wasDisabled);
        QVERIFY(main.isEnabled());
        QVERIFY(notice->isVisible());
        main.setHandOverFlag(QStringLiteral("1")); // the close below must not end anything
    }
};

QTEST_MAIN(TestDownloadWindow)
#include "tst_download_window.moc"
