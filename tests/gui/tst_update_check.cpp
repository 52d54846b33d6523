// The start-up version check, the update check window and the web links of
// the main window, against a scripted server on 127.0.0.1.
#include "app/gui/MainWindow.h"
#include "app/gui/UpdateLinks.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"
#include "maintenance/VersionCheck.h"
#include "maintenance/gui/UpdateCheckWindow.h"
#include "maintenance/gui/LinkedNetworkParts.h"
#include "maintenance/gui/DownloadWindow.h"
#include "support/LoopbackServer.h"
#include "support/ModalPrompts.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QToolButton>
#include <QtTest>

using namespace talvex;
using talvex::test::LoopbackServer;
using talvex::test::ModalPrompts;
using talvex::test::runLoopUntil;
using talvex::test::ScriptedPrompts;
using talvex::test::ServerAnswer;
using talvex::test::ServerRequest;
using talvex::test::TempDataFolder;

// Tests the main window's start-up version check, the update check window, its hand-over to the
// download window, and the main window's web links, all against a LoopbackServer whose answers are
// scripted. A Fixture writes a hosts file that points UpdateServer at that server and picks the
// answer by a case name. ScriptedPrompts or ModalPrompts record every box, so a test can count
// boxes and read their title, text and icon. Outcomes are read from the Frame2 notice, the
// newerVersionFound signal and the box shown. UrlCatcher takes over http and https opening, so
// link clicks are recorded and nothing is launched.
Q_DECLARE_METATYPE(std::optional<double>)

// Catches the addresses the links hand to the system.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to QDesktopServices::openUrl for http or https while this catcher lives, in
    // the order the links opened them.
    QList<QUrl> opened;
    // Registers this object's openUrl slot for both schemes. The slot is looked up by its name, so
    // it must stay a slot called openUrl.
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    }
    // Removes both handlers, so QDesktopServices keeps no handler that points at a destroyed
    // catcher.
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
public slots:
    // Records the URL and opens nothing.
    void openUrl(const QUrl& url) { opened << url; }
};

namespace {

// How long a test waits for what a loopback exchange brings: ample for a
// loaded machine; every wait returns as soon as its condition holds.
constexpr int kLoadedWaitMs = 120000;


// The one path that gets a version body from the Fixture's server; any other path is answered 404.
// versionRequests counts only requests for this path.
const QByteArray kVersionPath = "/Soft/TalvexL/LastVersion.txt";
// The box text expected when the server's number is not newer than the running version. The
// trailing blanks belong to the text, since it is compared exactly.
const QString kLatest = QStringLiteral("شما آخرين ورژن نرم افزار را داريد  ");
// The box text expected when isInternetConnected reports false.
const QString kNoConnection = QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد ");

// One temporary data folder, a recorder for boxes, an AppContext over both, and a loopback server
// whose answer depends on kind. ctx is declared after tmp and prompts because it is built from
// them. The default body "212" is the newer case for a running 2.11.
struct Fixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
    LoopbackServer server;
    QString body = QStringLiteral("212");
    // Chooses the answer: "body", "404", "silent", "late", "cut", "encoded" or "early hints".
    // "refused" is also stored, but that refusal comes from the hosts file, not from this answer.
    QString kind = QStringLiteral("body");
    QList<QByteArray> lengths; // the Content-Length lines of a cut answer
    QByteArray encoding;       // the Content-Encoding of an encoded answer
    // Runs as each request reaches the server, before it answers.
    std::function<void()> onRequest;

    // Stops the whole run if the temporary folder fails, since nothing after it could work.
    // Otherwise it writes a hosts file with only UpdateServer set and installs the answer.
    Fixture()
    {
        if (!tmp.ok())
            qFatal("data folder: %s", qPrintable(tmp.error()));
        writeHosts(server.base(), {}, {}, {});
        server.answer = [this](const ServerRequest& r) {
            // Runs before the answer is built, so a test can close a window at the moment the
            // request arrives and before any byte comes back.
            if (onRequest)
                onRequest();
            ServerAnswer a;
            // A request for any other path is also answered 404, so it reads as a failed check and
            // never as a version.
            if (kind == u"404" || r.path != kVersionPath)
                return ServerAnswer::http(404, "Not Found", "212");
            // A silent answer sends nothing. Its cases set a 400 ms deadline, so that deadline is
            // what ends the read.
            if (kind == u"silent") {
                a.silent = true;
                return a;
            }
            // The body arrives 300 ms after the request, which leaves time to close a window while
            // the read is still open.
            if (kind == u"late") {
                a = ServerAnswer::http(200, "OK", body.toUtf8());
                a.delayMs = 300;
                return a;
            }
            if (kind == u"cut") {
                // "212" cut after "21", under lengths that cannot tell where
                // the body ends.
                a.bytes = "HTTP/1.1 200 OK\r\n";
                // One header for each entry. "cut 3|2" gives two conflicting headers, 3 and 2.
                // "cut -1" and "cut 5abc" each give one header that is not a valid length.
                for (const QByteArray& l : lengths)
                    a.bytes += "Content-Length: " + l + "\r\n";
                a.bytes += "Connection: close\r\n\r\n21";
                return a;
            }
            // The body is sent as it is, under a Content-Encoding label, and is never actually
            // encoded.
            if (kind == u"encoded")
                return ServerAnswer::http(200, "OK", body.toUtf8(), {"Content-Encoding: " + encoding});
            a = ServerAnswer::http(200, "OK", body.toUtf8());
            // Puts an interim 103 response with a Link header ahead of the real 200, so the reader
            // has to skip it to reach the body.
            if (kind == u"early hints")
                a.bytes.prepend("HTTP/1.1 103 Early Hints\r\nLink: </x>; rel=preload\r\n\r\n");
            return a;
        };
    }
    // Replaces the whole [hosts] section each time. An empty argument leaves its key present with
    // an empty value. QSaveFile writes to a temporary file and swaps it in on commit, so the file
    // is replaced whole.
    void writeHosts(const QString& update, const QString& site, const QString& shop, const QString& messenger)
    {
        QSaveFile ini(tmp.path(schema::HostsFile));
        ini.open(QIODevice::WriteOnly);
        ini.write(("[hosts]\nUpdateServer=" + update + "\nWebSite=" + site + "\nShop=" + shop +
                   "\nMessenger=" + messenger + "\n").toUtf8());
        ini.commit();
    }
    // Writes the skin number followed by CRLF. The window reads it at its next load, which is why
    // the tests call load after setting it.
    void setSkin(const QByteArray& number)
    {
        QSaveFile skin(tmp.path(schema::SkinFile));
        skin.open(QIODevice::WriteOnly);
        skin.write(number + "\r\n");
        skin.commit();
    }
    // Sets the case up by its name: a body, or how the server fails.
    void serve(const QString& c)
    {
        // "refused" also points UpdateServer at refusedBase, so the connection is refused and the
        // server records no request. versionBodies therefore skips the request count for that
        // case.
        if (c == u"404" || c == u"silent" || c == u"refused") {
            kind = c;
            if (c == u"refused")
                writeHosts(LoopbackServer::refusedBase(), {}, {}, {});
        } else if (c.startsWith(u"cut ")) {
            kind = QStringLiteral("cut");
            // "cut 5abc" gives lengths ["5abc"]; "cut 3|2" gives ["3", "2"].
            lengths = c.mid(4).toLatin1().split('|');
        } else if (c.startsWith(u"br ") || c.startsWith(u"gzip ")) {
            // The body after the blank, labelled with that encoding.
            kind = QStringLiteral("encoded");
            // "br 212" gives encoding "br" and body "212".
            encoding = c.section(u' ', 0, 0).toLatin1();
            body = c.section(u' ', 1);
        } else if (c.startsWith(u"103 ")) {
            // 103 Early Hints before the answer with the body after the blank.
            kind = QStringLiteral("early hints");
            // "103 211" gives body "211".
            body = c.mid(4);
        } else {
            kind = QStringLiteral("body");
            // Any other name is the body exactly as written, including "" and " 212".
            body = c;
        }
    }
    // Counts only requests for kVersionPath; requests for other paths are left out.
    int versionRequests() const
    {
        int n = 0;
        for (const ServerRequest& r : server.requests)
            n += r.path == kVersionPath;
        return n;
    }
};

// Finds a descendant by object name and stops the whole run when it is missing, because every
// caller dereferences the result. T defaults to QWidget.
template <class T = QWidget>
T* child(QObject& w, const char* name)
{
    T* c = w.findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// The main window's UpdateLinks child. It runs the start-up check and holds the connection stub
// and the deadline.
UpdateLinks& linksOf(MainWindow& w)
{
    return *child<UpdateLinks>(w, "UpdateLinks");
}

// Saves a PNG of the widget into the folder named by TALVEX_SNAPSHOTS. Nothing is written when
// that variable is unset or empty.
void snapshot(QWidget& w, const QString& name)
{
    if (const QByteArray dir = qgetenv("TALVEX_SNAPSHOTS"); !dir.isEmpty())
        w.grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

// The first visible top-level DownloadWindow, or nullptr when none is visible.
DownloadWindow* openDownloadWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<DownloadWindow*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

} // namespace

// Each test builds its own folder, server and windows. The only shared setting is the network
// parts chosen in initTestCase; withoutTheNetworkLibrary swaps them out and restores them when it
// ends.
class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests: it applies the look and installs the network code linked into
    // this program.
    void initTestCase()
    {
        setUpApplicationLook();
        // The main window's update corner uses the network code linked here.
        useNetworkParts(&linkedNetworkParts());
    }

    // The version bodies through both checks. "newer": the notice shows and
    // the window hands over to the download window; "latest": hidden, and the
    // window says so; "unknown": hidden, and the window says it could not check.
    void versionBodies_data()
    {
        // serve is the case name given to Fixture::serve, major and minor are the running version,
        // and outcome is newer, latest or unknown.
        QTest::addColumn<QString>("serve");
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("outcome");
        // Running 2.11: "212" is newer, while "211" (equal) and "210" (older) both count as the
        // latest.
        QTest::newRow("212") << "212" << 2 << 11 << "newer";
        QTest::newRow("211") << "211" << 2 << 11 << "latest";
        QTest::newRow("210") << "210" << 2 << 11 << "latest";
        QTest::newRow("2.12") << "2.12" << 2 << 11 << "latest";
        QTest::newRow("blank first") << " 212" << 2 << 11 << "newer";
        QTest::newRow("blank inside") << "2 12" << 2 << 11 << "newer";
        QTest::newRow("CR LF after") << "212\r\n" << 2 << 11 << "newer";
        QTest::newRow("running 3.0 against 211") << "211" << 3 << 0 << "newer";
        QTest::newRow("page") << "<html>" << 2 << 11 << "unknown";
        QTest::newRow("empty") << "" << 2 << 11 << "unknown";
        QTest::newRow("404") << "404" << 2 << 11 << "unknown";
        QTest::newRow("refused") << "refused" << 2 << 11 << "unknown";
        QTest::newRow("time-out") << "silent" << 2 << 11 << "unknown";
        QTest::newRow("212 after 103 Early Hints") << "103 212" << 2 << 11 << "newer";
        QTest::newRow("211 after 103 Early Hints") << "103 211" << 2 << 11 << "latest";
        QTest::newRow("cut, length 5abc") << "cut 5abc" << 2 << 11 << "unknown";
        QTest::newRow("cut, length -1") << "cut -1" << 2 << 11 << "unknown";
        QTest::newRow("cut, lengths 3 and 2") << "cut 3|2" << 2 << 11 << "unknown";
        // Bytes that read as a newer number, under a label that says they
        // are coded: nothing is decoded, so they are not the text.
        QTest::newRow("212 labelled br") << "br 212" << 2 << 11 << "unknown";
        QTest::newRow("212 labelled gzip") << "gzip 212" << 2 << 11 << "unknown";
    }
    // Each row runs twice, first through the start-up check and then through the update check
    // window, with a fresh Fixture each time.
    void versionBodies()
    {
        QFETCH(QString, serve);
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, outcome);

        // The start-up check.
        {
            Fixture f;
            f.serve(serve);
            MainWindow main(f.ctx);
            UpdateLinks& links = linksOf(main);
            // Stubs out the connection test, so the result does not depend on the machine's
            // network.
            links.isInternetConnected = [] { return true; };
            links.setRunningVersion(major, minor);
            // Short where the deadline is what ends the read; elsewhere one a
            // loaded machine meets.
            links.setVersionDeadline(serve == u"silent" ? 400 : 60000);
            main.load();
            main.show();
            // The read is made by the first check that is sent.
            links.CheckForNewVersion();
            QSignalSpy done(links.findChild<VersionRead*>(), &VersionRead::finished);
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kLoadedWaitMs);
            // Frame2, the update notice, shows only for a newer version.
            QCOMPARE(child<QFrame>(main, "Frame2")->isVisible(), outcome == u"newer");
            QCOMPARE(f.prompts.shown.size(), 0); // the start-up check says nothing
            // A refused connection never reaches the server, so it records no request to count.
            if (serve != u"refused")
                QCOMPARE(f.versionRequests(), 1);
            // Set before main is destroyed at the end of this block.
            main.setHandOverFlag(QStringLiteral("1"));
        }

        // The update check window.
        {
            Fixture f;
            f.serve(serve);
            QWidget main;
            // The window gets the network host built from the fixture's context and is parented to
            // a plain widget.
            UpdateCheckWindow w(networkHost(f.ctx), &main);
            w.isInternetConnected = [] { return true; };
            w.setRunningVersion(major, minor);
            w.setVersionDeadline(serve == u"silent" ? 400 : 60000);
            w.load();
            w.show();
            // For example, 2 and 11 give "Talvex V: 2.11".
            const QString start = QStringLiteral("Talvex V: %1.%2").arg(major).arg(minor);
            QCOMPARE(w.windowTitle(), start);
            QSignalSpy newer(&w, &UpdateCheckWindow::newerVersionFound);
            auto* check = child<QPushButton>(w, "Command1");
            // The wait title, the disabled button and the override cursor are all checked right
            // after click returns, so they must be set before the request goes out.
            check->click();
            QCOMPARE(w.windowTitle(), QStringLiteral("Please wait..."));
            QVERIFY(!check->isEnabled());
            QVERIFY(QApplication::overrideCursor());
            // The check ends either with the newer signal or with a box.
            QTRY_VERIFY_WITH_TIMEOUT(!newer.isEmpty() || !f.prompts.shown.isEmpty(), kLoadedWaitMs);
            QVERIFY(!QApplication::overrideCursor()); // the arrow is back
            // On a newer version the window hides without a box. The return ends the row, and this
            // block is the row's last.
            if (outcome == u"newer") {
                QCOMPARE(newer.size(), 1);
                QVERIFY(!w.isVisible());
                QCOMPARE(f.prompts.shown.size(), 0);
                return;
            }
            QCOMPARE(newer.size(), 0);
            QVERIFY(w.isVisible());
            QCOMPARE(f.prompts.shown.size(), 1);
            // A single box, titled as the window's message boxes are.
            const auto& box = f.prompts.shown[0];
            QCOMPARE(box.title, QStringLiteral("پيام"));
            if (outcome == u"latest") {
                QCOMPARE(box.text, kLatest);
                QCOMPARE(box.icon, talvex::Prompts::Icon::Information);
            } else {
                // Only the opening of the could-not-check text is compared, because its ending
                // differs with the kind of failure.
                QVERIFY(box.text.startsWith(QStringLiteral("بررسي آپديت انجام نشد")));
            }
            // Once the box is answered, the title is back to the start and the button is enabled
            // again, ready for another check.
            QCOMPARE(w.windowTitle(), start);
            QVERIFY(check->isEnabled());
        }
    }

    // A server that answers with a failure status: the could-not-check box is
    // answered while its own event loop runs, and the window comes back to
    // where it started, ready to check again. Each case runs a few times,
    // since how the answer arrives (headers and body together or apart) varies.
    void failureBoxReturnsToStart_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("404") << 404 << QByteArray("Not Found");
        QTest::newRow("500") << 500 << QByteArray("Internal Server Error");
        QTest::newRow("503") << 503 << QByteArray("Service Unavailable");
    }
    void failureBoxReturnsToStart()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reason);
        // Six rounds, each with a fresh folder, prompts and server.
        for (int round = 0; round < 6; ++round) {
            TempDataFolder tmp;
            QVERIFY(tmp.ok());
            ModalPrompts prompts;
            AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
            LoopbackServer server;
            // Every request, whatever its path, gets the status with a small HTML body.
            server.answer = [&](const ServerRequest&) {
                return ServerAnswer::http(status, reason, "<html><body>" + reason + "</body></html>");
            };
            // Only UpdateServer is written; the other keys are absent.
            QSaveFile ini(tmp.path(schema::HostsFile));
            ini.open(QIODevice::WriteOnly);
            ini.write("[hosts]\nUpdateServer=" + server.base().toUtf8() + "\n");
            QVERIFY(ini.commit());

            QWidget main;
            UpdateCheckWindow w(networkHost(ctx), &main);
            w.isInternetConnected = [] { return true; };
            w.setVersionDeadline(60000);
            w.load();
            w.show();
            auto* check = child<QPushButton>(w, "Command1");
            const QString start = w.windowTitle();
            // Clicked from a zero-delay timer, so the click and the box it leads to run inside
            // runLoopUntil's loop.
            QTimer::singleShot(0, check, &QPushButton::click);
            // Waits until a box has been shown and the button is enabled again.
            QVERIFY(runLoopUntil([&] { return !prompts.shown.isEmpty() && check->isEnabled(); }, kLoadedWaitMs));
            // A little longer in the loop: whatever was left of the reply goes.
            runLoopUntil([] { return false; }, 50);
            QCOMPARE(prompts.shown.size(), 1);
            QVERIFY(prompts.shown[0].text.startsWith(QStringLiteral("بررسي آپديت انجام نشد")));
            QCOMPARE(w.windowTitle(), start);
            QVERIFY(!QApplication::overrideCursor());
            QVERIFY(w.isVisible());
            // Exactly one request: a failure does not send a second one.
            QCOMPARE(server.requests.size(), 1);
            QCOMPARE(prompts.repliesGoneUnderABox, 0);
        }
    }

    // The update window (from Command17) closed while each of its boxes is
    // open, by its exit button pressed through the accessibility interface,
    // which reaches a window under a modal box: the box returns to a window
    // still there, and the window goes once its loop has ended.
    void closedUnderItsBox_data()
    {
        QTest::addColumn<QString>("serve");
        QTest::addColumn<bool>("connected");
        // Not connected: the no-connection box shows and the server is not asked.
        QTest::newRow("no connection") << "212" << false;
        QTest::newRow("the latest version") << "211" << true;
        QTest::newRow("could not check") << "404" << true;
    }
    void closedUnderItsBox()
    {
        QFETCH(QString, serve);
        QFETCH(bool, connected);
        // Two rounds, each with fresh state.
        for (int round = 0; round < 2; ++round) {
            TempDataFolder tmp;
            QVERIFY(tmp.ok());
            ModalPrompts prompts;
            // 400 ms is longer than the 300 ms delay of the check set up in whileOpen.
            prompts.openMs = 400;
            AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
            LoopbackServer server;
            server.answer = [&](const ServerRequest&) {
                return serve == u"404" ? ServerAnswer::http(404, "Not Found", "<html></html>")
                                       : ServerAnswer::http(200, "OK", serve.toUtf8());
            };
            QSaveFile ini(tmp.path(schema::HostsFile));
            ini.open(QIODevice::WriteOnly);
            ini.write("[hosts]\nUpdateServer=" + server.base().toUtf8() + "\n");
            QVERIFY(ini.commit());

            MainWindow main(ctx);
            UpdateLinks& links = linksOf(main);
            links.isInternetConnected = [connected] { return connected; };
            main.load();
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));

            // A QPointer becomes null once the window is deleted, and the isNull check after the
            // click depends on that.
            QPointer<UpdateCheckWindow> window;
            bool hiddenUnderBox = false;
            // Called while a box is open, with the box's owner. Boxes owned by anything other than
            // the update window are ignored. The exit button is pressed through its accessibility
            // action, and 300 ms later the test records whether the window was already hidden
            // while the box was still up.
            prompts.whileOpen = [&](QWidget* owner) {
                if (owner != window)
                    return;
                QAccessibleInterface* face = QAccessible::queryAccessibleInterface(child<QPushButton>(*window, "Command2"));
                QVERIFY(face && face->actionInterface());
                face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                // The timer's context is owner, so the lambda does not run if the window has been
                // deleted by then.
                QTimer::singleShot(300, owner, [&] { hiddenUnderBox = window && !window->isVisible(); });
            };
            // Fires inside the modal loop started by Command17, finds the update window as the
            // active modal widget and starts its check.
            QTimer::singleShot(0, &main, [&] {
                window = qobject_cast<UpdateCheckWindow*>(QApplication::activeModalWidget());
                if (window)
                    child<QPushButton>(*window, "Command1")->click();
            });
            // Command17's click returns only after the update window's loop has ended.
            child<QPushButton>(main, "Command17")->click(); // returns once the window has gone
            QVERIFY(window.isNull());
            QCOMPARE(prompts.shown.size(), 1);
            // No box was left with an owner that had gone.
            QCOMPARE(prompts.ownersGoneUnderABox, 0);
            QVERIFY(hiddenUnderBox);
            QVERIFY(!QApplication::overrideCursor());
            // None of these outcomes opens a download window.
            QVERIFY(!openDownloadWindow());
            QVERIFY(main.isEnabled());
            main.setHandOverFlag(QStringLiteral("1"));
        }
    }

    // The whole road: Command17 opens the update window modal; a newer version
    // closes it and opens the download window, not modal, with the main
    // window disabled until that closes.
    void command17HandsOverToTheDownloadWindow()
    {
        Fixture f;
        MainWindow main(f.ctx);
        UpdateLinks& links = linksOf(main);
        links.isInternetConnected = [] { return true; };
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* update = child<QPushButton>(main, "Command17");
        QVERIFY(update->isEnabled());
        // An open panel stays open behind the update window.
        child<QPushButton>(main, "Command9")->click();
        QVERIFY(child(main, "Frame8")->isVisible());

        bool sawWindow = false, modal = false;
        // Runs inside the update window's modal loop, since update->click() returns only when that
        // window closes.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<UpdateCheckWindow*>(QApplication::activeModalWidget());
            sawWindow = w != nullptr;
            if (!w)
                return;
            modal = w->isModal();
            // Position and size are given in twips and converted by twips().
            QCOMPARE(w->pos(), QPoint(twips(4085), twips(2745)));
            QCOMPARE(w->size(), QSize(twips(4995), twips(3210)));
            QCOMPARE(child<QLabel>(*w, "Label1")->text(), QStringLiteral("Talvex V: 2.11"));
            QCOMPARE(child<QLabel>(*w, "SkinLabel1")->text(),
                     QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد"));
            QCOMPARE(child<QPushButton>(*w, "Command1")->text(), QStringLiteral("بررسي آپديت جديد"));
            QCOMPARE(child<QPushButton>(*w, "Command2")->text(), QStringLiteral("خروج"));
            snapshot(*w, QStringLiteral("update-check"));
            // The fixture's default body "212" is newer than 2.11, so this click leads to the
            // hand-over.
            child<QPushButton>(*w, "Command1")->click();
        });
        update->click();
        QVERIFY(sawWindow);
        QVERIFY(modal);
        QVERIFY(child(main, "Frame8")->isVisible());
        // Once the update window has gone, the download window is open and not modal.
        QPointer<DownloadWindow> download = openDownloadWindow();
        QVERIFY(download);
        QVERIFY(!download->isModal());
        // The main window is disabled later, through the event loop, so the test polls for it.
        QTRY_VERIFY_WITH_TIMEOUT(!main.isEnabled(), kLoadedWaitMs);
        download->close();
        QTRY_VERIFY_WITH_TIMEOUT(download.isNull(), kLoadedWaitMs); // deleted on close
        QVERIFY(main.isEnabled());
        main.setHandOverFlag(QStringLiteral("1"));
    }

    void exitButtonCloses()
    {
        Fixture f;
        // Skin 48 is read at the load below and shows only in the snapshot.
        f.setSkin("48");
        QWidget main;
        UpdateCheckWindow w(networkHost(f.ctx), &main);
        w.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        snapshot(w, QStringLiteral("update-check-skin48"));
        child<QPushButton>(w, "Command2")->click();
        QVERIFY(!w.isVisible());
        // The exit button closes the window without any request being sent.
        QCOMPARE(f.versionRequests(), 0);
    }

    // No connection reported, or no update server set: nothing is sent.
    void nothingSent_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("updateServer");
        QTest::addColumn<QString>("message");
        // "SERVER" becomes the loopback base, so in this row only the connection flag stops the
        // check.
        QTest::newRow("no connection") << false << "SERVER" << kNoConnection;
        QTest::newRow("no update server") << true << ""
            << QStringLiteral("بررسي آپديت انجام نشد: نشاني سرور بروزرساني در فايل hosts.ini تعيين نشده است");
        // An http address on another host is turned down with its own message before anything is
        // sent.
        QTest::newRow("plain http elsewhere") << true << "http://192.0.2.1"
            << QStringLiteral("بررسي آپديت انجام نشد: نشاني سرور بروزرساني در فايل hosts.ini با http آمده است؛ براي سرورهاي ديگر فقط https مجاز است");
    }
    void nothingSent()
    {
        QFETCH(bool, connected);
        QFETCH(QString, updateServer);
        QFETCH(QString, message);
        Fixture f;
        f.writeHosts(updateServer == u"SERVER" ? f.server.base() : updateServer, {}, {}, {});

        MainWindow main(f.ctx);
        UpdateLinks& links = linksOf(main);
        links.isInternetConnected = [connected] { return connected; };
        main.load();
        links.CheckForNewVersion();
        // No read runs: without an address or a connection none is even made.
        const auto* read = links.findChild<VersionRead*>();
        QVERIFY(!read || !read->isRunning());

        UpdateCheckWindow w(networkHost(f.ctx), &main);
        w.isInternetConnected = [connected] { return connected; };
        w.load();
        w.show();
        QStringList captions;
        // Titles are recorded from here on, so even a brief "Please wait..." would be caught.
        connect(&w, &QWidget::windowTitleChanged, &w, [&](const QString& t) { captions << t; });
        child<QPushButton>(w, "Command1")->click();
        QCOMPARE(f.prompts.shown.size(), 1);
        QCOMPARE(f.prompts.shown[0].text, message);
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("پيام"));
        // The icon is compared only for the no-connection box.
        if (!connected)
            QCOMPARE(f.prompts.shown[0].icon, talvex::Prompts::Icon::Information);
        QVERIFY(!captions.contains(QStringLiteral("Please wait...")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Talvex V: 2.11"));
        QVERIFY(child<QPushButton>(w, "Command1")->isEnabled());
        QVERIFY(!QApplication::overrideCursor());

        // Gives any stray request time to arrive before the server's count is read.
        QTest::qWait(100);
        QCOMPARE(f.server.requests.size(), 0);
        QVERIFY(!child<QFrame>(main, "Frame2")->isVisible());
        main.setHandOverFlag(QStringLiteral("1"));
    }

    void closingWhileReadingDropsTheAnswer()
    {
        Fixture f;
        // The answer comes 300 ms after the request, which leaves room to close the window first.
        f.kind = QStringLiteral("late");
        QWidget main;
        UpdateCheckWindow w(networkHost(f.ctx), &main);
        w.isInternetConnected = [] { return true; };
        w.load();
        w.show();
        QSignalSpy newer(&w, &UpdateCheckWindow::newerVersionFound);
        // Closed as the request reaches the server, before any answer.
        bool cursorBack = false;
        // Closes the window inside the server's callback, so the close happens while the read is
        // open, and records whether closing removed the wait cursor.
        f.onRequest = [&] {
            w.close();
            cursorBack = !QApplication::overrideCursor();
        };
        child<QPushButton>(w, "Command1")->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.versionRequests(), 1, kLoadedWaitMs);
        QVERIFY(cursorBack);
        QTest::qWait(600); // the answer comes 300 ms after the request
        // The late answer is dropped: no newer signal and no box.
        QCOMPARE(newer.size(), 0);
        QCOMPARE(f.prompts.shown.size(), 0);
    }

    // Without the network library beside the program: the start-up check
    // sends nothing and says nothing, as without a connection; the update
    // button and the download button say why and open no window.
    void withoutTheNetworkLibrary_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("update button") << "Command17";
        QTest::newRow("download button") << "Command18";
    }
    void withoutTheNetworkLibrary()
    {
        QFETCH(QString, button);
        // Clears the linked network parts and names a library file that does not exist, so
        // networkParts fails and fills in why.
        useNetworkParts(nullptr);
        setNetworkLibraryFileName(QStringLiteral("libtalvex-network-absent.so"));
        // Restores the file name and the linked parts when this test leaves, even through a failed
        // QVERIFY, so later tests still have the network code.
        const auto restore = qScopeGuard([] {
            setNetworkLibraryFileName({});
            useNetworkParts(&linkedNetworkParts());
        });
        QString why;
        QVERIFY(!networkParts(&why));
        QVERIFY2(why.startsWith(QStringLiteral("بخش بروزرساني نرم افزار بار نشد: ")), qPrintable(why));
        // The missing file's path, isolated so that it reads left to right
        // inside the sentence.
        const QString path = QDir::toNativeSeparators(
            QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libtalvex-network-absent.so")));
        // The path is wrapped in U+2066 and U+2069, the Unicode left-to-right isolate and
        // pop-directional-isolate marks.
        QVERIFY2(why.endsWith(QStringLiteral("\u2066") + path + QStringLiteral("\u2069")), qPrintable(why));

        Fixture f;
        MainWindow main(f.ctx);
        UpdateLinks& links = linksOf(main);
        main.load();
        main.show();
        links.CheckForNewVersion();
        QTest::qWait(200);
        QCOMPARE(f.server.requests.size(), 0);
        QCOMPARE(f.prompts.shown.size(), 0);
        // Without the network parts no VersionRead is made at all.
        QVERIFY(!links.findChild<VersionRead*>());
        QVERIFY(child<QFrame>(main, "Frame2")->isHidden());

        // The button name is converted to the const char* that child expects.
        child<QPushButton>(main, qPrintable(button))->click();
        QCOMPARE(f.prompts.shown.size(), 1);
        // The button's box repeats networkParts' reason, with the Critical icon.
        QCOMPARE(f.prompts.shown[0].text, why);
        QCOMPARE(f.prompts.shown[0].icon, talvex::Prompts::Icon::Critical);
        // No dialog is left visible, so neither the update window nor the download window opened.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY2(!(qobject_cast<QDialog*>(w) && w->isVisible()), qPrintable(w->objectName()));
        QVERIFY(main.isEnabled());
        main.setHandOverFlag(QStringLiteral("1"));
    }

    void lateAnswerAfterTheMainWindowIsGone()
    {
        Fixture f;
        // The answer comes 300 ms after the request.
        f.kind = QStringLiteral("late");
        MainWindow main(f.ctx);
        UpdateLinks& links = linksOf(main);
        links.isInternetConnected = [] { return true; };
        main.load();
        main.show();
        // Set before the close below, which happens while the request is being answered.
        main.setHandOverFlag(QStringLiteral("1"));
        // Closed as the request reaches the server, before any answer.
        f.onRequest = [&] { main.close(); };
        links.CheckForNewVersion();
        // Created right after the check, while the read exists; finished is expected to stay
        // silent.
        QSignalSpy done(links.findChild<VersionRead*>(), &VersionRead::finished);
        QTRY_COMPARE_WITH_TIMEOUT(f.versionRequests(), 1, kLoadedWaitMs);
        QTest::qWait(600); // the answer comes 300 ms after the request
        // After the close, the read never reports finished and the notice stays hidden.
        QCOMPARE(done.size(), 0);
        QVERIFY(child<QFrame>(main, "Frame2")->isHidden());
    }

    void timer3()
    {
        Fixture f;
        MainWindow main(f.ctx);
        UpdateLinks& links = linksOf(main);
        links.isInternetConnected = [] { return true; };
        QTimer* timer = child<QTimer>(main, "Timer3");
        // The timer does not run before the first load; load starts it at 10 seconds.
        QVERIFY(!timer->isActive()); // switched off until the load
        main.load();
        main.show();
        QCOMPARE(timer->interval(), 10000);
        QVERIFY(timer->isActive());
        QVERIFY(!child<QFrame>(main, "Frame2")->isVisible());
        // Let it tick at once: the tick checks and switches the timer off.
        timer->setInterval(1);
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), kLoadedWaitMs);
        // The default body "212" is newer than 2.11, so the notice shows.
        QTRY_VERIFY_WITH_TIMEOUT(child<QFrame>(main, "Frame2")->isVisible(), kLoadedWaitMs); // the server has 212
        QCOMPARE(f.versionRequests(), 1);
        QTest::qWait(50);
        // Still one request 50 ms later: the stopped timer sends no second check.
        QCOMPARE(f.versionRequests(), 1);
        snapshot(main, QStringLiteral("mainwindow-notice-links"));
        // A new load starts hidden and checks again ten seconds later.
        timer->setInterval(10000);
        // The reload hides the notice and starts the timer again.
        main.load();
        QVERIFY(!child<QFrame>(main, "Frame2")->isVisible());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 10000);
        main.setHandOverFlag(QStringLiteral("1"));
    }

    void links()
    {
        Fixture f;
        // The site has no scheme, the shop has a path, and the messenger link is a full https URL.
        f.writeHosts(f.server.base(), QStringLiteral("www.example.org"), QStringLiteral("https://shop.example.org/store"),
                     QStringLiteral("https://t.me/talvex_news"));
        UrlCatcher urls;
        MainWindow main(f.ctx);
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        auto* help = child<QToolButton>(main, "CmdHelp");
        QCOMPARE(help->text(), QStringLiteral("Help"));
        QCOMPARE(help->toolTip(), QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
        QCOMPARE(child<QPushButton>(main, "Cmandkanal")->text(), QStringLiteral("عضويت در کانال"));
        QCOMPARE(child<QPushButton>(main, "Command19")->text(), QStringLiteral("دانلود ليست نرم افزار "));
        auto* banner = child<QAbstractButton>(main, "Picture1");
        QCOMPARE(banner->toolTip(), QStringLiteral("جهت ورود به سايت کليک کنيد"));
        auto* channel = child<QLabel>(main, "SkinLabel21_10");
        QVERIFY(channel->isVisible());
        // The label ends with a blank and the handle taken from the messenger path, wrapped in
        // isolate marks so it reads left to right.
        QCOMPARE(channel->text(), QStringLiteral("جهت اطلاع از بروزرساني نرم افزارها، در کانال تلگرام ما عضو شويد") +
                                      QStringLiteral(" \u2066@talvex_news\u2069"));
        // Both geometries are given in twips.
        QCOMPARE(help->geometry(), QRect(twips(135), twips(90), twips(945), twips(675)));
        QCOMPARE(banner->geometry(), QRect(twips(1020), twips(6405), twips(6270), twips(690)));

        help->click();
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/discussions.html"))});
        urls.opened.clear();
        child<QPushButton>(main, "Command19")->click();
        // The soft-list link is built on the site in the same way.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/Soft/soft-list2.pdf"))});
        urls.opened.clear();
        child<QPushButton>(main, "Cmandkanal")->click();
        // The messenger link is opened exactly as written.
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://t.me/talvex_news"))});
        urls.opened.clear();
        QTest::mouseClick(banner, Qt::LeftButton);
        // The banner opens two addresses in this order: the site root, then the shop root. The
        // shop's /store path is dropped.
        QCOMPARE(urls.opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/")),
                                           QUrl(QStringLiteral("https://shop.example.org/"))}));
        snapshot(main, QStringLiteral("mainwindow-links"));
        f.setSkin("48");
        main.load();
        snapshot(main, QStringLiteral("mainwindow-links-skin48"));

        // Empty settings disable their links and hide the channel notice.
        f.writeHosts({}, {}, {}, {});
        main.load();
        for (const char* name : {"CmdHelp", "Cmandkanal", "Command19", "Picture1"})
            QVERIFY2(!child(main, name)->isEnabled(), name);
        QVERIFY(!channel->isVisible());
        urls.opened.clear();
        QTest::mouseClick(banner, Qt::LeftButton);
        help->click();
        QCOMPARE(urls.opened, QList<QUrl>());
        snapshot(main, QStringLiteral("mainwindow-links-empty"));

        // Only the shop set: the banner opens the shop alone.
        f.writeHosts({}, {}, QStringLiteral("shop.example.org"), {});
        main.load();
        QVERIFY(banner->isEnabled());
        QTest::mouseClick(banner, Qt::LeftButton);
        QCOMPARE(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://shop.example.org/"))});
        main.setHandOverFlag(QStringLiteral("1"));
    }
};

// Creates the application and runs every private slot of TestUpdateCheck as a test.
QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
