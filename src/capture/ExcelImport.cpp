/*
 * Imports answers from the shipped .xlsx template. readTemplateCells loads only the marker cell
 * and the answer cells C2..C242 of the marker sheet. checkTemplateCells confirms the marker text
 * and recodes each cell through recodeCell, and importWorkbook chains the two. Recoding is
 * all-or-nothing: one cell off the 1..5 scale, or a formula with no cached value, refuses the
 * whole workbook, listing every offending cell in row order.
 */
#include "capture/ExcelImport.h"

#include "base/Keying.h"
#include "base/TextRules.h"
#include "capture/Workbook.h"

#include <algorithm>

namespace talvex::excelimport {

// Item i sits in row i + 1, so item 1 is C2 and item 241 is C242.
QString cellOfItem(int item) { return QStringLiteral("C%1").arg(item + 1); }

std::optional<QString> recodeCell(int item, const QString& cellText)
{
    if (item < FirstItem || item > LastItem)
        return std::nullopt;
    // A workbook filled in on a Persian keyboard holds its answers as text
    // cells of Persian (or Arabic-Indic) digits, often with a blank typed
    // beside them: they are the same answers as 0..9.
    const QString value = typedNumber(cellText);
    // Empty or "0" is a valid "no answer", returned as an empty code, not as nullopt.
    if (value.isEmpty() || value == u"0")
        return QString();
    // The workbook's scale: 1 strongly agree .. 5 strongly disagree, so the
    // response is 5 minus the cell, keyed like every other capture.
    if (value.size() != 1 || value.at(0) < u'1' || value.at(0) > u'5')
        return std::nullopt;
    // For example, Arabic-Indic "٣" reads as "3", so x = 3 and the response given to keyResponse
    // is 5 - 3 = 2.
    const int x = value.at(0).unicode() - u'0';
    return keying::keyResponse(item, 5 - x);
}

// Checks every cell instead of stopping at the first bad one, so the failure lists them all.
Expected<ItemTexts, QStringList> RecodeExcelAnswers(const ItemTexts& cells)
{
    ItemTexts out{};
    QStringList bad;
    for (int i = FirstItem; i <= LastItem; ++i) {
        if (const std::optional<QString> code = recodeCell(i, cells[i]))
            out[i] = *code;
        else
            bad << cellOfItem(i);
    }
    if (!bad.isEmpty())
        return unexpected(bad);
    return out;
}

Expected<TemplateCells> readTemplateCells(const QString& path)
{
    // Only the marker cell and the answer cells are kept of the sheets.
    int markerColumn = 0, markerRow = 0;
    parseCellReference(MarkerCell, &markerColumn, &markerRow);
    // Whatever is read further down must pass this filter, which limits what Workbook::open keeps
    // of the sheets.
    const auto keep = [markerColumn, markerRow](int column, int row) {
        return (column == 2 && row >= FirstItem && row <= LastItem) || (column == markerColumn && row == markerRow);
    };
    const Expected<std::unique_ptr<Workbook>> wb = Workbook::open(path, keep);
    if (!wb)
        return failure(wb.error());
    Workbook& book = **wb;
    TemplateCells read;
    // A missing sheet is not a failure here. checkTemplateCells turns it into NotTemplate.
    read.hasMarkerSheet = book.hasSheet(MarkerSheet);
    if (!read.hasMarkerSheet)
        return read;
    const Expected<QString> marker = book.cellText(MarkerSheet, MarkerCell);
    if (!marker)
        return failure(marker.error());
    read.marker = *marker;
    if (read.marker != MarkerText)
        return read; // not the template: its answers are never looked at
    for (int i = FirstItem; i <= LastItem; ++i) {
        const Expected<CellValue> cell = book.cell(MarkerSheet, cellOfItem(i));
        if (!cell)
            return failure(cell.error());
        read.cells[i] = cell->text;
        // Its text is still stored. checkTemplateCells refuses the cell regardless of that text.
        if (cell->formulaWithoutValue)
            read.formulasWithoutValue << i;
    }
    return read;
}

Expected<ItemTexts, ImportError> checkTemplateCells(const TemplateCells& read)
{
    const auto refuse = [](ImportError::Status status, const QString& reason, const QStringList& cells = {}) {
        return unexpected(ImportError{status, reason, cells});
    };
    if (!read.hasMarkerSheet)
        return refuse(ImportError::NotTemplate, QStringLiteral("the workbook has no sheet named %1").arg(MarkerSheet));
    if (read.marker != MarkerText)
        return refuse(ImportError::NotTemplate, QStringLiteral("cell %1 does not hold the template's mark").arg(MarkerCell));
    QStringList uncomputed;
    for (const int item : read.formulasWithoutValue)
        if (item >= FirstItem && item <= LastItem)
            uncomputed << cellOfItem(item);
    const Expected<ItemTexts, QStringList> codes = RecodeExcelAnswers(read.cells);
    // Cells with uncomputed formulas are added to the off-scale ones, without duplicates.
    QStringList bad = codes ? QStringList() : codes.error();
    for (const QString& cell : uncomputed)
        if (!bad.contains(cell))
            bad << cell;
    if (!bad.isEmpty()) {
        // Sorts by the number after "C", so C9 precedes C10; a text sort would put C10 first.
        std::sort(bad.begin(), bad.end(), [](const QString& a, const QString& b) {
            return a.mid(1).toInt() < b.mid(1).toInt();
        });
        return refuse(ImportError::BadCells,
                      uncomputed.isEmpty()
                          ? QStringLiteral("cells outside the answer scale: %1").arg(bad.join(QStringLiteral(", ")))
                          : QStringLiteral("cells outside the answer scale or formulas without a value: %1")
                                .arg(bad.join(QStringLiteral(", "))),
                      bad);
    }
    return *codes;
}

// A workbook that cannot be read becomes Unreadable. Every other refusal comes from
// checkTemplateCells.
Expected<ItemTexts, ImportError> importWorkbook(const QString& path)
{
    const Expected<TemplateCells> read = readTemplateCells(path);
    if (!read)
        return unexpected(ImportError{ImportError::Unreadable, read.error(), {}});
    return checkTemplateCells(*read);
}

} // namespace talvex::excelimport
