/*
 * Lists, tests or extracts a ZIP archive through the library calls that zipLibrary() gives, with
 * extractArchive as the way in. Extraction::run opens the archive and reads and checks every
 * entry: its name against the file's own directory, its path, link type, method, encryption, sizes
 * and ratio, and the total size. When extracting, it also checks the target paths, all before
 * anything is written; only then does the list, test or extract step run. Files are reached
 * through descriptors opened relative to the target folder without following links below it. Each
 * file is written to a temporary file beside it, which is renamed into place after its bytes, time
 * and sync. When an extraction fails, the folders it made are removed as far as they are empty;
 * output and questions go through the DllPrint, DllService, DllReplace, DllPassword and
 * ReceiveDirMessage callbacks.
 */
#include "maintenance/ZipExtraction.h"

#include "base/ZipLibrary.h"
#include "maintenance/ZipDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::CodeModule {

namespace {

// The most that each zip_fread call asks for.
constexpr qsizetype ChunkBytes = 64 * 1024;
// Room for 256 password bytes plus the NUL that askPassword forces into the last byte.
constexpr qint32 PasswordBufferBytes = 257;
// Each path part is measured in UTF-8 bytes, after blanks have become underscores.
constexpr qsizetype MaxNamePartBytes = 255;

// A file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    // A moved-from Fd holds -1, so only one owner ever closes a descriptor.
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        // Self-assignment is passed over, so a descriptor is not closed and then kept.
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Any error from close is ignored here; close() below is the variant that reports it.
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closes now and tells whether the close (the last write) went well.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        // An Fd that holds nothing counts as closed well.
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};

// A temporary file beside the file it becomes; removed unless kept.
class TempFile {
public:
    explicit TempFile(int dirFd) : m_dirFd(dirFd) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        // The descriptor is closed before the name is removed, and the name is removed only while
        // the file has not been renamed into place.
        m_fd.reset();
        if (!m_kept && !m_name.isEmpty())
            ::unlinkat(m_dirFd, m_name.constData(), 0);
    }

    bool create()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            // A random hexadecimal name. O_EXCL makes a name that is already taken fail with
            // EEXIST, which leads to another try, up to 100 in all; O_NOFOLLOW refuses a link
            // standing under that name.
            m_name = ".talvex-" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ".part";
            m_fd = Fd(::openat(m_dirFd, m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
            if (m_fd.valid())
                return true;
            if (errno != EEXIST)
                break;
        }
        // With the name cleared, the destructor removes nothing this object did not make.
        m_name.clear();
        return false;
    }
    int fd() const { return m_fd.get(); }
    bool close() { return m_fd.close(); }
    bool renameTo(const QByteArray& name)
    {
        // The file stays in its folder, and an existing file of the target name is replaced in one
        // step. m_kept is set only on success, so after a failed rename the destructor still
        // removes the temporary file.
        if (::renameat(m_dirFd, m_name.constData(), m_dirFd, name.constData()) != 0)
            return false;
        m_kept = true;
        return true;
    }

private:
    int m_dirFd;
    QByteArray m_name;
    Fd m_fd;
    bool m_kept = false;
};

struct ZipFileCloser {
    const ZipLibrary* libzip = nullptr;
    void operator()(zip_file_t* file) const
    {
        // Needs libzip to be set whenever the pointer is not null; an empty ZipFile calls nothing.
        if (file)
            libzip->zip_fclose(file);
    }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

struct Entry {
    zip_uint64_t index = 0;
    QString name;                  // as the archive names it, decoded
    bool folder = false;
    bool encrypted = false;
    quint64 size = 0;              // declared, uncompressed
    quint64 compressedSize = 0;
    quint32 crc = 0;
    time_t modified = 0;
    quint16 method = 0;
    QList<QByteArray> target;      // the path below the target folder; empty: not written

    QString targetText() const
    {
        QStringList parts;
        for (const QByteArray& part : target)
            parts.append(QString::fromUtf8(part));
        return parts.join(u'/');
    }
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString zipError(const ZipLibrary& libzip, zip_error_t* error)
{
    return QString::fromUtf8(libzip.zip_error_strerror(error));
}

// A name as printed: control characters shown as '?', so that no name can
// break a line or forge one.
QString shown(const QString& name)
{
    // Only code units below 0x20 and 0x7F are replaced: "a\nb" prints as "a?b".
    QString text = name;
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'?';
    }
    return text;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Why an entry of this name may not be written anywhere; empty when it may.
QString unsafeName(const QString& name)
{
    // The checks run in order and the first reason found is the one given.
    if (name.isEmpty())
        return QStringLiteral("has an empty name");
    if (name.startsWith(u'/'))
        return QStringLiteral("starts with \"/\"");
    if (name.contains(u'\\'))
        return QStringLiteral("holds \"\\\"");
    // Any ASCII letter followed by a colon counts, such as "C:x" or "z:".
    if (name.size() >= 2 && isAsciiLetter(name.at(0)) && name.at(1) == u':')
        return QStringLiteral("starts with a drive letter");
    const QStringList parts = name.split(u'/');
    // Only a whole ".." part counts: "a..b/c" passes, "a/../b" does not.
    if (parts.contains(QStringLiteral("..")))
        return QStringLiteral("has a \"..\" part");
    return {};
}

bool isSymbolicLink(const ZipLibrary& libzip, zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // An entry whose attributes cannot be read counts as no link.
    if (libzip.zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // Only attributes made on Unix carry a file type, in their upper 16 bits: attributes
    // 0xA1FF0000 give 0xA000 after the mask, a link.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

QString methodText(quint16 method)
{
    switch (method) {
    case ZIP_CM_STORE:
        return QStringLiteral("Stored");
    case ZIP_CM_DEFLATE:
        return QStringLiteral("Defl:N");
    case ZIP_CM_BZIP2:
        return QStringLiteral("BZip2");
    default:
        // Unknown methods are printed with at least three digits: method 7 prints "Unk:007",
        // method 1000 "Unk:1000".
        return QStringLiteral("Unk:%1").arg(method, 3, 10, QLatin1Char('0'));
    }
}

bool writeAll(int fd, const char* data, qsizetype length)
{
    // Keeps writing after a partial write and retries when a signal interrupts it. Any other error
    // returns false and leaves errno set for the caller's message.
    while (length > 0) {
        const ssize_t written = ::write(fd, data, size_t(length));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

class Extraction {
public:
    // Only references are kept, so the options and limits must outlive the Extraction; questions
    // is only handed on to the callbacks.
    Extraction(const UnzipOptions& options, const UnzipLimits& limits, UnzipQuestions* questions)
        : m_options(options), m_limits(limits), m_questions(questions)
    {
    }
    ~Extraction()
    {
        // The password is wiped first, then an open archive is discarded, which closes it without
        // writing anything to it.
        forgetPassword();
        if (m_archive)
            m_libzip->zip_discard(m_archive);
    }

    qint32 run();

private:
    enum class Mode { List, Test, Extract };

    // Every failure and refusal prints its reason, whatever the message level.
    void say(const QString& line)
    {
        // The byte length is passed explicitly, so the text need not end in a NUL.
        const QByteArray text = line.toUtf8();
        DllPrint(text.constData(), quint32(text.size()));
        DllPrint("\n", 1);
    }
    // Progress lines print when the message level is at most `level`.
    void note(qint32 level, const QString& line)
    {
        // A lower MessageLevel prints more: a level-0 note prints only at MessageLevel 0 or below,
        // a level-1 note at 1 or below.
        if (m_options.MessageLevel <= level)
            say(line);
    }
    qint32 fail(qint32 result, const QString& why)
    {
        say(QStringLiteral("error: ") + why);
        return result;
    }
    QString entryText(const Entry& entry) const { return QStringLiteral("entry \"%1\"").arg(shown(entry.name)); }

    qint32 open();
    // Why an archive the library would not open is refused, in this
    // program's words where its own reading of the directory tells.
    qint32 refusedAtOpen(const QString& why);
    // A stored entry (neither compressed nor encrypted) holds exactly the
    // bytes it declares; UnzipOk when it does or when it is not stored.
    qint32 storedSizeRefusal(const QString& shownEntry, quint16 method, bool encrypted, quint64 compressedSize,
                             quint64 size);
    qint32 readEntries();
    qint32 checkEntries();
    qint32 checkTargets();
    qint32 list();
    qint32 test();
    qint32 extract();
    qint32 extractEntries();
    void removeMadeFolders();
    qint32 extractFolder(const Entry& entry);
    qint32 extractFile(const Entry& entry);
    bool mayReplace(const Entry& entry);
    qint32 openEntry(const Entry& entry, ZipFile* file, bool* skipped);
    bool askPassword(const Entry& entry);
    void forgetPassword()
    {
        m_password.fill('\0');
        m_password.clear();
    }
    qint32 readEntry(const Entry& entry, zip_file_t* file, int outFd);
    // Opens the entry's first `count` folders below the target folder, never
    // following a link; makes those that are missing when `make` is set, else
    // gives no folder and sets `missing`.
    Fd openFolders(const Entry& entry, qsizetype count, bool make, QString* why, bool* missing = nullptr);
    QString inTheWay(const Entry& entry);

    const UnzipOptions& m_options;
    const UnzipLimits& m_limits;
    UnzipQuestions* m_questions;
    // Chosen in run(); it decides whether checkTargets and extract run.
    Mode m_mode = Mode::Extract;
    const ZipLibrary* m_libzip = nullptr;
    // Opened in open() and discarded in the destructor.
    zip_t* m_archive = nullptr;
    // In the archive's order; each entry's index is its place in the library's list.
    QList<Entry> m_entries;
    // The target folder, opened in checkTargets when it exists, or in extractEntries after making
    // it; every write is opened relative to it.
    Fd m_root;
    // Kept for later encrypted entries until a wrong-password answer clears it.
    QByteArray m_password;
    // Once set, every later existing file is kept without asking again.
    bool m_replaceCancelled = false;
    // Turns an otherwise successful run into UnzipSkippedEncrypted.
    bool m_skippedEncrypted = false;
    // The folders this extraction made, in the order made: below the target
    // folder, and the target folder with whichever of its parents were missing.
    QList<QList<QByteArray>> m_madeFolders;
    QStringList m_madeRoot;
};

qint32 Extraction::run()
{
    // ExtractList wins over TestZip; with neither set, the archive is extracted.
    m_mode = m_options.ExtractList != 0 ? Mode::List : m_options.TestZip != 0 ? Mode::Test : Mode::Extract;
    if (m_options.ZipFileName.isEmpty())
        return fail(UnzipBadOptions, QStringLiteral("no archive given"));
    if (m_mode == Mode::Extract && m_options.ExtractDir.isEmpty())
        return fail(UnzipBadOptions, QStringLiteral("no target folder given"));

    if (const qint32 r = open(); r != UnzipOk)
        return r;
    if (m_options.DisplayComment != 0) {
        int length = 0;
        // ZIP_FL_ENC_GUESS lets the library decide the comment's encoding, and the returned bytes
        // are then read as UTF-8.
        const char* comment = m_libzip->zip_get_archive_comment(m_archive, &length, ZIP_FL_ENC_GUESS);
        if (comment && length > 0)
            say(QString::fromUtf8(comment, length));
    }
    // Every check finishes before any mode runs, so a refused archive is neither listed nor
    // tested, and nothing of it is written.
    if (const qint32 r = readEntries(); r != UnzipOk)
        return r;
    if (const qint32 r = checkEntries(); r != UnzipOk)
        return r;
    if (m_mode == Mode::Extract) {
        if (const qint32 r = checkTargets(); r != UnzipOk)
            return r;
    }

    qint32 result = UnzipOk;
    switch (m_mode) {
    case Mode::List:
        result = list();
        break;
    case Mode::Test:
        result = test();
        break;
    case Mode::Extract:
        result = extract();
        break;
    }
    // A refusal or failure keeps its own code; only a run with no other error reports the skipped
    // encrypted entries.
    if (result == UnzipOk && m_skippedEncrypted)
        return UnzipSkippedEncrypted;
    return result;
}

qint32 Extraction::open()
{
    const QString path = m_options.ZipFileName;
    QString missing;
    m_libzip = zipLibrary(&missing);
    if (!m_libzip)
        return fail(UnzipCannotOpen, QStringLiteral("cannot open archive %1: %2").arg(shown(path), missing));
    int code = 0;
    // ZIP_CHECKCONS asks the library to check the archive's consistency while opening it, which is
    // what makes some archives fail here rather than later.
    m_archive = m_libzip->zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_archive) {
        zip_error_t error;
        // The library gives only a code at this stage; it is turned into text through a temporary
        // zip_error_t that is released again.
        m_libzip->zip_error_init_with_code(&error, code);
        const QString why = zipError(*m_libzip, &error);
        m_libzip->zip_error_fini(&error);
        return refusedAtOpen(why);
    }
    return UnzipOk;
}

qint32 Extraction::refusedAtOpen(const QString& why)
{
    // Newer libraries refuse some archives when opening them that older ones
    // open, and this program then refuses itself (a NUL in a name, a stored
    // entry longer than it declares): the same archive is said in the same
    // words whichever library refuses it first, and at whatever stage.
    if (const auto raw = readRawDirectory(m_options.ZipFileName)) {
        // The first entry in directory order that holds a NUL or mismatches its stored size gives
        // the message. When none does, or the directory cannot be read, the library's own reason
        // is printed.
        for (const RawEntryName& entry : *raw) {
            const QString text = QStringLiteral("entry \"%1\"").arg(shown(entry.shownName()));
            if (entry.holdsNul())
                return fail(UnzipRefused, QStringLiteral("%1 holds a NUL character in its name").arg(text));
            // Only sizes whose 32-bit fields are both real are compared.
            if (entry.sizesKnown) {
                if (const qint32 refused = storedSizeRefusal(text, entry.method, entry.encrypted, entry.compressedSize, entry.size);
                    refused != UnzipOk)
                    return refused;
            }
        }
    }
    return fail(UnzipCannotOpen, QStringLiteral("cannot open archive %1: %2").arg(shown(m_options.ZipFileName), why));
}

qint32 Extraction::storedSizeRefusal(const QString& shownEntry, quint16 method, bool encrypted, quint64 compressedSize,
                                     quint64 size)
{
    // A compressed or encrypted entry may legitimately differ in its two sizes, so only stored
    // entries are compared.
    if (method != ZIP_CM_STORE || encrypted || compressedSize == size)
        return UnzipOk;
    // Stored with compressed 120 and size 100 gives UnzipOverLimit; with compressed 80 and size
    // 100 it gives UnzipDamaged.
    if (compressedSize > size)
        return fail(UnzipOverLimit, QStringLiteral("%1 is longer than the %2 bytes it declares").arg(shownEntry).arg(size));
    return fail(UnzipDamaged, QStringLiteral("%1 is shorter than the %2 bytes it declares").arg(shownEntry).arg(size));
}

qint32 Extraction::readEntries()
{
    const zip_int64_t count = m_libzip->zip_get_num_entries(m_archive, 0);
    if (count < 0)
        return fail(UnzipCannotOpen, QStringLiteral("cannot read the archive's directory"));
    // The count is checked before any name is fetched, so a huge directory is refused without a
    // loop over it.
    if (count > m_limits.maxEntries)
        return fail(UnzipOverLimit, QStringLiteral("the archive holds %1 entries, more than the limit of %2")
                                        .arg(count)
                                        .arg(m_limits.maxEntries));

    // The names once more, straight from the file: the library shows a NUL
    // inside a name as a blank, so it cannot tell of one.
    QList<QByteArray> libraryNames;
    for (zip_int64_t i = 0; i < count; ++i) {
        // ZIP_FL_ENC_RAW gives the stored bytes, which is what readRawEntryNames compares with the
        // file.
        const char* raw = m_libzip->zip_get_name(m_archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (!raw)
            return fail(UnzipCannotOpen, QStringLiteral("cannot read the name of entry %1").arg(i + 1));
        libraryNames.append(QByteArray(raw));
    }
    // A reading that matches has exactly count names, one for each index used below.
    const auto rawNames = readRawEntryNames(m_options.ZipFileName, libraryNames);
    if (!rawNames)
        return fail(UnzipCannotOpen, QStringLiteral("the archive's directory does not read the same twice"));

    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        m_libzip->zip_stat_init(&st);
        // This time the name is decoded, because it is used for display and paths.
        if (m_libzip->zip_stat_index(m_archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !st.name)
            return fail(UnzipCannotOpen, QStringLiteral("cannot read entry %1: %2").arg(i + 1).arg(zipError(*m_libzip, m_libzip->zip_get_error(m_archive))));
        Entry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(st.name);
        if (rawNames->at(i).holdsNul())
            return fail(UnzipRefused, QStringLiteral("%1 holds a NUL character in its name").arg(entryText(entry)));
        entry.folder = entry.name.endsWith(u'/');
        // Values the library does not mark valid are taken as 0 or as not encrypted.
        entry.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        entry.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        entry.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        entry.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        entry.modified = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        entry.method = (st.valid & ZIP_STAT_COMP_METHOD) ? st.comp_method : 0;
        // Told here, before anything is written, as where the library refuses
        // such an archive at its opening.
        if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE)) {
            if (const qint32 refused = storedSizeRefusal(entryText(entry), entry.method, entry.encrypted,
                                                         entry.compressedSize, entry.size);
                refused != UnzipOk)
                return refused;
        }
        if (const QString why = unsafeName(entry.name); !why.isEmpty())
            return fail(UnzipRefused, QStringLiteral("%1 %2").arg(entryText(entry), why));
        if (isSymbolicLink(*m_libzip, m_archive, entry.index))
            return fail(UnzipRefused, QStringLiteral("%1 is a symbolic link").arg(entryText(entry)));
        if (!m_libzip->zip_compression_method_supported(entry.method, 0))
            return fail(UnzipUnsupported, QStringLiteral("%1 is compressed by a method this program cannot read (%2)")
                                              .arg(entryText(entry))
                                              .arg(entry.method));
        if (entry.encrypted && !m_libzip->zip_encryption_method_supported(st.encryption_method, 0))
            return fail(UnzipUnsupported, QStringLiteral("%1 is encrypted by a method this program cannot read (%2)")
                                              .arg(entryText(entry))
                                              .arg(st.encryption_method));

        QStringList parts;
        // Empty and "." parts are dropped: "a//./b.txt" gives ["a", "b.txt"].
        for (const QString& part : entry.name.split(u'/', Qt::SkipEmptyParts)) {
            if (part != u".")
                parts.append(part);
        }
        // A file name such as "." or "./" that leaves no part is refused; a folder such as "./"
        // keeps an empty target and is passed over at extraction.
        if (parts.isEmpty() && !entry.folder)
            return fail(UnzipRefused, QStringLiteral("%1 names no file").arg(entryText(entry)));
        // Without folders, "a/b/c.txt" is written as "c.txt", and a folder entry gets an empty
        // target, so it makes nothing.
        if (m_options.HonorDirectories == 0)
            parts = entry.folder ? QStringList() : QStringList { parts.last() };
        for (QString& part : parts) {
            if (m_options.SpaceToUnderScore != 0)
                part.replace(u' ', u'_');
            const QByteArray bytes = part.toUtf8();
            if (bytes.size() > MaxNamePartBytes)
                return fail(UnzipRefused, QStringLiteral("%1 has a name part longer than %2 bytes")
                                              .arg(entryText(entry))
                                              .arg(MaxNamePartBytes));
            entry.target.append(bytes);
        }
        m_entries.append(std::move(entry));
    }
    return UnzipOk;
}

qint32 Extraction::checkEntries()
{
    quint64 total = 0;
    for (const Entry& entry : std::as_const(m_entries)) {
        // The sum saturates at the largest quint64 rather than wrapping, so a total that overflows
        // still exceeds the limit.
        total = entry.size > ~quint64(0) - total ? ~quint64(0) : total + entry.size;
        // The product is taken in 128 bits so that it cannot overflow. With compressed 1000,
        // maxRatio 100 and size 200000, 1000 × 100 = 100000 < 200000, and the entry is refused
        // when 200000 exceeds ratioAboveBytes.
        if (entry.size > quint64(m_limits.ratioAboveBytes)
            && static_cast<unsigned __int128>(entry.compressedSize) * quint64(m_limits.maxRatio) < entry.size)
            return fail(UnzipOverLimit, QStringLiteral("%1 expands %2 bytes to %3, more than %4 : 1")
                                            .arg(entryText(entry))
                                            .arg(entry.compressedSize)
                                            .arg(entry.size)
                                            .arg(m_limits.maxRatio));
    }
    if (total > quint64(m_limits.maxTotalBytes))
        return fail(UnzipOverLimit, QStringLiteral("the entries hold %1 bytes, more than the limit of %2")
                                        .arg(total)
                                        .arg(m_limits.maxTotalBytes));
    return UnzipOk;
}

// Before anything is written: no name may be both a file and a folder, and
// nothing already in the target folder may stand in an entry's way (a link,
// a file where a folder goes, a folder where a file goes).
qint32 Extraction::checkTargets()
{
    QSet<QByteArray> files;
    QSet<QByteArray> folders;
    for (const Entry& entry : std::as_const(m_entries)) {
        QByteArray path;
        // Every prefix of a target is a folder, and the whole target is a file unless the entry is
        // a folder: "a/b.txt" adds the folder "a" and the file "a/b.txt".
        for (qsizetype k = 0; k < entry.target.size(); ++k) {
            path += (k ? "/" : "") + entry.target.at(k);
            if (k + 1 < entry.target.size() || entry.folder)
                folders.insert(path);
            else
                files.insert(path);
        }
    }
    for (const Entry& entry : std::as_const(m_entries)) {
        // A file "a/b" beside an entry "a/b/c" is refused, because "a/b" is also a folder prefix.
        if (!entry.folder && !entry.target.isEmpty() && folders.contains(entry.target.join('/')))
            return fail(UnzipRefused, QStringLiteral("%1 is both a file and a folder").arg(entryText(entry)));
    }
    // Two entries written to one file ("a/x.txt", "a/./x.txt", "a//x.txt",
    // or one name twice with the folders left out) are refused as the
    // library refuses one name twice: the last would silently win.
    QHash<QByteArray, const Entry*> fileOwners;
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.folder || entry.target.isEmpty())
            continue;
        const QByteArray path = entry.target.join('/');
        // The pointers point into m_entries, which does not change while this runs.
        if (const Entry* earlier = fileOwners.value(path))
            return fail(UnzipRefused, QStringLiteral("%1 is written to the same file as %2")
                                          .arg(entryText(entry), entryText(*earlier)));
        fileOwners.insert(path, &entry);
    }

    const QByteArray root = QFile::encodeName(m_options.ExtractDir);
    struct stat st;
    // stat follows links, so a target folder reached through a link is accepted; only what lies
    // below it is checked without following.
    if (::stat(root.constData(), &st) != 0) {
        if (errno == ENOENT)
            return UnzipOk; // made when the first file is written; nothing stands in the way
        return fail(UnzipWriteFailed, QStringLiteral("cannot reach the target folder %1: %2")
                                          .arg(shown(m_options.ExtractDir), systemError(errno)));
    }
    // Kept open for the rest of the run, so later steps resolve against this folder even if its
    // path is changed.
    m_root = Fd(::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_root.valid())
        return fail(UnzipWriteFailed, QStringLiteral("cannot open the target folder %1: %2")
                                          .arg(shown(m_options.ExtractDir), systemError(errno)));
    for (const Entry& entry : std::as_const(m_entries)) {
        if (const QString why = inTheWay(entry); !why.isEmpty())
            return fail(UnzipRefused, why);
    }
    return UnzipOk;
}

QString Extraction::inTheWay(const Entry& entry)
{
    Fd folder;
    // folder owns each opened level while at points to it; moving the next one in closes the one
    // before.
    int at = m_root.get();
    QStringList path;
    for (qsizetype k = 0; k < entry.target.size(); ++k) {
        const QByteArray& part = entry.target.at(k);
        const bool last = k + 1 == entry.target.size();
        path.append(QString::fromUtf8(part));
        const QString shownPath = shown(path.join(u'/'));
        struct stat st;
        // AT_SYMLINK_NOFOLLOW looks at a link itself. A missing part means nothing deeper can
        // stand in the way.
        if (::fstatat(at, part.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return {};
            return QStringLiteral("cannot look at %1 in the target folder: %2").arg(shownPath, systemError(errno));
        }
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 in the target folder is a link").arg(shownPath);
        // An existing file where a file goes is not in the way: whether it is replaced is decided
        // when the file is written.
        if (last && !entry.folder) {
            if (S_ISDIR(st.st_mode))
                return QStringLiteral("%1 in the target folder is a folder").arg(shownPath);
            return {};
        }
        if (!S_ISDIR(st.st_mode))
            return QStringLiteral("%1 in the target folder is not a folder").arg(shownPath);
        if (last)
            return {};
        Fd next(::openat(at, part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.valid())
            return QStringLiteral("cannot open %1 in the target folder: %2").arg(shownPath, systemError(errno));
        folder = std::move(next);
        at = folder.get();
    }
    return {};
}

qint32 Extraction::list()
{
    for (const Entry& entry : std::as_const(m_entries)) {
        struct tm local {};
        // A time the library cannot convert prints as all zero fields, which shows as month 1 of
        // year 1900.
        if (!localtime_r(&entry.modified, &local))
            local = {};
        // The percentage saved, in whole percent rounded toward more saving: compressed 250 of
        // size 1000 gives 100 − 25 = 75; an entry that did not shrink gives 0.
        const quint32 saved = entry.size == 0 || entry.compressedSize >= entry.size
                                  ? 0
                                  : quint32(100 - (entry.compressedSize * 100) / entry.size);
        const QByteArray name = entry.name.toUtf8();
        const QByteArray method = methodText(entry.method).toUtf8();
        ReceiveDirMessage(entry.size, entry.compressedSize, saved, quint32(local.tm_mon + 1), quint32(local.tm_mday),
                          quint32(local.tm_year + 1900), quint32(local.tm_hour), quint32(local.tm_min), ' ',
                          name.constData(), method.constData(), entry.crc, entry.encrypted ? 'E' : ' ');
    }
    return UnzipOk;
}

qint32 Extraction::test()
{
    for (const Entry& entry : std::as_const(m_entries)) {
        const QByteArray name = entry.name.toUtf8();
        // DllService is called for each entry, folders included; any answer other than 0 stops the
        // run.
        if (DllService(name.constData(), entry.size) != 0)
            return fail(UnzipStopped, QStringLiteral("stopped before %1").arg(entryText(entry)));
        if (entry.folder)
            continue;
        ZipFile file(nullptr, ZipFileCloser{m_libzip});
        bool skipped = false;
        if (const qint32 r = openEntry(entry, &file, &skipped); r != UnzipOk)
            return r;
        if (skipped)
            continue;
        // An outFd of -1 reads the whole entry and checks its length and check sum without writing
        // it.
        if (const qint32 r = readEntry(entry, file.get(), -1); r != UnzipOk)
            return r;
        note(0, QStringLiteral("    testing: %1   OK").arg(shown(entry.name)));
    }
    note(0, QStringLiteral("No errors detected in %1").arg(shown(m_options.ZipFileName)));
    return UnzipOk;
}

qint32 Extraction::extract()
{
    const qint32 r = extractEntries();
    // Only a failed extraction removes folders; files already written stay.
    if (r != UnzipOk)
        removeMadeFolders();
    return r;
}

// Takes away the folders this extraction made, the deepest first, as far as
// they are empty: what an entry that failed had made them for is gone, and
// a folder holding a file written before the failure stays.
void Extraction::removeMadeFolders()
{
    // Reverse order removes the deepest folders first. A folder that is not empty fails
    // AT_REMOVEDIR and stays.
    for (qsizetype i = m_madeFolders.size() - 1; i >= 0 && m_root.valid(); --i) {
        const QList<QByteArray>& made = m_madeFolders.at(i);
        // A copy of m_root, so the walk can replace its own descriptor without closing the root.
        Fd parent(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
        // Each path is reopened from the root without following links, stopping at the first part
        // that cannot be opened.
        for (qsizetype k = 0; parent.valid() && k + 1 < made.size(); ++k)
            parent = Fd(::openat(parent.get(), made.at(k).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (parent.valid())
            ::unlinkat(parent.get(), made.last().constData(), AT_REMOVEDIR);
    }
    m_madeFolders.clear();
    // The root is closed before its own missing parents are removed, deepest last in the list and
    // so removed first.
    m_root.reset();
    for (qsizetype i = m_madeRoot.size() - 1; i >= 0; --i)
        ::rmdir(QFile::encodeName(m_madeRoot.at(i)).constData());
    m_madeRoot.clear();
}

qint32 Extraction::extractEntries()
{
    if (!m_root.valid()) {
        QStringList missing;
        // Walks up from the absolute path to the first existing path or the file system root,
        // collecting the missing ones shallowest first: "/x/y/z" with only "/x" present gives
        // ["/x/y", "/x/y/z"].
        for (QString dir = QDir::cleanPath(QDir(m_options.ExtractDir).absolutePath());
             !QFileInfo::exists(dir) && !QDir(dir).isRoot(); dir = QFileInfo(dir).path())
            missing.prepend(dir);
        m_madeRoot = missing;
        if (!QDir().mkpath(m_options.ExtractDir))
            return fail(UnzipWriteFailed, QStringLiteral("cannot make the target folder %1").arg(shown(m_options.ExtractDir)));
        // Opened by the same path mkpath made, relative to the working folder when that path is
        // relative.
        m_root = Fd(::open(QFile::encodeName(m_options.ExtractDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!m_root.valid())
            return fail(UnzipWriteFailed, QStringLiteral("cannot open the target folder %1: %2")
                                              .arg(shown(m_options.ExtractDir), systemError(errno)));
    }
    for (const Entry& entry : std::as_const(m_entries)) {
        const QByteArray name = entry.name.toUtf8();
        if (DllService(name.constData(), entry.size) != 0)
            return fail(UnzipStopped, QStringLiteral("stopped before %1").arg(entryText(entry)));
        // Entries without a target, such as folders when folders are not honored, are announced to
        // DllService but not written.
        if (entry.target.isEmpty())
            continue;
        const qint32 r = entry.folder ? extractFolder(entry) : extractFile(entry);
        if (r != UnzipOk)
            return r;
    }
    return UnzipOk;
}

Fd Extraction::openFolders(const Entry& entry, qsizetype count, bool make, QString* why, bool* missing)
{
    // A copy of the root, so each step can replace folder without closing m_root.
    Fd folder(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    if (!folder.valid()) {
        *why = QStringLiteral("cannot open the target folder: %1").arg(systemError(errno));
        return folder;
    }
    QStringList path;
    for (qsizetype k = 0; k < count; ++k) {
        const QByteArray& part = entry.target.at(k);
        path.append(QString::fromUtf8(part));
        // O_NOFOLLOW makes a link fail with ELOOP, and something that is not a folder fails with
        // ENOTDIR; both are reported as not a folder.
        int fd = ::openat(folder.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (!make) {
                if (missing)
                    *missing = true;
                return Fd();
            }
            // EEXIST means the folder appeared between the failed open and mkdirat; it is then
            // opened like any other.
            const bool made = ::mkdirat(folder.get(), part.constData(), 0777) == 0;
            // Only folders this call made are recorded, so removeMadeFolders tries to remove
            // nothing else.
            if (made)
                m_madeFolders.append(entry.target.mid(0, k + 1));
            if (made || errno == EEXIST)
                fd = ::openat(folder.get(), part.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (fd < 0) {
            const int error = errno;
            *why = error == ELOOP || error == ENOTDIR
                       ? QStringLiteral("%1 in the target folder is not a folder").arg(shown(path.join(u'/')))
                       : QStringLiteral("cannot make the folder %1: %2").arg(shown(path.join(u'/')), systemError(error));
            return Fd();
        }
        folder = Fd(fd);
    }
    return folder;
}

qint32 Extraction::extractFolder(const Entry& entry)
{
    QString why;
    // Makes every part of the folder's path, so an already existing folder is also success.
    if (!openFolders(entry, entry.target.size(), true, &why).valid())
        return fail(UnzipWriteFailed, why);
    note(0, QStringLiteral("   creating: %1/").arg(shown(entry.targetText())));
    return UnzipOk;
}

bool Extraction::mayReplace(const Entry& entry)
{
    if (m_replaceCancelled)
        return false;
    // Prompting takes precedence over OverWriteFiles.
    if (m_options.PromptOverwrite != 0) {
        const QByteArray name = entry.targetText().toUtf8();
        switch (DllReplace(name.constData(), m_questions)) {
        case ReplaceYes:
            return true;
        case ReplaceCancel:
            m_replaceCancelled = true;
            return false;
        // Any other answer keeps this one file and goes on asking for later ones.
        default:
            return false;
        }
    }
    return m_options.OverWriteFiles != 0;
}

qint32 Extraction::extractFile(const Entry& entry)
{
    // extractEntries passes only entries with a target, so last() has a part to give.
    const QByteArray& leaf = entry.target.last();
    const QString path = shown(entry.targetText());
    const qsizetype folders = entry.target.size() - 1;

    // An existing file first: it may be kept, and then nothing is made.
    QString why;
    bool missing = false;
    // The first look makes no folders: a missing folder means the file cannot exist yet, so the
    // write goes ahead.
    if (Fd folder = openFolders(entry, folders, false, &why, &missing); folder.valid()) {
        struct stat st;
        if (::fstatat(folder.get(), leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // Refused again here because the target folder may have changed since checkTargets.
            if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode))
                return fail(UnzipRefused, QStringLiteral("%1 in the target folder is a %2")
                                              .arg(path, S_ISLNK(st.st_mode) ? QStringLiteral("link") : QStringLiteral("folder")));
            if (!mayReplace(entry)) {
                note(1, QStringLiteral("skipping: %1 (exists)").arg(path));
                return UnzipOk;
            }
        } else if (errno != ENOENT) {
            return fail(UnzipWriteFailed, QStringLiteral("cannot look at %1: %2").arg(path, systemError(errno)));
        }
    } else if (!missing) {
        return fail(UnzipWriteFailed, why);
    }

    ZipFile file(nullptr, ZipFileCloser{m_libzip});
    bool skipped = false;
    // The entry is opened before any folder is made, so a skipped encrypted entry or an unreadable
    // one leaves no new folders behind.
    if (const qint32 r = openEntry(entry, &file, &skipped); r != UnzipOk)
        return r;
    if (skipped)
        return UnzipOk;

    const Fd folder = openFolders(entry, folders, true, &why);
    if (!folder.valid())
        return fail(UnzipWriteFailed, why);
    // The temporary file sits in the file's own folder, so the rename below does not leave that
    // folder.
    TempFile temp(folder.get());
    if (!temp.create())
        return fail(UnzipWriteFailed, QStringLiteral("cannot write %1: %2").arg(path, systemError(errno)));
    // On a failure, the temporary file's destructor removes what was written.
    if (const qint32 r = readEntry(entry, file.get(), temp.fd()); r != UnzipOk)
        return r;
    // The access and modification times are both set to the entry's time.
    const struct timespec times[2] = {{entry.modified, 0}, {entry.modified, 0}};
    ::futimens(temp.fd(), times); // a file keeps the time of its writing when this fails
    // The data is synced and the close checked before the rename, so a file that could not be
    // fully written never takes the target's name.
    if (::fdatasync(temp.fd()) != 0 || !temp.close() || !temp.renameTo(leaf))
        return fail(UnzipWriteFailed, QStringLiteral("cannot write %1: %2").arg(path, systemError(errno)));
    note(0, QStringLiteral("  inflating: %1").arg(path));
    return UnzipOk;
}

bool Extraction::askPassword(const Entry& entry)
{
    char buffer[PasswordBufferBytes];
    const QByteArray archive = m_options.ZipFileName.toUtf8();
    const QByteArray name = entry.name.toUtf8();
    // DllPassword returns 0 when it gives a password.
    const bool given = DllPassword(buffer, PasswordBufferBytes, archive.constData(), name.constData(), m_questions) == 0;
    if (given) {
        // The last byte is forced to NUL, so a callback that fills all 257 bytes still leaves an
        // ending.
        buffer[PasswordBufferBytes - 1] = '\0';
        m_password = QByteArray(buffer);
    }
    // The stack copy is wiped whether or not a password came.
    std::memset(buffer, 0, sizeof buffer);
    return given;
}

// Opens the entry for reading; an encrypted one with the password of this
// extraction, asking for one (again, while it is wrong) through DllPassword.
// Without a password the entry is skipped with a printed line.
qint32 Extraction::openEntry(const Entry& entry, ZipFile* file, bool* skipped)
{
    *skipped = false;
    if (!entry.encrypted) {
        // An entry that is not encrypted is opened directly, with no password.
        file->reset(m_libzip->zip_fopen_index(m_archive, entry.index, 0));
        if (!*file)
            return fail(UnzipDamaged, QStringLiteral("%1 cannot be read: %2").arg(entryText(entry), zipError(*m_libzip, m_libzip->zip_get_error(m_archive))));
        return UnzipOk;
    }
    for (;;) {
        // A password is asked for only when none is held, so one answer serves every encrypted
        // entry it opens.
        if (m_password.isEmpty() && !askPassword(entry)) {
            say(QStringLiteral("skipping: %1 (no password given)").arg(shown(entry.name)));
            m_skippedEncrypted = true;
            *skipped = true;
            return UnzipOk;
        }
        // A given but empty password is not tried; the loop asks again.
        if (m_password.isEmpty())
            continue;
        file->reset(m_libzip->zip_fopen_index_encrypted(m_archive, entry.index, 0, m_password.constData()));
        if (*file)
            return UnzipOk;
        const int code = m_libzip->zip_error_code_zip(m_libzip->zip_get_error(m_archive));
        // Only a wrong or missing password leads to another question; any other error counts as
        // damage.
        if (code != ZIP_ER_WRONGPASSWD && code != ZIP_ER_NOPASSWD)
            return fail(UnzipDamaged, QStringLiteral("%1 cannot be read: %2").arg(entryText(entry), zipError(*m_libzip, m_libzip->zip_get_error(m_archive))));
        // Clearing the archive's error keeps this failure from being read on the next try.
        m_libzip->zip_error_clear(m_archive);
        note(1, QStringLiteral("incorrect password for %1").arg(shown(entry.name)));
        forgetPassword();
    }
}

// Reads the whole entry into outFd (or nowhere, when -1), counting the bytes:
// the library would go on past the size the entry declares, so an entry that
// gives more stops the extraction.
qint32 Extraction::readEntry(const Entry& entry, zip_file_t* file, int outFd)
{
    QByteArray buffer(ChunkBytes, Qt::Uninitialized);
    quint64 total = 0;
    for (;;) {
        const quint64 left = entry.size - total;
        // At most one byte more than remains is asked for: with 10 bytes left it asks for 11, so
        // an entry longer than it declares shows on the very next read.
        const zip_uint64_t want = left >= quint64(ChunkBytes) ? quint64(ChunkBytes) : left + 1;
        const zip_int64_t got = m_libzip->zip_fread(file, buffer.data(), want);
        if (got < 0) {
            zip_error_t* error = m_libzip->zip_file_get_error(file);
            // The library reports a check sum mismatch as a read error once it reaches the entry's
            // end.
            if (m_libzip->zip_error_code_zip(error) == ZIP_ER_CRC)
                return fail(UnzipDamaged, QStringLiteral("%1 is damaged: its check sum does not match").arg(entryText(entry)));
            return fail(UnzipDamaged, QStringLiteral("%1 is damaged: %2").arg(entryText(entry), zipError(*m_libzip, error)));
        }
        // 0 means the library has given every byte of the entry.
        if (got == 0)
            break;
        total += quint64(got);
        if (total > entry.size)
            return fail(UnzipOverLimit, QStringLiteral("%1 is longer than the %2 bytes it declares").arg(entryText(entry)).arg(entry.size));
        if (outFd >= 0 && !writeAll(outFd, buffer.constData(), got))
            return fail(UnzipWriteFailed, QStringLiteral("cannot write %1: %2").arg(shown(entry.targetText()), systemError(errno)));
    }
    // Ending before the declared size is damage, told apart from a longer entry, which is an
    // over-limit refusal.
    if (total < entry.size)
        return fail(UnzipDamaged, QStringLiteral("%1 is shorter than the %2 bytes it declares").arg(entryText(entry)).arg(entry.size));
    return UnzipOk;
}

} // namespace

qint32 extractArchive(const UnzipOptions& options, const UnzipLimits& limits, UnzipQuestions* questions)
{
    // A fresh Extraction for each call; its destructor wipes the password and discards the archive
    // on every path out of run().
    Extraction extraction(options, limits, questions);
    return extraction.run();
}

} // namespace talvex::CodeModule
