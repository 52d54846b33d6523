// The three chart windows on a real data folder: opened from the scoring
// window through the shell, drawn from their snapshot, the style pages paged,
// two subjects chosen in the couple window, and the pictures taken of them.
#include "app/gui/MainWindow.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"
#include "results/ProfileChart.h"
#include "results/StyleCharts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ChartWindows.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "scoring/gui/ScoringWindow.h"
#include "support/ChartRows.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <map>
#include <type_traits>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

// Code term passed to every load() and ScoringWindow here and set in sample snapshots; the couple
// tests read it back through codeTerm().
const QString kTerm = QStringLiteral("کد پرونده");

// Members initialise in declaration order, so tmp and prompts exist before ctx takes the folder,
// the databases and the prompts from them; the prompts object is where tests queue typed answers
// and read back the boxes shown.
struct Fixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
};

// Every item of 1..240 answered with the same code.
void storeAnswers(TempDataFolder& tmp, const QString& code, const QString& answer)
{
    // Items 1 to 240 each get the same answer string, so a scoring run over the subject has a full
    // answer set.
    std::map<int, QString> values;
    for (int i = 1; i <= 240; ++i)
        values[i] = answer;
    // QVERIFY2 returns only from this helper on failure; the calling test goes on running after
    // the failure is logged.
    const Result r = tmp.subjects().saveAnswers(code, values);
    QVERIFY2(r.has_value(), qPrintable(r.error()));
}

// Stored scores without a scoring run: T of point k is tBase + k, raw 10 + k.
void storeScores(TempDataFolder& tmp, const QString& code, int tBase)
{
    // Point k gets raw 10 + k and T tBase + k, so with tBase 30 point 0 is raw "10", T "30" and
    // point 34 is raw "44", T "64".
    ScoreValues raw, t;
    for (int k = 0; k < 35; ++k) {
        raw[k] = QString::number(10 + k);
        t[k] = QString::number(tBase + k);
    }
    const Result r = tmp.subjects().storeScores(code, raw, t, QStringLiteral("ok\r\n"));
    QVERIFY2(r.has_value(), qPrintable(r.error()));
}

// findChild searches all descendants by object name; a missing control logs its name before the
// caller uses the pointer, so the log names the control.
template <typename T>
T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qWarning("missing control %s", qPrintable(name));
    return c;
}

// Returns the first top-level widget that qobject_cast accepts as T, or nullptr when none is open;
// tests use it both to find a window a button opened and to prove a window is gone.
template <typename T>
T* openWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* x = qobject_cast<T*>(w))
            return x;
    return nullptr;
}

// mkpath also succeeds when the folder already exists, so every call returns the same folder under
// the system temp directory.
QString shotFolder()
{
    const QString dir = QDir::temp().filePath(QStringLiteral("talvex-charts"));
    QDir().mkpath(dir);
    return dir;
}

// The pixel of a picture at a point given in twips of the window.
QColor pixelAt(const QImage& image, QPointF twipsPoint)
{
    // Twips become pixels through pixelsPerTwip() and then the image's device pixel ratio, so one
    // twip point reads the same spot on a screen grab and on a ratio-2 print picture; if
    // pixelsPerTwip() were 1/15, twip point (1500, 300) at ratio 2 reads pixel (200, 40).
    const double f = pixelsPerTwip() * image.devicePixelRatio();
    return image.pixelColor(qRound(twipsPoint.x() * f), qRound(twipsPoint.y() * f));
}

// The middle of profile segment j of a snapshot.
QPointF segmentMiddle(const results::ScaleTexts& t, int j)
{
    // profile::lines builds the segments of the line from the T texts; j must lie within the
    // segments it returns.
    return results::profile::lines(t)[j].center();
}

// Code "7", T of point k is 25 + (k*7) % 50 and raw 8 + k: k 0 gives T 25, k 1 gives 32, k 7 gives
// 74, k 8 gives 31, so T stays between 25 and 74 and raw runs 8 to 42.
results::ChartSnapshot sampleSnapshot()
{
    results::ChartSnapshot s;
    s.codeTerm = kTerm;
    s.particulars.code = "7";
    s.particulars.firstName = QStringLiteral("سارا");
    s.particulars.lastName = QStringLiteral("كريمي");
    for (int k = 0; k < 35; ++k) {
        s.t[k] = QString::number(25 + (k * 7) % 50);
        s.raw[k] = QString::number(8 + k);
    }
    return s;
}

// Stored scores with the given domain raw scores, each spread over its six
// facets; T-scores from tBase up.
void storeRawScores(TempDataFolder& tmp, const QString& code, const QList<int>& domains, int tBase)
{
    // Domain d's raw sits at index d; its six facets share it evenly, the first remainder facets
    // one higher: 93 gives 93/6 = 15 remainder 3, so facets 1 to 3 get 16 and 4 to 6 get 15,
    // summing 93; 192 gives 32 each. domains needs at least five entries.
    ScoreValues raw, t;
    for (int d = 0; d < 5; ++d) {
        raw[d] = QString::number(domains[d]);
        for (int f = 1; f <= 6; ++f)
            raw[results::scaleIndex(d, f)] = QString::number(domains[d] / 6 + (f <= domains[d] % 6 ? 1 : 0));
    }
    for (int k = 0; k < 35; ++k)
        t[k] = QString::number(tBase + (k * 7) % 50);
    const Result r = tmp.subjects().storeScores(code, raw, t, QStringLiteral("ok\r\n"));
    QVERIFY2(r.has_value(), qPrintable(r.error()));
}

} // namespace

// QtTest runs the private slots in declaration order; each slot ending in _data feeds rows to the
// slot of the same name without it.
class TestChartWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chartButtonOpensTheCharts();
    void chartButtonOnUnscoredSubjectGivesNotice();
    void profileShowsItsSnapshot();
    void stylePaging();
    void stylePointsFollowTheValues();
    void styleWindowKeepsItsPageWhenShownAgain();
    void couple_data();
    void couple();
    void coupleSecondSubjectRows();
    void coupleFailedReadShowsError();
    void coupleHidesScoringWindow();
    void printPicture_data();
    void printPicture();
    void styleExportKeepsEmptyButtonBar();
    void escapeClosesEachWindow();
    void printAndWordButtonsWaitForTheirActions();
    void scoreRowsStandApart_data();
    void scoreRowsStandApart();
    void rendersWindows();
};

void TestChartWindows::initTestCase()
{
    // Runs once before the first test, so every window below is built with the application look
    // already set.
    setUpApplicationLook();
}

void TestChartWindows::chartButtonOpensTheCharts()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.settings(); // settings row as seeded
    f.tmp.addSubject("12");
    f.tmp.addSubject("13", QStringLiteral("زن"));
    storeAnswers(f.tmp, "12", "4");
    storeAnswers(f.tmp, "13", "0");

    // QPointer clears itself if the main window is destroyed early, so the closing delete is a
    // delete of null in that case.
    QPointer<MainWindow> main = showMainWindow(f.ctx);
    // Command3 on the main window opens the scoring window, found afterwards among the top-level
    // widgets.
    child<QPushButton>(main, "Command3")->click();
    ScoringWindow* scoring = openWindow<ScoringWindow>();
    QVERIFY(scoring && scoring->isVisible());
    // The code is queued before the click, so the scripted input prompt that Command1 raises
    // answers "12".
    f.prompts.inputs.enqueue("12");
    child<QPushButton>(scoring, "Command1")->click();
    QVERIFY(scoring->sheet().scored);
    // A copy, because choosing subject 13 later replaces the scoring window's sheet while the
    // profile must still match subject 12's values.
    const scoring::ScoreSheet sheet = scoring->sheet();

    QVERIFY(child<QPushButton>(scoring, "Command3")->isEnabled());
    child<QPushButton>(scoring, "Command3")->click();

    // No style window is built for the profile: it keeps the domain values
    // for "ساير نمودار".
    QVERIFY(!openWindow<StyleChartsWindow>());

    // The profile stands beside the scoring window.
    auto* profile = openWindow<ProfileChartWindow>();
    QVERIFY(profile && profile->isVisible());
    QVERIFY(scoring->isVisible());
    // The snapshot is rebuilt from the sheet and the skin label's text without its first
    // character; equality means the chart button passed exactly these.
    QCOMPARE(profile->snapshot(), results::ChartSnapshot::fromScoreSheet(sheet, scoring->findChild<QLabel*>("SkinLbl")->text().mid(1)));
    // Point labels use different number bases: LblT(1) holds box(0, 13) and Lblkh(36) holds box(4,
    // 6) of the sheet.
    QCOMPARE(child<QLabel>(profile, "LblT(1)")->text(), sheet.box(0, 13));
    QCOMPARE(child<QLabel>(profile, "Lblkh(36)")->text(), sheet.box(4, 6));
    // twips() converts 885 and 545 twips to pixels, the profile's fixed place on screen.
    QCOMPARE(profile->pos(), QPoint(twips(885), twips(545)));

    // The picture has the line's colour at two of its points.
    const QImage before = CaptureFormImage(*profile, CaptureMode::Print);
    for (int j : {0, 20})
        QCOMPARE(pixelAt(before, segmentMiddle(profile->snapshot().t, j)), QColor(Qt::black));

    // Another subject selected without the button changes no chart.
    f.prompts.inputs.enqueue("13");
    child<QPushButton>(scoring, "Command1")->click();
    QCOMPARE(scoring->currentCode(), QStringLiteral("13"));
    QCOMPARE(profile->snapshot().particulars.code, QStringLiteral("12"));
    QCOMPARE(child<QLabel>(profile, "LblT(1)")->text(), sheet.box(0, 13));
    QCOMPARE(CaptureFormImage(*profile, CaptureMode::Print), before);

    // "ساير نمودار" builds and shows the style charts of the profile's
    // subject, its five domain values in the value column.
    child<QPushButton>(profile, "Command2")->click();
    auto* style = openWindow<StyleChartsWindow>();
    QVERIFY(style && style->isVisible());
    QCOMPARE(style->snapshot().particulars.code, QStringLiteral("12"));
    QCOMPARE(style->identityLine(), profile->identityLine());
    for (int i = 0; i < 5; ++i)
        QCOMPARE(child<QLabel>(style, QStringLiteral("Label9(%1)").arg(i))->text(), sheet.box(i, 13));

    // With the style window open, the chart button hands it the next
    // subject's domain values at once.
    child<QPushButton>(scoring, "Command3")->click();
    QCOMPARE(style->snapshot().particulars.code, QStringLiteral("13"));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(child<QLabel>(style, QStringLiteral("Label9(%1)").arg(i))->text(), scoring->sheet().box(i, 13));
    QCOMPARE(profile->snapshot().particulars.code, QStringLiteral("13"));

    // The chart windows stay open when the scoring window closes.
    scoring->close();
    QVERIFY(profile->isVisible() && style->isVisible());
    profile->close();
    style->close();
    // main is a QPointer, so this is a no-op if the window has already been destroyed.
    delete main;
}

void TestChartWindows::chartButtonOnUnscoredSubjectGivesNotice()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("12");
    QPointer<MainWindow> main = showMainWindow(f.ctx);
    child<QPushButton>(main, "Command3")->click();
    ScoringWindow* scoring = openWindow<ScoringWindow>();
    QVERIFY(scoring);
    // Cleared so shown holds only what the chart button does on a subject with no answers or
    // scores.
    f.prompts.clear();
    child<QPushButton>(scoring, "Command3")->click();
    // One notice with a 2000 ms interval and its text built around the main window's code term; no
    // chart window opens.
    QCOMPARE(f.prompts.shown.size(), 1);
    const auto box = f.prompts.shown.first();
    QCOMPARE(box.kind, QStringLiteral("notice"));
    QCOMPARE(box.intervalMs, 2000);
    QCOMPARE(box.text, QStringLiteral("ابتدا روي دكمه انتخاب آزمودني کليک کرده سپس ") + main->subjectCodeTerm()
                           + QStringLiteral(" را وارد کنيد  "));
    QVERIFY(!openWindow<ProfileChartWindow>());
    QVERIFY(!openWindow<StyleChartsWindow>());
    scoring->close();
    delete main;
}

void TestChartWindows::profileShowsItsSnapshot()
{
    // No fixture is needed: the window only shows a snapshot handed to it, after load() has built
    // its controls.
    ProfileChartWindow w;
    w.load();
    const results::ChartSnapshot s = sampleSnapshot();
    w.setSnapshot(s);
    // Point k is in LblT(k + 1) and Lblkh(k + 2): point 0 in LblT(1) and Lblkh(2), point 34 in
    // LblT(35) and Lblkh(36).
    for (int k = 0; k < 35; ++k) {
        QCOMPARE(child<QLabel>(&w, QStringLiteral("LblT(%1)").arg(k + 1))->text(), s.t[k]);
        QCOMPARE(child<QLabel>(&w, QStringLiteral("Lblkh(%1)").arg(k + 2))->text(), s.raw[k]);
    }
    // The title holds only whitespace: blank after trimming but not empty.
    QCOMPARE(w.windowTitle().trimmed(), QString());
    QVERIFY(!w.windowTitle().isEmpty());
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(child<QLabel>(&w, "Label6")->text(), QStringLiteral(" Talvex (Talvex)  "));
    QCOMPARE(child<QPushButton>(&w, "Cmdword")->text(), QStringLiteral("خروجي  Word"));

    // A new snapshot repaints at once: the screen picture follows it.
    const QImage first = w.grab().toImage();
    QCOMPARE(pixelAt(first, segmentMiddle(s.t, 4)), QColor(Qt::black));
    results::ChartSnapshot flat = s;
    flat.t = {};
    w.setSnapshot(flat);
    const QImage second = w.grab().toImage();
    QVERIFY(pixelAt(second, segmentMiddle(s.t, 4)) != QColor(Qt::black));
}

void TestChartWindows::stylePaging()
{
    // Created on the heap behind a QPointer; the pointer turning null after close shows the window
    // deletes itself when closed.
    QPointer<StyleChartsWindow> w = new StyleChartsWindow;
    w->load();
    QCOMPARE(w->pos(), QPoint(twips(885), twips(745)));
    // Text1 holds the current page number as text while staying hidden.
    QLineEdit* pageText = child<QLineEdit>(w, "Text1");
    QVERIFY(pageText && pageText->isHidden());
    // Frames 1 to 10 are the ten pages; exactly one should be shown at a time.
    auto visiblePages = [&] {
        QList<int> out;
        for (int p = 1; p <= 10; ++p)
            if (!child<QWidget>(w, QStringLiteral("Frame%1").arg(p))->isHidden())
                out << p;
        return out;
    };
    QCOMPARE(visiblePages(), QList<int>{1});
    QCOMPARE(pageText->text(), QStringLiteral("1"));

    QPushButton* next = child<QPushButton>(w, "cmdnext");
    QPushButton* back = child<QPushButton>(w, "cmdback");
    QCOMPARE(next->text(), QStringLiteral(" بعدي"));
    QCOMPARE(back->text(), QStringLiteral(" قبلي"));
    // Paging stops at both ends: back on page 1 stays on 1, eight nexts reach 9, one more reaches
    // 10, and a further next stays on 10.
    back->click();
    QCOMPARE(visiblePages(), QList<int>{1});
    QCOMPARE(pageText->text(), QStringLiteral("1"));
    for (int i = 0; i < 8; ++i)
        next->click();
    QCOMPARE(visiblePages(), QList<int>{9});
    next->click();
    QCOMPARE(visiblePages(), QList<int>{10});
    QCOMPARE(w->currentPage(), 10);
    next->click();
    QCOMPARE(visiblePages(), QList<int>{10});
    QCOMPARE(pageText->text(), QStringLiteral("10"));
    back->click();
    QCOMPARE(visiblePages(), QList<int>{9});
    w->close();
    QTRY_VERIFY(!w);

    // Reopened through the owner: page 1 again.
    Fixture f;
    ChartWindows charts(f.ctx);
    charts.showStyleCharts(sampleSnapshot());
    QCOMPARE(charts.styleCharts()->currentPage(), 1);
}

void TestChartWindows::stylePointsFollowTheValues()
{
    StyleChartsWindow w;
    w.load();
    results::ChartSnapshot s;
    s.t[0] = "60"; // N
    s.t[1] = "50"; // E
    s.t[2] = "";   // O
    s.t[3] = "40"; // A
    s.t[4] = "80"; // C
    w.setSnapshot(s);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(child<QLabel>(&w, QStringLiteral("Label9(%1)").arg(i))->text(), s.t[i]);
    // For each page p, the point label Lbl6(p - 1) sits in Frame p, 60 by 60 twips, at
    // pointTopLeft of the page's vertical and horizontal values converted to pixels.
    const double f = pixelsPerTwip();
    for (int p = 1; p <= 10; ++p) {
        const results::style::Page& pg = results::style::page(p);
        const QPointF at = results::style::pointTopLeft(s.t[pg.vertical], s.t[pg.horizontal]);
        QLabel* point = child<QLabel>(&w, QStringLiteral("Lbl6(%1)").arg(p - 1));
        QCOMPARE(point->parentWidget()->objectName(), QStringLiteral("Frame%1").arg(p));
        QCOMPARE(point->geometry(), QRect(qRound(at.x() * f), qRound(at.y() * f), twips(60), twips(60)));
    }
    // Page 3, N 60 and A 40: top 2370, left 5480.
    QCOMPARE(child<QLabel>(&w, "Lbl6(2)")->pos(), QPoint(qRound(5480 * f), qRound(2370 * f)));
}

// Contrasts with stylePaging: while the window stays open, showing another snapshot through the
// owner reuses the same window, keeps page 3 and takes the new subject.
void TestChartWindows::styleWindowKeepsItsPageWhenShownAgain()
{
    Fixture f;
    ChartWindows charts(f.ctx);
    charts.showStyleCharts(sampleSnapshot());
    StyleChartsWindow* style = charts.styleCharts();
    child<QPushButton>(style, "cmdnext")->click();
    child<QPushButton>(style, "cmdnext")->click();
    QCOMPARE(style->currentPage(), 3);
    results::ChartSnapshot other = sampleSnapshot();
    other.particulars.code = "8";
    charts.showStyleCharts(other);
    QCOMPARE(charts.styleCharts(), style);
    QCOMPARE(style->currentPage(), 3);
    QCOMPARE(style->snapshot().particulars.code, QStringLiteral("8"));
}

// The couple window's selections, each made on panels that show subject 20
// (T 30 + k) first and subject 21 (T 40 + k) second: the typed code, the box
// shown, and what the chosen panel shows after.
void TestChartWindows::couple_data()
{
    QTest::addColumn<int>("which");         // 0 first button, 1 second
    QTest::addColumn<QString>("code");      // typed; empty = cancelled
    QTest::addColumn<QString>("kind");      // the box shown, or empty
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shownCode"); // the panel's subject, "-" for none
    QTest::addColumn<bool>("scored");       // rows filled

    // Texts of the three boxes the couple window may show, compared exactly with what the prompts
    // recorded.
    const QString unscored = QStringLiteral(": كليدگذاري براي اين كيس انجام نگرفته است") + "\r\n\r\n"
                             + QStringLiteral(". مجددا به قسمت كليدگذاري مراجعه نموده روي دكمه انتخاب آزمودني كليك "
                                              "كرده كدآزمودني را وارد كنيد");
    const QString noCode = QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
    const QString nobody = QStringLiteral("فردي با اين مشخصات وجود ندارد");
    // Five cases per button; before is the subject that button's panel showed when the case
    // starts, which the empty-code case must keep.
    for (int which : {0, 1}) {
        const QByteArray side = which == 0 ? "first: " : "second: ";
        const QString before = which == 0 ? "20" : "21";
        QTest::newRow(side + "scored") << which << "23" << "" << "" << "23" << true;
        QTest::newRow(side + "empty code keeps the panel") << which << "" << "notice" << noCode << before << true;
        QTest::newRow(side + "unknown code clears the panel") << which << "99" << "notice" << nobody << "-" << false;
        // A code containing a single quote is treated as an unknown code: the same notice and a
        // cleared panel.
        QTest::newRow(side + "quote matches nobody") << which << "2'1" << "notice" << nobody << "-" << false;
        // Subject 22 exists but has no stored scores: a message box, the subject shown, and all
        // rows empty.
        QTest::newRow(side + "unscored: the subject, empty rows") << which << "22" << "message" << unscored << "22"
                                                                 << false;
    }
}

void TestChartWindows::couple()
{
    QFETCH(int, which);
    QFETCH(QString, code);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, shownCode);
    QFETCH(bool, scored);

    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    // Four subjects, with scores for all but 22.
    for (const char* c : {"20", "21", "22", "23"})
        f.tmp.addSubject(c);
    storeScores(f.tmp, "20", 30);
    storeScores(f.tmp, "21", 40);
    storeScores(f.tmp, "23", 25);

    // load(kTerm) must run before the buttons are used; afterwards both panels equal a default
    // Panel and the labels are blank.
    CoupleProfileWindow w(f.ctx);
    w.load(kTerm);
    QCOMPARE(w.codeTerm(), kTerm);
    // Empty panels, flat lines after load.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(w.panel(i), CoupleProfileWindow::Panel{});
    // Lblkh(2) holds the first panel's point 0 and Lblkh(69) the second panel's.
    for (const char* name : {"LblT(1)", "LblT2(1)", "Lblkh(2)", "Lblkh(69)"})
        QCOMPARE(child<QLabel>(&w, name)->text(), QString());

    // Both panels are filled first so every case starts from two shown subjects; the untouched
    // panel is copied for the final comparison.
    f.prompts.inputs.enqueue("20");
    child<QPushButton>(&w, "Command1")->click();
    f.prompts.inputs.enqueue("21");
    child<QPushButton>(&w, "Command2")->click();
    QCOMPARE(w.panel(0).t[0], QStringLiteral("30"));
    QCOMPARE(w.panel(1).t[0], QStringLiteral("40"));
    const CoupleProfileWindow::Panel other = w.panel(1 - which);
    // Cleared so only the boxes raised by the case's click are checked.
    f.prompts.clear();

    // An empty code queues nothing, the cancelled case of the data column.
    if (!code.isEmpty())
        f.prompts.inputs.enqueue(code);
    child<QPushButton>(&w, which == 0 ? "Command1" : "Command2")->click();

    // Exactly the box of the case (the code prompt aside).
    QVector<ScriptedPrompts::Shown> boxes;
    for (const auto& b : f.prompts.shown)
        if (b.kind != QStringLiteral("input"))
            boxes << b;
    if (kind.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(f.prompts.texts().join(" | ")));
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, kind);
        QCOMPARE(boxes[0].text, text);
        if (kind == QStringLiteral("message")) {
            QCOMPARE(boxes[0].title, QStringLiteral("پيام"));
            QCOMPARE(boxes[0].icon, Prompts::Icon::Information);
        }
    }

    const CoupleProfileWindow::Panel& panel = w.panel(which);
    // subject is empty when the panel shows no one, written as "-" in the data.
    QCOMPARE(panel.subject ? panel.subject->code : QStringLiteral("-"), shownCode);
    const QString tLabel = which == 0 ? QStringLiteral("LblT(%1)") : QStringLiteral("LblT2(%1)");
    for (int k = 0; k < 35; ++k) {
        // The second panel's raw labels run backwards: k 0 to 32 use 69 - k (69 down to 37), k 33
        // uses Lblkh(1) and k 34 uses Lblkh(0); the first panel uses k + 2.
        const QString rawLabel = QStringLiteral("Lblkh(%1)").arg(which == 0 ? k + 2 : (k < 33 ? 69 - k : 34 - k));
        // Scored panels have all 35 T and raw texts filled; every other case has all of them
        // empty.
        QCOMPARE(panel.t[k].isEmpty(), !scored);
        QCOMPARE(panel.raw[k].isEmpty(), !scored);
        QCOMPARE(child<QLabel>(&w, tLabel.arg(k + 1))->text(), panel.t[k]);
        QCOMPARE(child<QLabel>(&w, rawLabel)->text(), panel.raw[k]);
    }
    // The other panel is untouched.
    QCOMPARE(w.panel(1 - which), other);

    // The line lies on its points, or flat on the floor.
    const QImage picture = CaptureFormImage(w, CaptureMode::Print);
    // The first panel's line colour is built with fromBgr; the second panel's line is black.
    const QColor colour = which == 0 ? QColor(results::fromBgr(0xCC66E1)) : QColor(Qt::black);
    const QPointF middle = segmentMiddle(panel.t, 10);
    // With scores the segment's midpoint carries the line colour; without them the segment lies
    // flat on FloorY, checked by position rather than by pixel.
    if (scored)
        QCOMPARE(pixelAt(picture, middle), colour);
    else
        QCOMPARE(middle.y(), results::profile::FloorY);
    // The other panel's segment 12 keeps its own colour, so redrawing the chosen panel does not
    // paint over it.
    QCOMPARE(pixelAt(picture, segmentMiddle(other.t, 12)),
             which == 0 ? QColor(Qt::black) : QColor(results::fromBgr(0xCC66E1)));
}

void TestChartWindows::coupleSecondSubjectRows()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("20");
    storeScores(f.tmp, "20", 30);
    CoupleProfileWindow w(f.ctx);
    w.load(kTerm);
    f.prompts.inputs.enqueue("20");
    child<QPushButton>(&w, "Command2")->click();
    // Point k <= 33 in Lblkh(70 - k), C5 in Lblkh(1), C6 in Lblkh(0).
    QCOMPARE(child<QLabel>(&w, "Lblkh(69)")->text(), QStringLiteral("10"));
    QCOMPARE(child<QLabel>(&w, "Lblkh(37)")->text(), QStringLiteral("42"));
    QCOMPARE(child<QLabel>(&w, "Lblkh(1)")->text(), QStringLiteral("43"));
    QCOMPARE(child<QLabel>(&w, "Lblkh(0)")->text(), QStringLiteral("44"));
    QCOMPARE(child<QLabel>(&w, "LblT2(35)")->text(), QStringLiteral("64"));

    // The same subject in both panels: the second line in front.
    f.prompts.inputs.enqueue("20");
    child<QPushButton>(&w, "Command1")->click();
    // Both lines lie on the same points, so black at segment 3 shows the second panel's line is
    // drawn over the first.
    const QImage picture = CaptureFormImage(w, CaptureMode::Export);
    QCOMPARE(pixelAt(picture, segmentMiddle(w.panel(0).t, 3)), QColor(Qt::black));
}

void TestChartWindows::coupleFailedReadShowsError()
{
    // A failed read can be told apart from an absent subject only once the
    // store's reads say so.
    using Found = decltype(std::declval<SubjectStore&>().findSubject(QString()));
    if constexpr (std::is_same_v<Found, std::optional<Subject>>) {
        QSKIP("the store's reads do not tell a failure from an absent row yet");
    } else {
        Fixture f;
        QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
        f.tmp.addSubject("20");
        storeScores(f.tmp, "20", 30);
        CoupleProfileWindow w(f.ctx);
        w.load(kTerm);
        f.prompts.inputs.enqueue("20");
        child<QPushButton>(&w, "Command1")->click();
        QVERIFY(w.panel(0).subject);
        // The first selection succeeded, so dropping the table afterwards makes the same
        // selection's read fail; the window must then show a right-to-left Error message and empty
        // the panel.
        test::execSql(*f.tmp.dbs().main, QStringLiteral("DROP TABLE \"NomreT\""));
        f.prompts.clear();
        f.prompts.inputs.enqueue("20");
        child<QPushButton>(&w, "Command1")->click();
        QCOMPARE(f.prompts.shown.last().kind, QStringLiteral("message"));
        QCOMPARE(f.prompts.shown.last().title, QStringLiteral("Error"));
        QVERIFY(f.prompts.shown.last().rightToLeft);
        QCOMPARE(w.panel(0), CoupleProfileWindow::Panel{});
    }
}

void TestChartWindows::coupleHidesScoringWindow()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("12");
    QPointer<MainWindow> main = showMainWindow(f.ctx);
    child<QPushButton>(main, "Command3")->click();
    QPointer<ScoringWindow> scoring = openWindow<ScoringWindow>();
    QVERIFY(scoring && scoring->isVisible());
    // CmdRT opens the couple window and hides the scoring window; Escape on the couple window must
    // bring the scoring window back.
    QVERIFY(child<QPushButton>(scoring, "CmdRT")->isEnabled());
    child<QPushButton>(scoring, "CmdRT")->click();
    auto* couple = openWindow<CoupleProfileWindow>();
    QVERIFY(couple && couple->isVisible());
    QVERIFY(scoring && !scoring->isVisible());
    QCOMPARE(couple->pos(), QPoint(twips(885), twips(545)));
    QCOMPARE(couple->codeTerm(), main->subjectCodeTerm());
    // The window is exposed and made active before Escape is sent, so the key reaches it; QTRY
    // waits for the deferred deletion to take it off the top-level list.
    QVERIFY(QTest::qWaitForWindowExposed(couple));
    couple->activateWindow();
    QTest::keyClick(couple, Qt::Key_Escape);
    QTRY_VERIFY(!openWindow<CoupleProfileWindow>());
    QVERIFY(scoring && scoring->isVisible());
    scoring->close();
    delete main;
}

void TestChartWindows::printPicture_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("twipSize");
    // Sizes in twips; export pictures of the profile and couple windows are taller than their
    // print pictures, while the style window's two pictures have the same size.
    QTest::newRow("profile print") << "profile" << int(CaptureMode::Print) << QSize(13065, 7470);
    QTest::newRow("profile export") << "profile" << int(CaptureMode::Export) << QSize(13065, 7695);
    QTest::newRow("couple print") << "couple" << int(CaptureMode::Print) << QSize(13920, 8490);
    QTest::newRow("couple export") << "couple" << int(CaptureMode::Export) << QSize(13920, 8760);
    QTest::newRow("style print") << "style" << int(CaptureMode::Print) << QSize(11640, 7305);
    QTest::newRow("style export") << "style" << int(CaptureMode::Export) << QSize(11640, 7305);
}

void TestChartWindows::printPicture()
{
    QFETCH(QString, window);
    QFETCH(int, mode);
    QFETCH(QSize, twipSize);
    Fixture f;
    // WA_DeleteOnClose is switched off below so the unique_ptr stays the only owner that deletes
    // the window.
    std::unique_ptr<ChartWindow> w;
    if (window == QStringLiteral("profile")) {
        auto* p = new ProfileChartWindow;
        p->setSnapshot(sampleSnapshot());
        w.reset(p);
    } else if (window == QStringLiteral("couple")) {
        auto* c = new CoupleProfileWindow(f.ctx);
        c->load(kTerm);
        w.reset(c);
    } else {
        auto* s = new StyleChartsWindow;
        s->load();
        s->setSnapshot(sampleSnapshot());
        w.reset(s);
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    // The capture must not move focus: the focused button is the same before and after.
    QPushButton* focused = w->findChildren<QPushButton*>().first();
    focused->setFocus();
    QCOMPARE(w->focusWidget(), focused);
    const CaptureMode m = CaptureMode(mode);
    const QImage picture = CaptureFormImage(*w, m);
    QCOMPARE(w->focusWidget(), focused);
    // Print pictures are made at device pixel ratio 2 and exports at 1, so a print picture has
    // twice the pixels of the same twip size.
    const qreal density = m == CaptureMode::Print ? 2 : 1;
    QCOMPARE(picture.devicePixelRatio(), density);
    QCOMPARE(picture.size(), QSize(twips(twipSize.width()), twips(twipSize.height())) * density);

    // White ground, no buttons; the screen look back after.
    QCOMPARE(w->look(), ChartWindow::Look::Screen);
    for (QPushButton* b : w->findChildren<QPushButton*>())
        QVERIFY(b->isVisible());
    QCOMPARE(pixelAt(picture, QPointF(150, twipSize.height() - 60)), QColor(Qt::white));

    if (window != QStringLiteral("style")) {
        // Bands in print greys, at a point of each band clear of lines.
        const bool couple = window == QStringLiteral("couple");
        // Each band is checked at a point 1700 twips right of its left edge and 60 below its top:
        // print grey in the picture, screen colour in a fresh grab.
        for (const results::profile::Band& b : results::profile::bands(couple)) {
            const QPointF inside(b.left + 1700, b.top + 60);
            QCOMPARE(pixelAt(picture, inside), QColor(b.print));
            QCOMPARE(pixelAt(w->grab().toImage(), inside), QColor(b.screen));
        }
        // No button bar: where the exit button stood is white (below the
        // print picture's bottom edge in the couple window).
        const QPointF exitButton = couple ? QPointF(1305 + 135 + 700, 7920 + 300) : QPointF(4275 + 5085 + 400, 7020 + 250);
        // The check runs only where the point lies within the picture's height; for the couple
        // print picture, 7920 + 300 = 8220 falls inside 8490.
        if (exitButton.y() < twipSize.height())
            QCOMPARE(pixelAt(picture, exitButton), QColor(Qt::white));
    }
}

void TestChartWindows::styleExportKeepsEmptyButtonBar()
{
    StyleChartsWindow w;
    w.load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage exported = CaptureFormImage(w, CaptureMode::Export);
    // Where the buttons stand the picture is white; the column of values at
    // 11745 lies beyond the picture.
    QCOMPARE(pixelAt(exported, QPointF(45 + 990 + 465, 6570 + 330)), QColor(Qt::white));
    QVERIFY(exported.width() < twips(11745));
    QVERIFY(child<QWidget>(&w, "Frame88")->isVisible());
    QVERIFY(child<QPushButton>(&w, "Command2")->isVisible());
}

void TestChartWindows::escapeClosesEachWindow()
{
    Fixture f;
    ChartWindows charts(f.ctx);
    // A default sheet marked scored is enough for showCharts to open the profile.
    scoring::ScoreSheet sheet;
    sheet.scored = true;
    charts.showCharts(sheet, kTerm);
    charts.showStyleCharts(sampleSnapshot());
    QWidget dummy;
    // A plain widget stands as the window openCouple is given, so no scoring window is needed.
    charts.openCouple(&dummy, kTerm);
    for (QWidget* w : std::initializer_list<QWidget*>{charts.profile(), charts.styleCharts(), charts.couple()}) {
        QVERIFY(w && w->isVisible());
        // The guard turns null once the window is deleted; the name is copied first so a failure
        // can still report it.
        QPointer<QWidget> guard(w);
        const QByteArray name = w->objectName().toLatin1();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY2(!guard, name.constData());
    }
    // Once each window is destroyed, the owner's accessors return null for all three.
    QVERIFY(!charts.profile() && !charts.styleCharts() && !charts.couple());
}

void TestChartWindows::printAndWordButtonsWaitForTheirActions()
{
    ProfileChartWindow w;
    QPushButton* print = child<QPushButton>(&w, "Cmdprint");
    QPushButton* word = child<QPushButton>(&w, "Cmdword");
    // Both buttons stay disabled until an action is set; setting the print action enables only
    // print, and one click calls it once with this window.
    QVERIFY(!print->isEnabled() && !word->isEnabled());
    int printed = 0;
    w.setPrintAction([&](ChartWindow& window) {
        QCOMPARE(&window, static_cast<ChartWindow*>(&w));
        ++printed;
    });
    QVERIFY(print->isEnabled() && !word->isEnabled());
    print->click();
    QCOMPARE(printed, 1);
}

// Neighbouring three-digit raw scores read as two numbers: a digit's advance
// of air between their letters, one size along the row, on screen and in the
// print and Word pictures, in both windows. The subjects: raw scores of 192
// in every domain, an ordinary subject, and one of raw scores above 100.
void TestChartWindows::scoreRowsStandApart_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QList<int>>("domains");
    // Three subjects per window; row names read like "profile 192/192/192/192/192".
    const QList<QList<int>> subjects = {{192, 192, 192, 192, 192}, {93, 93, 111, 101, 88}, {100, 110, 106, 115, 112}};
    for (const char* window : {"profile", "couple"})
        for (const QList<int>& d : subjects)
            QTest::newRow(QStringLiteral("%1 %2/%3/%4/%5/%6")
                              .arg(QLatin1String(window))
                              .arg(d[0])
                              .arg(d[1])
                              .arg(d[2])
                              .arg(d[3])
                              .arg(d[4])
                              .toLatin1())
                << QString::fromLatin1(window) << d;
}

void TestChartWindows::scoreRowsStandApart()
{
    QFETCH(QString, window);
    QFETCH(QList<int>, domains);
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("40");
    f.tmp.addSubject("41");
    storeRawScores(f.tmp, "40", domains, 25);
    // Subject 41 has the domains in reverse, so the couple window's second panel shows domains[4]
    // as its raw point 0.
    storeRawScores(f.tmp, "41", {domains[4], domains[3], domains[2], domains[1], domains[0]}, 30);

    std::unique_ptr<ChartWindow> w;
    if (window == QLatin1String("profile")) {
        auto* p = new ProfileChartWindow;
        p->load();
        results::ChartSnapshot s = sampleSnapshot();
        // Both the result and the value inside it must be present before the stored raw scores
        // replace the sample ones.
        const auto stored = f.tmp.subjects().loadRawScores("40");
        QVERIFY(stored && *stored);
        s.raw = (*stored)->scores;
        p->setSnapshot(s);
        w.reset(p);
    } else {
        auto* c = new CoupleProfileWindow(f.ctx);
        c->load(kTerm);
        f.prompts.inputs.enqueue("40");
        child<QPushButton>(c, "Command1")->click();
        f.prompts.inputs.enqueue("41");
        child<QPushButton>(c, "Command2")->click();
        QCOMPARE(c->panel(1).raw[0], QString::number(domains[4]));
        w.reset(c);
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // In either window Lblkh(2) holds the first subject's raw point 0, domains[0].
    QCOMPARE(child<QLabel>(w.get(), "Lblkh(2)")->text(), QString::number(domains[0]));

    // Spaces and slashes in the row name become dashes so it can be used as a file name.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u'/', u'-');
    const QImage screen = w->grab().toImage();
    screen.save(shotFolder() + QStringLiteral("/rows-%1.png").arg(tag));
    // The screen grab, then the print and export pictures, are each checked by scoreRowFaults at
    // zero offset and the picture's own pixel ratio.
    QStringList faults = test::scoreRowFaults(w.get(), screen, QPointF(), screen.devicePixelRatio());
    QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("screen: ") + faults.join(QStringLiteral("; "))));
    for (CaptureMode mode : {CaptureMode::Print, CaptureMode::Export}) {
        const QImage picture = CaptureFormImage(*w, mode);
        faults = test::scoreRowFaults(w.get(), picture, QPointF(), picture.devicePixelRatio());
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("picture: ") + faults.join(QStringLiteral("; "))));
    }
    // Each value is whole in its label (nothing cut) and the rows keep a
    // size a reader can make out.
    for (const QList<QLabel*>& row : test::scoreRows(w.get()))
        for (QLabel* l : row) {
            // Each label must be wide enough for its text at its own font, and the font no smaller
            // than 5 points.
            QVERIFY2(QFontMetrics(l->font()).horizontalAdvance(l->text()) <= l->width(), qPrintable(l->objectName()));
            QVERIFY2(l->font().pointSizeF() >= 5.0, qPrintable(l->objectName()));
        }
}

void TestChartWindows::rendersWindows()
{
    // Pictures to look at, in the default skin and in skin 48 (the chart
    // windows take no skin; the scoring window beside them does).
    Fixture f;
    const QString dir = shotFolder();
    const results::ChartSnapshot s = sampleSnapshot();

    ProfileChartWindow profile;
    profile.setSnapshot(s);
    profile.show();
    QVERIFY(QTest::qWaitForWindowExposed(&profile));
    QVERIFY(profile.grab().save(dir + "/profile.png"));
    QVERIFY(CaptureFormImage(profile, CaptureMode::Print).save(dir + "/profile-print.png"));

    StyleChartsWindow style;
    style.load();
    style.setSnapshot(s);
    style.show();
    QVERIFY(QTest::qWaitForWindowExposed(&style));
    // Each page is saved before moving on; the last next stays on page 10, so the print and export
    // pictures show page 10.
    for (int p = 1; p <= 10; ++p) {
        QVERIFY(style.grab().save(dir + QStringLiteral("/style-%1.png").arg(p)));
        child<QPushButton>(&style, "cmdnext")->click();
    }
    QVERIFY(CaptureFormImage(style, CaptureMode::Print).save(dir + "/style-print.png"));
    QVERIFY(CaptureFormImage(style, CaptureMode::Export).save(dir + "/style-export.png"));

    f.tmp.addSubject("20");
    f.tmp.addSubject("21");
    storeScores(f.tmp, "20", 30);
    storeScores(f.tmp, "21", 38);
    CoupleProfileWindow couple(f.ctx);
    couple.load(kTerm);
    f.prompts.inputs.enqueue("20");
    child<QPushButton>(&couple, "Command1")->click();
    f.prompts.inputs.enqueue("21");
    child<QPushButton>(&couple, "Command2")->click();
    couple.show();
    QVERIFY(QTest::qWaitForWindowExposed(&couple));
    QVERIFY(couple.grab().save(dir + "/couple.png"));
    QVERIFY(CaptureFormImage(couple, CaptureMode::Print).save(dir + "/couple-print.png"));

    // The skin file is overwritten with 48 before the scoring window and the second profile window
    // are built, so both are created after the change.
    QFile skin(f.tmp.path(schema::SkinFile));
    QVERIFY(skin.open(QIODevice::WriteOnly | QIODevice::Truncate));
    skin.write("48\r\n");
    skin.close();
    ScoringWindow scoring(f.ctx, kTerm);
    QVERIFY(scoring.load());
    scoring.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scoring));
    QVERIFY(scoring.grab().save(dir + "/scoring-skin48.png"));
    ProfileChartWindow profile48;
    profile48.setSnapshot(s);
    profile48.show();
    QVERIFY(QTest::qWaitForWindowExposed(&profile48));
    QVERIFY(profile48.grab().save(dir + "/profile-skin48.png"));
}

// QTEST_MAIN creates the application object and runs the slots; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestChartWindows)
#include "tst_chart_windows.moc"
