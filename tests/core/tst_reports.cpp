// The three printed pages without a window: their layouts, the fills by
// control name, and each page printed to PDF and read back by poppler's
// tools (pages and size, embedded fonts, the text, the picture boxes).
#include "base/Fonts.h"
#include "results/ReportFills.h"
#include "results/ReportLayout.h"
#include "results/ReportRenderer.h"
#include "support/TextCompare.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace talvex;
using namespace talvex::results;
using namespace talvex::results::report;

namespace {

constexpr double A4WidthTwips = 595.2756 * 20;
constexpr double A4HeightTwips = 841.8898 * 20;
constexpr int ReadDpi = 60;

const QString Detail = QStringLiteral("Section1");
const QString Footer = QStringLiteral("Section3");

const QStringList StatusWords = {QStringLiteral("بسيار پايين"), QStringLiteral("پايين"), QStringLiteral("متوسط"),
                                 QStringLiteral("بالا"), QStringLiteral("بسيار بالا")};

// What one printed case puts into a page.
struct Case {
    ChartSnapshot snapshot;
    ClinicDetails clinic;
};

// A picture with black strokes on white, like a captured chart.
QImage chartPicture()
{
    QImage image(1200, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 8));
    p.drawRect(20, 20, 1160, 660);
    p.drawLine(40, 600, 1160, 100);
    return image;
}

QImage logoPicture()
{
    QImage image(300, 240, QImage::Format_RGB32);
    image.fill(QColor(20, 20, 90));
    return image;
}

Case makeCase(const QString& name)
{
    Case c;
    Subject& s = c.snapshot.particulars;
    c.snapshot.codeTerm = QStringLiteral("شماره پرونده");
    s.code = QStringLiteral("1207");
    s.group = QStringLiteral("B");
    s.firstName = QStringLiteral("سارا");
    s.lastName = QStringLiteral("كريمي");
    s.sex = QStringLiteral("زن");
    s.age = QStringLiteral("34");
    s.maritalStatus = QStringLiteral("متأهل");
    s.education = QStringLiteral("کارشناسي");
    s.date = QStringLiteral("1403/05/09");
    for (int k = 0; k < ScaleCount; ++k)
        c.snapshot.status[k] = StatusWords[k % 5];
    c.snapshot.validityReport = QStringLiteral("پاسخ ها معتبر است\r\n");
    c.clinic.name = QStringLiteral("مرکز مشاوره آرامش");
    c.clinic.address = QStringLiteral("تهران، خيابان اول، پلاک ۱۲");
    c.clinic.contacts = QStringLiteral("021-5550\r\ninfo@example.org\r\n");
    c.clinic.logoFlag = 1;
    c.clinic.logo = logoPicture();

    if (name == QLatin1String("latin")) {
        s.firstName = QStringLiteral("John");
        s.lastName = QStringLiteral("Smith");
        s.education = QStringLiteral("MSc");
        c.snapshot.codeTerm = QStringLiteral("File");
        c.clinic.name = QStringLiteral("Harbour Clinic");
        c.clinic.contacts = QStringLiteral("Phone 555 0100\r\nmail@harbour.example\r\n");
        c.clinic.logoFlag = 0; // a logo held but not ticked
    } else if (name == QLatin1String("quote")) {
        s.firstName = QStringLiteral("O'Neil");
        s.lastName = QStringLiteral("\"Bright\"");
        c.clinic.name = QStringLiteral("Clinic \"Aram\" 'One'");
        c.clinic.address = QStringLiteral("Street 'A' \"B\"");
    } else if (name == QLatin1String("empty")) {
        c.snapshot.particulars = Subject{};
        c.snapshot.codeTerm.clear();
        c.snapshot.status = {};
        c.snapshot.validityReport.clear();
        c.clinic = ClinicDetails{};
        c.clinic.logoFlag = 1; // ticked, but the main window holds no logo
    } else if (name == QLatin1String("validity10")) {
        QString report;
        for (int i = 1; i <= 10; ++i)
            report += QStringLiteral("سطر %1 گزارش اعتبار پاسخ ها\r\n").arg(i);
        c.snapshot.validityReport = report;
    } else if (name == QLatin1String("address3")) {
        c.clinic.address = QStringLiteral("تهران، خيابان اول\r\nکوچه دوم، پلاک ۱۲\r\nطبقه سوم، واحد ۵");
        c.clinic.contacts = QStringLiteral("021-5550\r\n0912-000\r\ninfo@example.org\r\n@aramesh\r\nwww.example.org\r\n"
                                           "Fax 021-5551\r\n");
    }
    return c;
}

Expected<ReportPage> fillPage(const QString& page, const Case& c, const QImage& chart)
{
    if (page == QLatin1String("profile"))
        return FillProfileReport(c.snapshot, chart, c.clinic);
    if (page == QLatin1String("style"))
        return FillStyleReport(c.snapshot, chart, c.clinic);
    return FillCoupleReport(c.snapshot.particulars, std::nullopt, c.snapshot.codeTerm, chart, c.clinic);
}

// Every text the page prints: the captions it holds after the fill.
QStringList printedTexts(const ReportPage& page)
{
    QStringList out;
    for (const Section& s : page.layout().sections)
        for (const Item& it : s.items)
            if (it.kind == ItemKind::Label && !it.caption.trimmed().isEmpty())
                out << it.caption;
    return out;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

Result writePdf(const ReportPage& page, const QString& path)
{
    QPdfWriter writer(path);
    writer.setCreator(QStringLiteral("Talvex"));
    return printReport(page, writer);
}

// The page as poppler draws it, in greys; only the given pixels of it when
// a part is asked for.
QImage readBack(const QString& pdf, const QString& stem, int dpi = ReadDpi, const QRect& part = {})
{
    QStringList args = {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-singlefile")};
    if (!part.isEmpty())
        args << QStringLiteral("-x") << QString::number(part.x()) << QStringLiteral("-y") << QString::number(part.y())
             << QStringLiteral("-W") << QString::number(part.width()) << QStringLiteral("-H")
             << QString::number(part.height());
    run(QStringLiteral("pdftoppm"), args << pdf << stem);
    return QImage(stem + QStringLiteral(".pgm"));
}

// A control's box on the paper, in twips.
// A box of a section on the paper, in twips.
QRectF onPaper(const Layout& layout, const QString& section, const QRect& box)
{
    const Placement placement = placeSections(layout, QSizeF(A4WidthTwips, A4HeightTwips));
    for (int i = 0; i < layout.sections.size(); ++i)
        if (layout.sections[i].name == section)
            return QRectF(placement.sectionOrigins[i] + QPointF(box.topLeft()) * placement.scale,
                          QSizeF(box.size()) * placement.scale);
    return {};
}

QRectF onPaper(const Layout& layout, const QString& section, const QString& name)
{
    const Item* it = layout.find(section, name);
    return it ? onPaper(layout, section, it->box) : QRectF();
}

// Dark pixels of the read-back page inside a box given in paper twips, a
// pixel in from its edges.
int darkPixels(const QImage& page, const QRectF& twipsBox)
{
    const double f = ReadDpi / 1440.0;
    const QRect px(QPoint(qCeil(twipsBox.left() * f) + 1, qCeil(twipsBox.top() * f) + 1),
                   QPoint(qFloor(twipsBox.right() * f) - 1, qFloor(twipsBox.bottom() * f) - 1));
    int dark = 0;
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                ++dark;
    return dark;
}

// The words pdftotext finds on the page, with where they stand.
struct PageWord {
    QRectF box; // points
    QString text;
};

QList<PageWord> pageWords(const QString& pdf)
{
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<PageWord> out;
    const QString xml = run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    for (auto it = word.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                           QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                    text});
    }
    return out;
}

// The words inside a control's box on the paper, left to right, top to
// bottom, as one text.
QString wordsIn(const QList<PageWord>& words, const QRectF& twipsBox)
{
    const QRectF box(twipsBox.topLeft() / 20, twipsBox.size() / 20);
    QList<PageWord> inside;
    for (const PageWord& w : words)
        if (box.adjusted(-2, -2, 2, 2).contains(w.box.center()))
            inside.append(w);
    std::sort(inside.begin(), inside.end(), [](const PageWord& a, const PageWord& b) {
        return qAbs(a.box.top() - b.box.top()) > 2 ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    QStringList texts;
    for (const PageWord& w : inside)
        texts << w.text;
    return texts.join(u' ');
}

// Whether two boxes of a section share a row of the page.
bool sameRowOnPage(const QRect& a, const QRect& b)
{
    return a.top() < b.top() + b.height() && b.top() < a.top() + a.height();
}

int labelCount(const Section& s)
{
    return int(std::count_if(s.items.begin(), s.items.end(), [](const Item& it) { return it.kind == ItemKind::Label; }));
}

} // namespace

class TestReports : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layouts_data();
    void layouts();
    void profileOffsetsAndFonts();
    void unknownControlFails();
    void profileFill();
    void styleFill();
    void coupleNamesOneSubject_data();
    void coupleNamesOneSubject();
    void logoOnlyWhenTicked();
    void placementOnTheSheet();
    void textStaysInItsBox_data();
    void textStaysInItsBox();
    void printedPage_data();
    void printedPage();
    void outlinesDrawTheSameLetters();
    void cutValuesEndInAnEllipsis_data();
    void cutValuesEndInAnEllipsis();
    void latinValuesReadAsTyped();
    void captionsShareOneSize_data();
    void captionsShareOneSize();
    void captionsStayInTheirCells_data();
    void captionsStayInTheirCells();
    void valuesTakeTheirRowsRoom_data();
    void valuesTakeTheirRowsRoom();

private:
    QTemporaryDir m_dir;
};

void TestReports::initTestCase()
{
    installFontSubstitutions();
    QVERIFY(m_dir.isValid());
}

void TestReports::layouts_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("heights");
    QTest::addColumn<int>("detailControls");
    QTest::addColumn<QString>("title");
    QTest::newRow("profile") << "profile" << "DR2" << 10818 << QList<int>{0, 3, 13610, 1484, 0} << 133
                             << QStringLiteral("گزارش نتيجه پرسشنامه پنج عاملي تالوکس فرم بلند  Talvex");
    QTest::newRow("style") << "style" << "DR1" << 10997 << QList<int>{0, 0, 11206, 1484, 0} << 22
                           << QStringLiteral("گزارش نتيجه پرسشنامه پنج عاملي تالوکس فرم بلند  Talvex");
    QTest::newRow("couple") << "couple" << "DR3" << 10965 << QList<int>{0, 0, 7565, 1498, 0} << 24
                            << QStringLiteral("گزارش نتيجه زوجي پرسشنامه پنج عاملي تالوکس فرم بلند  Talvex");
}

void TestReports::layouts()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(int, width);
    QFETCH(QList<int>, heights);
    QFETCH(int, detailControls);
    QFETCH(QString, title);
    const Layout l = page == "profile" ? profileLayout() : page == "style" ? styleLayout() : coupleLayout();
    QCOMPARE(l.name, name);
    QCOMPARE(l.width, width);
    QStringList names;
    QList<int> hs;
    for (const Section& s : l.sections)
        names << s.name, hs << s.height;
    QCOMPARE(names, QStringList({"Section4", "Section2", "Section1", "Section3", "Section5"}));
    QCOMPARE(hs, heights);
    QCOMPARE(l.section(SectionRole::Detail)->items.size(), detailControls);
    QCOMPARE(l.section(SectionRole::PageFooter)->items.size(), 4);
    QVERIFY(l.sections[0].items.isEmpty() && l.sections[1].items.isEmpty() && l.sections[4].items.isEmpty());

    // Names are unique within a section, and every control lies inside the
    // report's width.
    for (const Section& s : l.sections) {
        QSet<QString> seen;
        for (const Item& it : s.items) {
            QVERIFY2(!seen.contains(it.name), qPrintable(it.name));
            seen.insert(it.name);
            QVERIFY2(it.box.left() >= 0 && it.box.left() + it.box.width() <= l.width + 200, qPrintable(it.name));
            QVERIFY2(it.box.top() + it.box.height() <= s.height, qPrintable(it.name));
        }
    }
    QCOMPARE(l.find(Detail, "Label186")->caption, title);
    QCOMPARE(l.find(Detail, "Label169")->caption, QStringLiteral("كد:"));
    // The particulars in navy, captions right of their values.
    for (const char* pair : {"Label169/LblK", "Label183/LblG", "Label171/LblNA", "Label173/LblNKH", "Label175/LblJ",
                             "Label177/LblS", "Label179/LblM", "Label181/LblT"}) {
        const QStringList two = QString::fromLatin1(pair).split('/');
        const Item* caption = l.find(Detail, two[0]);
        const Item* value = l.find(Detail, two[1]);
        QVERIFY(caption && value);
        QCOMPARE(caption->style.colour, QColor(0, 0, 128));
        QCOMPARE(value->style.colour, QColor(0, 0, 128));
        QVERIFY2(caption->box.left() > value->box.left(), pair);
        QCOMPARE(value->align, Align::Right);
    }
    // The footer: the address right-aligned in Titr, the contact lines left
    // to right, the double rule.
    const Item* address = l.find(Footer, "Label11");
    const Item* contacts = l.find(Footer, "Label14");
    QCOMPARE(address->style.family, QStringLiteral("B Titr"));
    QCOMPARE(address->align, Align::Right);
    QCOMPARE(address->box, QRect(5448, 103, 5146, 1343));
    QCOMPARE(contacts->style.family, QStringLiteral("Calibri"));
    QCOMPARE(contacts->style.direction, Qt::LeftToRight);
    QCOMPARE(contacts->align, Align::Left);
    QCOMPARE(l.find(Footer, "Line1")->box.top(), 29);
    QCOMPARE(l.find(Footer, "Line2")->box.top(), 67);
    QCOMPARE(l.find(Detail, "Line4")->box.top() - l.find(Detail, "Line3")->box.top(), 38);
    QVERIFY(l.find(Detail, "Image2") && l.find(Detail, "Image4"));
}

void TestReports::profileOffsetsAndFonts()
{
    const Layout l = profileLayout();
    const auto top = [&](const char* n) { return l.find(Detail, n)->box.top(); };
    QCOMPARE(top("Label33"), 9073);  // N4 name
    QCOMPARE(top("LblA3"), 8769);    // A3 status
    QCOMPARE(top("LblC3"), 10859);
    QCOMPARE(top("LblO"), 10859);    // domain O status
    QCOMPARE(top("LblAA"), 11163);   // domain A name
    QCOMPARE(l.find(Detail, "Line11")->box, QRect(190, 11813, 2861, 0));
    QCOMPARE(l.find(Detail, "Label12")->caption, QStringLiteral("مقياس عصبيت"));
    QCOMPARE(l.find(Detail, "Label65")->caption, QStringLiteral("بي ثباتي هيجاني N"));
    QCOMPARE(l.find(Detail, "Label9")->caption, QStringLiteral("اعتبار :"));
    for (const char* heading : {"Label91", "Label17", "Label32", "Label49", "Label63", "Label77"})
        QCOMPARE(l.find(Detail, heading)->caption, QStringLiteral("وضعيت"));
    // Name sizes: E 9.75, A and the domains 9, the others 8.25; status 8.25.
    QCOMPARE(l.find(Detail, "Label2")->style.pointSize, 9.75);
    QCOMPARE(l.find(Detail, "LblA11")->style.pointSize, 9.0);
    QCOMPARE(l.find(Detail, "Label70")->style.pointSize, 9.0);
    QCOMPARE(l.find(Detail, "Label13")->style.pointSize, 8.25);
    QCOMPARE(l.find(Detail, "LblE1")->style.pointSize, 8.25);
    QCOMPARE(l.find(Detail, "LblN")->style.pointSize, 8.25);
    // Each status column right of its name column.
    for (const char* pair : {"Label13/LblN1", "Label2/LblE1", "Label19/LblO1", "LblA11/LblA1", "Label51/LblC1",
                             "Label65/LblN"}) {
        const QStringList two = QString::fromLatin1(pair).split('/');
        QVERIFY2(l.find(Detail, two[1])->box.left() > l.find(Detail, two[0])->box.left(), pair);
        QCOMPARE(l.find(Detail, two[1])->align, Align::Centre);
        QCOMPARE(l.find(Detail, two[0])->align, Align::Right);
    }
    QCOMPARE(labelCount(*l.section(SectionRole::Detail)), 104);
    // Image1 is never filled and stays empty.
    QVERIFY(l.find(Detail, "Image1")->picture.isNull());
}

void TestReports::unknownControlFails()
{
    ReportPage page(profileLayout());
    QVERIFY(page.setCaption(Detail, "LblK", "1").has_value());
    const Result unknown = page.setCaption(Detail, "LblZ", "x");
    QVERIFY(!unknown);
    QVERIFY(unknown.error().contains("LblZ"));
    QVERIFY(!page.setCaption(Footer, "LblK", "x"));       // the right name in the wrong section
    QVERIFY(!page.setCaption(Detail, "Image2", "x"));     // not a label
    QVERIFY(!page.setPicture(Detail, "Label10", QImage())); // not an image box
    QVERIFY(!page.setCaption("Section9", "LblK", "x"));
    QCOMPARE(page.caption(Detail, "LblK"), QStringLiteral("1"));
}

void TestReports::profileFill()
{
    Case c = makeCase("persian");
    for (int k = 0; k < ScaleCount; ++k)
        c.snapshot.status[k] = QStringLiteral("s%1").arg(k);
    c.snapshot.status[scaleIndex(2, 4)] = QString(); // printed as nothing
    const QImage chart = chartPicture();
    const Expected<ReportPage> filled = FillProfileReport(c.snapshot, chart, c.clinic);
    QVERIFY2(filled, qPrintable(filled.error()));
    const ReportPage& p = *filled;
    QCOMPARE(p.caption(Detail, "Label169"), QStringLiteral("شماره پرونده:"));
    const char* letters = "NEOAC";
    for (int d = 0; d < 5; ++d) {
        for (int f = 1; f <= 6; ++f)
            QCOMPARE(p.caption(Detail, QStringLiteral("Lbl%1%2").arg(letters[d]).arg(f)), c.snapshot.status[scaleIndex(d, f)]);
        QCOMPARE(p.caption(Detail, QStringLiteral("Lbl%1").arg(letters[d])), c.snapshot.status[d]);
    }
    QCOMPARE(p.caption(Detail, "LblO4"), QString());
    const Subject& s = c.snapshot.particulars;
    const std::pair<const char*, QString> values[] = {
        {"LblK", s.code},       {"LblG", s.group}, {"LblNA", s.firstName},     {"LblNKH", s.lastName},
        {"LblJ", s.sex},        {"LblS", s.age},   {"LblM", s.maritalStatus},  {"LblT", s.education},
        {"LblTA", s.date},      {"Label10", c.snapshot.validityReport},        {"Label185", c.clinic.name}};
    for (const auto& [name, value] : values)
        QCOMPARE(p.caption(Detail, name), value);
    QCOMPARE(p.caption(Footer, "Label11"), c.clinic.address);
    QCOMPARE(p.caption(Footer, "Label14"), c.clinic.contacts);
    QCOMPARE(p.picture(Detail, "Image2"), chart);
    QCOMPARE(p.picture(Detail, "Image4"), c.clinic.logo);
    QVERIFY(p.picture(Detail, "Image1").isNull());

    // An empty term gives ":" alone.
    c.snapshot.codeTerm.clear();
    QCOMPARE(FillProfileReport(c.snapshot, chart, c.clinic)->caption(Detail, "Label169"), QStringLiteral(":"));
}

void TestReports::styleFill()
{
    const Case c = makeCase("persian");
    const Expected<ReportPage> filled = FillStyleReport(c.snapshot, chartPicture(), c.clinic);
    QVERIFY2(filled, qPrintable(filled.error()));
    QCOMPARE(filled->caption(Detail, "LblK"), c.snapshot.particulars.code);
    QCOMPARE(filled->caption(Detail, "LblT"), c.snapshot.particulars.education);
    QCOMPARE(filled->caption(Detail, "Label185"), c.clinic.name);
    QCOMPARE(filled->caption(Footer, "Label14"), c.clinic.contacts);
    // The style page has no date.
    QVERIFY(!filled->layout().find(Detail, "LblTA"));
}

void TestReports::coupleNamesOneSubject_data()
{
    QTest::addColumn<bool>("hasFirst");
    QTest::addColumn<bool>("hasSecond");
    QTest::addColumn<QString>("named");
    QTest::newRow("both: the first") << true << true << "20";
    QTest::newRow("second only") << false << true << "21";
    QTest::newRow("first only") << true << false << "20";
    QTest::newRow("none: empty") << false << false << "";
}

void TestReports::coupleNamesOneSubject()
{
    QFETCH(bool, hasFirst);
    QFETCH(bool, hasSecond);
    QFETCH(QString, named);
    Subject a, b;
    a.code = "20", a.firstName = QStringLiteral("علي"), a.date = "1403/01/02", a.group = "A";
    b.code = "21", b.firstName = QStringLiteral("مريم"), b.date = "1403/02/03", b.group = "C";
    const std::optional<Subject> first = hasFirst ? std::optional(a) : std::nullopt;
    const std::optional<Subject> second = hasSecond ? std::optional(b) : std::nullopt;
    const Expected<ReportPage> filled = FillCoupleReport(first, second, "کد", chartPicture(), ClinicDetails{});
    QVERIFY2(filled, qPrintable(filled.error()));
    const Subject expected = named == "20" ? a : named == "21" ? b : Subject{};
    QCOMPARE(filled->caption(Detail, "LblK"), expected.code);
    QCOMPARE(filled->caption(Detail, "LblNA"), expected.firstName);
    QCOMPARE(filled->caption(Detail, "LblG"), expected.group);
    QCOMPARE(filled->caption(Detail, "LblTA"), expected.date);
    QCOMPARE(filled->caption(Detail, "Label169"), QStringLiteral("کد:"));
}

void TestReports::logoOnlyWhenTicked()
{
    Case c = makeCase("persian");
    for (const QString page : {"profile", "style", "couple"}) {
        c.clinic.logoFlag = 1;
        QCOMPARE(fillPage(page, c, chartPicture())->picture(Detail, "Image4"), c.clinic.logo);
        // Unticked afterwards: a page built anew carries no logo.
        c.clinic.logoFlag = 0;
        QVERIFY(fillPage(page, c, chartPicture())->picture(Detail, "Image4").isNull());
    }
}

void TestReports::placementOnTheSheet()
{
    const QSizeF a4(A4WidthTwips, A4HeightTwips);
    struct Row {
        Layout layout;
        QPointF detail;
        double footerTop;
    };
    const Row rows[] = {{profileLayout(), QPointF(800, 543), A4HeightTwips - 540 - 1484},
                        {styleLayout(), QPointF(440, 440), A4HeightTwips - 440 - 1484},
                        {coupleLayout(), QPointF(300, 1000), A4HeightTwips - 540 - 1498}};
    for (const Row& r : rows) {
        const Placement p = placeSections(r.layout, a4);
        QCOMPARE(p.scale, 1.0); // each page fits the sheet as designed
        QCOMPARE(p.sectionOrigins[int(SectionRole::Detail)], r.detail);
        QCOMPARE(p.sectionOrigins[int(SectionRole::PageFooter)].y(), r.footerTop);
        QVERIFY(r.detail.y() + r.layout.section(SectionRole::Detail)->height <= r.footerTop);
        QVERIFY(r.detail.x() + r.layout.width + r.layout.margins.right() <= A4WidthTwips);
    }
    // A smaller sheet shrinks the page to fit.
    const Placement small = placeSections(profileLayout(), QSizeF(A4WidthTwips, 15840));
    QVERIFY(small.scale < 1.0);
    QVERIFY(small.sectionOrigins[int(SectionRole::PageFooter)].y() + 1484 * small.scale <= 15840);
}

void TestReports::textStaysInItsBox_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // lines shown
    QString ten;
    for (int i = 1; i <= 10; ++i)
        ten += QStringLiteral("سطر %1 گزارش اعتبار پاسخ ها\r\n").arg(i);
    QTest::newRow("validity, 10 lines") << "Section1" << "Label10" << ten << 10;
    QTest::newRow("address, 3 lines") << "Section3" << "Label11"
                                      << QStringLiteral("تهران، خيابان اول\r\nکوچه دوم\r\nپلاک ۱۲") << 3;
    QTest::newRow("contacts, 6 lines") << "Section3" << "Label14"
                                       << "021-5550\r\n0912-000\r\ninfo@example.org\r\n@aramesh\r\nwww.example.org\r\n"
                                          "Fax 021-5551\r\n"
                                       << 6;
    QTest::newRow("a long name set smaller") << "Section1" << "LblNA" << QStringLiteral("عبدالرحمن محمدحسين") << 1;
    QTest::newRow("a word wider than any box") << "Section1" << "LblS" << QString(60, QChar('W')) << 1;
    QTest::newRow("lone CR and LF break too") << "Section1" << "Label10" << "one\rtwo\nthree" << 3;
    QTest::newRow("an address of one long line wraps")
        << "Section3" << "Label11" << QStringLiteral("تهران خيابان انقلاب ").repeated(6) << -1;
}

void TestReports::textStaysInItsBox()
{
    QFETCH(QString, section);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, lines);
    ReportPage page(profileLayout());
    QVERIFY(page.setCaption(section, name, text).has_value());
    const Item& it = *page.layout().find(section, name);
    const SetText set = setLabelText(page.layout(), section, name);
    if (lines > 0)
        QCOMPARE(set.lines.size(), lines);
    else
        QVERIFY(set.lines.size() > 1);
    QVERIFY(set.pixelSize >= it.style.pointSize * 20 * 0.6 - 0.01);
    // Inside the room the page gives it (a value too long for its own box
    // takes room of its row), give or take a quarter point of a glyph's side
    // bearing (the drawing is clipped to the box besides).
    QVERIFY(set.box.height() == it.box.height() && set.box.width() >= it.box.width() - 200);
    const QRectF box = QRectF(set.box).adjusted(-5, -5, 5, 5);
    for (int i = 0; i < set.lines.size(); ++i) {
        const QRectF& r = set.lines[i];
        QVERIFY2(r.left() >= box.left() && r.right() <= box.right(), qPrintable(QString::number(i)));
        if (i > 0 || set.lines.size() > 1)
            QVERIFY2(r.bottom() <= box.bottom(), qPrintable(QString::number(i)));
    }
}

void TestReports::printedPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("kase");
    for (const char* page : {"profile", "style", "couple"})
        for (const char* kase : {"persian", "latin", "quote", "empty", "validity10", "address3"})
            QTest::newRow(QByteArray(page) + " " + kase) << page << kase;
}

void TestReports::printedPage()
{
    QFETCH(QString, page);
    QFETCH(QString, kase);
    const Case c = makeCase(kase);
    const Expected<ReportPage> filled = fillPage(page, c, chartPicture());
    QVERIFY2(filled, qPrintable(filled.error()));
    const QString stem = m_dir.filePath(page + "-" + kase);
    const QString pdf = stem + ".pdf";
    const Result written = writePdf(*filled, pdf);
    QVERIFY2(written, qPrintable(written.error()));
    // Kept for looking at under $TALVEX_SHOT.
    if (qEnvironmentVariableIsSet("TALVEX_SHOT")) {
        const QDir shots(qEnvironmentVariable("TALVEX_SHOT"));
        QFile::remove(shots.filePath("report-" + page + "-" + kase + ".pdf"));
        QVERIFY(QFile::copy(pdf, shots.filePath("report-" + page + "-" + kase + ".pdf")));
    }

    // One A4 page.
    const QString info = run("pdfinfo", {pdf});
    QVERIFY2(info.contains(QRegularExpression("Pages:\\s+1\\n")), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 84[12](\\.\\d+)? pts \\(A4\\)")), qPrintable(info));

    // Every font embedded; the footer's faces among them when it holds text.
    const QStringList fonts = run("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY(!fonts.isEmpty());
    for (const QString& row : fonts) {
        const QStringList cols = row.split(' ', Qt::SkipEmptyParts);
        QVERIFY2(cols.size() >= 6 && cols[cols.size() - 5] == "yes", qPrintable(row));
    }
    const QString fontNames = fonts.join('\n');
    QVERIFY2(fontNames.contains("Nazli-Bold"), qPrintable(fontNames));
    if (!c.clinic.address.isEmpty())
        QVERIFY2(fontNames.contains("Titr"), qPrintable(fontNames));
    if (!c.clinic.contacts.isEmpty())
        QVERIFY2(fontNames.contains("DejaVuSans-Bold"), qPrintable(fontNames));

    // Every fixed and filled text.
    const QString text = run("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    const QStringList missing = test::missingWords(text, printedTexts(*filled));
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ") + "\n---\n" + text));

    // The chart box holds the picture; the logo box is dark only with the
    // logo ticked and held.
    const QImage grey = readBack(pdf, stem);
    QVERIFY(!grey.isNull());
    QCOMPARE(grey.width(), qRound(A4WidthTwips / 1440 * ReadDpi));
    const Layout& l = filled->layout();
    QVERIFY(darkPixels(grey, onPaper(l, Detail, "Image2")) > 100);
    const bool logo = c.clinic.logoFlag != 0 && !c.clinic.logo.isNull();
    const int logoDark = darkPixels(grey, onPaper(l, Detail, "Image4"));
    QVERIFY2(logo ? logoDark > 100 : logoDark == 0, qPrintable(QString::number(logoDark)));
}

void TestReports::outlinesDrawTheSameLetters()
{
    // For a device that would lay text out again (the preview's recorded
    // picture) labels go as the outlines of their shaped letters: no font,
    // no text, the same ink.
    const Case c = makeCase("persian");
    const Expected<ReportPage> filled = FillProfileReport(c.snapshot, chartPicture(), c.clinic);
    QVERIFY(filled);
    const QString asText = m_dir.filePath("text.pdf");
    const QString asOutlines = m_dir.filePath("outlines.pdf");
    QVERIFY(writePdf(*filled, asText).has_value());
    {
        QPdfWriter writer(asOutlines);
        QVERIFY(printReport(*filled, writer, TextOutput::Outlines).has_value());
    }
    QCOMPARE(run("pdffonts", {asOutlines}).split('\n', Qt::SkipEmptyParts).size(), 2); // the heading alone
    QCOMPARE(run("pdftotext", {asOutlines, "-"}).trimmed(), QString());
    const QImage text = readBack(asText, m_dir.filePath("text"));
    const QImage outlines = readBack(asOutlines, m_dir.filePath("outlines"));
    for (const char* name : {"Label186", "Label185", "LblNA", "Label13"}) {
        const int a = darkPixels(text, onPaper(filled->layout(), Detail, name));
        const int b = darkPixels(outlines, onPaper(filled->layout(), Detail, name));
        // Small type rasterises a little apart as text and as outlines.
        QVERIFY2(a > 0 && qAbs(a - b) <= a * 3 / 10 + 2, qPrintable(QStringLiteral("%1: %2 / %3").arg(name).arg(a).arg(b)));
    }
    // Where strokes overlap, as at the joins of Persian letters, the outlines
    // stay filled: at 300 dpi no pixel inside a stroke of the text is left
    // near white.
    constexpr int Dpi = 300;
    const QImage fineText = readBack(asText, m_dir.filePath("text-fine"), Dpi);
    const QImage fineOutlines = readBack(asOutlines, m_dir.filePath("outlines-fine"), Dpi);
    QCOMPARE(fineOutlines.size(), fineText.size());
    for (const char* name : {"Label186", "Label185", "Label7", "Label50"}) {
        const QRectF twips = onPaper(filled->layout(), Detail, name);
        const QRect box(QPoint(qFloor(twips.left() * Dpi / 1440), qFloor(twips.top() * Dpi / 1440)),
                        QPoint(qCeil(twips.right() * Dpi / 1440), qCeil(twips.bottom() * Dpi / 1440)));
        // (Inside a stroke: the pixel and its four neighbours black, so
        // that the two prints' edges may stand a fraction of a pixel apart.)
        auto black = [&](int x, int y) { return qGray(fineText.pixel(x, y)) < 64; };
        int holes = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                holes += black(x, y) && black(x - 1, y) && black(x + 1, y) && black(x, y - 1) && black(x, y + 1)
                         && qGray(fineOutlines.pixel(x, y)) > 192;
        QVERIFY2(holes == 0, qPrintable(QStringLiteral("%1: %2 pixels").arg(name).arg(holes)));
    }
}

// A value too long for its box, even at the smallest size, shows where it
// was cut: the last line shown ends in "…". One that fits, whole or set
// smaller or wrapped, carries no mark.
void TestReports::cutValuesEndInAnEllipsis_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    QTest::addColumn<bool>("smaller"); // set below its full size
    // (Too long for its own box, a value takes room of its row first.)
    QTest::newRow("education of 44 characters") << "LblT" << QStringLiteral("کارشناسي ارشد روانشناسي باليني دانشگاه تهران") << false << true;
    QTest::newRow("a long Latin education") << "LblT" << QStringLiteral("Master of Science in Clinical Psychology") << false << true;
    QTest::newRow("an education longer than its row") << "LblT" << QStringLiteral("کارشناسي ارشد روانشناسي باليني دانشگاه تهران ").repeated(4) << true << true;
    QTest::newRow("a word wider than any box") << "LblS" << QString(60, QChar('W')) << true << true;
    QTest::newRow("two long names") << "LblNA" << QStringLiteral("عبدالرحمن محمدحسين") << false << true;
    QString thirty;
    for (int i = 1; i <= 30; ++i)
        thirty += QStringLiteral("سطر %1 گزارش اعتبار پاسخ ها\r\n").arg(i);
    QTest::newRow("validity, 30 lines") << "Label10" << thirty << true << true;
    QTest::newRow("a short education") << "LblT" << QStringLiteral("کارشناسي") << false << false;
    QTest::newRow("a name set smaller") << "LblNA" << QStringLiteral("عبدالرحمانيه ر") << false << true;
    QString ten;
    for (int i = 1; i <= 10; ++i)
        ten += QStringLiteral("سطر %1 گزارش اعتبار پاسخ ها\r\n").arg(i);
    QTest::newRow("validity, 10 lines") << "Label10" << ten << false << false;
}

// The letters and digits of a text, in a fixed order: pdftotext gives the
// letters of a right-to-left word one by one, in the order they stand.
QString lettersOf(const QString& text)
{
    QString out;
    for (const QChar c : test::foldForCompare(text))
        if (c.isLetterOrNumber())
            out += c;
    std::sort(out.begin(), out.end());
    return out;
}

void TestReports::cutValuesEndInAnEllipsis()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, cut);
    QFETCH(bool, smaller);
    ReportPage page(profileLayout());
    QVERIFY(page.setCaption(Detail, name, text).has_value());
    const QString pdf = m_dir.filePath(QStringLiteral("cut-%1.pdf").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(writePdf(page, pdf).has_value());
    if (qEnvironmentVariableIsSet("TALVEX_SHOT")) { // kept for looking at
        const QString shot = QDir(qEnvironmentVariable("TALVEX_SHOT")).filePath("report-" + QFileInfo(pdf).fileName());
        QFile::remove(shot);
        QVERIFY(QFile::copy(pdf, shot));
    }
    const SetText set = setLabelText(page.layout(), Detail, name);
    const QString printed = wordsIn(pageWords(pdf), onPaper(page.layout(), Detail, set.box));
    QVERIFY2(printed.contains(QChar(0x2026)) == cut, qPrintable(printed));
    // All the letters of the value, or, cut, fewer of them and no others.
    const QString have = lettersOf(printed);
    const QString want = lettersOf(text);
    if (cut) {
        QVERIFY2(!have.isEmpty() && have.size() < want.size(), qPrintable(printed));
        for (const QChar c : have)
            QVERIFY2(want.contains(c), qPrintable(printed));
    } else {
        QVERIFY2(have == want, qPrintable(printed));
    }
    // The lines stay in the room they were given.
    const Item& it = *page.layout().find(Detail, name);
    QCOMPARE(set.pixelSize < it.style.pointSize * 20, smaller);
    const QRectF box = QRectF(set.box).adjusted(-5, -5, 5, 5);
    for (const QRectF& r : set.lines)
        QVERIFY(r.left() >= box.left() && r.right() <= box.right());
}

// Latin values with neutral characters read on paper as they were typed,
// in a right-to-left label too.
void TestReports::latinValuesReadAsTyped()
{
    Case c = makeCase(QStringLiteral("persian"));
    c.snapshot.particulars.firstName = QStringLiteral("O'Neil \"Q\"");
    c.snapshot.particulars.lastName = QStringLiteral("\"Bright\"");
    c.clinic.name = QStringLiteral("Clinic \"Aram\" 'One'");
    c.clinic.address = QStringLiteral("Street 'A' \"B\"");
    const Expected<ReportPage> filled = FillProfileReport(c.snapshot, chartPicture(), c.clinic);
    QVERIFY(filled);
    const QString pdf = m_dir.filePath(QStringLiteral("typed.pdf"));
    QVERIFY(writePdf(*filled, pdf).has_value());
    const QList<PageWord> words = pageWords(pdf);
    const Layout& l = filled->layout();
    QCOMPARE(wordsIn(words, onPaper(l, Detail, "LblNA")), c.snapshot.particulars.firstName);
    QCOMPARE(wordsIn(words, onPaper(l, Detail, "LblNKH")), c.snapshot.particulars.lastName);
    QCOMPARE(wordsIn(words, onPaper(l, Detail, "Label185")), c.clinic.name);
    QCOMPARE(wordsIn(words, onPaper(l, Footer, "Label11")), c.clinic.address);
}

// The particulars as a reader sees them on paper: the captions of a page in
// one size, their own, a value never below 80 % of its caption's size (a
// 64-character name is cut with "…" instead) nor above it, and never
// touching a caption.
void TestReports::captionsShareOneSize_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    const QString long64 = QStringLiteral("Dr. Maximilian Alexander Rutherford-Montgomery Fitzgerald III abc").left(64);
    for (const char* page : {"profile", "style", "couple"}) {
        QTest::newRow(QByteArray(page) + " ordinary") << page << QString();
        QTest::newRow(QByteArray(page) + " 64 characters") << page << long64;
    }
}

void TestReports::captionsShareOneSize()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    Case c = makeCase(QStringLiteral("persian"));
    if (!name.isEmpty()) {
        QCOMPARE(name.size(), 64);
        c.snapshot.particulars.firstName = name;
        c.snapshot.particulars.lastName = name;
        c.snapshot.particulars.education = name;
    }
    const Expected<ReportPage> filled = fillPage(page, c, chartPicture());
    QVERIFY(filled);
    const Layout& l = filled->layout();
    const QString pdf = m_dir.filePath(QStringLiteral("captions-%1-%2.pdf").arg(page).arg(name.isEmpty() ? 0 : 64));
    QVERIFY(writePdf(*filled, pdf).has_value());
    if (qEnvironmentVariableIsSet("TALVEX_SHOT")) { // kept for looking at
        const QString shot = QDir(qEnvironmentVariable("TALVEX_SHOT")).filePath("report-" + QFileInfo(pdf).fileName());
        QFile::remove(shot);
        QVERIFY(QFile::copy(pdf, shot));
    }
    const QList<PageWord> words = pageWords(pdf);
    // The words of a label as printed (their boxes on the paper, points):
    // a word goes to the label of the particulars whose letters, as the page
    // sets them (a caption may reach into its value's box), hold its middle
    // deepest.
    const Section& particulars = *l.section(SectionRole::Detail);
    QHash<QString, QRectF> given;
    for (const Item& it : particulars.items)
        if (it.kind == ItemKind::Label && (!it.sizeGroup.isEmpty() || !it.captionName.isEmpty())) {
            QRectF letters;
            for (const QRectF& line : setLabelText(l, Detail, it.name).lines)
                letters |= line;
            // A glyph's side bearing may stand a little outside its line.
            given.insert(it.name, onPaper(l, Detail, letters.adjusted(-10, -10, 10, 10).toAlignedRect()));
        }
    auto owner = [&](const PageWord& w) {
        QString best;
        double depth = -1;
        for (const Item& it : particulars.items) {
            if (!given.contains(it.name))
                continue;
            const QRectF t = given.value(it.name);
            const QRectF box(t.topLeft() / 20, t.size() / 20);
            const QPointF m = w.box.center();
            if (!box.contains(m))
                continue;
            const double d = std::min({m.x() - box.left(), box.right() - m.x(), m.y() - box.top(), box.bottom() - m.y()});
            if (d > depth)
                depth = d, best = it.name;
        }
        return best;
    };
    auto printed = [&](const QString& label) {
        QList<PageWord> inside;
        for (const PageWord& w : words)
            if (owner(w) == label)
                inside << w;
        return inside;
    };

    const Section& detail = *l.section(SectionRole::Detail);
    double captionHeight = -1;
    for (const Item& it : detail.items) {
        if (it.kind != ItemKind::Label || it.sizeGroup.isEmpty())
            continue;
        // One size for every caption, as set and as printed.
        const SetText set = setLabelText(l, Detail, it.name);
        const QList<PageWord> caption = printed(it.name);
        QVERIFY2(!caption.isEmpty(), qPrintable(it.name));
        if (captionHeight < 0)
            captionHeight = caption.first().box.height();
        for (const PageWord& w : caption)
            QVERIFY2(qAbs(w.box.height() - captionHeight) < 0.05,
                     qPrintable(QStringLiteral("%1: %2 pt high, not %3").arg(it.name).arg(w.box.height()).arg(captionHeight)));
        QCOMPARE(set.pixelSize, setLabelText(l, Detail, QStringLiteral("Label183")).pixelSize);
        // Not shrunk to the narrowest caption's box: a caption reaches
        // toward its value instead, and reads at its own size.
        QVERIFY2(set.pixelSize >= it.style.pointSize * 20 - 0.01,
                 qPrintable(QStringLiteral("%1 at %2 pt, its own %3 pt").arg(it.name).arg(set.pixelSize / 20).arg(it.style.pointSize)));
    }
    for (const Item& it : detail.items) {
        if (it.kind != ItemKind::Label || it.captionName.isEmpty() || it.caption.trimmed().isEmpty())
            continue;
        const SetText value = setLabelText(l, Detail, it.name);
        const SetText caption = setLabelText(l, Detail, it.captionName);
        // No smaller than 80 % of the caption, set and printed, nor larger
        // than it.
        QVERIFY2(value.pixelSize >= caption.pixelSize * 0.8 - 0.01, qPrintable(it.name));
        QVERIFY2(value.pixelSize <= caption.pixelSize + 0.01, qPrintable(it.name));
        const QList<PageWord> valueWords = printed(it.name);
        QVERIFY2(!valueWords.isEmpty(), qPrintable(it.name));
        // (Printed heights compare in one face: the Persian words.)
        for (const PageWord& w : valueWords)
            if (std::any_of(w.text.begin(), w.text.end(), [](QChar ch) { return ch.unicode() >= 0x600 && ch.unicode() <= 0x6ff; }))
                QVERIFY2(w.box.height() >= captionHeight * 0.8 - 0.05,
                     qPrintable(QStringLiteral("%1: %2 pt high beside %3").arg(it.name).arg(w.box.height()).arg(captionHeight)));
        // Clear of every caption of its row, on paper.
        for (const Item& other : detail.items) {
            if (other.kind != ItemKind::Label || other.sizeGroup.isEmpty() || other.box.top() >= it.box.bottom()
                || it.box.top() >= other.box.bottom())
                continue;
            for (const PageWord& v : valueWords)
                for (const PageWord& cw : printed(other.name))
                    QVERIFY2(!v.box.adjusted(-0.5, 0, 0.5, 0).intersects(cw.box),
                             qPrintable(QStringLiteral("%1 \"%2\" touches %3 \"%4\"").arg(it.name, v.text, other.name, cw.text)));
        }
    }
    // Names too long for their boxes take the room of their row; what the
    // row cannot hold is cut with "…", not set tiny: each name is whole or
    // ends in the mark, and the row holds not both.
    if (!name.isEmpty()) {
        int cut = 0;
        for (const char* label : {"LblNA", "LblNKH"}) {
            QString printedName;
            for (const PageWord& w : printed(QString::fromLatin1(label)))
                printedName += w.text;
            const bool isCut = printedName.contains(QChar(0x2026));
            cut += isCut;
            QVERIFY2(isCut || printedName == QString(name).remove(u' '), qPrintable(printedName));
        }
        QVERIFY(cut >= 1);
    }
}

// The page with only the given labels inked ("section/name"): the others
// set all the same, in the same places, in no colour; no pictures.
ReportPage inkedOnly(const ReportPage& page, const QSet<QString>& labels)
{
    Layout layout = page.layout();
    for (Section& s : layout.sections)
        for (Item& it : s.items) {
            if (it.kind == ItemKind::Label && !labels.contains(s.name + u'/' + it.name))
                it.style.colour = Qt::transparent;
            if (it.kind == ItemKind::Image)
                it.picture = QImage();
        }
    return ReportPage(std::move(layout));
}

void TestReports::captionsStayInTheirCells_data()
{
    QTest::addColumn<QString>("page");
    for (const char* page : {"profile", "style", "couple"})
        QTest::newRow(page) << page;
}

// The pages as a reader sees them at 300 dpi. Every label's ink (what a print
// with that label inked holds, around it, beyond a print with no label
// inked, the rules and frames alone) stays on its own side of each rule,
// with white between its letters and the rule: judged by the letters'
// pixels, with their descenders, dots and marks, not by the words' boxes.
// The status tables' captions (facet and domain names, headings, status
// words) are whole between the rules of their cell, at their own size.
void TestReports::captionsStayInTheirCells()
{
    QFETCH(QString, page);
    constexpr int Dpi = 300;
    constexpr double PxPerTwip = Dpi / 1440.0;
    constexpr int Air = 4;    // pixels of white between letters and a rule, about a point
    constexpr int Tint = 224; // a pixel any darker holds ink
    const Case c = makeCase(QStringLiteral("persian"));
    const Expected<ReportPage> filled = fillPage(page, c, chartPicture());
    QVERIFY(filled);
    const Layout& l = filled->layout();
    const QString stem = m_dir.filePath(QStringLiteral("cells-") + page);
    QVERIFY(writePdf(*filled, stem + ".pdf").has_value());
    const bool keep = qEnvironmentVariableIsSet("TALVEX_SHOT"); // kept for looking at
    const QDir shots(qEnvironmentVariable("TALVEX_SHOT"));
    if (keep) {
        QFile::remove(shots.filePath("report-cells-" + page + ".pdf"));
        QVERIFY(QFile::copy(stem + ".pdf", shots.filePath("report-cells-" + page + ".pdf")));
    }

    // The table's captions whole in their designed cells: the words whose
    // middle lies in the label's box.
    const QList<PageWord> words = pageWords(stem + ".pdf");
    const Section& detail = *l.section(SectionRole::Detail);
    int inCells = 0;
    for (const Item& it : detail.items) {
        const bool inFrame = std::any_of(detail.items.begin(), detail.items.end(), [&](const Item& f) {
            return f.kind == ItemKind::Frame && f.box.contains(it.box.center());
        });
        if (it.kind != ItemKind::Label || it.caption.trimmed().isEmpty() || !inFrame)
            continue;
        ++inCells;
        const QRectF twips = onPaper(l, Detail, it.name);
        const QRectF designed(twips.topLeft() / 20, twips.size() / 20);
        QStringList texts;
        for (const PageWord& w : words)
            if (designed.contains(w.box.center()))
                texts << w.text;
        QVERIFY2(lettersOf(texts.join(u' ')) == lettersOf(it.caption), qPrintable(it.name + ": " + texts.join(u' ')));
        // At its own size: kept clear of the rules by where it stands in its
        // cell, not by being set smaller.
        const SetText set = setLabelText(l, Detail, it.name);
        QVERIFY2(set.pixelSize >= it.style.pointSize * 20 - 0.01,
                 qPrintable(QStringLiteral("%1 at %2 pt").arg(it.name).arg(set.pixelSize / 20)));
    }
    // The six headings with their six status headings, 30 facets and 5
    // domains with their status words.
    if (page == QLatin1String("profile"))
        QCOMPARE(inCells, 12 + 2 * 35);

    // The rules: the page with no label inked.
    QVERIFY(writePdf(inkedOnly(*filled, {}), stem + "-rules.pdf").has_value());
    const QImage bare = readBack(stem + "-rules.pdf", stem + "-rules", Dpi);
    QVERIFY(!bare.isNull());
    const QRect sheet = bare.rect();
    auto isRule = [&](const QPoint& p) { return qGray(bare.pixel(p)) < Tint; };

    // Each label is looked at in a window around its letters as set, with
    // room for what reaches past them; labels whose windows lie apart are
    // inked on one print.
    struct Probe {
        QString section, name, caption;
        QRect window;
        int print = 0;
    };
    QList<Probe> probes;
    QList<QList<QRect>> prints;
    for (const Section& s : l.sections)
        for (const Item& it : s.items) {
            if (it.kind != ItemKind::Label || it.caption.trimmed().isEmpty())
                continue;
            const SetText set = setLabelText(l, s.name, it.name);
            QRectF letters = QRectF(set.box);
            for (const QRectF& line : set.lines)
                letters |= line;
            const QRectF paper = onPaper(l, s.name, letters.adjusted(-400, -400, 400, 400).toAlignedRect());
            Probe probe{s.name, it.name, it.caption,
                        QRect(QPoint(qFloor(paper.left() * PxPerTwip), qFloor(paper.top() * PxPerTwip)),
                              QPoint(qCeil(paper.right() * PxPerTwip), qCeil(paper.bottom() * PxPerTwip)))
                            .intersected(sheet)};
            while (probe.print < prints.size()
                   && std::any_of(prints[probe.print].begin(), prints[probe.print].end(),
                                  [&](const QRect& other) { return other.intersects(probe.window); }))
                ++probe.print;
            if (probe.print == prints.size())
                prints.append(QList<QRect>());
            prints[probe.print] << probe.window;
            probes << probe;
        }
    QVERIFY(probes.size() > 10);

    QStringList clearances, touching;
    for (int print = 0; print < prints.size(); ++print) {
        QSet<QString> inked;
        for (const Probe& p : std::as_const(probes))
            if (p.print == print)
                inked << p.section + u'/' + p.name;
        const QString pdf = stem + QStringLiteral("-inked-%1.pdf").arg(print);
        QVERIFY(writePdf(inkedOnly(*filled, inked), pdf).has_value());
        const QImage grey = readBack(pdf, stem + "-inked", Dpi);
        QCOMPARE(grey.size(), bare.size());

        for (const Probe& probe : std::as_const(probes)) {
            if (probe.print != print)
                continue;
            const QRect& window = probe.window;
            // Ink: darker than the bare page, where the bare page is white
            // or, over a rule, clearly darker than the rule alone.
            QList<QPoint> ink;
            for (int y = window.top(); y <= window.bottom(); ++y)
                for (int x = window.left(); x <= window.right(); ++x) {
                    const int a = qGray(grey.pixel(x, y));
                    const int b = qGray(bare.pixel(x, y));
                    if (a < Tint && (b >= Tint || a < b - 64))
                        ink << QPoint(x, y);
                }
            const QString what = QStringLiteral("%1 %2.%3 \"%4\"").arg(page, probe.section, probe.name,
                                                                       probe.caption.left(40));
            QVERIFY2(!ink.isEmpty(), qPrintable(what + ": no ink"));

            // How far each pixel of the window stands from the nearest rule
            // (steps in any of eight directions), and the room each stands
            // in: the pixels reached from it without crossing a rule.
            const int w = window.width(), h = window.height();
            auto at = [&](const QPoint& p) { return (p.y() - window.top()) * w + (p.x() - window.left()); };
            QList<int> distance(w * h, -1), room(w * h, -1);
            QList<QPoint> queue;
            for (int y = window.top(); y <= window.bottom(); ++y)
                for (int x = window.left(); x <= window.right(); ++x)
                    if (isRule(QPoint(x, y)))
                        distance[at(QPoint(x, y))] = 0, queue << QPoint(x, y);
            for (qsizetype i = 0; i < queue.size(); ++i)
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint n = queue[i] + QPoint(dx, dy);
                        if (window.contains(n) && distance[at(n)] < 0)
                            distance[at(n)] = distance[at(queue[i])] + 1, queue << n;
                    }
            int rooms = 0;
            for (int y = window.top(); y <= window.bottom(); ++y)
                for (int x = window.left(); x <= window.right(); ++x) {
                    const QPoint p(x, y);
                    if (isRule(p) || room[at(p)] >= 0)
                        continue;
                    QList<QPoint> fill{p};
                    room[at(p)] = rooms;
                    for (qsizetype i = 0; i < fill.size(); ++i)
                        for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                            const QPoint n = fill[i] + d;
                            if (window.contains(n) && !isRule(n) && room[at(n)] < 0)
                                room[at(n)] = rooms, fill << n;
                        }
                    ++rooms;
                }
            // The white between the letters and the nearest rule (-1: ink
            // over a rule), and the ink standing in another room than most
            // of it (past a rule).
            int clearance = std::numeric_limits<int>::max();
            QHash<int, int> inkPerRoom;
            for (const QPoint& p : std::as_const(ink)) {
                if (distance[at(p)] >= 0)
                    clearance = std::min(clearance, distance[at(p)] - 1);
                ++inkPerRoom[room[at(p)]];
            }
            int most = 0;
            for (const int n : std::as_const(inkPerRoom))
                most = std::max(most, n);
            const int past = int(ink.size()) - most;
            const QString measured = clearance == std::numeric_limits<int>::max()
                                         ? QStringLiteral("no rule near")
                                         : QStringLiteral("%1 px from a rule").arg(clearance);
            clearances << what + ": " + measured + (past ? QStringLiteral(", %1 px past a rule").arg(past) : QString());
            if (clearance < Air || past > 0)
                touching << clearances.last();
        }
    }
    if (keep) {
        QFile out(shots.filePath("report-clearances-" + page + ".txt"));
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(clearances.join(u'\n').toUtf8() + '\n');
    }
    QVERIFY2(touching.isEmpty(), qPrintable(touching.join(u'\n')));
}

// A value too long for its own box takes the room its row leaves free before
// it is cut, the labels beyond it moved along the row; one too long for the
// whole row is cut with "…" and stays clear of its neighbours.
void TestReports::valuesTakeTheirRowsRoom_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    const QString mba = QStringLiteral("MBA 2010 & کارشناسی ارشد");
    const QString longLatin = QStringLiteral("Master of Science in Clinical Psychology and Counselling, University of "
                                             "Tehran, Faculty of Psychology and Educational Sciences, Department of "
                                             "Clinical Studies");
    QTest::newRow("profile education") << "profile" << "LblT" << mba << false;
    QTest::newRow("profile first name") << "profile" << "LblNA" << QStringLiteral("عبدالرحمن محمدحسين") << false;
    QTest::newRow("profile education too long for the row") << "profile" << "LblT" << longLatin << true;
    QTest::newRow("profile last name too long for the row") << "profile" << "LblNKH" << longLatin << true;
    QTest::newRow("style education") << "style" << "LblT" << mba << false;
    QTest::newRow("style education too long for the row") << "style" << "LblT" << longLatin << true;
    QTest::newRow("couple education") << "couple" << "LblT" << mba << false;
}

void TestReports::valuesTakeTheirRowsRoom()
{
    QFETCH(QString, page);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, cut);
    Case c = makeCase(QStringLiteral("persian"));
    Subject& s = c.snapshot.particulars;
    (name == "LblT" ? s.education : name == "LblNA" ? s.firstName : s.lastName) = text;
    const Expected<ReportPage> filled = fillPage(page, c, chartPicture());
    QVERIFY(filled);
    const Layout& l = filled->layout();
    const QString pdf = m_dir.filePath(QStringLiteral("room-%1.pdf").arg(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(writePdf(*filled, pdf).has_value());
    if (qEnvironmentVariableIsSet("TALVEX_SHOT")) { // kept for looking at
        const QString shot = QDir(qEnvironmentVariable("TALVEX_SHOT")).filePath("report-" + QFileInfo(pdf).fileName());
        QFile::remove(shot);
        QVERIFY(QFile::copy(pdf, shot));
    }

    // The words of the value's row on paper, and the section's span.
    const QRectF valueBox = onPaper(l, Detail, name);
    const QRectF section = onPaper(l, Detail, QRect(0, 0, l.width, 1));
    QList<PageWord> row;
    for (const PageWord& w : pageWords(pdf))
        if (w.box.center().y() * 20 > valueBox.top() && w.box.center().y() * 20 < valueBox.bottom())
            row << w;
    QString rowText;
    for (const PageWord& w : row)
        rowText += w.text + u' ';
    QVERIFY2(rowText.contains(QChar(0x2026)) == cut, qPrintable(rowText));
    // Every caption and value of the row whole, the long one too unless cut.
    QStringList whole;
    const Item& value = *l.find(Detail, name);
    for (const Item& it : l.section(SectionRole::Detail)->items)
        if (it.kind == ItemKind::Label && !it.caption.trimmed().isEmpty() && sameRowOnPage(it.box, value.box)
            && (it.name != name || !cut))
            whole << it.caption;
    // (pdftotext gives a right-to-left word letter by letter, in the order
    // they stand: the row is compared by its letters.)
    QString missing = lettersOf(whole.join(u' '));
    for (const QChar ch : lettersOf(rowText))
        if (const qsizetype at = missing.indexOf(ch); at >= 0)
            missing.remove(at, 1);
    QVERIFY2(missing.isEmpty(), qPrintable(missing + "\n---\n" + rowText));
    // The text set at no less than its least size, in the room it was given.
    const SetText set = setLabelText(l, Detail, name);
    QVERIFY(set.pixelSize >= setLabelText(l, Detail, value.captionName).pixelSize * 0.8 - 0.01);
    QRectF letters;
    for (const QRectF& r : set.lines) {
        QVERIFY(r.left() >= set.box.left() - 5 && r.right() <= set.box.left() + set.box.width() + 5);
        letters |= r;
    }
    // On paper: none of the value's words over a word of another label (the
    // value's words are those in the letters it was set in), none off the
    // section.
    const QRectF twips = onPaper(l, Detail, letters.adjusted(-10, -10, 10, 10).toAlignedRect());
    const QRectF mine(twips.topLeft() / 20, twips.size() / 20);
    for (const PageWord& a : row) {
        QVERIFY2(a.box.left() * 20 >= section.left() - 20 && a.box.right() * 20 <= section.right() + 20,
                 qPrintable(a.text));
        if (!mine.contains(a.box.center()))
            continue;
        for (const PageWord& b : row)
            QVERIFY2(mine.contains(b.box.center()) || !a.box.adjusted(0.3, 0.3, -0.3, -0.3).intersects(b.box),
                     qPrintable(QStringLiteral("\"%1\" over \"%2\"").arg(a.text, b.text)));
    }
}

QTEST_MAIN(TestReports)
#include "tst_reports.moc"

