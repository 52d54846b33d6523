#include "base/LookupQueries.h"
#include "base/Schema.h"
#include "base/TextRules.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace talvex {

namespace {
// Column names come from this fixed table only, never from input.
QString columnName(LookupColumn c)
{
    switch (c) {
    case LookupColumn::Group: return schema::quoted(QStringLiteral("Group"));
    case LookupColumn::LName: return schema::quoted(QStringLiteral("LName"));
    case LookupColumn::FName: return schema::quoted(QStringLiteral("FName"));
    case LookupColumn::Code: return schema::quoted(QStringLiteral("Code"));
    case LookupColumn::None: break;
    }
    return {};
}

QString whereClause(LookupColumn c)
{
    return c == LookupColumn::None ? QString() : QStringLiteral(" WHERE %1 = ?").arg(columnName(c));
}

// A null text would bind as NULL and match nothing; the empty text matches "".
// Looked for as it would have been stored.
QString bound(const QString& v) { return v.isNull() ? QString(QLatin1String("")) : storableText(v); }

QString text(const QSqlQuery& q, int i)
{
    const QVariant v = q.value(i);
    return v.isNull() ? QString() : v.toString();
}
} // namespace

namespace {
// Whether the statement finds a row; a statement that fails is an error.
Expected<bool> findsRow(const Database& db, QSqlQuery& q)
{
    if (!q.exec())
        return failure(db.errorText(q.lastError()));
    return q.next();
}
} // namespace

Expected<bool> LookupQueries::hasSubjects() const
{
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT 1 FROM \"IDE\" LIMIT 1"));
    return findsRow(m_db, q);
}

Expected<bool> LookupQueries::subjectExists(const QString& code) const
{
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT 1 FROM \"IDE\" WHERE \"Code\" = ? LIMIT 1"));
    q.addBindValue(bound(code));
    return findsRow(m_db, q);
}

Expected<bool> LookupQueries::firstAnswerRowExists(const QString& code) const
{
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT 1 FROM \"Answer1\" WHERE \"Code\" = ? LIMIT 1"));
    q.addBindValue(bound(code));
    return findsRow(m_db, q);
}

qint64 LookupQueries::count(LookupColumn column, const QString& value) const
{
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"") + whereClause(column));
    if (column != LookupColumn::None)
        q.addBindValue(bound(value));
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    return 0;
}

QVector<SubjectListRow> LookupQueries::page(LookupColumn column, const QString& value, qint64 offset,
                                            int limit) const
{
    QVector<SubjectListRow> out;
    QSqlQuery q(m_db.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Code\", \"FName\", \"LName\", \"Group\" FROM \"IDE\"") + whereClause(column) +
              QStringLiteral(" ORDER BY rowid LIMIT ? OFFSET ?"));
    if (column != LookupColumn::None)
        q.addBindValue(bound(value));
    q.addBindValue(limit);
    q.addBindValue(offset);
    if (!q.exec())
        return out;
    out.reserve(limit);
    while (q.next())
        out.push_back({text(q, 0), text(q, 1), text(q, 2), text(q, 3)});
    return out;
}

QStringList LookupQueries::distinctValues(LookupColumn column, const std::optional<QString>& after, int limit) const
{
    QStringList out;
    if (column != LookupColumn::LName && column != LookupColumn::FName)
        return out;
    const QString col = columnName(column);
    QSqlQuery q(m_db.db());
    q.setForwardOnly(true);
    // ">= ''" keeps NULLs out and the empty text in; both read as "".
    q.prepare(QStringLiteral("SELECT DISTINCT %1 FROM \"IDE\" WHERE %1 %2 ? ORDER BY %1 LIMIT ?")
                  .arg(col, after ? QStringLiteral(">") : QStringLiteral(">=")));
    q.addBindValue(after ? bound(*after) : QString(QLatin1String("")));
    q.addBindValue(limit);
    if (!q.exec())
        return out;
    while (q.next())
        out << text(q, 0);
    return out;
}

// ---- SubjectPageModel ----

SubjectPageModel::SubjectPageModel(Database& main, QObject* parent) : QAbstractTableModel(parent), m_queries(main)
{
    m_count = int(m_queries.count(LookupColumn::None, {}));
}

void SubjectPageModel::setFilter(LookupColumn column, const QString& value)
{
    beginResetModel();
    m_column = column;
    m_value = value;
    m_pages.clear();
    m_count = int(m_queries.count(m_column, m_value));
    endResetModel();
}

void SubjectPageModel::reload() { setFilter(LookupColumn::None, {}); }

void SubjectPageModel::setHeaders(const QStringList& headers)
{
    m_headers = headers;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

const QVector<SubjectListRow>* SubjectPageModel::pageOf(int r) const
{
    const qint64 p = r / PageSize;
    auto it = m_pages.find(p);
    if (it == m_pages.end()) {
        // A handful of pages is all a view shows at once.
        if (m_pages.size() > 16)
            m_pages.clear();
        it = m_pages.insert(p, m_queries.page(m_column, m_value, p * PageSize, PageSize));
    }
    return &it.value();
}

SubjectListRow SubjectPageModel::row(int r) const
{
    if (r < 0 || r >= m_count)
        return {};
    const QVector<SubjectListRow>* page = pageOf(r);
    const int i = r % PageSize;
    return i < page->size() ? page->at(i) : SubjectListRow{};
}

int SubjectPageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_count; }

int SubjectPageModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant SubjectPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const SubjectListRow r = row(index.row());
    switch (index.column()) {
    case 0: return r.code;
    case 1: return r.firstName;
    case 2: return r.lastName;
    case 3: return r.group;
    }
    return {};
}

QVariant SubjectPageModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---- DistinctValuesModel ----

DistinctValuesModel::DistinctValuesModel(Database& main, LookupColumn column, QObject* parent)
    : QAbstractListModel(parent), m_queries(main), m_column(column)
{
}

void DistinctValuesModel::reload()
{
    beginResetModel();
    m_values.clear();
    m_atEnd = false;
    endResetModel();
}

int DistinctValuesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_values.size()); }

QVariant DistinctValuesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_values.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_values[index.row()];
}

bool DistinctValuesModel::canFetchMore(const QModelIndex& parent) const { return !parent.isValid() && !m_atEnd; }

void DistinctValuesModel::fetchMore(const QModelIndex& parent)
{
    if (parent.isValid() || m_atEnd)
        return;
    std::optional<QString> after;
    if (!m_values.isEmpty())
        after = m_values.last();
    const QStringList more = m_queries.distinctValues(m_column, after, PageSize);
    if (more.size() < PageSize)
        m_atEnd = true;
    if (more.isEmpty())
        return;
    beginInsertRows({}, int(m_values.size()), int(m_values.size() + more.size() - 1));
    m_values += more;
    endInsertRows();
}

} // namespace talvex
