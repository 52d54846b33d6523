#include "capture/ExcelImport.h"

#include "base/Keying.h"
#include "capture/Workbook.h"

namespace talvex::excelimport {

QString cellOfItem(int item) { return QStringLiteral("C%1").arg(item + 1); }

bool recodeCell(int item, const QString& cellText, QString* code)
{
    if (item < FirstItem || item > LastItem)
        return false;
    if (cellText.isEmpty() || cellText == u"0") {
        code->clear();
        return true;
    }
    // The workbook's scale: 1 strongly agree .. 5 strongly disagree, so the
    // response is 5 minus the cell, keyed like every other capture.
    if (cellText.size() != 1 || cellText.at(0) < u'1' || cellText.at(0) > u'5')
        return false;
    const int x = cellText.at(0).unicode() - u'0';
    *code = keying::keyResponse(item, 5 - x);
    return true;
}

bool RecodeExcelAnswers(const ItemTexts& cells, ItemTexts* codes, QStringList* badCells)
{
    ItemTexts out{};
    QStringList bad;
    for (int i = FirstItem; i <= LastItem; ++i)
        if (!recodeCell(i, cells[i], &out[i]))
            bad << cellOfItem(i);
    if (badCells)
        *badCells = bad;
    if (!bad.isEmpty())
        return false;
    *codes = out;
    return true;
}

ImportResult importWorkbook(const QString& path)
{
    ImportResult result;
    QString error;
    const auto wb = Workbook::open(path, &error);
    if (!wb) {
        result.status = ImportResult::Unreadable;
        result.error = error;
        return result;
    }
    if (!wb->hasSheet(MarkerSheet)) {
        result.status = ImportResult::NotTemplate;
        result.error = QStringLiteral("the workbook has no sheet named %1").arg(MarkerSheet);
        return result;
    }
    QString marker;
    if (!wb->cellText(MarkerSheet, MarkerCell, &marker, &error)) {
        result.status = ImportResult::Unreadable;
        result.error = error;
        return result;
    }
    if (marker != MarkerText) {
        result.status = ImportResult::NotTemplate;
        result.error = QStringLiteral("cell %1 does not hold the template's mark").arg(MarkerCell);
        return result;
    }
    ItemTexts cells{};
    for (int i = FirstItem; i <= LastItem; ++i) {
        if (!wb->cellText(MarkerSheet, cellOfItem(i), &cells[i], &error)) {
            result.status = ImportResult::Unreadable;
            result.error = error;
            return result;
        }
    }
    if (!RecodeExcelAnswers(cells, &result.codes, &result.badCells)) {
        result.status = ImportResult::BadCells;
        result.error = QStringLiteral("cells outside the answer scale: %1").arg(result.badCells.join(QStringLiteral(", ")));
        result.codes = {};
        return result;
    }
    result.status = ImportResult::Ok;
    return result;
}

} // namespace talvex::excelimport
