/*
 * Reads and rewrites the single settings row of Theme. kCols and fields() are parallel: column i
 * is stored in field i, so both must keep the same order and the same count of ten. load and save
 * both take the row with the lowest rowid.
 */
#include "base/SettingsStore.h"

#include <QSqlError>
#include <QSqlQuery>

namespace talvex {

namespace {
const QStringList kCols{"Name", "Adress", "T1", "T2", "T3", "T4", "T5", "T6", "T11", "Check1"};

std::array<QString*, 10> fields(ClinicSettings& s)
{
    return {&s.name, &s.address, &s.contacts[0], &s.contacts[1], &s.contacts[2], &s.contacts[3], &s.contacts[4], &s.contacts[5], &s.subjectCodeTerm, &s.logoFlag};
}
} // namespace

Expected<ClinicSettings> SettingsStore::load() const
{
    ClinicSettings s;
    QSqlQuery q(m_db.db());
    QStringList cols;
    for (const QString& c : kCols)
        cols << u'"' + c + u'"';
    if (!q.exec(QStringLiteral("SELECT %1 FROM \"Theme\" ORDER BY rowid LIMIT 1").arg(cols.join(", "))))
        return failure(m_db.errorText(q.lastError()));
    if (q.next()) {
        auto f = fields(s);
        // With no row, this loop is skipped and every field stays empty.
        for (int i = 0; i < 10; ++i)
            *f[i] = q.value(i).isNull() ? QString() : q.value(i).toString();
    }
    return s;
}

namespace {
QString missingRowText(const Database& settings)
{
    return QStringLiteral("فايل %1 قابل استفاده نيست: جدول Theme سطري ندارد").arg(settings.fileName());
}
} // namespace

Result SettingsStore::checkRow(const Database& settings)
{
    QSqlQuery q(settings.db());
    if (!q.exec(QStringLiteral("SELECT 1 FROM \"Theme\" LIMIT 1")))
        return failure(settings.errorText(q.lastError()));
    // A table that cannot be read is a database error; an empty one is reported with the file's
    // name.
    return q.next() ? Result::success() : failure(missingRowText(settings));
}

Result SettingsStore::save(const ClinicSettings& in)
{
    ClinicSettings s = in;
    auto f = fields(s);
    QSqlQuery q(m_db.db());
    if (!q.exec(QStringLiteral("SELECT rowid FROM \"Theme\" ORDER BY rowid LIMIT 1")))
        return failure(m_db.errorText(q.lastError()));
    if (!q.next())
        return failure(missingRowText(m_db));
    const qint64 rowid = q.value(0).toLongLong();
    // Releases the SELECT so the same query object can be prepared for the UPDATE.
    q.finish();
    QStringList sets;
    for (const QString& c : kCols)
        sets << u'"' + c + QStringLiteral("\" = ?");
    q.prepare(QStringLiteral("UPDATE \"Theme\" SET %1 WHERE rowid = ?").arg(sets.join(", ")));
    // Bound in kCols order to match the SET list, with the rowid bound last for the WHERE
    // placeholder.
    for (QString* v : f)
        bindText(q, *v);
    q.addBindValue(rowid);
    if (!q.exec())
        return failure(m_db.errorText(q.lastError()));
    return Result::success();
}

} // namespace talvex
