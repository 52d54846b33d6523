// Backup and restore of the main database: the chunked copy, the proposed
// name, and what a restore takes and what it refuses, on real files.
#include "base/DataFolder.h"
#include "base/FileErrors.h"
#include "base/OoxmlPackage.h"
#include "base/Schema.h"
#include "capture/AnswersFile.h"
#include "base/SolarDate.h"
#include "maintenance/Backup.h"
#include "support/TempDataFolder.h"
#include "support/WriteBarriers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace talvex;
using talvex::test::TempDataFolder;

namespace {

QByteArray pattern(qint64 size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        out[i] = char((i * 131 + i / 4048) & 0xff);
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// Whether the outside tool finds the two files equal.
bool sameBytes(const QString& a, const QString& b)
{
    int code = -1;
    talvex::test::runTool(QStringLiteral("cmp"), {QStringLiteral("-s"), a, b}, &code);
    return code == 0;
}

// Names in a folder, to see that nothing was left behind.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The permission bits of a file.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Runs statements on a database file through a connection of its own.
bool alter(const QString& path, const QStringList& statements)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("alter"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString& sql : statements)
            if (ok && !q.exec(sql)) {
                qWarning() << sql << q.lastError().text();
                ok = false;
            }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("alter"));
    return ok;
}

// A folder made read only for the test, even to the superuser (who writes
// into any folder whatever its mode; the immutable flag stops it too), and
// writable again when this goes.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString folder) : m_folder(std::move(folder))
    {
        int code = -1;
        if (m_super)
            talvex::test::runTool(QStringLiteral("chattr"), {QStringLiteral("+i"), m_folder}, &code);
        else
            code = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner) ? 0 : 1;
        m_ok = code == 0;
    }
    ~ReadOnlyFolder()
    {
        if (!m_ok)
            return;
        if (m_super)
            talvex::test::runTool(QStringLiteral("chattr"), {QStringLiteral("-i"), m_folder});
        else
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_super = ::geteuid() == 0;
    bool m_ok = false;
};

} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private slots:
    void copySizes_data();
    void copySizes();
    void copyIntoAMissingFolder();
    void failedCopyLeavesTheEarlierFile();
    void clockAndProposedName_data();
    void clockAndProposedName();
    void restoreRefusals_data();
    void restoreRefusals();
    void goodRestore();
    void restoreIntoAReadOnlyFolder();
    void databaseAtRest();
    void diskErrorsAreSaidInPersian_data();
    void diskErrorsAreSaidInPersian();
    void noFailureIsSaidInEnglish();
    void refusedWritesAreSaidInPersian();
    void unusableRecordIsTold_data();
    void unusableRecordIsTold();
};

void TestBackup::copySizes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("onto");
    const qint64 chunk = backup::ChunkSize;
    for (const qint64 size : {qint64(0), qint64(1), qint64(4047), qint64(4048), qint64(4049), qint64(3 * 4048 + 1),
                              chunk - 1, chunk, chunk + 1, 3 * chunk + 1})
        for (const char* onto : {"new file", "longer file", "itself"})
            QTest::addRow("%lld onto %s", size, onto) << size << QString::fromLatin1(onto);
}

// The destination ends exactly as the source, one yield per chunk, whatever
// stood there before; onto itself the file stays as it was.
void TestBackup::copySizes()
{
    QFETCH(qint64, size);
    QFETCH(QString, onto);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    QVERIFY(writeFile(source, pattern(size)));
    const QByteArray before = hashOf(source);
    QString target = dir.filePath(QStringLiteral("target.TALVEX"));
    if (onto == u"longer file")
        QVERIFY(writeFile(target, QByteArray(size + 10000, 'x')));
    else if (onto == u"itself")
        target = source;

    int yields = 0;
    const Result r = backup::CopyFileInChunks(source, target, [&] { ++yields; });
    QVERIFY2(r.has_value(), qPrintable(r.error()));
    QVERIFY(sameBytes(source, target));
    QCOMPARE(QFileInfo(target).size(), size);
    QCOMPARE(hashOf(source), before);
    QCOMPARE(yields, int((size + backup::ChunkSize - 1) / backup::ChunkSize));
    // Only the two files (or the one) remain: no temporary file is left.
    QCOMPARE(entries(dir.path()).size(), onto == u"itself" ? 1 : 2);
}

void TestBackup::copyIntoAMissingFolder()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    QVERIFY(writeFile(source, pattern(9000)));
    const QString target = dir.filePath(QStringLiteral("missing/target.TALVEX"));
    const Result r = backup::CopyFileInChunks(source, target);
    QVERIFY(!r.has_value());
    QVERIFY(r.error().contains(QDir::toNativeSeparators(dir.filePath(QStringLiteral("missing")))));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

// A source that cannot be read, or a target that cannot be replaced (a
// folder stands there), leaves the earlier file untouched and nothing else.
void TestBackup::failedCopyLeavesTheEarlierFile()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target.TALVEX"));
    QVERIFY(writeFile(target, pattern(10000)));
    const QByteArray before = hashOf(target);

    const Result missing = backup::CopyFileInChunks(dir.filePath(QStringLiteral("nothing.mdb")), target);
    QVERIFY(!missing.has_value());
    QCOMPARE(hashOf(target), before);

    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    QVERIFY(writeFile(source, pattern(9000)));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const Result ontoFolder = backup::CopyFileInChunks(source, dir.filePath(QStringLiteral("folder")));
    QVERIFY(!ontoFolder.has_value());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
    QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("source.mdb"), QStringLiteral("target.TALVEX")}));
    QCOMPARE(hashOf(target), before);
}

void TestBackup::clockAndProposedName_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("name");
    QTest::newRow("1403.5.9 at 9.05") << QDate(2024, 7, 30) << QTime(9, 5, 59) << QStringLiteral("9.05")
                                      << QStringLiteral("TALVEXدر تاريخ1403.5.9 ساعت)9.05).TALVEX");
    QTest::newRow("midnight") << QDate(2025, 3, 21) << QTime(0, 0) << QStringLiteral("0.00")
                              << QStringLiteral("TALVEXدر تاريخ1404.1.1 ساعت)0.00).TALVEX");
    QTest::newRow("late evening") << QDate(2025, 12, 31) << QTime(23, 59) << QStringLiteral("23.59")
                                  << QStringLiteral("TALVEXدر تاريخ1404.10.10 ساعت)23.59).TALVEX");
}

void TestBackup::clockAndProposedName()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, clock);
    QFETCH(QString, name);
    QCOMPARE(backup::clockText(time), clock);
    QCOMPARE(backup::proposedName(SolarDate(date, 4), backup::clockText(time)), name);
}

void TestBackup::restoreRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // a piece of the description
    QTest::newRow("missing file") << "missing" << QStringLiteral("پيدا نشد");
    QTest::newRow("a text file") << "text" << QStringLiteral("پايگاه داده نيست");
    QTest::newRow("a folder") << "folder" << QStringLiteral("پوشه است");
    QTest::newRow("no IDE table") << "no IDE" << QStringLiteral("جدول IDE ندارد");
    QTest::newRow("Answer2 lacks a column") << "no column" << QStringLiteral("ستون 150 در جدول Answer2 نيست");
    QTest::newRow("a truncated copy") << "truncated" << QString();
    QTest::newRow("a damaged page") << "damaged" << QStringLiteral("آسيب ديده است");
    QTest::newRow("a trigger of someone else's") << "trigger" << QStringLiteral("trigger");
    QTest::newRow("a view") << "view" << QStringLiteral("view");
    QTest::newRow("an index changed") << "index" << QStringLiteral("تعريف");
    QTest::newRow("an extra column") << "extra column" << QStringLiteral("تعريف IDE");
    QTest::newRow("a log file beside it") << "wal beside" << QStringLiteral("-wal");
    QTest::newRow("write-ahead-log mode") << "wal mode" << QStringLiteral("WAL");
    QTest::newRow("copied in the middle of a write") << "hot journal" << QStringLiteral("در ميان نوشتن کپي شده است");
}

// Whatever the reason, the database stays byte for byte as it was and no
// temporary file is left beside it.
void TestBackup::restoreRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TempDataFolder tmp;
    QVERIFY(tmp.ok());
    tmp.addSubject(QStringLiteral("1"));
    tmp.dbs().closeConnections();
    const QString database = tmp.path(schema::MainDb);
    QTemporaryDir elsewhere;
    const QString candidate = elsewhere.filePath(QStringLiteral("candidate.TALVEX"));
    QVERIFY(QFile::copy(database, candidate));

    if (kind == u"missing") {
        QVERIFY(QFile::remove(candidate));
    } else if (kind == u"text") {
        QVERIFY(writeFile(candidate, "not a database\r\n"));
    } else if (kind == u"folder") {
        QVERIFY(QFile::remove(candidate));
        QVERIFY(QDir().mkpath(candidate));
    } else if (kind == u"no IDE") {
        QVERIFY(alter(candidate, {QStringLiteral("DROP TABLE \"IDE\"")}));
    } else if (kind == u"no column") {
        QVERIFY(alter(candidate, {QStringLiteral("ALTER TABLE \"Answer2\" DROP COLUMN \"150\"")}));
    } else if (kind == u"truncated") {
        // Big enough to span many pages first.
        QStringList fill;
        for (int i = 2; i < 200; ++i)
            fill << QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES ('%1', '%2')")
                        .arg(i)
                        .arg(QString(500, u'x'));
        QVERIFY(alter(candidate, fill));
        QFile f(candidate);
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == u"damaged") {
        // The schema reads well; a page of subject rows does not.
        QStringList fill;
        for (int i = 2; i < 200; ++i)
            fill << QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES ('%1', '%2')")
                        .arg(i)
                        .arg(QString(500, u'x'));
        QVERIFY(alter(candidate, fill));
        QFile f(candidate);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() - 3 * 4096));
        f.write(QByteArray(4096, char(0x5a)));
    } else if (kind == u"trigger") {
        QVERIFY(alter(candidate, {QStringLiteral("CREATE TRIGGER \"spy\" AFTER INSERT ON \"IDE\" BEGIN "
                                                 "DELETE FROM \"NomreT\"; END")}));
    } else if (kind == u"view") {
        QVERIFY(alter(candidate, {QStringLiteral("CREATE VIEW \"v\" AS SELECT * FROM \"IDE\"")}));
    } else if (kind == u"index") {
        QVERIFY(alter(candidate, {QStringLiteral("DROP INDEX \"IDE_Code\""),
                                  QStringLiteral("CREATE INDEX \"IDE_Code\" ON \"IDE\" (\"Code\")")}));
    } else if (kind == u"extra column") {
        QVERIFY(alter(candidate, {QStringLiteral("ALTER TABLE \"IDE\" ADD COLUMN \"Extra\" TEXT")}));
    } else if (kind == u"wal beside") {
        QVERIFY(writeFile(candidate + QStringLiteral("-wal"), QByteArray(32, '\0')));
    } else if (kind == u"hot journal") {
        // The file and its journal copied while a transaction that has
        // already spilled pages into the file is open.
        const QString name = QStringLiteral("writer");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(candidate);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA cache_size=2")));
            QVERIFY(db.transaction());
            for (int i = 2; i < 300; ++i)
                QVERIFY(q.exec(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES ('%1', '%2')")
                                   .arg(i)
                                   .arg(QString(500, u'x'))));
            const QString copy = elsewhere.filePath(QStringLiteral("copy.TALVEX"));
            QVERIFY(QFile::copy(candidate, copy));
            QVERIFY(QFile::copy(candidate + QStringLiteral("-journal"), copy + QStringLiteral("-journal")));
            QVERIFY(db.rollback());
            q.finish();
            db.close();
            QVERIFY(QFile::remove(candidate));
            QVERIFY(QFile::rename(copy, candidate));
            QVERIFY(QFile::rename(copy + QStringLiteral("-journal"), candidate + QStringLiteral("-journal")));
        }
        QSqlDatabase::removeDatabase(name);
    } else if (kind == u"wal mode") {
        QVERIFY(alter(candidate, {QStringLiteral("PRAGMA journal_mode=WAL")}));
        QVERIFY(!QFileInfo::exists(candidate + QStringLiteral("-wal"))); // checkpointed on close
    }
    const QByteArray before = hashOf(database);
    const QStringList folderBefore = entries(tmp.folder().root());

    const Result r = backup::restoreDatabase(candidate, database);
    QVERIFY(!r.has_value());
    QVERIFY2(r.error().contains(reason), qPrintable(r.error()));
    QCOMPARE(hashOf(database), before);
    QCOMPARE(entries(tmp.folder().root()), folderBefore);
}

// A good backup comes back byte for byte; the candidate is only read.
void TestBackup::goodRestore()
{
    TempDataFolder tmp;
    QVERIFY(tmp.ok());
    tmp.addSubject(QStringLiteral("1"));
    const QString database = tmp.path(schema::MainDb);
    QTemporaryDir elsewhere;
    const QString candidate = elsewhere.filePath(QStringLiteral("candidate.TALVEX"));
    QVERIFY(backup::CopyFileInChunks(database, candidate).has_value());
    tmp.addSubject(QStringLiteral("2"));
    tmp.dbs().closeConnections();
    QVERIFY(!sameBytes(database, candidate));
    const QByteArray candidateBefore = hashOf(candidate);
    const QStringList folderBefore = entries(tmp.folder().root());

    int yields = 0;
    QSet<QString> inBetween; // what stood in the data folder during the copy
    const Result r = backup::restoreDatabase(candidate, database, [&] {
        ++yields;
        for (const QString& f : entries(tmp.folder().root()))
            if (!folderBefore.contains(f))
                inBetween.insert(f);
    });
    QVERIFY2(r.has_value(), qPrintable(r.error()));
    QVERIFY(sameBytes(database, candidate));
    // The copy on its way bore the name the next start would clear away.
    QCOMPARE(inBetween.size(), 1);
    QVERIFY2(isTemporaryFileName(*inBetween.begin()), qPrintable(*inBetween.begin()));
    // Clinical data stays the user's only.
    QCOMPARE(modeOf(database), 0600);
    QCOMPARE(modeOf(candidate), 0600); // the backup it came from
    QCOMPARE(hashOf(candidate), candidateBefore);
    QCOMPARE(entries(elsewhere.path()), QStringList{QStringLiteral("candidate.TALVEX")});
    QCOMPARE(entries(tmp.folder().root()), folderBefore);
    QVERIFY(yields >= QFileInfo(candidate).size() / backup::ChunkSize);

    Databases reopened;
    QVERIFY(reopened.openAll(tmp.folder()).has_value());
    QCOMPARE(SubjectStore(*reopened.main).subjectCount().value_or(-1), qint64(1));
}

// A data folder where no file can be made: the restore fails before the
// database, which stays as it was.
void TestBackup::restoreIntoAReadOnlyFolder()
{
    TempDataFolder tmp;
    QVERIFY(tmp.ok());
    const QString database = tmp.path(schema::MainDb);
    QTemporaryDir elsewhere;
    const QString candidate = elsewhere.filePath(QStringLiteral("candidate.TALVEX"));
    QVERIFY(backup::CopyFileInChunks(database, candidate).has_value());
    tmp.addSubject(QStringLiteral("2"));
    tmp.dbs().closeConnections();
    const QByteArray before = hashOf(database);

    const QString root = tmp.folder().root();
    const bool super = ::geteuid() == 0;
    Result r;
    {
        ReadOnlyFolder locked(root);
        if (!locked.ok())
            QSKIP("this file system cannot make the folder read only");
        r = backup::restoreDatabase(candidate, database);
    }

    QVERIFY(!r.has_value());
    QVERIFY2(r.error().contains(QDir::toNativeSeparators(root)), qPrintable(r.error()));
    QVERIFY2(r.error().contains(diskErrorReason(super ? EPERM : EACCES)), qPrintable(r.error()));
    QCOMPARE(hashOf(database), before);
}

void TestBackup::databaseAtRest()
{
    TempDataFolder tmp;
    QVERIFY(tmp.ok());
    const QString database = tmp.path(schema::MainDb);
    tmp.dbs().closeConnections();
    QVERIFY(backup::databaseAtRest(database).has_value());
    for (const char* suffix : {"-journal", "-wal"}) {
        const QString beside = database + QLatin1String(suffix);
        QVERIFY(writeFile(beside, QByteArray(512, '\0')));
        const Result r = backup::databaseAtRest(database);
        QVERIFY(!r.has_value());
        QVERIFY(r.error().contains(QFileInfo(beside).fileName()));
        QVERIFY(QFile::remove(beside));
    }
}

// Every failure of a file is said in Persian: the errors a disk, a memory
// stick or a network share meets in practice each in words of their own,
// any other with its number; never in the system's English.
void TestBackup::diskErrorsAreSaidInPersian_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("word"); // a word of the reason; empty: the general sentence
    QTest::newRow("ENOSPC") << ENOSPC << QStringLiteral("پر است");
    QTest::newRow("EDQUOT") << EDQUOT << QStringLiteral("پر است");
    QTest::newRow("EFBIG") << EFBIG << QStringLiteral("بزرگ تر");
    QTest::newRow("EROFS") << EROFS << QStringLiteral("فقط خواندني");
    QTest::newRow("EACCES") << EACCES << QStringLiteral("اجازه");
    QTest::newRow("EPERM") << EPERM << QStringLiteral("اجازه");
    QTest::newRow("EIO") << EIO << QStringLiteral("جدا شده است يا آسيب ديده است");
    QTest::newRow("ENOENT") << ENOENT << QStringLiteral("پيدا نشد");
    QTest::newRow("ENODEV") << ENODEV << QStringLiteral("در دسترس نيست");
    QTest::newRow("ENXIO") << ENXIO << QStringLiteral("در دسترس نيست");
    QTest::newRow("ENOTCONN") << ENOTCONN << QStringLiteral("قطع شده است");
    QTest::newRow("ESTALE") << ESTALE << QStringLiteral("ديسک شبکه");
    QTest::newRow("ETIMEDOUT") << ETIMEDOUT << QStringLiteral("پاسخ نداد");
    QTest::newRow("ENOTDIR") << ENOTDIR << QStringLiteral("پوشه نيست");
    QTest::newRow("EISDIR") << EISDIR << QStringLiteral("پوشه است");
    QTest::newRow("ENOTEMPTY") << ENOTEMPTY << QStringLiteral("خالي نيست");
    QTest::newRow("EEXIST") << EEXIST << QStringLiteral("از پيش");
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << QStringLiteral("بلند است");
    QTest::newRow("EINVAL") << EINVAL << QStringLiteral("پذيرفتني نيست");
    QTest::newRow("ELOOP") << ELOOP << QStringLiteral("پيوند");
    QTest::newRow("EXDEV") << EXDEV << QStringLiteral("ديسک ديگري");
    QTest::newRow("EMFILE") << EMFILE << QStringLiteral("فايلهاي باز");
    QTest::newRow("ENFILE") << ENFILE << QStringLiteral("فايلهاي باز");
    QTest::newRow("EBUSY") << EBUSY << QStringLiteral("برنامه ديگري");
    QTest::newRow("ETXTBSY") << ETXTBSY << QStringLiteral("در حال اجرا");
    QTest::newRow("EAGAIN") << EAGAIN << QStringLiteral("کمي بعد");
    QTest::newRow("ENOMEM") << ENOMEM << QStringLiteral("حافظه کافي");
    QTest::newRow("EOPNOTSUPP") << EOPNOTSUPP << QStringLiteral("نمي پذيرد");
    QTest::newRow("ECHILD") << ECHILD << QString();
    QTest::newRow("EDOM") << EDOM << QString();
    QTest::newRow("unknown number") << 4000 << QString();
}

void TestBackup::diskErrorsAreSaidInPersian()
{
    QFETCH(int, error);
    QFETCH(QString, word);
    const QString text = systemErrorText(error);
    QVERIFY2(!test::holdsLatinLetters(text), qPrintable(text));
    QCOMPARE(diskErrorReason(error).isEmpty(), word.isEmpty());
    if (word.isEmpty()) {
        QCOMPARE(text, QStringLiteral("خطاي سيستم شماره %1").arg(error));
    } else {
        QVERIFY2(text.contains(word), qPrintable(text));
        QCOMPARE(text, diskErrorReason(error));
    }
    // The files of Qt fail with the system's text, which is read back as its
    // number: the same words.
    QFile failed;
    if (error == ENOSPC) {
        failed.setFileName(QStringLiteral("/dev/full"));
        QVERIFY(failed.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QCOMPARE(failed.write(QByteArray(4096, 'x')), qint64(-1));
    } else if (error == ENOENT || error == ENOTDIR || error == EISDIR || error == ENAMETOOLONG) {
        QTemporaryDir dir;
        const QString path = error == ENOENT        ? dir.filePath(QStringLiteral("nowhere/x"))
                             : error == ENOTDIR     ? QStringLiteral("/dev/null/x")
                             : error == EISDIR      ? dir.path()
                                                    : dir.filePath(QString(300, u'ن'));
        failed.setFileName(path);
        QVERIFY(!failed.open(QIODevice::WriteOnly));
    } else {
        return;
    }
    QCOMPARE(diskErrorReason(failed), diskErrorReason(error));
    QCOMPARE(fileErrorText(failed), text);
}

// Every error number the system has, and the errors of Qt's own that carry
// none, in Persian.
void TestBackup::noFailureIsSaidInEnglish()
{
    for (int error = 0; error < 256; ++error) {
        const QString text = systemErrorText(error);
        QVERIFY2(!text.isEmpty() && !test::holdsLatinLetters(text), qPrintable(QString::number(error) + u' ' + text));
    }
    QTemporaryDir dir;
    QFile missing(dir.filePath(QStringLiteral("missing")));
    QVERIFY(!missing.rename(dir.filePath(QStringLiteral("other"))));
    QVERIFY(missing.error() != QFileDevice::NoError);
    const QString text = fileErrorText(missing);
    QVERIFY2(!text.isEmpty() && !test::holdsLatinLetters(text), qPrintable(text));
    // A short write that left Qt's error unset says errno's words.
    QFile unset;
    QCOMPARE(fileErrorText(unset, EIO), diskErrorReason(EIO));
}

// The backup into a folder that takes nothing, a backup larger than a file
// may grow, and a Word file or an imported answers buffer where nothing may
// be written: each says why in Persian.
void TestBackup::refusedWritesAreSaidInPersian()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.mdb"));
    QVERIFY(writeFile(source, pattern(300000)));

    // A file size limit: writes past it fail with EFBIG (the signal set aside).
    {
        rlimit before {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 100000;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
        const Result r = backup::CopyFileInChunks(source, dir.filePath(QStringLiteral("big.TALVEX")));
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!r.has_value());
        QVERIFY2(r.error().contains(diskErrorReason(EFBIG)), qPrintable(r.error()));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("big.TALVEX"))));
    }

    // A locked folder: the backup and the Word file are refused.
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    const bool super = ::geteuid() == 0;
    Result backedUp, word, imported;
    {
        ReadOnlyFolder readOnly(locked);
        if (!readOnly.ok())
            QSKIP("this file system cannot make the folder read only");
        backedUp = backup::CopyFileInChunks(source, locked + QStringLiteral("/b.TALVEX"));
        word = writeFileAtomically(locked + QStringLiteral("/talvex240.docx"), QByteArray("PK"));
        imported = answersfile::writeBufferFile(locked + QStringLiteral("/") + schema::ImportBufferDb,
                                                answersfile::AnswerCodes{});
    }
    const QString refused = diskErrorReason(super ? EPERM : EACCES);
    QVERIFY(!backedUp.has_value());
    QVERIFY2(backedUp.error().contains(refused), qPrintable(backedUp.error()));
    QVERIFY(!word.has_value());
    QVERIFY2(word.error().contains(refused), qPrintable(word.error()));
    QVERIFY(!imported.has_value());
    QVERIFY2(imported.error().contains(refused), qPrintable(imported.error()));
}

namespace {

// Runs `work` on a thread of its own. Should it still wait after a minute
// (opening or reading a named pipe at `pipe`), the pipe is opened for
// writing and closed again until the wait ends, and the case fails instead
// of holding the test.
bool finishesWithoutWaiting(const QString& pipe, const std::function<void()>& work)
{
    std::future<void> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::minutes(1)) == std::future_status::ready)
        return true;
    do {
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    return false;
}

} // namespace

void TestBackup::unusableRecordIsTold_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ours"); // no foreign file at the record's name: the backup goes through
    QTest::newRow("named pipe") << "fifo" << false;
    QTest::newRow("someone's notes") << "notes" << false;
    QTest::newRow("10 MB not ours") << "large" << false;
    QTest::newRow("10 MB record of ours") << "large record" << true;
    QTest::newRow("a record of another user's") << "another user's" << false;
    QTest::newRow("data folder refuses writes") << "locked" << true;
}

// The record of temporaries cannot take a backup's temporary file because
// something not ours stands at its name: a backup to a stick then stops
// before anything is written and says why, leaving that as it was. A record
// of ours grown too large is started afresh, and the backup is recorded in
// it; a data folder that refuses every write (said at every start) does not
// stop a backup to a stick, the user's way out. A backup into the data
// folder's own backup folder goes through either way.
void TestBackup::unusableRecordIsTold()
{
    QFETCH(QString, kind);
    QFETCH(bool, ours);
    TempDataFolder tmp;
    QVERIFY(tmp.ok());
    tmp.dbs().closeConnections();
    const QString database = tmp.path(schema::MainDb);
    const QString record = tmp.path(DataFolder::TemporaryRecordFile);
    QTemporaryDir stick, aside;
    const QString pipe = aside.filePath(QStringLiteral("pipe"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    if (kind == u"fifo") {
        QVERIFY(QFile::rename(pipe, record));
    } else if (kind == u"notes") {
        QVERIFY(writeFile(record, QStringLiteral("يادداشت").toUtf8()));
    } else if (kind == u"another user's") {
        if (::geteuid() != 0)
            QSKIP("only the superuser gives a file to another user");
        QVERIFY(writeFile(record, "talvex temporaries 1\n/nowhere/.b.TALVEX.abcdef.talvex-tmp\n"));
        QCOMPARE(::chown(QFile::encodeName(record).constData(), 4321, 4321), 0);
    } else if (kind == u"locked") {
        // No record can be made beside the databases; the backup folder in
        // it still takes files.
    } else {
        QByteArray big = kind == u"large" ? QByteArray() : QByteArray("talvex temporaries 1\n");
        const QByteArray line = "/nowhere/.b.TALVEX.abcdef.talvex-tmp\n";
        while (big.size() < 10 << 20)
            big += line;
        QVERIFY(writeFile(record, big));
    }
    const QByteArray recordBefore = kind == u"fifo" ? QByteArray() : hashOf(record);
    std::optional<ReadOnlyFolder> locked;
    if (kind == u"locked") {
        locked.emplace(tmp.folder().root());
        if (!locked->ok())
            QSKIP("this file system cannot make the folder read only");
    }

    // The backup to the stick; halfway through, what a kill would leave: the
    // record and the name of the temporary file.
    const QString target = stick.filePath(QStringLiteral("b.TALVEX"));
    const QString snapshot = aside.filePath(QStringLiteral("record then"));
    QString temporary;
    Result toStick;
    Result intoBack;
    const bool finished = finishesWithoutWaiting(kind == u"fifo" ? record : pipe, [&] {
        TemporaryRecord r(record);
        toStick = backup::CopyFileInChunks(database, target, [&] {
            if (!temporary.isEmpty())
                return;
            for (const QString& f : entries(stick.path()))
                if (isTemporaryFileName(f))
                    temporary = stick.filePath(f);
            QFile::copy(record, snapshot);
        }, &r);
        intoBack = backup::CopyFileInChunks(database, tmp.path(QStringLiteral("Back/b.TALVEX")), {}, &r);
    });
    QVERIFY2(finished, "the backup waits on the named pipe");
    QVERIFY2(intoBack.has_value(), qPrintable(intoBack.error()));
    QVERIFY(sameBytes(database, tmp.path(QStringLiteral("Back/b.TALVEX"))));

    if (!ours) {
        QVERIFY(!toStick.has_value());
        QVERIFY2(toStick.error().contains(QDir::toNativeSeparators(record)), qPrintable(toStick.error()));
        QVERIFY2(toStick.error().contains(QDir::toNativeSeparators(stick.path())), qPrintable(toStick.error()));
        QCOMPARE(entries(stick.path()), QStringList());
        if (kind == u"fifo") {
            struct stat st {};
            QVERIFY(::lstat(QFile::encodeName(record).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
        } else {
            QCOMPARE(hashOf(record), recordBefore);
        }
        return;
    }
    QVERIFY2(toStick.has_value(), qPrintable(toStick.error()));
    QVERIFY(sameBytes(database, target));
    QVERIFY(!temporary.isEmpty());
    if (kind == u"locked") {
        // Unrecorded: a folder that takes no file takes no record either.
        QVERIFY(!QFileInfo::exists(record));
        return;
    }
    // Killed halfway instead: the next start removes the temporary file.
    QFile::remove(record);
    QVERIFY(QFile::copy(snapshot, record));
    QVERIFY(writeFile(temporary, "half a backup"));
    QVERIFY(tmp.folder().prepare().has_value());
    QVERIFY2(!QFileInfo::exists(temporary), "the backup ran unrecorded");
    QVERIFY(!QFileInfo::exists(record));
    QCOMPARE(entries(stick.path()), QStringList{QStringLiteral("b.TALVEX")});
}

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
