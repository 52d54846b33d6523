#include "base/DataFolder.h"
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

// Files of the folder whose names match any of the patterns, hidden ones too.
QStringList matching(const QString& dir, const QStringList& patterns)
{
    QStringList out;
    for (const QString& f : QDir(dir).entryList(patterns, QDir::Files | QDir::Hidden | QDir::System))
        out << dir + u'/' + f;
    return out;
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
        r = failure(QStringLiteral("cannot write %1").arg(finalPath));
    if (!r.has_value())
        QFile::remove(tmp);
    return r;
}

Result copyResource(const QString& resource, const QString& target)
{
    QFile in(resource);
    if (!in.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("missing seed %1").arg(resource));
    const QString tmp = temporaryFilePath(target);
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return failure(out.errorString());
    const QByteArray data = in.readAll();
    const bool written = out.write(data) == data.size();
    out.close();
    if (!written || out.error() != QFile::NoError || !QFile::rename(tmp, target)) {
        QFile::remove(tmp);
        return failure(QStringLiteral("cannot write %1").arg(target));
    }
    return Result::success();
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
    static const QRegularExpression form(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}%1(-journal|-wal|-shm)?$")
                                             .arg(QRegularExpression::escape(TemporarySuffix)));
    return form.match(name).hasMatch();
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
        return failure(QStringLiteral("پوشه %1 ساخته نشد").arg(m_root));
    removeStaleTemporaries();
    if (Result r = finishLayout(); !r.has_value())
        return r;
    if (isFirstStart()) {
        if (Result r = layOutDatabases(); !r.has_value())
            return r;
    }
    return seedExtras();
}

void DataFolder::removeStaleTemporaries()
{
    // Only names our own writes use (temporaryFilePath), with whatever
    // journal SQLite kept beside them.
    for (const QString& dir : {m_root, path(schema::SkinFolder), path(schema::BackupFolder)})
        for (const QString& f : QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (isTemporaryFileName(f))
                QFile::remove(dir + u'/' + f);
    // The names earlier builds used: a database built under "<name>.new", a
    // buffer written as ".<name>.<id>.tmp", a copied seed as "<file>.new".
    QStringList patterns;
    for (const QString& db : kDatabases)
        patterns << db + QStringLiteral(".new") << db + QStringLiteral(".new-*") << u'.' + db + QStringLiteral(".*.tmp")
                 << u'.' + db + QStringLiteral(".*.tmp-*");
    patterns << QStringLiteral("*.xlsx.new");
    QStringList stale = matching(m_root, patterns);
    stale += matching(path(schema::SkinFolder), {QStringLiteral("*.skn.new")});
    for (const QString& f : stale)
        QFile::remove(f);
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
                return failure(QStringLiteral("cannot write %1").arg(path(db)));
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
    if (!QDir().mkpath(staging))
        return failure(QStringLiteral("cannot write %1").arg(staging));
    const auto in = [&](const QString& file) { return staging + u'/' + file; };

    Result r = buildFile(in(schema::MainDb), schema::mainTables(), [](QSqlDatabase db) -> Result {
        SqlTransaction tx(db);
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"QUS\" (\"code\", \"QU\") VALUES (?, ?)"));
        for (int i = 1; i <= 243; ++i) {
            q.addBindValue(QString::number(i));
            q.addBindValue(placeholderItemText(i));
            if (!q.exec())
                return failure(q.lastError().text());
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
            return q.exec() ? Result::success() : failure(q.lastError().text());
        });
    if (r.has_value())
        r = buildFile(in(schema::ImportBufferDb), schema::importBufferTables(),
                      [](QSqlDatabase) { return Result::success(); });
    if (r.has_value())
        r = copyResource(QStringLiteral(":/seed/adea.skn"), in(schema::NormsDb));
    if (r.has_value()) {
        QSaveFile mark(in(LayoutCompleteMark));
        if (!mark.open(QIODevice::WriteOnly) || mark.write("4\n") != 2 || !mark.commit())
            r = failure(QStringLiteral("cannot write %1").arg(staging));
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
    QDir().mkpath(path(schema::SkinFolder));
    makePrivateFolder(path(schema::BackupFolder));
    for (int n = 1; n <= 48; ++n) {
        const QString name = QStringLiteral("%1/%2.skn").arg(schema::SkinFolder).arg(n);
        if (!QFileInfo::exists(path(name)))
            (void)copyResource(QStringLiteral(":/seed/skin/%1.skn").arg(n), path(name)); // a missing skin only costs the look
    }
    if (!QFileInfo::exists(path(schema::SkinFile))) {
        QSaveFile f(path(schema::SkinFile));
        if (f.open(QIODevice::WriteOnly)) {
            f.write("1\r\n");
            f.commit();
        }
    }
    if (!QFileInfo::exists(path(schema::HostsFile))) {
        QSaveFile f(path(schema::HostsFile));
        if (f.open(QIODevice::WriteOnly)) {
            f.write("; Addresses of the web services (a host alone means https://); empty keeps that feature quiet.\n"
                    "[hosts]\nUpdateServer=\nWebSite=\nShop=\nMessenger=\n");
            f.commit();
        }
    }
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
