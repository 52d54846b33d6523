// Chart geometry and the chart snapshot, without a window: the profile's Y
// rule and segments, the style points, paging, the identity line and the
// style pages' fixed texts.
#include "results/ChartSnapshot.h"
#include "results/ProfileChart.h"
#include "results/StyleCharts.h"
#include "scoring/ScoreSheet.h"

#include <QSet>
#include <QTest>
#include <algorithm>

using namespace talvex;
using namespace talvex::results;

// Each slot runs as one Qt Test case, and a slot paired with a _data slot runs once for each row
// added there, fetching its columns by name.
class TestCharts : public QObject {
    Q_OBJECT
private slots:
    void profileY_data();
    void profileY();
    void segmentsStayInTheirGroup();
    void linesUsePointTable();
    void emptyProfileLiesOnTheFloor();
    void bandsAndGrid();
    void stylePoint_data();
    void stylePoint();
    void pageTable();
    void showStylePage_data();
    void showStylePage();
    void pagingHasNoWrapAround();
    void identityLine_data();
    void identityLine();
    void snapshotFromScoreSheet();
    void styleTexts();
    void descriptions();
};

// The rows follow y = 5895 - 90 × (T - 20): 35 gives 5895 - 1350 = 4545 and 90 gives -405, so
// nothing clamps at the top, and 85.5 lands exactly on 0.
void TestCharts::profileY_data()
{
    QTest::addColumn<QString>("t");
    QTest::addColumn<double>("y");
    QTest::newRow("empty") << QString() << 5895.0;
    // 20 and 20.5 both stay on the floor at 5895, while 21 is the first to rise, by one step of
    // 90.
    QTest::newRow("20") << "20" << 5895.0;
    QTest::newRow("20.5") << "20.5" << 5895.0;
    QTest::newRow("21") << "21" << 5805.0;
    QTest::newRow("35") << "35" << 4545.0;
    // Only the leading number counts, so "45abc" reads as 45, and text with no leading number,
    // such as "abc", lies on the floor.
    QTest::newRow("45abc") << "45abc" << 3645.0;
    QTest::newRow("50") << "50" << 3195.0;
    QTest::newRow("80") << "80" << 495.0;
    QTest::newRow("90") << "90" << -405.0;
    QTest::newRow("85.5 at the top edge") << "85.5" << 0.0;
    QTest::newRow("not a number") << "abc" << 5895.0;
    QTest::newRow("0") << "0" << 5895.0;
    // A leading blank is skipped, so 60 gives 5895 - 3600 = 2295.
    QTest::newRow("blank before") << " 60" << 2295.0;
}

void TestCharts::profileY()
{
    QFETCH(QString, t);
    QFETCH(double, y);
    QCOMPARE(profile::yForT(t), y);
}

void TestCharts::segmentsStayInTheirGroup()
{
    const auto& segs = profile::segments();
    // The five domain points give 4 segments and the five facet groups of six give 5 each, so 4 +
    // 25 = 29.
    QCOMPARE(int(segs.size()), 29);
    QSet<int> touched;
    for (const profile::Segment& s : segs) {
        QCOMPARE(s.to, s.from + 1);
        QCOMPARE(profile::groupOf(s.from), profile::groupOf(s.to));
        touched << s.from << s.to;
    }
    // Every scale point is an end of at least one segment, so no point is left unjoined.
    QCOMPARE(touched.size(), ScaleCount);
    // C (point 5) and N1 (point 6) are not joined; nor any group's last and
    // the next group's first.
    for (int first : {5, 11, 17, 23, 29})
        for (const profile::Segment& s : segs)
            QVERIFY(!(s.from == first - 1 && s.to == first));
    // Six groups: the domains and one per domain's facets.
    QCOMPARE(profile::groupOf(4), 0);
    // Point 5 opens group 1, the first facet group, and point 34 is the last point, in group 5.
    QCOMPARE(profile::groupOf(5), 1);
    QCOMPARE(profile::groupOf(34), 5);
}

void TestCharts::linesUsePointTable()
{
    ScaleTexts t;
    for (int k = 0; k < ScaleCount; ++k)
        t[k] = QString::number(30 + k);
    const auto lines = profile::lines(t);
    // Line2(0) joins N (690) to E (1020); Line2(4) N1 (2340) to N2 (2700);
    // Line2(28) C5 (11340) to C6 (11670).
    QCOMPARE(lines[0], QLineF(690, 5895 - 90 * 10, 1020, 5895 - 90 * 11));
    QCOMPARE(lines[4], QLineF(2340, 5895 - 90 * 15, 2700, 5895 - 90 * 16));
    QCOMPARE(lines[28], QLineF(11340, 5895 - 90 * 43, 11670, 5895 - 90 * 44));
    QCOMPARE(profile::columnNames()[5], QStringLiteral("N1"));
    QCOMPARE(profile::columnNames()[34], QStringLiteral("C6"));
}

void TestCharts::emptyProfileLiesOnTheFloor()
{
    // An all-empty ScaleTexts puts both ends of every line on the floor.
    for (const QLineF& l : profile::lines(ScaleTexts{})) {
        QCOMPARE(l.y1(), 5895.0);
        QCOMPARE(l.y2(), 5895.0);
    }
    // floorLines must equal the lines built from all-empty texts, line for line.
    QCOMPARE(profile::floorLines(), profile::lines(ScaleTexts{}));
}

void TestCharts::bandsAndGrid()
{
    // Band tops are the Y of T 80, 65, 55, 45 and 35.
    const auto bands = profile::bands(false);
    QCOMPARE(int(bands.size()), 5);
    // Each top is 5895 - 90 × (T - 20): T 65 gives 1845 and T 55 gives 2745.
    const int tops[] = {495, 1845, 2745, 3645, 4545};
    // The band index does not follow the top-down order of the bands, and this order pins it.
    const int indexes[] = {4, 3, 1, 2, 0};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(bands[i].top, tops[i]);
        QCOMPARE(bands[i].index, indexes[i]);
    }
    // The hex word in the comment lists blue, green and red from high byte to low, so its low byte
    // FF is the red of qRgb.
    QCOMPARE(bands[0].screen, qRgb(0xFF, 0xC0, 0xC0)); // &H00C0C0FF
    QCOMPARE(bands[2].print, qRgb(0xFF, 0xFF, 0xFF));
    QCOMPARE(bands[1].print, qRgb(0xF8, 0xF8, 0xF8));
    QCOMPARE(bands[4].print, qRgb(0xF0, 0xF0, 0xF0));
    // bands(true) uses other tops, here 450 and 1860 for the first two bands.
    QCOMPARE(profile::bands(true)[0].top, 450);
    QCOMPARE(profile::bands(true)[1].top, 1860);

    const auto grid = profile::gridY();
    // Grid lines run every 2 T from 78 down to 22, so (78 - 22) / 2 + 1 = 29 lines.
    QCOMPARE(int(grid.size()), 29);
    QCOMPARE(grid.front(), 675);  // T 78
    QCOMPARE(grid.back(), 5715);  // T 22
    QVERIFY(std::find(grid.begin(), grid.end(), profile::PlainGridY) != grid.end());
    int longTicks = 0;
    for (const profile::Tick& t : profile::ticks())
        if (t.length == 135) {
            ++longTicks;
            // Long ticks fall every 900 units, which is ten T, from 495 (T 80) down to 5895 (T
            // 20): seven in all.
            QVERIFY((t.y - 495) % 900 == 0);
        }
    QCOMPARE(longTicks, 7);
}

void TestCharts::stylePoint_data()
{
    QTest::addColumn<QString>("vertical");
    QTest::addColumn<QString>("horizontal");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("left");
    // The top-left follows top = 2970 - 60 × (V - 50) and left = 6080 + 60 × (H - 50), so 60/40
    // gives 2970 - 600 = 2370 and 6080 - 600 = 5480.
    QTest::newRow("50/50 at the crossing") << "50" << "50" << 2970.0 << 6080.0;
    QTest::newRow("80/80") << "80" << "80" << 1170.0 << 7880.0;
    QTest::newRow("20/20") << "20" << "20" << 4770.0 << 4280.0;
    QTest::newRow("60/40") << "60" << "40" << 2370.0 << 5480.0;
    // Empty texts read as 0, giving 2970 + 3000 = 5970 and 6080 - 3000 = 3080.
    QTest::newRow("empty") << "" << "" << 5970.0 << 3080.0;
    QTest::newRow("beyond the axes, not clamped") << "95" << "10" << 270.0 << 3680.0;
    QTest::newRow("fraction") << "50.5" << "49.5" << 2940.0 << 6050.0;
}

void TestCharts::stylePoint()
{
    QFETCH(QString, vertical);
    QFETCH(QString, horizontal);
    QFETCH(double, top);
    QFETCH(double, left);
    // p is the point's top-left corner, so y is checked against top and x against left.
    const QPointF p = style::pointTopLeft(vertical, horizontal);
    QCOMPARE(p.y(), top);
    QCOMPARE(p.x(), left);
}

void TestCharts::pageTable()
{
    // Pages 1 to 10 take the ten pairs of the five domains in order, with the lower index on the
    // vertical axis.
    const int pairs[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    for (int p = 1; p <= 10; ++p) {
        QCOMPARE(style::page(p).vertical, pairs[p - 1][0]);
        QCOMPARE(style::page(p).horizontal, pairs[p - 1][1]);
    }
    // Page 3 with N 60 and A 40.
    ChartSnapshot s;
    s.t[0] = "60";
    s.t[3] = "40";
    // domainT lists the five domains' T in order, so page 3 pairs N (index 0) with A (index 3) and
    // lands where the 60/40 row does.
    const auto v = s.domainT();
    QCOMPARE(style::pointTopLeft(v[style::page(3).vertical], v[style::page(3).horizontal]), QPointF(5480, 2370));
}

void TestCharts::showStylePage_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("page");
    // Text below 1 becomes "1" and text above 10 becomes "10", each with page 0, so no page is
    // shown.
    QTest::newRow("0 becomes 1") << "0" << "1" << 0;
    QTest::newRow("empty becomes 1") << "" << "1" << 0;
    QTest::newRow("-1 becomes 1") << "-1" << "1" << 0;
    QTest::newRow("1") << "1" << "1" << 1;
    // As text, "2" sorts after "10", yet page 2 still shows.
    QTest::newRow("2 sorts after 10 yet shows") << "2" << "2" << 2;
    QTest::newRow("9") << "9" << "9" << 9;
    QTest::newRow("10") << "10" << "10" << 10;
    QTest::newRow("11 becomes 10") << "11" << "10" << 0;
    QTest::newRow("99 becomes 10") << "99" << "10" << 0;
    // "1." is kept as typed and shows no page.
    QTest::newRow("between 1 and 10 as text") << "1." << "1." << 0;
}

void TestCharts::showStylePage()
{
    QFETCH(QString, text);
    QFETCH(QString, after);
    QFETCH(int, page);
    const style::PageChoice c = style::showStylePage(text);
    QCOMPARE(c.text, after);
    QCOMPARE(c.page, page);
}

void TestCharts::pagingHasNoWrapAround()
{
    // Back on page 1 stays on 1; forward on 10 stays on 10; 9 goes to 10.
    QCOMPARE(style::showStylePage(style::previousPageText("1")).text, QStringLiteral("1"));
    QCOMPARE(style::showStylePage(style::previousPageText("1")).page, 0);
    QCOMPARE(style::showStylePage(style::nextPageText("10")).text, QStringLiteral("10"));
    QCOMPARE(style::showStylePage(style::nextPageText("10")).page, 0);
    // nextPageText("9") gives "10", which is still in range, so page 10 shows.
    QCOMPARE(style::showStylePage(style::nextPageText("9")).page, 10);
    QCOMPARE(style::nextPageText("9"), QStringLiteral("10"));
    QCOMPARE(style::previousPageText("1"), QStringLiteral("0"));
}

void TestCharts::identityLine_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<Subject>("subject");
    QTest::addColumn<QString>("line");
    Subject s;
    s.code = "17";
    s.firstName = QStringLiteral("سارا");
    s.lastName = QStringLiteral("كريمي");
    s.sex = QStringLiteral("زن");
    s.age = "27";
    s.maritalStatus = QStringLiteral("متأهل");
    s.education = QStringLiteral("ليسانس");
    s.group = "B";
    s.date = "1403/05/09";
    // Group and date are set on the subject, yet neither appears in the expected line.
    QTest::newRow("all") << QStringLiteral("کد پرونده") << s
                         << QStringLiteral("کد پرونده:17 -  نام: سارا -  نام خانوادگي:  كريمي -  جنس:  زن -  سن:  27"
                                           " -  وضعيت تاهل:   متأهل -  تحصيلات:  ليسانس");
    // With no term and an empty subject, the labels and separators remain with nothing between
    // them.
    QTest::newRow("empty") << QString() << Subject{}
                           << QStringLiteral(":" " -  نام: " " -  نام خانوادگي:  " " -  جنس:  " " -  سن:  "
                                             " -  وضعيت تاهل:   " " -  تحصيلات:  ");
}

void TestCharts::identityLine()
{
    QFETCH(QString, term);
    QFETCH(Subject, subject);
    QFETCH(QString, line);
    ChartSnapshot s;
    s.codeTerm = term;
    s.particulars = subject;
    QCOMPARE(IdentityLine(s), line);
    // Both rows keep three blanks after the marital-status label.
    QVERIFY(line.contains(QStringLiteral("وضعيت تاهل:   ")));
}

void TestCharts::snapshotFromScoreSheet()
{
    using namespace scoring;
    ScoreSheet sheet;
    // Each box holds "d-i", so every expected text names the domain and box it came from.
    for (int d = 0; d < DomainCount; ++d)
        for (int i = 0; i < BoxCount; ++i)
            sheet.box(d, i) = QStringLiteral("%1-%2").arg(d).arg(i);
    // Status words are set only for boxes FirstFacetT through DomainTBox.
    for (int d = 0; d < DomainCount; ++d)
        for (int i = FirstFacetT; i <= DomainTBox; ++i)
            sheet.statusWord(d, i) = QStringLiteral("w%1-%2").arg(d).arg(i);
    sheet.validityReport = QStringLiteral("a\r\nb\r\n");
    sheet.particulars.code = "5";
    sheet.scored = true;

    const ChartSnapshot s = ChartSnapshot::fromScoreSheet(sheet, QStringLiteral("کد"));
    QCOMPARE(s.particulars.code, QStringLiteral("5"));
    QCOMPARE(s.codeTerm, QStringLiteral("کد"));
    QCOMPARE(s.validityReport, QStringLiteral("a\r\nb\r\n"));
    // N's domain T box, E4's T and C6's raw score.
    QCOMPARE(s.t[0], QStringLiteral("0-13"));
    QCOMPARE(s.t[scaleIndex(DomE, 4)], QStringLiteral("1-10"));
    QCOMPARE(s.raw[scaleIndex(DomC, 6)], QStringLiteral("4-6"));
    // A domain's raw score comes from box 0.
    QCOMPARE(s.raw[DomO], QStringLiteral("2-0"));
    QCOMPARE(s.status[DomA], QStringLiteral("w3-13"));
    // N1's status is taken from box 7 and C6's from box 12.
    QCOMPARE(s.status[scaleIndex(DomN, 1)], QStringLiteral("w0-7"));
    QCOMPARE(s.status[scaleIndex(DomC, 6)], QStringLiteral("w4-12"));
    const std::array<QString, 5> domains = {"0-13", "1-13", "2-13", "3-13", "4-13"};
    // domainT gathers box 13 of each of the five domains, in domain order.
    QCOMPARE(s.domainT(), domains);
}

void TestCharts::styleTexts()
{
    QCOMPARE(style::pageTitle(), QStringLiteral("نمودار  شيوه شخصيتي آزمون تالوکس"));
    // Codes follow the axes: top is the vertical domain's high end, right the
    // horizontal domain's.
    const QString letters = QStringLiteral("NEOAC");
    for (int p = 1; p <= 10; ++p) {
        const style::Page& pg = style::page(p);
        const QChar v = letters[pg.vertical], h = letters[pg.horizontal];
        // Quadrant codes run clockwise from the top-left: vertical high with horizontal low, both
        // high, vertical low with horizontal high, then both low.
        const QString signs[4][2] = {{"+", "-"}, {"+", "+"}, {"-", "+"}, {"-", "-"}};
        for (int q = 0; q < 4; ++q) {
            QString code = pg.codes[q];
            // Blanks are dropped before the comparison, so a stored code may contain spaces.
            code.remove(u' ');
            QCOMPARE(code, QString(v) + signs[q][0] + h + signs[q][1]);
            QVERIFY(!pg.names[q].trimmed().isEmpty());
        }
    }
    // Page 2 pairs N with O, and its fourth code is stored exactly, with no blanks.
    QCOMPARE(style::page(2).codes[3], QStringLiteral("N-O-"));
    QCOMPARE(style::page(3).codes[0], QStringLiteral("N+A-"));
    // Page 6 repeats page 5's two lower names.
    QCOMPARE(style::page(6).names[2], style::page(5).names[2]);
    QCOMPARE(style::page(6).names[3], style::page(5).names[3]);
}

void TestCharts::descriptions()
{
    QSet<QString> seen;
    for (int p = 1; p <= 10; ++p)
        for (const QString& d : style::descriptions(p)) {
            // On failure, the message gives the length that was found.
            QVERIFY2(d.size() >= 160 && d.size() <= 350, qPrintable(QString::number(d.size())));
            seen << d;
        }
    // The ten pages give forty distinct texts in all, so no description repeats.
    QCOMPARE(seen.size(), 40);
}

// The GUI-less main runs the cases under QCoreApplication, so no window or display is needed.
QTEST_GUILESS_MAIN(TestCharts)
#include "tst_charts.moc"
