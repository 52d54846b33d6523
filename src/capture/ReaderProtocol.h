#pragma once
#include "capture/AnswersFile.h"
#include "capture/ExcelImport.h"
#include "capture/XlsConversion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace talvex::reader {

// What the reader process is asked to read.
enum class Job { AnswersFile, Workbook };

// Why a read ended without the reader's own answer (or with a converter
// that could not do its part).
enum class Fault {
    None,
    NotStarted,      // the reader program is missing or cannot run
    Crashed,         // it ended abnormally
    DeadlinePassed,  // it ran past the wall-clock deadline and was ended
    MemoryLimit,     // it needed more memory than it is allowed
    CpuLimit,        // it used more processor time than it is allowed
    BadReply,        // its answer was not in the expected form or too long
    NoConverter,     // an .xls needs LibreOffice, which is not installed
    ConverterFailed, // LibreOffice could not convert the .xls
    NotSealed,       // the kernel cannot shut the converter in, so an .xls is not opened
    Killed,          // it was ended from outside (not by a limit of its own), mid-read
    SystemOutOfMemory, // the system ran out of memory and the kernel ended it
    DiskLimit,       // its files took more disk space than the read is allowed
    HiddenFiles,     // it made a folder the program cannot look into, so its files cannot be counted
    NoView           // in namespaces of its own, a step of its view of the files failed
};

// The reason, in the words the windows show beside their refusal.
QString faultText(Fault fault);

// The fault a conversion's end is told as.
Fault faultOf(xls::ConversionError::Kind kind);

// What the reader found wrong with the file itself.
enum class Problem {
    None,
    Unreadable,        // damaged, or not readable as its kind
    NotRegularFile,    // a folder, a named pipe, a device or a socket
    TooLarge,          // larger than any file of its kind
    PasswordProtected, // encrypted with a password
    OpenDocument,      // an OpenDocument spreadsheet, not an Excel workbook
    NotExcel,          // not an Excel workbook at all
    NotAnswersFile     // not an answers file of the subject's program
};

// The reason, in the words the windows show beside their refusal.
QString problemText(Problem problem);

// What the reader sends back: what it read, unchecked, or why the file
// cannot be read. The program checks every value itself before use.
struct Reply {
    Job job = Job::AnswersFile;
    QString refusal;                    // non-empty: the file cannot be read (for the record)
    Problem problem = Problem::None;    // with a refusal: what is wrong with the file
    Fault fault = Fault::None;          // a converter fault inside the reader
    answersfile::AnswerCodes answers{}; // AnswersFile: the raw first-row texts
    excelimport::TemplateCells cells;   // Workbook: the marks and C2..C242
};

QByteArray encodeReply(const Reply& reply);
// Decodes a reply strictly: anything unexpected is a failure.
Expected<Reply> decodeReply(const QByteArray& bytes, Job expected);

struct ServeOptions {
    // An .xls is converted with LibreOffice within this time; without a
    // converter (fuzzing) it is refused.
    bool convertXls = true;
    int conversionDeadlineMs = 8000;
    // The process is shut in (ReaderSeal.h); LibreOffice never runs otherwise.
    bool sealed = false;
    // A test's stand-in for LibreOffice: the program and its first
    // arguments (empty: LibreOffice).
    QStringList converter;
    // The filter the converter is put under (ReaderSeal.h's threads alone).
    QByteArray converterFilter;
    // workDir is a file system of its own, of the read's disk budget: a
    // conversion that fails with it (nearly) full failed for want of space.
    bool budgetedFolder = false;
};

// The reader's whole work, in whichever process calls it: reads the file
// at path as the job says (workDir is a private folder for the converter)
// and returns the encoded reply.
QByteArray serve(Job job, const QString& path, const QString& workDir, const ServeOptions& options = {});

// What a test build of the reader changes, to act out what the tests need;
// the shipped reader passes none of it and reads no test setting at all.
struct TestSettings {
    // false: shut in as on a system that refuses namespaces to a user.
    bool withNamespaces = true;
    // false: read as where the kernel cannot shut the reader in.
    bool sealed = true;
    // As ServeOptions::converter.
    QStringList converter;
    // A program outside the system's folders that the seal lets run (the
    // tests' probe put in front of LibreOffice).
    QString runnable;
    // Once shut in, before the file is read: a fault to act out, given the
    // descriptor of the reply.
    void (*actOut)(int replyFd) = nullptr;
    // Once the reply is written, given the folder the reader worked in.
    void (*afterServe)(const QString& folder) = nullptr;
};

// The entry of the reader program: argv is
//   --answers|--workbook SOURCE --private DIR [--conversion-deadline-ms N] [--cpu-seconds N]
//     [--max-file-bytes N] [--tell-seal]
// It copies SOURCE (a regular file only, opened without waiting) into the
// private folder DIR, shuts itself in (ReaderSeal.h) and reads the copy.
// With --tell-seal, the seal's line (sealLine) comes ahead of the reply.
int readerMain(int argc, char** argv, TestSettings test = {});

// The line the reader writes ahead of its reply when asked, once it is shut
// in and before it has read anything of the file (so nothing the file holds
// can have chosen it): whether the folder it works in is a file system of
// its own of the disk budget's size (nothing it writes can then pass the
// budget) or one the program has to measure.
QByteArray sealLine(bool budgetedFolder);
// Takes that line off the head of what the reader wrote so far: 1 (with
// *budgetedFolder) when it was there and is removed, 0 while more must come
// to tell, -1 when the output does not begin with it (a refusal made before
// the seal, or anything else), which is then left as it is.
int takeSealLine(QByteArray* output, bool* budgetedFolder);

// Writes all of bytes to fd; false when it cannot.
bool writeAll(int fd, const QByteArray& bytes);

// Copies at most maxBytes of a regular file into `to`; anything else (a
// named pipe, a device, a folder) is refused without waiting on it.
Problem copyRegularFile(const QString& from, const QString& to, qint64 maxBytes);

} // namespace talvex::reader
