#pragma once
#include "base/DataFolder.h"
#include "base/LookupQueries.h"
#include "base/SettingsStore.h"
#include "base/SubjectStore.h"

#include <QCoreApplication>
#include <functional>

namespace talvex {

class Prompts;

// What every window is handed: the data folder, its open databases, the
// stores and queries on them and the box seam.
struct AppContext {
    DataFolder folder;
    Databases& dbs;
    Prompts& prompts;
    SubjectStore subjects;
    SettingsStore settings;
    LookupQueries lookup;
    // Ends the program: the application's event loop returns, and the
    // databases are closed after it. No window receives a closing event
    // (quit() would close every window first, and some closes hand over to
    // another window). Tests put a recorder in its place.
    std::function<void()> endProgram = [] { QCoreApplication::exit(0); };

    AppContext(DataFolder f, Databases& d, Prompts& p)
        : folder(std::move(f)), dbs(d), prompts(p), subjects(*d.main), settings(*d.settings), lookup(*d.main) {}
};

} // namespace talvex
