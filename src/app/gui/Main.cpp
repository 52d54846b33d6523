#include "app/gui/Main.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "capture/ReaderProcess.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QTimer>

#include <chrono>
#include <cstdio>

namespace talvex {

namespace {

// For the start-up benchmark alone (TALVEX_EXIT_AT_FIRST_PAINT set): once
// the main window's first paint has been handed to the screen, prints the
// monotonic clock in nanoseconds ("first-paint N") and ends the program.
class ExitAtFirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this paint and its flush, in the next turn of the loop.
            QTimer::singleShot(0, this, [] {
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count();
                std::printf("first-paint %lld\n", static_cast<long long>(ns));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};

} // namespace

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvex"));
    setUpApplicationLook();
    GuiPrompts prompts;

    // No spreadsheet or word-processor automation object is made here: the
    // workbook readers and the document writers stand in their place, so there
    // is nothing at start-up whose failure could end the program.
    // Private folders of file reads that a killed run of the program left
    // in the temporary folder (with copies of the subjects' files) go now.
    reader::removeAbandonedFolders(QDir::tempPath());
    DataFolder folder(DataFolder::defaultRoot());
    Databases dbs;
    Result r = folder.prepare();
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
