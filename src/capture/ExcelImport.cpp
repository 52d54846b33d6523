#include "capture/ExcelImport.h"

namespace talvex::excelimport {

QString cellOfItem(int item) { return QStringLiteral("C%1").arg(item + 1); }
bool recodeCell(int, const QString&, QString*) { return false; }
bool RecodeExcelAnswers(const ItemTexts&, ItemTexts*, QStringList*) { return false; }
ImportResult importWorkbook(const QString&) { return {}; }

} // namespace talvex::excelimport
