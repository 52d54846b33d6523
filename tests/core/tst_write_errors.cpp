// Every write of the stores behind a full disk, a read-only disk, a
// write-protected folder and a read-only database: the reason is said in
// Persian, with no English word of SQLite's or Qt's, and nothing stored is
// lost.
#include "TempDataFolder.h"
#include "WriteBarriers.h"
#include "base/DataFolder.h"
#include "base/FileErrors.h"
#include "base/OoxmlPackage.h"
#include "base/Schema.h"
#include "capture/AnswersFile.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <functional>
#include <memory>

using namespace talvex;
using talvex::test::Barrier;

Q_DECLARE_METATYPE(talvex::test::Barrier)

namespace {

using Write = std::function<Result(test::TempDataFolder&)>;

Subject particulars(const QString& code)
{
    Subject s;
    s.code = code;
    s.firstName = QStringLiteral("مريم");
    s.lastName = QStringLiteral("رضايي");
    s.sex = QStringLiteral("زن");
    return s;
}

} // namespace

class TestWriteErrors : public QObject {
    Q_OBJECT
private slots:
    void everyWriteSaysWhyInPersian_data();
    void everyWriteSaysWhyInPersian();
    void unwritableFolderIsToldAtStart_data();
    void unwritableFolderIsToldAtStart();
    void firstStartThatCannotWriteSaysWhy_data();
    void firstStartThatCannotWriteSaysWhy();
    void smallFileOnAFullDiskIsNotSaved();
};

void TestWriteErrors::everyWriteSaysWhyInPersian_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<bool>("reopened"); // the database opened behind the barrier, as at a start
    QTest::addColumn<QString>("file");  // the database the write goes to
    QTest::addColumn<Write>("write");

    const QString main = schema::MainDb;
    const std::vector<std::tuple<const char*, QString, Write>> writes{
        {"registration", main, [](test::TempDataFolder& t) { return t.subjects().registerSubject(particulars("2")); }},
        {"deletion", main, [](test::TempDataFolder& t) { return t.subjects().deleteSubject("1"); }},
        {"particulars", main,
         [](test::TempDataFolder& t) {
             Subject s = particulars("1");
             s.age = QStringLiteral("41");
             return t.subjects().saveParticulars(s);
         }},
        {"one answer", main, [](test::TempDataFolder& t) { return t.subjects().saveAnswer("1", 7, "3"); }},
        {"answers", main,
         [](test::TempDataFolder& t) { return t.subjects().saveAnswers("1", {{1, "0"}, {150, "4"}, {243, "1"}}); }},
        {"missing answer rows", main, [](test::TempDataFolder& t) { return t.subjects().ensureAnswerRows("3"); }},
        {"scores", main,
         [](test::TempDataFolder& t) {
             ScoreValues raw, tv;
             raw.fill(QStringLiteral("12"));
             tv.fill(QStringLiteral("55"));
             return t.subjects().storeScores("1", raw, tv, QStringLiteral("گزارش"));
         }},
        {"item text", main, [](test::TempDataFolder& t) { return t.subjects().saveItemText(5, QStringLiteral("متن تازه")); }},
        {"clinic settings", schema::SettingsDb,
         [](test::TempDataFolder& t) {
             ClinicSettings s = test::must(t.settings().load());
             s.name = QStringLiteral("کلينيک تازه");
             return t.settings().save(s);
         }},
        {"answers buffer", schema::ImportBufferDb,
         [](test::TempDataFolder& t) {
             answersfile::AnswerCodes codes{};
             codes[1] = QStringLiteral("2");
             return answersfile::storeInBuffer(codes, t.folder(), t.dbs());
         }},
    };
    for (const test::BarrierCase& b : test::saveBarriers())
        for (const auto& [name, file, write] : writes)
            QTest::addRow("%s, %s", b.name, name) << b.barrier << b.reopened << file << write;
}

void TestWriteErrors::everyWriteSaysWhyInPersian()
{
    QFETCH(Barrier, barrier);
    QFETCH(bool, reopened);
    QFETCH(QString, file);
    QFETCH(Write, write);

    test::BarrierDisk own(barrier);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    const QString disk = own.path();

    auto tmp = std::make_unique<test::TempDataFolder>(disk);
    QVERIFY2(tmp->ok(), qPrintable(tmp->error()));
    tmp->addSubject("1", QStringLiteral("زن"));
    QVERIFY(tmp->subjects().saveAnswers("1", {{1, "4"}, {2, "1"}}).has_value());
    tmp->addSubject("3");
    test::execSql(*tmp->dbs().main, "DELETE FROM \"Answer2\" WHERE \"Code\" = '3'");
    Database* const databases[] = {tmp->dbs().main.get(), tmp->dbs().settings.get()};
    QStringList before;
    for (Database* d : databases)
        before << test::databaseContents(*d);
    const QByteArray bufferBefore = [&] {
        QFile f(tmp->path(schema::ImportBufferDb));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    const QString target = barrier == Barrier::ReadOnlyFile ? tmp->path(file) : tmp->folder().root();
    if (const QString why = test::raise(barrier, target, disk); !why.isEmpty())
        QSKIP(qPrintable(why));
    if (reopened)
        for (Database* d : databases)
            test::reopenDatabase(*d);
    const Result r = write(*tmp);
    test::lower(barrier, target, disk);

    QVERIFY(!r.has_value());
    const QString reason = diskErrorReason(test::expectedError(barrier));
    QVERIFY2(r.error().contains(reason), qPrintable(r.error()));
    QVERIFY2(!test::holdsLatinLetters(r.error()), qPrintable(r.error()));

    // Nothing lost: every row as it was, read on connections opened anew.
    for (Database* d : databases)
        test::reopenDatabase(*d);
    QStringList after;
    for (Database* d : databases)
        after << test::databaseContents(*d);
    QCOMPARE(after, before);
    QFile buffer(tmp->path(schema::ImportBufferDb));
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QCOMPARE(buffer.readAll(), bufferBefore);
    // With the barrier gone, the same write goes through.
    QVERIFY(write(*tmp).has_value());
}

void TestWriteErrors::unwritableFolderIsToldAtStart_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<QString>("file"); // for a read-only file
    QTest::newRow("full disk") << Barrier::FullDisk << QString();
    QTest::newRow("read-only disk") << Barrier::ReadOnlyDisk << QString();
    QTest::newRow("write-protected folder") << Barrier::ProtectedFolder << QString();
    QTest::newRow("read-only main database") << Barrier::ReadOnlyFile << schema::MainDb;
    QTest::newRow("read-only settings") << Barrier::ReadOnlyFile << schema::SettingsDb;
}

// A start on a folder that cannot be written says why; the databases still
// open for reading. A writable folder says nothing.
void TestWriteErrors::unwritableFolderIsToldAtStart()
{
    QFETCH(Barrier, barrier);
    QFETCH(QString, file);
    test::BarrierDisk own(barrier);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    const QString disk = own.path();

    DataFolder folder(disk + QStringLiteral("/data"));
    QVERIFY(folder.prepare().has_value());
    QCOMPARE(folder.writeRefusal(), QString());
    const QString target = file.isEmpty() ? folder.root() : folder.path(file);
    if (const QString why = test::raise(barrier, target, disk); !why.isEmpty())
        QSKIP(qPrintable(why));
    const Result prepared = folder.prepare();
    const QString refusal = folder.writeRefusal();
    Databases dbs;
    const Result opened = dbs.openAll(folder);
    const qint64 subjects = opened.has_value() ? test::must(SubjectStore(*dbs.main).subjectCount()) : -1;
    dbs.closeAll();
    test::lower(barrier, target, disk);

    QVERIFY2(prepared.has_value(), qPrintable(prepared.error()));
    QVERIFY2(opened.has_value(), qPrintable(opened.error()));
    QCOMPARE(subjects, 0);
    QVERIFY2(refusal.contains(diskErrorReason(test::expectedError(barrier))), qPrintable(refusal));
    QVERIFY2(refusal.contains(folder.root()), qPrintable(refusal));
    // Nothing of the check is left behind.
    QCOMPARE(folder.writeRefusal(), QString());
    for (const QString& f : QDir(folder.root()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(!isTemporaryFileName(f), qPrintable(f));
}

void TestWriteErrors::firstStartThatCannotWriteSaysWhy_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<bool>("rootMade"); // the data folder exists, empty
    QTest::newRow("full disk") << Barrier::FullDisk << true;
    QTest::newRow("read-only disk") << Barrier::ReadOnlyDisk << false;
    QTest::newRow("write-protected parent") << Barrier::ProtectedFolder << false;
    QTest::newRow("write-protected data folder") << Barrier::ProtectedFolder << true;
}

// A first start that cannot lay the folder out says why in Persian and
// leaves no half folder; with the barrier gone the next start lays it out.
void TestWriteErrors::firstStartThatCannotWriteSaysWhy()
{
    QFETCH(Barrier, barrier);
    QFETCH(bool, rootMade);
    test::BarrierDisk own(barrier, 1 << 20);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    const QString disk = own.path();
    const QString root = disk + QStringLiteral("/data");
    if (rootMade)
        QVERIFY(QDir().mkpath(root));
    const QString target = rootMade ? root : disk;
    if (const QString why = test::raise(barrier, target, disk); !why.isEmpty())
        QSKIP(qPrintable(why));
    const Result prepared = DataFolder(root).prepare();
    test::lower(barrier, target, disk);

    QVERIFY(!prepared.has_value());
    QVERIFY2(prepared.error().contains(diskErrorReason(test::expectedError(barrier))), qPrintable(prepared.error()));
    QString words = prepared.error();
    words.remove(QRegularExpression(QStringLiteral("/\\S*")));
    QVERIFY2(!test::holdsLatinLetters(words), qPrintable(prepared.error()));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/") + schema::MainDb));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/") + DataFolder::LayoutFolder));
    QVERIFY(DataFolder(root).prepare().has_value());
    QVERIFY(QFileInfo::exists(root + QStringLiteral("/") + schema::MainDb));
}

// The test makes mounts of its own (a small disk, a read-only one): as root,
// in a mount namespace of its own, entered before any thread starts.
void TestWriteErrors::smallFileOnAFullDiskIsNotSaved()
{
    // A Word document small enough to wait whole in the file's buffer meets
    // the full disk only when it is put in place: it is not said as saved,
    // and no empty file takes its name.
    test::BarrierDisk own(Barrier::FullDisk);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    if (const QString why = test::raise(Barrier::FullDisk, own.path(), own.path()); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString path = own.path() + QStringLiteral("/talvex240.docx");
    const Result r = writeFileAtomically(path, QByteArray(2000, 'w'));
    test::lower(Barrier::FullDisk, own.path(), own.path());
    QVERIFY(!r.has_value());
    QVERIFY2(r.error().contains(diskErrorReason(ENOSPC)), qPrintable(r.error()));
    QVERIFY(!QFileInfo::exists(path));
}

int main(int argc, char** argv)
{
    test::enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestWriteErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_write_errors.moc"
