/*
 * Loads libzip at run time on first request and keeps a table of its function pointers in one
 * process-wide State guarded by a mutex. zipLibrary loads once and returns a pointer into the
 * current Loaded. setZipLibraryFileName moves that Loaded into forgotten, so pointers already
 * handed out stay valid and the next call loads afresh. A failed load is also kept, so later calls
 * return null with the same reason without retrying.
 */
#include "base/ZipLibrary.h"
#include "base/ZipSoname.h"

#include <QLibrary>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace talvex {

namespace {

struct Loaded {
    ZipLibrary table;
    // Set only after every entry point has resolved.
    bool complete = false;
    QString why;
};

struct State {
    std::mutex mutex;
    QString fileName; // empty: the libzip the program was built against
    std::unique_ptr<Loaded> current;
    // Tables handed out before a test changed the file name; kept so that a
    // pointer to one never dangles.
    std::vector<std::unique_ptr<Loaded>> forgotten;
};

State& state()
{
    // A function-local static is constructed once, even when first called from several threads.
    static State s;
    return s;
}

std::unique_ptr<Loaded> load(const QString& fileName)
{
    auto loaded = std::make_unique<Loaded>();
    const QString lead = QStringLiteral("کتابخانه ZIP (libzip) بار نشد: ");
    QLibrary library;
    library.setFileName(fileName.isEmpty() ? QStringLiteral(TALVEX_LIBZIP_SONAME) : fileName);
    // The library stays loaded after the QLibrary goes: nothing unloads it.
    if (!library.load()) {
        loaded->why = lead + library.errorString();
        return loaded;
    }
    ZipLibrary table;
    QStringList missing;
// Each use casts the resolved symbol to that function's declared type and records the name if it
// is null, so all missing names are reported together.
#define TALVEX_ZIP_RESOLVE(name)                                                                               \
    table.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                                  \
    if (!table.name)                                                                                           \
        missing.append(QStringLiteral(#name));
    TALVEX_ZIP_ENTRY_POINTS(TALVEX_ZIP_RESOLVE)
#undef TALVEX_ZIP_RESOLVE
    if (!missing.isEmpty()) {
        loaded->why = lead + QStringLiteral("%1 lacks %2").arg(library.fileName(), missing.join(QStringLiteral(", ")));
        return loaded;
    }
    // The table is copied in only when complete, so callers never see a partly filled one.
    loaded->table = table;
    loaded->complete = true;
    return loaded;
}

} // namespace

const ZipLibrary* zipLibrary(QString* why)
{
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.current)
        s.current = load(s.fileName);
    if (!s.current->complete) {
        if (why)
            *why = s.current->why;
        return nullptr;
    }
    return &s.current->table;
}

void setZipLibraryFileName(const QString& fileName)
{
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.fileName = fileName;
    // Nothing has been handed out when current is empty, so there is nothing to keep.
    if (s.current)
        s.forgotten.push_back(std::move(s.current));
}

} // namespace talvex
