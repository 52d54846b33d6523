// The network library as the program loads it: from the folder of the
// running executable, checked against the identity recorded when it was
// built, with nothing handed over and none of the network code linked into
// this test, through the plain interface alone.
#include "NetworkLibraryIdentity.h"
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
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInformation>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QtTest>

#include <optional>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace talvex;
using talvex::test::LoopbackServer;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;
using talvex::test::ServerAnswer;
using talvex::test::ServerRequest;

namespace {

// How long a test waits for what a loopback exchange brings: ample for a
// loaded machine; every wait returns as soon as its condition holds.
constexpr int kLoadedWaitMs = 120000;


// Whether a file of this name is mapped into this process.
bool mapped(const QString& fileName)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("/proc/self/maps");
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.endsWith('/' + QFile::encodeName(fileName)))
            return true;
    return false;
}

// The library's own file name, and where the program (this test) finds it.
QString libraryName()
{
    return QFileInfo(QStringLiteral(TALVEX_NETWORK_LIBRARY)).fileName();
}
QString besideUs(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

bool libraryMapped()
{
    return mapped(libraryName());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// While it lives, this thread reads files as their permissions say, root
// too: the two capabilities that let root read any file leave its effective
// set (they stay permitted, and come back at the end).
class ReadAsPermitted {
public:
    ReadAsPermitted()
    {
        if (syscall(SYS_capget, &m_head, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_ok = syscall(SYS_capset, &m_head, lowered) == 0;
    }
    ~ReadAsPermitted()
    {
        if (m_ok)
            syscall(SYS_capset, &m_head, m_saved);
    }
    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// Should a load wait on a FIFO, a writer comes after a while and lets it go
// on, so that the test fails instead of hanging; whether it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(const QString& fifo, int afterMs)
        : m_thread([this, path = QFile::encodeName(fifo), afterMs] {
              std::unique_lock lock(m_mutex);
              if (m_wake.wait_for(lock, std::chrono::milliseconds(afterMs), [this] { return m_done; }))
                  return;
              m_fired = true;
              const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~FifoWatchdog() { stop(); }
    // Whether it had to let a waiting open go on.
    bool stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_fired;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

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

    // Only the library built with this program is loaded: a missing one, one
    // cut short (an interrupted update, a full disk), one with a byte changed
    // or added, one of another build, and any at all when no identity was
    // recorded, are never mapped; nor is a name that is there but no library
    // to read (unreadable, a FIFO, a folder, a device), each told by its own
    // reason, and a FIFO never waited on. The start-up check then sends
    // nothing and says nothing; the update and download buttons say why.
    void refusesAnyOtherLibrary_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString notFound = QStringLiteral("فايل پيدا نشد: ");
        const QString notOurs = QStringLiteral("فايل ناقص، تغيير يافته يا از نسخه ديگري از برنامه است: ");
        QTest::newRow("missing") << "missing" << notFound;
        QTest::newRow("cut to half") << "cut" << notOurs;
        QTest::newRow("a byte changed") << "changed" << notOurs;
        QTest::newRow("a byte added") << "added" << notOurs;
        QTest::newRow("another build") << "foreign" << notOurs;
        QTest::newRow("no identity recorded") << "no identity" << notOurs;
        QTest::newRow("a link to nothing") << "dangling link" << notFound;
        QTest::newRow("unreadable") << "unreadable"
                                    << QStringLiteral("اجازه نوشتن در اين محل يا خواندن اين فايل داده نشده است: ");
        QTest::newRow("a FIFO") << "fifo" << QStringLiteral("اين نام يک لوله (FIFO) است، نه فايل: ");
        QTest::newRow("a folder") << "folder" << QStringLiteral("اين نام يک پوشه است، نه فايل: ");
        QTest::newRow("a link to /dev/zero") << "device link" << QStringLiteral("اين نام يک دستگاه است، نه فايل: ");
    }
    void refusesAnyOtherLibrary()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QVERIFY(!libraryMapped());
        const QByteArray ours = readAll(besideUs(libraryName()));
        QString name = QStringLiteral("libtalvex-network-%1.so").arg(QString(kind).replace(u' ', u'-'));
        if (kind == u"cut")
            writeAll(besideUs(name), ours.left(ours.size() / 2));
        if (kind == u"changed") {
            QByteArray bytes = ours;
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
            writeAll(besideUs(name), bytes);
        }
        if (kind == u"added")
            writeAll(besideUs(name), ours + '\0');
        if (kind == u"foreign")
            name = QStringLiteral(TALVEX_FOREIGN_LIBRARY);
        if (kind == u"no identity")
            name = libraryName();
        if (kind == u"dangling link")
            QVERIFY(QFile::link(besideUs(QStringLiteral("no-such-library.so")), besideUs(name)));
        if (kind == u"device link")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), besideUs(name)));
        if (kind == u"unreadable") {
            writeAll(besideUs(name), ours);
            QVERIFY(QFile::setPermissions(besideUs(name), QFileDevice::WriteOwner));
        }
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(besideUs(name)).constData(), 0600), 0);
        if (kind == u"folder")
            QVERIFY(QDir().mkdir(besideUs(name)));
        const auto restore = qScopeGuard([&] {
            setNetworkLibraryFileName({});
            expectNetworkLibrary(builtNetworkLibrary());
            if (name.startsWith(QStringLiteral("libtalvex-network-")) && name != QStringLiteral(TALVEX_FOREIGN_LIBRARY)) {
                QFile::remove(besideUs(name));
                QDir().rmdir(besideUs(name));
            }
        });
        // Root reads a file whatever its permissions unless it is made not to.
        std::optional<ReadAsPermitted> asPermitted;
        if (kind == u"unreadable") {
            asPermitted.emplace();
            QFile probe(besideUs(name));
            QVERIFY2(!probe.open(QIODevice::ReadOnly), "the unreadable library could be read");
        }
        // A load that waited on the FIFO would be let go after a while.
        std::optional<FifoWatchdog> watchdog;
        if (kind == u"fifo")
            watchdog.emplace(besideUs(name), 60000);
        expectNetworkLibrary(kind == u"no identity" ? NetworkLibraryIdentity{} : builtNetworkLibrary());
        setNetworkLibraryFileName(name);

        QString why;
        QVERIFY(!networkParts(&why));
        const QString path = QStringLiteral("\u2066") + QDir::toNativeSeparators(besideUs(name)) + QStringLiteral("\u2069");
        QCOMPARE(why, QStringLiteral("بخش بروزرساني نرم افزار بار نشد: ") + reason + path);
        QVERIFY(!mapped(name));
        QVERIFY(!libraryMapped());

        // Through the main window: the start-up check is silent and sends
        // nothing; each update button says why and opens no window.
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
        main.load();
        main.show();
        links->CheckForNewVersion();
        QTest::qWait(100);
        QCOMPARE(server.requests.size(), 0);
        QCOMPARE(prompts.shown.size(), 0);
        QVERIFY(main.findChild<QFrame*>(QStringLiteral("Frame2"))->isHidden());
        for (const char* button : {"Command17", "Command18"}) {
            prompts.clear();
            main.findChild<QPushButton*>(QLatin1String(button))->click();
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].text, why);
            QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Critical);
        }
        QVERIFY(!mapped(name));
        QVERIFY(!libraryMapped());
        main.setHandOverFlag(QStringLiteral("1"));
        if (watchdog)
            QVERIFY2(!watchdog->stop(), "the load waited on the FIFO");
    }

    void loadsFromTheProgramsFolder()
    {
        expectNetworkLibrary(builtNetworkLibrary());
        QString why;
        const NetworkParts* parts = networkParts(&why);
        QVERIFY2(parts, qPrintable(why));
        QVERIFY(why.isEmpty());
        QVERIFY(libraryMapped());
        // Loaded once: the same parts again.
        QCOMPARE(networkParts(), parts);
        // The library asks the system, as this test does here: connected
        // unless the system reports no connection at all (or cannot tell).
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        const QNetworkInformation* info = QNetworkInformation::instance();
        const bool connected = !info || info->reachability() != QNetworkInformation::Reachability::Disconnected;
        QCOMPARE(parts->isInternetConnected(), connected);
        QCOMPARE(partsSayConnected(), connected);
    }

    // The library carries none of the program's state (the databases and
    // their connection names, the data folder, the stores): of the program's
    // own libraries, only the few stateless window and address tools the
    // network windows use were linked into it. The libraries' compiled-in
    // resources (fixed, read-only data, no state) are left out of the count:
    // Qt 6.8 puts them into the libraries as members, where Qt 6.4 links
    // them as objects of their own, so the same library reads the same on
    // both.
    void carriesNoProgramState()
    {
        QFile map(QStringLiteral(TALVEX_NETWORK_MAP));
        QVERIFY2(map.open(QIODevice::ReadOnly), TALVEX_NETWORK_MAP);
        const QString text = QString::fromUtf8(map.readAll());
        static const QRegularExpression member(QStringLiteral("libtalvex_(core|gui|seed)\\.a\\(([^)]+)\\)"));
        static const QRegularExpression resource(QStringLiteral("^qrc_.*\\.cpp\\.o$"));
        QSet<QString> taken;
        for (const QRegularExpressionMatch& m : member.globalMatch(text))
            if (!resource.match(m.captured(2)).hasMatch())
                taken << m.captured(1) + u'/' + m.captured(2);
        const QSet<QString> tools{
            QStringLiteral("core/HostSettings.cpp.o"), QStringLiteral("core/ServiceAddress.cpp.o"),
            QStringLiteral("core/VersionNumber.cpp.o"), QStringLiteral("gui/Accessibility.cpp.o"),
            QStringLiteral("gui/Skins.cpp.o"),          QStringLiteral("gui/TextFit.cpp.o"),
            QStringLiteral("gui/Twips.cpp.o")};
        QVERIFY(!taken.isEmpty());
        const QSet<QString> more = taken - tools;
        QVERIFY2(more.isEmpty(), qPrintable(QStringList(more.values()).join(u' ')));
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
            read->setDeadline(60000);
            QVERIFY(!read->start(QStringLiteral("http://192.0.2.1/v.txt"))); // plain http elsewhere
            QVERIFY(read->start(server.url(QStringLiteral("/v.txt"))));
            QTRY_COMPARE_WITH_TIMEOUT(answers.size(), 1, kLoadedWaitMs);
            QVERIFY(answers[0]);
            QCOMPARE(*answers[0], 212.0);

            // Aborted as the request reaches the server, which then answers
            // at once: nothing more is reported.
            server.answer = [&read](const ServerRequest&) {
                read->abort();
                return ServerAnswer::http(200, "OK", "213");
            };
            QVERIFY(read->start(server.url(QStringLiteral("/v.txt"))));
            QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, kLoadedWaitMs);
            QTest::qWait(300);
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
        links->setVersionDeadline(60000);
        main.load();
        main.show();
        auto* notice = main.findChild<QFrame*>(QStringLiteral("Frame2"));
        QVERIFY(notice);
        QVERIFY(notice->isHidden());
        links->CheckForNewVersion();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), kLoadedWaitMs);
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
        NetworkHost host = networkHost(ctx);
        host.endProgram = [&ended] { ++ended; };
        QPointer<QDialog> download = parts->newDownloadWindow(host, &main);
        QVERIFY(download);
        QVERIFY(download->inherits("talvex::DownloadWindow"));
        QCOMPARE(download->findChild<QLineEdit*>(QStringLiteral("Text"))->text(),
                 QStringLiteral("https://example.org/Soft/TalvexL/setup-TalvexL.exe"));
        download->show();
        QVERIFY(QTest::qWaitForWindowExposed(download.data()));
        if (const QByteArray dir = qgetenv("TALVEX_SNAPSHOTS"); !dir.isEmpty())
            download->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/module-download.png"));
        // Closed, it goes by itself.
        download->close();
        QTRY_VERIFY_WITH_TIMEOUT(download.isNull(), kLoadedWaitMs);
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
        parts->runUpdateWindow(networkHost(ctx), &main, {[&asked] { ++asked; return false; }, 2, 11, 400},
                               [&newer] { newer = true; });
        QCOMPARE(asked, 1);
        QVERIFY(!newer);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد "));
    }
};

QTEST_MAIN(TestNetworkModule)
#include "tst_network_module.moc"
