// The Word button of the three chart windows, driven through the real
// windows from the main window on a real data folder: the file asked for
// first, the document read back by python-docx and by LibreOffice, the
// opener and the final message in their order, and the failures.
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "results/WordDocument.h"
#include "results/WordTexts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ChartWindows.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "scoring/gui/ScoringWindow.h"
#include "support/AppFixture.h"
#include "support/ChartRows.h"
#include "support/TextCompare.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QRegularExpression>
#include "base/OoxmlPackage.h"

#include <map>
#include <memory>

using namespace talvex;
using talvex::test::AppFixture;
using talvex::test::ScriptedPrompts;

namespace {

const QString Done = QStringLiteral(": فايل شما") + QStringLiteral("\r\n\r\n\r\n\r\n") + QStringLiteral(". ساخته شد");
const QString Replace = QStringLiteral("اين فايل وجود دارد. جايگزين شود؟");

template <typename T>
T* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<T*>(w))
            return x;
    return nullptr;
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each call of the opener: the path, whether the file was in place, and how
// many boxes had been shown by then.
struct OpenerCall {
    QString path;
    bool fileThere = false;
    qsizetype boxesBefore = 0;
};

// The main window with the scoring window, the profile of subject 12 and the
// style charts loaded; then subject 13 selected in the scoring window, so a
// window that read the scoring window's boxes would show 13's words.
struct Road {
    AppFixture f;
    QPointer<MainWindow> main;
    QPointer<ScoringWindow> scoring;
    ChartWindows* charts = nullptr;
    QVector<OpenerCall> opened;
    bool openerWorks = true;

    bool open()
    {
        for (const auto& [code, answer] : {std::pair{"12", "4"}, std::pair{"13", "0"}}) {
            f.tmp.addSubject(QString::fromLatin1(code));
            std::map<int, QString> values;
            for (int i = 1; i <= 240; ++i)
                values[i] = QString::fromLatin1(answer);
            if (!f.tmp.subjects().saveAnswers(QString::fromLatin1(code), values))
                return false;
        }
        // Free text with markup characters in the couple text.
        Subject odd;
        odd.code = QStringLiteral("30");
        odd.firstName = QStringLiteral("سارا <&> \"ش\"");
        odd.lastName = QStringLiteral("O'Neil");
        odd.age = QStringLiteral("41");
        odd.education = QStringLiteral("دكترا");
        odd.sex = QStringLiteral("زن");
        odd.maritalStatus = QStringLiteral("متأهل");
        odd.group = QStringLiteral("B");
        if (!f.tmp.subjects().registerSubject(odd))
            return false;

        main = showMainWindow(f.ctx);
        main->findChild<QPushButton*>("Command3")->click();
        scoring = openWindow<ScoringWindow>();
        if (!scoring)
            return false;
        f.prompts.inputs.enqueue("12");
        scoring->findChild<QPushButton*>("Command1")->click();
        scoring->findChild<QPushButton*>("Command3")->click();
        f.prompts.inputs.enqueue("13");
        scoring->findChild<QPushButton*>("Command1")->click();
        charts = main->findChild<ChartWindows*>();
        if (!charts || !charts->profile())
            return false;
        charts->wordExport().setOpener([this](const QString& path) {
            opened.push_back({path, QFile::exists(path), f.prompts.shown.size()});
            return openerWorks;
        });
        f.prompts.clear();
        return true;
    }

    ~Road()
    {
        delete main.data(); // the chart windows go with it
        delete scoring.data();
    }

    ProfileChartWindow* profile() { return charts->profile(); }
    StyleChartsWindow* style()
    {
        charts->profile()->findChild<QPushButton*>("Command2")->click();
        return charts->styleCharts();
    }
    CoupleProfileWindow* couple()
    {
        scoring->findChild<QPushButton*>("CmdRT")->click();
        CoupleProfileWindow* w = charts->couple();
        f.prompts.inputs.enqueue("30");
        w->findChild<QPushButton*>("Command1")->click();
        f.prompts.clear();
        return w;
    }
};

// What python-docx reads of a document (tests/support/read_docx.py).
QJsonObject readDocx(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral(TALVEX_PYTHON), {QStringLiteral(TALVEX_SOURCE_DIR "/tests/support/read_docx.py"), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("read_docx.py: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The text LibreOffice lays out: the document converted to PDF by soffice
// with a profile folder of its own, read by pdftotext.
QString convertedText(const QString& docx, const QString& profile)
{
    const QString outDir = QFileInfo(docx).absolutePath();
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"),
                  {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                   QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                   QStringLiteral("--outdir"), outDir, docx});
    if (!soffice.waitForFinished(180000) || soffice.exitCode() != 0) {
        qWarning("soffice: %s", soffice.readAllStandardError().constData());
        return {};
    }
    const QString pdf = QDir(outDir).filePath(QFileInfo(docx).completeBaseName() + QStringLiteral(".pdf"));
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    pdftotext.waitForFinished(60000);
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// Whether two texts differ beyond their first line (the identity line).
bool documentLinesDiffer(const QString& a, const QString& b)
{
    return results::documentLines(a).mid(1) != results::documentLines(b).mid(1);
}

} // namespace

class TestWordExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachWindow_data();
    void eachWindow();
    void failures_data();
    void failures();
    void openerThatFailsIsNoFailure();
    void latinValuesReadAsTypedInLibreOffice();
    void pictureRowsStandApart();

private:
    QTemporaryDir m_office; // LibreOffice's profile, made once for the run
};

void TestWordExport::initTestCase()
{
    setUpApplicationLook();
    QVERIFY(m_office.isValid());
}

void TestWordExport::eachWindow_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("profile") << QStringLiteral("profile");
    QTest::newRow("style charts") << QStringLiteral("style");
    QTest::newRow("couple") << QStringLiteral("couple");
}

void TestWordExport::eachWindow()
{
    QFETCH(QString, window);
    Road road;
    QVERIFY(road.open());
    ScriptedPrompts& prompts = road.f.prompts;

    ChartWindow* w = nullptr;
    QString text;
    if (window == QLatin1String("profile")) {
        w = road.profile();
        // The profile's own subject, not the one the scoring window shows now.
        QCOMPARE(road.profile()->snapshot().particulars.code, QStringLiteral("12"));
        QVERIFY(road.scoring->sheet().particulars.code == QStringLiteral("13"));
        text = results::ProfileNarrative(road.profile()->snapshot());
        const QString scoringNow = results::ProfileNarrative(
            results::ChartSnapshot::fromScoreSheet(road.scoring->sheet(), road.profile()->snapshot().codeTerm));
        QVERIFY(documentLinesDiffer(text, scoringNow));
        QVERIFY(text.contains(road.profile()->snapshot().validityReport));
    } else if (window == QLatin1String("style")) {
        StyleChartsWindow* style = road.style();
        w = style;
        style->findChild<QPushButton*>("cmdnext")->click(); // any page gives the same text
        QCOMPARE(style->currentPage(), 2);
        text = results::StylePageText(style->snapshot());
    } else {
        CoupleProfileWindow* couple = road.couple();
        w = couple;
        QVERIFY(couple->panel(0).subject.has_value());
        QVERIFY(!couple->panel(1).subject.has_value());
        text = results::CoupleText(*couple->panel(0).subject, Subject{}, couple->codeTerm());
        QVERIFY(text.contains(QStringLiteral("سارا <&> \"ش\"")));
    }
    QVERIFY(w && w->isVisible());
    const QImage picture = CaptureFormImage(*w, CaptureMode::Export);

    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("talvex240.docx"));
    prompts.files.enqueue(path);
    QApplication::clipboard()->setText(QStringLiteral("left alone"));
    QPushButton* button = w->findChild<QPushButton*>("Cmdword");
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);

    // The save dialog first, then (no file there) straight to the message.
    QCOMPARE(prompts.shown.size(), 2);
    const ScriptedPrompts::Shown dialog = prompts.shown[0];
    QCOMPARE(dialog.kind, QStringLiteral("save"));
    QCOMPARE(dialog.text, QStringLiteral("talvex240.docx"));
    QCOMPARE(dialog.folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    QVERIFY(dialog.filter.contains(QStringLiteral("*.docx")));
    QVERIFY(!dialog.confirmOverwrite);
    const ScriptedPrompts::Shown done = prompts.shown[1];
    QCOMPARE(done.kind, QStringLiteral("message"));
    QCOMPARE(done.text, Done);
    QCOMPARE(done.title, QStringLiteral("پيام"));
    QCOMPARE(done.icon, Prompts::Icon::Information);
    QVERIFY(!done.rightToLeft);
    // Opened once, with the file in place, before the message.
    QCOMPARE(road.opened.size(), 1);
    QCOMPARE(road.opened[0].path, path);
    QVERIFY(road.opened[0].fileThere);
    QCOMPARE(road.opened[0].boxesBefore, 1);

    // The window as it was; nothing else touched.
    QCOMPARE(w->look(), ChartWindow::Look::Screen);
    QVERIFY(button->isVisible());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("left alone"));
    QVERIFY(!QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("talvex.bmp"))));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{QStringLiteral("talvex240.docx")});
    test::saveShot(w, QStringLiteral("word_export_") + window);

    // python-docx: the paragraphs in order, each right to left, one picture
    // (the window's export picture) in the second.
    const QJsonObject doc = readDocx(path);
    const QJsonArray paragraphs = doc.value(QStringLiteral("paragraphs")).toArray();
    const QStringList lines = results::documentLines(text);
    QCOMPARE(paragraphs.size(), 3 + lines.size());
    int pictures = 0;
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QJsonObject p = paragraphs[i].toObject();
        QVERIFY(p.value(QStringLiteral("bidi")).toBool());
        pictures += p.value(QStringLiteral("pictures")).toInt();
        QCOMPARE(p.value(QStringLiteral("text")).toString(), i < 3 ? QString() : test::asInDocument(lines[i - 3]));
    }
    QCOMPARE(pictures, 1);
    QCOMPARE(paragraphs[1].toObject().value(QStringLiteral("pictures")).toInt(), 1);
    const QJsonObject pic = doc.value(QStringLiteral("pictures")).toArray().first().toObject();
    QCOMPARE(pic.value(QStringLiteral("px")).toArray(), (QJsonArray{picture.width(), picture.height()}));

    // LibreOffice lays out every word of the text.
    const QString laidOut = convertedText(path, m_office.path());
    QVERIFY(!laidOut.isEmpty());
    const QStringList missing = test::missingWords(laidOut, lines);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
}

void TestWordExport::failures_data()
{
    QTest::addColumn<QString>("name");     // the file the dialog gives; empty: Cancel
    QTest::addColumn<QByteArray>("before"); // what the file holds before; null: no file
    QTest::addColumn<bool>("answer");       // to our question, when asked
    QTest::addColumn<QStringList>("kinds"); // the boxes shown, in order
    QTest::addColumn<QString>("written");   // the file expected afterwards; empty: none
    QTest::addColumn<bool>("replaced");     // whether it holds a new document

    const QStringList saveThenMessage = {QStringLiteral("save"), QStringLiteral("message")};
    const QStringList saveAskMessage = {QStringLiteral("save"), QStringLiteral("question"), QStringLiteral("message")};
    QTest::newRow("cancel") << QString() << QByteArray() << true << QStringList{QStringLiteral("save")} << QString()
                            << false;
    QTest::newRow("unwritable folder") << QStringLiteral("plain-file/out.docx") << QByteArray() << true
                                       << saveThenMessage << QString() << false;
    QTest::newRow("existing, no") << QStringLiteral("old.docx") << QByteArray("old") << false
                                  << QStringList{QStringLiteral("save"), QStringLiteral("question")}
                                  << QStringLiteral("old.docx") << false;
    QTest::newRow("existing, yes") << QStringLiteral("old.docx") << QByteArray("old") << true << saveAskMessage
                                   << QStringLiteral("old.docx") << true;
    QTest::newRow("no suffix") << QStringLiteral("report") << QByteArray() << true << saveThenMessage
                               << QStringLiteral("report.docx") << true;
}

void TestWordExport::failures()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, before);
    QFETCH(bool, answer);
    QFETCH(QStringList, kinds);
    QFETCH(QString, written);
    QFETCH(bool, replaced);

    Road road;
    QVERIFY(road.open());
    ScriptedPrompts& prompts = road.f.prompts;
    QTemporaryDir out;
    QFile plain(out.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    if (!name.isEmpty()) {
        if (!before.isNull()) {
            QFile f(out.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        prompts.files.enqueue(out.filePath(name));
    }
    prompts.answers.enqueue(answer);
    const QStringList filesBefore = QDir(out.path()).entryList(QDir::Files);

    road.profile()->findChild<QPushButton*>("Cmdword")->click();

    QStringList shownKinds;
    for (const ScriptedPrompts::Shown& s : prompts.shown)
        shownKinds << s.kind;
    QCOMPARE(shownKinds, kinds);
    for (const ScriptedPrompts::Shown& s : prompts.shown) {
        if (s.kind == QLatin1String("question")) {
            QCOMPARE(s.text, Replace);
            QCOMPARE(s.title, QStringLiteral("پيام"));
            QCOMPARE(s.icon, Prompts::Icon::Question);
            QVERIFY(s.rightToLeft);
        }
        if (s.kind == QLatin1String("message") && !replaced) {
            // The error box: the file and the reason; no message of success.
            QCOMPARE(s.title, QStringLiteral("Error"));
            QCOMPARE(s.icon, Prompts::Icon::Critical);
            QVERIFY(s.rightToLeft);
            QVERIFY(s.text.startsWith(out.filePath(name)));
            QVERIFY(s.text.size() > out.filePath(name).size() + 4);
        }
    }
    QVERIFY(!prompts.texts().contains(Done) || replaced);
    QCOMPARE(road.opened.size(), replaced ? 1 : 0);

    // No partial or temporary file left, nothing but the document added.
    QStringList expectedFiles = filesBefore;
    if (!written.isEmpty() && !expectedFiles.contains(written))
        expectedFiles << written;
    expectedFiles.sort();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), expectedFiles);
    if (!written.isEmpty()) {
        const QByteArray now = contents(out.filePath(written));
        if (replaced) {
            QVERIFY(now.startsWith("PK"));
            QCOMPARE(road.opened.first().path, out.filePath(written));
            QCOMPARE(prompts.shown.last().text, Done);
        } else {
            QCOMPARE(now, before);
        }
    }
    QCOMPARE(road.profile()->look(), ChartWindow::Look::Screen);
}

void TestWordExport::openerThatFailsIsNoFailure()
{
    // No program for .docx: the file is there, and since nothing shows it
    // the message says where it is (a name with blanks and Persian letters
    // whole), in place of the plain success box.
    Road road;
    QVERIFY(road.open());
    road.openerWorks = false;
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("نتيجه آزمون.docx"));
    road.f.prompts.files.enqueue(path);
    road.style()->findChild<QPushButton*>("Cmdword")->click();
    QCOMPARE(road.opened.size(), 1);
    QVERIFY(contents(path).startsWith("PK"));
    const ScriptedPrompts::Shown box = road.f.prompts.shown.last();
    QVERIFY2(box.text.contains(QDir::toNativeSeparators(path)), qPrintable(box.text));
    QVERIFY2(box.text.startsWith(QStringLiteral(": فايل شما")), qPrintable(box.text));
    QVERIFY2(box.text.contains(QStringLiteral(". ساخته شد")), qPrintable(box.text));
    QVERIFY(box.text != Done);
    QCOMPARE(box.title, QStringLiteral("پيام"));
    QCOMPARE(box.icon, Prompts::Icon::Information);
    QVERIFY(!box.rightToLeft); // as the success box: the path reads left to right

    // A program that opens it: the success box as it always was.
    road.openerWorks = true;
    road.f.prompts.files.enqueue(out.filePath(QStringLiteral("b.docx")));
    road.style()->findChild<QPushButton*>("Cmdword")->click();
    QCOMPARE(road.opened.size(), 2);
    QCOMPARE(road.f.prompts.shown.last().text, Done);
}

// Identity lines with Latin, Persian and mixed values, as LibreOffice lays
// them out: the words of each value read as they were typed, and no glyph
// (a separator, the hyphen inside a name) stands over another.
void TestWordExport::latinValuesReadAsTypedInLibreOffice()
{
    results::ChartSnapshot s;
    s.codeTerm = QStringLiteral("کد پرونده");
    s.particulars.code = QStringLiteral("1002");
    s.particulars.firstName = QStringLiteral("O'Neil \"Q\"");
    s.particulars.lastName = QStringLiteral("<&> Sara");
    s.particulars.sex = QStringLiteral("زن");
    s.particulars.age = QStringLiteral("34");
    // A second line whose Persian values end in letters that join (ي), each
    // followed by a separator.
    results::ChartSnapshot persian = s;
    persian.particulars.firstName = QStringLiteral("علي");
    persian.particulars.lastName = QStringLiteral("رضايي");
    // Values of both directions: a Persian name joined to a Latin one by a
    // hyphen, each way round, a Latin degree before a Persian one, Persian
    // with signs.
    results::ChartSnapshot mixed = s;
    mixed.particulars.firstName = QStringLiteral("عبدالرحمن-Alexander O'Connor");
    mixed.particulars.lastName = QStringLiteral("سارا <&> \"ش\"");
    mixed.particulars.education = QStringLiteral("MBA 2010 & کارشناسی ارشد");
    results::ChartSnapshot latinFirst = s;
    latinFirst.particulars.firstName = QStringLiteral("Alexander-عبدالرحمن");
    latinFirst.particulars.lastName = QStringLiteral("علي.");
    const QList<results::ChartSnapshot> lines = {s, persian, mixed, latinFirst};
    QString text;
    for (const results::ChartSnapshot& line : lines)
        text += results::StylePageText(line) + QStringLiteral("\r\n");
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const Expected<QByteArray> docx = results::buildWordDocument(picture, text);
    QVERIFY(docx);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("profile-1002.docx"));
    QVERIFY(writeFileAtomically(path, *docx).has_value());

    // python-docx reads each line as typed, the invisible marks aside.
    static const QRegularExpression marks(QStringLiteral("[\\x{200E}\\x{200F}\\x{2060}\\x{2066}-\\x{2069}]"));
    const QJsonArray paragraphs = readDocx(path).value(QStringLiteral("paragraphs")).toArray();
    QCOMPARE(paragraphs.size(), 3 + lines.size());
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(paragraphs[3 + i].toObject().value(QStringLiteral("text")).toString().remove(marks),
                 results::IdentityLine(lines[i]));

    QVERIFY(!convertedText(path, m_office.path()).isEmpty());
    // pdftotext's word boxes, left to right along each line.
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-bbox"),
                                                 out.filePath(QStringLiteral("profile-1002.pdf")), QStringLiteral("-")});
    QVERIFY(pdftotext.waitForFinished(60000));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    struct Word {
        double x, y, right;
        QString text;
    };
    QList<Word> words;
    for (auto it = word.globalMatch(QString::fromUtf8(pdftotext.readAllStandardOutput())); it.hasNext();) {
        const auto m = it.next();
        QString t = m.captured(4);
        t.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // (The invisible marks come back as words of their own: left out.)
        if (t.remove(marks).isEmpty())
            continue;
        words.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), t});
    }
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return qAbs(a.y - b.y) > 2 ? a.y < b.y : a.x < b.x;
    });
    // The lines of the page, top to bottom, each its words left to right.
    QList<QList<Word>> rows;
    for (const Word& w : words) {
        if (rows.isEmpty() || qAbs(rows.last().first().y - w.y) > 2)
            rows.append(QList<Word>());
        rows.last().append(w);
    }
    // (A paragraph may wrap: the checks below look for each value within
    // one line of the page.)
    QVERIFY(rows.size() >= lines.size());
    // The lines as read left to right, a word that holds a hyphen between
    // letters taken apart at it (pdftotext may give "-" alone or with the
    // word beside it).
    QStringList read;
    for (const QList<Word>& row : std::as_const(rows)) {
        QStringList out;
        for (const Word& w : row)
            out << QString(w.text).replace(QStringLiteral("-"), QStringLiteral(" - ")).simplified();
        read << out.join(u' ');
    }
    const QString page = read.join(QStringLiteral(" | "));
    QVERIFY2(page.contains(QStringLiteral("O'Neil \"Q\"")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("<&> Sara")), qPrintable(page));
    // (Right-to-left words come back in the order their letters are drawn.)
    QVERIFY2(page.contains(QStringLiteral("يلع")) && page.contains(QStringLiteral("يياضر")), qPrintable(page));
    // In a right-to-left line a value of both directions reads right to
    // left, its Latin words left to right among them.
    QVERIFY2(page.contains(QStringLiteral("Alexander O'Connor - نمحرلادبع")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("نمحرلادبع - Alexander")), qPrintable(page));
    QVERIFY2(page.contains(QStringLiteral("دشرا یسانشراک & MBA 2010")), qPrintable(page));
    const QString unspaced = QString(page).remove(u' ');
    QVERIFY2(unspaced.contains(QStringLiteral("\"ش\"<&>اراس")) || unspaced.contains(QStringLiteral("\"ش\">&<اراس")),
             qPrintable(page));
    QVERIFY2(unspaced.contains(QStringLiteral(".يلع")), qPrintable(page));

    // No word over another on its line: the separators, the hyphens, the
    // letters either side of them.
    int separators = 0;
    for (const QList<Word>& row : std::as_const(rows)) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            separators += row[i].text == u"-";
            if (i > 0)
                QVERIFY2(row[i - 1].right <= row[i].x + 0.5,
                         qPrintable(QStringLiteral("\"%1\" at %2..%3 over \"%4\" at %5..%6")
                                        .arg(row[i - 1].text).arg(row[i - 1].x).arg(row[i - 1].right)
                                        .arg(row[i].text).arg(row[i].x).arg(row[i].right)));
        }
    }
    QVERIFY2(separators >= 6 * lines.size(), qPrintable(QString::number(separators)));
}

// The score rows in the picture a Word document holds (the profile of a
// subject whose domain raw scores are all 192, and the couple window with
// that subject twice): a digit's advance of air between neighbouring values.
void TestWordExport::pictureRowsStandApart()
{
    Road road;
    QVERIFY(road.open());
    QCOMPARE(road.profile()->snapshot().raw[0], QStringLiteral("192"));
    road.scoring->findChild<QPushButton*>("CmdRT")->click();
    CoupleProfileWindow* couple = road.charts->couple();
    QVERIFY(couple);
    for (const char* which : {"Command1", "Command2"}) {
        road.f.prompts.inputs.enqueue("12");
        couple->findChild<QPushButton*>(which)->click();
    }
    QTemporaryDir out;
    for (ChartWindow* w : std::initializer_list<ChartWindow*>{road.profile(), couple}) {
        const QString path = out.filePath(w->objectName() + QStringLiteral(".docx"));
        road.f.prompts.files.enqueue(path);
        w->findChild<QPushButton*>("Cmdword")->click();
        QVERIFY(QFile::exists(path));
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("word/media/image1.png")});
        QVERIFY(unzip.waitForFinished(60000));
        const QImage picture = QImage::fromData(unzip.readAllStandardOutput(), "PNG");
        QVERIFY(!picture.isNull());
        const QStringList faults = test::scoreRowFaults(w, picture, QPointF(), double(picture.width()) / w->width());
        QVERIFY2(faults.isEmpty(), qPrintable(w->objectName() + QStringLiteral(": ") + faults.join(QStringLiteral("; "))));
    }
}

QTEST_MAIN(TestWordExport)
#include "tst_word_export.moc"

