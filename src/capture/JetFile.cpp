/*
 * Reads tables of a Jet (Access) database through libmdb, always from bytes held in memory.
 * readTablesFromBuffer checks the header and size, opens a libmdb handle over its own copy and
 * reads each requested table with readFromHandle. readFromHandle finds the catalog entry by
 * case-insensitive name, binds every column to a buffer and fetches up to maxRows rows as UTF-8
 * text. unique_ptr deleters release handles and table definitions on every return. The path-based
 * entries first load the whole file with readWholeFile.
 */
#include "capture/JetFile.h"

#include <QFile>

#include <mdbtools.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace talvex::jet {

namespace {

constexpr qint64 MaxJetFileBytes = 64LL * 1024 * 1024;

struct HandleCloser {
    void operator()(MdbHandle* h) const
    {
        if (h)
            mdb_close(h);
    }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;

struct TableCloser {
    void operator()(MdbTableDef* t) const
    {
        if (t)
            mdb_free_tabledef(t);
    }
};

// libmdb converts texts to the character set named by MDBICONV at open time;
// this reader wants UTF-8 whatever the environment says.
void wantUtf8()
{
    // Sets the variable only when it is missing or differs, ignoring case, from UTF-8.
    const char* current = std::getenv("MDBICONV");
    if (!current || QByteArray(current).compare("UTF-8", Qt::CaseInsensitive) != 0)
        qputenv("MDBICONV", "UTF-8");
}

Result validHandle(MdbHandle* mdb)
{
    // mdb_open_buffer may yield null, or a handle without its file state; both count as
    // unreadable.
    if (!mdb || !mdb->f)
        return failure(QStringLiteral("the file is not a readable Jet database"));
    return Result::success();
}

MdbCatalogEntry* findTable(MdbHandle* mdb, const QString& tableName, QStringList* names)
{
    // The loop is bounded by both the catalog count and the array length, so neither can run past
    // the other.
    if (!mdb_read_catalog(mdb, MDB_TABLE) || !mdb->catalog)
        return nullptr;
    MdbCatalogEntry* found = nullptr;
    for (unsigned int i = 0; i < mdb->num_catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (!entry || entry->object_type != MDB_TABLE)
            continue;
        const QString name = QString::fromUtf8(entry->object_name, qstrnlen(entry->object_name, MDB_MAX_OBJ_NAME));
        // System tables are skipped for both the name list and the lookup.
        if (mdb_is_system_table(entry))
            continue;
        if (names)
            *names << name;
        // The first case-insensitive match wins. An empty tableName only collects names.
        if (!found && !tableName.isEmpty() && name.compare(tableName, Qt::CaseInsensitive) == 0)
            found = entry;
    }
    return found;
}

Expected<TableRows> readFromHandle(MdbHandle* mdb, const QString& tableName, int maxRows)
{
    if (const Result valid = validHandle(mdb); !valid)
        return failure(valid.error());
    MdbCatalogEntry* entry = findTable(mdb, tableName, nullptr);
    if (!entry)
        return failure(QStringLiteral("the file has no table %1").arg(tableName));
    std::unique_ptr<MdbTableDef, TableCloser> table(mdb_read_table(entry));
    if (!table || !mdb_read_columns(table.get()) || !table->columns)
        return failure(QStringLiteral("the table %1 cannot be read").arg(tableName));
    TableRows out;
    out.name = QString::fromUtf8(entry->object_name, qstrnlen(entry->object_name, MDB_MAX_OBJ_NAME));
    const unsigned int n = table->num_cols;
    // The column count must be 1..4096 and no larger than the columns array, so the binding loop
    // below stays inside it.
    if (n == 0 || n > 4096 || n > table->columns->len)
        return failure(QStringLiteral("the table %1 cannot be read").arg(tableName));
    const size_t bindSize = mdb->bind_size ? mdb->bind_size : MDB_BIND_SIZE;
    // One extra zero byte per buffer keeps every value terminated even at full bind size.
    std::vector<std::vector<char>> values(n, std::vector<char>(bindSize + 1, 0));
    std::vector<int> lengths(n, 0);
    for (unsigned int i = 0; i < n; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        out.columns << (col ? QString::fromUtf8(col->name, qstrnlen(col->name, MDB_MAX_OBJ_NAME)) : QString());
        // libmdb numbers columns from 1.
        mdb_bind_column(table.get(), int(i + 1), values[i].data(), &lengths[i]);
    }
    mdb_rewind_table(table.get());
    while (out.rows.size() < maxRows && mdb_fetch_row(table.get())) {
        QStringList row;
        for (unsigned int i = 0; i < n; ++i) {
            const int len = lengths[i];
            // A length of zero or less means no value, read as an empty text.
            if (len <= 0) {
                row << QString();
                continue;
            }
            // The length is capped by both the reported length and the buffer size, and stops at
            // the first NUL.
            row << QString::fromUtf8(values[i].data(), qstrnlen(values[i].data(), std::min<size_t>(size_t(len), bindSize)));
        }
        out.rows << row;
    }
    return out;
}

// The whole file, when its size can be that of a Jet database we read.
Expected<QByteArray> readWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return failure(QStringLiteral("the file does not exist"));
    if (f.size() > MaxJetFileBytes)
        return failure(QStringLiteral("the file is too large"));
    // Anything under 4096 bytes is refused as too short to hold a Jet database.
    if (f.size() < 4096)
        return failure(QStringLiteral("the file is too short to be a Jet database"));
    if (!f.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("the file cannot be opened"));
    return f.readAll();
}

} // namespace

// The signature sits at bytes 4..18; a shorter head simply fails the comparison.
bool looksLikeJet(const QByteArray& head) { return head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB"); }

Expected<TableRows> readTable(const QString& path, const QString& tableName, int maxRows)
{
    const Expected<QByteArray> data = readWholeFile(path);
    if (!data)
        return failure(data.error());
    return readTableFromBuffer(*data, tableName, maxRows);
}

Expected<TableRows> readTableFromBuffer(const QByteArray& file, const QString& tableName, int maxRows)
{
    Expected<QList<TableRows>> tables = readTablesFromBuffer(file, {tableName}, maxRows);
    if (!tables)
        return failure(tables.error());
    // One name was asked for, so the list holds exactly one entry.
    return tables->first();
}

Expected<QList<TableRows>> readTablesFromBuffer(const QByteArray& file, const QStringList& tableNames, int maxRows)
{
    if (!looksLikeJet(file.left(32)) || file.size() < 4096 || file.size() > MaxJetFileBytes)
        return failure(QStringLiteral("the file is not a Jet database"));
    wantUtf8();
    // libmdb reads from the buffer it is given; give it its own copy.
    QByteArray copy = file;
    // Assignment only shares QByteArray data; detach forces the separate buffer. copy is declared
    // before mdb, so the handle closes before the buffer it reads is freed.
    copy.detach();
    // The handle is not checked here; readFromHandle validates it for each table.
    Handle mdb(mdb_open_buffer(copy.data(), size_t(copy.size()), MDB_NOFLAGS));
    QList<TableRows> out;
    for (const QString& name : tableNames) {
        Expected<TableRows> rows = readFromHandle(mdb.get(), name, maxRows);
        if (!rows)
            return failure(rows.error());
        out.append(std::move(*rows));
    }
    return out;
}

Expected<QStringList> tableNames(const QString& path)
{
    Expected<QByteArray> data = readWholeFile(path);
    if (!data)
        return failure(data.error());
    if (!looksLikeJet(data->left(32)))
        return failure(QStringLiteral("the file is not a Jet database"));
    wantUtf8();
    Handle mdb(mdb_open_buffer(data->data(), size_t(data->size()), MDB_NOFLAGS));
    if (const Result valid = validHandle(mdb.get()); !valid)
        return failure(valid.error());
    QStringList names;
    // An empty table name makes findTable only collect the user table names.
    findTable(mdb.get(), QString(), &names);
    return names;
}

} // namespace talvex::jet
