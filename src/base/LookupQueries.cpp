#include "base/LookupQueries.h"
#include "base/Schema.h"
#include "base/TextRules.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <string_view>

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

// A null text would bind as NULL and match nothing; the empty text matches "".
// Looked for as it would have been stored.
QString bound(const QString& v) { return v.isNull() ? QString(QLatin1String("")) : storableText(v); }

bool isName(LookupColumn c) { return c == LookupColumn::LName || c == LookupColumn::FName; }

// Letters a name may be typed with either way: text from Arabic programs
// and keyboards carries the Arabic yeh (and the alef maksura for a final
// yeh) and kaf where Persian has its own. Each group's first letter is the
// one a name's key holds.
constexpr std::u16string_view kLetterGroups[] = {
    u"\u06CC\u064A\u0649", // FARSI YEH, ARABIC LETTER YEH, ALEF MAKSURA
    u"\u06A9\u0643",       // KEHEH (Persian kaf), ARABIC LETTER KAF
};

// The group a letter belongs to, or nothing.
const std::u16string_view* groupOf(QChar c)
{
    for (const std::u16string_view& g : kLetterGroups)
        if (g.find(c.unicode()) != std::u16string_view::npos)
            return &g;
    return nullptr;
}

// A name compared with its stored text read in SQL the same way: each letter
// of a group replaced by the group's first. The literals are this table's
// own letters, never input.
QString nameKeySql(const QString& expression)
{
    QString sql = expression;
    for (const std::u16string_view& g : kLetterGroups)
        for (size_t i = 1; i < g.size(); ++i)
            sql = QStringLiteral("replace(%1, '%2', '%3')").arg(sql, QChar(g[i]), QChar(g[0]));
    return sql;
}

// Every way of writing the name with the letters of its groups swapped for
// one another, the name itself first; nothing when there are more than a
// query should list. They let the filter compare the stored text as it is,
// on the column's index.
std::optional<QStringList> spellings(const QString& name)
{
    constexpr qsizetype kMost = 729; // 3^6: six yehs, or five and a kaf
    QStringList out{name};
    for (qsizetype i = 0; i < name.size(); ++i) {
        const std::u16string_view* g = groupOf(name[i]);
        if (!g)
            continue;
        if (out.size() * qsizetype(g->size()) > kMost)
            return std::nullopt;
        const qsizetype n = out.size();
        for (qsizetype k = 0; k < n; ++k)
            for (const char16_t other : *g)
                if (other != name[i].unicode()) {
                    QString s = out[k];
                    s[i] = QChar(other);
                    out << s;
                }
    }
    return out;
}

// The WHERE clause of a filter with its values, in order.
struct Filter {
    QString sql;
    QStringList values;
};

Filter filterOn(LookupColumn c, const QString& value)
{
    if (c == LookupColumn::None)
        return {};
    const QString column = columnName(c);
    const QString v = bound(value);
    if (!isName(c))
        return {QStringLiteral(" WHERE %1 = ?").arg(column), {v}};
    if (const std::optional<QStringList> all = spellings(v)) {
        QStringList marks(all->size(), QStringLiteral("?"));
        return {QStringLiteral(" WHERE %1 IN (%2)").arg(column, marks.join(u',')), *all};
    }
    // A name with very many such letters: compared letter for letter, over
    // the whole table.
    return {QStringLiteral(" WHERE %1 = %2").arg(nameKeySql(column), nameKeySql(QStringLiteral("?"))), {v}};
}

void bindFilter(QSqlQuery& q, const Filter& f)
{
    for (const QString& v : f.values)
        q.addBindValue(v);
}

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

QString nameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key)
        if (const std::u16string_view* g = groupOf(c))
            c = QChar(g->front());
    return key;
}

qint64 LookupQueries::count(LookupColumn column, const QString& value) const
{
    const Filter filter = filterOn(column, value);
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"") + filter.sql);
    bindFilter(q, filter);
    if (q.exec() && q.next())
        return q.value(0).toLongLong();
    return 0;
}

QVector<SubjectListRow> LookupQueries::page(LookupColumn column, const QString& value, qint64 offset,
                                            int limit) const
{
    QVector<SubjectListRow> out;
    const Filter filter = filterOn(column, value);
    QSqlQuery q(m_db.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT \"Code\", \"FName\", \"LName\", \"Group\" FROM \"IDE\"") + filter.sql +
              QStringLiteral(" ORDER BY rowid LIMIT ? OFFSET ?"));
    bindFilter(q, filter);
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
    if (!isName(column))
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
    m_keys.clear();
    m_lastRead.reset();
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
    // A page whose names were all listed already under another spelling
    // adds nothing: read on until one adds a name or the list ends.
    QStringList fresh;
    while (fresh.isEmpty() && !m_atEnd) {
        const QStringList more = m_queries.distinctValues(m_column, m_lastRead, PageSize);
        if (more.size() < PageSize)
            m_atEnd = true;
        if (!more.isEmpty())
            m_lastRead = more.last();
        for (const QString& v : more)
            if (const QString key = nameKey(v); !m_keys.contains(key)) {
                m_keys.insert(key);
                fresh << v;
            }
    }
    if (fresh.isEmpty())
        return;
    beginInsertRows({}, int(m_values.size()), int(m_values.size() + fresh.size() - 1));
    m_values += fresh;
    endInsertRows();
}

} // namespace talvex
