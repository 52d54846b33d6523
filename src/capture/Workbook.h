#pragma once
#include "base/Result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace talvex {

// One cell as the workbook holds it.
struct CellValue {
    // The value as text: a whole number reads "3" (never "3.0"), a missing
    // or empty cell reads "".
    QString text;
    // A formula whose value the file does not hold, or holds empty (a
    // program that never calculated it wrote it). Its text is "", which is
    // not known to be its value.
    bool formulaWithoutValue = false;
};

// An Office Open XML (.xlsx) workbook opened for reading only, told by the
// file's first bytes and not by its name. A legacy .xls workbook is read
// after the reader process has converted it (XlsConversion.h).
class Workbook {
public:
    virtual ~Workbook() = default;

    // Which cells a reader keeps (0-based column and row); none given keeps
    // every cell. A large sheet read for a few cells then costs their memory
    // alone.
    using CellFilter = std::function<bool(int column, int row)>;

    // Opens a workbook, or says why it cannot be read.
    static Expected<std::unique_ptr<Workbook>> open(const QString& path, CellFilter keep = {});

    // Which kind of workbook the bytes start like.
    static bool looksLikeXlsx(const QByteArray& head);
    static bool looksLikeXls(const QByteArray& head);

    virtual QStringList sheetNames() const = 0;
    bool hasSheet(const QString& name) const { return sheetNames().contains(name); }

    // One cell ("Z3", "C2") of the named sheet; a failure when the sheet is
    // missing or cannot be read. A cell that does not exist reads "" and is
    // not an error.
    Expected<CellValue> cell(const QString& sheet, const QString& reference);
    // Its text alone.
    Expected<QString> cellText(const QString& sheet, const QString& reference);

protected:
    CellFilter m_keep;

    // Reads one cell of the sheet at the given index of sheetNames(); column
    // and row are 0-based.
    virtual Expected<CellValue> readCell(qsizetype sheetIndex, int column, int row) = 0;
};

// "C2" -> column 2 (0-based: C = 2), row 1 (0-based). False for a malformed reference.
bool parseCellReference(const QString& reference, int* column, int* row);

// Checks an XML part before any parser reads it: no document type
// declaration, nesting no deeper than maxDepth, no start tag longer than
// maxTagBytes or with more than maxAttributes attributes. One linear pass;
// the failure says which bound was passed.
struct XmlBounds {
    int maxDepth = 64;
    int maxAttributes = 256;
    qsizetype maxTagBytes = 64 * 1024;
};
Result checkXmlBounds(const QByteArray& xml, const XmlBounds& bounds = {});

} // namespace talvex
