#include "capture/ReaderProtocol.h"

#include "base/Keying.h"
#include "capture/Workbook.h"
#include "capture/XlsConversion.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace talvex::reader {

namespace {

constexpr int ProtocolVersion = 1;
// The reader's exit code when it ran out of the memory it is allowed.
constexpr int ExitOutOfMemory = 3;

QString jobName(Job job) { return job == Job::AnswersFile ? QStringLiteral("answers") : QStringLiteral("workbook"); }

QString faultName(Fault f)
{
    switch (f) {
    case Fault::NoConverter: return QStringLiteral("no-converter");
    case Fault::ConverterFailed: return QStringLiteral("converter-failed");
    default: return QString();
    }
}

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
    case Fault::DeadlinePassed: return QStringLiteral("خواندن فايل در زمان مجاز تمام نشد");
    case Fault::MemoryLimit: return QStringLiteral("خواندن فايل بيش از حافظه مجاز لازم داشت");
    case Fault::CpuLimit: return QStringLiteral("خواندن فايل بيش از زمان پردازش مجاز لازم داشت");
    case Fault::BadReply: return QStringLiteral("پاسخ برنامه خواندن فايل معتبر نبود");
    case Fault::NoConverter: return QStringLiteral("براي خواندن فايل xls بايد LibreOffice نصب باشد");
    case Fault::ConverterFailed: return QStringLiteral("LibreOffice نتوانست فايل xls را بخواند");
    }
    return {};
}

QByteArray encodeReply(const Reply& reply)
{
    QJsonObject o{{QStringLiteral("talvexReader"), ProtocolVersion}, {QStringLiteral("job"), jobName(reply.job)}};
    if (reply.fault != Fault::None)
        o.insert(QStringLiteral("fault"), faultName(reply.fault));
    if (!reply.refusal.isEmpty() || reply.fault != Fault::None) {
        o.insert(QStringLiteral("refused"), reply.refusal.isEmpty() ? QStringLiteral("refused") : reply.refusal);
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
        if (fault == faultName(Fault::NoConverter))
            r.fault = Fault::NoConverter;
        else if (fault == faultName(Fault::ConverterFailed))
            r.fault = Fault::ConverterFailed;
        else if (!fault.isEmpty())
            return failure(QStringLiteral("an unknown fault"));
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

QByteArray serve(Job job, const QString& path, const QString& workDir, const ServeOptions& options)
{
    Reply reply;
    reply.job = job;
    if (job == Job::AnswersFile) {
        const Expected<answersfile::AnswerCodes> raw = answersfile::readRawAnswers(path);
        if (raw)
            reply.answers = *raw;
        else
            reply.refusal = raw.error();
        return encodeReply(reply);
    }

    QString workbook = path;
    QFile f(path);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
    f.close();
    if (Workbook::looksLikeXls(head)) {
        if (!options.convertXls) {
            reply.refusal = QStringLiteral("an .xls workbook is not converted here");
            return encodeReply(reply);
        }
        const Expected<QString, xls::ConversionError> converted =
            xls::convertToXlsx(path, workDir, options.conversionDeadlineMs);
        if (!converted) {
            reply.fault = converted.error().kind == xls::ConversionError::NoConverter ? Fault::NoConverter
                                                                                       : Fault::ConverterFailed;
            reply.refusal = converted.error().reason;
            return encodeReply(reply);
        }
        workbook = *converted;
    }
    const Expected<excelimport::TemplateCells> cells = excelimport::readTemplateCells(workbook);
    if (cells)
        reply.cells = *cells;
    else
        reply.refusal = cells.error();
    return encodeReply(reply);
}

namespace {

[[noreturn]] void outOfMemory() { ::_exit(ExitOutOfMemory); }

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

// Faults a test can ask of the reader, to see the program survive them.
void actOutTestFault(int replyFd)
{
    const QByteArray fault = qgetenv("TALVEX_READER_FAULT");
    if (fault.isEmpty())
        return;
    if (fault == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (fault == "hang") {
        for (;;)
            ::pause();
    } else if (fault == "spin") {
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1;
    } else if (fault == "memory") {
        // Address space taken without touching it, until the limit refuses.
        std::vector<std::unique_ptr<char[]>> hoard;
        for (;;)
            hoard.emplace_back(new char[64 * 1024 * 1024]);
    } else if (fault == "flood") {
        const QByteArray chunk(65536, '{');
        while (writeAll(replyFd, chunk)) {
        }
    } else if (fault == "garbage") {
        writeAll(replyFd, "{\"talvexReader\":1,\"job\":\"answers\",\"items\":[\"3\"]}\n");
    }
    ::_exit(0);
}

} // namespace

int readerMain(int argc, char** argv)
{
    // The reply goes to a descriptor of its own: whatever a library prints
    // on standard output can never mix into it.
    const int replyFd = ::dup(STDOUT_FILENO);
    if (replyFd < 0)
        return 2;
    if (FILE* devnull = std::freopen("/dev/null", "w", stdout); !devnull)
        return 2;
    std::set_new_handler(outOfMemory);
    std::set_terminate(onTerminate);

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    Job job;
    if (args.at(1) == u"--answers")
        job = Job::AnswersFile;
    else if (args.at(1) == u"--workbook")
        job = Job::Workbook;
    else
        return 2;
    ServeOptions options;
    const qsizetype at = args.indexOf(QStringLiteral("--conversion-deadline-ms"));
    if (at > 0 && at + 1 < args.size())
        options.conversionDeadlineMs = std::max(1000, args.at(at + 1).toInt());

    actOutTestFault(replyFd);
    const QString path = args.at(2);
    const QString workDir = QFileInfo(path).absolutePath();
    const QByteArray reply = serve(job, path, workDir, options);
    const bool written = writeAll(replyFd, reply);
    ::close(replyFd);
    return written ? 0 : 2;
}

} // namespace talvex::reader
