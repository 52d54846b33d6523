#pragma once
#include "base/Result.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace talvex {

// A spreadsheet workbook opened for reading only: an Office Open XML (.xlsx)
// or a legacy BIFF (.xls) file, told apart by the file's first bytes and not
// by its name. Cell values are read as text: a whole number reads "3" (never
// "3.0"), a missing or empty cell reads "".
class Workbook {
public:
    enum class Kind { Xlsx, Xls };

    virtual ~Workbook() = default;

    // Opens a workbook, or says why it cannot be read.
    static Expected<std::unique_ptr<Workbook>> open(const QString& path);

    // Which kind of workbook the bytes start like; nothing when neither.
    static bool looksLikeXlsx(const QByteArray& head);
    static bool looksLikeXls(const QByteArray& head);

    virtual Kind kind() const = 0;
    virtual QStringList sheetNames() const = 0;
    bool hasSheet(const QString& name) const { return sheetNames().contains(name); }

    // The text of one cell ("Z3", "C2") of the named sheet; a failure when
    // the sheet is missing or cannot be read. A cell that does not exist
    // reads "" and is not an error.
    Expected<QString> cellText(const QString& sheet, const QString& reference);

protected:
    // Reads one cell of the sheet at the given index of sheetNames(); column
    // and row are 0-based.
    virtual bool readCell(qsizetype sheetIndex, int column, int row, QString* text, QString* error) = 0;
};

// "C2" -> column 2 (0-based: C = 2), row 1 (0-based). False for a malformed reference.
bool parseCellReference(const QString& reference, int* column, int* row);

} // namespace talvex
