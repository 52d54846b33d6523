#pragma once
#include "base/DataFolder.h"
#include "base/SettingsStore.h"
#include "base/SubjectStore.h"

#include <QCoreApplication>
#include <functional>

namespace talvex {

class Prompts;

// What every window is handed: the data folder, its open databases, the
// stores on them and the box seam.
struct AppContext {
    DataFolder folder;
    Databases& dbs;
    Prompts& prompts;
    SubjectStore subjects;
    SettingsStore settings;
    // Ends the program: the application's normal end, after which the
    // databases are closed. Tests put a recorder in its place.
    std::function<void()> endProgram = [] { QCoreApplication::quit(); };

    AppContext(DataFolder f, Databases& d, Prompts& p)
        : folder(std::move(f)), dbs(d), prompts(p), subjects(*d.main), settings(*d.settings) {}
};

} // namespace talvex
