#include "app/gui/Main.h"
#include "app/DisplayReach.h"
#include "app/gui/StartUp.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "gui/FirstPaint.h"
#include "gui/Prompts.h"
#include "capture/ReaderProcess.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace talvex {

namespace {

// Said on standard error, in both languages, when there is no screen to
// show the program on: started from a bare terminal, over ssh without a
// forwarded display, from a closed desktop's or a stale session's
// environment, or as a service. `unanswered` names the displays that were
// named and did not answer ("DISPLAY=:79"), empty when none was named.
void sayNoDesktopSession(const QString& unanswered = QString())
{
    QString said = QStringLiteral("اين برنامه به يک نشست ميز کار (صفحه نمايش گرافيکي) نياز دارد و بدون آن اجرا نمي شود.\n");
    if (!unanswered.isEmpty())
        said += QStringLiteral("هيچ صفحه نمايشي در نشاني نام برده پاسخ نمي دهد: %1\n").arg(unanswered);
    said += QStringLiteral("آن را از درون ميز کار، با کاربري که با آن کار مي کند، اجرا کنيد.\n"
                           "Talvex needs a desktop session (a graphical display) and cannot run without one.\n");
    if (!unanswered.isEmpty())
        said += QStringLiteral("No display answers where the environment names one: %1\n").arg(unanswered);
    said += QStringLiteral("Start it from within the desktop, as the user who works with it.\n");
    std::fputs(said.toUtf8().constData(), stderr);
}

// A Wayland desktop without the toolkit's Wayland support, and no X11
// display (XWayland) named beside it.
void sayNoWaylandSupport(const QString& waylandDisplay)
{
    const QString said = QStringLiteral(
        "نشست ميز کار Wayland (WAYLAND_DISPLAY=%1) پاسخ مي دهد، اما پشتيباني Wayland برنامه (بسته qt6-wayland) نصب نشده است "
        "و هيچ صفحه نمايش X11 (متغير DISPLAY) هم نام برده نشده است.\n"
        "بسته qt6-wayland را نصب کنيد، يا برنامه را در نشستي اجرا کنيد که XWayland در آن DISPLAY را نام مي برد.\n"
        "A Wayland desktop answers (WAYLAND_DISPLAY=%1), but the program's Wayland support (the package qt6-wayland) is "
        "not installed, and no X11 display (DISPLAY) is named.\n"
        "Install qt6-wayland, or start the program where XWayland names a DISPLAY.\n")
                             .arg(waylandDisplay);
    std::fputs(said.toUtf8().constData(), stderr);
}

// The toolkit could not start though the program's surroundings let it
// try: its own account of why follows, without its advice to reinstall
// (the program is not what is missing).
void sayToolkitFailed(QString reason)
{
    reason.remove(QStringLiteral("Reinstalling the application may fix this problem."));
    QStringList lines;
    for (const QString& line : reason.split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    const QString said = QStringLiteral("ابزار گرافيکي برنامه (Qt) نتوانست آغاز به کار کند. علت آن، به گفته خودش:\n"
                                        "The program's graphical toolkit (Qt) could not start. Its reason, in its own words:\n")
        + lines.join(u'\n') + u'\n';
    std::fputs(said.toUtf8().constData(), stderr);
}

// Whether the program can look for a screen at all: a display named in the
// environment, or a platform chosen for it (offscreen, as tests and
// benchmarks run it).
bool displayNamed(int argc, char** argv)
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return false;
}

// What the toolkit says while the application object connects to the window
// system is held back: when that ends in the toolkit's fatal error, the
// program says in its own words what stands in the way, and ends; when it
// succeeds, what was held back goes out as the toolkit would have said it.
struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
};
QtMessageHandler toolkitHandler = nullptr;
std::mutex heldLock;
std::vector<HeldMessage> held;
QString platformChosen; // by -platform or QT_QPA_PLATFORM; empty: the toolkit's own pick

void passOn(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (toolkitHandler)
        toolkitHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Ends the program after the toolkit could not connect to a window system,
// in words that say why: no display answers, Wayland without its support
// here, or the toolkit itself failed (with its reason).
[[noreturn]] void endForNoWindowSystem(const QString& fatalText)
{
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    bool triesX11 = platformChosen.isEmpty();
    bool triesWayland = platformChosen.isEmpty();
    bool other = false;
    for (const QString& name : platformChosen.split(u';', Qt::SkipEmptyParts)) {
        if (name == u"xcb")
            triesX11 = true;
        else if (name.startsWith(u"wayland"))
            triesWayland = true;
        else
            other = true;
    }
    if (other) {
        // A platform that needs no display named (eglfs, vnc, offscreen).
        sayToolkitFailed(fatalText);
    } else {
        QStringList unanswered;
        bool answers = false;
        bool waylandOnly = false;
        if (triesX11 && !x11.isEmpty()) {
            if (display::x11Answers(x11))
                answers = true;
            else
                unanswered << QStringLiteral("DISPLAY=") + QString::fromLocal8Bit(x11);
        }
        if (triesWayland && !wayland.isEmpty()) {
            if (display::waylandAnswers(wayland, qgetenv("XDG_RUNTIME_DIR"))) {
                waylandOnly = !answers;
                answers = true;
            } else {
                unanswered << QStringLiteral("WAYLAND_DISPLAY=") + QString::fromLocal8Bit(wayland);
            }
        }
        if (!answers)
            sayNoDesktopSession(unanswered.join(QStringLiteral(", ")));
        else if (waylandOnly && !display::waylandPluginInstalled())
            sayNoWaylandSupport(QString::fromLocal8Bit(wayland));
        else
            sayToolkitFailed(fatalText);
    }
    std::fflush(stderr);
    std::_Exit(1);
}

void holdWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        QString reason;
        {
            const std::lock_guard<std::mutex> guard(heldLock);
            for (const HeldMessage& m : held)
                if (m.type != QtDebugMsg)
                    reason += m.text + u'\n';
        }
        endForNoWindowSystem(reason + text);
    }
    const std::lock_guard<std::mutex> guard(heldLock);
    held.push_back({type, context.file, context.function, context.category, context.line, text});
}

// The messages held back while the window system connected, said now that
// it has.
void passOnHeld()
{
    std::vector<HeldMessage> messages;
    {
        const std::lock_guard<std::mutex> guard(heldLock);
        messages.swap(held);
    }
    for (const HeldMessage& m : messages) {
        const QMessageLogContext context(m.file.isNull() ? nullptr : m.file.constData(), m.line,
                                         m.function.isNull() ? nullptr : m.function.constData(),
                                         m.category.isNull() ? nullptr : m.category.constData());
        passOn(m.type, context, m.text);
    }
}

} // namespace

int Main(int argc, char** argv)
{
    if (!displayNamed(argc, argv)) {
        sayNoDesktopSession();
        return 1;
    }
    // While the window system connects, a second thread reads the font
    // configuration and loads the database driver's library, which the first
    // text and the first open then find ready. It makes no Qt call at all:
    // some of Qt's registries are not safe from two threads while the
    // application object is being made.
    std::thread early([driver = QFile::encodeName(Database::driverFile())] {
        readFontConfigurationAhead();
        Database::loadDriver(driver);
    });
    platformChosen = display::chosenPlatform(argc, argv);
    toolkitHandler = qInstallMessageHandler(holdWhileConnecting);
    QApplication app(argc, argv);
    qInstallMessageHandler(toolkitHandler);
    passOnHeld();
    early.join();
    QApplication::setApplicationName(QStringLiteral("Talvex"));
    setUpApplicationLook();
    GuiPrompts prompts;

    // No spreadsheet or word-processor automation object is made here: the
    // workbook readers and the document writers stand in their place, so there
    // is nothing at start-up whose failure could end the program.
    // Private folders of file reads that a killed run of the program left
    // in the temporary folder (with copies of the subjects' files) go now;
    // a running copy's own are locked and stay.
    reader::removeAbandonedFolders(QDir::tempPath());
    DataFolder folder(DataFolder::defaultRoot());
    // Held until the program ends, however it ends.
    const DataFolderLock lock(folder.root());
    Databases dbs;
    if (!openDataFolder(folder, lock, dbs, prompts))
        return 1;
    AppContext ctx(folder, dbs, prompts);
    MainWindow* main = showMainWindow(ctx);
    if (qEnvironmentVariableIsSet("TALVEX_EXIT_AT_FIRST_PAINT"))
        main->installEventFilter(new ExitAtFirstPaint(main));
    const int rc = app.exec();
    dbs.closeAll();
    return rc;
}

} // namespace talvex
