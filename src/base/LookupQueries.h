#pragma once
#include "base/Database.h"
#include "base/Result.h"

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

namespace talvex {

// The column of IDE a lookup narrows on; None lists every subject.
enum class LookupColumn { None, Group, LName, FName, Code };

// One line of the subject list.
struct SubjectListRow {
    QString code, firstName, lastName, group;
};

// A name as names are compared: the Arabic yeh ي and alef maksura ى read as
// the Persian yeh ی, the Arabic kaf ك as the Persian kaf ک, so a name is the
// same name whichever keyboard typed it. Stored names are never changed.
QString nameKey(const QString& name);

// Read-only queries that find subjects, on bound parameters only. Every
// filter compares the whole column text with the value, so a name holding a
// quote matches only itself; a name (LName, FName) matches by its nameKey,
// the stored one and the one looked for alike. Rows come in table order
// (rowid).
class LookupQueries {
public:
    explicit LookupQueries(Database& main) : m_db(main) {}

    // Whether IDE holds at least one row (a failed read is an error).
    Expected<bool> hasSubjects() const;
    // Whether IDE holds a row with exactly this code.
    Expected<bool> subjectExists(const QString& code) const;
    // Whether Answer1 holds a row with exactly this code: the on-screen test
    // takes a subject by its first answer row.
    Expected<bool> firstAnswerRowExists(const QString& code) const;

    // Rows of IDE whose column equals the value (all rows for None).
    qint64 count(LookupColumn column, const QString& value) const;
    QVector<SubjectListRow> page(LookupColumn column, const QString& value, qint64 offset, int limit) const;

    // The distinct values of LName or FName in ascending order, starting after
    // `after` (from the first when not given); at most `limit` of them.
    QStringList distinctValues(LookupColumn column, const std::optional<QString>& after, int limit) const;

private:
    Database& m_db;
};

// The subject grid's model: code, first name, family name, group. It knows
// only the row count of the current filter and fetches the rows it is asked
// for a page at a time, so a long register opens as fast as a short one.
class SubjectPageModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit SubjectPageModel(Database& main, QObject* parent = nullptr);

    // Shows the rows whose column equals the value.
    void setFilter(LookupColumn column, const QString& value);
    // Drops the filter and reads the table again.
    void reload();

    LookupColumn filterColumn() const { return m_column; }
    QString filterValue() const { return m_value; }
    SubjectListRow row(int r) const;

    void setHeaders(const QStringList& headers);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static constexpr int PageSize = 200;

private:
    const QVector<SubjectListRow>* pageOf(int r) const;

    LookupQueries m_queries;
    LookupColumn m_column = LookupColumn::None;
    QString m_value;
    int m_count = 0;
    QStringList m_headers;
    mutable QHash<qint64, QVector<SubjectListRow>> m_pages;
};

// The distinct values of LName or FName for a selector's list, fetched a page
// at a time as the list is scrolled. Names with the same nameKey are one
// entry, in the spelling read first; choosing it finds them all.
class DistinctValuesModel : public QAbstractListModel {
    Q_OBJECT
public:
    DistinctValuesModel(Database& main, LookupColumn column, QObject* parent = nullptr);

    // Reads the list again from its start.
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    static constexpr int PageSize = 200;

private:
    LookupQueries m_queries;
    LookupColumn m_column;
    QStringList m_values;
    QSet<QString> m_keys;             // nameKey of every entry listed
    std::optional<QString> m_lastRead; // the last value read, listed or not
    bool m_atEnd = false;
};

} // namespace talvex
