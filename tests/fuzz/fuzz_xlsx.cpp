// libFuzzer target: any bytes given to the reader process's entry point as
// a workbook, and its reply checked as the program checks it, end in a
// result, never a crash or a hang. (An .xls is converted by LibreOffice in
// the reader, under its limits; here it is refused unconverted.)
//
// Two shapes of input: bytes starting "PK" are the whole file; any other
// bytes are the worksheet part, optionally followed by "\n--shared--\n" and
// the shared-strings part, packed here into a well-made package so that
// mutations reach the XML readers instead of failing the zip checksums.
#include "capture/ReaderProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>
#include <zip.h>

static QString g_dir;
static QString g_path;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Made once and never destroyed: a function-local static application
    // would be destroyed at exit after Qt's own clean-up of its plug-ins
    // (QtSql's drivers among them), which Qt 6.8 does not survive. Held by a
    // pointer, it stays reachable, so no leak is reported either.
    static QCoreApplication* const app = new QCoreApplication(*argc, *argv);
    (void)app;
    g_dir = QDir::tempPath() + QStringLiteral("/talvex-fuzz-xlsx-%1").arg(getpid());
    QDir().mkpath(g_dir);
    g_path = g_dir + QStringLiteral("/file");
    return 0;
}

namespace {

bool pack(const QByteArray& sheet, const QByteArray& shared)
{
    static const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    static const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"xl/workbook.xml\"/></Relationships>";
    static const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"Talvex\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    static const QByteArray workbookRels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
        "Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
        "Target=\"sharedStrings.xml\"/></Relationships>";
    QFile::remove(g_path);
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(g_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    const struct {
        const char* name;
        const QByteArray& data;
    } parts[] = {{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"xl/workbook.xml", workbook},
                 {"xl/_rels/workbook.xml.rels", workbookRels}, {"xl/worksheets/sheet1.xml", sheet},
                 {"xl/sharedStrings.xml", shared}};
    for (const auto& p : parts) {
        zip_source_t* s = zip_source_buffer(z, p.data.constData(), zip_uint64_t(p.data.size()), 0);
        if (!s || zip_file_add(z, p.name, s, ZIP_FL_OVERWRITE) < 0) {
            if (s)
                zip_source_free(s);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (input.startsWith("PK")) {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(input);
    } else {
        const qsizetype cut = input.indexOf("\n--shared--\n");
        const QByteArray sheet = cut < 0 ? QByteArray(input) : input.left(cut);
        const QByteArray shared = cut < 0 ? QByteArray("<sst/>") : input.mid(cut + 12);
        if (!pack(sheet, shared))
            return 0;
    }
    using namespace talvex;
    reader::ServeOptions options;
    options.convertXls = false;
    const QByteArray reply = reader::serve(reader::Job::Workbook, g_path, g_dir, options);
    if (const Expected<reader::Reply> r = reader::decodeReply(reply, reader::Job::Workbook); !r)
        __builtin_trap(); // the reader's own reply must always decode
    else if (r->refusal.isEmpty())
        (void)excelimport::checkTemplateCells(r->cells);
    return 0;
}
