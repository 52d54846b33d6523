/*
 * Runs one ZIP extraction and holds the state it shares with the callbacks it calls.
 * CallUnzipLibrary takes a non-blocking lock, resets the state, fills the option record field by
 * field and hands a copy to extractArchive, turning any exception into an UnzipError. While that
 * runs, DllPrint fills the print buffer and the last message, and ReceiveDirMessage builds an
 * 80-column listing. DllReplace and DllPassword put their questions to the given UnzipQuestions,
 * falling back to No or to refusal when there is none or something throws. The accessors read what
 * the latest extraction left.
 */
#include "maintenance/CodeModule.h"

#include "maintenance/ZipExtraction.h"

#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <new>

namespace talvex::CodeModule {

namespace {

const QString ProgramName = QStringLiteral("Talvex");
const QString Source = QStringLiteral("CodeModule::CallUnzipLibrary");

// Indexes a callback reads at most of a text it is given.
constexpr quint64 PrintTextBytes = 32801;
constexpr quint64 NameBytes = 256;
// DllPassword clears and fills at most this many bytes of the caller's buffer, NUL included, even
// when told of a larger size.
constexpr qint32 PasswordBytes = 257;

struct ModuleState {
    QString lastMessage;
    QString printBuffer;
    QString listingBuffer;
    qint16 listingLineCount = 0;
    qint16 passwordRefused = 0;
    UnzipOptions options;
};

ModuleState& state()
{
    // One instance for the whole program, made on first use; every extraction and accessor reads
    // and writes the same buffers.
    static ModuleState s;
    return s;
}

std::mutex& extractionLock()
{
    static std::mutex lock;
    return lock;
}

// A text the extraction hands over: its bytes up to the first NUL or the
// limit, in the program's 8-bit encoding (UTF-8).
QString readText(const char* text, quint64 limit)
{
    // A null text reads as empty, and the scan stops at `limit` bytes, so a text without a NUL is
    // cut there.
    if (!text)
        return {};
    quint64 length = 0;
    while (length < limit && text[length] != '\0')
        ++length;
    return QString::fromUtf8(text, qsizetype(length));
}

QString twoDigits(quint32 n)
{
    // Keeps the last two digits, zero-padded: 5 gives "05", 2024 gives "24".
    return QString::number(n % 100).rightJustified(2, u'0');
}

void place(QString& line, int column, const QString& text)
{
    // Columns count from 1, and the text overwrites as many characters as it has.
    line.replace(column - 1, text.size(), text);
}

QString listingHeader()
{
    QString line(80, u' ');
    place(line, 1, QStringLiteral("Filename:"));
    place(line, 53, QStringLiteral("Size"));
    place(line, 62, QStringLiteral("Date"));
    place(line, 71, QStringLiteral("Time"));
    return line;
}

// The name is cut to 50 characters, the size is right-aligned in columns 51-57, the date runs from
// column 60 and the time from 70. For example, month 3, day 7, year 2024, 9:05 gives "03/07/24"
// and " 9:05".
QString listingLine(quint64 size, quint32 month, quint32 day, quint32 year, quint32 hour, quint32 minute,
                    const QString& name)
{
    QString line(80, u' ');
    place(line, 1, name.left(50));
    place(line, 51, QString::number(size).rightJustified(7, u' ').right(7));
    place(line, 60, twoDigits(month) + u'/');
    place(line, 63, twoDigits(day) + u'/');
    place(line, 66, twoDigits(year));
    place(line, 70, QString::number(hour % 100).rightJustified(2, u' ') + u':');
    place(line, 73, twoDigits(minute));
    return line;
}

} // namespace

QList<qint32> UnzipOptions::numberFields() const
{
    // Fields 1 to 15 in declaration order, which is not the parameter order of CallUnzipLibrary.
    return {ExtractOnlyNewer, SpaceToUnderScore, PromptOverwrite, MessageLevel, WriteToStdOut,
            TestZip,          ExtractList,       ExtractNewer,    DisplayComment, HonorDirectories,
            OverWriteFiles,   ConvertCRtoCRLF,   Verbose,         CaseSensitive,  Privilege};
}

UnzipOutcome CallUnzipLibrary(const QString& zipFileName, const QString& extractDir, qint16 ExtractNewer,
                              qint16 SpaceToUnderScore, qint16 PromptOverwrite, qint16 MessageLevel,
                              qint16 WriteToStdOut, qint16 TestZip, qint16 ExtractList, qint16 ExtractOnlyNewer,
                              qint16 DisplayComment, qint16 HonorDirectories, qint16 OverWriteFiles,
                              qint16 ConvertCRtoCRLF, qint16 Verbose, qint16 CaseSensitive, qint16 Privilege,
                              UnzipQuestions* questions, const UnzipLimits& limits)
{
    // The state below belongs to the extraction that runs; a second one
    // (another thread, or a question's answer starting one) waits for none.
    std::unique_lock<std::mutex> running(extractionLock(), std::try_to_lock);
    if (!running.owns_lock())
        return UnzipOutcome::ofError({ErrBusy, QStringLiteral("Another extraction is running"), Source});
    try {
        // The reset happens under the lock, so the buffers and the refusal flag a callback sees
        // belong to this extraction alone.
        ResetModuleState();
        UnzipOptions& o = state().options;
        // Parameters come with ExtractNewer first, while the record puts ExtractOnlyNewer first;
        // each field is assigned by name, so the two cannot swap.
        o.ExtractOnlyNewer = ExtractOnlyNewer;
        o.SpaceToUnderScore = SpaceToUnderScore;
        o.PromptOverwrite = PromptOverwrite;
        o.MessageLevel = MessageLevel;
        o.WriteToStdOut = WriteToStdOut;
        o.TestZip = TestZip;
        o.ExtractList = ExtractList;
        o.ExtractNewer = ExtractNewer;
        o.DisplayComment = DisplayComment;
        o.HonorDirectories = HonorDirectories;
        o.OverWriteFiles = OverWriteFiles;
        o.ConvertCRtoCRLF = ConvertCRtoCRLF;
        o.Verbose = Verbose;
        o.CaseSensitive = CaseSensitive;
        o.Privilege = Privilege;
        o.ZipFileName = zipFileName;
        o.ExtractDir = extractDir;
        // extractArchive works from a copy; state().options keeps the same values for
        // CurrentOptions to report.
        const UnzipOptions record = o;
        return UnzipOutcome::ofResult(extractArchive(record, limits, questions));
    } catch (const std::bad_alloc&) {
        return UnzipOutcome::ofError({ErrOutOfMemory, QStringLiteral("Out of memory"), Source});
    } catch (const std::exception& e) {
        return UnzipOutcome::ofError({ErrInternal, QString::fromLocal8Bit(e.what()), Source});
    } catch (...) {
        return UnzipOutcome::ofError({ErrInternal, QStringLiteral("Unexpected error"), Source});
    }
}

qint32 DllPrint(const char* text, quint32 length)
{
    try {
        // At most 32801 bytes are read however large `length` is. A text whose first character is
        // a line feed is replaced whole by CR LF.
        QString read = readText(text, qMin<quint64>(length, PrintTextBytes));
        if (read.startsWith(u'\n'))
            read = QStringLiteral("\r\n");
        ModuleState& s = state();
        s.printBuffer += read;
        // The last message is the whole print buffer so far, not only this piece.
        s.lastMessage = s.printBuffer;
    } catch (...) {
    }
    // Exceptions are swallowed and 0 is returned either way.
    return 0;
}

qint32 DllReplace(const char* name, UnzipQuestions* questions)
{
    try {
        const QString text = QStringLiteral("Overwrite ") + readText(name, NameBytes) + u'?';
        const QString title = ProgramName + QStringLiteral(" - File Already Exists!");
        // With nobody to ask, the existing file is kept.
        if (!questions)
            return ReplaceNo;
        switch (questions->askReplace(text, title)) {
        case UnzipQuestions::Answer::Yes:
            return ReplaceYes;
        case UnzipQuestions::Answer::Cancel:
            return ReplaceCancel;
        case UnzipQuestions::Answer::No:
            break;
        }
    } catch (...) {
    }
    // No, and any exception while asking, both keep the existing file.
    return ReplaceNo;
}

qint32 DllPassword(char* buffer, qint32 size, const char* /*archive*/, const char* /*entry*/, UnzipQuestions* questions)
{
    qint32 result = 1;
    ModuleState& s = state();
    // After a refusal, later entries get 1 without a question until ResetModuleState runs at the
    // next extraction.
    if (s.passwordRefused == 1)
        return result;
    try {
        QString answer = questions ? questions->askPassword(QStringLiteral("Please Enter The Password!")) : QString();
        // An empty answer, including a cancelled box, counts as refusal.
        if (answer.isEmpty()) {
            s.passwordRefused = 1;
            return result;
        }
        QByteArray bytes = answer.toUtf8();
        // The password's copies are overwritten with NULs once used.
        answer.fill(u'\0');
        // A null buffer gets nothing written, but the password still counts as given (0).
        const qint32 room = buffer ? qMin(size, PasswordBytes) : 0;
        if (room > 0) {
            std::memset(buffer, 0, size_t(room));
            // Whole characters only, and room left for the NUL.
            qsizetype length = qMin<qsizetype>(bytes.size(), room - 1);
            // Steps back off UTF-8 continuation bytes so no character is split. With room 2 and
            // the answer "é" (bytes C3 A9), length starts at 1; byte 1 is a continuation, so
            // nothing is copied and only the NULs remain.
            while (length > 0 && length < bytes.size() && (quint8(bytes.at(length)) & 0xC0) == 0x80)
                --length;
            std::memcpy(buffer, bytes.constData(), size_t(length));
        }
        bytes.fill('\0');
        result = 0;
    } catch (...) {
    }
    // An exception leaves 1 but does not set the refusal flag, so the next entry asks again.
    return result;
}

void ReceiveDirMessage(quint64 size, quint64 /*compressedSize*/, quint32 /*ratio*/, quint32 month, quint32 day,
                       quint32 year, quint32 hour, quint32 minute, char /*flag*/, const char* name,
                       const char* /*method*/, quint32 /*crc*/, char /*encrypted*/)
{
    try {
        ModuleState& s = state();
        // The header goes in only before the first line. The count stops at 32767 rather than
        // wrapping, so it never returns to 0 and never repeats the header.
        if (s.listingLineCount == 0)
            s.listingBuffer = listingHeader() + QStringLiteral("\r\n");
        s.listingBuffer += listingLine(size, month, day, year, hour, minute, readText(name, NameBytes));
        s.listingBuffer += QStringLiteral("\r\n");
        if (s.listingLineCount < std::numeric_limits<qint16>::max())
            ++s.listingLineCount;
    } catch (...) {
    }
}

qint32 DllService(const char* name, quint64 /*size*/)
{
    try {
        // The name is scanned but not kept; the 0 returned lets the extraction go on.
        readText(name, NameBytes);
    } catch (...) {
    }
    return 0;
}

QString LastMessage()
{
    return state().lastMessage;
}

QString PrintBuffer()
{
    return state().printBuffer;
}

QString ListingBuffer()
{
    return state().listingBuffer;
}

qint16 ListingLineCount()
{
    return state().listingLineCount;
}

qint16 PasswordRefused()
{
    return state().passwordRefused;
}

UnzipOptions CurrentOptions()
{
    return state().options;
}

// Options are left alone, so CurrentOptions shows the previous record until CallUnzipLibrary
// overwrites it.
void ResetModuleState()
{
    ModuleState& s = state();
    s.lastMessage.clear();
    s.printBuffer.clear();
    s.listingBuffer.clear();
    s.listingLineCount = 0;
    s.passwordRefused = 0;
}

} // namespace talvex::CodeModule
