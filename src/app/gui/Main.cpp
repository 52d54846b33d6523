#include "app/gui/Main.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "gui/FirstPaint.h"
#include "gui/Prompts.h"
#include "capture/ReaderProcess.h"

#include <QApplication>
#include <QDir>

#include <thread>

namespace talvex {

int Main(int argc, char** argv)
{
    // Jobs that share nothing with the window system run on a second thread
    // while it connects: the font configuration is read, the database
    // driver's library is loaded, the private folders that a killed earlier
    // run of file reads left in the temporary folder (with copies of the
    // subjects' files) are removed, and so are the temporary files of
    // interrupted writes in the data folder.
    DataFolder folder(DataFolder::defaultRoot());
    Result cleared;
    std::thread early([&folder, &cleared, driver = Database::driverFile(), temp = QDir::tempPath()] {
        readFontConfigurationAhead();
        Database::loadDriver(driver);
        reader::removeAbandonedFolders(temp);
        cleared = folder.clearLeftovers();
    });
    QApplication app(argc, argv);
    early.join();
    QApplication::setApplicationName(QStringLiteral("Talvex"));
    setUpApplicationLook();
    GuiPrompts prompts;

    // No spreadsheet or word-processor automation object is made here: the
    // workbook readers and the document writers stand in their place, so there
    // is nothing at start-up whose failure could end the program.
    Databases dbs;
    Result r = cleared;
    if (r.has_value())
        r = folder.prepare();
    if (r.has_value())
        r = dbs.openAll(folder);
    if (!r.has_value()) {
        prompts.message(nullptr, {r.error(), QStringLiteral("Error"), Prompts::Icon::Critical, true});
        dbs.closeAll();
        return 1;
    }
    AppContext ctx(folder, dbs, prompts);
    MainWindow* main = showMainWindow(ctx);
    if (qEnvironmentVariableIsSet("TALVEX_EXIT_AT_FIRST_PAINT"))
        main->installEventFilter(new ExitAtFirstPaint(main));
    const int rc = app.exec();
    dbs.closeAll();
    return rc;
}

} // namespace talvex
