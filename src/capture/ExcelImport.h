#pragma once
#include "base/Result.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace talvex::excelimport {

// The two marks of the shipped answer template: the worksheet that is read
// and the text its cell Z3 must hold exactly.
inline const QString MarkerSheet = QStringLiteral("Talvex");
inline const QString MarkerCell = QStringLiteral("Z3");
inline const QString MarkerText = QStringLiteral("Talvex 240");
// Name of the blank template copied into the data folder.
inline const QString TemplateFileName = QStringLiteral("TALVEX-Excel.xlsx");

constexpr int FirstItem = 1;
constexpr int LastItem = 241; // items 242 and 243 are not in the workbook

// Cell of an item: item i in C(i + 1).
QString cellOfItem(int item);

// Index 1..241 holds a value; index 0 is unused.
using ItemTexts = std::array<QString, 242>;

// The stored code of one workbook cell on item 1..241 (1 strongly agree ..
// 5 strongly disagree; "" or "0" no answer). Nothing for any other text.
std::optional<QString> recodeCell(int item, const QString& cellText);

// RecodeExcelAnswers: turns the 241 cell texts into stored codes. When any cell
// is outside the scale nothing is recoded: the failure names those cells.
Expected<ItemTexts, QStringList> RecodeExcelAnswers(const ItemTexts& cells);

// Why a workbook was not imported.
struct ImportError {
    enum Status {
        Unreadable,  // not a workbook, or it cannot be read
        NotTemplate, // no marker sheet, or Z3 differs from the marker text
        BadCells     // cells outside the scale; badCells names them
    };
    Status status = Unreadable;
    QString reason;        // a short reason for the log / details
    QStringList badCells;  // e.g. "C5", "C17"
};

// Opens the workbook, checks the marks and reads and recodes C2..C242 into
// the stored codes of items 1..241. Writes nothing.
Expected<ItemTexts, ImportError> importWorkbook(const QString& path);

} // namespace talvex::excelimport
