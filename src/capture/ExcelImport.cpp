#include "capture/ExcelImport.h"

#include "base/Keying.h"
#include "capture/Workbook.h"

namespace talvex::excelimport {

QString cellOfItem(int item) { return QStringLiteral("C%1").arg(item + 1); }

std::optional<QString> recodeCell(int item, const QString& cellText)
{
    if (item < FirstItem || item > LastItem)
        return std::nullopt;
    if (cellText.isEmpty() || cellText == u"0")
        return QString();
    // The workbook's scale: 1 strongly agree .. 5 strongly disagree, so the
    // response is 5 minus the cell, keyed like every other capture.
    if (cellText.size() != 1 || cellText.at(0) < u'1' || cellText.at(0) > u'5')
        return std::nullopt;
    const int x = cellText.at(0).unicode() - u'0';
    return keying::keyResponse(item, 5 - x);
}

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

Expected<ItemTexts, ImportError> importWorkbook(const QString& path)
{
    const auto refuse = [](ImportError::Status status, const QString& reason, const QStringList& cells = {}) {
        return unexpected(ImportError{status, reason, cells});
    };
    const Expected<std::unique_ptr<Workbook>> wb = Workbook::open(path);
    if (!wb)
        return refuse(ImportError::Unreadable, wb.error());
    Workbook& book = **wb;
    if (!book.hasSheet(MarkerSheet))
        return refuse(ImportError::NotTemplate, QStringLiteral("the workbook has no sheet named %1").arg(MarkerSheet));
    const Expected<QString> marker = book.cellText(MarkerSheet, MarkerCell);
    if (!marker)
        return refuse(ImportError::Unreadable, marker.error());
    if (*marker != MarkerText)
        return refuse(ImportError::NotTemplate, QStringLiteral("cell %1 does not hold the template's mark").arg(MarkerCell));
    ItemTexts cells{};
    for (int i = FirstItem; i <= LastItem; ++i) {
        const Expected<QString> cell = book.cellText(MarkerSheet, cellOfItem(i));
        if (!cell)
            return refuse(ImportError::Unreadable, cell.error());
        cells[i] = *cell;
    }
    const Expected<ItemTexts, QStringList> codes = RecodeExcelAnswers(cells);
    if (!codes)
        return refuse(ImportError::BadCells,
                      QStringLiteral("cells outside the answer scale: %1").arg(codes.error().join(QStringLiteral(", "))),
                      codes.error());
    return *codes;
}

} // namespace talvex::excelimport
