#include "base/DataFolder.h"
#include "base/FileErrors.h"
#include "base/Schema.h"
#include "base/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex {

namespace {
const QStringList kDatabases{schema::MainDb, schema::SettingsDb, schema::NormsDb, schema::ImportBufferDb};
// Written into the staging folder once all four databases there are whole.
const QString LayoutCompleteMark = QStringLiteral("complete");

// True when the main database at path holds at least one subject (or cannot
// be read, which counts as a folder in use too).
bool holdsSubjects(const QString& path)
{
    static int counter = 0;
    const QString name = QStringLiteral("talvex-layout-check-%1").arg(++counter);
    bool subjects = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT 1 FROM \"IDE\" LIMIT 1")))
                subjects = q.next();
            q.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return subjects;
}

// Why `path` (a file or folder being made) could not be written, said as
// the file system tells it now, or by the error number of the call that
// failed.
QString notWrittenText(const QString& path, int error)
{
    QString why = diskErrorReason(writeRefusal(path));
    if (why.isEmpty())
        why = systemErrorText(error);
    return QStringLiteral("%1 نوشته نشد: %2").arg(QDir::toNativeSeparators(path), why);
}

// Builds a database under a temporary name and renames it into place, so that
// a half-made file never stands under the real name.
template <typename Fill>
Result buildFile(const QString& finalPath, const std::vector<schema::Table>& tables, Fill fill)
{
    const QString tmp = temporaryFilePath(finalPath);
    Result r = createDatabaseFile(tmp, tables);
    if (r.has_value()) {
        auto db = Database::open(tmp, tables, false);
        if (!db) {
            r = failure(db.error());
        } else {
            r = fill((*db)->db());
            db->reset();
        }
    }
    if (r.has_value() && !QFile::rename(tmp, finalPath))
        r = failure(notWrittenText(finalPath, errno));
    if (!r.has_value())
        QFile::remove(tmp);
    return r;
}

// Writes `data` as a new file at `target`, the owner's alone (0600), under a
// temporary name first and renamed into place, so that no half-written file
// stands under the real name.
Result writeNewFile(const QString& target, const QByteArray& data)
{
    const QString tmp = temporaryFilePath(target);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return failure(fileErrorText(out));
    const bool written = out.write(data) == data.size();
    const int error = errno;
    out.close();
    if (!written || out.error() != QFile::NoError || !QFile::rename(tmp, target)) {
        const QString why = fileErrorText(out, written ? 0 : error);
        QFile::remove(tmp);
        return failure(QStringLiteral("%1 نوشته نشد: %2").arg(QDir::toNativeSeparators(target), why));
    }
    return Result::success();
}

Result copyResource(const QString& resource, const QString& target)
{
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("فايل %1 در برنامه نيست").arg(resource));
    return writeNewFile(target, in.readAll());
}

// Narrows the permissions of a folder or file of ours to what `limit` allows
// (0700, 0600). A symbolic link, another kind of entry or a missing one is
// left alone; so is a failure (a read-only disk).
void narrow(const QString& path, mode_t limit, bool folder)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return;
    const mode_t mode = st.st_mode & 07777;
    if ((mode & ~limit) != 0)
        (void)::chmod(name.constData(), mode & limit);
}

// The first line of a record of temporaries; a file without it is not ours.
// Records of the first form hold paths alone, those of the second the device
// of each path's folder too.
const QByteArray RecordHeadingPathsOnly = "talvex temporaries 1";
const QByteArray RecordHeading = "talvex temporaries 2";
// A record is read only up to this size.
constexpr qint64 RecordLimit = 1 << 20;

struct RecordRead {
    enum State {
        Missing,  // no file of that name
        Ours,     // a record of ours: `entries`
        Oversize, // ours by its heading but past the limit: started afresh
        NotOurs,  // anything else stands there (a pipe, a folder, a link, a
                  // file of someone's); never opened for writing nor removed
    } state = Missing;
    QList<TemporaryRecord::Entry> entries;
};

bool startsWithHeading(const QByteArray& data)
{
    for (const QByteArray& heading : {RecordHeadingPathsOnly, RecordHeading})
        if (data.startsWith(heading + '\n'))
            return true;
    return false;
}

// Reads the record at `file` without waiting on it: opened without following
// a link and without blocking (a named pipe put there would otherwise hold
// the start forever), and read only when it is a regular file of the
// program's own user: one of another user's (written there by someone with
// the right, or left by a program run as someone else) names files that are
// not this run's to remove, and is theirs to keep.
RecordRead readRecord(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {errno == ENOENT ? RecordRead::Missing : RecordRead::NotOurs, {}};
    struct stat st {};
    QByteArray data;
    bool whole = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // Past the limit only the heading is looked at.
        const qint64 want = st.st_size > RecordLimit ? RecordHeading.size() + 1 : qint64(st.st_size);
        data.resize(want);
        qint64 got = 0;
        while (got < want) {
            const ssize_t n = ::read(fd, data.data() + got, size_t(want - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        data.truncate(got);
        whole = got == want;
    }
    ::close(fd);
    if (!whole || !startsWithHeading(data))
        return {RecordRead::NotOurs, {}};
    if (st.st_size > RecordLimit)
        return {RecordRead::Oversize, {}};
    const QList<QByteArray> lines = data.split('\n');
    const bool withDevices = lines.first() == RecordHeading;
    RecordRead read{RecordRead::Ours, {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.isEmpty())
            continue;
        TemporaryRecord::Entry entry;
        if (withDevices) {
            const qsizetype blank = line.indexOf(' ');
            if (blank < 0)
                continue;
            bool number = false;
            const quint64 device = line.left(blank).toULongLong(&number);
            if (number)
                entry.device = device;
            line = line.mid(blank + 1);
        }
        entry.path = QString::fromUtf8(QByteArray::fromPercentEncoding(line));
        read.entries << entry;
    }
    return read;
}

// The device a folder lies on now; none when it is not there.
std::optional<quint64> folderDevice(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return quint64(st.st_dev);
}

// Whether a regular file (not a link, a pipe or a folder) stands at `path`.
bool isPlainFile(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Whether nothing of a recorded temporary (nor SQLite's journal beside it)
// stands on the disk it was written on: its folder is there, on that disk,
// and holds no such file. A folder that is away, or that stands on another
// disk (the empty mount folder of a memory stick taken out), tells nothing
// of what is on the stick. An entry of an older record, without its disk,
// is judged by its folder alone.
bool goneFromItsDisk(const TemporaryRecord::Entry& e)
{
    const std::optional<quint64> device = folderDevice(QFileInfo(e.path).absolutePath());
    if (!device || (e.device && *e.device != *device))
        return false;
    return !isPlainFile(e.path) && !isPlainFile(e.path + QStringLiteral("-journal"));
}

// The folders whose temporaries a start removes by their name alone.
QStringList sweptFolders(const QString& root)
{
    return {root, root + u'/' + schema::SkinFolder, root + u'/' + schema::BackupFolder};
}

} // namespace

QString temporaryFileTemplate(const QString& target)
{
    const QFileInfo t(target);
    return t.path() + QStringLiteral("/.") + t.fileName() + QStringLiteral(".XXXXXX") + TemporarySuffix;
}

QString temporaryFilePath(const QString& target)
{
    static const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString pattern = temporaryFileTemplate(target);
    const qsizetype at = pattern.lastIndexOf(QStringLiteral("XXXXXX"));
    for (;;) {
        QString path = pattern;
        for (int i = 0; i < 6; ++i)
            path[at + i] = QChar(letters[QRandomGenerator::global()->bounded(62)]);
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QStringLiteral("-journal")))
            return path;
    }
}

bool isTemporaryFileName(const QString& name)
{
    // The whole name, to its very end: "$" would also let a name through
    // that goes on with a line break after the form.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QStringLiteral("\\..+\\.[A-Za-z0-9]{6}%1(-journal|-wal|-shm)?").arg(QRegularExpression::escape(TemporarySuffix))));
    return form.match(name).hasMatch();
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

Result writeFileDurably(const QString& target, const QByteArray& bytes)
{
    const QString tmp = temporaryFilePath(target);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return failure(fileErrorText(out, errno));
    bool ok = out.write(bytes) == bytes.size() && out.flush();
    int error = ok ? 0 : errno;
    if (ok && ::fsync(out.handle()) != 0) {
        ok = false;
        error = errno;
    }
    out.close();
    if (ok && ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        const QString why = error != 0 ? systemErrorText(error) : fileErrorText(out);
        QFile::remove(tmp);
        return failure(why);
    }
    syncFolder(QFileInfo(target).absolutePath());
    return Result::success();
}

QString placeholderItemText(int item)
{
    return QStringLiteral("متن سؤال %1").arg(item);
}

DataFolder::DataFolder(QString root) : m_root(QDir::cleanPath(std::move(root))) {}

QString DataFolder::defaultRoot()
{
    const QString env = qEnvironmentVariable("TALVEX_HOME");
    if (!env.isEmpty())
        return env;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base + QStringLiteral("/Talvex");
}

QString DataFolder::path(const QString& relative) const { return m_root + u'/' + relative; }

bool DataFolder::isFirstStart() const
{
    for (const QString& f : kDatabases)
        if (QFileInfo::exists(path(f)))
            return false;
    return true;
}

const QString DataFolder::LayoutFolder = QStringLiteral(".layout");

namespace {
// Made for this program's use alone: the folder of clinical data is the
// user's only (0700).
bool makePrivateFolder(const QString& path)
{
    if (QFileInfo(path).isDir())
        return true;
    return QDir().mkpath(path)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
} // namespace

Result DataFolder::prepare()
{
    if (!makePrivateFolder(m_root))
        return failure(notWrittenText(m_root, errno));
    removeStaleTemporaries();
    if (Result r = finishLayout(); !r.has_value())
        return r;
    if (isFirstStart()) {
        if (Result r = layOutDatabases(); !r.has_value())
            return r;
    }
    const Result seeded = seedExtras();
    makePrivate();
    return seeded;
}

void DataFolder::removeStaleTemporaries()
{
    // Only names our own writes use (temporaryFilePath), with whatever
    // journal SQLite kept beside them; any other name may be the user's.
    for (const QString& dir : sweptFolders(m_root))
        for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (isTemporaryFileName(f))
                QFile::remove(dir + u'/' + f);
    TemporaryRecord::clearLeftovers(path(TemporaryRecordFile));
}

void DataFolder::makePrivate() const
{
    for (const QString& folder : {m_root, path(schema::BackupFolder), path(schema::SkinFolder)})
        narrow(folder, 0700, true);
    QStringList files;
    for (const QString& db : kDatabases)
        for (const char* beside : {"", "-journal", "-wal", "-shm"})
            files << db + QLatin1String(beside);
    files << schema::HostsFile << schema::LogoFile << schema::SkinFile << TemporaryRecordFile << LockFile;
    files << QDir(QStringLiteral(":/seed/extra")).entryList(QDir::Files);
    for (int n = 1; n <= 48; ++n)
        files << QStringLiteral("%1/%2.skn").arg(schema::SkinFolder).arg(n);
    for (const QString& f : files)
        narrow(path(f), 0600, false);
    // Backups: copies of the main database, under names the user chose that
    // end in the backup extension as the program writes it ("x.talvex" is
    // someone else's).
    const QString back = path(schema::BackupFolder);
    for (const QString& f :
         QDir(back).entryList({QStringLiteral("*.TALVEX")}, QDir::Files | QDir::Hidden | QDir::CaseSensitive))
        narrow(back + u'/' + f, 0600, false);
}

QString DataFolder::writeRefusal() const
{
    // The databases the program writes, and the folder their journals are
    // made in; then a file of ours really made there, which a full disk or
    // a refusal the checks do not see still stops.
    int error = 0;
    for (const QString& db : {schema::MainDb, schema::SettingsDb, schema::ImportBufferDb})
        if (error == 0)
            error = talvex::writeRefusal(path(db));
    if (error == 0) {
        const QString probe = temporaryFilePath(path(schema::MainDb));
        QFile f(probe);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
            error = errno;
        } else {
            if (f.write("0", 1) != 1 || !f.flush())
                error = errno;
            f.close();
            QFile::remove(probe);
        }
    }
    if (error == 0)
        return {};
    const QString why = systemErrorText(error);
    return QStringLiteral("در پوشه داده ها چيزي ذخيره نمي شود: %1\n%2\n"
                          "اطلاعات خوانده و نمايش داده مي شود، اما هيچ تغييري ذخيره نخواهد شد.")
        .arg(why, QDir::toNativeSeparators(m_root));
}

const QString DataFolder::TemporaryRecordFile = QStringLiteral(".talvex-temporaries");
const QString DataFolder::LockFile = QStringLiteral(".talvex-lock");

DataFolderLock::DataFolderLock(const QString& root)
{
    const QString folder = QDir::cleanPath(root);
    if (!makePrivateFolder(folder))
        return;
    const QByteArray file = QFile::encodeName(folder + u'/' + DataFolder::LockFile);
    // Never through a link, and never waiting on a named pipe put there.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    m_fd = ::open(file.constData(), O_RDWR | O_CREAT | flags, 0600);
    if (m_fd < 0)
        m_fd = ::open(file.constData(), O_RDONLY | flags); // a read-only disk: a lock file made earlier
    if (m_fd < 0)
        return;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // On the open file itself: it goes with the last descriptor, which no
    // program this one starts inherits (O_CLOEXEC).
    int locked;
    do
        locked = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        m_state = State::Held;
        return;
    }
    if (errno == EWOULDBLOCK)
        m_state = State::HeldElsewhere;
    ::close(m_fd);
    m_fd = -1;
}

DataFolderLock::~DataFolderLock()
{
    // The file stays: removing it could let a start that opened it a moment
    // earlier lock a name that is no longer the folder's lock.
    if (m_fd >= 0)
        ::close(m_fd);
}

TemporaryRecord::TemporaryRecord(QString recordFile) : m_file(std::move(recordFile))
{
    // Entries an earlier start kept (their disk was away) stay recorded.
    RecordRead kept = readRecord(m_file);
    if (kept.state == RecordRead::Ours)
        m_entries = std::move(kept.entries);
}

Result TemporaryRecord::add(const QString& path)
{
    const QString shown = QDir::toNativeSeparators(m_file);
    if (blockedByForeignFile())
        return failure(QStringLiteral("فايل %1 از اين برنامه نيست").arg(shown));
    m_entries << Entry{path, folderDevice(QFileInfo(path).absolutePath())};
    if (Result r = write(); !r.has_value()) {
        m_entries.removeLast();
        return failure(QStringLiteral("فايل %1 نوشته نشد: %2").arg(shown, r.error()));
    }
    return Result::success();
}

void TemporaryRecord::drop(const QString& path)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].path == path) {
            m_entries.removeAt(i);
            (void)write(); // a stale entry names a file that no longer exists
            return;
        }
    }
}

void TemporaryRecord::dropIfGone(const QString& path)
{
    for (const Entry& e : std::as_const(m_entries))
        if (e.path == path && !goneFromItsDisk(e))
            return;
    drop(path);
}

bool TemporaryRecord::blockedByForeignFile() const { return readRecord(m_file).state == RecordRead::NotOurs; }

bool TemporaryRecord::sweptByName(const QString& path) const
{
    const QString folder = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    for (const QString& swept : sweptFolders(QFileInfo(m_file).absolutePath()))
        if (QFileInfo(swept).canonicalFilePath() == folder)
            return true;
    return false;
}

Result TemporaryRecord::write() const
{
    if (m_entries.isEmpty()) {
        // Only a record of ours is removed.
        if (isPlainFile(m_file) && !QFile::remove(m_file))
            return failure(QStringLiteral("فايل %1 پاک نشد").arg(m_file));
        return Result::success();
    }
    QByteArray data = RecordHeading + '\n';
    for (const Entry& e : m_entries)
        data += (e.device ? QByteArray::number(*e.device) : QByteArray("-")) + ' ' +
                e.path.toUtf8().toPercentEncoding("/") + '\n';
    return writeFileDurably(m_file, data);
}

void TemporaryRecord::clearLeftovers(const QString& recordFile)
{
    const RecordRead recorded = readRecord(recordFile);
    if (recorded.state == RecordRead::Missing || recorded.state == RecordRead::NotOurs)
        return;
    QList<Entry> kept;
    for (const Entry& e : recorded.entries) {
        // Only a file of our form is ever removed, whatever the record says.
        if (!isTemporaryFileName(QFileInfo(e.path).fileName()))
            continue;
        bool removed = false;
        bool stuck = false;
        for (const QString& f : {e.path, e.path + QStringLiteral("-journal")}) {
            if (!isPlainFile(f))
                continue;
            if (QFile::remove(f))
                removed = true;
            else
                stuck = true;
        }
        // Nothing of it found while its folder is away or stands on another
        // disk than the one it was written on: a memory stick taken out, and
        // the file waits on the stick for a start that finds it back.
        if (stuck || (!removed && !goneFromItsDisk(e)))
            kept << e;
    }
    if (kept.isEmpty()) {
        // Ours (an oversize one too, which starts afresh).
        QFile::remove(recordFile);
        return;
    }
    TemporaryRecord record(recordFile);
    record.m_entries = kept;
    (void)record.write();
}

Result DataFolder::finishLayout()
{
    const QString staging = path(LayoutFolder);
    if (!QFileInfo(staging).isDir())
        return Result::success();
    bool inUse = false;
    for (const QString& db : kDatabases)
        if (QFileInfo::exists(path(db)) && QFileInfo::exists(staging + u'/' + db))
            inUse = true; // a database the layout did not put there
    if (QFileInfo::exists(path(schema::MainDb)) && holdsSubjects(path(schema::MainDb)))
        inUse = true;
    if (QFileInfo::exists(staging + u'/' + LayoutCompleteMark) && !inUse) {
        for (const QString& db : kDatabases) {
            const QString from = staging + u'/' + db;
            if (QFileInfo::exists(from) && !QFile::rename(from, path(db)))
                return failure(notWrittenText(path(db), errno));
        }
    }
    // Finished, or an interrupted layout that is made again from the start,
    // or left over beside a folder in use: the staging folder goes.
    QDir(staging).removeRecursively();
    return Result::success();
}

Result DataFolder::layOutDatabases()
{
    const QString staging = path(LayoutFolder);
    QDir(staging).removeRecursively();
    if (!makePrivateFolder(staging))
        return failure(notWrittenText(staging, errno));
    const auto in = [&](const QString& file) { return staging + u'/' + file; };

    Result r = buildFile(in(schema::MainDb), schema::mainTables(), [](QSqlDatabase db) -> Result {
        SqlTransaction tx(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"QUS\" (\"code\", \"QU\") VALUES (?, ?)"));
        for (int i = 1; i <= 243; ++i) {
            q.addBindValue(QString::number(i));
            q.addBindValue(placeholderItemText(i));
            if (!q.exec())
                return failure(databaseErrorText(q.lastError(), db));
        }
        return tx.commit();
    });
    if (r.has_value())
        r = buildFile(in(schema::SettingsDb), schema::settingsTables(), [](QSqlDatabase db) -> Result {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO \"Theme\" (\"Name\", \"Adress\", \"T1\", \"T2\", \"T3\", \"T4\", "
                                     "\"T5\", \"T6\", \"T11\", \"Check1\") VALUES ('', '', '', '', '', '', '', '', ?, ?)"));
            q.addBindValue(QStringLiteral("کد آزمودني"));
            q.addBindValue(QStringLiteral("0"));
            return q.exec() ? Result::success() : failure(databaseErrorText(q.lastError(), db));
        });
    if (r.has_value())
        r = buildFile(in(schema::ImportBufferDb), schema::importBufferTables(),
                      [](QSqlDatabase) { return Result::success(); });
    if (r.has_value())
        r = copyResource(QStringLiteral(":/seed/adea.skn"), in(schema::NormsDb));
    if (r.has_value()) {
        QSaveFile mark(in(LayoutCompleteMark));
        // Flushed first: a commit does not see the last buffered write fail.
        if (!mark.open(QIODevice::WriteOnly) || mark.write("4\n") != 2 || !mark.flush() || !mark.commit())
            r = failure(notWrittenText(staging, errno));
    }
    if (!r.has_value()) {
        // Nothing of a failed layout stays: the next start begins afresh.
        QDir(staging).removeRecursively();
        return r;
    }
    return finishLayout();
}

Result DataFolder::seedExtras()
{
    makePrivateFolder(path(schema::SkinFolder));
    makePrivateFolder(path(schema::BackupFolder));
    for (int n = 1; n <= 48; ++n) {
        const QString name = QStringLiteral("%1/%2.skn").arg(schema::SkinFolder).arg(n);
        if (!QFileInfo::exists(path(name)))
            (void)copyResource(QStringLiteral(":/seed/skin/%1.skn").arg(n), path(name)); // a missing skin only costs the look
    }
    if (!QFileInfo::exists(path(schema::SkinFile)))
        (void)writeNewFile(path(schema::SkinFile), "1\r\n");
    if (!QFileInfo::exists(path(schema::HostsFile)))
        (void)writeNewFile(path(schema::HostsFile),
                           "; Addresses of the web services (a host alone means https://); empty keeps that feature quiet.\n"
                           "[hosts]\nUpdateServer=\nWebSite=\nShop=\nMessenger=\n");
    // Files from the seed that later features add (such as the workbook template).
    const QStringList extras = QDir(QStringLiteral(":/seed/extra")).entryList(QDir::Files);
    for (const QString& e : extras)
        if (!QFileInfo::exists(path(e)))
            (void)copyResource(QStringLiteral(":/seed/extra/") + e, path(e)); // the import offers to save it again
    return Result::success();
}

Result Databases::openAll(const DataFolder& folder)
{
    const struct {
        std::unique_ptr<Database>& slot;
        QString file;
        std::vector<schema::Table> tables;
        bool readOnly;
    } files[] = {{main, schema::MainDb, schema::mainTables(), false},
                 {settings, schema::SettingsDb, schema::settingsTables(), false},
                 {norms, schema::NormsDb, schema::normsTables(), true},
                 {buffer, schema::ImportBufferDb, schema::importBufferTables(), false}};
    for (const auto& f : files) {
        Expected<std::unique_ptr<Database>> db = Database::open(folder.path(f.file), f.tables, f.readOnly);
        if (!db)
            return failure(db.error());
        f.slot = std::move(*db);
    }
    // The settings row is edited in place and never added: without it the
    // settings file is damaged.
    return SettingsStore::checkRow(*settings);
}

void Databases::closeConnections()
{
    for (Database* d : {buffer.get(), norms.get(), settings.get(), main.get()})
        if (d)
            d->close();
}

void Databases::closeAll()
{
    buffer.reset();
    norms.reset();
    settings.reset();
    main.reset();
}

} // namespace talvex
