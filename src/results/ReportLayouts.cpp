/*
 * Builds the three printed page designs as Layout values: the profile page, the style page and the
 * couple page. Small factories turn a name and a twip box into an Item of each kind. footer and
 * banded wrap each page's detail section with the shared footer and with empty header and footer
 * sections, in SectionRole order. Each layout function builds a fresh Layout on every call, so a
 * page made from it starts with the designed captions and null pictures. The fills look controls
 * up by the section names Section1 and Section3 and by the item names given here, so renaming
 * either makes the matching fill fail.
 */
#include "results/ReportLayout.h"

namespace talvex::results::report {

namespace {

// Ink for the captions and values of the particulars on all three pages.
const QColor kNavy(0, 0, 128);

// Unlike TextStyle's own default, bold is on here, so every label built through style or nazanin
// prints bold unless a caller passes false.
TextStyle style(const QString& family, double size, bool bold = true, QColor colour = Qt::black,
                Qt::LayoutDirection direction = Qt::RightToLeft)
{
    // Aggregate initialisation follows TextStyle's member order: family, pointSize, bold, colour,
    // direction. Reordering those fields would mix the values up without any error.
    return TextStyle{family, size, bold, colour, direction};
}

// The face used for the titles, the status tables and the validity block, at a given size: bold,
// black, right to left.
TextStyle nazanin(double size) { return style(QStringLiteral("B Nazanin"), size); }

// A plain label: sizeGroup and captionName stay empty, so it belongs to no size group and is tied
// to no caption.
Item label(const QString& name, const QString& caption, int left, int top, int width, int height, Align align,
           const TextStyle& textStyle)
{
    Item it;
    it.kind = ItemKind::Label;
    it.name = name;
    it.caption = caption;
    it.box = QRect(left, top, width, height);
    it.align = align;
    it.style = textStyle;
    return it;
}

// The captions of the particulars share one size on a page.
const QString CaptionGroup = QStringLiteral("particulars");

// A caption of a particular: a label in the shared size group, so all captions of one page print
// at one common size.
Item caption(const QString& name, const QString& text, int left, int top, int width, int height, Align align,
             const TextStyle& textStyle)
{
    Item it = label(name, text, left, top, width, height, align, textStyle);
    it.sizeGroup = CaptionGroup;
    return it;
}

// A particular's value, filled later, beside its caption.
Item value(const QString& name, const QString& captionName, int left, int top, int width, int height, Align align,
           const TextStyle& textStyle)
{
    // A value starts with an empty caption, which a fill replaces (LblK with the code, LblNA with
    // the first name, and so on). captionName ties it to its caption for the 80 % size floor and
    // the spacing rule. The value itself joins no size group.
    Item it = label(name, {}, left, top, width, height, align, textStyle);
    it.captionName = captionName;
    return it;
}

// An image box has only a name and a box. Its picture stays null until a fill calls setPicture;
// Image4 gets one only when the clinic's logo flag is set.
Item image(const QString& name, int left, int top, int width, int height)
{
    Item it;
    it.kind = ItemKind::Image;
    it.name = name;
    it.box = QRect(left, top, width, height);
    return it;
}

// A rule with a box height of 0, running from (left, top) to (left + width, top). Two such rules
// 38 twips apart make each double rule, such as Line3 at 1477 and Line4 at 1515 on the profile
// page.
Item line(const QString& name, int left, int top, int width)
{
    Item it;
    it.kind = ItemKind::Line;
    it.name = name;
    it.box = QRect(left, top, width, 0);
    return it;
}

// A rectangle outline. The profile page's status tables are drawn as frames side by side, one
// frame per column.
Item frame(const QString& name, int left, int top, int width, int height)
{
    Item it;
    it.kind = ItemKind::Frame;
    it.name = name;
    it.box = QRect(left, top, width, height);
    return it;
}

// The page footer all three pages share but for the width of its double
// rule: the clinic address at the right in Titr, the contact lines at the
// left in a Latin face, left to right.
Section footer(int height, int ruleWidth)
{
    // A single space, which Label11 and Label14 keep until clinicLines sets the clinic's address
    // and contact lines.
    const QString blank = QStringLiteral(" ");
    // The section must be named Section3, because the fills look up the address and contact labels
    // under that name. Line1 at 29 and Line2 at 67 form a double rule. Both labels start at 103
    // and end at 103 + 1343 = 1446, inside footer heights of 1484 and 1498. Label11 spans 5448 to
    // 10594 and Label14 spans 143 to 5369.
    return Section{QStringLiteral("Section3"), height,
                   {line(QStringLiteral("Line1"), 0, 29, ruleWidth), line(QStringLiteral("Line2"), 0, 67, ruleWidth),
                    label(QStringLiteral("Label11"), blank, 5448, 103, 5146, 1343, Align::Right,
                          style(QStringLiteral("B Titr"), 9.75)),
                    label(QStringLiteral("Label14"), blank, 143, 103, 5226, 1343, Align::Left,
                          style(QStringLiteral("Calibri"), 9.75, true, Qt::black, Qt::LeftToRight))}};
}

// Builds the five sections in SectionRole order: report header Section4 (height 0), page header
// Section2, the detail, the page footer, and report footer Section5 (height 0). Layout::section
// indexes by the role's number, so this order must stay. For example, PageFooter is 3, the fourth
// entry, which is the footer passed in.
Layout banded(const QString& name, int width, QMargins margins, int pageHeaderHeight, Section detail, Section pageFooter)
{
    Layout l;
    l.name = name;
    l.width = width;
    l.margins = margins;
    l.sections = {Section{QStringLiteral("Section4"), 0, {}}, Section{QStringLiteral("Section2"), pageHeaderHeight, {}},
                  std::move(detail), std::move(pageFooter), Section{QStringLiteral("Section5"), 0, {}}};
    return l;
}

// Built once and shared by the profile and style pages; the couple page writes its own title
// inline.
const QString& reportTitle()
{
    static const QString title = QStringLiteral("گزارش نتيجه پرسشنامه پنج عاملي تالوکس فرم بلند  Talvex");
    return title;
}

} // namespace

// The profile page DR2. Its 13610-twip detail holds, top to bottom: the header band closed by the
// double rule at 1477 and 1515, two rows of particulars, the chart Image2 (2376 to 7613), the
// status tables and the validity block. The last item, Label10, ends at 10359 + 3251 = 13610,
// exactly the detail's height.
Layout profileLayout()
{
    // Label185 holds the clinic's name once clinicLines runs.
    const QString blank = QStringLiteral(" ");
    // Shared by both rows of particulars. Row one, at 1612, holds code, group, first name, last
    // name, sex, age and marital status, with each value left of its caption (LblK 8746 to 9721
    // beside Label169 from 9766). Row two, at 1954 and 1946, holds education and the test date.
    // Label169's text is replaced by the user's term and a colon when the fill's head runs.
    const TextStyle particulars = style(QStringLiteral("B Nazanin"), 9.75, true, kNavy);
    // Each status table has a name column and, right of it, a status column. N, E, O and A sit on
    // the upper row from 7828; C and the five domains sit on the lower row from 9994. Rows are 304
    // twips apart (rules at 8127, 8431, up to 9647). Status labels LblN1 to LblC6 and LblN to LblC
    // are the names FillProfileReport fills. Captions take other names, such as LblA11, LblO0 and
    // LblAA, because lookup stops at the first match. The domain table has five rows, hence frames
    // 1856 tall and Line11 running under the C table alone.
    Section detail{QStringLiteral("Section1"), 13610, {
        // Header band: the logo at the top left, the clinic name across the
        // top, the title under it, a double rule closing the band.
        image(QStringLiteral("Image4"), 151, 56, 1516, 1342),
        image(QStringLiteral("Image1"), 192, 96, 10329, 1044),
        label(QStringLiteral("Label185"), blank, 420, 189, 10398, 416, Align::Centre, nazanin(15.75)),
        label(QStringLiteral("Label186"), reportTitle(), 2115, 690, 6750, 441, Align::Centre, nazanin(14.25)),
        line(QStringLiteral("Line3"), 0, 1477, 10765),
        line(QStringLiteral("Line4"), 0, 1515, 10765),
        // Particulars, two rows: each caption, its value to its left.
        caption("Label169", QStringLiteral("كد:"), 9766, 1612, 1003, 270, Align::Left, particulars),
        value("LblK", "Label169", 8746, 1612, 975, 270, Align::Right, particulars),
        caption("Label183", QStringLiteral("گروه:"), 8293, 1612, 395, 270, Align::Centre, particulars),
        value("LblG", "Label183", 7834, 1612, 405, 270, Align::Right, particulars),
        caption("Label171", QStringLiteral("نام:"), 7381, 1612, 395, 270, Align::Centre, particulars),
        value("LblNA", "Label171", 6428, 1612, 975, 270, Align::Right, particulars),
        caption("Label173", QStringLiteral("نام خانوادگي:"), 5367, 1612, 1003, 270, Align::Centre, particulars),
        value("LblNKH", "Label173", 4072, 1612, 1279, 270, Align::Right, particulars),
        caption("Label175", QStringLiteral("جنس:"), 3619, 1612, 471, 270, Align::Centre, particulars),
        value("LblJ", "Label175", 3160, 1612, 481, 270, Align::Right, particulars),
        caption("Label177", QStringLiteral("سن:"), 2707, 1612, 357, 270, Align::Centre, particulars),
        value("LblS", "Label177", 2312, 1612, 341, 270, Align::Right, particulars),
        caption("Label179", QStringLiteral("تاهل:"), 1821, 1612, 464, 270, Align::Centre, particulars),
        value("LblM", "Label179", 1260, 1612, 557, 270, Align::Right, particulars),
        caption("Label181", QStringLiteral("تحصيلات:"), 10003, 1954, 737, 270, Align::Centre, particulars),
        value("LblT", "Label181", 8670, 1954, 1355, 270, Align::Right, particulars),
        caption("Label187", QStringLiteral("تاريخ اجراي آزمون:"), 7229, 1946, 1347, 270, Align::Centre, particulars),
        value("LblTA", "Label187", 5869, 1946, 1350, 270, Align::Centre, particulars),
        // The captured chart.
        image(QStringLiteral("Image2"), 288, 2376, 10425, 5237),
        // Status tables: N, E, O, A on the upper row, C and the five domains
        // on the lower; a name column and, right of it, a status column.
        label("Label12", QStringLiteral("مقياس عصبيت"), 266, 7828, 1170, 300, Align::Right, nazanin(9.75)),
        label("Label91", QStringLiteral("وضعيت"), 1665, 7828, 1150, 270, Align::Centre, nazanin(9.75)),
        label("Label13", QStringLiteral("اضطراب N1"), 268, 8123, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblN1", {}, 1665, 8123, 1150, 270, Align::Centre, nazanin(8.25)),
        label("Label8", QStringLiteral("خشم-کينه N2"), 268, 8427, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblN2", {}, 1665, 8427, 1150, 270, Align::Centre, nazanin(8.25)),
        label("Label29", QStringLiteral("افسردگي N3"), 268, 8731, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblN3", {}, 1665, 8731, 1150, 270, Align::Centre, nazanin(8.25)),
        label("Label33", QStringLiteral("هشياري به خويشتن N4"), 110, 9073, 1430, 270, Align::Right, nazanin(8.25)),
        label("LblN4", {}, 1665, 9035, 1150, 270, Align::Centre, nazanin(8.25)),
        label("Label35", QStringLiteral("تکانشوري N5"), 268, 9339, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblN5", {}, 1665, 9339, 1150, 270, Align::Centre, nazanin(8.25)),
        label("Label38", QStringLiteral("آسيب پذيري N6"), 268, 9643, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblN6", {}, 1665, 9643, 1150, 270, Align::Centre, nazanin(8.25)),
        label("Label1", QStringLiteral("مقياس برونگرايي"), 2964, 7828, 1202, 300, Align::Right, nazanin(9.75)),
        label("Label17", QStringLiteral("وضعيت"), 4287, 7828, 1188, 270, Align::Centre, nazanin(9.75)),
        label("Label2", QStringLiteral("صميميت E1"), 2966, 8123, 1202, 270, Align::Right, nazanin(9.75)),
        label("LblE1", {}, 4287, 8123, 1188, 270, Align::Centre, nazanin(8.25)),
        label("Label3", QStringLiteral("جمع گرايي E2"), 2966, 8427, 1202, 270, Align::Right, nazanin(9.75)),
        label("LblE2", {}, 4287, 8427, 1188, 270, Align::Centre, nazanin(8.25)),
        label("Label4", QStringLiteral("قاطعيت E3"), 2966, 8731, 1202, 270, Align::Right, nazanin(9.75)),
        label("LblE3", {}, 4287, 8731, 1188, 270, Align::Centre, nazanin(8.25)),
        label("Label5", QStringLiteral("جنب و جوش E4"), 2928, 9035, 1240, 270, Align::Right, nazanin(9.75)),
        label("LblE4", {}, 4287, 9035, 1188, 270, Align::Centre, nazanin(8.25)),
        label("Label6", QStringLiteral("هيجان خواهي E5"), 2890, 9339, 1354, 270, Align::Right, nazanin(9.75)),
        label("LblE5", {}, 4287, 9339, 1188, 270, Align::Centre, nazanin(8.25)),
        label("Label7", QStringLiteral("هيجانهاي مثبت E6"), 2852, 9643, 1430, 270, Align::Right, nazanin(9.75)),
        label("LblE6", {}, 4287, 9643, 1188, 270, Align::Centre, nazanin(8.25)),
        label("Label18", QStringLiteral("مقياس باز بودن"), 5510, 7828, 1202, 300, Align::Right, nazanin(9.75)),
        label("Label32", QStringLiteral("وضعيت"), 6795, 7828, 1226, 270, Align::Centre, nazanin(9.75)),
        label("Label19", QStringLiteral("تخيل O1"), 5512, 8123, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblO1", {}, 6795, 8123, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label20", QStringLiteral("زيبايي شناسي O2"), 5512, 8427, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblO2", {}, 6795, 8427, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label21", QStringLiteral("عواطف O3"), 5512, 8731, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblO3", {}, 6795, 8731, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label22", QStringLiteral("كنشها O4"), 5512, 9035, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblO4", {}, 6795, 9035, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label23", QStringLiteral("ديدگاه ها O5"), 5512, 9339, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblO5", {}, 6795, 9339, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label24", QStringLiteral("ارزش ها O6"), 5512, 9643, 1202, 270, Align::Right, nazanin(8.25)),
        label("LblO6", {}, 6795, 9643, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label34", QStringLiteral("مقياس توافق"), 8094, 7828, 1202, 300, Align::Right, nazanin(9.75)),
        label("Label49", QStringLiteral("وضعيت"), 9379, 7828, 1302, 270, Align::Centre, nazanin(9.75)),
        label("LblA11", QStringLiteral("اعتماد A1"), 8096, 8123, 1202, 270, Align::Right, nazanin(9)),
        label("LblA1", {}, 9379, 8123, 1302, 270, Align::Centre, nazanin(8.25)),
        label("Label37", QStringLiteral("سادگي A2"), 8096, 8427, 1202, 270, Align::Right, nazanin(9)),
        label("LblA2", {}, 9379, 8427, 1302, 270, Align::Centre, nazanin(8.25)),
        label("Label39", QStringLiteral("نوعدوستي A3"), 8096, 8731, 1202, 270, Align::Right, nazanin(9)),
        label("LblA3", {}, 9379, 8769, 1302, 270, Align::Centre, nazanin(8.25)),
        label("Label40", QStringLiteral("تبعيت A4"), 8096, 9035, 1202, 270, Align::Right, nazanin(9)),
        label("LblA4", {}, 9379, 9035, 1302, 270, Align::Centre, nazanin(8.25)),
        label("Label41", QStringLiteral("تواضع A5"), 8096, 9339, 1202, 270, Align::Right, nazanin(9)),
        label("LblA5", {}, 9379, 9339, 1302, 270, Align::Centre, nazanin(8.25)),
        label("Label42", QStringLiteral("نرمش A6"), 8096, 9643, 1202, 270, Align::Right, nazanin(9)),
        label("LblA6", {}, 9379, 9643, 1302, 270, Align::Centre, nazanin(8.25)),
        label("Label50", QStringLiteral("مقياس وجداني بودن"), 189, 9994, 1469, 300, Align::Right, nazanin(9.75)),
        label("Label63", QStringLiteral("وضعيت"), 1779, 9994, 1226, 270, Align::Centre, nazanin(9.75)),
        label("Label51", QStringLiteral("شايستگي C1"), 382, 10289, 1278, 270, Align::Right, nazanin(8.25)),
        label("LblC1", {}, 1779, 10289, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label52", QStringLiteral("نظم C2"), 382, 10593, 1278, 270, Align::Right, nazanin(8.25)),
        label("LblC2", {}, 1779, 10593, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label53", QStringLiteral("وظيفه شناسي C3"), 382, 10897, 1278, 270, Align::Right, nazanin(8.25)),
        label("LblC3", {}, 1779, 10859, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label54", QStringLiteral("تلاش براي موفقيت C4"), 154, 11201, 1544, 270, Align::Right, nazanin(8.25)),
        label("LblC4", {}, 1779, 11201, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label55", QStringLiteral("نظم دروني C5"), 382, 11505, 1278, 270, Align::Right, nazanin(8.25)),
        label("LblC5", {}, 1779, 11505, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label56", QStringLiteral("انعطاف ناپذيري C6"), 382, 11809, 1278, 270, Align::Right, nazanin(8.25)),
        label("LblC6", {}, 1779, 11809, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label64", QStringLiteral("پنج عامل اصلي"), 3078, 9994, 1278, 300, Align::Right, nazanin(9.75)),
        label("Label77", QStringLiteral("وضعيت"), 4439, 9994, 1226, 270, Align::Centre, nazanin(9.75)),
        label("Label65", QStringLiteral("بي ثباتي هيجاني N"), 3080, 10289, 1278, 270, Align::Right, nazanin(9)),
        label("LblN", {}, 4439, 10289, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label66", QStringLiteral("برونگرايي E"), 3080, 10593, 1278, 270, Align::Right, nazanin(9)),
        label("LblE", {}, 4439, 10593, 1226, 270, Align::Centre, nazanin(8.25)),
        label("LblO0", QStringLiteral("باز بودن O"), 3080, 10897, 1278, 270, Align::Right, nazanin(9)),
        label("LblO", {}, 4439, 10859, 1226, 270, Align::Centre, nazanin(8.25)),
        label("LblAA", QStringLiteral("توافق A"), 3080, 11163, 1278, 270, Align::Right, nazanin(9)),
        label("LblA", {}, 4439, 11201, 1226, 270, Align::Centre, nazanin(8.25)),
        label("Label70", QStringLiteral("وجداني بودن C"), 3080, 11505, 1278, 270, Align::Right, nazanin(9)),
        label("LblC", {}, 4439, 11505, 1226, 270, Align::Centre, nazanin(8.25)),
        frame("Shape1", 150, 7781, 1513, 2160),
        frame("Shape3", 1632, 7781, 1247, 2160),
        frame("Shape2", 2886, 7781, 1390, 2160),
        frame("Shape4", 4254, 7781, 1238, 2160),
        frame("Shape6", 5470, 7781, 1314, 2160),
        frame("Shape5", 6762, 7781, 1314, 2160),
        frame("Shape8", 8054, 7781, 1314, 2160),
        frame("Shape7", 9346, 7781, 1352, 2160),
        frame("Shape10", 151, 9947, 1617, 2160),
        frame("Shape9", 1746, 9947, 1314, 2160),
        frame("Shape12", 3038, 9947, 1390, 1856),
        frame("Shape11", 4406, 9947, 1276, 1856),
        line("Line5", 152, 8127, 10537),
        line("Line12", 152, 8431, 10537),
        line("Line13", 152, 8735, 10537),
        line("Line14", 152, 9039, 10537),
        line("Line15", 152, 9343, 10537),
        line("Line16", 152, 9647, 10537),
        line("Line6", 152, 10293, 5521),
        line("Line7", 152, 10597, 5521),
        line("Line8", 152, 10901, 5521),
        line("Line9", 152, 11167, 5521),
        line("Line10", 152, 11509, 5521),
        line("Line11", 190, 11813, 2861),
        label("Label9", QStringLiteral("اعتبار :"), 9373, 9978, 1200, 346, Align::Right, nazanin(11.25)),
        label("Label10", {}, 5765, 10359, 4914, 3251, Align::Right, nazanin(9.75)),
    }};
    // The width is 10818, and Label185's right edge, 420 + 10398 = 10818, meets it exactly.
    // Margins are 800 left, 540 top, 40 right and 540 bottom. The page header is 3 twips, and the
    // footer is 1484 tall with a rule 10803 wide.
    return banded(QStringLiteral("DR2"), 10818, QMargins(800, 540, 40, 540), 3, std::move(detail), footer(1484, 10803));
}

// The style page DR1: a header band whose double rule sits at 1131 and 1169, one row of
// particulars with no date (FillStyleReport sets none), and the captured style page Image2 from
// 1798 to 1798 + 6816 = 8614, inside a detail 11206 tall.
Layout styleLayout()
{
    const QString blank = QStringLiteral(" ");
    // A different face from the other pages, at 9 points, still bold and navy.
    const TextStyle particulars = style(QStringLiteral("Arial"), 9, true, kNavy);
    // The single row runs right to left from Label169 (9800 to 10917) down to LblT (40 to 1395),
    // across nearly the whole width of 10997.
    Section detail{QStringLiteral("Section1"), 11206, {
        image(QStringLiteral("Image4"), 150, 18, 1251, 1040),
        label(QStringLiteral("Label185"), blank, 458, 151, 10398, 416, Align::Centre, nazanin(15.75)),
        label(QStringLiteral("Label186"), reportTitle(), 2153, 652, 6750, 441, Align::Centre, nazanin(14.25)),
        line(QStringLiteral("Line3"), 0, 1131, 10959),
        line(QStringLiteral("Line4"), 0, 1169, 10959),
        // One row of particulars.
        caption("Label169", QStringLiteral("كد:"), 9800, 1358, 1117, 270, Align::Left, particulars),
        value("LblK", "Label169", 9274, 1358, 519, 270, Align::Right, particulars),
        caption("Label183", QStringLiteral("گروه:"), 8859, 1358, 395, 270, Align::Centre, particulars),
        value("LblG", "Label183", 8248, 1358, 595, 270, Align::Right, particulars),
        caption("Label171", QStringLiteral("نام:"), 7833, 1358, 395, 270, Align::Centre, particulars),
        value("LblNA", "Label171", 6956, 1358, 861, 270, Align::Right, particulars),
        caption("Label173", QStringLiteral("نام خانوادگي:"), 6047, 1358, 889, 270, Align::Centre, particulars),
        value("LblNKH", "Label173", 4942, 1358, 1089, 270, Align::Right, particulars),
        caption("Label175", QStringLiteral("جنس:"), 4565, 1358, 357, 270, Align::Centre, particulars),
        value("LblJ", "Label175", 3954, 1358, 595, 270, Align::Right, particulars),
        caption("Label177", QStringLiteral("سن:"), 3577, 1358, 357, 270, Align::Centre, particulars),
        value("LblS", "Label177", 3182, 1358, 341, 270, Align::Right, particulars),
        caption("Label179", QStringLiteral("تاهل:"), 2691, 1358, 464, 270, Align::Centre, particulars),
        value("LblM", "Label179", 2130, 1358, 557, 270, Align::Right, particulars),
        caption("Label181", QStringLiteral("تحصيلات:"), 1373, 1358, 737, 270, Align::Centre, particulars),
        value("LblT", "Label181", 40, 1358, 1355, 270, Align::Right, particulars),
        // The captured style page.
        image(QStringLiteral("Image2"), 266, 1798, 10425, 6816),
    }};
    // Margins are 440 twips all round and the page header has no height. The footer is 1484 tall
    // with a rule 10959 wide, as wide as the header's double rule.
    return banded(QStringLiteral("DR1"), 10997, QMargins(440, 440, 440, 440), 0, std::move(detail), footer(1484, 10959));
}

// The couple page DR3: one subject's particulars, chosen by the fill, then the test date on a
// second row and the couple chart. Its title is its own text, at 12 points, in a taller box than
// the other pages' title.
Layout coupleLayout()
{
    const QString blank = QStringLiteral(" ");
    // Label169's caption is centred here, where the profile and style pages align it left.
    const TextStyle particulars = style(QStringLiteral("B Nazanin"), 9, true, kNavy);
    // Image2 starts at 2480 and is 5085 tall, so it ends at 7565, the section's bottom. Label185
    // starts at 1708, just right of the logo box, which ends at 99 + 1516 = 1615.
    Section detail{QStringLiteral("Section1"), 7565, {
        image(QStringLiteral("Image4"), 99, 56, 1516, 1342),
        label(QStringLiteral("Label185"), blank, 1708, 125, 9202, 624, Align::Centre, nazanin(15.75)),
        label(QStringLiteral("Label186"), QStringLiteral("گزارش نتيجه زوجي پرسشنامه پنج عاملي تالوکس فرم بلند  Talvex"), 2268, 825, 6750, 643, Align::Centre, nazanin(12)),
        line(QStringLiteral("Line3"), 0, 1485, 10959),
        line(QStringLiteral("Line4"), 0, 1523, 10959),
        // Particulars of one subject, then the date on a second row.
        caption("Label169", QStringLiteral("كد:"), 9918, 1670, 943, 270, Align::Centre, particulars),
        value("LblK", "Label169", 9392, 1670, 503, 270, Align::Right, particulars),
        caption("Label183", QStringLiteral("گروه:"), 8977, 1670, 403, 270, Align::Centre, particulars),
        value("LblG", "Label183", 8366, 1670, 602, 270, Align::Right, particulars),
        caption("Label171", QStringLiteral("نام:"), 7951, 1670, 398, 270, Align::Centre, particulars),
        value("LblNA", "Label171", 7074, 1670, 863, 270, Align::Right, particulars),
        caption("Label173", QStringLiteral("نام خانوادگي:"), 6165, 1670, 896, 270, Align::Centre, particulars),
        value("LblNKH", "Label173", 5060, 1670, 1073, 270, Align::Right, particulars),
        caption("Label175", QStringLiteral("جنس:"), 4475, 1670, 524, 270, Align::Centre, particulars),
        value("LblJ", "Label175", 4072, 1670, 410, 270, Align::Right, particulars),
        caption("Label177", QStringLiteral("سن:"), 3695, 1670, 377, 270, Align::Centre, particulars),
        value("LblS", "Label177", 3300, 1670, 359, 270, Align::Right, particulars),
        caption("Label179", QStringLiteral("تاهل:"), 2809, 1670, 438, 270, Align::Centre, particulars),
        value("LblM", "Label179", 2248, 1670, 535, 270, Align::Right, particulars),
        caption("Label181", QStringLiteral("تحصيلات:"), 1491, 1670, 725, 270, Align::Centre, particulars),
        value("LblT", "Label181", 158, 1670, 1337, 270, Align::Right, particulars),
        caption("Label187", QStringLiteral("تاريخ اجراي آزمون:"), 9433, 1996, 1347, 270, Align::Centre, particulars),
        value("LblTA", "Label187", 8111, 1996, 1350, 270, Align::Centre, particulars),
        // The captured couple chart, down to the bottom of the section.
        image(QStringLiteral("Image2"), 432, 2480, 10425, 5085),
    }};
    // The top margin is 1000 rather than the profile's 540, and the footer is 1498 tall instead of
    // 1484.
    return banded(QStringLiteral("DR3"), 10965, QMargins(300, 1000, 40, 540), 0, std::move(detail), footer(1498, 10959));
}

} // namespace talvex::results::report
