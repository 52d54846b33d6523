// Writes the blank answer workbook (.xlsx) that the import window offers:
// one sheet carrying the template's marks, item numbers in column A and the
// answer cells C2..C242 left empty for the subject's answers.
#include "base/OoxmlPackage.h"
#include "capture/ExcelImport.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>

using talvex::Expected;

namespace {

// The workbook's answer scale, with the captions of the on-screen test.
const std::pair<int, const char*> Scale[] = {
    {1, "كاملاً موافق"},
    {2, "موافق"},
    {3, "نظري ندارم"},
    {4, "مخالف"},
    {5, "كاملاً مخالف"},
};

// Cell text and the sheet name pass through here, so characters such as <, & and quotes become
// entities and cannot break the XML they are placed in.
QString escaped(const QString& s) { return s.toHtmlEscaped(); }

// Writes the text inside the cell itself (inlineStr), so the package needs no shared-strings part;
// xml:space="preserve" keeps leading and trailing spaces of the text.
QString inlineCell(const QString& ref, const QString& text)
{
    return QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>").arg(ref, escaped(text));
}

// With no t attribute the value is read as a number, so item numbers and scale values stay numeric
// in the sheet.
QString numberCell(const QString& ref, int n) { return QStringLiteral("<c r=\"%1\"><v>%2</v></c>").arg(ref).arg(n); }

QByteArray sheetXml()
{
    using namespace talvex::excelimport;
    QString rows;
    // Row 1 holds the headers, and each later row r holds item r - 1 in column A (row 2 is item
    // 1). The answer column C is never written, so it stays empty for the subject.
    for (int r = 1; r <= LastItem + 1; ++r) {
        QString cells;
        if (r == 1) {
            cells += inlineCell(QStringLiteral("A1"), QStringLiteral("Item"));
            cells += inlineCell(QStringLiteral("C1"), QStringLiteral("Answer (1-5)"));
        } else {
            cells += numberCell(QStringLiteral("A%1").arg(r), r - 1);
        }
        // Rows 1 to 5 also carry the answer scale as a legend: the value in E and its caption in
        // F. Row r takes Scale[r - 1], so the five entries fill exactly these five rows.
        if (r >= 1 && r <= 5) {
            cells += numberCell(QStringLiteral("E%1").arg(r), Scale[r - 1].first);
            cells += inlineCell(QStringLiteral("F%1").arg(r), QString::fromUtf8(Scale[r - 1].second));
        }
        // The template's mark comes from the import code's own MarkerCell and MarkerText, so the
        // generated workbook carries the same mark the import reads.
        if (r == 3)
            cells += inlineCell(MarkerCell, MarkerText);
        rows += QStringLiteral("<row r=\"%1\">%2</row>").arg(r).arg(cells);
    }
    // Widens column F, where the scale captions are written.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
               "<cols><col min=\"6\" max=\"6\" width=\"18\" customWidth=\"1\"/></cols>"
               "<sheetData>%1</sheetData></worksheet>")
        .arg(rows)
        .toUtf8();
}

QByteArray workbookXml()
{
    // The single sheet is named after MarkerSheet and linked through rId1, which WorkbookRels
    // resolves to worksheets/sheet1.xml.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<sheets><sheet name=\"%1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")
        .arg(escaped(talvex::excelimport::MarkerSheet))
        .toUtf8();
}

// The two Override part names must match the paths given to buildPackage in main; the rels and xml
// parts take the defaults.
const char* const ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";

// The package root points to xl/workbook.xml as the main document.
const char* const PackageRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

const char* const WorkbookRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for a wrong argument count, 1 when building or writing fails, 0 on success.
    if (argc != 2) {
        std::fprintf(stderr, "usage: gen_template <out.xlsx>\n");
        return 2;
    }
    // Each part's path must agree with ContentTypes and with the Target values in PackageRels and
    // WorkbookRels.
    const Expected<QByteArray> package = talvex::buildPackage({
        {QStringLiteral("[Content_Types].xml"), QByteArray(ContentTypes)},
        {QStringLiteral("_rels/.rels"), QByteArray(PackageRels)},
        {QStringLiteral("xl/workbook.xml"), workbookXml()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), QByteArray(WorkbookRels)},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml()},
    });
    if (!package) {
        std::fprintf(stderr, "gen_template: cannot build the workbook: %s\n", qPrintable(package.error()));
        return 1;
    }
    // Runs only after the package was built; any error goes to stderr together with the output
    // path.
    const talvex::Result written = talvex::writeFileAtomically(QString::fromLocal8Bit(argv[1]), *package);
    if (!written) {
        std::fprintf(stderr, "gen_template: cannot write %s: %s\n", argv[1], qPrintable(written.error()));
        return 1;
    }
    return 0;
}
