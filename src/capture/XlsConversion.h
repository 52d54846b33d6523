#pragma once
#include "base/Result.h"

#include <QString>
#include <QStringList>

namespace talvex::xls {

// Why an .xls workbook was not converted.
struct ConversionError {
    enum Kind {
        NoConverter, // LibreOffice is not installed
        TimedOut,    // the converter ran past its deadline and was ended
        OutOfMemory, // the converter ended abnormally with its memory near the limit
        CpuLimit,    // the converter used up its processor time
        Killed,      // the converter was killed from outside, not by a limit of its own
        SystemOutOfMemory, // the system ran out of memory and the kernel killed the converter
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

// What is seen of a process that ended on a signal.
struct SignalEnd {
    int signal = 0;
    double cpuSeconds = -1;     // the processor time it used (< 0: not known)
    double cpuLimit = 0;        // its processor-time limit, in seconds (0: none); the
                                // kernel kills it one second after this
    qint64 peakBytes = -1;      // its largest resident size (< 0: not known)
    qint64 addressSpace = 0;    // its address-space limit (0: none)
    bool outOfMemoryKill = false; // the kernel killed a process for memory meanwhile
};

// Why a process ended on a signal. The processor-time limit only when the
// time was really used (its signal, or the time counted); a kill from
// outside (the user's task manager) is not a limit; the kernel's
// out-of-memory kill is told by the kernel's own count of such kills.
ConversionError::Kind judgeSignalEnd(const SignalEnd& end);

// How many processes the kernel has killed for want of memory since it
// started (0 where it does not say).
quint64 outOfMemoryKills();

// What is converted: a legacy .xls workbook, or an Office Open XML workbook
// saved encrypted (opened with the default key or not at all).
enum class Source { LegacyWorkbook, EncryptedPackage };

// Converts a legacy .xls workbook to .xlsx with LibreOffice headless, inside
// workDir (which must be a private folder: the converter's own profile, home,
// temporary files and the converted file are made there), ending the
// converter after deadlineMs. The converter is started once, on a fresh
// profile made ready so that it converts at its first start; it stays in the
// caller's process group and ends when the caller ends. The document's
// macros are never run and its links never updated (the caller's seal is
// the wall that holds; this setting is the second). Returns the path of the
// converted workbook.
// converter, when given, is a test's stand-in for LibreOffice: the program
// and its first arguments. filter, when given, is a system-call filter
// (ReaderSeal.h) the converter is put under before it starts; where it
// cannot be, the converter does not run.
Expected<QString, ConversionError> convertToXlsx(const QString& xlsPath, const QString& workDir, int deadlineMs,
                                                 Source source = Source::LegacyWorkbook,
                                                 const QStringList& converter = {}, const QByteArray& filter = {});

} // namespace talvex::xls
