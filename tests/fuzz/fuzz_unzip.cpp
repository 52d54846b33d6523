// Any bytes as a ZIP archive: listed, tested, extracted into a fresh folder,
// then extracted again over it without folders and with the replace question.
// Whatever the bytes, nothing may land outside the target folder, no link may
// appear, no temporary file may stay behind, and every failure says why.
//
// An input whose first byte is odd is a list of entries instead, one a line
// (a flag byte, then the name), built into a well-formed archive first: most
// raw mutations break the archive's structure, and the names are where the
// danger lies.
#include "maintenance/CodeModule.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zip.h>

#include <ftw.h>
#include <sys/stat.h>

using namespace talvex::CodeModule;

namespace {

class Answers : public UnzipQuestions {
public:
    Answer askReplace(const QString&, const QString&) override
    {
        static const Answer cycle[] = {Answer::Yes, Answer::No, Answer::Yes, Answer::Cancel};
        return cycle[m_replaces++ % 4];
    }
    QString askPassword(const QString&) override
    {
        // One guess, then a refusal: a wrong password never loops.
        return m_passwords++ % 2 == 0 ? QStringLiteral("secret") : QString();
    }

private:
    unsigned m_replaces = 0;
    unsigned m_passwords = 0;
};

QByteArray g_base;
QByteArray g_archive;
QByteArray g_out;
const char* g_problem = nullptr;

const QRegularExpression& temporaryName()
{
    static const QRegularExpression pattern(QStringLiteral("^\\.talvex-[0-9a-f]+\\.part$"));
    return pattern;
}

int inspect(const char* path, const struct stat* st, int, struct FTW* ftw)
{
    const QByteArray p(path);
    if (p == g_base || p == g_archive)
        return 0;
    if (p != g_out && !p.startsWith(g_out + '/'))
        g_problem = "something was written outside the target folder";
    else if (S_ISLNK(st->st_mode))
        g_problem = "a link was made";
    else if (temporaryName().match(QString::fromUtf8(path + ftw->base)).hasMatch())
        g_problem = "a temporary file stayed behind";
    return g_problem ? 1 : 0;
}

int removeOne(const char* path, const struct stat*, int, struct FTW*)
{
    return std::remove(path);
}

void check(const UnzipOutcome& outcome, const char* step)
{
    if (!outcome.hasResult()) {
        std::fprintf(stderr, "%s: error %d %s\n", step, outcome.error().number, qPrintable(outcome.error().description));
        std::abort();
    }
    if (outcome.result() != UnzipOk && LastMessage().isEmpty()) {
        std::fprintf(stderr, "%s: result %d without a line saying why\n", step, outcome.result());
        std::abort();
    }
    g_problem = nullptr;
    nftw(g_base.constData(), inspect, 16, FTW_PHYS);
    if (g_problem) {
        std::fprintf(stderr, "%s: %s\n", step, g_problem);
        std::abort();
    }
}

// Flag bits: 1 a symbolic link, 2 deflated (else stored: a compressor per
// entry costs more than all the rest), 4 encrypted (password "secret").
QByteArray buildArchive(const uint8_t* data, size_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(memory);
        return {};
    }
    zip_source_keep(memory);
    const QList<QByteArray> lines = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    QList<QByteArray> names; // kept until the archive is written
    for (const QByteArray& line : lines.mid(0, 33)) {
        if (line.isEmpty())
            continue;
        const quint8 flags = quint8(line.at(0));
        names.append(line.mid(1));
        const QByteArray& name = names.last();
        zip_source_t* content = zip_source_buffer(archive, name.constData(), zip_uint64_t(name.size()), 0);
        const zip_int64_t index = content ? zip_file_add(archive, name.constData(), content, ZIP_FL_ENC_GUESS) : -1;
        if (index < 0) {
            zip_source_free(content);
            continue;
        }
        if (flags & 1)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, 0120777u << 16);
        if (!(flags & 2))
            zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (flags & 4)
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_128, "secret");
    }
    QByteArray bytes;
    zip_stat_t st;
    if (zip_close(archive) != 0) {
        zip_discard(archive);
    } else if (zip_source_stat(memory, &st) == 0 && zip_source_open(memory) == 0) {
        // (An archive left without entries is no file at all: nothing to read.)
        bytes.resize(qsizetype(st.size));
        if (zip_source_read(memory, bytes.data(), st.size) != zip_int64_t(st.size))
            bytes.clear();
        zip_source_close(memory);
    }
    zip_source_free(memory);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir base; // removed when the run ends
    g_base = QFile::encodeName(base.path());
    g_archive = g_base + "/input.zip";
    g_out = g_base + "/out";
    {
        QFile f(QString::fromLocal8Bit(g_archive));
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        if (size > 0 && (data[0] & 1))
            f.write(buildArchive(data + 1, size - 1));
        else
            f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    UnzipLimits limits;
    limits.maxEntries = 256;
    limits.maxTotalBytes = 8 * 1024 * 1024;
    const QString archive = QString::fromLocal8Bit(g_archive);
    const QString out = QString::fromLocal8Bit(g_out);
    Answers answers;
    //                                                 newer space prompt level stdout test list onlynewer comment dirs over crlf verbose case privilege
    check(CallUnzipLibrary(archive, out, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0, 1, 0, &answers, limits), "list");
    check(CallUnzipLibrary(archive, out, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 1, 0, &answers, limits), "test");
    check(CallUnzipLibrary(archive, out, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, &answers, limits), "extract");
    check(CallUnzipLibrary(archive, out, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, &answers, limits), "extract again");
    nftw(g_out.constData(), removeOne, 16, FTW_PHYS | FTW_DEPTH);
    return 0;
}
