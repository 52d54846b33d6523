// The answer import window: subject selection, loading an answers file or a
// workbook, and the save into the subject's answer rows.
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "capture/AnswersFile.h"
#include "capture/ExcelImport.h"
#include "capture/ReaderProcess.h"
#include "base/FileErrors.h"
#include "base/Keying.h"
#include "capture/gui/ImportWindow.h"
#include "base/Schema.h"
#include "support/AppFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

#include <map>
#include <sys/stat.h>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

using Values = std::map<int, QString>;

// Writes an answers file (a SQLite file of the buffer's shape) with python3,
// one row per table. `tables` names the tables to create.
bool writeAnswersFile(const QString& path, const Values& values,
                      const QStringList& tables = {QStringLiteral("Answer1"), QStringLiteral("Answer2"),
                                                   QStringLiteral("Answer3")})
{
    // The script builds each named table with an ID column, a Code column and one text column per
    // item in its range: 1..100, 101..200 or 201..243. Each table gets a single row with code 'x',
    // and any item missing from `values` is stored as ''. Table names are lower-cased before the
    // range lookup, so case does not matter.
    QStringList args{QStringLiteral("-c"), QStringLiteral(R"PY(
import sqlite3, sys, json
path, tables, values = sys.argv[1], sys.argv[2].split(','), json.loads(sys.argv[3])
ranges = {'answer1': (1, 100), 'answer2': (101, 200), 'answer3': (201, 243)}
con = sqlite3.connect(path)
for t in tables:
    lo, hi = ranges[t.lower()]
    cols = [str(i) for i in range(lo, hi + 1)]
    con.execute('CREATE TABLE "%s" ("ID" INTEGER PRIMARY KEY, "Code" TEXT, %s)' % (t, ', '.join('"%s" TEXT' % c for c in cols)))
    con.execute('INSERT INTO "%s" ("Code", %s) VALUES (?, %s)' % (t, ', '.join('"%s"' % c for c in cols), ', '.join('?' for c in cols)),
                ['x'] + [values.get(c, '') for c in cols])
con.commit()
)PY")};
    // Values travel as a compact JSON object keyed by the item number as text, which matches the
    // column names the script builds.
    QJsonObject obj;
    for (const auto& [item, v] : values)
        obj.insert(QString::number(item), v);
    args << path << tables.join(u',') << QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    int exitCode = -1;
    // A write counts as successful only when python exits with 0 and the file exists afterwards.
    talvex::test::runTool(QStringLiteral(TALVEX_PYTHON), args, &exitCode);
    return exitCode == 0 && QFile::exists(path);
}

// A workbook on the template's marks: `cells` maps a cell reference to a
// value ("n:3" a number, "s:3" a text). Written by openpyxl (.xlsx) or xlwt (.xls).
bool writeWorkbook(const QString& path, const QString& sheet, const std::map<QString, QString>& cells, bool xls)
{
    // Each cell value is prefixed with its type: "n:" for a number, "s:" for text. The script
    // decodes the prefix and writes either an int or a string.
    QJsonObject obj;
    for (const auto& [ref, v] : cells)
        obj.insert(ref, v);
    // The first sheet is named 'Other', so the wanted sheet is never the first or active one and
    // the import must find it by name. pos converts a reference for xlwt, which writes by
    // zero-based row and column. For example, "AB3" gives col 1*26+2 = 28, so it writes at (2,
    // 27). openpyxl takes the reference as it is.
    const QString script = QStringLiteral(R"PY(
import sys, json, re
path, sheet, kind, cells = sys.argv[1], sys.argv[2], sys.argv[3], json.loads(sys.argv[4])
def value(v):
    return int(v[2:]) if v.startswith('n:') else v[2:]
def pos(ref):
    m = re.match(r'([A-Z]+)(\d+)$', ref)
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return int(m.group(2)) - 1, col - 1
if kind == 'xlsx':
    import openpyxl
    wb = openpyxl.Workbook()
    wb.active.title = 'Other'
    ws = wb.create_sheet(sheet)
    for ref, v in cells.items():
        ws[ref] = value(v)
    wb.save(path)
else:
    import xlwt
    wb = xlwt.Workbook()
    wb.add_sheet('Other')
    ws = wb.add_sheet(sheet)
    for ref, v in cells.items():
        r, c = pos(ref)
        ws.write(r, c, value(v))
    wb.save(path)
)PY");
    int exitCode = -1;
    talvex::test::runTool(QStringLiteral(TALVEX_PYTHON),
                          {QStringLiteral("-c"), script, path, sheet, xls ? QStringLiteral("xls") : QStringLiteral("xlsx"),
                           QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact))},
                          &exitCode);
    return exitCode == 0 && QFile::exists(path);
}

// Returns an empty array when the file cannot be opened, so callers check for a non-empty hash
// before comparing.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Stored code a workbook cell value 0..5 gives on an item.
QString expectedCode(int item, int cell)
{
    // A cell of 0 means no answer, so the result is empty. A direct-keyed item stores 5 - cell and
    // any other item stores cell - 1. For example, cell 2 on a direct-keyed item gives "3", and
    // cell 1 on a reverse-keyed item gives "0".
    if (cell == 0)
        return {};
    return QString::number(keying::isDirectKeyed(item) ? 5 - cell : cell - 1);
}

// The cell value used for item i in the full workbook.
int cellValue(int item) { return item % 6; }

std::map<QString, QString> fullWorkbookCells(const QString& marker)
{
    std::map<QString, QString> cells;
    // The marker cell always holds the marker as text, whatever marker is passed in.
    cells[excelimport::MarkerCell] = QStringLiteral("s:") + marker;
    for (int i = 1; i <= excelimport::LastItem; ++i) {
        // Items that are multiples of 12 (cell value 0) are left out entirely, while the other
        // zeros, such as items 6 and 18, are written as 0. Both must store an empty answer.
        if (cellValue(i) == 0 && i % 12 == 0)
            continue; // a missing cell reads as no answer, like a 0
        // Every seventh item is typed as text, the others are numbers.
        const QString kind = i % 7 == 0 ? QStringLiteral("s:") : QStringLiteral("n:");
        // Item 7, for example, is written as the text "1", so the import must accept digits stored
        // as text.
        cells[excelimport::cellOfItem(i)] = kind + QString::number(cellValue(i));
    }
    return cells;
}

// Returns -1 when the query fails, so a failure cannot pass for "no rows".
int rowCount(Database& db, const QString& table, const QString& code)
{
    QSqlQuery q(db.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"Code\" = ?").arg(schema::quoted(table)));
    q.addBindValue(code);
    if (!q.exec() || !q.next())
        return -1;
    return q.value(0).toInt();
}

// A window on a temporary data folder with a scripted box seam.
struct Fixture : test::AppFixture {
    QTemporaryDir files;

    // Each call builds a new window on the same context. A second call stands for the user opening
    // the window again.
    std::unique_ptr<ImportWindow> window() { return std::make_unique<ImportWindow>(ctx, nullptr); }
    QString file(const QString& name) const { return files.filePath(name); }
};

template <typename T>
T* child(QWidget& w, const char* name)
{
    return w.findChild<T*>(QString::fromLatin1(name));
}

// Finds the button by object name and checks that it exists and is enabled before clicking it.
void click(QWidget& w, const char* name)
{
    auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
    QVERIFY2(b, name);
    QVERIFY2(b->isEnabled(), name);
    b->click();
    // A load button reads its file in the reader process: wait for the
    // outcome, with the event loop running as the user's would.
    if (auto* window = qobject_cast<ImportWindow*>(&w))
        QTRY_VERIFY_WITH_TIMEOUT(!window->isReading(), 90000);
}

// Selects a subject through the input box and picks the source.
void selectAndChoose(Fixture& f, QWidget& w, const QString& code, const char* option)
{
    // The queued code answers the input box that Print_Btn opens. A null option leaves the source
    // unchosen; otherwise the named radio button is clicked.
    f.prompts.inputs.enqueue(code);
    click(w, "Print_Btn");
    if (option)
        click(w, option);
}

Values allAnswers(const QString& value)
{
    Values v;
    // Items 242 and 243 always get "1". A value such as 3 is refused on them, as the "yesno" row
    // of refusedAnswersFile shows.
    for (int i = 1; i <= keying::ItemCount; ++i)
        v[i] = i >= 242 ? QStringLiteral("1") : value;
    return v;
}

} // namespace

class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }
    void openedState();
    void programAddress_data();
    void programAddress();
    void selectCreatesMissingRows();
    void refusedCodeIsNeverTheTarget();
    void emptyCodeChangesNothing();
    void optionsEnableOneLoadButton();
    void goodAnswersFileLands();
    void refusedAnswersFile_data();
    void refusedAnswersFile();
    void cancelledAnswersFileChangesNothing();
    void workbookImport_data();
    void workbookImport();
    void refusedWorkbook_data();
    void refusedWorkbook();
    void cancelledWorkbookDialog();
    void readerFaultIsShownWithItsReason_data();
    void readerFaultIsShownWithItsReason();
    void readingIsShownAndTheWindowResponds();
    void templateCopy();
    void escapeDoesNotClose();
    void mainWindowOpensIt();
};

void TestImportWindow::openedState()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    auto w = f.window();
    w->show();
    // Before a subject is selected, Frame2 is hidden and neither load button nor save is enabled.
    // Selection, exit and the template copy are available.
    QVERIFY(!child<QFrame>(*w, "Frame2")->isVisible());
    QVERIFY(!child<QPushButton>(*w, "Send_Btn")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "Send_BtnExcel")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
    QVERIFY(child<QPushButton>(*w, "Print_Btn")->isEnabled());
    QVERIFY(child<QPushButton>(*w, "Exit_Btn")->isEnabled());
    QVERIFY(child<QPushButton>(*w, "Down_BtnExcel")->isEnabled());
    QVERIFY(child<QLabel>(*w, "SkinLblName")->text().isEmpty());
    QVERIFY(w->saveTarget().isEmpty());
    // saveShot writes a screenshot of the window, and the test fails if the write fails.
    QVERIFY(test::saveShot(w.get(), QStringLiteral("import-window-opened")));
}

void TestImportWindow::programAddress_data()
{
    QTest::addColumn<QString>("webSite");
    QTest::addColumn<QString>("address");
    // WebSite comes from the hosts file and the window shows the derived address in Text3. An
    // unset site leaves it empty. A trailing slash or a missing scheme both lead to the same
    // address as the plain site.
    QTest::newRow("not set") << QString() << QString();
    QTest::newRow("site") << QStringLiteral("https://example.org")
                          << QStringLiteral("https://example.org/Soft/TalvexL/user/setup-talvex240-user.exe");
    QTest::newRow("trailing slash") << QStringLiteral("https://example.org/")
                                    << QStringLiteral("https://example.org/Soft/TalvexL/user/setup-talvex240-user.exe");
    QTest::newRow("host alone") << QStringLiteral("example.org")
                                << QStringLiteral("https://example.org/Soft/TalvexL/user/setup-talvex240-user.exe");
}

void TestImportWindow::programAddress()
{
    QFETCH(QString, webSite);
    QFETCH(QString, address);
    Fixture f;
    QVERIFY(f.tmp.ok());
    QFile ini(f.tmp.path(schema::HostsFile));
    QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The hosts file is written before window() is called because the address is checked straight
    // after construction.
    ini.write("[hosts]\nWebSite=" + webSite.toUtf8() + "\n");
    ini.close();
    auto w = f.window();
    QCOMPARE(child<QLineEdit>(*w, "Text3")->text(), address);
}

void TestImportWindow::selectCreatesMissingRows()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    Database& main = *f.tmp.dbs().main;
    {
        QSqlQuery q(main.db());
        // Removes the subject's Answer2 row so the subject has an answer row missing. Item 1 lives
        // in Answer1, so saveAnswer on it still succeeds.
        q.prepare(QStringLiteral("DELETE FROM \"Answer2\" WHERE \"Code\" = ?"));
        q.addBindValue(QStringLiteral("5"));
        QVERIFY(q.exec());
    }
    QVERIFY(f.tmp.subjects().saveAnswer(QStringLiteral("5"), 1, QStringLiteral("3")).has_value());
    QCOMPARE(rowCount(main, QStringLiteral("Answer2"), QStringLiteral("5")), 0);

    auto w = f.window();
    w->show();
    // Selecting the subject must recreate the missing row without touching the existing ones, so
    // item 1 keeps its "3".
    selectAndChoose(f, *w, QStringLiteral("5"), nullptr);
    for (const QString& t : {QStringLiteral("Answer1"), QStringLiteral("Answer2"), QStringLiteral("Answer3")})
        QCOMPARE(rowCount(main, t, QStringLiteral("5")), 1);
    QCOMPARE(f.tmp.storedAnswers(QStringLiteral("5"))[1], QStringLiteral("3"));
    QCOMPARE(child<QLabel>(*w, "SkinLblName")->text(), QStringLiteral("علي احمدي"));
    QVERIFY(child<QFrame>(*w, "Frame2")->isVisible());
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
    QCOMPARE(w->saveTarget(), QStringLiteral("5"));
    QVERIFY(test::saveShot(w.get(), QStringLiteral("import-window-selected")));

    // Selecting again adds nothing.
    selectAndChoose(f, *w, QStringLiteral("5"), nullptr);
    for (const QString& t : {QStringLiteral("Answer1"), QStringLiteral("Answer2"), QStringLiteral("Answer3")})
        QCOMPARE(rowCount(main, t, QStringLiteral("5")), 1);
}

void TestImportWindow::refusedCodeIsNeverTheTarget()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    auto w = f.window();
    w->show();

    // A refused code on a fresh window: nothing is selected, save stays off.
    selectAndChoose(f, *w, QStringLiteral("77"), nullptr);
    QCOMPARE(f.prompts.lastText(), QStringLiteral("فردي با اين مشخصات وجود ندارد"));
    QCOMPARE(f.prompts.shown.last().kind, QStringLiteral("notice"));
    QCOMPARE(child<QLineEdit>(*w, "Text16")->text(), QStringLiteral("77"));
    QVERIFY(w->saveTarget().isEmpty());
    QVERIFY(!child<QFrame>(*w, "Frame2")->isVisible());
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
    QCOMPARE(rowCount(*f.tmp.dbs().main, QStringLiteral("Answer1"), QStringLiteral("77")), 0);

    // After a selection and a load, a refused code keeps the shown subject
    // as the one the save writes to.
    const QString good = f.file(QStringLiteral("good.TALVEX240"));
    QVERIFY(writeAnswersFile(good, allAnswers(QStringLiteral("2"))));
    selectAndChoose(f, *w, QStringLiteral("5"), "Option1");
    f.prompts.files.enqueue(good);
    click(*w, "Send_Btn");
    QVERIFY(child<QPushButton>(*w, "Save_Btn")->isEnabled());

    // After a load, a refused code changes Text16 but leaves saveTarget and the name label on
    // subject 5. The save then writes item 100 with the file's "2" to subject 5, and nothing to
    // 77.
    selectAndChoose(f, *w, QStringLiteral("77"), nullptr);
    QCOMPARE(child<QLineEdit>(*w, "Text16")->text(), QStringLiteral("77"));
    QCOMPARE(w->saveTarget(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(*w, "SkinLblName")->text(), QStringLiteral("علي احمدي"));
    click(*w, "Save_Btn");
    QCOMPARE(f.prompts.lastText(), QStringLiteral("اطلاعات با موفقيت ذخيره شد"));
    QCOMPARE(f.tmp.storedAnswers(QStringLiteral("5"))[100], QStringLiteral("2"));
    QCOMPARE(rowCount(*f.tmp.dbs().main, QStringLiteral("Answer1"), QStringLiteral("77")), 0);
}

void TestImportWindow::emptyCodeChangesNothing()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    auto w = f.window();
    // An empty code records two prompts: the input box and the notice asking for a subject number.
    // Text16 stays empty.
    f.prompts.inputs.enqueue(QString());
    click(*w, "Print_Btn");
    QCOMPARE(f.prompts.shown.size(), 2);
    QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Enter Code "));
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
    QVERIFY(child<QLineEdit>(*w, "Text16")->text().isEmpty());
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
}

void TestImportWindow::optionsEnableOneLoadButton()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    auto w = f.window();
    w->show();
    // Choosing Option1 hides Frame2 and enables only Send_Btn. Choosing Option2 after it swaps
    // which load button is enabled.
    selectAndChoose(f, *w, QStringLiteral("5"), "Option1");
    QVERIFY(!child<QFrame>(*w, "Frame2")->isVisible());
    QVERIFY(child<QPushButton>(*w, "Send_Btn")->isEnabled());
    QVERIFY(!child<QPushButton>(*w, "Send_BtnExcel")->isEnabled());
    selectAndChoose(f, *w, QStringLiteral("5"), "Option2");
    QVERIFY(!child<QPushButton>(*w, "Send_Btn")->isEnabled());
    QVERIFY(child<QPushButton>(*w, "Send_BtnExcel")->isEnabled());
}

void TestImportWindow::goodAnswersFileLands()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    f.tmp.addSubject(QStringLiteral("6"));
    // Stores "4" on item 50 so the test can see that the file's empty answer replaces it only when
    // Save is clicked.
    QVERIFY(f.tmp.subjects().saveAnswer(QStringLiteral("5"), 50, QStringLiteral("4")).has_value());

    Values v;
    for (int i = 1; i <= 241; ++i)
        v[i] = QString::number(i % 5);
    // The padded "  1 " checks trimming: box 3 shows "1", and the stored value is trimmed too.
    v[3] = QStringLiteral("  1 ");
    v[50] = QString(); // an empty answer replaces the stored one
    v[242] = QStringLiteral("2");
    v[243] = QStringLiteral("1");
    const QString good = f.file(QStringLiteral("good.TALVEX240"));
    QVERIFY(writeAnswersFile(good, v));

    auto w = f.window();
    w->show();
    selectAndChoose(f, *w, QStringLiteral("5"), "Option1");
    f.prompts.clear();
    f.prompts.files.enqueue(good);
    click(*w, "Send_Btn");
    // After clear, the load records two prompts: the open-file dialog, then the success message.
    QCOMPARE(f.prompts.shown.size(), 2);
    QCOMPARE(f.prompts.shown[1].text, QStringLiteral("فايل با موفقيت بارگذاري شد"));
    QCOMPARE(f.prompts.shown[1].title, QStringLiteral("انتخاب فايل"));
    QCOMPARE(f.prompts.shown[1].icon, Prompts::Icon::Information);
    QVERIFY(child<QPushButton>(*w, "Save_Btn")->isEnabled());
    QCOMPARE(w->boxText(3), QStringLiteral("1"));

    // Nothing reaches the subject's rows before the save.
    QCOMPARE(f.tmp.storedAnswers(QStringLiteral("5"))[50], QStringLiteral("4"));

    click(*w, "Save_Btn");
    QCOMPARE(f.prompts.lastText(), QStringLiteral("اطلاعات با موفقيت ذخيره شد"));
    QCOMPARE(f.prompts.shown.last().title, QStringLiteral("پيام"));
    const Answers stored = f.tmp.storedAnswers(QStringLiteral("5"));
    // Every item must equal the file's trimmed value, including item 50, which is now empty.
    for (int i = 1; i <= keying::ItemCount; ++i)
        QCOMPARE(stored[i], v[i].trimmed());
    // Only the selected subject was written.
    QVERIFY(f.tmp.storedAnswers(QStringLiteral("6"))[1].isEmpty());

    // The buffer keeps the answers for the next opening of the window.
    auto again = f.window();
    for (int i = 1; i <= keying::ItemCount; ++i)
        QCOMPARE(again->boxText(i), v[i].trimmed());
}

void TestImportWindow::refusedAnswersFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // shown below the refusal's own text
    // Each row names a kind of bad file and the reason line expected under the refusal text. A
    // value of 9 on item 10 and a 3 on yes/no item 243 name the item. Files with the wrong
    // structure, unreadable files and non-regular files map to reader::Problem texts.
    const QString notAnswers = reader::problemText(reader::Problem::NotAnswersFile);
    QTest::newRow("value 9") << QStringLiteral("nine") << QStringLiteral("پاسخ پرسش 10 در فايل معتبر نيست");
    QTest::newRow("3 on a yes/no item") << QStringLiteral("yesno") << QStringLiteral("پاسخ پرسش 243 در فايل معتبر نيست");
    QTest::newRow("no Answer2") << QStringLiteral("noAnswer2") << notAnswers;
    QTest::newRow("not a database") << QStringLiteral("garbage") << notAnswers;
    QTest::newRow("empty file") << QStringLiteral("empty") << notAnswers;
    QTest::newRow("missing file") << QStringLiteral("missing") << reader::problemText(reader::Problem::Unreadable);
    QTest::newRow("named pipe") << QStringLiteral("fifo") << reader::problemText(reader::Problem::NotRegularFile);
}

void TestImportWindow::refusedAnswersFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    QVERIFY(f.tmp.subjects().saveAnswer(QStringLiteral("5"), 10, QStringLiteral("1")).has_value());

    const QString good = f.file(QStringLiteral("good.TALVEX240"));
    // A good file is loaded first, so the test can check that the refused load keeps the earlier
    // boxes, the buffer and the Save button.
    QVERIFY(writeAnswersFile(good, allAnswers(QStringLiteral("3"))));
    const QString bad = f.file(QStringLiteral("bad.TALVEX240"));
    if (kind == QLatin1String("nine")) {
        Values v = allAnswers(QStringLiteral("3"));
        v[10] = QStringLiteral("9");
        QVERIFY(writeAnswersFile(bad, v));
    } else if (kind == QLatin1String("yesno")) {
        Values v = allAnswers(QStringLiteral("3"));
        v[243] = QStringLiteral("3");
        QVERIFY(writeAnswersFile(bad, v));
    } else if (kind == QLatin1String("noAnswer2")) {
        // Builds a file with the Answer1 and Answer3 tables only.
        QVERIFY(writeAnswersFile(bad, allAnswers(QStringLiteral("0")),
                                 {QStringLiteral("Answer1"), QStringLiteral("Answer3")}));
    } else if (kind == QLatin1String("fifo")) {
        // Opening a pipe with no writer would wait for ever.
        QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
    } else if (kind != QLatin1String("missing")) {
        // "empty" leaves a zero-length file and "garbage" writes 4096 'x' bytes. "missing" creates
        // no file at all.
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        if (kind == QLatin1String("garbage"))
            out.write(QByteArray(4096, 'x'));
    }

    auto w = f.window();
    w->show();
    selectAndChoose(f, *w, QStringLiteral("5"), "Option1");
    f.prompts.files.enqueue(good);
    click(*w, "Send_Btn");
    QVERIFY(child<QPushButton>(*w, "Save_Btn")->isEnabled());

    // Hashes are taken after the good load. The refused load must leave both databases
    // byte-for-byte the same.
    const QByteArray mainBefore = fileHash(f.tmp.path(schema::MainDb));
    const QByteArray bufferBefore = fileHash(f.tmp.path(schema::ImportBufferDb));
    QVERIFY(!mainBefore.isEmpty() && !bufferBefore.isEmpty());

    f.prompts.clear();
    f.prompts.files.enqueue(bad);
    // Refused for what it is, not ended by the read's deadline.
    click(*w, "Send_Btn");
    QCOMPARE(f.prompts.lastText(), QStringLiteral("در بارگذاري فايل خطايي رخ داده است") + u'\n' + reason);
    QCOMPARE(f.prompts.shown.last().title, QStringLiteral("انتخاب فايل"));
    QCOMPARE(f.prompts.shown.last().icon, Prompts::Icon::Warning);
    QCOMPARE(fileHash(f.tmp.path(schema::MainDb)), mainBefore);
    QCOMPARE(fileHash(f.tmp.path(schema::ImportBufferDb)), bufferBefore);
    // Box 10 still holds the good file's "3", and box 243 holds the "1" that allAnswers gives
    // yes/no items. The subject's stored item 10 stays "1" because nothing was saved.
    QCOMPARE(w->boxText(10), QStringLiteral("3"));
    QCOMPARE(w->boxText(243), QStringLiteral("1"));
    QVERIFY(child<QPushButton>(*w, "Save_Btn")->isEnabled());
    QCOMPARE(f.tmp.storedAnswers(QStringLiteral("5"))[10], QStringLiteral("1"));

    // The buffer is still readable by the next opening of the window.
    auto again = f.window();
    QCOMPARE(again->boxText(10), QStringLiteral("3"));
}

void TestImportWindow::cancelledAnswersFileChangesNothing()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    auto w = f.window();
    w->show();
    selectAndChoose(f, *w, QStringLiteral("5"), "Option1");
    f.prompts.clear();
    click(*w, "Send_Btn"); // no file queued: the dialog is cancelled
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("open"));
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
}

void TestImportWindow::workbookImport_data()
{
    QTest::addColumn<bool>("xls");
    QTest::newRow("xlsx") << false;
    QTest::newRow("xls") << true;
}

void TestImportWindow::workbookImport()
{
    QFETCH(bool, xls);
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    // The subject's own yes/no answers, and different ones in the buffer.
    QVERIFY(f.tmp.subjects().saveAnswers(QStringLiteral("5"), {{242, QStringLiteral("1")}, {243, QStringLiteral("2")}}).has_value());
    Values buffer = allAnswers(QStringLiteral("4"));
    buffer[242] = QStringLiteral("2");
    buffer[243] = QStringLiteral("1");
    const QString answers = f.file(QStringLiteral("other.TALVEX240"));
    QVERIFY(writeAnswersFile(answers, buffer));
    // The buffer is filled through answersfile directly, not through the window, so the new window
    // opens showing the buffer, with "2" on item 242.
    const Expected<answersfile::AnswerCodes> bufferAnswers = answersfile::readAnswersFile(answers);
    QVERIFY2(bufferAnswers, qPrintable(bufferAnswers.error()));
    QVERIFY(answersfile::storeInBuffer(*bufferAnswers, f.tmp.folder(), f.tmp.dbs()).has_value());

    const QString book = f.file(xls ? QStringLiteral("answers.xls") : QStringLiteral("answers.xlsx"));
    // The workbook uses the marker sheet and the marker text, so it is recognised as made from the
    // template.
    QVERIFY(writeWorkbook(book, excelimport::MarkerSheet, fullWorkbookCells(excelimport::MarkerText), xls));

    auto w = f.window();
    w->show();
    QCOMPARE(w->boxText(242), QStringLiteral("2"));
    selectAndChoose(f, *w, QStringLiteral("5"), "Option2");
    f.prompts.clear();
    f.prompts.files.enqueue(book);
    click(*w, "Send_BtnExcel");
    QCOMPARE(f.prompts.lastText(), QStringLiteral("  داده ها با موفقيت وارد سيستم شدند "));
    QCOMPARE(f.prompts.shown.last().title, QStringLiteral("پيام"));
    QCOMPARE(f.prompts.shown.last().icon, Prompts::Icon::Information);
    QVERIFY(child<QPushButton>(*w, "Save_Btn")->isEnabled());

    click(*w, "Save_Btn");
    QCOMPARE(f.prompts.lastText(), QStringLiteral("اطلاعات با موفقيت ذخيره شد"));
    const Answers stored = f.tmp.storedAnswers(QStringLiteral("5"));
    // Each workbook item must store what expectedCode gives for its cell. Cells that are missing
    // and cells holding 0 both store an empty answer.
    for (int i = 1; i <= excelimport::LastItem; ++i)
        QCOMPARE(stored[i], expectedCode(i, cellValue(i)));
    QCOMPARE(stored[1], QStringLiteral("0"));   // reverse-keyed, cell 1
    QCOMPARE(stored[2], QStringLiteral("3"));   // direct-keyed, cell 2
    QCOMPARE(stored[241], QStringLiteral("4")); // direct-keyed, cell 1
    // The workbook carries no yes/no answers: the subject's own stay.
    QCOMPARE(stored[242], QStringLiteral("1"));
    QCOMPARE(stored[243], QStringLiteral("2"));
}

void TestImportWindow::refusedWorkbook_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("badCell");
    QTest::addColumn<QString>("expectedText");
    // Each row gives the sheet name, the marker text, an optional bad cell and the full expected
    // text. The marker must match exactly, so a trailing blank or a change of case is refused. An
    // empty sheet means the file is not a workbook; "fifo" means a named pipe.
    const QString refused = QStringLiteral(" فايل انتخاب شده قابل بارگذاري نيست ") + u'\n';
    const QString notTemplate = refused + QStringLiteral("برگه Talvex يا نشانه خانه Z3 در فايل نيست؛ فايل از روي قالب خام ساخته نشده است");
    QTest::newRow("no marker sheet") << QStringLiteral("Sheet9") << excelimport::MarkerText << QString() << notTemplate;
    QTest::newRow("marker with a trailing blank")
        << excelimport::MarkerSheet << excelimport::MarkerText + u' ' << QString() << notTemplate;
    QTest::newRow("marker in other case")
        << excelimport::MarkerSheet << excelimport::MarkerText.toUpper() << QString() << notTemplate;
    QTest::newRow("cell outside the scale")
        << excelimport::MarkerSheet << excelimport::MarkerText << QStringLiteral("C11")
        << refused + QStringLiteral("اين خانه ها پاسخي از 0 تا 5 ندارند: C11");
    QTest::newRow("not a workbook") << QString() << QString() << QString()
                                    << refused + reader::problemText(reader::Problem::NotExcel);
    QTest::newRow("named pipe") << QStringLiteral("fifo") << QString() << QString()
                                << refused + reader::problemText(reader::Problem::NotRegularFile);
}

void TestImportWindow::refusedWorkbook()
{
    QFETCH(QString, sheet);
    QFETCH(QString, marker);
    QFETCH(QString, badCell);
    QFETCH(QString, expectedText);
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    QVERIFY(f.tmp.subjects().saveAnswer(QStringLiteral("5"), 10, QStringLiteral("1")).has_value());

    const QString book = f.file(QStringLiteral("answers.xlsx"));
    if (sheet == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(book).constData(), 0600), 0);
    } else if (sheet.isEmpty()) {
        QFile out(book);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The bytes start with the ZIP local-file signature, so the file looks like an .xlsx
        // archive without being one.
        out.write("PK\x03\x04 this is not a workbook");
    } else {
        auto cells = fullWorkbookCells(marker);
        if (!badCell.isEmpty())
            cells[badCell] = QStringLiteral("n:7");
        QVERIFY(writeWorkbook(book, sheet, cells, false));
    }

    auto w = f.window();
    w->show();
    selectAndChoose(f, *w, QStringLiteral("5"), "Option2");
    // The boxes are captured after selection, so the test can compare every box once the refusal
    // has happened.
    QStringList boxesBefore;
    for (int i = 1; i <= keying::ItemCount; ++i)
        boxesBefore << w->boxText(i);
    const QByteArray mainBefore = fileHash(f.tmp.path(schema::MainDb));

    f.prompts.clear();
    f.prompts.files.enqueue(book);
    click(*w, "Send_BtnExcel");
    QCOMPARE(f.prompts.lastText(), expectedText);
    QCOMPARE(f.prompts.shown.last().title, QStringLiteral("Error A1"));
    // Workbook refusals use the "Error A1" title with the Information icon. Answers-file refusals
    // use the file-choice title with a Warning icon.
    QCOMPARE(f.prompts.shown.last().icon, Prompts::Icon::Information);
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
    for (int i = 1; i <= keying::ItemCount; ++i)
        QCOMPARE(w->boxText(i), boxesBefore[i - 1]);
    QCOMPARE(fileHash(f.tmp.path(schema::MainDb)), mainBefore);
}

void TestImportWindow::cancelledWorkbookDialog()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    auto w = f.window();
    w->show();
    selectAndChoose(f, *w, QStringLiteral("5"), "Option2");
    f.prompts.clear();
    // Nothing is queued, so the open dialog is cancelled. For a workbook this shows the "Error A3"
    // warning, whereas a cancelled answers file shows nothing.
    click(*w, "Send_BtnExcel");
    QCOMPARE(f.prompts.lastText(), QStringLiteral(" عمليات با مشکل مواجه شده است "));
    QCOMPARE(f.prompts.shown.last().title, QStringLiteral("Error A3"));
    QCOMPARE(f.prompts.shown.last().icon, Prompts::Icon::Warning);
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
}

void TestImportWindow::readerFaultIsShownWithItsReason_data()
{
    QTest::addColumn<bool>("workbook");
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("reason");
    // Each row gives the source type, the fault value put in TALVEX_READER_FAULT and the
    // reader::Fault whose text is expected.
    QTest::newRow("answers file, reader crashes") << false << QByteArray("crash") << int(reader::Fault::Crashed);
    QTest::newRow("answers file, past the deadline") << false << QByteArray("hang") << int(reader::Fault::DeadlinePassed);
    QTest::newRow("workbook, reader crashes") << true << QByteArray("crash") << int(reader::Fault::Crashed);
    QTest::newRow("workbook, past the memory limit") << true << QByteArray("memory") << int(reader::Fault::MemoryLimit);
    // An .xls where the kernel cannot shut the converter in.
    QTest::newRow("xls workbook, reader not shut in") << true << QByteArray("unsealed") << int(reader::Fault::NotSealed);
}

void TestImportWindow::readerFaultIsShownWithItsReason()
{
    QFETCH(bool, workbook);
    QFETCH(QByteArray, fault);
    QFETCH(int, reason);
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    QVERIFY(f.tmp.subjects().saveAnswer(QStringLiteral("5"), 10, QStringLiteral("1")).has_value());
    // Only the "unsealed" row uses an .xls workbook. The other workbook rows use .xlsx.
    const bool xls = fault == "unsealed";
    const QString file = f.file(workbook ? (xls ? QStringLiteral("answers.xls") : QStringLiteral("answers.xlsx"))
                                         : QStringLiteral("answers.TALVEX240"));
    QVERIFY(workbook ? writeWorkbook(file, excelimport::MarkerSheet, fullWorkbookCells(excelimport::MarkerText), xls)
                     : writeAnswersFile(file, allAnswers(QStringLiteral("3"))));

    auto w = f.window();
    reader::Limits limits;
    // A 1500 ms deadline keeps the "hang" row short.
    limits.deadlineMs = 1500;
    w->setReaderLimits(limits);
    w->show();
    selectAndChoose(f, *w, QStringLiteral("5"), workbook ? "Option2" : "Option1");
    QStringList boxesBefore;
    for (int i = 1; i <= keying::ItemCount; ++i)
        boxesBefore << w->boxText(i);
    const QByteArray mainBefore = fileHash(f.tmp.path(schema::MainDb));
    const QByteArray bufferBefore = fileHash(f.tmp.path(schema::ImportBufferDb));

    // The variable is set only around the click that starts the read. It is removed straight
    // after, so later reads in this test process run normally.
    qputenv("TALVEX_READER_FAULT", fault);
    f.prompts.clear();
    f.prompts.files.enqueue(file);
    click(*w, workbook ? "Send_BtnExcel" : "Send_Btn");
    qunsetenv("TALVEX_READER_FAULT");

    const QString partText = workbook ? QStringLiteral(" فايل انتخاب شده قابل بارگذاري نيست ")
                                      : QStringLiteral("در بارگذاري فايل خطايي رخ داده است");
    // The expected text is the refusal text for the source type, a newline, then the text of the
    // fault.
    QCOMPARE(f.prompts.lastText(), partText + u'\n' + reader::faultText(reader::Fault(reason)));
    QCOMPARE(f.prompts.shown.last().title, workbook ? QStringLiteral("Error A1") : QStringLiteral("انتخاب فايل"));
    QVERIFY(!child<QPushButton>(*w, "Save_Btn")->isEnabled());
    for (int i = 1; i <= keying::ItemCount; ++i)
        QCOMPARE(w->boxText(i), boxesBefore[i - 1]);
    QCOMPARE(fileHash(f.tmp.path(schema::MainDb)), mainBefore);
    QCOMPARE(fileHash(f.tmp.path(schema::ImportBufferDb)), bufferBefore);
    QCOMPARE(f.tmp.storedAnswers(QStringLiteral("5"))[10], QStringLiteral("1"));
}

void TestImportWindow::readingIsShownAndTheWindowResponds()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    f.tmp.addSubject(QStringLiteral("5"));
    const QString file = f.file(QStringLiteral("answers.TALVEX240"));
    QVERIFY(writeAnswersFile(file, allAnswers(QStringLiteral("3"))));
    auto w = f.window();
    // The read hangs until this deadline, long enough that a loaded machine
    // still finds it reading below.
    reader::Limits limits;
    limits.deadlineMs = 6000;
    w->setReaderLimits(limits);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    selectAndChoose(f, *w, QStringLiteral("5"), "Option1");
    auto* reading = child<QLabel>(*w, "LblReading");
    QVERIFY(reading);
    QVERIFY(!reading->isVisible());

    qputenv("TALVEX_READER_FAULT", "hang");
    f.prompts.files.enqueue(file);
    // This is a plain click and not the click helper, because the helper would wait until the read
    // had finished.
    child<QPushButton>(*w, "Send_Btn")->click(); // returns at once: the read runs aside
    qunsetenv("TALVEX_READER_FAULT");
    QVERIFY(w->isReading());
    QVERIFY(reading->isVisible());
    // While a read runs, selection, both loads and save are disabled, and Exit stays enabled.
    for (const char* name : {"Print_Btn", "Send_Btn", "Send_BtnExcel", "Save_Btn"})
        QVERIFY2(!child<QPushButton>(*w, name)->isEnabled(), name);
    QVERIFY(child<QPushButton>(*w, "Exit_Btn")->isEnabled());
    // A screenshot is saved only when TALVEX_SNAPSHOTS names a folder.
    if (const QByteArray dir = qgetenv("TALVEX_SNAPSHOTS"); !dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/import-window-reading.png"));

    // The event loop runs while the reader works: a timer fires, the window repaints.
    bool ticked = false;
    // A 100 ms timer firing while the reader still works shows that the event loop is not blocked.
    QTimer::singleShot(100, this, [&] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
    QVERIFY(w->isReading());

    QSignalSpy done(w.get(), &ImportWindow::readingDone);
    // readingDone is expected once the hung read reaches its 6000 ms deadline. The 60 s wait
    // leaves room for a loaded machine.
    QVERIFY(done.wait(60000));
    QVERIFY(!reading->isVisible());
    QVERIFY(child<QPushButton>(*w, "Print_Btn")->isEnabled());
    QVERIFY(child<QPushButton>(*w, "Send_Btn")->isEnabled());

    // Leaving while a file is read ends the read, and nothing is shown after.
    qputenv("TALVEX_READER_FAULT", "hang");
    f.prompts.clear();
    f.prompts.files.enqueue(file);
    child<QPushButton>(*w, "Send_Btn")->click();
    qunsetenv("TALVEX_READER_FAULT");
    QVERIFY(w->isReading());
    // The click helper waits until isReading is false, so leaving has ended the read.
    click(*w, "Exit_Btn");
    QVERIFY(!w->isReading());
    // Waits 300 ms so that any late outcome prompt would have time to arrive. Only the file dialog
    // may be recorded.
    QTest::qWait(300);
    QCOMPARE(f.prompts.shown.size(), 1); // the file dialog only
}

void TestImportWindow::templateCopy()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    const QString shipped = f.tmp.path(excelimport::TemplateFileName);
    // The template file must exist in the data folder so that its bytes can be compared with the
    // copy.
    if (!QFile::exists(shipped)) { // a data folder laid before the template was shipped
        QFile out(shipped);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("PK\x03\x04 stand-in template");
    }
    auto w = f.window();

    // Cancelled: nothing written, nothing said.
    click(*w, "Down_BtnExcel");
    // Nothing is queued, so the save dialog is cancelled. It is recorded with the template file
    // name as its text, and no message follows.
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("save"));
    QCOMPARE(f.prompts.shown[0].text, excelimport::TemplateFileName);

    const QString target = f.file(QStringLiteral("mine.xlsx"));
    f.prompts.files.enqueue(target);
    click(*w, "Down_BtnExcel");
    // The copy must match the template byte for byte. A successful copy adds only the dialog to
    // the prompt list.
    QCOMPARE(fileHash(target), fileHash(shipped));
    QCOMPARE(f.prompts.shown.size(), 2);

    // A missing template is reported, not passed over, and why.
    QVERIFY(QFile::remove(shipped));
    f.prompts.files.enqueue(f.file(QStringLiteral("other.xlsx")));
    click(*w, "Down_BtnExcel");
    // With the template removed, the copy reports the failure text followed by the reason for
    // ENOENT, and it creates no target file.
    QCOMPARE(f.prompts.lastText(), QStringLiteral(" عمليات با مشکل مواجه شده است \n") + diskErrorReason(ENOENT));
    QVERIFY(!QFile::exists(f.file(QStringLiteral("other.xlsx"))));
}

void TestImportWindow::escapeDoesNotClose()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    auto w = f.window();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Escape on the window and on a line edit must both leave the window open. Only Exit_Btn
    // closes it.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QTest::keyClick(child<QLineEdit>(*w, "Text3"), Qt::Key_Escape);
    QVERIFY(w->isVisible());
    click(*w, "Exit_Btn");
    QVERIFY(!w->isVisible());
}

void TestImportWindow::mainWindowOpensIt()
{
    Fixture f;
    QVERIFY(f.tmp.ok());
    MainWindow main(f.ctx);
    main.load();
    main.show();
    auto* command5 = main.findChild<QPushButton*>(QStringLiteral("Command5"));
    QVERIFY(command5);
    QVERIFY(command5->isEnabled());
    bool seen = false;
    // command5->click() blocks while the import window runs modally. This zero-delay timer
    // therefore runs inside that window's event loop, checks that the window is the active modal
    // widget, and closes it.
    QTimer::singleShot(0, this, [&] {
        ImportWindow* w = main.findChild<ImportWindow*>();
        seen = w && w->isVisible() && QApplication::activeModalWidget() == w;
        if (w)
            w->findChild<QPushButton*>(QStringLiteral("Exit_Btn"))->click();
    });
    command5->click();
    QVERIFY(seen);
}

QTEST_MAIN(TestImportWindow)
#include "tst_import_window.moc"
