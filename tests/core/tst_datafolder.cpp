#include "TempDataFolder.h"
#include "base/DataFolder.h"
#include "base/Database.h"
#include "base/LookupQueries.h"
#include "base/Schema.h"
#include "base/SettingsStore.h"
#include "base/SubjectStore.h"
#include "capture/AnswersFile.h"
#include "base/TextRules.h"
#include "support/Stick.h"
#include "support/WriteBarriers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace talvex;
using talvex::test::must;

class TestDataFolder : public QObject {
    Q_OBJECT
private slots:
    void firstStartSeedsEverything();
    void secondStartKeepsChanges();
    void brokenDatabaseIsNamed_data();
    void brokenDatabaseIsNamed();
    void settingsWithoutTheirRowAreDamaged();
    void openChecksTablesAndColumns_data();
    void openChecksTablesAndColumns();
    void interruptedLayoutIsFinished_data();
    void interruptedLayoutIsFinished();
    void killedFirstStartIsFinished();
    void fullDiskFirstStartLeavesNoHalfFolder();
    void onlyOurTemporariesAreRemoved();
    void recordedTemporariesAreRemovedAtStart();
    void stickTemporaryWaitsForItsDisk_data();
    void stickTemporaryWaitsForItsDisk();
    void recordOfAnotherUserIsLeftAlone();
    void lockThatIsNoFileHoldsNoStart_data();
    void lockThatIsNoFileHoldsNoStart();
    void recordThatIsNoFileHoldsNoStart_data();
    void recordThatIsNoFileHoldsNoStart();
    void temporaryNamesHaveOneForm_data();
    void temporaryNamesHaveOneForm();
    void clinicalFilesAreTheUsersOnly_data();
    void clinicalFilesAreTheUsersOnly();
    void codesCompareAsWholeTexts();
    void proposedCodeSkipsTakenCodes();
    void proposedCodeIsPlainDigits_data();
    void proposedCodeIsPlainDigits();
    void answersAreCheckedBeforeWriting();
    void textsReadBackAsShown_data();
    void textsReadBackAsShown();
    void textToNumber_data();
    void textToNumber();
};

static int countRows(Database& db, const QString& table, const QString& code = QString())
{
    QSqlQuery q(db.db());
    if (code.isNull()) {
        q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(schema::quoted(table)));
    } else {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"Code\" = ?").arg(schema::quoted(table)));
        q.addBindValue(code);
        q.exec();
    }
    q.next();
    return q.value(0).toInt();
}

void TestDataFolder::firstStartSeedsEverything()
{
    test::TempDataFolder tmp;
    QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
    for (const QString& f : {schema::MainDb, schema::SettingsDb, schema::NormsDb, schema::ImportBufferDb})
        QVERIFY(isSqliteFile(tmp.path(f)));
    for (int n = 1; n <= 48; ++n)
        QVERIFY(QFile::exists(tmp.path(QStringLiteral("skin/%1.skn").arg(n))));
    QFile skin(tmp.path(schema::SkinFile));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    QCOMPARE(skin.readAll(), QByteArray("1\r\n"));
    QVERIFY(QFile::exists(tmp.path(schema::HostsFile)));
    QCOMPARE(HostSettings::load(tmp.path(schema::HostsFile)).updateServer, QString());

    const ClinicSettings s = must(tmp.settings().load());
    QCOMPARE(s.subjectCodeTerm, QString("کد آزمودني"));
    QCOMPARE(s.logoFlag, QString("0"));
    QCOMPARE(s.name, QString());
    QCOMPARE(countRows(*tmp.dbs().main, "QUS"), 243);
    QCOMPARE(tmp.storedItemText(243).value_or(QString()).isEmpty(), false);
    QCOMPARE(countRows(*tmp.dbs().main, "IDE"), 0);
    // The schema: every value column is text.
    QSqlQuery q(tmp.dbs().main->db());
    q.exec("PRAGMA table_info(\"Answer3\")");
    int cols = 0;
    while (q.next()) {
        ++cols;
        if (q.value(1).toString() != "ID")
            QCOMPARE(q.value(2).toString(), QString("TEXT"));
    }
    QCOMPARE(cols, 2 + 43);
}

void TestDataFolder::secondStartKeepsChanges()
{
    QTemporaryDir dir;
    DataFolder folder(dir.path() + "/d");
    QVERIFY(folder.prepare().has_value());
    {
        Databases dbs;
        QVERIFY(dbs.openAll(folder).has_value());
        SettingsStore store(*dbs.settings);
        ClinicSettings s = must(store.load());
        s.name = "کلينيک آزمون";
        s.subjectCodeTerm = "شماره پرونده";
        QVERIFY(store.save(s).has_value());
    }
    QFile::remove(folder.path("skin/7.skn"));
    QVERIFY(folder.prepare().has_value());
    Databases dbs;
    QVERIFY(dbs.openAll(folder).has_value());
    const ClinicSettings s = must(SettingsStore(*dbs.settings).load());
    QCOMPARE(s.name, QString("کلينيک آزمون"));
    QCOMPARE(s.subjectCodeTerm, QString("شماره پرونده"));
    QVERIFY(QFile::exists(folder.path("skin/7.skn"))); // harmless extras come back
}

void TestDataFolder::brokenDatabaseIsNamed_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("remove");
    QTest::newRow("main missing") << schema::MainDb << true;
    QTest::newRow("settings missing") << schema::SettingsDb << true;
    QTest::newRow("norms not a database") << schema::NormsDb << false;
    QTest::newRow("buffer not a database") << schema::ImportBufferDb << false;
}

// After the first start a missing or damaged database is reported by name and
// never made anew.
void TestDataFolder::brokenDatabaseIsNamed()
{
    QFETCH(QString, file);
    QFETCH(bool, remove);
    QTemporaryDir dir;
    DataFolder folder(dir.path() + "/d");
    QVERIFY(folder.prepare().has_value());
    if (remove) {
        QVERIFY(QFile::remove(folder.path(file)));
    } else {
        QFile f(folder.path(file));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("this is not a database");
    }
    QVERIFY(folder.prepare().has_value());
    QCOMPARE(QFile::exists(folder.path(file)), !remove);
    Databases dbs;
    const Result r = dbs.openAll(folder);
    QVERIFY(!r.has_value());
    QVERIFY2(r.error().contains(file), qPrintable(r.error()));
    if (!remove) {
        QFile f(folder.path(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("this is not a database"));
    }
}

void TestDataFolder::openChecksTablesAndColumns_data()
{
    QTest::addColumn<QString>("create"); // the file's one table
    QTest::addColumn<QString>("reason"); // empty: the file opens
    QTest::newRow("as expected") << "CREATE TABLE \"Theme\" (\"Name\" TEXT, \"T11\" TEXT)" << QString();
    QTest::newRow("names in another case") << "CREATE TABLE theme (NAME TEXT, t11 TEXT)" << QString();
    QTest::newRow("a view of that shape") << "CREATE VIEW \"Theme\" AS SELECT 1 AS \"Name\", 2 AS \"T11\"" << QString();
    QTest::newRow("a column missing") << "CREATE TABLE \"Theme\" (\"Name\" TEXT)"
                                      << QStringLiteral("ستون T11 در جدول Theme نيست");
    QTest::newRow("another table") << "CREATE TABLE \"Other\" (\"Name\" TEXT, \"T11\" TEXT)"
                                   << QStringLiteral("جدول Theme ندارد");
}

// A database opens only with each expected table and its columns, whatever
// the case of their names.
void TestDataFolder::openChecksTablesAndColumns()
{
    QFETCH(QString, create);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.db"));
    {
        const QString conn = QStringLiteral("openChecks");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(create));
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }
    const std::vector<schema::Table> expected{{QStringLiteral("Theme"), {QStringLiteral("Name"), QStringLiteral("T11")}}};
    const auto opened = Database::open(path, expected, true);
    if (reason.isEmpty()) {
        QVERIFY2(opened.has_value(), opened.has_value() ? "" : qPrintable(opened.error()));
    } else {
        QVERIFY(!opened.has_value());
        QVERIFY2(opened.error().contains(reason), qPrintable(opened.error()));
    }
}

// The settings row is edited in place, never added: a file without it is
// reported at start-up like any damaged database, and saving adds no row.
void TestDataFolder::settingsWithoutTheirRowAreDamaged()
{
    QTemporaryDir dir;
    DataFolder folder(dir.path() + "/d");
    QVERIFY(folder.prepare().has_value());
    {
        Databases dbs;
        QVERIFY(dbs.openAll(folder).has_value());
        SettingsStore store(*dbs.settings);
        QSqlQuery q(dbs.settings->db());
        QVERIFY(q.exec("DELETE FROM \"Theme\""));
        const Result saved = store.save(ClinicSettings{});
        QVERIFY(!saved.has_value());
        QVERIFY2(saved.error().contains(schema::SettingsDb), qPrintable(saved.error()));
        QCOMPARE(countRows(*dbs.settings, "Theme"), 0);
    }
    Databases dbs;
    const Result r = dbs.openAll(folder);
    QVERIFY(!r.has_value());
    QVERIFY2(r.error().contains(schema::SettingsDb), qPrintable(r.error()));
}

namespace {

const QStringList kAllDatabases{schema::MainDb, schema::SettingsDb, schema::NormsDb, schema::ImportBufferDb};

// A data folder opens as a whole: the four databases open and the seeded
// rows are there.
void verifyWholeFolder(const QString& root)
{
    DataFolder folder(root);
    const Result prepared = folder.prepare();
    QVERIFY2(prepared.has_value(), qPrintable(prepared.error()));
    Databases dbs;
    const Result opened = dbs.openAll(folder);
    QVERIFY2(opened.has_value(), qPrintable(opened.error()));
    QCOMPARE(countRows(*dbs.main, "QUS"), 243);
    QCOMPARE(must(SettingsStore(*dbs.settings).load()).subjectCodeTerm, QString("کد آزمودني"));
    QVERIFY(!QFileInfo::exists(folder.path(DataFolder::LayoutFolder)));
}

// Runs a first start on root in a child process (this test program run
// with --first-start); `fileSizeLimit` > 0 makes every write past that size
// fail, as on a full disk.
QProcess* startFirstStart(const QString& root, qint64 fileSizeLimit = 0)
{
    auto* p = new QProcess;
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments({QStringLiteral("--first-start"), root, QString::number(fileSizeLimit)});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    return p;
}

} // namespace

void TestDataFolder::interruptedLayoutIsFinished_data()
{
    // How far a first start came before it was stopped: the databases made
    // in the staging folder, whether it was marked complete, and how many of
    // them had been moved into place.
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("moved");
    QTest::newRow("made, not marked") << false << 0;
    QTest::newRow("marked, none moved") << true << 0;
    QTest::newRow("marked, one moved") << true << 1;
    QTest::newRow("marked, three moved") << true << 3;
    QTest::newRow("marked, all moved") << true << 4;
}

void TestDataFolder::interruptedLayoutIsFinished()
{
    QFETCH(bool, complete);
    QFETCH(int, moved);
    QTemporaryDir dir;
    // A whole layout, put back into its staging state.
    const QString root = dir.path() + "/d";
    QVERIFY(DataFolder(root).prepare().has_value());
    const QString staging = root + u'/' + DataFolder::LayoutFolder;
    QVERIFY(QDir().mkpath(staging));
    for (int i = moved; i < kAllDatabases.size(); ++i)
        QVERIFY(QFile::rename(root + u'/' + kAllDatabases[i], staging + u'/' + kAllDatabases[i]));
    if (complete) {
        QFile mark(staging + "/complete");
        QVERIFY(mark.open(QIODevice::WriteOnly));
    } else {
        // Not marked: a database in the staging folder may be half made.
        QFile half(staging + u'/' + schema::SettingsDb);
        QVERIFY(half.open(QIODevice::WriteOnly | QIODevice::Truncate));
        half.write("SQLite format 3");
    }
    verifyWholeFolder(root);
}

void TestDataFolder::killedFirstStartIsFinished()
{
    // First starts killed at spread points of their run; each folder then
    // opens whole on the next start, with nothing of ours left over.
    QTemporaryDir dir;
    QElapsedTimer whole;
    whole.start();
    std::unique_ptr<QProcess> full(startFirstStart(dir.path() + "/full"));
    QVERIFY(full->waitForFinished(60000));
    QCOMPARE(full->exitCode(), 0);
    const qint64 span = std::max<qint64>(whole.elapsed(), 20);
    for (int i = 0; i < 24; ++i) {
        const QString root = dir.path() + QStringLiteral("/k%1").arg(i);
        std::unique_ptr<QProcess> p(startFirstStart(root));
        QVERIFY(p->waitForStarted());
        QThread::usleep(quint64(span * 1000 * i / 20));
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished();
        verifyWholeFolder(root);
        if (QTest::currentTestFailed())
            qWarning("killed after %lld ms", span * i / 20);
        const QStringList leftovers = QDir(root).entryList({"*.new", "*.tmp", ".layout"}, QDir::AllEntries | QDir::Hidden);
        QCOMPARE(leftovers, QStringList());
    }
}

void TestDataFolder::fullDiskFirstStartLeavesNoHalfFolder()
{
    QTemporaryDir dir;
    const QString root = dir.path() + "/d";
    // Room for a few kilobytes a file: the layout cannot be finished.
    std::unique_ptr<QProcess> p(startFirstStart(root, 16 * 1024));
    QVERIFY(p->waitForFinished(60000));
    QVERIFY(p->exitCode() != 0);
    for (const QString& db : kAllDatabases)
        QVERIFY2(!QFileInfo::exists(root + u'/' + db), qPrintable(db));
    QVERIFY(!QFileInfo::exists(root + u'/' + DataFolder::LayoutFolder));
    // With room again, the next start lays the folder out whole.
    verifyWholeFolder(root);
}

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool plant(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}
} // namespace

// A start removes the temporary files of every form the program makes (and
// the staging folder of an interrupted first start), and no file of the
// user's, however much its name looks like one of ours: each is kept byte for
// byte, with its mode, over many starts.
void TestDataFolder::onlyOurTemporariesAreRemoved()
{
    test::TempDataFolder tmp;
    QVERIFY(tmp.ok());
    // Ours: a restore's copy of the main database with the journal its check
    // may leave, a buffer being written, backups into the backup folder, a
    // skin, the skin number and the host settings being laid, the record of
    // temporaries being replaced.
    const QStringList ours{".TALVEX-LDB.mdb.a1B2c3.talvex-tmp",
                           ".TALVEX-LDB.mdb.a1B2c3.talvex-tmp-journal",
                           ".Logo.skn.Zz09xy.talvex-tmp",
                           ".Logo.skn.Zz09xy.talvex-tmp-wal",
                           ".Theme.adz.000000.talvex-tmp",
                           QStringLiteral("Back/.TALVEXدر تاريخ1403.5.9 ساعت)9.05).TALVEX.Qw3rty.talvex-tmp"),
                           "Back/.b.TALVEX.ABCDEF.talvex-tmp",
                           "skin/.7.skn.abcdef.talvex-tmp",
                           "skin/.skin.txt.x1y2z3.talvex-tmp",
                           ".hosts.ini.qqqqqq.talvex-tmp",
                           ".TALVEX-Excel.xlsx.9Z9Z9Z.talvex-tmp",
                           "..talvex-temporaries.Ab3De6.talvex-tmp"};
    // The user's: the names earlier builds of the program used, and names
    // one letter away from ours.
    const QStringList users{"report.xlsx.new",
                            QStringLiteral("گزارش.xlsx.new"),
                            "TALVEX-LDB.mdb.new",
                            "TALVEX-LDB.mdb.new-old",
                            "Theme.adz.new",
                            "adea.skn.new",
                            "Logo.skn.new",
                            ".TALVEX-LDB.mdb.old.tmp",
                            ".Theme.adz.my-copy.tmp",
                            ".Logo.skn.save.tmp-2",
                            ".Logo.skn.0123456789abcdef0123456789abcdef.tmp",
                            "skin/blue.skn.new",
                            "skin/7.skn.new",
                            "notes.tmp",
                            "Back/TALVEX.TALVEX",
                            QStringLiteral("Back/پشتيبان.talvex-tmp"),
                            ".talvex-tmp",
                            "x.a1B2c3.talvex-tmp",
                            ".x.a1B2c.talvex-tmp",
                            ".x.a1B2c3.talvex-tmp.txt",
                            ".x.a1-2c3.talvex-tmp",
                            ".x.a1B2c3.talvex-tmp-journal2",
                            QStringLiteral(".گزارش.a1B2c3.talvex-tmp.bak"),
                            QStringLiteral("پرونده ها/.TALVEX-LDB.mdb.a1B2c3.talvex-tmp"),
                            // Our whole form and a line break after it.
                            ".notes.abc123.talvex-tmp\n",
                            ".TALVEX-LDB.mdb.a1B2c3.talvex-tmp-journal\n",
                            "Back/.b.TALVEX.ABCDEF.talvex-tmp\n",
                            // Not the backup extension the program writes.
                            "Back/mine.talvex",
                            "Back/mine.Talvex"};
    for (const QString& f : ours + users)
        QVERIFY2(plant(tmp.path(f), "bytes of " + f.toUtf8()), qPrintable(f));
    // Readable by others, as a user may leave a file.
    for (const QString& f : users)
        QVERIFY(::chmod(QFile::encodeName(tmp.path(f)).constData(), 0644) == 0);
    // A first start interrupted beside a folder in use.
    QVERIFY(plant(tmp.path(DataFolder::LayoutFolder + "/" + schema::MainDb), "half"));

    QVERIFY(tmp.folder().prepare().has_value());
    for (const QString& f : ours)
        QVERIFY2(!QFileInfo::exists(tmp.path(f)), qPrintable(f));
    QVERIFY(!QFileInfo::exists(tmp.path(DataFolder::LayoutFolder)));
    for (int start = 0; start < 10; ++start) {
        if (start > 0)
            QVERIFY(tmp.folder().prepare().has_value());
        for (const QString& f : users) {
            QVERIFY2(readAll(tmp.path(f)) == "bytes of " + f.toUtf8(), qPrintable(f));
            // A backup in Back/ is the program's under any name the user
            // gave it, as long as it ends in the extension as written.
            const bool backup = f.startsWith("Back/") && f.endsWith(".TALVEX");
            QVERIFY2(modeOf(tmp.path(f)) == (backup ? 0600 : 0644), qPrintable(f));
        }
    }
}

// The record of temporaries written outside the data folder: a start
// removes each recorded file that still exists and has our form, then the
// record; a recorded name that is not of our form is never removed, and an
// entry whose folder is away (a memory stick taken out) waits for a start
// that finds it.
void TestDataFolder::recordedTemporariesAreRemovedAtStart()
{
    test::TempDataFolder tmp;
    QVERIFY(tmp.ok());
    QTemporaryDir outside;
    const QString record = tmp.path(DataFolder::TemporaryRecordFile);
    const QString ours = temporaryFilePath(outside.filePath(QStringLiteral("پشتيبان.TALVEX")));
    const QString gone = temporaryFilePath(outside.filePath(QStringLiteral("b.TALVEX")));
    const QString away = outside.filePath(QStringLiteral("stick/")) + QFileInfo(ours).fileName();
    const QString notOurs = outside.filePath(QStringLiteral("report.xlsx.new"));
    const QString beside = outside.filePath(QStringLiteral("b.TALVEX"));
    {
        TemporaryRecord r(record);
        for (const QString& p : {ours, gone, away, notOurs})
            QVERIFY(r.add(p).has_value());
        QCOMPARE(modeOf(record), 0600);
        QVERIFY(plant(ours, "half a backup"));
        QVERIFY(plant(notOurs, "the user's"));
        QVERIFY(plant(beside, "an earlier backup"));
        // Killed here: the record stays as it is.
    }
    QVERIFY(tmp.folder().prepare().has_value());
    QVERIFY(!QFileInfo::exists(ours));
    QCOMPARE(readAll(notOurs), QByteArray("the user's"));
    QCOMPARE(readAll(beside), QByteArray("an earlier backup"));
    QVERIFY(QFileInfo::exists(record)); // the entry on the missing stick
    QVERIFY(QDir().mkpath(QFileInfo(away).path()));
    QVERIFY(plant(away, "half a backup"));
    QVERIFY(tmp.folder().prepare().has_value());
    QVERIFY(!QFileInfo::exists(away));
    QVERIFY(!QFileInfo::exists(record));

    // Written and dropped in turn: nothing is left once every file is done.
    {
        TemporaryRecord r(record);
        QVERIFY(r.add(ours).has_value());
        QVERIFY(r.add(gone).has_value());
        r.drop(ours);
        QVERIFY(QFileInfo::exists(record));
        r.drop(gone);
        QVERIFY(!QFileInfo::exists(record));
    }
    // A file of the record's name that is not a record is the user's: kept,
    // and never overwritten.
    QVERIFY(plant(record, QStringLiteral("يادداشت").toUtf8()));
    {
        TemporaryRecord r(record);
        QVERIFY(!r.add(ours).has_value());
    }
    QVERIFY(tmp.folder().prepare().has_value());
    QCOMPARE(readAll(record), QStringLiteral("يادداشت").toUtf8());
}

void TestDataFolder::stickTemporaryWaitsForItsDisk_data()
{
    QTest::addColumn<bool>("realMounts");
    QTest::addColumn<bool>("folderStays"); // the empty mount folder while out
    QTest::newRow("mount folder stays empty while out") << true << true;
    QTest::newRow("mount folder removed while out") << true << false;
    QTest::newRow("folder on another disk while out (no mounts)") << false << true;
}

// A backup's temporary file on a stick's root, recorded before a kill: the
// starts while the stick is out keep its entry (the empty mount folder
// found on the disk around it is not the stick), and the first start that
// finds the stick back removes the file, and then the record.
void TestDataFolder::stickTemporaryWaitsForItsDisk()
{
    QFETCH(bool, realMounts);
    QFETCH(bool, folderStays);
    if (realMounts && !test::havePrivateMounts())
        QSKIP("real mounts need root (a mount namespace of the test's own)");
    test::TempDataFolder tmp;
    QVERIFY(tmp.ok());
    QTemporaryDir work;
    test::Stick stick(work.path(), realMounts, folderStays);
    if (!stick.ready())
        QSKIP("no second disk to stand for the stick");
    QVERIFY(stick.putIn());
    const QString record = tmp.path(DataFolder::TemporaryRecordFile);
    const QString temporary = temporaryFilePath(stick.mountFolder() + QStringLiteral("/پشتيبان.TALVEX"));
    const QString earlier = stick.mountFolder() + QStringLiteral("/پشتيبان.TALVEX");
    {
        TemporaryRecord r(record);
        QVERIFY(r.add(temporary).has_value());
        QVERIFY(plant(temporary, "half a backup"));
        QVERIFY(plant(earlier, "an earlier backup"));
        // Killed here.
    }
    QVERIFY(stick.takeOut());
    for (int start = 0; start < 2; ++start) {
        QVERIFY(tmp.folder().prepare().has_value());
        QVERIFY2(QFileInfo::exists(record), "the entry of the stick that is out was dropped");
    }
    QVERIFY(stick.putIn());
    QVERIFY(QFileInfo::exists(temporary));
    QVERIFY(tmp.folder().prepare().has_value());
    QVERIFY(!QFileInfo::exists(temporary));
    QVERIFY(!QFileInfo::exists(record));
    QCOMPARE(readAll(earlier), QByteArray("an earlier backup"));
}

// A record of another user's (the folder shared, or the program once run as
// someone else) names files that are not this user's to remove: a start
// neither removes them nor reads the record as its own, and a backup that
// would record beside it is refused rather than rewrite it.
void TestDataFolder::recordOfAnotherUserIsLeftAlone()
{
    if (::geteuid() != 0)
        QSKIP("only the superuser gives a file to another user");
    test::TempDataFolder tmp;
    QVERIFY(tmp.ok());
    QTemporaryDir outside;
    const QString record = tmp.path(DataFolder::TemporaryRecordFile);
    const QString theirs = temporaryFilePath(outside.filePath(QStringLiteral("b.TALVEX")));
    {
        TemporaryRecord r(record);
        QVERIFY(r.add(theirs).has_value());
    }
    QVERIFY(plant(theirs, "their backup under way"));
    QCOMPARE(::chown(QFile::encodeName(record).constData(), 4321, 4321), 0);
    const QByteArray before = readAll(record);
    QVERIFY(tmp.folder().prepare().has_value());
    QCOMPARE(readAll(theirs), QByteArray("their backup under way"));
    {
        TemporaryRecord r(record);
        QVERIFY(r.blockedByForeignFile());
        QVERIFY(!r.add(temporaryFilePath(outside.filePath(QStringLiteral("c.TALVEX")))).has_value());
        r.dropIfGone(theirs);
    }
    QCOMPARE(readAll(record), before);
    struct stat st {};
    QVERIFY(::lstat(QFile::encodeName(record).constData(), &st) == 0);
    QCOMPARE(st.st_uid, uid_t(4321));
    QCOMPARE(modeOf(record), 0600);
}

void TestDataFolder::lockThatIsNoFileHoldsNoStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to a file") << "link";
}

// Something not a plain file at the lock's name: the start neither waits on
// it nor changes it, and goes on unlocked, as on a folder that takes no
// lock. A plain lock file held by this process counts as held by another
// copy for a second one.
void TestDataFolder::lockThatIsNoFileHoldsNoStart()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("d"));
    {
        const DataFolderLock first(root);
        QCOMPARE(first.state(), DataFolderLock::State::Held);
        QCOMPARE(modeOf(root), 0700);
        QCOMPARE(modeOf(root + u'/' + DataFolder::LockFile), 0600);
        QCOMPARE(DataFolderLock(root).state(), DataFolderLock::State::HeldElsewhere);
    }
    QCOMPARE(DataFolderLock(root).state(), DataFolderLock::State::Held);
    const QString lock = root + u'/' + DataFolder::LockFile;
    QVERIFY(QFile::remove(lock));
    const QString aside = dir.filePath(QStringLiteral("aside"));
    if (kind == u"fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0);
    } else if (kind == u"folder") {
        QVERIFY(QDir().mkdir(lock));
    } else {
        QVERIFY(plant(aside, "the user's"));
        QVERIFY(QFile::link(aside, lock));
    }
    struct stat before {};
    QVERIFY(::lstat(QFile::encodeName(lock).constData(), &before) == 0);
    auto state = std::async(std::launch::async, [&] { return DataFolderLock(root).state(); });
    QVERIFY2(state.wait_for(std::chrono::minutes(1)) == std::future_status::ready, "the start waits on the lock");
    QCOMPARE(state.get(), DataFolderLock::State::Unavailable);
    struct stat after {};
    QVERIFY(::lstat(QFile::encodeName(lock).constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
    if (kind == u"link")
        QCOMPARE(readAll(aside), QByteArray("the user's"));
}

void TestDataFolder::recordThatIsNoFileHoldsNoStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
    QTest::newRow("link to a pipe") << "link";
}

// Something not a file at the record's name: a start neither waits on it
// nor removes it, and the backups then refuse to record beside it.
void TestDataFolder::recordThatIsNoFileHoldsNoStart()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("d"));
    QVERIFY(DataFolder(root).prepare().has_value());
    const QString record = root + u'/' + DataFolder::TemporaryRecordFile;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    if (kind == u"fifo")
        QVERIFY(QFile::rename(fifo, record));
    else if (kind == u"folder")
        QVERIFY(QDir().mkdir(record));
    else
        QVERIFY(QFile::link(fifo, record));
    struct stat before {};
    QVERIFY(::lstat(QFile::encodeName(record).constData(), &before) == 0);

    // In a process of its own, so that a start that waits cannot hold the
    // test; a minute is ample for a start that does not.
    std::unique_ptr<QProcess> start(startFirstStart(root));
    const bool finished = start->waitForFinished(60000);
    if (!finished) {
        start->kill();
        start->waitForFinished();
    }
    QVERIFY2(finished, "the start waits on the record");
    QCOMPARE(start->exitCode(), 0);
    struct stat after {};
    QVERIFY(::lstat(QFile::encodeName(record).constData(), &after) == 0);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_ino, before.st_ino);
}

// Every writer of a temporary file in the data folder names it in the one
// form the start-up clean-up removes.
void TestDataFolder::temporaryNamesHaveOneForm_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("main database") << "/d/TALVEX-LDB.mdb";
    QTest::newRow("persian backup name") << QStringLiteral("/d/Back/TALVEXدر تاريخ1403.5.9 ساعت)9.05).TALVEX");
    QTest::newRow("no extension") << "/d/x";
}

void TestDataFolder::temporaryNamesHaveOneForm()
{
    QFETCH(QString, target);
    const QString made = temporaryFilePath(target);
    const QFileInfo info(made);
    QCOMPARE(info.path(), QFileInfo(target).path());
    QVERIFY2(isTemporaryFileName(info.fileName()), qPrintable(made));
    QVERIFY(isTemporaryFileName(info.fileName() + "-journal"));
    QVERIFY(info.fileName().startsWith("." + QFileInfo(target).fileName() + "."));
    QVERIFY(temporaryFilePath(target) != made);
    // QTemporaryFile fills the template with the same form.
    QTemporaryDir dir;
    QTemporaryFile f(temporaryFileTemplate(dir.filePath(QFileInfo(target).fileName())));
    QVERIFY(f.open());
    QVERIFY2(isTemporaryFileName(QFileInfo(f.fileName()).fileName()), qPrintable(f.fileName()));
}

void TestDataFolder::clinicalFilesAreTheUsersOnly_data()
{
    QTest::addColumn<int>("umaskValue");
    QTest::addColumn<bool>("oldStyle"); // laid out 0755/0644 before the start
    QTest::newRow("new, umask 022") << 022 << false;
    QTest::newRow("new, umask 000") << 0 << false;
    QTest::newRow("old style under umask 000") << 0 << true;
}

// The data folder holds clinical data: the folder, Back/ and skin/ are 0700
// and every file of the program's there 0600 after a start, whatever the
// umask and whoever made them looser; files the user put there keep theirs.
void TestDataFolder::clinicalFilesAreTheUsersOnly()
{
    QFETCH(int, umaskValue);
    QFETCH(bool, oldStyle);
    struct Umask {
        mode_t before;
        ~Umask() { ::umask(before); }
    } umask{::umask(mode_t(umaskValue))};
    QTemporaryDir dir;
    const QString root = dir.filePath("home/Talvex");
    DataFolder folder(root);
    QVERIFY(folder.prepare().has_value());
    const QStringList folders{root, folder.path(schema::BackupFolder), folder.path(schema::SkinFolder)};
    QStringList files{schema::MainDb, schema::SettingsDb, schema::NormsDb, schema::ImportBufferDb,
                      schema::HostsFile, schema::SkinFile, "skin/1.skn", "skin/48.skn"};
    // Made by the program later: a journal, the logo, a backup.
    files << schema::MainDb + "-journal" << schema::LogoFile
          << QStringLiteral("Back/TALVEXدر تاريخ1403.5.9 ساعت)9.05).TALVEX");
    const QStringList userFiles{"notes.txt", "Back/readme.txt", QStringLiteral("skin/من.skn")};
    for (const QString& f : files.mid(8) + userFiles)
        QVERIFY(plant(folder.path(f), "x"));
    for (const QString& f : userFiles)
        QVERIFY(QFile::setPermissions(folder.path(f), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                           QFile::ReadOther));
    if (oldStyle) {
        // As an earlier build left it, or a folder the user made with mkdir.
        for (const QString& f : folders)
            QVERIFY(::chmod(QFile::encodeName(f).constData(), 0755) == 0);
        for (const QString& f : files)
            QVERIFY(::chmod(QFile::encodeName(folder.path(f)).constData(), 0644) == 0);
        QVERIFY(folder.prepare().has_value());
    } else {
        // What the program makes while it runs comes under the umask; the
        // next start narrows it.
        QVERIFY(folder.prepare().has_value());
    }
    for (const QString& f : folders)
        QVERIFY2(modeOf(f) == 0700, qPrintable(QStringLiteral("%1: %2").arg(f).arg(modeOf(f), 0, 8)));
    for (const QString& f : files)
        QVERIFY2(modeOf(folder.path(f)) == 0600,
                 qPrintable(QStringLiteral("%1: %2").arg(f).arg(modeOf(folder.path(f)), 0, 8)));
    for (const QString& f : userFiles)
        QCOMPARE(modeOf(folder.path(f)), 0644);
    // The import buffer written anew.
    answersfile::AnswerCodes answers{};
    QVERIFY(answersfile::writeBufferFile(folder.path(schema::ImportBufferDb), answers).has_value());
    QCOMPARE(modeOf(folder.path(schema::ImportBufferDb)), 0600);
}

void TestDataFolder::codesCompareAsWholeTexts()
{
    test::TempDataFolder tmp;
    tmp.addSubject("7");
    tmp.addSubject("a'b");
    QVERIFY(tmp.storedSubject("7"));
    QVERIFY(!tmp.storedSubject("07"));
    QVERIFY(!tmp.storedSubject(" 7"));
    QVERIFY(!tmp.storedSubject("7 "));
    QVERIFY(!tmp.storedSubject("'"));
    QVERIFY(!tmp.storedSubject("7' OR '1'='1"));
    QCOMPARE(tmp.storedSubject("a'b")->code, QString("a'b"));
    QVERIFY(tmp.subjects().saveAnswer("a'b", 3, "4").has_value());
    QCOMPARE(tmp.storedAnswers("a'b")[3], QString("4"));
    QCOMPARE(tmp.storedAnswers("7")[3], QString());
}

void TestDataFolder::proposedCodeSkipsTakenCodes()
{
    test::TempDataFolder tmp;
    QCOMPARE(tmp.proposedCode(), QString("1"));
    tmp.addSubject("10");
    QCOMPARE(tmp.proposedCode(), QString("11"));
    // A stray row of a per-subject table holds 11 and 12.
    QSqlQuery q(tmp.dbs().main->db());
    QVERIFY(q.exec("INSERT INTO \"NomreT\" (\"Code\") VALUES ('11')"));
    QVERIFY(q.exec("INSERT INTO \"Answer2\" (\"Code\") VALUES ('12')"));
    QCOMPARE(tmp.proposedCode(), QString("13"));
    Subject s;
    s.code = "11";
    QVERIFY(!tmp.subjects().registerSubject(s).has_value());
}

// One more than the last code, in plain decimal digits of any length.
void TestDataFolder::proposedCodeIsPlainDigits_data()
{
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("15 nines") << "999999999999999" << "1000000000000000";
    QTest::newRow("leading zeros dropped") << "007" << "8";
    QTest::newRow("carry") << "1299" << "1300";
    QTest::newRow("30 digits") << "123456789012345678901234567890" << "123456789012345678901234567891";
    QTest::newRow("30 nines") << QString(30, u'9') << "1" + QString(30, u'0');
    QTest::newRow("leading number of a text") << "41ab" << "42";
}

void TestDataFolder::proposedCodeIsPlainDigits()
{
    QFETCH(QString, last);
    QFETCH(QString, proposed);
    test::TempDataFolder tmp;
    tmp.addSubject(last);
    QCOMPARE(tmp.proposedCode(), proposed);
}

void TestDataFolder::answersAreCheckedBeforeWriting()
{
    test::TempDataFolder tmp;
    tmp.addSubject("3");
    QVERIFY(tmp.subjects().saveAnswers("3", {{1, "4"}, {150, "0"}, {243, "2"}}).has_value());
    QVERIFY(!tmp.subjects().saveAnswers("3", {{2, "1"}, {242, "3"}}).has_value());
    const Answers a = tmp.storedAnswers("3");
    QCOMPARE(a[1], QString("4"));
    QCOMPARE(a[150], QString("0"));
    QCOMPARE(a[243], QString("2"));
    QCOMPARE(a[2], QString());
    QVERIFY(!tmp.subjects().saveAnswer("99", 1, "1").has_value()); // no such subject
}

// Whatever a text box held goes into the file and comes back as shown; a lone
// surrogate (half of a pair, typed or pasted alone) is kept as U+FFFD and the
// character after it stays.
void TestDataFolder::textsReadBackAsShown_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    const QString hi(QChar(0xD800)), lo(QChar(0xDC54)), fffd(QChar::ReplacementCharacter);
    QTest::newRow("lone high before a letter") << "S" + hi + "T" << "S" + fffd + "T";
    QTest::newRow("lone high at the end") << "S" + hi << "S" + fffd;
    QTest::newRow("lone low") << "S" + lo + "T" << "S" + fffd + "T";
    QTest::newRow("two highs") << hi + hi + "T" << fffd + fffd + "T";
    QTest::newRow("low then high") << lo + hi << fffd + fffd;
    const QString smile = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("a whole pair stays") << "S" + smile + "T" << "S" + smile + "T";
    QTest::newRow("high, then a whole pair") << hi + smile << fffd + smile;
    QTest::newRow("persian") << QStringLiteral("مريم") << QStringLiteral("مريم");
}

void TestDataFolder::textsReadBackAsShown()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    test::TempDataFolder tmp;
    QVERIFY(tmp.ok());
    Subject s;
    s.code = "5";
    s.firstName = typed;
    s.lastName = "L" + typed;
    QVERIFY(tmp.subjects().registerSubject(s).has_value());
    QCOMPARE(tmp.storedSubject("5")->firstName, stored);
    QCOMPARE(tmp.storedSubject("5")->lastName, "L" + stored);
    s.education = typed;
    QVERIFY(tmp.subjects().saveParticulars(s).has_value());
    QCOMPARE(tmp.storedSubject("5")->education, stored);
    QVERIFY(tmp.subjects().saveItemText(7, typed).has_value());
    QCOMPARE(tmp.storedItemText(7), std::optional<QString>(stored));
    QVERIFY(tmp.subjects().storeScores("5", {}, {}, typed).has_value());
    QString report;
    QVERIFY(tmp.storedT("5", &report));
    QCOMPARE(report, stored);
    ClinicSettings c = must(tmp.settings().load());
    c.name = typed;
    QVERIFY(tmp.settings().save(c).has_value());
    QCOMPARE(must(tmp.settings().load()).name, stored);
    // The subject list finds the name by what was typed.
    const LookupQueries lookup(*tmp.dbs().main);
    QCOMPARE(lookup.count(LookupColumn::FName, typed), 1);
    QCOMPARE(lookup.page(LookupColumn::FName, typed, 0, 10).size(), 1);
    QCOMPARE(lookup.distinctValues(LookupColumn::FName, std::nullopt, 10), QStringList{stored});
}

void TestDataFolder::textToNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blanks") << "   " << 0.0;
    QTest::newRow("word") << "abc" << 0.0;
    QTest::newRow("plain") << "42" << 42.0;
    QTest::newRow("leading blanks") << "  17x" << 17.0;
    QTest::newRow("fraction") << "3.5" << 3.5;
    QTest::newRow("stops at letter") << "12ab3" << 12.0;
    QTest::newRow("negative") << "-4" << -4.0;
    QTest::newRow("leading zero") << "07" << 7.0;
}

void TestDataFolder::textToNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(talvex::textToNumber(text), value);
    QCOMPARE(numberText(3.0), QString("3"));
    QCOMPARE(numberText(3.5), QString("3.5"));
}

// Run as `tst_datafolder --first-start DIR [FILE-SIZE-LIMIT]`, the program
// is the child of the first-start tests: it prepares DIR and exits.
int main(int argc, char** argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--first-start") == 0) {
        QCoreApplication app(argc, argv);
        const qint64 limit = argc >= 4 ? QByteArray(argv[3]).toLongLong() : 0;
        if (limit > 0) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            const rlimit fsize{rlim_t(limit), rlim_t(limit)};
            setrlimit(RLIMIT_FSIZE, &fsize);
        }
        return DataFolder(QString::fromLocal8Bit(argv[2])).prepare().has_value() ? 0 : 1;
    }
    // The stick cases mount disks of their own: as root, in a mount
    // namespace of the test's own, entered before any thread starts.
    test::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestDataFolder test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_datafolder.moc"
