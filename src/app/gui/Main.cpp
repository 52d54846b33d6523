#include "app/gui/Main.h"
#include "app/gui/AppContext.h"
#include "app/gui/Helpers.h"
#include "app/gui/Prompts.h"

#include <QApplication>
#include <QLabel>

namespace talvex {

int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Talvex"));
    setUpApplicationLook();
    GuiPrompts prompts;

    DataFolder folder(DataFolder::defaultRoot());
    Databases dbs;
    Result r = folder.prepare();
    if (r.ok)
        r = dbs.openAll(folder);
    if (!r.ok) {
        prompts.message(nullptr, {r.error, QStringLiteral("Error"), Prompts::Icon::Critical, true});
        return 1;
    }
    AppContext ctx(folder, dbs, prompts);
    QLabel placeholder(QStringLiteral("Talvex"));
    placeholder.show();
    const int rc = app.exec();
    dbs.closeAll();
    return rc;
}

} // namespace talvex
