#include "capture/Workbook.h"

namespace talvex {

std::unique_ptr<Workbook> Workbook::open(const QString&, QString* error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return nullptr;
}
bool Workbook::looksLikeXlsx(const QByteArray& head) { return head.startsWith("PK\x03\x04"); }
bool Workbook::looksLikeXls(const QByteArray& head) { return head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }
bool parseCellReference(const QString&, int*, int*) { return false; }

} // namespace talvex
