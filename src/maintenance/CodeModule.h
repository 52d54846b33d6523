#pragma once
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// ZIP extraction: the option record, the callbacks the extraction calls while
// it runs, and the state they share. CGUnzipFiles (the class most callers
// want) fills the options and calls CallUnzipLibrary.
//
// The state (the last message, the print and listing buffers, the password
// refusal) is shared by every caller and reset at the start of every
// extraction, so only one extraction runs at a time; a second one started
// while one runs is refused with ErrBusy.
namespace talvex::CodeModule {

// The options in the order the extraction reads them. The order is not the
// order of CGUnzipFiles's properties: ExtractOnlyNewer comes first and
// ExtractNewer eighth.
struct UnzipOptions {
    qint32 ExtractOnlyNewer = 0;   // 1
    qint32 SpaceToUnderScore = 0;  // 2
    qint32 PromptOverwrite = 0;    // 3
    qint32 MessageLevel = 0;       // 4
    qint32 WriteToStdOut = 0;      // 5
    qint32 TestZip = 0;            // 6
    qint32 ExtractList = 0;        // 7
    qint32 ExtractNewer = 0;       // 8
    qint32 DisplayComment = 0;     // 9
    qint32 HonorDirectories = 0;   // 10
    qint32 OverWriteFiles = 0;     // 11
    qint32 ConvertCRtoCRLF = 0;    // 12
    qint32 Verbose = 0;            // 13
    qint32 CaseSensitive = 0;      // 14
    qint32 Privilege = 0;          // 15
    QString ZipFileName;           // 16
    QString ExtractDir;            // 17

    // Fields 1 to 15 in the record's order.
    QList<qint32> numberFields() const;
};

// Guards against archives built to exhaust the disk or the machine. Every
// limit is checked on the archive's directory before anything is written;
// the bytes are counted again while an entry is read.
struct UnzipLimits {
    qint64 maxEntries = 10'000;
    qint64 maxTotalBytes = 2LL * 1024 * 1024 * 1024;  // all entries together, uncompressed
    qint64 maxRatio = 1'000;                          // uncompressed : compressed, per entry ...
    qint64 ratioAboveBytes = 1024 * 1024;             // ... for entries larger than this
};

// The extraction's results. 0 is success; any other value is explained by a
// line printed through DllPrint (GetLastMessage).
enum UnzipResult : qint32 {
    UnzipOk = 0,
    UnzipSkippedEncrypted = 1,  // encrypted entries were skipped: no password was given
    UnzipBadOptions = 2,        // no archive, or no target folder to extract into
    UnzipCannotOpen = 3,        // missing, unreadable, not a ZIP archive, or its directory reads two ways;
                                // or libzip cannot be loaded
    UnzipRefused = 4,           // an entry may not be written: unsafe name, symbolic link, a link or a
                                // file in the way in the target folder, a name both file and folder
    UnzipOverLimit = 5,         // a limit crossed, or an entry longer than it declares
    UnzipUnsupported = 6,       // a compression or encryption method this build cannot read
    UnzipDamaged = 7,           // an entry's data is damaged (CRC, compressed stream, too short)
    UnzipWriteFailed = 8,       // a folder or a file could not be written
    UnzipStopped = 9,           // DllService asked to stop before an entry
};

// An error raised instead of a result (the extraction did not run, or did
// not end normally).
struct UnzipError {
    qint32 number = 0;
    QString description;
    QString source;
};

inline constexpr qint32 ErrOverflow = 6;
inline constexpr qint32 ErrOutOfMemory = 7;
inline constexpr qint32 ErrInternal = 51;
inline constexpr qint32 ErrBusy = 1001;

// Either the extraction's result or the error raised in its place.
class UnzipOutcome {
public:
    static UnzipOutcome ofResult(qint32 result)
    {
        UnzipOutcome o;
        o.m_result = result;
        return o;
    }
    static UnzipOutcome ofError(UnzipError error)
    {
        UnzipOutcome o;
        o.m_error = std::move(error);
        return o;
    }
    bool hasResult() const { return m_result.has_value(); }
    qint32 result() const { return m_result.value_or(-1); }
    const UnzipError& error() const { return m_error; }

private:
    std::optional<qint32> m_result;
    UnzipError m_error;
};

// The two questions an extraction may ask while it runs. Windows answer them
// with boxes; tests answer from a script.
class UnzipQuestions {
public:
    enum class Answer { Yes, No, Cancel };
    virtual ~UnzipQuestions() = default;
    // Yes, No and Cancel buttons, an exclamation icon, the given title.
    virtual Answer askReplace(const QString& text, const QString& title) = 0;
    // An input box with the program's title and no default answer; the
    // empty text when cancelled.
    virtual QString askPassword(const QString& prompt) = 0;
};

// Runs one extraction with the options in the order given and returns its
// result, or the error raised (source "CodeModule::CallUnzipLibrary").
// Without questions an existing file is kept where it would be asked about and
// an encrypted entry is skipped.
UnzipOutcome CallUnzipLibrary(const QString& zipFileName, const QString& extractDir, qint16 ExtractNewer,
                              qint16 SpaceToUnderScore, qint16 PromptOverwrite, qint16 MessageLevel,
                              qint16 WriteToStdOut, qint16 TestZip, qint16 ExtractList, qint16 ExtractOnlyNewer,
                              qint16 DisplayComment, qint16 HonorDirectories, qint16 OverWriteFiles,
                              qint16 ConvertCRtoCRLF, qint16 Verbose, qint16 CaseSensitive, qint16 Privilege,
                              UnzipQuestions* questions = nullptr, const UnzipLimits& limits = {});

// ---- callbacks, called by the extraction while it runs; none ever fails

// Appends the printed text (at most `length` bytes, up to the first NUL, never
// past index 32800) to the print buffer and copies that into the last
// message; a text starting with a line feed becomes CR LF alone. Returns 0.
qint32 DllPrint(const char* text, quint32 length);
// Asks whether the existing file may be replaced: 102 Yes, 100 No, 104 Cancel.
qint32 DllReplace(const char* name, UnzipQuestions* questions);
// Asks for a password and writes it, with its NUL, into the buffer. Returns
// 0 with a password, 1 when refused; once refused, 1 without asking until the
// next extraction.
qint32 DllPassword(char* buffer, qint32 size, const char* archive, const char* entry, UnzipQuestions* questions);
// Adds one line for the entry to the listing (a header line first).
void ReceiveDirMessage(quint64 size, quint64 compressedSize, quint32 ratio, quint32 month, quint32 day,
                       quint32 year, quint32 hour, quint32 minute, char flag, const char* name,
                       const char* method, quint32 crc, char encrypted);
// Told of every entry before it is read; 0 lets the extraction go on.
qint32 DllService(const char* name, quint64 size);

// Answers of DllReplace.
inline constexpr qint32 ReplaceNo = 100;
inline constexpr qint32 ReplaceYes = 102;
inline constexpr qint32 ReplaceCancel = 104;

// ---- the shared state

QString LastMessage();
QString PrintBuffer();
QString ListingBuffer();
qint16 ListingLineCount();
qint16 PasswordRefused();
// The option record of the latest extraction.
UnzipOptions CurrentOptions();
// Empties the buffers and the last message and clears the counters, as every
// extraction does first.
void ResetModuleState();

} // namespace talvex::CodeModule
