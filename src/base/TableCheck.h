#pragma once
#include "base/Database.h"
#include "base/Result.h"
#include "base/Schema.h"

#include <QStringList>
#include <vector>

namespace talvex {

// Checks, at the moment of asking, that an open database's file is still in
// place and holds the named tables with their columns (the layouts of
// `layouts`). A window that works on these tables asks this before it opens,
// so a file or table lost since start-up is reported instead of failing later.
Result checkTables(const Database& db, const std::vector<schema::Table>& layouts, const QStringList& names);

} // namespace talvex
