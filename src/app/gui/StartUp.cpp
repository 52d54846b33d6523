#include "app/gui/StartUp.h"
#include "base/DataFolder.h"
#include "gui/Prompts.h"

#include <QDir>

namespace talvex {

bool openDataFolder(DataFolder& folder, const DataFolderLock& lock, Databases& dbs, Prompts& prompts)
{
    if (lock.state() == DataFolderLock::State::HeldElsewhere) {
        prompts.message(nullptr, {QStringLiteral("برنامه هم اکنون در حال اجرا است و با اين پوشه داده ها کار مي کند:\n%1\n"
                                                 "از پنجره برنامه که باز است استفاده کنيد.")
                                      .arg(QDir::toNativeSeparators(folder.root())),
                                  Prompts::appTitle(), Prompts::Icon::Information, true});
        return false;
    }
    Result r = folder.prepare();
    if (r.has_value())
        r = dbs.openAll(folder);
    if (!r.has_value()) {
        prompts.message(nullptr, {r.error(), QStringLiteral("Error"), Prompts::Icon::Critical, true});
        dbs.closeAll();
        return false;
    }
    // A folder that can be read but not written (a read-only disk, say)
    // is said once, with its reason, and then used for reading.
    if (const QString refusal = folder.writeRefusal(); !refusal.isEmpty())
        prompts.message(nullptr, {refusal, QStringLiteral("توجه"), Prompts::Icon::Warning, true});
    return true;
}

} // namespace talvex
