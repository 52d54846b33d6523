#pragma once
#include "base/Result.h"
#include "base/Schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <memory>

namespace talvex {

// One open SQLite data file. Each file is opened once for the whole program,
// so that every window sees the rows the others wrote.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens an existing file and checks that it is a database holding the
    // given tables with their columns, or says why not. Never creates the file.
    static Expected<std::unique_ptr<Database>> open(const QString& path, const std::vector<schema::Table>& expected,
                                                    bool readOnly);

    // The file of the SQLite driver Qt loads at the first open. Asked on the
    // main thread, before the application object is made.
    static QString driverFile();
    // Maps that file into the program ahead of the first open, which then
    // finds it loaded. It makes no Qt call, so it may run on a second thread
    // while the application object is being made.
    static void loadDriver(const QByteArray& file);

    QSqlDatabase db() const;
    // Closes the connection for good: a later query fails instead of
    // opening the file again.
    void close();
    QString path() const { return m_path; }
    QString fileName() const;
    // databaseErrorText for this file.
    QString errorText(const QSqlError& error) const;

private:
    Database(QString connection, QString path);
    QString m_connection;
    QString m_path;
};

// A transaction that rolls back unless commit() succeeded.
class SqlTransaction {
public:
    explicit SqlTransaction(QSqlDatabase db);
    ~SqlTransaction();
    bool active() const { return m_active; }
    Result commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
    bool m_done = false;
};

// Binds a text to the next placeholder of the query, as storableText() makes
// it: every text this program writes or looks for goes to SQLite this way.
void bindText(QSqlQuery& query, const QString& text);

// Why a database could not be read or written, in Persian words a user can
// act on, never SQLite's or Qt's English: a full disk, a read-only disk or a
// refused file or folder (as for any file, FileErrors.h), a file too large,
// a damaged file, another program holding it. Where SQLite does not say why
// (a journal it could not make), the file system is asked about `path`, the
// database file.
QString databaseErrorText(const QSqlError& error, const QString& path = {});
// The same for the file of a connection.
QString databaseErrorText(const QSqlError& error, const QSqlDatabase& db);

// True when the file starts with the SQLite header.
bool isSqliteFile(const QString& path);

// Creates a new database file holding the given tables (it must not exist).
Result createDatabaseFile(const QString& path, const std::vector<schema::Table>& tables);

} // namespace talvex
