#include "capture/ReaderProtocol.h"

#include "base/Keying.h"
#include "base/ZipLibrary.h"
#include "capture/JetFile.h"
#include "capture/ReaderSeal.h"
#include "capture/Workbook.h"
#include "capture/XlsConversion.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace talvex::reader {

namespace {

constexpr int ProtocolVersion = 1;
// The reader's exit code when it ran out of the memory it is allowed.
constexpr int ExitOutOfMemory = 3;
// The largest workbook read: an answer workbook is a few tens of kilobytes.
constexpr qint64 MaxWorkbookBytes = 64LL * 1024 * 1024;
// Free space below which a budgeted folder counts as full (LibreOffice
// stops at the first write that does not fit, well before the last byte).
constexpr qint64 NearlyFullBytes = 4LL * 1024 * 1024;

} // namespace

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

namespace {

QString jobName(Job job) { return job == Job::AnswersFile ? QStringLiteral("answers") : QStringLiteral("workbook"); }

QString faultName(Fault f)
{
    switch (f) {
    case Fault::NoConverter: return QStringLiteral("no-converter");
    case Fault::ConverterFailed: return QStringLiteral("converter-failed");
    case Fault::NotSealed: return QStringLiteral("not-sealed");
    case Fault::DeadlinePassed: return QStringLiteral("deadline");
    case Fault::MemoryLimit: return QStringLiteral("memory");
    case Fault::CpuLimit: return QStringLiteral("cpu");
    case Fault::Killed: return QStringLiteral("killed");
    case Fault::SystemOutOfMemory: return QStringLiteral("system-memory");
    case Fault::DiskLimit: return QStringLiteral("disk");
    case Fault::NoView: return QStringLiteral("no-view");
    default: return QString();
    }
}

// The faults the reader itself may report in its reply.
constexpr Fault ReplyFaults[] = {Fault::NoConverter, Fault::ConverterFailed, Fault::NotSealed,
                                 Fault::DeadlinePassed, Fault::MemoryLimit,   Fault::CpuLimit,
                                 Fault::Killed,      Fault::SystemOutOfMemory, Fault::DiskLimit,
                                 Fault::NoView};

QString problemName(Problem p)
{
    switch (p) {
    case Problem::None: return QString();
    case Problem::Unreadable: return QStringLiteral("unreadable");
    case Problem::NotRegularFile: return QStringLiteral("not-regular");
    case Problem::TooLarge: return QStringLiteral("too-large");
    case Problem::PasswordProtected: return QStringLiteral("password");
    case Problem::OpenDocument: return QStringLiteral("opendocument");
    case Problem::NotExcel: return QStringLiteral("not-excel");
    case Problem::NotAnswersFile: return QStringLiteral("not-answers-file");
    }
    return QString();
}

constexpr Problem AllProblems[] = {Problem::Unreadable,        Problem::NotRegularFile, Problem::TooLarge,
                                   Problem::PasswordProtected, Problem::OpenDocument,   Problem::NotExcel,
                                   Problem::NotAnswersFile};

QJsonArray textsOf(const QString* first, int count)
{
    QJsonArray a;
    for (int i = 0; i < count; ++i)
        a.append(first[i]);
    return a;
}

// Strict: exactly `count` strings.
bool readTexts(const QJsonValue& v, QString* first, int count)
{
    if (!v.isArray() || v.toArray().size() != count)
        return false;
    const QJsonArray a = v.toArray();
    for (int i = 0; i < count; ++i) {
        if (!a.at(i).isString())
            return false;
        first[i] = a.at(i).toString();
    }
    return true;
}

} // namespace

QString faultText(Fault fault)
{
    switch (fault) {
    case Fault::None: return {};
    case Fault::NotStarted: return QStringLiteral("برنامه خواندن فايل اجرا نشد");
    case Fault::Crashed: return QStringLiteral("برنامه خواندن فايل در ميان كار از كار افتاد");
    case Fault::DeadlinePassed: return QStringLiteral("خواندن فايل در زمان مجاز تمام نشد و متوقف شد");
    case Fault::MemoryLimit: return QStringLiteral("خواندن فايل بيش از حافظه مجاز لازم داشت");
    case Fault::CpuLimit: return QStringLiteral("خواندن فايل بيش از زمان پردازش مجاز لازم داشت");
    case Fault::BadReply: return QStringLiteral("پاسخ برنامه خواندن فايل معتبر نبود");
    case Fault::NoConverter: return QStringLiteral("براي خواندن فايل xls بايد LibreOffice نصب باشد");
    case Fault::ConverterFailed: return QStringLiteral("LibreOffice نتوانست فايل xls را بخواند");
    case Fault::NotSealed:
        return QStringLiteral("اين سيستم امكان جدا كردن برنامه خواندن فايل از شبكه و فايل هاي ديگر را ندارد؛ "
                              "فايل xls بدون آن خوانده نمي شود. فايل را با قالب xlsx ذخيره كنيد");
    case Fault::Killed: return QStringLiteral("برنامه خواندن فايل در ميان كار از بيرون متوقف شد");
    case Fault::SystemOutOfMemory: return QStringLiteral("حافظه سيستم براي خواندن فايل كافي نبود");
    case Fault::DiskLimit: return QStringLiteral("خواندن فايل بيش از فضاي ديسک مجاز لازم داشت");
    case Fault::HiddenFiles: return QStringLiteral("خواندن فايل فايل هايي ساخت كه برنامه نمي تواند آن ها را ببيند");
    case Fault::NoView:
        return QStringLiteral("برنامه خواندن فايل نتوانست خود را از فايل هاي ديگر اين سيستم جدا كند");
    }
    return {};
}

Fault faultOf(xls::ConversionError::Kind kind)
{
    switch (kind) {
    case xls::ConversionError::NoConverter: return Fault::NoConverter;
    case xls::ConversionError::TimedOut: return Fault::DeadlinePassed;
    case xls::ConversionError::OutOfMemory: return Fault::MemoryLimit;
    case xls::ConversionError::CpuLimit: return Fault::CpuLimit;
    case xls::ConversionError::Killed: return Fault::Killed;
    case xls::ConversionError::SystemOutOfMemory: return Fault::SystemOutOfMemory;
    case xls::ConversionError::Failed: return Fault::ConverterFailed;
    }
    return Fault::ConverterFailed;
}

QString problemText(Problem problem)
{
    switch (problem) {
    case Problem::None: return {};
    case Problem::Unreadable: return QStringLiteral("فايل خوانده نشد؛ آسيب ديده است يا باز نمي شود");
    case Problem::NotRegularFile: return QStringLiteral("انتخاب شده فايل معمولي نيست (پوشه، لوله يا دستگاه)");
    case Problem::TooLarge: return QStringLiteral("حجم فايل بيش از حد مجاز است");
    case Problem::PasswordProtected: return QStringLiteral("فايل با رمز عبور محافظت شده است؛ آن را بدون رمز ذخيره كنيد");
    case Problem::OpenDocument:
        return QStringLiteral("فايل از نوع OpenDocument است، نه اكسل؛ آن را با قالب xlsx ذخيره كنيد");
    case Problem::NotExcel: return QStringLiteral("فايل انتخاب شده فايل اكسل نيست");
    case Problem::NotAnswersFile: return QStringLiteral("فايل انتخاب شده فايل پاسخ نرم افزار آزمودني نيست");
    }
    return {};
}

QByteArray sealLine(bool budgetedFolder)
{
    return budgetedFolder ? QByteArrayLiteral("seal budgeted-folder\n") : QByteArrayLiteral("seal measured-folder\n");
}

int takeSealLine(QByteArray* output, bool* budgetedFolder)
{
    for (const bool budgeted : {true, false}) {
        const QByteArray line = sealLine(budgeted);
        if (output->startsWith(line)) {
            output->remove(0, line.size());
            *budgetedFolder = budgeted;
            return 1;
        }
        if (line.startsWith(*output))
            return 0; // the line may still be coming
    }
    return -1;
}

QByteArray encodeReply(const Reply& reply)
{
    QJsonObject o{{QStringLiteral("talvexReader"), ProtocolVersion}, {QStringLiteral("job"), jobName(reply.job)}};
    if (reply.fault != Fault::None)
        o.insert(QStringLiteral("fault"), faultName(reply.fault));
    if (!reply.refusal.isEmpty() || reply.fault != Fault::None || reply.problem != Problem::None) {
        o.insert(QStringLiteral("refused"), reply.refusal.isEmpty() ? QStringLiteral("refused") : reply.refusal);
        if (reply.fault == Fault::None)
            o.insert(QStringLiteral("problem"),
                     problemName(reply.problem == Problem::None ? Problem::Unreadable : reply.problem));
    } else if (reply.job == Job::AnswersFile) {
        o.insert(QStringLiteral("items"), textsOf(&reply.answers[1], keying::ItemCount));
    } else {
        o.insert(QStringLiteral("markerSheet"), reply.cells.hasMarkerSheet);
        o.insert(QStringLiteral("marker"), reply.cells.marker);
        o.insert(QStringLiteral("cells"), textsOf(&reply.cells.cells[excelimport::FirstItem], excelimport::LastItem));
        QJsonArray formulas;
        for (const int item : reply.cells.formulasWithoutValue)
            formulas.append(item);
        o.insert(QStringLiteral("formulas"), formulas);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

Expected<Reply> decodeReply(const QByteArray& bytes, Job expected)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return failure(QStringLiteral("the reply is not a JSON object"));
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("talvexReader")).toInt() != ProtocolVersion
        || o.value(QStringLiteral("job")).toString() != jobName(expected))
        return failure(QStringLiteral("the reply is not the reader's answer to this job"));
    Reply r;
    r.job = expected;
    if (o.contains(QStringLiteral("refused"))) {
        r.refusal = o.value(QStringLiteral("refused")).toString();
        if (r.refusal.isEmpty())
            return failure(QStringLiteral("a refusal without a reason"));
        const QString fault = o.value(QStringLiteral("fault")).toString();
        for (const Fault f : ReplyFaults)
            if (fault == faultName(f))
                r.fault = f;
        if (!fault.isEmpty() && r.fault == Fault::None)
            return failure(QStringLiteral("an unknown fault"));
        const QString problem = o.value(QStringLiteral("problem")).toString();
        for (const Problem p : AllProblems)
            if (problem == problemName(p))
                r.problem = p;
        if (r.fault == Fault::None && r.problem == Problem::None)
            return failure(QStringLiteral("a refusal of an unknown kind"));
        return r;
    }
    if (expected == Job::AnswersFile) {
        if (!readTexts(o.value(QStringLiteral("items")), &r.answers[1], keying::ItemCount))
            return failure(QStringLiteral("the reply does not hold 243 answers"));
        return r;
    }
    const QJsonValue sheet = o.value(QStringLiteral("markerSheet"));
    const QJsonValue marker = o.value(QStringLiteral("marker"));
    if (!sheet.isBool() || !marker.isString())
        return failure(QStringLiteral("the reply does not hold the workbook's marks"));
    r.cells.hasMarkerSheet = sheet.toBool();
    r.cells.marker = marker.toString();
    if (!readTexts(o.value(QStringLiteral("cells")), &r.cells.cells[excelimport::FirstItem], excelimport::LastItem))
        return failure(QStringLiteral("the reply does not hold 241 cells"));
    const QJsonValue formulas = o.value(QStringLiteral("formulas"));
    if (!formulas.isArray())
        return failure(QStringLiteral("the reply does not list the formula cells"));
    for (const QJsonValue& v : formulas.toArray()) {
        const int item = v.toInt(0);
        if (!v.isDouble() || item < excelimport::FirstItem || item > excelimport::LastItem)
            return failure(QStringLiteral("the reply names a formula cell outside the answers"));
        r.cells.formulasWithoutValue << item;
    }
    return r;
}

namespace {

// An Office Open XML workbook saved encrypted: an OLE2 file holding the
// streams EncryptionInfo and EncryptedPackage.
bool isEncryptedPackage(const QByteArray& bytes)
{
    static const QByteArray encryptedPackage =
        QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptedPackage"), 32);
    return bytes.contains(encryptedPackage);
}

// The key every spreadsheet program tries first: a workbook whose structure
// or sheets are protected may be saved encrypted with it, and opens without
// asking for a password.
constexpr char DefaultPassword[] = "VelvetSweatshop";

quint32 le16(const char* p) { return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8; }
quint32 le32(const char* p) { return le16(p) | le16(p + 2) << 16; }

QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    uchar state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + uchar(key.at(i % key.size()))) & 0xff;
        std::swap(state[i], state[j]);
    }
    QByteArray out(data.size(), '\0');
    for (qsizetype n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xff;
        j = (j + state[i]) & 0xff;
        std::swap(state[i], state[j]);
        out[n] = char(uchar(data.at(n)) ^ state[(state[i] + state[j]) & 0xff]);
    }
    return out;
}

// The default key as the RC4 methods hash it: UTF-16, little-endian.
QByteArray defaultPasswordBytes()
{
    QByteArray wide;
    for (const char* c = DefaultPassword; *c; ++c)
        wide.append(*c).append('\0');
    return wide;
}

// The 16-bit verifier of the XOR obfuscation, from the password's bytes.
quint16 xorVerifier(const QByteArray& password)
{
    quint32 verifier = 0;
    const QByteArray bytes = char(password.size()) + password;
    for (qsizetype i = bytes.size() - 1; i >= 0; --i)
        verifier = ((verifier & 0x4000 ? 1 : 0) | ((verifier << 1) & 0x7fff)) ^ uchar(bytes.at(i));
    return quint16(verifier ^ 0xCE4B);
}

// Whether the RC4 key of block 0 decrypts the verifier to the hash it
// carries: the key stream runs on from the verifier into its hash.
bool verifierMatches(const QByteArray& key, const QByteArray& encrypted, const QByteArray& encryptedHash,
                     QCryptographicHash::Algorithm hash)
{
    const QByteArray plain = rc4(key, encrypted + encryptedHash);
    return QCryptographicHash::hash(plain.left(encrypted.size()), hash) == plain.mid(encrypted.size());
}

// The FILEPASS record of a legacy workbook: whether its verifier matches
// the default key. Anything not understood counts as a password.
bool opensWithDefaultKey(QByteArrayView record)
{
    const char* p = record.data();
    const qsizetype size = record.size();
    if (size < 6)
        return false;
    if (le16(p) == 0) // XOR obfuscation: key, then the password's verifier
        return le16(p + 4) == xorVerifier(QByteArray(DefaultPassword));
    if (le16(p) != 1)
        return false;
    const quint32 major = le16(p + 2);
    const quint32 minor = le16(p + 4);
    if (major == 1 && minor == 1 && size >= 54) {
        // RC4: MD5 of the password, cut to 40 bits, spread over the salt.
        const QByteArray salt(p + 6, 16);
        const QByteArray cut = QCryptographicHash::hash(defaultPasswordBytes(), QCryptographicHash::Md5).left(5);
        const QByteArray spread = QCryptographicHash::hash((cut + salt).repeated(16), QCryptographicHash::Md5).left(5);
        const QByteArray key = QCryptographicHash::hash(spread + QByteArray(4, '\0'), QCryptographicHash::Md5);
        return verifierMatches(key, QByteArray(p + 22, 16), QByteArray(p + 38, 16), QCryptographicHash::Md5);
    }
    if (major >= 2 && major <= 4 && minor == 2 && size >= 14) {
        // RC4 CryptoAPI: a header of its own size, then the verifier.
        const qsizetype headerSize = qsizetype(le32(p + 10));
        if (headerSize < 32 || headerSize > size)
            return false;
        const char* header = p + 14;
        const char* verifier = header + headerSize;
        if (14 + headerSize + 60 > size || le32(verifier) != 16 || le32(verifier + 36) != 20)
            return false;
        const quint32 bits = le32(header + 16) ? le32(header + 16) : 40;
        if (bits < 40 || bits > 128 || bits % 8)
            return false;
        const QByteArray salt(verifier + 4, 16);
        const QByteArray start = QCryptographicHash::hash(salt + defaultPasswordBytes(), QCryptographicHash::Sha1);
        QByteArray key = QCryptographicHash::hash(start + QByteArray(4, '\0'), QCryptographicHash::Sha1).left(bits / 8);
        if (bits == 40)
            key += QByteArray(11, '\0'); // a 40-bit key is used as 128 bits
        return verifierMatches(key, QByteArray(verifier + 20, 16), QByteArray(verifier + 40, 20),
                               QCryptographicHash::Sha1);
    }
    return false;
}

// A legacy workbook that needs a password the user must type: its globals
// start with a FILEPASS record right after their BOF, and that record's
// verifier does not match the default key. The globals begin a stream, and
// streams begin on a sector boundary.
bool needsPassword(const QByteArray& bytes)
{
    static const QByteArray globalsBof("\x09\x08\x10\x00\x00\x06\x05\x00", 8);
    for (qsizetype at = 512; at + 24 <= bytes.size(); at += 512)
        if (QByteArrayView(bytes.constData() + at, 8) == globalsBof && bytes.at(at + 20) == '\x2F'
            && bytes.at(at + 21) == '\0') {
            const qsizetype length = qsizetype(le16(bytes.constData() + at + 22));
            return !opensWithDefaultKey(QByteArrayView(bytes.constData() + at + 24,
                                                       std::min(length, bytes.size() - at - 24)));
        }
    return false;
}

// An OpenDocument package names its kind in an uncompressed first entry.
bool isOpenDocument(const QByteArray& bytes)
{
    return bytes.startsWith("PK\x03\x04") && bytes.mid(30, 8) == "mimetype"
        && bytes.left(200).contains("application/vnd.oasis.opendocument");
}

bool isDatabase(const QByteArray& head)
{
    return head.startsWith(QByteArrayLiteral("SQLite format 3\0")) || jet::looksLikeJet(head);
}

// A readable database without the answer tables or their item columns is
// some other program's database, not a damaged answers file.
bool lacksAnswerTables(const QString& why)
{
    return why.contains(QStringLiteral(" has no table ")) || why.contains(QStringLiteral(" has no column "))
        || why.contains(QStringLiteral(" holds no answers"));
}

QByteArray readHead(const QString& path, qint64 bytes, qint64* size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    *size = f.size();
    return f.read(bytes);
}

} // namespace

QByteArray serve(Job job, const QString& path, const QString& workDir, const ServeOptions& options)
{
    Reply reply;
    reply.job = job;
    const auto refuse = [&reply](Problem problem, const QString& why) {
        reply.problem = problem;
        reply.refusal = why;
        return encodeReply(reply);
    };
    qint64 size = 0;
    const QByteArray head = readHead(path, 256, &size);
    if (job == Job::AnswersFile) {
        if (size > answersfile::MaxAnswersFileBytes)
            return refuse(Problem::TooLarge, QStringLiteral("the file is too large for an answers file"));
        const Expected<answersfile::AnswerCodes> raw = answersfile::readRawAnswers(path);
        if (raw)
            reply.answers = *raw;
        else
            return refuse(isDatabase(head) && !lacksAnswerTables(raw.error()) ? Problem::Unreadable : Problem::NotAnswersFile,
                          raw.error());
        return encodeReply(reply);
    }

    if (size > MaxWorkbookBytes)
        return refuse(Problem::TooLarge, QStringLiteral("the file is too large for an answer workbook"));
    QString workbook = path;
    if (Workbook::looksLikeXls(head)) {
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // An encrypted package is tried with the default key by LibreOffice
        // itself; a legacy workbook's verifier tells at once.
        const bool package = isEncryptedPackage(bytes);
        if (!package && needsPassword(bytes))
            return refuse(Problem::PasswordProtected, QStringLiteral("the workbook is protected by a password"));
        if (!options.convertXls)
            return refuse(Problem::Unreadable, QStringLiteral("an .xls workbook is not converted here"));
        if (!options.sealed) {
            reply.fault = Fault::NotSealed;
            reply.refusal = QStringLiteral("the converter cannot be shut in on this system");
            return encodeReply(reply);
        }
        const Expected<QString, xls::ConversionError> converted = xls::convertToXlsx(
            path, workDir, options.conversionDeadlineMs,
            package ? xls::Source::EncryptedPackage : xls::Source::LegacyWorkbook, options.converter,
            options.converterFilter);
        if (!converted && package && converted.error().kind == xls::ConversionError::Failed)
            return refuse(Problem::PasswordProtected,
                          QStringLiteral("the encrypted workbook does not open without a password"));
        if (!converted) {
            reply.fault = faultOf(converted.error().kind);
            reply.refusal = converted.error().reason;
            struct statvfs space {};
            if (options.budgetedFolder && reply.fault == Fault::ConverterFailed
                && ::statvfs(QFile::encodeName(workDir).constData(), &space) == 0
                && qint64(space.f_bavail) * qint64(space.f_frsize) < NearlyFullBytes) {
                reply.fault = Fault::DiskLimit;
                reply.refusal = QStringLiteral("the conversion filled the read's disk budget");
            }
            return encodeReply(reply);
        }
        workbook = *converted;
    } else if (isOpenDocument(head)) {
        return refuse(Problem::OpenDocument, QStringLiteral("an OpenDocument spreadsheet, not an Excel workbook"));
    } else if (!Workbook::looksLikeXlsx(head)) {
        return refuse(Problem::NotExcel, QStringLiteral("the file is not an Excel workbook"));
    }
    const Expected<excelimport::TemplateCells> cells = excelimport::readTemplateCells(workbook);
    if (cells) {
        reply.cells = *cells;
        return encodeReply(reply);
    }
    // A package without the part list every Office Open XML file has is
    // some other kind of archive.
    QFile f(workbook);
    const bool officePackage = f.open(QIODevice::ReadOnly) && f.readAll().contains("[Content_Types].xml");
    return refuse(officePackage ? Problem::Unreadable : Problem::NotExcel, cells.error());
}

Problem copyRegularFile(const QString& from, const QString& to, qint64 maxBytes)
{
    // Opened without waiting: a named pipe with no writer, or a device,
    // must never hold the reader up; what is not a regular file is refused.
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (in < 0)
        return Problem::Unreadable;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return S_ISREG(st.st_mode) ? Problem::Unreadable : Problem::NotRegularFile;
    }
    if (st.st_size > maxBytes) {
        ::close(in);
        return Problem::TooLarge;
    }
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return Problem::Unreadable;
    }
    Problem problem = Problem::None;
    qint64 total = 0;
    char buf[65536];
    for (;;) {
        const ssize_t got = ::read(in, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            problem = Problem::Unreadable;
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > maxBytes) {
            problem = Problem::TooLarge;
            break;
        }
        if (!writeAll(out, QByteArray::fromRawData(buf, qsizetype(got)))) {
            problem = Problem::Unreadable;
            break;
        }
    }
    ::close(in);
    if (::close(out) != 0 && problem == Problem::None)
        problem = Problem::Unreadable;
    return problem;
}

namespace {

[[noreturn]] void outOfMemory() { ::_exit(ExitOutOfMemory); }

// The address-space limit, read once at start for the crash handler.
rlim_t g_addressSpaceLimit = RLIM_INFINITY;

// A library written in C (libmdb, glib) that cannot allocate under the
// address-space limit crashes or aborts instead of failing cleanly. When the
// process then holds most of the address space it may have, the crash
// was the limit: the reader ends with its out-of-memory code. Only
// async-signal-safe calls here.
void onCrash(int signal)
{
    if (g_addressSpaceLimit != RLIM_INFINITY) {
        const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buf[64] = {};
            const ssize_t n = ::read(fd, buf, sizeof buf - 1);
            ::close(fd);
            unsigned long long pages = 0;
            for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i)
                pages = pages * 10 + unsigned(buf[i] - '0');
            const unsigned long long bytes = pages * unsigned(::sysconf(_SC_PAGESIZE));
            if (bytes > g_addressSpaceLimit / 4 * 3)
                ::_exit(ExitOutOfMemory);
        }
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void catchCrashes()
{
    rlimit as{};
    if (::getrlimit(RLIMIT_AS, &as) == 0)
        g_addressSpaceLimit = as.rlim_cur;
    // Its own stack: a crash may come from a stack that has none left.
    static char altStack[64 * 1024];
    const stack_t ss{altStack, 0, sizeof altStack};
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onCrash;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (const int sig : {SIGSEGV, SIGBUS, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
}

void onTerminate()
{
    // An allocation that failed under the memory limit ends the reader with
    // its own code, so that the program can name the cause.
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            outOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

int readerMain(int argc, char** argv, TestSettings test)
{
    // Nothing this process was handed but its standard input and output
    // stays open: a socket of the program's, connected to anything, would
    // be a way out of the seal.
    ::close_range(3, ~0U, 0);
    // The reply goes to a descriptor of its own: whatever a library prints
    // on standard output can never mix into it.
    const int replyFd = ::dup(STDOUT_FILENO);
    if (replyFd < 0)
        return 2;
    ::fcntl(replyFd, F_SETFD, FD_CLOEXEC);
    if (FILE* devnull = std::freopen("/dev/null", "w", stdout); !devnull)
        return 2;
    std::set_new_handler(outOfMemory);
    std::set_terminate(onTerminate);
    catchCrashes();

    // Everything up to the seal happens before any thread is started.
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 3)
        return 2;
    Job job;
    if (args.at(1) == u"--answers")
        job = Job::AnswersFile;
    else if (args.at(1) == u"--workbook")
        job = Job::Workbook;
    else
        return 2;
    const auto option = [&args](const char* name) {
        const qsizetype at = args.indexOf(QLatin1StringView(name));
        return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const QString privateDir = option("--private");
    if (privateDir.isEmpty() || !QFileInfo(privateDir).isDir())
        return 2;
    ServeOptions options;
    if (const int ms = option("--conversion-deadline-ms").toInt(); ms > 0)
        options.conversionDeadlineMs = std::max(1000, ms);
    const qint64 maxBytes = std::max<qint64>(1, option("--max-file-bytes").toLongLong());

    // The user's file is only copied before the seal, never parsed.
    Reply refusal;
    refusal.job = job;
    const QString copy = QDir(privateDir).filePath(QStringLiteral("file"));
    if (const Problem p = copyRegularFile(args.at(2), copy, maxBytes); p != Problem::None) {
        refusal.problem = p;
        refusal.refusal = QStringLiteral("the file cannot be copied");
        const bool written = writeAll(replyFd, encodeReply(refusal));
        ::close(replyFd);
        return written ? 0 : 2;
    }
    // A SQLite file in WAL mode may hold its latest rows in its log.
    if (job == Job::AnswersFile && QFileInfo::exists(args.at(2) + QStringLiteral("-wal")))
        (void)copyRegularFile(args.at(2) + QStringLiteral("-wal"), copy + QStringLiteral("-wal"), maxBytes);

    // Only an .xls needs the longer processor time, for LibreOffice.
    QFile head(copy);
    const bool isXls = job == Job::Workbook && head.open(QIODevice::ReadOnly) && Workbook::looksLikeXls(head.read(8));
    head.close();
    if (const int cpu = option("--cpu-seconds").toInt(); cpu > 0 && !isXls) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_CPU, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || rlim_t(cpu) < limit.rlim_cur)) {
            const rlimit lower{rlim_t(cpu), rlim_t(cpu) + 1};
            ::setrlimit(RLIMIT_CPU, &lower);
        }
    }

    // A workbook is a ZIP archive, and libzip is loaded on first use. Once
    // sealed in, this process reads files in the system folders alone, so a
    // libzip found elsewhere could not be loaded then: it is loaded now. A
    // failure is kept and told when the workbook is read.
    if (job == Job::Workbook)
        (void)zipLibrary();

    // The tests' program in front of the converter is held by a descriptor
    // (which the converter's start inherits) and run through it: the folder
    // it was built in may lie where the reader's own view of the files
    // mounts a file system of its own, such as /tmp.
    if (!test.runnable.isEmpty()) {
        const int held = ::open(QFile::encodeName(test.runnable).constData(), O_RDONLY);
        if (held < 0)
            return 2;
        const QString through = QStringLiteral("/proc/self/fd/%1").arg(held);
        if (!test.converter.isEmpty() && test.converter.first() == test.runnable)
            test.converter.first() = through;
        test.runnable = through;
    }
    const bool tellSeal = args.indexOf(QStringLiteral("--tell-seal"), 3) > 0;
    const Seal seal = sealIn(privateDir, test.withNamespaces, test.runnable);
    if (tellSeal && !writeAll(replyFd, sealLine(seal.view)))
        return 2;
    qputenv("TMPDIR", QFile::encodeName(seal.folder));
    QCoreApplication app(argc, argv);
    const QString copyInside = QDir(seal.folder).filePath(QStringLiteral("file"));
    QStringList missing = seal.missing;
    options.converterFilter = threadsOnlyFilter(&missing);
    options.sealed = seal.whole() && test.sealed && !options.converterFilter.isEmpty();
    options.converter = test.converter;
    options.budgetedFolder = seal.view;
    // A read that converts nothing starts no process from here on; an .xls
    // read gives that up once it has started LibreOffice (convertToXlsx).
    const bool startsNothing = isXls || options.converterFilter.isEmpty() || applyFilter(options.converterFilter, true);
    if (!startsNothing)
        missing << QStringLiteral("the reader cannot give up starting processes");
    // Namespaces entered with a step of the view failing after all: the
    // private folder may be hidden; nothing is read in such a view (nor by
    // a reader that cannot give up starting processes).
    if (seal.broken() || !startsNothing) {
        refusal.fault = Fault::NoView;
        refusal.refusal = QStringLiteral("the reader's own view of the files cannot be made: %1").arg(missing.join(u"; "));
        const bool written = writeAll(replyFd, encodeReply(refusal));
        ::close(replyFd);
        return written ? 0 : 2;
    }
    if (test.actOut)
        test.actOut(replyFd);
    const QByteArray reply = serve(job, copyInside, seal.folder, options);
    const bool written = writeAll(replyFd, reply);
    ::close(replyFd);
    if (test.afterServe)
        test.afterServe(seal.folder);
    return written ? 0 : 2;
}

} // namespace talvex::reader
