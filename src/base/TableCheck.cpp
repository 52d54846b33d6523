/*
 * Checks that a database file still exists and its connection is open. It then checks that each
 * named table exists and holds every column of the layouts carrying the same name. The first
 * problem found returns a failure naming the file, and also the table or column involved.
 */
#include "base/TableCheck.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlRecord>

namespace talvex {

Result checkTables(const Database& db, const std::vector<schema::Table>& layouts, const QStringList& names)
{
    const QString file = db.fileName();
    if (!QFileInfo::exists(db.path()))
        return failure(QStringLiteral("فايل %1 پيدا نشد").arg(file));
    QSqlDatabase d = db.db();
    if (!d.isOpen())
        return failure(QStringLiteral("فايل %1 قابل استفاده نيست").arg(file));
    for (const QString& name : names) {
        const QSqlRecord rec = d.record(name);
        // An empty record stands for a missing table.
        if (rec.isEmpty())
            return failure(QStringLiteral("فايل %1 قابل استفاده نيست: جدول %2 ندارد").arg(file, name));
        // A name with no matching layout only has to exist.
        for (const schema::Table& t : layouts) {
            if (t.name != name)
                continue;
            for (const QString& c : t.columns)
                if (rec.indexOf(c) < 0)
                    return failure(
                        QStringLiteral("فايل %1 قابل استفاده نيست: ستون %2 در جدول %3 نيست").arg(file, c, name));
        }
    }
    return Result::success();
}

} // namespace talvex
