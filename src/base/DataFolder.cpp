#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

namespace talvex {

namespace {
const QStringList kDatabases{schema::MainDb, schema::SettingsDb, schema::NormsDb, schema::ImportBufferDb};

// Builds a database under a temporary name and renames it into place, so that
// a half-made file never stands under the real name.
template <typename Fill>
Result buildFile(const QString& finalPath, const std::vector<schema::Table>& tables, Fill fill)
{
    const QString tmp = finalPath + QStringLiteral(".new");
    QFile::remove(tmp);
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
    const QString tmp = target + QStringLiteral(".new");
    QFile out(tmp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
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

Result DataFolder::prepare()
{
    if (!QDir().mkpath(m_root))
        return failure(QStringLiteral("پوشه %1 ساخته نشد").arg(m_root));
    if (isFirstStart()) {
        if (Result r = seedDatabases(); !r.has_value())
            return r;
    }
    return seedExtras();
}

Result DataFolder::seedDatabases()
{
    Result r = buildFile(path(schema::MainDb), schema::mainTables(), [](QSqlDatabase db) -> Result {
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
    if (!r.has_value())
        return r;
    r = buildFile(path(schema::SettingsDb), schema::settingsTables(), [](QSqlDatabase db) -> Result {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"Theme\" (\"Name\", \"Adress\", \"T1\", \"T2\", \"T3\", \"T4\", \"T5\", "
                                 "\"T6\", \"T11\", \"Check1\") VALUES ('', '', '', '', '', '', '', '', ?, ?)"));
        q.addBindValue(QStringLiteral("کد آزمودني"));
        q.addBindValue(QStringLiteral("0"));
        return q.exec() ? Result::success() : failure(q.lastError().text());
    });
    if (!r.has_value())
        return r;
    r = buildFile(path(schema::ImportBufferDb), schema::importBufferTables(),
                  [](QSqlDatabase) { return Result::success(); });
    if (!r.has_value())
        return r;
    return copyResource(QStringLiteral(":/seed/adea.skn"), path(schema::NormsDb));
}

Result DataFolder::seedExtras()
{
    QDir().mkpath(path(schema::SkinFolder));
    QDir().mkpath(path(schema::BackupFolder));
    for (int n = 1; n <= 48; ++n) {
        const QString name = QStringLiteral("%1/%2.skn").arg(schema::SkinFolder).arg(n);
        if (!QFileInfo::exists(path(name)))
            copyResource(QStringLiteral(":/seed/skin/%1.skn").arg(n), path(name)); // a missing skin only costs the look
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
            f.write("; Host names of the web services; empty keeps that feature quiet.\n"
                    "[hosts]\nUpdateServer=\nWebSite=\nShop=\nForum=\nMessenger=\n");
            f.commit();
        }
    }
    // Files from the seed that later features add (such as the workbook template).
    const QStringList extras = QDir(QStringLiteral(":/seed/extra")).entryList(QDir::Files);
    for (const QString& e : extras)
        if (!QFileInfo::exists(path(e)))
            copyResource(QStringLiteral(":/seed/extra/") + e, path(e));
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

void Databases::closeAll()
{
    buffer.reset();
    norms.reset();
    settings.reset();
    main.reset();
}

} // namespace talvex
