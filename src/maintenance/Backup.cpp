#include "maintenance/Backup.h"
#include "base/DataFolder.h"
#include "base/Database.h"
#include "base/FileErrors.h"
#include "base/Schema.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <system_error>

#include <cerrno>

#include <unistd.h>

namespace talvex::backup {

namespace {

// ---------------------------------------------------------------------------
// Descriptions shown after the copy's own heading.

QString missingText(const QString& path) { return QStringLiteral("فايل %1 پيدا نشد").arg(path); }
QString notAFileText(const QString& path) { return QStringLiteral("%1 پوشه است، نه فايل").arg(path); }
QString unreadableText(const QString& path, const QString& why)
{
    return QStringLiteral("فايل %1 خوانده نشد: %2").arg(path, why);
}
QString noFolderText(const QString& folder) { return QStringLiteral("پوشه %1 وجود ندارد").arg(folder); }
QString unwritableText(const QString& folder, const QString& why)
{
    return QStringLiteral("در پوشه %1 نمي توان نوشت: %2").arg(folder, why);
}
QString notReplacedText(const QString& path, const QString& why)
{
    return QStringLiteral("فايل %1 جايگزين نشد: %2").arg(path, why);
}
QString unrecordedText(const QString& folder, const QString& why)
{
    return QStringLiteral("نام فايل موقتي که در پوشه %1 نوشته مي شود ثبت نشد، و اگر کپي نيمه کاره بماند پاک نمي شود: %2")
        .arg(folder, why);
}
QString refusedText(const QString& name, const QString& why)
{
    return QStringLiteral("فايل %1 قابل بازيابي نيست: %2").arg(name, why);
}

// ---------------------------------------------------------------------------
// Files.

// A temporary file that is removed again unless it was put in place, and
// forgotten by the record of temporaries once it is in place or seen gone:
// one that could not be removed, or that went out of sight with its memory
// stick, stays recorded for the next start.
struct PendingFile {
    QString path;
    TemporaryRecord* record = nullptr;
    bool placed = false;
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile()
    {
        if (path.isEmpty())
            return;
        if (!placed)
            QFile::remove(path);
        if (!record)
            return;
        if (placed)
            record->drop(path);
        else
            record->dropIfGone(path);
    }
};

std::filesystem::path fsPath(const QString& p) { return std::filesystem::path(QFile::encodeName(p).toStdString()); }

// Copies `source` chunk by chunk into a new temporary file in `folder`
// (named after `targetName`), flushed to the disk and closed. `pending`
// receives its path as soon as it exists.
Result writeTemporaryCopy(const QString& source, const QString& folder, const QString& targetName,
                          const Yield& yield, PendingFile& pending)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return failure(missingText(source));
    if (!sourceInfo.isFile())
        return failure(notAFileText(source));
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return failure(unreadableText(source, fileErrorText(in)));

    if (!QFileInfo(folder).isDir())
        return failure(noFolderText(QDir::toNativeSeparators(folder)));
    // The name is chosen and recorded before the file is made, so that a
    // kill at any point leaves nothing the next start does not know of. A
    // temporary file the start would not find (on a memory stick, say) is
    // not made unrecorded behind the user's back: where a file that is not
    // the record stands at its name, the copy stops and says why (the user
    // can move it away). A data folder that refuses every write (a
    // read-only or full disk, said at every start) does not stop a backup
    // that may be the user's only way out. In the data folder's own
    // folders the start finds a temporary by its name.
    const QString temporary = temporaryFilePath(folder + u'/' + targetName);
    if (pending.record) {
        if (Result r = pending.record->add(temporary);
            !r.has_value() && pending.record->blockedByForeignFile() && !pending.record->sweptByName(temporary))
            return failure(unrecordedText(QDir::toNativeSeparators(folder), r.error()));
    }
    QFile out(temporary);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        if (pending.record)
            pending.record->drop(temporary);
        return failure(unwritableText(QDir::toNativeSeparators(folder), fileErrorText(out)));
    }
    pending.path = temporary;

    const qint64 length = in.size();
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    qint64 position = 0;
    while (position < length) {
        if (yield)
            yield();
        const qint64 size = std::min(ChunkSize, length - position);
        if (in.read(chunk.data(), size) != size)
            return failure(unreadableText(source, in.error() != QFile::NoError
                                                      ? fileErrorText(in)
                                                      : QStringLiteral("در ميان کپي کوتاه تر شد")));
        if (out.write(chunk.constData(), size) != size) {
            const int error = errno; // a short write tells only here why
            return failure(unwritableText(QDir::toNativeSeparators(folder), fileErrorText(out, error)));
        }
        position += size;
    }
    if (!out.flush()) {
        const int error = errno;
        return failure(unwritableText(QDir::toNativeSeparators(folder), fileErrorText(out, error)));
    }
    if (::fsync(out.handle()) != 0) {
        const int error = errno;
        return failure(unwritableText(QDir::toNativeSeparators(folder), systemErrorText(error)));
    }
    out.close();
    return Result::success();
}

// Renames the finished temporary file over `target` in one step.
Result putInPlace(PendingFile& pending, const QString& target)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(pending.path), fsPath(target), ec);
    if (ec)
        return failure(notReplacedText(target, systemErrorText(ec.value())));
    pending.placed = true;
    syncFolder(QFileInfo(target).absolutePath());
    return Result::success();
}

// Runs `work` on a worker thread while the caller's thread keeps yielding.
Result runAside(const std::function<Result()>& work, const Yield& yield)
{
    if (!yield)
        return work();
    std::future<Result> done = std::async(std::launch::async, work);
    while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        yield();
    return done.get();
}

// ---------------------------------------------------------------------------
// Database checks. Each runs on its own connection, made, used and removed
// on the calling thread.

QString nextConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("talvex-check-%1").arg(counter.fetchAndAddRelaxed(1));
}

template <class Work>
Result withConnection(const QString& path, bool readOnly, Work work)
{
    const QString name = nextConnectionName();
    Result r;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        r = db.open() ? work(db) : failure(databaseErrorText(db.lastError(), path));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return r;
}

struct SchemaObject {
    QString type, table, sql;
};
using Schema = std::map<QString, SchemaObject>; // by name

Expected<Schema> readSchema(QSqlDatabase& db)
{
    Schema out;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master")))
        return failure(databaseErrorText(q.lastError(), db));
    while (q.next())
        out[q.value(1).toString()] = {q.value(0).toString(), q.value(2).toString(), q.value(3).toString()};
    if (q.lastError().isValid())
        return failure(databaseErrorText(q.lastError(), db));
    return out;
}

Expected<QStringList> columnsOf(QSqlDatabase& db, const QString& table)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(schema::quoted(table))))
        return failure(databaseErrorText(q.lastError(), db));
    QStringList out;
    while (q.next())
        out << q.value(1).toString();
    return out;
}

// The schema of the main database as this program lays it out, read back
// from a fresh one in memory.
Expected<Schema> expectedSchema()
{
    Schema schema;
    const Result r = withConnection(QStringLiteral(":memory:"), false, [&](QSqlDatabase& db) -> Result {
        QSqlQuery q(db);
        for (const schema::Table& t : schema::mainTables())
            for (const QString& sql : schema::createStatements(t))
                if (!q.exec(sql))
                    return failure(databaseErrorText(q.lastError(), db));
        Expected<Schema> read = readSchema(db);
        if (!read.has_value())
            return failure(read.error());
        schema = std::move(*read);
        return Result::success();
    });
    if (!r.has_value())
        return failure(r.error());
    return schema;
}

// Compares the candidate's schema with the program's; the reason names the
// first difference.
Result compareSchema(QSqlDatabase& db, const Schema& expected)
{
    Expected<Schema> found = readSchema(db);
    if (!found.has_value())
        return failure(QStringLiteral("خوانده نشد: ") + found.error());
    for (const schema::Table& t : schema::mainTables()) {
        const auto it = found->find(t.name);
        if (it == found->end() || it->second.type != QLatin1String("table"))
            return failure(QStringLiteral("جدول %1 ندارد").arg(t.name));
        Expected<QStringList> columns = columnsOf(db, t.name);
        if (!columns.has_value())
            return failure(QStringLiteral("خوانده نشد: ") + columns.error());
        for (const QString& c : t.columns)
            if (!columns->contains(c))
                return failure(QStringLiteral("ستون %1 در جدول %2 نيست").arg(c, t.name));
    }
    for (const auto& [name, object] : *found)
        if (!expected.count(name))
            return failure(QStringLiteral("چيزي جز جدولهاي اين برنامه دارد: %1 %2").arg(object.type, name));
    for (const auto& [name, object] : expected) {
        const auto it = found->find(name);
        if (it == found->end()) {
            if (name == QLatin1String("sqlite_sequence"))
                continue; // made by the first insert into a numbered table
            return failure(QStringLiteral("%1 %2 ندارد").arg(object.type, name));
        }
        if (it->second.type != object.type || it->second.table != object.table || it->second.sql != object.sql)
            return failure(QStringLiteral("تعريف %1 با اين برنامه يکي نيست").arg(name));
    }
    return Result::success();
}

} // namespace

// ---------------------------------------------------------------------------

Yield eventLoopYield(int intervalMs)
{
    // The first call goes through at once, so that what waits in the queue
    // (a repaint, a click) is seen as soon as the copy has started.
    auto since = std::make_shared<QElapsedTimer>();
    return [since, intervalMs] {
        if (since->isValid() && since->elapsed() < intervalMs)
            return;
        QCoreApplication::processEvents();
        since->start();
    };
}

QString clockText(const QTime& time)
{
    return QStringLiteral("%1.%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

QString proposedName(const QString& date, const QString& clock)
{
    return QStringLiteral("TALVEX") + QStringLiteral("در تاريخ") + date + QStringLiteral(" ساعت)") + clock +
           QStringLiteral(")") + QStringLiteral(".TALVEX");
}

QString fileFilter() { return QStringLiteral("Database Backup (*.TALVEX)"); }

QString folderInsteadOfFile(const QString& path)
{
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), systemErrorText(EISDIR));
}

Result CopyFileInChunks(const QString& source, const QString& destination, const Yield& yield,
                        TemporaryRecord* record)
{
    const QFileInfo target(destination);
    PendingFile pending;
    pending.record = record;
    if (Result r = writeTemporaryCopy(source, target.absolutePath(), target.fileName(), yield, pending);
        !r.has_value())
        return r;
    return putInPlace(pending, destination);
}

Result checkCandidate(const QString& path, CheckDepth depth, const QString& shownName)
{
    const QString name = shownName.isEmpty() ? QFileInfo(path).fileName() : shownName;
    const QFileInfo info(path);
    if (!info.exists())
        return failure(missingText(name));
    if (!info.isFile())
        return failure(notAFileText(name));
    QByteArray header;
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return failure(unreadableText(name, fileErrorText(f)));
        header = f.read(100);
    }
    if (header.size() < 100 || !header.startsWith(QByteArray("SQLite format 3\0", 16)))
        return failure(refusedText(name, QStringLiteral("پايگاه داده نيست")));
    // Bytes 18 and 19 say 2 for a database kept in write-ahead-log mode:
    // its newest rows may live in a log file that a copy of the file leaves
    // behind. This program's databases and backups never are.
    if (header.at(18) == 2 || header.at(19) == 2)
        return failure(refusedText(name, QStringLiteral("با روش ثبت WAL نوشته شده است")));
    if (header.at(18) != 1 || header.at(19) != 1)
        return failure(refusedText(name, QStringLiteral("پايگاه داده نيست")));
    const QString log = path + QStringLiteral("-wal");
    if (QFileInfo::exists(log))
        return failure(refusedText(name, QStringLiteral("فايل %1 کنار آن است و آخرين تغييرات آن در خود فايل نيست")
                                             .arg(QFileInfo(log).fileName())));

    // A rollback journal holding anything means the file was copied while a
    // write was under way: its pages are a mix of before and after, and the
    // journal that would undo that cannot be applied to a copy of ours.
    const QString journal = path + QStringLiteral("-journal");
    if (QFileInfo(journal).size() > 0)
        return failure(refusedText(name, QStringLiteral("در ميان نوشتن کپي شده است: فايل %1 کنار آن است و نوشتن نيمه کاره آن در خود فايل مانده است")
                                             .arg(QFileInfo(journal).fileName())));

    Expected<Schema> expected = expectedSchema();
    if (!expected.has_value())
        return failure(expected.error());
    return withConnection(path, true, [&](QSqlDatabase& db) -> Result {
        if (Result r = compareSchema(db, *expected); !r.has_value())
            return failure(refusedText(name, r.error()));
        if (depth == CheckDepth::Shape)
            return Result::success();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA integrity_check(1)")) || !q.next())
            return failure(refusedText(name, databaseErrorText(q.lastError(), db)));
        // SQLite's verdict names pages in English; the user is told the file
        // is damaged.
        if (q.value(0).toString() != QLatin1String("ok"))
            return failure(refusedText(name, QStringLiteral("آسيب ديده است")));
        return Result::success();
    });
}

Result restoreDatabase(const QString& candidate, const QString& database, const Yield& yield,
                       TemporaryRecord* record)
{
    if (Result r = checkCandidate(candidate, CheckDepth::Shape, candidate); !r.has_value())
        return r;
    const QFileInfo target(database);
    PendingFile pending;
    pending.record = record;
    if (Result r = writeTemporaryCopy(candidate, target.absolutePath(), target.fileName(), yield, pending);
        !r.has_value())
        return r;
    const QString copy = pending.path;
    if (Result r = runAside([&] { return checkCandidate(copy, CheckDepth::Full, candidate); }, yield);
        !r.has_value())
        return r;
    return putInPlace(pending, database);
}

Result databaseAtRest(const QString& database)
{
    for (const QString& suffix : {QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        const QString beside = database + suffix;
        if (QFileInfo::exists(beside))
            return failure(QStringLiteral("کنار پايگاه داده فايل %1 هست: برنامه ديگري با آن کار مي کند يا نوشتني نيمه کاره مانده است")
                               .arg(QFileInfo(beside).fileName()));
    }
    return Result::success();
}

} // namespace talvex::backup
