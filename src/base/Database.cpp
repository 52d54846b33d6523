#include "base/Database.h"
#include "base/FileErrors.h"
#include "base/TextRules.h"

#include <QAtomicInt>
#include <cerrno>
#include <dlfcn.h>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace talvex {

namespace {
QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("talvex-%1").arg(counter.fetchAndAddRelaxed(1));
}

QString missingFileText(const QString& name)
{
    return QStringLiteral("فايل %1 پيدا نشد").arg(name);
}

QString unreadableFileText(const QString& name, const QString& why)
{
    return QStringLiteral("فايل %1 قابل استفاده نيست: %2").arg(name, why);
}
} // namespace

void bindText(QSqlQuery& query, const QString& text) { query.addBindValue(storableText(text)); }

QString databaseErrorText(const QSqlError& error, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    // SQLite's result code; an extended code carries the primary one in its
    // low byte. Qt's own errors (no connection, a statement not prepared)
    // carry none.
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric) & 0xff;
    const auto fromDisk = [&](const QString& otherwise) {
        const QString reason = path.isEmpty() ? QString() : diskErrorReason(writeRefusal(path));
        return reason.isEmpty() ? otherwise : reason;
    };
    switch (numeric ? code : -1) {
    case 13: // SQLITE_FULL: the disk, or the file's largest size, was reached
        return diskErrorReason(ENOSPC);
    case 8:  // SQLITE_READONLY
    case 3:  // SQLITE_PERM
        return fromDisk(diskErrorReason(EACCES));
    case 14: // SQLITE_CANTOPEN: the file or its journal could not be made or opened
        return fromDisk(QStringLiteral("فايل %1 يا فايل کناري آن باز نشد").arg(name));
    case 10: // SQLITE_IOERR
        return fromDisk(QStringLiteral("ديسک در خواندن يا نوشتن فايل %1 خطا داد").arg(name));
    case 11: // SQLITE_CORRUPT
    case 26: // SQLITE_NOTADB
        return QStringLiteral("فايل %1 آسيب ديده است").arg(name);
    case 5:  // SQLITE_BUSY
    case 6:  // SQLITE_LOCKED
        return QStringLiteral("برنامه ديگري با فايل %1 کار مي کند؛ کمي بعد دوباره امتحان کنيد").arg(name);
    case 18: // SQLITE_TOOBIG
        return QStringLiteral("متن بزرگ تر از اندازه اي است که در فايل %1 جا مي شود").arg(name);
    case 7:  // SQLITE_NOMEM
        return QStringLiteral("حافظه کافي براي کار با فايل %1 نيست").arg(name);
    default:
        break;
    }
    // Anything else: which file, and SQLite's number for the record.
    if (numeric && code != 0)
        return QStringLiteral("کار با فايل %1 انجام نشد (خطاي %2)").arg(name).arg(error.nativeErrorCode());
    return fromDisk(QStringLiteral("فايل %1 در دسترس نيست").arg(name));
}

QString databaseErrorText(const QSqlError& error, const QSqlDatabase& db)
{
    return databaseErrorText(error, db.databaseName());
}

bool isSqliteFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

Database::Database(QString connection, QString path)
    : m_connection(std::move(connection)), m_path(std::move(path))
{
}

Database::~Database()
{
    {
        QSqlDatabase d = QSqlDatabase::database(m_connection, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase Database::db() const { return QSqlDatabase::database(m_connection, false); }

void Database::close()
{
    QSqlDatabase d = QSqlDatabase::database(m_connection, false);
    d.close();
}

QString Database::fileName() const { return QFileInfo(m_path).fileName(); }

QString Database::errorText(const QSqlError& error) const { return databaseErrorText(error, m_path); }

QString Database::driverFile()
{
    return QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/sqldrivers/libqsqlite.so");
}

void Database::loadDriver(const QByteArray& file)
{
    // Never unloaded: Qt's own load of the driver (lazy binding, local
    // symbols, as here) shares this one. A file that is not there is left to
    // the open, which says what is missing.
    ::dlopen(file.constData(), RTLD_LAZY | RTLD_LOCAL);
}

Expected<std::unique_ptr<Database>> Database::open(const QString& path, const std::vector<schema::Table>& expected,
                                                   bool readOnly)
{
    const QString name = QFileInfo(path).fileName();
    auto fail = [](const QString& why) { return failure(why); };
    if (!QFileInfo::exists(path))
        return fail(missingFileText(name));
    if (!QFileInfo(path).isReadable())
        return fail(unreadableFileText(name, QStringLiteral("اجازه خواندن ندارد")));
    if (!isSqliteFile(path))
        return fail(unreadableFileText(name, QStringLiteral("پايگاه داده نيست")));

    const QString conn = nextConnectionName();
    std::unique_ptr<Database> out(new Database(conn, path));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        d.setDatabaseName(path);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
        if (readOnly)
            options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        d.setConnectOptions(options);
        if (!d.open())
            return fail(unreadableFileText(name, databaseErrorText(d.lastError(), path)));
        // A larger page cache keeps the indexes of a big subject table in memory.
        QSqlQuery(d).exec(QStringLiteral("PRAGMA cache_size=-16384"));
        // Every table's columns in one read (a read per table costs more
        // than the rest of the open); names compare without case, as SQLite's do.
        QHash<QString, QSet<QString>> columns;
        QSqlQuery q(d);
        q.setForwardOnly(true);
        if (q.exec(QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
                                  "WHERE m.type IN ('table', 'view')")))
            while (q.next())
                columns[q.value(0).toString().toLower()].insert(q.value(1).toString().toLower());
        for (const schema::Table& t : expected) {
            const auto table = columns.constFind(t.name.toLower());
            if (table == columns.cend())
                return fail(unreadableFileText(name, QStringLiteral("جدول %1 ندارد").arg(t.name)));
            for (const QString& c : t.columns)
                if (!table->contains(c.toLower()))
                    return fail(unreadableFileText(name, QStringLiteral("ستون %1 در جدول %2 نيست").arg(c, t.name)));
        }
    }
    return out;
}

SqlTransaction::SqlTransaction(QSqlDatabase db) : m_db(std::move(db))
{
    m_active = m_db.transaction();
}

SqlTransaction::~SqlTransaction()
{
    if (m_active && !m_done)
        m_db.rollback();
}

Result SqlTransaction::commit()
{
    if (!m_active)
        return failure(databaseErrorText(m_db.lastError(), m_db));
    m_done = true;
    if (!m_db.commit()) {
        const QString why = databaseErrorText(m_db.lastError(), m_db);
        m_db.rollback();
        return failure(why);
    }
    return Result::success();
}

Result createDatabaseFile(const QString& path, const std::vector<schema::Table>& tables)
{
    if (QFileInfo::exists(path))
        return failure(QStringLiteral("فايل %1 از پيش هست").arg(path));
    {
        // Clinical data is the user's only: the file is made 0600 before
        // SQLite opens it (an empty file is a new database to SQLite, and
        // its journals take the file's mode).
        QFile empty(path);
        if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
            return failure(fileErrorText(empty));
    }
    const QString conn = nextConnectionName();
    Result r;
    {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        d.setDatabaseName(path);
        if (!d.open()) {
            r = failure(databaseErrorText(d.lastError(), path));
        } else {
            QSqlQuery q(d);
            d.transaction(); // one sync for the whole layout
            for (const schema::Table& t : tables) {
                for (const QString& sql : schema::createStatements(t)) {
                    if (!q.exec(sql)) {
                        r = failure(databaseErrorText(q.lastError(), path));
                        break;
                    }
                }
                if (!r.has_value())
                    break;
            }
            q.finish();
            if (r.has_value() && !d.commit())
                r = failure(databaseErrorText(d.lastError(), path));
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return r;
}

} // namespace talvex
