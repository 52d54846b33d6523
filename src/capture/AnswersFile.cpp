/*
 * Turns an answers file into per-item code texts and moves checked codes into the program's import
 * buffer. readRawAnswers sniffs the first bytes to choose a SQLite or a Jet reader. Both fill one
 * array, indexed by item, from the first row of the tables Answer1, Answer2 and Answer3, whose
 * columns are named by item number. checkAnswers validates those texts, and readAnswersFile chains
 * the two. writeBufferFile and storeInBuffer go the other way, building a fresh SQLite buffer that
 * readBuffer reads back through the same row reader with rows optional.
 */
#include "capture/AnswersFile.h"

#include "capture/JetFile.h"
#include "base/Keying.h"
#include "base/DataFolder.h"
#include "base/Database.h"
#include "base/FileErrors.h"
#include "base/Schema.h"
#include "base/TextRules.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>

namespace talvex::answersfile {

namespace {

// The tables split the items as 1..100, 101..200 and 201..243. Any table number other than 1 or 2
// gets the third range, so callers pass only 1..3.
int firstItemOf(int table) { return table == 1 ? 1 : table == 2 ? 101 : 201; }
int lastItemOf(int table) { return table == 1 ? 100 : table == 2 ? 200 : 243; }
QString tableName(int table) { return QStringLiteral("Answer%1").arg(table); }

// Raw first-row texts of the three tables (index = item), before checking.
using RawTexts = AnswerCodes;

// Maps the file's column names (any case) to items of the table.
Expected<QHash<int, int>> mapColumns(const QStringList& fileColumns, int table)
{
    // Keys are trimmed and lowercased, so " 150 " matches item 150 but "0150" does not. When two
    // columns normalise alike, insert keeps the later index.
    QHash<QString, int> byName;
    for (int i = 0; i < fileColumns.size(); ++i)
        byName.insert(fileColumns.at(i).trimmed().toLower(), i);
    QHash<int, int> itemToIndex;
    // Every item of the table must have a column, and extra columns are ignored. For example,
    // table 2 without a column "150" fails naming 150.
    for (int item = firstItemOf(table); item <= lastItemOf(table); ++item) {
        const auto it = byName.constFind(QString::number(item));
        if (it == byName.cend())
            return failure(QStringLiteral("the table %1 has no column %2").arg(tableName(table)).arg(item));
        itemToIndex.insert(item, it.value());
    }
    return itemToIndex;
}

// Asks libmdb for at most one row per table, since only the first row holds answers.
Expected<RawTexts> readJet(const QByteArray& data)
{
    const Expected<QList<jet::TableRows>> tables =
        jet::readTablesFromBuffer(data, {tableName(1), tableName(2), tableName(3)}, 1);
    if (!tables)
        return failure(tables.error());
    // Value-initialised, so any item not written below stays an empty string.
    RawTexts raw{};
    for (int table = 1; table <= 3; ++table) {
        const jet::TableRows& rows = tables->at(table - 1);
        const Expected<QHash<int, int>> map = mapColumns(rows.columns, table);
        if (!map)
            return failure(map.error());
        if (rows.rows.isEmpty())
            return failure(QStringLiteral("the table %1 holds no answers").arg(tableName(table)));
        const QStringList& row = rows.rows.first();
        // Hash order does not matter: each entry writes only its own item's slot. A row shorter
        // than a column's index yields an empty text.
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            raw[it.key()] = it.value() < row.size() ? row.at(it.value()) : QString();
    }
    return raw;
}

// Qt keeps connection names process-wide, so each call gets a new suffix and concurrent reads and
// writes never share one. Only uniqueness matters, so relaxed ordering is enough.
QString uniqueConnectionName(const char* what)
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("talvex-%1-%2").arg(QLatin1StringView(what)).arg(counter.fetchAndAddRelaxed(1));
}

// Reads the first rows of the three answer tables of an open SQLite
// connection. Every statement is built from our own table names and item
// numbers; the file's own names are only compared, never put into SQL.
Expected<RawTexts> readSqliteRows(QSqlDatabase db, bool requireRows)
{
    RawTexts raw{};
    for (int table = 1; table <= 3; ++table) {
        QSqlQuery q(db);
        // lower() on both sides finds "ANSWER1" as well as "Answer1". Views and virtual tables are
        // not accepted, so only a plain stored table is read.
        q.prepare(QStringLiteral("SELECT name, type, sql FROM sqlite_master WHERE lower(name) = lower(?)"));
        q.addBindValue(tableName(table));
        if (!q.exec())
            return failure(QStringLiteral("the file cannot be read as a database"));
        bool isTable = false;
        while (q.next())
            if (q.value(1).toString() == u"table" && !q.value(2).toString().trimmed().startsWith(u"CREATE VIRTUAL", Qt::CaseInsensitive))
                isTable = true;
        if (!isTable)
            return failure(QStringLiteral("the file has no table %1").arg(tableName(table)));
        QStringList fileColumns;
        QSqlQuery info(db);
        // The quoted name is our own spelling. SQLite matches identifiers without regard to case,
        // so it still finds the file's table.
        if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(tableName(table)))))
            return failure(QStringLiteral("the table %1 cannot be read").arg(tableName(table)));
        while (info.next())
            fileColumns << info.value(1).toString();
        // Used only to check that every item column exists. The SELECT below names the columns
        // itself.
        if (const Expected<QHash<int, int>> map = mapColumns(fileColumns, table); !map)
            return failure(map.error());
        // Columns are listed in item order, so result index = item - firstItemOf(table). For
        // example, item 150 in table 2 is index 49.
        QStringList cols;
        for (int item = firstItemOf(table); item <= lastItemOf(table); ++item)
            cols << schema::quoted(QString::number(item));
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        const QString select = QStringLiteral("SELECT %1 FROM %2").arg(cols.join(u','), schema::quoted(tableName(table)));
        // ORDER BY rowid fails on a WITHOUT ROWID table. The second attempt then takes whatever
        // row SQLite yields first.
        if (!rows.exec(select + QStringLiteral(" ORDER BY rowid LIMIT 1")) && !rows.exec(select + QStringLiteral(" LIMIT 1")))
            return failure(QStringLiteral("the table %1 cannot be read").arg(tableName(table)));
        // With no row, an error state separates an unreadable table from an empty one. With
        // requireRows false, an empty table leaves its items as empty strings.
        if (!rows.next()) {
            if (rows.lastError().isValid() && rows.lastError().type() != QSqlError::NoError)
                return failure(QStringLiteral("the table %1 cannot be read").arg(tableName(table)));
            if (requireRows)
                return failure(QStringLiteral("the table %1 holds no answers").arg(tableName(table)));
            continue;
        }
        for (int item = firstItemOf(table); item <= lastItemOf(table); ++item) {
            const QVariant v = rows.value(item - firstItemOf(table));
            if (v.isNull())
                raw[item].clear();
            else if (v.typeId() == QMetaType::QByteArray)
                raw[item] = QStringLiteral("\x01"); // a blob is never an answer
            else
                raw[item] = v.toString();
        }
    }
    return raw;
}

Expected<RawTexts> readSqliteFile(const QString& path)
{
    // A placeholder, overwritten on both branches below.
    Expected<RawTexts> result = failure(QString());
    const QString name = uniqueConnectionName("answers");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            result = failure(QStringLiteral("the file cannot be opened as a database"));
        } else {
            // The file comes from outside: its schema's functions are not trusted.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
            // An answers file must hold a row in each table, unlike the buffer.
            result = readSqliteRows(db, true);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

Expected<AnswerCodes> readRawAnswers(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("the file cannot be opened"));
    // The size is checked only after a successful open, so a missing file reports "cannot be
    // opened".
    if (f.size() > MaxAnswersFileBytes)
        return failure(QStringLiteral("the file is too large for an answers file"));
    // peek does not consume bytes, so readAll below still returns the whole file.
    const QByteArray head = f.peek(32);
    // The SQLite header is 16 bytes including its NUL. The QFile is closed because SQLite opens
    // the file by path.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) {
        f.close();
        return readSqliteFile(path);
    }
    if (jet::looksLikeJet(head))
        return readJet(f.readAll());
    return failure(QStringLiteral("the file is not an answers file"));
}

// Stops at the first invalid item. On success it returns the typedNumber forms, not the raw texts.
Expected<AnswerCodes> checkAnswers(const AnswerCodes& raw)
{
    AnswerCodes answers{};
    for (int item = 1; item <= keying::ItemCount; ++item) {
        const QString v = typedNumber(raw[item]);
        if (!keying::isValidStoredCode(item, v))
            return failure(QStringLiteral("پاسخ نامعتبر براي سؤال %1").arg(item));
        answers[item] = v;
    }
    return answers;
}

// Applies the same test as checkAnswers. 0 can mean "none" because items start at 1.
int firstInvalidItem(const AnswerCodes& raw)
{
    for (int item = 1; item <= keying::ItemCount; ++item)
        if (!keying::isValidStoredCode(item, typedNumber(raw[item])))
            return item;
    return 0;
}

Expected<AnswerCodes> readAnswersFile(const QString& path)
{
    const Expected<AnswerCodes> raw = readRawAnswers(path);
    if (!raw)
        return failure(raw.error());
    return checkAnswers(*raw);
}

// requireRows is false: a buffer table without a row leaves its items empty instead of failing.
Expected<AnswerCodes> readBuffer(Database& buffer)
{
    const Expected<RawTexts> raw = readSqliteRows(buffer.db(), false);
    if (!raw)
        return failure(raw.error());
    AnswerCodes answers{};
    for (int item = 1; item <= keying::ItemCount; ++item)
        answers[item] = (*raw)[item].trimmed();
    return answers;
}

Result writeBufferFile(const QString& bufferPath, const AnswerCodes& answers)
{
    // Validation happens before anything touches the disk, so an invalid code never reaches a
    // temporary file.
    for (int item = 1; item <= keying::ItemCount; ++item)
        if (!keying::isValidStoredCode(item, answers[item]))
            return failure(QStringLiteral("پاسخ نامعتبر براي سؤال %1").arg(item));

    const QString temp = temporaryFilePath(bufferPath);
    // A failed creation can leave a partial file, which is removed before returning.
    Result r = createDatabaseFile(temp, schema::importBufferTables());
    if (!r.has_value()) {
        QFile::remove(temp);
        return r;
    }
    const QString name = uniqueConnectionName("buffer");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(temp);
        if (!db.open()) {
            r = failure(databaseErrorText(db.lastError(), temp));
        } else {
            // All three inserts share one transaction, and commit runs only when every insert
            // succeeded.
            SqlTransaction tx(db);
            // The loop condition stops at the first failed insert.
            for (int table = 1; table <= 3 && r.has_value(); ++table) {
                QStringList cols{schema::quoted(QStringLiteral("Code"))};
                QStringList marks{QStringLiteral("?")};
                for (int item = firstItemOf(table); item <= lastItemOf(table); ++item) {
                    cols << schema::quoted(QString::number(item));
                    marks << QStringLiteral("?");
                }
                QSqlQuery q(db);
                q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(schema::quoted(tableName(table)), cols.join(u','), marks.join(u',')));
                // The Code column is bound to a default-constructed QString, followed by one value
                // per item in column order.
                q.addBindValue(QString());
                for (int item = firstItemOf(table); item <= lastItemOf(table); ++item)
                    q.addBindValue(answers[item]);
                if (!q.exec())
                    r = failure(databaseErrorText(q.lastError(), temp));
            }
            if (r.has_value())
                r = tx.commit();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (!r.has_value()) {
        QFile::remove(temp);
        return r;
    }
    // Replace the buffer in one step: the old file stays whole until the new
    // one is complete.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(bufferPath).constData()) != 0) {
        // errno is captured before QFile::remove, which may change it.
        const QString why = systemErrorText(errno);
        QFile::remove(temp);
        return failure(why);
    }
    return Result::success();
}

// Closes the open buffer (dbs.buffer.reset) before the file under it is replaced. It then reopens
// the buffer whatever the write's result, so dbs.buffer points at whichever file now exists. A
// write failure is reported in preference to a reopen failure.
Result storeInBuffer(const AnswerCodes& answers, const DataFolder& folder, Databases& dbs)
{
    const QString bufferPath = folder.path(schema::ImportBufferDb);
    dbs.buffer.reset();
    Result r = writeBufferFile(bufferPath, answers);
    Expected<std::unique_ptr<Database>> reopened = Database::open(bufferPath, schema::importBufferTables(), false);
    if (reopened)
        dbs.buffer = std::move(*reopened);
    if (!r)
        return r;
    if (!reopened)
        return failure(reopened.error());
    return Result::success();
}

} // namespace talvex::answersfile
