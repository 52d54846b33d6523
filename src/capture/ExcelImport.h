#pragma once
#include <QString>
#include <QStringList>
#include <array>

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
// 5 strongly disagree; "" or "0" no answer). False for any other text.
bool recodeCell(int item, const QString& cellText, QString* code);

// RecodeExcelAnswers: turns the 241 cell texts into stored codes. When any cell
// is outside the scale nothing is recoded: false, with those cells' references.
bool RecodeExcelAnswers(const ItemTexts& cells, ItemTexts* codes, QStringList* badCells);

struct ImportResult {
    enum Status {
        Ok,
        Unreadable,  // not a workbook, or it cannot be read
        NotTemplate, // no marker sheet, or Z3 differs from the marker text
        BadCells     // cells outside the scale; badCells names them
    };
    Status status = Unreadable;
    QString error;         // a short reason for the log / details
    QStringList badCells;  // e.g. "C5", "C17"
    ItemTexts codes{};     // stored codes of items 1..241 when Ok
    bool ok() const { return status == Ok; }
};

// Opens the workbook, checks the marks and reads and recodes C2..C242.
// Writes nothing.
ImportResult importWorkbook(const QString& path);

} // namespace talvex::excelimport
