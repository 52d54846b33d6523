#pragma once
#include "capture/AnswersFile.h"
#include "capture/ExcelImport.h"

#include <QByteArray>
#include <QString>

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
    ConverterFailed  // LibreOffice could not convert the .xls in time
};

// The reason, in the words the windows show beside their refusal.
QString faultText(Fault fault);

// What the reader sends back: what it read, unchecked, or why the file
// cannot be read. The program checks every value itself before use.
struct Reply {
    Job job = Job::AnswersFile;
    QString refusal;                    // non-empty: the file cannot be read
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
    int conversionDeadlineMs = 50000;
};

// The reader's whole work, in whichever process calls it: reads the file
// at path as the job says (workDir is a private folder for the converter)
// and returns the encoded reply.
QByteArray serve(Job job, const QString& path, const QString& workDir, const ServeOptions& options = {});

// The entry of the reader program: argv is
//   --answers|--workbook FILE [--conversion-deadline-ms N]
int readerMain(int argc, char** argv);

} // namespace talvex::reader
