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

#include <thread>

namespace talvex {

int Main(int argc, char** argv)
{
    // While the window system connects, a second thread reads the font
    // configuration and loads the database driver's library, which the first
    // text and the first open then find ready. It makes no Qt call at all:
    // some of Qt's registries are not safe from two threads while the
    // application object is being made.
    std::thread early([driver = QFile::encodeName(Database::driverFile())] {
        readFontConfigurationAhead();
        Database::loadDriver(driver);
    });
    QApplication app(argc, argv);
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
