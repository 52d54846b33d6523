#pragma once
#include "base/DataFolder.h"
#include "base/LookupQueries.h"
#include "base/SettingsStore.h"
#include "base/SubjectStore.h"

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

    AppContext(DataFolder f, Databases& d, Prompts& p)
        : folder(std::move(f)), dbs(d), prompts(p), subjects(*d.main), settings(*d.settings), lookup(*d.main) {}
};

} // namespace talvex
