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

QString databaseErrorText(const QSqlError& error)
{
    // SQLITE_FULL (13): the disk, or the file's largest size, was reached.
    if (error.nativeErrorCode() == QLatin1String("13"))
        return diskErrorReason(ENOSPC);
    return error.text();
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
            return fail(unreadableFileText(name, d.lastError().text()));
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
        return failure(m_db.lastError().text());
    m_done = true;
    if (!m_db.commit()) {
        const QString why = databaseErrorText(m_db.lastError());
        m_db.rollback();
        return failure(why);
    }
    return Result::success();
}

Result createDatabaseFile(const QString& path, const std::vector<schema::Table>& tables)
{
    if (QFileInfo::exists(path))
        return failure(QStringLiteral("%1 already exists").arg(path));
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
            r = failure(databaseErrorText(d.lastError()));
        } else {
            QSqlQuery q(d);
            d.transaction(); // one sync for the whole layout
            for (const schema::Table& t : tables) {
                for (const QString& sql : schema::createStatements(t)) {
                    if (!q.exec(sql)) {
                        r = failure(databaseErrorText(q.lastError()));
                        break;
                    }
                }
                if (!r.has_value())
                    break;
            }
            q.finish();
            if (r.has_value() && !d.commit())
                r = failure(databaseErrorText(d.lastError()));
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(conn);
    return r;
}

} // namespace talvex
