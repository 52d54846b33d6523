#pragma once
#include "base/Result.h"

#include <QString>
#include <QList>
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
// 5 strongly disagree; "" or "0" no answer), its digits read in any of the
// scripts latinDigits knows and white space around it ignored. Nothing for
// any other text.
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

// What the reader process takes from a workbook, unchecked: whether the
// marker sheet is there, its marker cell and the cells C2..C242 as text, and
// the items whose cell is a formula without a value.
struct TemplateCells {
    bool hasMarkerSheet = false;
    QString marker;
    ItemTexts cells{};
    QList<int> formulasWithoutValue;
};

// Reads those cells of an .xlsx workbook; the failure says why the workbook
// cannot be read at all. Writes nothing.
Expected<TemplateCells> readTemplateCells(const QString& path);

// Checks the marks and recodes the cells into the stored codes of items
// 1..241. A formula without a value is never taken for an empty answer: the
// workbook is refused naming those cells, as it is for cells outside the scale.
Expected<ItemTexts, ImportError> checkTemplateCells(const TemplateCells& read);

// Both of the above in this process, for an .xlsx workbook: the entry of
// tests and fuzzing.
Expected<ItemTexts, ImportError> importWorkbook(const QString& path);

} // namespace talvex::excelimport
