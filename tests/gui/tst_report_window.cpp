// The print buttons of the three chart windows on real windows: each click
// fills a page of its own from the window's subject and the main window's
// clinic details at that moment, and shows it in a preview that is not
// modal; the preview saves the page as PDF.
#include "app/gui/MainWindow.h"
#include "base/FileErrors.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "results/gui/ChartWindows.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "results/gui/ReportPreview.h"
#include "results/gui/ReportPrint.h"
#include "scoring/gui/ScoringWindow.h"
#include "support/AppFixture.h"
#include "support/ChartRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include "results/ReportRenderer.h"
#include <QHash>
#include <QDialog>
#include <QTimer>
#include <QToolBar>
#include <QComboBox>
#include <map>

#include <cerrno>

using namespace talvex;
using namespace talvex::results;
using talvex::results::report::ReportPage;

namespace {

const QString Detail = QStringLiteral("Section1");
const QString Footer = QStringLiteral("Section3");
const QString kTerm = QStringLiteral("کد پرونده");

// Looks up a descendant control by object name; when none is found it logs a warning naming the
// control and returns null, so the log says which control was missing when a later dereference or
// check fails.
template <typename T>
T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qWarning("missing control %s", qPrintable(name));
    return c;
}

// Returns the first visible top-level widget of type T, or null if there is none; hidden windows
// of the same class are skipped, so one closed earlier in the run is not picked up.
template <typename T>
T* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<T*>(w); x && x->isVisible())
            return x;
    return nullptr;
}

// Only direct children are counted, so each chart window's previews are counted apart from those
// of the other windows.
QList<ReportPreview*> previewsOf(QWidget* w)
{
    return w->findChildren<ReportPreview*>(QString(), Qt::FindDirectChildrenOnly);
}

// Each call builds a fresh value, so tests compare page captions against a second call; the
// address and contacts end lines with CRLF, and logoFlag 1 with a non-null image is what lets the
// logo picture Image4 be expected on the page.
ClinicDetails sampleClinic()
{
    ClinicDetails c;
    c.name = QStringLiteral("مرکز مشاوره آرامش");
    c.address = QStringLiteral("خيابان اول\r\nپلاک 12");
    c.contacts = QStringLiteral("021-5550\r\n");
    c.logoFlag = 1;
    QImage logo(120, 90, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    c.logo = logo;
    return c;
}

// For each of the ScaleCount scales the T score is 30+k and the raw score 10+k as text, so scale 3
// gets T "33" and raw "13"; every status gets the same text.
ChartSnapshot sampleSnapshot(const QString& code)
{
    ChartSnapshot s;
    s.codeTerm = kTerm;
    s.particulars.code = code;
    s.particulars.firstName = QStringLiteral("سارا");
    s.particulars.date = QStringLiteral("1403/05/09");
    for (int k = 0; k < ScaleCount; ++k) {
        s.t[k] = QString::number(30 + k);
        s.raw[k] = QString::number(10 + k);
        s.status[k] = QStringLiteral("متوسط");
    }
    s.validityReport = QStringLiteral("معتبر\r\n");
    return s;
}

// Saves one answer for each of questions 1 to 240; a failed save fails the test, but QVERIFY2
// returns only from this helper, so the caller goes on.
void storeAnswers(test::TempDataFolder& tmp, const QString& code, const QString& answer)
{
    std::map<int, QString> values;
    for (int i = 1; i <= 240; ++i)
        values[i] = answer;
    const Result r = tmp.subjects().saveAnswers(code, values);
    QVERIFY2(r.has_value(), qPrintable(r.error()));
}

// Stores 35 raw and T scores with a validity text; raw k is 10+k and T k is tBase+k, so with tBase
// 30 the T scores run from "30" to "64".
void storeScores(test::TempDataFolder& tmp, const QString& code, int tBase)
{
    ScoreValues raw, t;
    for (int k = 0; k < 35; ++k) {
        raw[k] = QString::number(10 + k);
        t[k] = QString::number(tBase + k);
    }
    const Result r = tmp.subjects().storeScores(code, raw, t, QStringLiteral("ok\r\n"));
    QVERIFY2(r.has_value(), qPrintable(r.error()));
}

// A chart window the reports do not know.
class OtherChart : public ChartWindow {
public:
    // Any look gives a fixed 1500 by 1500 twip picture, and applyLook does nothing, so the window
    // stays as it is while the print path tries it.
    QSize pictureSizeTwips(Look) const override { return QSize(1500, 1500); }

protected:
    void applyLook(Look) override {}
};

// Waits up to 60 seconds; a timeout, a failed start or a nonzero exit all give an empty string,
// which the callers then meet as a failed pdfinfo match or a null page image.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each test builds its own AppFixture, so the data folder and the prompt queues (inputs, files,
// answers) start fresh; the queued values answer the boxes the windows open instead of a user.
class TestReportWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printShowsItsOwnPreview_data();
    void printShowsItsOwnPreview();
    void printNamesTheChartedSubject();
    void logoFollowsTheBoxAtEachPrint();
    void coupleNamesItsFirstSubject();
    void saveAsPdf();
    void savedPdfNameGetsItsSuffix_data();
    void savedPdfNameGetsItsSuffix();
    void unknownWindowGivesErrorBox();
    void pageRowsStandApart();
    void previewFromTheKeyboard_data();
    void previewFromTheKeyboard();
    void rendersPreviews();
};

void TestReportWindow::initTestCase()
{
    // Runs once, before any window is built, so every window and preview is made under the
    // application look.
    setUpApplicationLook();
}

void TestReportWindow::printShowsItsOwnPreview_data()
{
    // Each chart window is paired with the name of the page layout its print is expected to use.
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("layout");
    QTest::newRow("profile") << "profile" << "DR2";
    QTest::newRow("style") << "style" << "DR1";
    QTest::newRow("couple") << "couple" << "DR3";
}

void TestReportWindow::printShowsItsOwnPreview()
{
    QFETCH(QString, window);
    QFETCH(QString, layout);
    // Subject "20" with stored scores lets the couple window load that code from the queued input.
    test::AppFixture f;
    f.tmp.addSubject("20");
    storeScores(f.tmp, "20", 30);
    // Counts calls to the clinic callback; one call per click shows the clinic details are read at
    // each print, not when the chart windows are made.
    int asked = 0;
    ChartWindows charts(f.ctx, [&] {
        ++asked;
        return sampleClinic();
    });
    ChartWindow* w = nullptr;
    if (window == "profile") {
        // A sheet marked scored is enough for the profile window to show and enable its print
        // button.
        scoring::ScoreSheet sheet;
        sheet.scored = true;
        charts.showCharts(sheet, kTerm);
        w = charts.profile();
    } else if (window == "style") {
        charts.showStyleCharts(sampleSnapshot("20"));
        w = charts.styleCharts();
    } else {
        // The couple window opens under a hidden parent; the queued "20" answers the prompt that
        // Command1 raises to load the first subject.
        QWidget hidden;
        charts.openCouple(&hidden, kTerm);
        w = charts.couple();
        f.prompts.inputs.enqueue("20");
        child<QPushButton>(w, "Command1")->click();
    }
    QVERIFY(w && w->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // The window picture and a known clipboard text are taken before printing so the checks after
    // the click can show that printing changed neither.
    const QImage screenBefore = w->grab().toImage();
    QApplication::clipboard()->setText(QStringLiteral("kept"));

    QPushButton* print = child<QPushButton>(w, "Cmdprint");
    QVERIFY(print->isEnabled());
    print->click();

    // The first preview is looked up right after the click, so it must exist once click() returns.
    QList<ReportPreview*> previews = previewsOf(w);
    QCOMPARE(previews.size(), 1);
    ReportPreview* preview = previews.first();
    QVERIFY(preview->isVisible());
    QVERIFY(!preview->isModal());
    QCOMPARE(preview->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(preview->page().layout().name, layout);
    QCOMPARE(asked, 1);
    // The clinic name sits in the Detail section and the address in the Footer, both as
    // sampleClinic gives them; Label169 is the code term with a colon.
    QCOMPARE(preview->page().caption(Detail, "Label185"), sampleClinic().name);
    QCOMPARE(preview->page().caption(Footer, "Label11"), sampleClinic().address);
    QCOMPARE(preview->page().caption(Detail, "Label169"), kTerm + ":");
    QVERIFY(!preview->page().picture(Detail, "Image2").isNull());
    QVERIFY(!preview->page().picture(Detail, "Image4").isNull());
    // The page drawn into the preview: one A4 sheet.
    auto* view = preview->findChild<QPrintPreviewWidget*>();
    QVERIFY(view);
    QCOMPARE(view->pageCount(), 1);
    // A4 portrait is checked on the preview's printer, not just on the drawn page.
    QCOMPARE(preview->printer()->pageLayout().pageSize().id(), QPageSize::A4);
    QCOMPARE(preview->printer()->pageLayout().orientation(), QPageLayout::Portrait);

    // The window kept its look, the hourglass is gone, the clipboard untouched.
    QCOMPARE(w->look(), ChartWindow::Look::Screen);
    QVERIFY(print->isVisible());
    QVERIFY(!QApplication::overrideCursor());
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    QCOMPARE(w->grab().toImage(), screenBefore);
    QVERIFY(f.prompts.texts().filter("Error").isEmpty());

    // Each print its own preview; closing one deletes it.
    print->click();
    // The second preview may take time to appear, so it is awaited for up to 30 seconds, and the
    // callback must have been asked twice.
    QTRY_COMPARE_WITH_TIMEOUT(previewsOf(w).size(), 2, 30000);
    QCOMPARE(asked, 2);
    // The guarded pointer turns null once the preview is deleted, which is what QTRY_VERIFY waits
    // for after close().
    QPointer<ReportPreview> first = preview;
    first->close();
    QTRY_VERIFY(!first);
    QCOMPARE(previewsOf(w).size(), 1);
}

void TestReportWindow::printNamesTheChartedSubject()
{
    test::AppFixture f;
    // The settings row is saved before the main window is shown so that window reads the clinic
    // name, address, contacts and code term from it; logoFlag "0" leaves the logo off.
    ClinicSettings row;
    row.name = QStringLiteral("مرکز آرامش");
    row.address = QStringLiteral("خيابان اول");
    // Six contact entries with only the first and last filled; the main window's contacts text
    // must still carry the first.
    row.contacts = {QStringLiteral("info@example.org"), QString(), QString(), QString(), QString(),
                    QStringLiteral("021-5550")};
    row.subjectCodeTerm = kTerm;
    row.logoFlag = "0";
    QVERIFY(f.tmp.settings().save(row).has_value());
    f.tmp.addSubject("12");
    // Subject 13 is given a sex value and answers different from subject 12 so that a page naming
    // the wrong subject would differ.
    f.tmp.addSubject("13", QStringLiteral("زن"));
    storeAnswers(f.tmp, "12", "4");
    storeAnswers(f.tmp, "13", "0");

    QPointer<MainWindow> main = showMainWindow(f.ctx);
    // Command3 on the main window opens the scoring window; there Command1 with the queued "12"
    // loads the subject, and Command3 opens the profile chart.
    child<QPushButton>(main, "Command3")->click();
    ScoringWindow* scoring = openWindow<ScoringWindow>();
    QVERIFY(scoring);
    f.prompts.inputs.enqueue("12");
    child<QPushButton>(scoring, "Command1")->click();
    // The particulars are taken before the scoring window moves to subject 13, to compare the page
    // against the charted subject.
    const Subject charted = scoring->sheet().particulars;
    child<QPushButton>(scoring, "Command3")->click();
    auto* profile = openWindow<ProfileChartWindow>();
    QVERIFY(profile);

    // The scoring window moves on to another subject; the pages still name
    // the charted one.
    f.prompts.inputs.enqueue("13");
    child<QPushButton>(scoring, "Command1")->click();
    QCOMPARE(scoring->currentCode(), QStringLiteral("13"));

    child<QPushButton>(profile, "Cmdprint")->click();
    ReportPreview* page = previewsOf(profile).value(0);
    QVERIFY(page);
    QCOMPARE(page->page().caption(Detail, "LblK"), QStringLiteral("12"));
    QCOMPARE(page->page().caption(Detail, "LblNA"), charted.firstName);
    QCOMPARE(page->page().caption(Detail, "LblJ"), charted.sex);
    QCOMPARE(page->page().caption(Detail, "LblTA"), charted.date);
    // The status caption must equal the snapshot's status for scaleIndex(0, 1) and be non-empty,
    // so an empty caption cannot match an empty status.
    QCOMPARE(page->page().caption(Detail, "LblN1"), profile->snapshot().status[scaleIndex(0, 1)]);
    QVERIFY(!page->page().caption(Detail, "LblN1").isEmpty());
    QCOMPARE(page->page().caption(Detail, "Label10"), profile->snapshot().validityReport);
    // The code term on the page follows the main window, which took it from the saved settings
    // row.
    QCOMPARE(page->page().caption(Detail, "Label169"), main->subjectCodeTerm() + ":");
    // The clinic as the main window shows it.
    QCOMPARE(page->page().caption(Detail, "Label185"), main->clinicName());
    QCOMPARE(page->page().caption(Footer, "Label11"), main->clinicAddress());
    QCOMPARE(page->page().caption(Footer, "Label14"), main->clinicContacts());
    QVERIFY(main->clinicContacts().contains("info@example.org"));

    child<QPushButton>(profile, "Command2")->click(); // the style charts
    auto* style = openWindow<StyleChartsWindow>();
    QVERIFY(style);
    child<QPushButton>(style, "Cmdprint")->click();
    ReportPreview* stylePage = previewsOf(style).value(0);
    QVERIFY(stylePage);
    QCOMPARE(stylePage->page().caption(Detail, "LblK"), QStringLiteral("12"));
    QCOMPARE(stylePage->page().caption(Detail, "LblNA"), charted.firstName);

    // The windows are closed and the main window deleted so none stays visible for later tests,
    // where openWindow scans every top-level widget.
    profile->close();
    style->close();
    scoring->close();
    delete main;
}

void TestReportWindow::logoFollowsTheBoxAtEachPrint()
{
    test::AppFixture f;
    QImage logo(80, 60, QImage::Format_RGB32);
    logo.fill(Qt::darkRed);
    // The logo is written as JPG under schema::LogoFile before the main window is shown, so that
    // window loads a non-null logo picture.
    QVERIFY(logo.save(f.tmp.path(schema::LogoFile), "JPG"));
    f.tmp.addSubject("12");
    storeAnswers(f.tmp, "12", "4");

    QPointer<MainWindow> main = showMainWindow(f.ctx);
    QVERIFY(!main->logoPicture().isNull());
    child<QPushButton>(main, "Command9")->click(); // the logo flag lies on the settings panel
    child<QPushButton>(main, "Command3")->click();
    ScoringWindow* scoring = openWindow<ScoringWindow>();
    f.prompts.inputs.enqueue("12");
    child<QPushButton>(scoring, "Command1")->click();
    child<QPushButton>(scoring, "Command3")->click();
    auto* profile = openWindow<ProfileChartWindow>();
    QVERIFY(profile);

    // The logo check box lives on the main window; each print reads its state through the main
    // window's logoFlag.
    QCheckBox* box = child<QCheckBox>(main, "Check1");
    // Clicks print and reads the logo picture from the newest preview; last() is needed because
    // earlier previews stay open.
    const auto printedLogo = [&] {
        child<QPushButton>(profile, "Cmdprint")->click();
        return previewsOf(profile).last()->page().picture(Detail, "Image4");
    };
    // Ticked, printed, unticked, printed: the second page has no logo.
    if (main->logoFlag() == 0)
        box->click();
    QCOMPARE(main->logoFlag(), 1);
    QVERIFY(!printedLogo().isNull());
    box->click();
    QCOMPARE(main->logoFlag(), 0);
    QVERIFY(printedLogo().isNull());
    // Both previews stay open, one with the logo and one without.
    QCOMPARE(previewsOf(profile).size(), 2);

    profile->close();
    scoring->close();
    delete main;
}

void TestReportWindow::coupleNamesItsFirstSubject()
{
    test::AppFixture f;
    for (const char* c : {"20", "21"})
        f.tmp.addSubject(c);
    storeScores(f.tmp, "20", 30);
    storeScores(f.tmp, "21", 40);
    // Empty clinic details, so no logo and no clinic text reach the page.
    ChartWindows charts(f.ctx, [] { return ClinicDetails{}; });
    QWidget hidden;
    charts.openCouple(&hidden, kTerm);
    CoupleProfileWindow* w = charts.couple();
    QPushButton* print = child<QPushButton>(w, "Cmdprint");

    // Nobody chosen: empty particulars.
    print->click();
    // With neither panel loaded, the page's code caption is empty.
    QCOMPARE(previewsOf(w).last()->page().caption(Detail, "LblK"), QString());
    // The second alone: the second.
    f.prompts.inputs.enqueue("21");
    // Command2 loads only the second panel, and the page then names that subject.
    child<QPushButton>(w, "Command2")->click();
    print->click();
    QCOMPARE(previewsOf(w).last()->page().caption(Detail, "LblK"), QStringLiteral("21"));
    // Both: the first.
    f.prompts.inputs.enqueue("20");
    // Once the first panel is loaded too, the page names the first subject, its date taken from
    // panel 0.
    child<QPushButton>(w, "Command1")->click();
    print->click();
    const ReportPage& page = previewsOf(w).last()->page();
    QCOMPARE(page.caption(Detail, "LblK"), QStringLiteral("20"));
    QCOMPARE(page.caption(Detail, "LblTA"), w->panel(0).subject->date);
    QCOMPARE(page.caption(Detail, "Label169"), kTerm + ":");
    // No logo box ticked: none.
    QVERIFY(page.picture(Detail, "Image4").isNull());
}

// The chart picture as it stands on the printed page (the saved PDF drawn
// by pdftoppm): the rows of scores keep a digit's advance between
// neighbouring values and one height, on the profile page (a subject whose
// domain raw scores are all 192) and on the couple page (both subjects, the
// first in its own colour).
void TestReportWindow::pageRowsStandApart()
{
    test::AppFixture f;
    f.tmp.addSubject("12");
    storeAnswers(f.tmp, "12", "4");
    ChartWindows charts(f.ctx, [] { return sampleClinic(); });
    ChartSnapshot s = sampleSnapshot("12");
    // For each of the five domains the raw score is 192 and each of its six scales 32, so six
    // times 32 gives the domain's 192.
    for (int d = 0; d < 5; ++d) {
        s.raw[d] = QStringLiteral("192");
        for (int k = 1; k <= 6; ++k)
            s.raw[scaleIndex(d, k)] = QStringLiteral("32");
    }
    // The profile opens with an empty sheet, and setSnapshot then puts in the prepared scores.
    charts.showCharts(scoring::ScoreSheet{}, kTerm);
    charts.profile()->setSnapshot(s);
    // Scores with T base 40 are stored after the profile setup and only feed the couple window,
    // whose two panels both load subject 12.
    storeScores(f.tmp, "12", 40);
    QWidget hidden;
    charts.openCouple(&hidden, kTerm);
    for (const char* which : {"Command1", "Command2"}) {
        f.prompts.inputs.enqueue("12");
        child<QPushButton>(charts.couple(), which)->click();
    }
    QTemporaryDir out;
    for (ChartWindow* w : std::initializer_list<ChartWindow*>{charts.profile(), charts.couple()}) {
        child<QPushButton>(w, "Cmdprint")->click();
        ReportPreview* preview = previewsOf(w).value(0);
        QVERIFY(preview);
        // Each window's PDF and PNG are named after its object name inside the temporary folder.
        const QString pdf = out.filePath(w->objectName() + ".pdf");
        f.prompts.files.enqueue(pdf);
        QVERIFY(preview->saveAsPdf());
        constexpr int dpi = 300;
        const QString stem = out.filePath(w->objectName());
        // Renders the PDF at 300 dpi into one PNG named stem.png; the output of run is not
        // checked, so a failed render shows up as a null image below.
        run("pdftoppm", {"-r", QString::number(dpi), "-singlefile", "-png", pdf, stem});
        const QImage page(stem + ".png");
        QVERIFY(!page.isNull());
        // Where the picture stands: its box on the paper, the picture as
        // large as the box allows, centred.
        const report::Layout& layout = preview->page().layout();
        // The page's full size in points times 20 gives twips, so a width of 595 points is 11900
        // twips; placeSections returns each section's origin and the scale that fits the layout on
        // it.
        const report::Placement placement =
            report::placeSections(layout, report::reportPageLayout().fullRect(QPageLayout::Point).size() * 20);
        const int detail = int(report::SectionRole::Detail);
        const QRect box = layout.find(Detail, "Image2")->box;
        const QImage picture = preview->page().picture(Detail, "Image2");
        // The picture's logical size (pixels over device pixel ratio) is fitted into the box
        // keeping its aspect, so a 600 by 300 picture in a 3000 by 3000 box becomes 3000 by 1500.
        const QSizeF shown = QSizeF(picture.size() / picture.devicePixelRatio()).scaled(QSizeF(box.size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        // Centred in the box, so for that example the picture starts 750 down from the box top.
        target.moveCenter(QRectF(box).center());
        // 300 dots per inch over 1440 twips per inch gives about 0.208 pixels per twip.
        const double pxPerTwip = dpi / 1440.0;
        // The picture's top left on the rendered page: section origin plus its offset in the
        // section, both scaled to the page, then turned into pixels.
        const QPointF origin = (placement.sectionOrigins[detail] + target.topLeft() * placement.scale) * pxPerTwip;
        // Pixels on the page per pixel of the window, so window positions of the score rows can be
        // mapped onto the printed image.
        const double scale = shown.width() * placement.scale * pxPerTwip / w->width();
        // The cut-out picture is kept in the system temporary folder to view after the run.
        page.copy(QRectF(origin, shown * placement.scale * pxPerTwip).toRect()).save(
            QDir::temp().filePath("talvex-page-" + w->objectName() + ".png"));
        // Returns one text per row that fails the spacing or height check; any text fails the test
        // with the window's name.
        const QStringList faults = test::scoreRowFaults(w, page, origin, scale);
        QVERIFY2(faults.isEmpty(), qPrintable(w->objectName() + ": " + faults.join("; ")));
    }
}

// Each preview from the keyboard alone: every action of its tool bar is a
// stop of the Tab chain with a name a screen reader speaks; the page is saved
// as PDF and the print dialog opened by Tab and Space; Ctrl+S saves too, Esc
// closes.
void TestReportWindow::previewFromTheKeyboard_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("profile") << "profile";
    QTest::newRow("style") << "style";
    QTest::newRow("couple") << "couple";
}

void TestReportWindow::previewFromTheKeyboard()
{
    QFETCH(QString, window);
    test::AppFixture f;
    f.tmp.addSubject("20");
    storeScores(f.tmp, "20", 30);
    ChartWindows charts(f.ctx, [] { return sampleClinic(); });
    QWidget hidden;
    ChartWindow* w = nullptr;
    // Same three windows as in printShowsItsOwnPreview, but with an unscored sheet and no couple
    // subject loaded.
    if (window == "profile") {
        charts.showCharts(scoring::ScoreSheet{}, kTerm);
        w = charts.profile();
    } else if (window == "style") {
        charts.showStyleCharts(sampleSnapshot("20"));
        w = charts.styleCharts();
    } else {
        charts.openCouple(&hidden, kTerm);
        w = charts.couple();
    }
    QVERIFY(w);
    child<QPushButton>(w, "Cmdprint")->click();
    // A guarded pointer, so the end of the test can see the preview deleted.
    QPointer<ReportPreview> preview = previewsOf(w).value(0);
    QVERIFY(preview);
    // The preview must be the active window so the focus widget starts inside it.
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));

    // The Tab chain, once round.
    QList<QWidget*> stops;
    // Presses Tab until a widget comes round again, at most 100 presses, keeping each stop once in
    // the order reached.
    for (int i = 0; i < 100; ++i) {
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now && preview->isAncestorOf(now));
        if (stops.contains(now))
            break;
        stops << now;
        QTest::keyClick(now, Qt::Key_Tab);
    }
    // A focused part of a combo box may have no name of its own, so the combo box's accessible
    // name stands in for it.
    auto nameOf = [](QWidget* stop) {
        QString name = stop->accessibleName();
        if (name.isEmpty() && stop->parentWidget() && qobject_cast<QComboBox*>(stop->parentWidget()))
            name = stop->parentWidget()->accessibleName();
        return name;
    };
    for (QWidget* stop : stops)
        QVERIFY2(!nameOf(stop).isEmpty(), stop->metaObject()->className());
    // Every enabled action of the tool bars (the page buttons of a one-page
    // report are not) is a stop.
    const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
    QAction* print = nullptr;
    QHash<QAction*, QWidget*> buttons;
    for (QToolBar* bar : preview->findChildren<QToolBar*>())
        for (QAction* action : bar->actions()) {
            QWidget* button = bar->widgetForAction(action);
            // Separators, actions without a widget, hidden and disabled actions are skipped, so a
            // one-page report's page buttons are not required to be stops.
            if (action->isSeparator() || !button || !action->isVisible() || !action->isEnabled())
                continue;
            buttons.insert(action, button);
            // The action's button, or a widget inside it, must be among the Tab stops.
            QVERIFY2(std::any_of(stops.begin(), stops.end(),
                                 [&](QWidget* s) { return s == button || button->isAncestorOf(s); }),
                     qPrintable(action->text()));
            if (action->text() == printText)
                print = action;
        }
    QVERIFY(print);
    QVERIFY(buttons.contains(preview->savePdfAction()) && buttons.contains(preview->closeAction()));
    QCOMPARE(preview->savePdfAction()->shortcut(), QKeySequence(QKeySequence::Save));
    auto* view = preview->findChild<QPrintPreviewWidget*>();
    // The page view itself must also be reachable by Tab.
    QVERIFY(std::any_of(stops.begin(), stops.end(), [&](QWidget* s) { return s == view || view->isAncestorOf(s); }));

    // Tab to a button and Space presses it.
    auto press = [&](QAction* action) {
        // Tabs up to 100 times until the action's button has focus, then Space presses it.
        QWidget* target = buttons.value(action);
        for (int i = 0; i < 100 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Space);
    };
    const QString pdf = QDir(f.tmp.path(QString())).filePath("keys.pdf");
    // The queued path answers the save box that the save action opens.
    f.prompts.files.enqueue(pdf);
    press(preview->savePdfAction());
    QVERIFY(QFileInfo::exists(pdf));

    const QString again = QDir(f.tmp.path(QString())).filePath("ctrl-s.pdf");
    f.prompts.files.enqueue(again);
    // Ctrl+S goes to whatever widget has focus, showing the shortcut works from inside the
    // preview.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    QVERIFY(QFileInfo::exists(again));

    // The toolkit's print dialog opens (and is sent away at once).
    QString dialog;
    // Press blocks while the print dialog runs its own loop; the timer fires in that loop every 50
    // ms, records the modal's class name and rejects it so press can return.
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialog = QString::fromLatin1(modal->metaObject()->className());
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        }
    });
    closer.start(50);
    press(print);
    closer.stop();
    QVERIFY2(!dialog.isEmpty(), "no dialog");
    // Rejecting the print dialog must leave the preview alive.
    QVERIFY(preview);

    // Esc closes the preview, back from the dialog.
    preview->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(preview));
    // Escape goes to the focused widget, or to the preview when nothing in it has focus.
    QTest::keyClick(preview->focusWidget() ? preview->focusWidget() : preview.data(), Qt::Key_Escape);
    QTRY_VERIFY(!preview);
}

void TestReportWindow::saveAsPdf()
{
    test::AppFixture f;
    ChartWindows charts(f.ctx, [] { return sampleClinic(); });
    charts.showStyleCharts(sampleSnapshot("31"));
    StyleChartsWindow* w = charts.styleCharts();
    child<QPushButton>(w, "Cmdprint")->click();
    ReportPreview* preview = previewsOf(w).value(0);
    QVERIFY(preview);
    // The save action is found by this object name.
    QCOMPARE(preview->savePdfAction()->objectName(), QStringLiteral("SavePdf"));

    // Saved where the user says, one A4 page.
    const QString path = QDir(f.tmp.path(QString())).filePath("page.pdf");
    f.prompts.files.enqueue(path);
    preview->savePdfAction()->trigger();
    QVERIFY(QFileInfo::exists(path));
    const QString info = run("pdfinfo", {path});
    // pdfinfo must report exactly one page and an A4 paper size.
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    QVERIFY2(info.contains("(A4)"), qPrintable(info));
    // A successful save shows no box whose text mentions PDF.
    QVERIFY(f.prompts.texts().filter("PDF").isEmpty());

    // Cancelled: nothing written, nothing said.
    f.prompts.clear();
    QVERIFY(!preview->saveAsPdf());
    QVERIFY(f.prompts.texts().size() == 1); // the file box alone

    // A folder that does not exist: an error box, no file.
    f.prompts.clear();
    // The file sits in a subfolder that does not exist, so writing must fail.
    const QString bad = QDir(f.tmp.path(QString())).filePath("missing/page.pdf");
    f.prompts.files.enqueue(bad);
    QVERIFY(!preview->saveAsPdf());
    QVERIFY(!QFileInfo::exists(bad));
    // The failure is a message box titled Error, laid out right to left, and the preview stays
    // open.
    QCOMPARE(f.prompts.shown.last().kind, QStringLiteral("message"));
    QCOMPARE(f.prompts.shown.last().title, QStringLiteral("Error"));
    QVERIFY(f.prompts.shown.last().rightToLeft);
    QVERIFY(preview->isVisible());

    // A folder nobody may write into (immutable, which stops the superuser
    // too): the box says so in Persian.
    const QString locked = QDir(f.tmp.path(QString())).filePath("locked");
    QVERIFY(QDir().mkpath(locked));
    // chattr needs the right to set the immutable flag; if a probe file can still be written, the
    // folder is not locked and the rest is skipped.
    run("chattr", {"+i", locked});
    if (QFile probe(locked + "/probe"); probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("this file system cannot lock a folder");
    }
    f.prompts.clear();
    f.prompts.files.enqueue(locked + "/page.pdf");
    const bool saved = preview->saveAsPdf();
    // The flag is cleared right after the save attempt and before the checks, so a failing check
    // does not leave a folder the temporary folder cannot remove.
    run("chattr", {"-i", locked});
    QVERIFY(!saved);
    // The message must carry the text diskErrorReason gives for EPERM.
    QVERIFY2(f.prompts.lastText().contains(diskErrorReason(EPERM)), qPrintable(f.prompts.lastText()));
}

// The name as typed in the save box and the file that is written: a name
// without a suffix gets ".pdf", as a Word export gets ".docx"; a file already
// there under the final name is replaced only when the user says so.
void TestReportWindow::savedPdfNameGetsItsSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("replace");
    // The last row keeps the old file; the row before replaces it.
    QTest::newRow("no suffix") << "report" << "report.pdf" << false << false;
    QTest::newRow("suffix kept") << "report.pdf" << "report.pdf" << false << false;
    QTest::newRow("upper-case suffix kept") << "REPORT.PDF" << "REPORT.PDF" << false << false;
    // The only dot is in the folder name v1.2, so the file name still counts as having no suffix.
    QTest::newRow("dot inside the folder only") << "v1.2/report" << "v1.2/report.pdf" << false << false;
    QTest::newRow("no suffix, file there, replaced") << "report" << "report.pdf" << true << true;
    QTest::newRow("no suffix, file there, kept") << "report" << "report.pdf" << true << false;
}

void TestReportWindow::savedPdfNameGetsItsSuffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(bool, existing);
    QFETCH(bool, replace);
    test::AppFixture f;
    ChartWindows charts(f.ctx, [] { return sampleClinic(); });
    charts.showStyleCharts(sampleSnapshot("31"));
    StyleChartsWindow* w = charts.styleCharts();
    child<QPushButton>(w, "Cmdprint")->click();
    ReportPreview* preview = previewsOf(w).value(0);
    QVERIFY(preview);

    const QDir dir(f.tmp.path(QString()));
    // The v1.2 folder is made for every row so the typed path can always be written.
    QVERIFY(dir.mkpath(QStringLiteral("v1.2")));
    const QString path = dir.filePath(written);
    // An older file is put under the final name so the overwrite question has something to ask
    // about.
    if (existing) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
    }
    f.prompts.files.enqueue(dir.filePath(typed));
    // The queued answer replies to the overwrite question; it stays unused when no question is
    // asked.
    f.prompts.answers.enqueue(replace);
    // Saving succeeds when nothing was there or the user agreed to replace it.
    QCOMPARE(preview->saveAsPdf(), !existing || replace);
    QVERIFY(QFileInfo::exists(path));
    // No file is made under the name as typed when a suffix was added.
    if (typed != written)
        QVERIFY(!QFileInfo::exists(dir.filePath(typed)));
    // The save box does not ask about the name as typed; the question asks
    // about the file as it will be written.
    QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("save"));
    QVERIFY(!f.prompts.shown[0].confirmOverwrite);
    QCOMPARE(f.prompts.shown.size(), existing ? 2 : 1);
    if (existing)
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("question"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // When the user keeps the old file, its content stays as it was and no PDF is checked.
    if (existing && !replace) {
        QCOMPARE(file.readAll(), QByteArray("earlier"));
        return;
    }
    const QString info = run("pdfinfo", {path});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
}

void TestReportWindow::unknownWindowGivesErrorBox()
{
    test::AppFixture f;
    // A shown chart window the print code has no report for.
    OtherChart w;
    w.show();
    // Printing must fail, with exactly one box: an Error message laid out right to left.
    QVERIFY(!CaptureAndPrintReport(w, f.prompts, [] { return sampleClinic(); }));
    QCOMPARE(f.prompts.shown.size(), 1);
    QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Error"));
    QVERIFY(f.prompts.shown[0].rightToLeft);
    // No busy cursor is left behind and no preview is made.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(previewsOf(&w).isEmpty());
}

void TestReportWindow::rendersPreviews()
{
    // Pictures of the three previews under $TALVEX_SHOT.
    test::AppFixture f;
    f.tmp.addSubject("20");
    storeScores(f.tmp, "20", 30);
    ChartWindows charts(f.ctx, [] { return sampleClinic(); });
    scoring::ScoreSheet sheet;
    sheet.scored = true;
    // The sheet carries code 20 so the profile page names that subject.
    sheet.particulars.code = "20";
    charts.showCharts(sheet, kTerm);
    charts.showStyleCharts(sampleSnapshot("20"));
    QWidget hidden;
    charts.openCouple(&hidden, kTerm);
    f.prompts.inputs.enqueue("20");
    child<QPushButton>(charts.couple(), "Command1")->click();
    // Each window paired with the file name its preview picture is saved under.
    const std::pair<ChartWindow*, const char*> windows[] = {
        {charts.profile(), "preview-profile"}, {charts.styleCharts(), "preview-style"}, {charts.couple(), "preview-couple"}};
    for (const auto& [w, name] : windows) {
        child<QPushButton>(w, "Cmdprint")->click();
        ReportPreview* preview = previewsOf(w).value(0);
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QVERIFY(test::saveShot(preview, QString::fromLatin1(name)));
    }
}

// Builds the application and runs the private slots in the order they are declared.
QTEST_MAIN(TestReportWindow)
#include "tst_report_window.moc"
