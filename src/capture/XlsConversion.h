#pragma once
#include "base/Result.h"

#include <QString>

namespace talvex::xls {

// Why an .xls workbook was not converted.
struct ConversionError {
    enum Kind {
        NoConverter, // LibreOffice is not installed
        TimedOut,    // the converter ran past its deadline and was ended
        OutOfMemory, // the converter ended abnormally with its memory near the limit
        CpuLimit,    // the converter used up its processor time
        Failed       // the converter ended without a workbook (crashed, or refused the file)
    };
    Kind kind = Failed;
    QString reason;
};

// The LibreOffice program that converts, or "" when there is none.
QString converterProgram();

// The converter's profile folder inside the private folder workDir.
QString profileFolder(const QString& workDir);

// The local socket LibreOffice makes for the profile at profileDir, in the
// shared temporary folder tempDir: "OSL_PIPE_<user id>_SingleOfficeIPC_"
// and the MD5 of the profile's address (as UTF-16), each byte in hex
// without a leading zero. Where the reader has no view of its own, the
// converter can make it there but not remove it.
QString converterPipe(const QString& profileDir, const QString& tempDir);

// Converts a legacy .xls workbook to .xlsx with LibreOffice headless, inside
// workDir (which must be a private folder: the converter's own profile, home,
// temporary files and the converted file are made there), ending the
// converter after deadlineMs. The converter is started once, on a fresh
// profile made ready so that it converts at its first start; it stays in the
// caller's process group and ends when the caller ends. The document's
// macros are never run and its links never updated (the caller's seal is
// the wall that holds; this setting is the second). Returns the path of the
// converted workbook.
Expected<QString, ConversionError> convertToXlsx(const QString& xlsPath, const QString& workDir, int deadlineMs);

} // namespace talvex::xls
