#include "app/gui/Main.h"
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
#include <thread>

namespace talvex {

namespace {

// Said on standard error, in both languages, when there is no screen to
// show the program on: started from a bare terminal, over ssh without a
// forwarded display, or as a service.
void sayNoDesktopSession()
{
    std::fputs("اين برنامه به يک نشست ميز کار (صفحه نمايش گرافيکي) نياز دارد و بدون آن اجرا نمي شود.\n"
               "آن را از درون ميز کار، با کاربري که با آن کار مي کند، اجرا کنيد.\n"
               "Talvex needs a desktop session (a graphical display) and cannot run without one.\n"
               "Start it from within the desktop, as the user who works with it.\n",
               stderr);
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

// While the application object connects to the window system, a display
// that is named but cannot be reached ends the program in the toolkit's
// own words (and a core dump); it ends here instead, said as above.
QtMessageHandler toolkitHandler = nullptr;
void endIfNoWindowSystem(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // Ours first, the toolkit's (which plugins it tried) after it.
    if (type == QtFatalMsg)
        sayNoDesktopSession();
    if (toolkitHandler)
        toolkitHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    if (type == QtFatalMsg) {
        std::fflush(stderr);
        std::_Exit(1);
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
    toolkitHandler = qInstallMessageHandler(endIfNoWindowSystem);
    QApplication app(argc, argv);
    qInstallMessageHandler(toolkitHandler);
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
