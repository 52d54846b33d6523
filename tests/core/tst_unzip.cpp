// ZIP extraction: the options and their record, the callbacks, the listing,
// and whole extractions of archives made here by python3's zipfile (and by
// libzip, for encrypted ones), checked against unzip's own output; and what
// the users of libzip say when it cannot be loaded.
#include "base/OoxmlPackage.h"
#include "base/ZipLibrary.h"
#include "capture/Workbook.h"
#include "maintenance/CGUnzipFiles.h"
#include "maintenance/CodeModule.h"
#include "support/TempDataFolder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <memory>

using namespace talvex;
using namespace talvex::CodeModule;
using talvex::test::runTool;

// Lets these types sit in QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(talvex::CodeModule::UnzipLimits)
Q_DECLARE_METATYPE(talvex::CodeModule::UnzipQuestions::Answer)

namespace {

// Builds an archive from a JSON recipe, then mends its bytes the way a
// hostile or damaged archive would be:
// {"path", "entries": [{"name", "text" | "zeros", "stored", "mode", "date", "unicodePath"}],
//  "patches": [{"kind": "clearUtf8"} | {"kind": "declare", "name", "size"} |
//              {"kind": "replace", "from", "to"} | {"kind": "corrupt", "name"}]}
const char* const MakerScript = R"PY(
import json, struct, sys, zipfile, zlib
recipe = json.load(open(sys.argv[1], encoding='utf-8'))
path = recipe['path']
with zipfile.ZipFile(path, 'w') as z:
    for e in recipe['entries']:
        info = zipfile.ZipInfo(e['name'], tuple(e.get('date', [2004, 1, 3, 9, 5, 0])))
        info.create_system = 3
        info.compress_type = zipfile.ZIP_STORED if e.get('stored') else zipfile.ZIP_DEFLATED
        mode = e.get('mode', 0o40755 if e['name'].endswith('/') else 0o100644)
        info.external_attr = (mode << 16) | (0x10 if e['name'].endswith('/') else 0)
        if 'unicodePath' in e:
            unicode = e['unicodePath'].encode('utf-8')
            info.extra = struct.pack('<HHBI', 0x7075, 5 + len(unicode), 1, zlib.crc32(e['name'].encode('ascii'))) + unicode
        data = b'\0' * e['zeros'] if 'zeros' in e else e.get('text', '').encode('utf-8')
        z.writestr(info, data)
data = bytearray(open(path, 'rb').read())

def headers(sig):
    at = data.find(sig)
    while at >= 0:
        yield at
        at = data.find(sig, at + 4)

def named(name):
    raw = name.encode('utf-8')
    for at in headers(b'PK\x03\x04'):
        n, x = struct.unpack_from('<HH', data, at + 26)
        if data[at + 30:at + 30 + n] == raw:
            yield 'local', at, at + 30 + n + x
    for at in headers(b'PK\x01\x02'):
        n = struct.unpack_from('<H', data, at + 28)[0]
        if data[at + 46:at + 46 + n] == raw:
            yield 'central', at, None

for p in recipe.get('patches', []):
    if p['kind'] == 'clearUtf8':
        for at in headers(b'PK\x03\x04'):
            struct.pack_into('<H', data, at + 6, struct.unpack_from('<H', data, at + 6)[0] & ~0x800)
        for at in headers(b'PK\x01\x02'):
            struct.pack_into('<H', data, at + 8, struct.unpack_from('<H', data, at + 8)[0] & ~0x800)
    elif p['kind'] == 'declare':
        for kind, at, _ in named(p['name']):
            struct.pack_into('<I', data, at + (22 if kind == 'local' else 24), p['size'])
    elif p['kind'] == 'replace':
        data = bytearray(bytes(data).replace(p['from'].encode('latin-1'), p['to'].encode('latin-1')))
    elif p['kind'] == 'corrupt':
        for kind, at, start in named(p['name']):
            if kind == 'local':
                data[start] ^= 0xFF
open(path, 'wb').write(bytes(data))
)PY";

// One recipe entry; the maker writes text as UTF-8 and deflates it unless "stored" is set. A name
// ending in "/" makes the maker give the entry folder mode and the directory attribute bit.
QJsonObject entry(const QString& name, const QString& text = {})
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("text"), text}};
}

// Copies the extra fields and then sets kind, so a "kind" among them is overwritten.
QJsonObject patch(const QString& kind, const QJsonObject& more = {})
{
    QJsonObject p = more;
    p.insert(QStringLiteral("kind"), kind);
    return p;
}

// Answers the replace and password questions from a script and records them.
class ScriptedQuestions : public UnzipQuestions {
public:
    // Handed out front first; once the list is used up, askReplace answers No.
    QList<Answer> replaceAnswers;
    // Handed out in order; once none are left, askPassword returns an empty string.
    QStringList passwords;
    QStringList replaceTexts;
    QStringList replaceTitles;
    QStringList passwordPrompts;
    // Runs inside askReplace before the answer is taken, so a test can act while an extraction
    // waits on the question; oneExtractionAtATime starts a second extraction from here.
    std::function<void()> onReplace;

    Answer askReplace(const QString& text, const QString& title) override
    {
        // Text and title are recorded before anything else, so questions can be counted even after
        // the script runs out of answers.
        replaceTexts.append(text);
        replaceTitles.append(title);
        if (onReplace)
            onReplace();
        return replaceAnswers.isEmpty() ? Answer::No : replaceAnswers.takeFirst();
    }
    QString askPassword(const QString& prompt) override
    {
        passwordPrompts.append(prompt);
        return passwords.isEmpty() ? QString() : passwords.takeFirst();
    }
};

// Whether the archive's check lets this password open any of its entries.
bool passesPasswordCheck(const QString& path, const QByteArray& password)
{
    // libzip's error code is not read; a null archive alone counts as failure.
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!archive)
        return false;
    bool passes = false;
    // Stops at the first entry that opens. zip_fopen_index_encrypted fails when the password does
    // not pass an entry's check, so success here means only that the check passed, not that the
    // data would decrypt correctly.
    for (zip_int64_t i = 0; !passes && i < zip_get_num_entries(archive, 0); ++i) {
        zip_file_t* file = zip_fopen_index_encrypted(archive, zip_uint64_t(i), 0, password.constData());
        passes = file != nullptr;
        if (file)
            zip_fclose(file);
    }
    // zip_discard closes without writing anything back; the archive is only read here.
    zip_discard(archive);
    return passes;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A marker is returned instead of empty bytes when the file cannot be opened, so a missing
    // file never compares equal to an expected empty one such as empty.txt.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Parent folders are made first, so a file can be placed deep in the target before an
    // extraction.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failing QVERIFY here returns from this helper only; the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Everything below a folder (links not followed), as relative paths.
QStringList treeOf(const QString& folder)
{
    QStringList found;
    // Hidden and system entries are included so nothing an extraction writes escapes the
    // comparison. Without FollowSymlinks a link is listed but not descended into, so a link to the
    // outside folder shows as one entry.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(QDir(folder).relativeFilePath(it.next()));
    // Sorted so that comparisons with expected lists do not depend on directory order.
    found.sort();
    return found;
}

// The header is 80 characters wide: "Filename:" plus 43 spaces fills 52, Size starts at column 53,
// Date at 62, Time at 71, and six trailing spaces reach 80. With its CR LF, the first entry line
// therefore starts at index 82.
QString listingHeaderLine()
{
    //        1        10        20        30        40        50   53       62       71
    return QStringLiteral("Filename:") + QString(43, u' ') + QStringLiteral("Size") + QString(5, u' ')
         + QStringLiteral("Date") + QString(5, u' ') + QStringLiteral("Time") + QString(6, u' ');
}

} // namespace

// Archives and the maker script live in m_dir for the whole run; each test function and each data
// row gets a fresh folder from init.
class TestUnzip : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void optionsRecord_data();
    void optionsRecord();
    void numberOptionOverflows_data();
    void numberOptionOverflows();
    void argumentsAreStored();

    void hostileArchivesAreRefused_data();
    void hostileArchivesAreRefused();
    void goodArchiveMatchesUnzip_data();
    void goodArchiveMatchesUnzip();
    void unicodePathFieldNamesTheFile();
    void withoutFoldersEveryFileLandsInTarget();
    void withoutFoldersOneLeafTwiceIsRefused();
    void spacesBecomeUnderscores();
    void testZipWritesNothing();
    void damagedEntryFailsTest();
    void existingFiles_data();
    void existingFiles();
    void passwords_data();
    void passwords();
    void listingThroughExtraction();

    void dllPrint_data();
    void dllPrint();
    void dllReplaceAnswers_data();
    void dllReplaceAnswers();
    void dllPasswordCutsToBuffer();
    void listingLineForNineBytes();
    void oneExtractionAtATime();

    void zipLibraryLoads();
    void missingZipLibraryIsTold_data();
    void missingZipLibraryIsTold();

private:
    QString makeArchive(const QString& name, const QJsonArray& entries, const QJsonArray& patches = {});
    QString makeEncrypted(const QString& name, const QList<std::pair<QByteArray, QByteArray>>& files,
                          const char* password, quint16 method);
    // All archives share one archives folder, so rows whose archives differ must use different
    // names; the hostile rows add m_counter.
    QString archivePath(const QString& name) const { return m_dir.filePath(QStringLiteral("archives/") + name); }

    // Removed with all its contents when the test object is destroyed.
    QTemporaryDir m_dir;
    QString m_root;   // a fresh folder per test, holding the target and an outside folder
    // Bumped by init before every test function and every data row, so each gets its own run
    // folder.
    int m_counter = 0;
};

void TestUnzip::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("archives")));
    QFile script(m_dir.filePath(QStringLiteral("make_zip.py")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    // The script file closes when script goes out of scope, before any test runs the maker.
    script.write(MakerScript);
}

void TestUnzip::init()
{
    // run1, run2 and so on, so no row sees files left by another.
    m_root = m_dir.filePath(QStringLiteral("run%1").arg(++m_counter));
    // The outside folder sits beside the target so a test can prove an escape wrote nothing there.
    QVERIFY(QDir().mkpath(m_root + QStringLiteral("/outside")));
}

// Writes the recipe beside the archive's path, runs the maker with the configured python, and
// returns an empty path on any failure, so callers can QVERIFY on the result.
QString TestUnzip::makeArchive(const QString& name, const QJsonArray& entries, const QJsonArray& patches)
{
    const QString path = archivePath(name);
    const QJsonObject recipe{{QStringLiteral("path"), path}, {QStringLiteral("entries"), entries}, {QStringLiteral("patches"), patches}};
    const QString specPath = path + QStringLiteral(".json");
    QFile f(specPath);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(QJsonDocument(recipe).toJson());
    // Closed, and so flushed, before the maker reads the recipe.
    f.close();
    // Starts at -1, so anything but a reported exit code of 0 counts as failure.
    int rc = -1;
    runTool(QStringLiteral(TALVEX_PYTHON), {m_dir.filePath(QStringLiteral("make_zip.py")), specPath}, &rc);
    return rc == 0 ? path : QString();
}

// Builds an encrypted archive with libzip directly, each entry encrypted with the given method and
// password.
QString TestUnzip::makeEncrypted(const QString& name, const QList<std::pair<QByteArray, QByteArray>>& files,
                                 const char* password, quint16 method)
{
    const QString path = archivePath(name);
    int code = 0;
    // ZIP_TRUNCATE replaces any archive already at that path.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive)
        return {};
    for (const auto& [entryName, data] : files) {
        // With freep 0 the source borrows the bytes without taking them; libzip reads them at
        // zip_close, and the caller's list outlives that call.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive, entryName.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // On any failure the archive is dropped with zip_discard, so no partial file is written
        // and an empty path is returned.
        if (index < 0 || zip_file_set_encryption(archive, zip_uint64_t(index), method, password) != 0) {
            zip_discard(archive);
            return {};
        }
    }
    // Nothing reaches the disk until zip_close succeeds.
    return zip_close(archive) == 0 ? path : QString();
}

// ---------------------------------------------------------------- options

void TestUnzip::optionsRecord_data()
{
    // The fields are CurrentOptions().numberFields() in order. The rows differ only where each
    // flag lands: ExtractNewer in the eighth field, ExtractOnlyNewer in the first.
    QTest::addColumn<QString>("set");
    QTest::addColumn<QList<qint32>>("fields");
    QTest::newRow("new object") << QString() << QList<qint32>{0, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
    QTest::newRow("ExtractNewer") << QStringLiteral("ExtractNewer") << QList<qint32>{0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 1, 0, 0, 1, 0};
    QTest::newRow("ExtractOnlyNewer") << QStringLiteral("ExtractOnlyNewer") << QList<qint32>{1, 0, 0, 2, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0};
}

void TestUnzip::optionsRecord()
{
    QFETCH(QString, set);
    QFETCH(QList<qint32>, fields);
    CGUnzipFiles unzip;
    // Defaults of a new object: message level 2; folders kept, files overwritten and names
    // case-sensitive; the rest off.
    QCOMPARE(unzip.MessageLevel(), 2);
    QVERIFY(unzip.HonorDirectories() && unzip.OverWriteFiles() && unzip.CaseSensitive());
    QVERIFY(!unzip.ExtractNewer() && !unzip.ExtractOnlyNewer() && !unzip.TestZip() && !unzip.PromptOverwrite());
    if (set == u"ExtractNewer")
        unzip.setExtractNewer(true);
    if (set == u"ExtractOnlyNewer")
        unzip.setExtractOnlyNewer(true);

    // A missing archive lets the extraction get far enough to fill the options record, then fail
    // as cannot open.
    const QString missing = m_root + QStringLiteral("/missing.zip");
    const UnzipOutcome outcome = unzip.Unzip(missing, m_root + QStringLiteral("/out"));
    QVERIFY(outcome.hasResult());
    QCOMPARE(outcome.result(), qint32(UnzipCannotOpen));
    // CurrentOptions is read after Unzip has returned and failed, so the record outlives the call.
    QCOMPARE(CurrentOptions().numberFields(), fields);
    QCOMPARE(CurrentOptions().ZipFileName, missing);
    QVERIFY(unzip.GetLastMessage().contains(QStringLiteral("cannot open archive")));
}

void TestUnzip::numberOptionOverflows_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("MessageLevel") << QStringLiteral("MessageLevel");
    QTest::newRow("ExtractList") << QStringLiteral("ExtractList");
    QTest::newRow("Privilege") << QStringLiteral("Privilege");
}

void TestUnzip::numberOptionOverflows()
{
    QFETCH(QString, option);
    // The archive itself is fine; only the option value makes the call fail.
    const QString archive = makeArchive(QStringLiteral("overflow.zip"), {entry(QStringLiteral("a.txt"), QStringLiteral("a"))});
    QVERIFY(!archive.isEmpty());
    // A message from before stays: the overflow comes before the extraction starts.
    CGUnzipFiles earlier;
    earlier.Unzip(m_root + QStringLiteral("/none.zip"), m_root + QStringLiteral("/out"));
    const QString before = earlier.GetLastMessage();
    QVERIFY(!before.isEmpty());

    CGUnzipFiles unzip;
    // Each value lies outside -32768..32767: 40000 and -40000 are past either end, and 32768 is
    // one past the top.
    if (option == u"MessageLevel")
        unzip.setMessageLevel(40000);
    else if (option == u"ExtractList")
        unzip.setExtractList(-40000);
    else
        unzip.setPrivilege(32768);
    const UnzipOutcome outcome = unzip.Unzip(archive, m_root + QStringLiteral("/out"));
    // The overflow comes back as an error that names the option, not as a result code.
    QVERIFY(!outcome.hasResult());
    QCOMPARE(outcome.error().number, ErrOverflow);
    QCOMPARE(outcome.error().source, QStringLiteral("CGUnZipFiles::Unzip"));
    QVERIFY(outcome.error().description.contains(option));
    // Raised before any work: no target folder is made.
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/out")));
    // A new object reports the earlier object's message, so the message is shared module state;
    // the overflow does not replace it, and the options record still names none.zip.
    QCOMPARE(unzip.GetLastMessage(), before);
    QCOMPARE(CurrentOptions().ZipFileName, m_root + QStringLiteral("/none.zip"));
}

void TestUnzip::argumentsAreStored()
{
    const QString archive = makeArchive(QStringLiteral("stored.zip"), {entry(QStringLiteral("a.txt"), QStringLiteral("one"))});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    unzip.setZipFileName(archive);
    unzip.setExtractDir(out);
    // Empty arguments fall back to the names stored on the object.
    QCOMPARE(unzip.Unzip({}, {}).result(), 0);
    QCOMPARE(readAll(out + QStringLiteral("/a.txt")), QByteArray("one"));

    const QString other = m_root + QStringLiteral("/other");
    // Arguments given to Unzip replace the stored names, so other becomes the target from now on.
    QCOMPARE(unzip.Unzip(archive, other).result(), 0);
    QCOMPARE(unzip.ExtractDir(), other);
    // Removed first, so its return proves that the next empty call used other.
    QFile::remove(other + QStringLiteral("/a.txt"));
    QCOMPARE(unzip.Unzip(QString(), QString()).result(), 0);
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/a.txt")));
    QCOMPARE(unzip.ZipFileName(), archive);

    CGUnzipFiles empty;
    // With nothing stored and nothing given, the call is refused as bad options rather than trying
    // to open an empty path.
    QCOMPARE(empty.Unzip({}, {}).result(), qint32(UnzipBadOptions));
    QVERIFY(empty.GetLastMessage().contains(QStringLiteral("no archive given")));
}

// ---------------------------------------------------------------- whole extractions

void TestUnzip::hostileArchivesAreRefused_data()
{
    QTest::addColumn<QJsonArray>("entries");
    QTest::addColumn<QJsonArray>("patches");
    QTest::addColumn<UnzipLimits>("limits");
    QTest::addColumn<bool>("linkInTarget");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QStringList>("written");

    // Each hostile row puts a harmless entry first, so a refusal that leaves written empty must
    // come before even that entry is written.
    const QJsonObject first = entry(QStringLiteral("first.txt"), QStringLiteral("first"));
    auto named = [&](const QString& name) { return QJsonArray{first, entry(name, QStringLiteral("x"))}; };
    const UnzipLimits plain;
    const QStringList none;
    // Path escapes: parent parts, absolute paths, backslashes, drive letters with or without a
    // slash, and an empty name; each is refused with its reason and nothing is written.
    QTest::newRow("../x") << named(QStringLiteral("../x")) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("\"..\" part") << none;
    QTest::newRow("a/../../x") << named(QStringLiteral("a/../../x")) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("\"..\" part") << none;
    QTest::newRow("/etc/x") << named(QStringLiteral("/etc/x")) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("starts with \"/\"") << none;
    QTest::newRow("a\\b") << named(QStringLiteral("a\\b")) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("holds \"\\\"") << none;
    QTest::newRow("C:/x") << named(QStringLiteral("C:/x")) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("drive letter") << none;
    QTest::newRow("C:x") << named(QStringLiteral("C:x")) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("drive letter") << none;
    QTest::newRow("empty name") << named(QString()) << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("empty name") << none;
    // The maker takes names as text, so a # placeholder goes in and the replace patch swaps those
    // bytes, in the local and central headers alike, for a name holding a NUL.
    QTest::newRow("NUL in name") << named(QStringLiteral("a#b.txt"))
                                 << QJsonArray{patch(QStringLiteral("replace"), {{QStringLiteral("from"), QStringLiteral("a#b.txt")}, {QStringLiteral("to"), QStringLiteral("a") + QChar(0) + QStringLiteral("b.txt")}})}
                                 << plain << false << qint32(UnzipRefused) << QStringLiteral("NUL") << none;
    // The Unicode path field carries a NUL followed by parent parts; the expected message names
    // the entry by its header name, plain.txt.
    QJsonObject unicodeNul = entry(QStringLiteral("plain.txt"), QStringLiteral("x"));
    unicodeNul.insert(QStringLiteral("unicodePath"), QStringLiteral("safe") + QChar(0) + QStringLiteral("/../../x"));
    QTest::newRow("NUL in Unicode path") << QJsonArray{first, unicodeNul} << QJsonArray() << plain << false << qint32(UnzipRefused)
                                         << QStringLiteral("entry \"plain.txt\" holds a NUL character in its name") << none;
    QJsonObject link = entry(QStringLiteral("link"), QStringLiteral("/etc/passwd"));
    // 0120777 is the Unix symbolic-link type in the external attributes; the entry's data is the
    // link's target.
    link.insert(QStringLiteral("mode"), 0120777);
    QTest::newRow("symlink entry") << QJsonArray{first, link} << QJsonArray() << plain << false << qint32(UnzipRefused) << QStringLiteral("symbolic link") << none;
    // The test makes a link named a inside the target, pointing at outside, so writing a/x would
    // follow it out; written holds a because the link itself stays.
    QTest::newRow("link in target") << named(QStringLiteral("a/x")) << QJsonArray() << plain << true << qint32(UnzipRefused) << QStringLiteral("a in the target folder is a link") << QStringList{QStringLiteral("a")};

    UnzipLimits fewEntries;
    fewEntries.maxEntries = 2;
    QTest::newRow("too many entries") << QJsonArray{first, entry(QStringLiteral("b"), QStringLiteral("b")), entry(QStringLiteral("c"), QStringLiteral("c"))}
                                      << QJsonArray() << fewEntries << false << qint32(UnzipOverLimit) << QStringLiteral("3 entries, more than the limit of 2") << none;
    UnzipLimits fewBytes;
    fewBytes.maxTotalBytes = 1000;
    // 5 + 600 + 600 = 1205 uncompressed bytes over all entries, and nothing is written before the
    // refusal.
    QTest::newRow("too many bytes") << QJsonArray{first, entry(QStringLiteral("big"), QString(600, u'b')), entry(QStringLiteral("big2"), QString(600, u'c'))}
                                    << QJsonArray() << fewBytes << false << qint32(UnzipOverLimit) << QStringLiteral("1205 bytes, more than the limit of 1000") << none;
    UnzipLimits lowRatio;
    lowRatio.ratioAboveBytes = 1000;
    lowRatio.maxRatio = 10;
    // 5000 zeros deflate to far less than a tenth of their size.
    QTest::newRow("ratio") << QJsonArray{first, QJsonObject{{QStringLiteral("name"), QStringLiteral("zeros")}, {QStringLiteral("zeros"), 5000}}}
                           << QJsonArray() << lowRatio << false << qint32(UnzipOverLimit) << QStringLiteral("more than 10 : 1") << none;

    // One file under two names: nothing is written, as for one name twice.
    for (const char* other : {"a/./x.txt", "a//x.txt", "./a/x.txt"})
        QTest::addRow("a/x.txt and %s", other)
            << QJsonArray{first, entry(QStringLiteral("a/x.txt"), QStringLiteral("1")), entry(QLatin1String(other), QStringLiteral("2"))}
            << QJsonArray() << plain << false << qint32(UnzipRefused)
            << QStringLiteral("entry \"%1\" is written to the same file as entry \"a/x.txt\"").arg(QLatin1String(other)) << none;
    // An entry that fails once its folders are made takes them away again,
    // the target folder too when this extraction made it.
    QJsonObject deepLiar = entry(QStringLiteral("d/e/liar.txt"), QString(100, u'L'));
    // The declare patch writes 10 as the uncompressed size in both headers of the named entry,
    // while its data stays 100 bytes.
    const QJsonArray declareDeep{patch(QStringLiteral("declare"), {{QStringLiteral("name"), QStringLiteral("d/e/liar.txt")}, {QStringLiteral("size"), 10}})};
    // The folders made for the liar are taken away again, d included, even though its own folder
    // entry made it; first.txt, written before, stays.
    QTest::newRow("failing in new folders") << QJsonArray{first, entry(QStringLiteral("d/")), deepLiar} << declareDeep << plain << false
                                            << qint32(UnzipOverLimit) << QStringLiteral("longer than the 10 bytes") << QStringList{QStringLiteral("first.txt")};
    // The target did not exist beforehand, so taking away what was made leaves no out folder at
    // all.
    QTest::newRow("failing first, in a new target") << QJsonArray{deepLiar} << declareDeep << plain << false
                                                    << qint32(UnzipOverLimit) << QStringLiteral("longer than the 10 bytes") << none;
    // d already holds kept.txt, so d stays and only d/e goes.
    QTest::newRow("failing beside a written file") << QJsonArray{first, entry(QStringLiteral("d/kept.txt"), QStringLiteral("k")), deepLiar} << declareDeep << plain << false
                                                   << qint32(UnzipOverLimit) << QStringLiteral("longer than the 10 bytes")
                                                   << QStringList{QStringLiteral("d"), QStringLiteral("d/kept.txt"), QStringLiteral("first.txt")};

    // A stored entry whose stored bytes are more than it declares is told
    // before anything is written (newer ZIP libraries refuse it as they open
    // the archive, older ones only as it is read); a deflated one as it is
    // read, after the entries before it.
    const QJsonArray declareLiar{patch(QStringLiteral("declare"), {{QStringLiteral("name"), QStringLiteral("liar.txt")}, {QStringLiteral("size"), 10}})};
    // A stored liar fails before first.txt is written and a deflated one only after it, hence the
    // two written lists.
    for (const bool stored : {true, false}) {
        QJsonObject liar = entry(QStringLiteral("liar.txt"), QString(100, u'L'));
        liar.insert(QStringLiteral("stored"), stored);
        QTest::newRow(stored ? "longer than declared, stored" : "longer than declared, deflated")
            << QJsonArray{first, liar} << declareLiar << plain << false << qint32(UnzipOverLimit)
            << QStringLiteral("entry \"liar.txt\" is longer than the 10 bytes it declares")
            << (stored ? none : QStringList{QStringLiteral("first.txt")});
    }
    // Archives every ZIP library here refuses as it opens them (a name
    // flagged as UTF-8 that is none): where this program's own reading of
    // the directory tells why, it says so in the same words as where the
    // library opens the archive and the program refuses it.
    QJsonObject notUtf8 = entry(QStringLiteral("bad-\u00e9.txt"), QStringLiteral("x"));
    notUtf8.insert(QStringLiteral("stored"), true);
    // Swaps the two UTF-8 bytes of é for two bytes that are not valid UTF-8, keeping the name's
    // length and its flag.
    const QJsonObject breakUtf8 = patch(QStringLiteral("replace"), {{QStringLiteral("from"), QStringLiteral("\u00c3\u00a9")}, {QStringLiteral("to"), QStringLiteral("\u00ff\u00fe")}});
    QTest::newRow("a name that is not UTF-8, refused when opened")
        << QJsonArray{first, notUtf8} << QJsonArray{breakUtf8} << plain << false << qint32(UnzipCannotOpen)
        << QStringLiteral("cannot open archive") << none;
    // The NUL goes in and the UTF-8 is broken, so the archive cannot be opened, yet the reason
    // given is still the NUL.
    QTest::newRow("NUL in name, refused when opened")
        << QJsonArray{first, entry(QStringLiteral("a#\u00e9.txt"), QStringLiteral("x"))}
        << QJsonArray{patch(QStringLiteral("replace"), {{QStringLiteral("from"), QStringLiteral("a#")}, {QStringLiteral("to"), QStringLiteral("a") + QChar(0)}}), breakUtf8}
        << plain << false << qint32(UnzipRefused) << QStringLiteral("holds a NUL character in its name") << none;
    QJsonObject storedLiar = entry(QStringLiteral("liar.txt"), QString(100, u'L'));
    storedLiar.insert(QStringLiteral("stored"), true);
    // With both faults in one archive, the stored liar's reason is the one reported, not the
    // failure to open.
    QTest::newRow("longer than declared, stored, refused when opened")
        << QJsonArray{first, storedLiar, notUtf8} << QJsonArray{declareLiar[0], breakUtf8} << plain << false
        << qint32(UnzipOverLimit) << QStringLiteral("entry \"liar.txt\" is longer than the 10 bytes it declares") << none;
}

void TestUnzip::hostileArchivesAreRefused()
{
    QFETCH(QJsonArray, entries);
    QFETCH(QJsonArray, patches);
    QFETCH(UnzipLimits, limits);
    QFETCH(bool, linkInTarget);
    QFETCH(qint32, result);
    QFETCH(QString, why);
    QFETCH(QStringList, written);

    // Named per run, so rows never overwrite one another's archives.
    const QString archive = makeArchive(QStringLiteral("hostile%1.zip").arg(m_counter), entries, patches);
    QVERIFY(!archive.isEmpty());
    const QString out = m_root + QStringLiteral("/out");
    if (linkInTarget) {
        QVERIFY(QDir().mkpath(out));
        QVERIFY(QFile::link(m_root + QStringLiteral("/outside"), out + QStringLiteral("/a")));
    }
    CGUnzipFiles unzip;
    unzip.setLimits(limits);
    const UnzipOutcome outcome = unzip.Unzip(archive, out);
    QVERIFY(outcome.hasResult());
    QCOMPARE(outcome.result(), result);
    QVERIFY2(unzip.GetLastMessage().contains(why), qPrintable(unzip.GetLastMessage()));
    // Error messages start with "error: " and end with CR LF.
    QVERIFY(unzip.GetLastMessage().startsWith(QStringLiteral("error: ")));
    QVERIFY(unzip.GetLastMessage().endsWith(QStringLiteral("\r\n")));
    QCOMPARE(treeOf(out), written);
    // Nothing anywhere else: the target holds what it should, the outside folder nothing.
    QCOMPARE(QFileInfo::exists(out), linkInTarget || !written.isEmpty());
    QStringList everything{QStringLiteral("outside")};
    if (QFileInfo::exists(out)) {
        everything.append(QStringLiteral("out"));
        for (const QString& w : written)
            everything.append(QStringLiteral("out/") + w);
    }
    everything.sort();
    // The whole run folder is compared, so a file written beside the target is caught, not only
    // one inside it.
    QCOMPARE(treeOf(m_root), everything);
    QCOMPARE(treeOf(m_root + QStringLiteral("/outside")), QStringList());
}

void TestUnzip::goodArchiveMatchesUnzip_data()
{
    // The same archive runs with the language-encoding flag, bit 11, set and then cleared; the
    // names stay UTF-8 bytes either way.
    QTest::addColumn<bool>("utf8Flag");
    QTest::newRow("UTF-8 flag") << true;
    QTest::newRow("no flag") << false;
}

void TestUnzip::goodArchiveMatchesUnzip()
{
    QFETCH(bool, utf8Flag);
    QString binary;
    // 3000 random lowercase letters, so deflate has real work while the text stays plain ASCII.
    for (int i = 0; i < 3000; ++i)
        binary += QChar(u'a' + QRandomGenerator::global()->bounded(26));
    QJsonObject stored = entry(QStringLiteral("docs/stored.txt"), QStringLiteral("kept as it is\n"));
    stored.insert(QStringLiteral("stored"), true);
    const QJsonArray entries{entry(QStringLiteral("readme.txt"), QStringLiteral("hello\n")),
                             entry(QStringLiteral("docs/")),
                             entry(QStringLiteral("docs/report.txt"), binary),
                             stored,
                             entry(QStringLiteral("docs/deep/more/data.txt"), binary + binary),
                             entry(QStringLiteral("پرونده/گزارش ماه.txt"), QStringLiteral("سلام دنیا\n")),
                             entry(QStringLiteral("empty.txt")),
                             entry(QStringLiteral("only/folder/"))};
    const QString archive = makeArchive(QStringLiteral("good%1.zip").arg(utf8Flag),
                                        entries, utf8Flag ? QJsonArray() : QJsonArray{patch(QStringLiteral("clearUtf8"))});
    QVERIFY(!archive.isEmpty());
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    // Level 0 makes the run print its inflating and creating lines, which are checked below.
    unzip.setMessageLevel(0);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);

    const QStringList files{QStringLiteral("readme.txt"), QStringLiteral("docs/report.txt"), QStringLiteral("docs/stored.txt"),
                            QStringLiteral("docs/deep/more/data.txt"), QStringLiteral("پرونده/گزارش ماه.txt"),
                            QStringLiteral("empty.txt")};
    for (const QString& name : files) {
        // The system's unzip -p output serves as the reference for each file.
        const QByteArray expected = runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, name});
        QCOMPARE(readAll(out + u'/' + name), expected);
    }
    QCOMPARE(readAll(out + QStringLiteral("/پرونده/گزارش ماه.txt")), QStringLiteral("سلام دنیا\n").toUtf8());
    // Folders from folder entries and folders from file paths both appear, including only/folder,
    // which holds nothing.
    QCOMPARE(treeOf(out), (QStringList{QStringLiteral("docs"), QStringLiteral("docs/deep"), QStringLiteral("docs/deep/more"),
                                        QStringLiteral("docs/deep/more/data.txt"), QStringLiteral("docs/report.txt"),
                                        QStringLiteral("docs/stored.txt"), QStringLiteral("empty.txt"), QStringLiteral("only"),
                                        QStringLiteral("only/folder"), QStringLiteral("readme.txt"), QStringLiteral("پرونده"),
                                        QStringLiteral("پرونده/گزارش ماه.txt")}));
    // The entry's stored time, 2004-01-03 09:05, becomes the file's modification time, compared as
    // local time.
    QCOMPARE(QFileInfo(out + QStringLiteral("/readme.txt")).lastModified(), QDateTime(QDate(2004, 1, 3), QTime(9, 5)));
    const QString message = unzip.GetLastMessage();
    QVERIFY2(message.contains(QStringLiteral("  inflating: docs/report.txt\r\n")), qPrintable(message));
    QVERIFY(message.contains(QStringLiteral("   creating: only/folder/\r\n")));
    QVERIFY(!message.contains(QStringLiteral("error")));

    // The default message level prints nothing for a clean run.
    CGUnzipFiles quiet;
    // Extracting again over the same files: overwrite is on by default, so it succeeds and prints
    // nothing.
    QCOMPARE(quiet.Unzip(archive, out).result(), 0);
    QCOMPARE(quiet.GetLastMessage(), QString());
}

void TestUnzip::unicodePathFieldNamesTheFile()
{
    // As archivers on other systems write it: a plain name in the header and
    // the real one in the Unicode path field.
    QJsonObject named = entry(QStringLiteral("report.txt"), QStringLiteral("r"));
    // The maker writes the field's CRC over the header name, so a reader that checks the CRC
    // accepts the field.
    named.insert(QStringLiteral("unicodePath"), QStringLiteral("گزارش/ماه.txt"));
    const QString archive = makeArchive(QStringLiteral("unicode.zip"), {named});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    // Only the field's name appears; report.txt is never written.
    QCOMPARE(treeOf(out), (QStringList{QStringLiteral("گزارش"), QStringLiteral("گزارش/ماه.txt")}));
}

void TestUnzip::withoutFoldersEveryFileLandsInTarget()
{
    const QString archive = makeArchive(QStringLiteral("flat.zip"), {entry(QStringLiteral("top.txt"), QStringLiteral("t")),
                                                                     entry(QStringLiteral("a/")),
                                                                     entry(QStringLiteral("a/b/inner.txt"), QStringLiteral("i")),
                                                                     entry(QStringLiteral("c/last.txt"), QStringLiteral("l"))});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    unzip.setHonorDirectories(false);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    // With folder parts dropped, a/b/inner.txt lands as inner.txt, and the folder entry a/ makes
    // nothing.
    QCOMPARE(treeOf(out), (QStringList{QStringLiteral("inner.txt"), QStringLiteral("last.txt"), QStringLiteral("top.txt")}));
    QCOMPARE(readAll(out + QStringLiteral("/inner.txt")), QByteArray("i"));
}

// Left without their folders, two entries would land on one file: refused
// before anything is written, and nobody is asked about a file this same
// extraction wrote.
void TestUnzip::withoutFoldersOneLeafTwiceIsRefused()
{
    const QString archive = makeArchive(QStringLiteral("leaves.zip"), {entry(QStringLiteral("a/x.txt"), QStringLiteral("1")),
                                                                       entry(QStringLiteral("b/x.txt"), QStringLiteral("2"))});
    const QString out = m_root + QStringLiteral("/out");
    ScriptedQuestions questions;
    questions.replaceAnswers = {UnzipQuestions::Answer::Yes};
    CGUnzipFiles unzip(&questions);
    unzip.setHonorDirectories(false);
    unzip.setPromptOverwrite(true);
    QCOMPARE(unzip.Unzip(archive, out).result(), qint32(UnzipRefused));
    QVERIFY2(unzip.GetLastMessage().contains(QStringLiteral("entry \"b/x.txt\" is written to the same file as entry \"a/x.txt\"")),
             qPrintable(unzip.GetLastMessage()));
    QCOMPARE(questions.replaceTexts, QStringList());
    QVERIFY(!QFileInfo::exists(out));
    // With the folders kept, both are written.
    unzip.setHonorDirectories(true);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    QCOMPARE(readAll(out + QStringLiteral("/b/x.txt")), QByteArray("2"));
}

void TestUnzip::spacesBecomeUnderscores()
{
    const QString archive = makeArchive(QStringLiteral("spaces.zip"), {entry(QStringLiteral("my folder/a file.txt"), QStringLiteral("s"))});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    unzip.setSpaceToUnderScore(true);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    // The folder part and the file part both change.
    QCOMPARE(treeOf(out), (QStringList{QStringLiteral("my_folder"), QStringLiteral("my_folder/a_file.txt")}));
}

void TestUnzip::testZipWritesNothing()
{
    const QString archive = makeArchive(QStringLiteral("tested.zip"), {entry(QStringLiteral("a/b.txt"), QString(5000, u'x')),
                                                                       entry(QStringLiteral("c.txt"), QStringLiteral("c"))});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    unzip.setTestZip(true);
    unzip.setMessageLevel(0);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    // Testing writes nothing, not even the target folder.
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY2(unzip.GetLastMessage().contains(QStringLiteral("    testing: a/b.txt   OK\r\n")), qPrintable(unzip.GetLastMessage()));
}

void TestUnzip::damagedEntryFailsTest()
{
    QJsonObject bad = entry(QStringLiteral("bad.txt"), QStringLiteral("some stored text"));
    bad.insert(QStringLiteral("stored"), true);
    // The corrupt patch flips the first data byte of bad.txt's local entry; since the entry is
    // stored, the byte comes out as is and only the CRC check catches it.
    const QString archive = makeArchive(QStringLiteral("damaged.zip"), {entry(QStringLiteral("good.txt"), QStringLiteral("g")), bad},
                                        {patch(QStringLiteral("corrupt"), {{QStringLiteral("name"), QStringLiteral("bad.txt")}})});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    unzip.setTestZip(true);
    QCOMPARE(unzip.Unzip(archive, out).result(), qint32(UnzipDamaged));
    QVERIFY(unzip.GetLastMessage().contains(QStringLiteral("entry \"bad.txt\" is damaged: its check sum does not match")));
    QVERIFY(!QFileInfo::exists(out));

    // Extracting it writes the good file and leaves no trace of the bad one.
    unzip.setTestZip(false);
    // Empty arguments reuse the archive and target; good.txt comes first and is kept, and no file
    // of bad.txt is left.
    QCOMPARE(unzip.Unzip({}, {}).result(), qint32(UnzipDamaged));
    QCOMPARE(treeOf(out), QStringList{QStringLiteral("good.txt")});
}

void TestUnzip::existingFiles_data()
{
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QList<UnzipQuestions::Answer>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    using A = UnzipQuestions::Answer;
    // a and b exist beforehand, c does not. In the cancel row one question is asked, b keeps its
    // old text, and c is still written after the Cancel.
    QTest::newRow("yes") << true << true << QList<A>{A::Yes, A::Yes} << 2 << QByteArray("new a") << QByteArray("new b");
    QTest::newRow("no, yes") << true << true << QList<A>{A::No, A::Yes} << 2 << QByteArray("old a") << QByteArray("new b");
    QTest::newRow("cancel") << true << true << QList<A>{A::Cancel, A::Yes} << 1 << QByteArray("old a") << QByteArray("old b");
    QTest::newRow("replace without asking") << false << true << QList<A>{} << 0 << QByteArray("new a") << QByteArray("new b");
    QTest::newRow("never replace") << false << false << QList<A>{} << 0 << QByteArray("old a") << QByteArray("old b");
}

void TestUnzip::existingFiles()
{
    QFETCH(bool, prompt);
    QFETCH(bool, overwrite);
    QFETCH(QList<UnzipQuestions::Answer>, answers);
    QFETCH(int, questions);
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    const QString archive = makeArchive(QStringLiteral("replace.zip"), {entry(QStringLiteral("d/a.txt"), QStringLiteral("new a")),
                                                                        entry(QStringLiteral("b.txt"), QStringLiteral("new b")),
                                                                        entry(QStringLiteral("c.txt"), QStringLiteral("new c"))});
    const QString out = m_root + QStringLiteral("/out");
    writeFile(out + QStringLiteral("/d/a.txt"), "old a");
    writeFile(out + QStringLiteral("/b.txt"), "old b");

    ScriptedQuestions script;
    script.replaceAnswers = answers;
    CGUnzipFiles unzip(&script);
    unzip.setPromptOverwrite(prompt);
    unzip.setOverWriteFiles(overwrite);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    QCOMPARE(script.replaceTexts.size(), questions);
    if (questions > 0) {
        // The question names the entry as in the archive, with a fixed title.
        QCOMPARE(script.replaceTexts.first(), QStringLiteral("Overwrite d/a.txt?"));
        QCOMPARE(script.replaceTitles.first(), QStringLiteral("Talvex - File Already Exists!"));
    }
    QCOMPARE(readAll(out + QStringLiteral("/d/a.txt")), a);
    QCOMPARE(readAll(out + QStringLiteral("/b.txt")), b);
    QCOMPARE(readAll(out + QStringLiteral("/c.txt")), QByteArray("new c"));
    QCOMPARE(treeOf(out), (QStringList{QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("d"), QStringLiteral("d/a.txt")}));
}

void TestUnzip::passwords_data()
{
    QTest::addColumn<quint16>("method");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("extracted");
    // The password is not ASCII, so its UTF-8 bytes are what both sides must agree on.
    QTest::newRow("right") << quint16(ZIP_EM_AES_256) << QStringList{QStringLiteral("گذرواژه")} << qint32(UnzipOk) << 1 << true;
    QTest::newRow("wrong, then right") << quint16(ZIP_EM_AES_256) << QStringList{QStringLiteral("guess"), QStringLiteral("گذرواژه")} << qint32(UnzipOk) << 2 << true;
    QTest::newRow("wrong, then right (PKWARE)") << quint16(ZIP_EM_TRAD_PKWARE) << QStringList{QStringLiteral("guess"), QStringLiteral("گذرواژه")} << qint32(UnzipOk) << 2 << true;
    // An empty answer counts as no password: the encrypted entries are skipped, which has a result
    // code of its own.
    QTest::newRow("empty") << quint16(ZIP_EM_AES_256) << QStringList{QString()} << qint32(UnzipSkippedEncrypted) << 1 << false;
    QTest::newRow("wrong, then empty") << quint16(ZIP_EM_AES_256) << QStringList{QStringLiteral("guess"), QString()} << qint32(UnzipSkippedEncrypted) << 2 << false;
}

void TestUnzip::passwords()
{
    QFETCH(quint16, method);
    QFETCH(QStringList, answers);
    QFETCH(qint32, result);
    QFETCH(int, asked);
    QFETCH(bool, extracted);
    const QByteArray password = QStringLiteral("گذرواژه").toUtf8();
    // An archive's check of a password is short (one byte of its random
    // header for the traditional method, two for AES), so now and then a
    // wrong password passes it and only the data comes out wrong, as with
    // any unzip. The archive is made again until the wrong answers of this
    // row are refused by the check, so that the row tests the asking again.
    QString archive;
    // Up to 50 tries; an archive is dropped whenever any wrong non-empty answer passes libzip's
    // check.
    for (int attempt = 0; attempt < 50 && archive.isEmpty(); ++attempt) {
        archive = makeEncrypted(QStringLiteral("secret%1-%2.zip").arg(m_counter).arg(attempt),
                                {{"one.txt", "first secret"}, {"plain/two.txt", QByteArray(3000, 's')}},
                                password.constData(), method);
        QVERIFY(!archive.isEmpty());
        for (const QString& answer : answers)
            if (!answer.isEmpty() && answer.toUtf8() != password && passesPasswordCheck(archive, answer.toUtf8()))
                archive.clear();
    }
    QVERIFY(!archive.isEmpty());
    const QString out = m_root + QStringLiteral("/out");
    ScriptedQuestions script;
    script.passwords = answers;
    CGUnzipFiles unzip(&script);
    QCOMPARE(unzip.Unzip(archive, out).result(), result);
    QCOMPARE(script.passwordPrompts.size(), asked);
    // Read after the size check, so at least one prompt is known to exist.
    QCOMPARE(script.passwordPrompts.first(), QStringLiteral("Please Enter The Password!"));
    if (extracted) {
        QCOMPARE(readAll(out + QStringLiteral("/one.txt")), QByteArray("first secret"));
        QCOMPARE(readAll(out + QStringLiteral("/plain/two.txt")), QByteArray(3000, 's'));
    } else {
        // The refusal is remembered: after the empty answer the second entry is skipped without
        // asking, and each of the two entries logs its own no-password line.
        QCOMPARE(PasswordRefused(), qint16(1));
        QCOMPARE(unzip.GetLastMessage().count(QStringLiteral("(no password given)\r\n")), 2);
        QCOMPARE(treeOf(out), QStringList());
        // The next extraction asks again.
        script.passwords = {QString::fromUtf8(password)};
        QCOMPARE(unzip.Unzip({}, {}).result(), 0);
        QCOMPARE(PasswordRefused(), qint16(0));
        QCOMPARE(readAll(out + QStringLiteral("/one.txt")), QByteArray("first secret"));
    }
}

void TestUnzip::listingThroughExtraction()
{
    // 1234567 bytes, a name longer than 50 characters and a date at the very end of 2019.
    QJsonObject late = entry(QStringLiteral("folder/a rather long name that goes on past fifty characters.txt"), QString(1234567, u'z'));
    late.insert(QStringLiteral("date"), QJsonArray{2019, 12, 31, 23, 59, 58});
    const QString archive = makeArchive(QStringLiteral("listed.zip"), {entry(QStringLiteral("nine.txt"), QStringLiteral("123456789")), late});
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    // ExtractList 1 lists the entries instead of extracting them, so no target folder is made.
    unzip.setExtractList(1);
    UnzipLimits lenient;
    lenient.maxRatio = 1'000'000;
    unzip.setLimits(lenient);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    QVERIFY(!QFileInfo::exists(out));
    QCOMPARE(ListingLineCount(), qint16(2));
    // Each line is 80 characters: the name is padded or cut to 50, the size right-aligned in 7,
    // then MM/DD/YY and the hour padded to 2 wide; seconds are dropped, so 23:59:58 shows as
    // 23:59.
    const QString expected = listingHeaderLine() + QStringLiteral("\r\n")
                           + QStringLiteral("nine.txt") + QString(42, u' ') + QStringLiteral("      9  01/03/04   9:05      \r\n")
                           + QStringLiteral("folder/a rather long name that goes on past fifty ") + QStringLiteral("1234567  12/31/19  23:59      \r\n");
    QCOMPARE(ListingBuffer(), expected);
}

// ---------------------------------------------------------------- callbacks

void TestUnzip::dllPrint_data()
{
    QTest::addColumn<QList<QByteArray>>("texts");
    // Byte counts, as the callback receives them.
    QTest::addColumn<QList<int>>("lengths"); // -1: the text's own length
    QTest::addColumn<QString>("expected");
    QTest::newRow("a then b") << QList<QByteArray>{"a", "b"} << QList<int>{-1, -1} << QStringLiteral("ab");
    // A text that is exactly a line feed becomes CR LF.
    QTest::newRow("line feed alone") << QList<QByteArray>{"x", "\n"} << QList<int>{-1, -1} << QStringLiteral("x\r\n");
    // A leading line feed ends the text there: only CR LF is kept and "more" is dropped.
    QTest::newRow("line feed first") << QList<QByteArray>{"\nmore"} << QList<int>{-1} << QStringLiteral("\r\n");
    // A line feed inside the text is kept as it is.
    QTest::newRow("line feed inside") << QList<QByteArray>{"x\ny"} << QList<int>{-1} << QStringLiteral("x\ny");
    QTest::newRow("length cuts") << QList<QByteArray>{"abcdef"} << QList<int>{3} << QStringLiteral("abc");
    // Stops at the first NUL, whatever length is claimed.
    QTest::newRow("NUL ends") << QList<QByteArray>{QByteArray("ab\0cd", 5)} << QList<int>{5} << QStringLiteral("ab");
    QTest::newRow("empty") << QList<QByteArray>{""} << QList<int>{0} << QString();
    QTest::newRow("UTF-8") << QList<QByteArray>{QStringLiteral("پیام").toUtf8()} << QList<int>{-1} << QStringLiteral("پیام");
    // Of 40000 bytes, 32801 characters are kept, indexes 0 to 32800.
    QTest::newRow("never past 32800") << QList<QByteArray>{QByteArray(40000, 'p')} << QList<int>{40000} << QString(32801, u'p');
}

void TestUnzip::dllPrint()
{
    QFETCH(QList<QByteArray>, texts);
    QFETCH(QList<int>, lengths);
    QFETCH(QString, expected);
    // Clears the shared buffers so rows do not add to one another's text.
    ResetModuleState();
    for (qsizetype i = 0; i < texts.size(); ++i)
        QCOMPARE(DllPrint(texts.at(i).constData(), quint32(lengths.at(i) < 0 ? texts.at(i).size() : lengths.at(i))), 0);
    // The same text reaches both the print buffer and the last message.
    QCOMPARE(PrintBuffer(), expected);
    QCOMPARE(LastMessage(), expected);
}

void TestUnzip::dllReplaceAnswers_data()
{
    QTest::addColumn<UnzipQuestions::Answer>("answer");
    QTest::addColumn<qint32>("code");
    QTest::newRow("yes") << UnzipQuestions::Answer::Yes << 102;
    QTest::newRow("no") << UnzipQuestions::Answer::No << 100;
    QTest::newRow("cancel") << UnzipQuestions::Answer::Cancel << 104;
}

void TestUnzip::dllReplaceAnswers()
{
    QFETCH(UnzipQuestions::Answer, answer);
    QFETCH(qint32, code);
    ScriptedQuestions script;
    script.replaceAnswers = {answer};
    // The question is built from the UTF-8 name passed in; each answer maps to its own fixed
    // return code.
    QCOMPARE(DllReplace("docs/گزارش.txt", &script), code);
    QCOMPARE(script.replaceTexts, QStringList{QStringLiteral("Overwrite docs/گزارش.txt?")});
    QCOMPARE(script.replaceTitles, QStringList{QStringLiteral("Talvex - File Already Exists!")});
    // With no question object the answer is ReplaceNo and nothing is asked.
    QCOMPARE(DllReplace("x", nullptr), ReplaceNo);
    QCOMPARE(DllService("x", 1), 0);
}

void TestUnzip::dllPasswordCutsToBuffer()
{
    ResetModuleState();
    ScriptedQuestions script;
    // The fourth password is never asked for: the empty third answer marks the password as
    // refused.
    script.passwords = {QStringLiteral("abcdefgh"), QStringLiteral("aپb"), QString(), QStringLiteral("never asked")};
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    QCOMPARE(DllPassword(buffer, 5, "archive.zip", "entry", &script), 0);
    // Size 5 keeps four bytes and a closing NUL; the bytes past the size keep their # marks.
    QCOMPARE(QByteArray(buffer, 8), QByteArray("abcd\0###", 8));
    // A character that does not fit whole is left out.
    QCOMPARE(DllPassword(buffer, 3, nullptr, nullptr, &script), 0);
    // Size 3 leaves room for two bytes and a NUL. The two-byte character after a would not fit
    // beside it, so a is followed by zeros up to the size, while d and the NUL from before stay.
    QCOMPARE(QByteArray(buffer, 8), QByteArray("a\0\0d\0###", 8));
    QCOMPARE(script.passwordPrompts, (QStringList{QStringLiteral("Please Enter The Password!"), QStringLiteral("Please Enter The Password!")}));
    // Refused once: 1 without asking, until the next extraction.
    QCOMPARE(DllPassword(buffer, 8, nullptr, nullptr, &script), 1);
    QCOMPARE(PasswordRefused(), qint16(1));
    QCOMPARE(DllPassword(buffer, 8, nullptr, nullptr, &script), 1);
    // The second refused call returns 1 without a new prompt: three prompts in all.
    QCOMPARE(script.passwordPrompts.size(), 3);
    // Nothing past index 256, whatever size is claimed.
    ResetModuleState();
    script.passwords = {QString(400, u'k')};
    QByteArray big(400, '#');
    // A 400-character answer into a 400-byte buffer keeps 256 bytes, puts a NUL at index 256 and
    // leaves the rest untouched.
    QCOMPARE(DllPassword(big.data(), 400, nullptr, nullptr, &script), 0);
    QCOMPARE(big.left(256), QByteArray(256, 'k'));
    QCOMPARE(big.at(256), '\0');
    QCOMPARE(big.mid(257), QByteArray(143, '#'));
}

void TestUnzip::listingLineForNineBytes()
{
    ResetModuleState();
    ReceiveDirMessage(9, 9, 0, 1, 3, 2004, 9, 5, ' ', "nine.txt", "Stored", 0, ' ');
    QCOMPARE(ListingLineCount(), qint16(1));
    // The header and its CR LF take 82 characters, so the entry's line starts there.
    const QString line = ListingBuffer().mid(82, 80);
    QCOMPARE(ListingBuffer().left(82), listingHeaderLine() + QStringLiteral("\r\n"));
    // Within the line, counting from 0, the size is right-aligned in 50..56, the month is at 59,
    // the day at 62, the two-digit year at 65, the padded hour at 69 and the minutes at 72.
    QCOMPARE(line.mid(50, 7), QStringLiteral("      9"));
    QCOMPARE(line.mid(59, 3), QStringLiteral("01/"));
    QCOMPARE(line.mid(62, 3), QStringLiteral("03/"));
    QCOMPARE(line.mid(65, 2), QStringLiteral("04"));
    QCOMPARE(line.mid(69, 3), QStringLiteral(" 9:"));
    QCOMPARE(line.mid(72, 2), QStringLiteral("05"));
    QCOMPARE(ListingBuffer(), listingHeaderLine() + QStringLiteral("\r\n") + QStringLiteral("nine.txt") + QString(42, u' ')
                                  + QStringLiteral("      9  01/03/04   9:05      \r\n"));
    ReceiveDirMessage(12345678, 1, 0, 12, 31, 1999, 23, 0, ' ', "second", "Defl:N", 0, ' ');
    QCOMPARE(ListingLineCount(), qint16(2));
    // 12345678 has eight digits and only the last seven fit the column, so 2345678 shows; 1999
    // shows as 99.
    QVERIFY(ListingBuffer().endsWith(QStringLiteral("second") + QString(44, u' ') + QStringLiteral("2345678  12/31/99  23:00      \r\n")));
}

void TestUnzip::oneExtractionAtATime()
{
    const QString archive = makeArchive(QStringLiteral("busy.zip"), {entry(QStringLiteral("a.txt"), QStringLiteral("new"))});
    const QString out = m_root + QStringLiteral("/out");
    writeFile(out + QStringLiteral("/a.txt"), "old");
    ScriptedQuestions script;
    script.replaceAnswers = {UnzipQuestions::Answer::Yes};
    CGUnzipFiles inner;
    // Starts out as a result, so a nested call that never ran would fail the error checks below.
    UnzipOutcome nested = UnzipOutcome::ofResult(-1);
    // The nested Unzip starts while the outer one waits on the replace question.
    script.onReplace = [&] { nested = inner.Unzip(archive, out); };
    CGUnzipFiles unzip(&script);
    unzip.setPromptOverwrite(true);
    QCOMPARE(unzip.Unzip(archive, out).result(), 0);
    QVERIFY(!nested.hasResult());
    // The nested call gets a busy error and changes nothing, while the outer one still replaces
    // a.txt.
    QCOMPARE(nested.error().number, ErrBusy);
    QCOMPARE(nested.error().source, QStringLiteral("CGUnZipFiles::Unzip"));
    QCOMPARE(readAll(out + QStringLiteral("/a.txt")), QByteArray("new"));
}

// ---------------------------------------------------------------- loading libzip

void TestUnzip::zipLibraryLoads()
{
    QString why;
    // On failure zipLibrary returns null and puts the reason into why.
    const ZipLibrary* libzip = zipLibrary(&why);
    QVERIFY2(libzip, qPrintable(why));
    // The very library this test links, not a look-alike.
    QVERIFY(libzip->zip_open == &::zip_open);
    QVERIFY(libzip->zip_strerror == &::zip_strerror);
}

void TestUnzip::missingZipLibraryIsTold_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("told"); // a part of the reason
    QTest::newRow("no such file") << QStringLiteral("talvex-no-such-library") << QStringLiteral("talvex-no-such-library");
    // A real library, loaded, that has none of libzip's entry points.
    QTest::newRow("entry points missing") << QStringLiteral("libz.so.1") << QStringLiteral("lacks zip_close, ");
}

void TestUnzip::missingZipLibraryIsTold()
{
    QFETCH(QString, fileName);
    QFETCH(QString, told);
    const QString lead = QStringLiteral("کتابخانه ZIP (libzip) بار نشد: ");
    // Made before the library is switched; the maker runs in python and does not use it.
    const QString archive = makeArchive(QStringLiteral("unloaded.zip"), {entry(QStringLiteral("a.txt"), QStringLiteral("a"))});
    QVERIFY(!archive.isEmpty());

    setZipLibraryFileName(fileName);
    // Restores the default library name even when a check below fails and returns early.
    const auto back = qScopeGuard([] { setZipLibraryFileName({}); });
    QString why;
    QVERIFY(!zipLibrary(&why));
    QVERIFY2(why.startsWith(lead) && why.contains(told), qPrintable(why));

    // A restore fails as for an archive that cannot be opened, writing nothing.
    const QString out = m_root + QStringLiteral("/out");
    CGUnzipFiles unzip;
    QCOMPARE(unzip.Unzip(archive, out).result(), qint32(UnzipCannotOpen));
    // The load failure's reason is passed on into the extraction's message.
    QVERIFY2(unzip.GetLastMessage().contains(why), qPrintable(unzip.GetLastMessage()));
    QVERIFY(!QFileInfo::exists(out));

    // A .docx is not made, and a workbook (any ZIP archive by its first bytes) is not read.
    const Expected<QByteArray> package = buildPackage({{QStringLiteral("a.xml"), QByteArray("<a/>")}});
    QVERIFY(!package);
    // Both other users of the library report the very same reason.
    QCOMPARE(package.error(), why);
    const auto workbook = Workbook::open(archive);
    QVERIFY(!workbook);
    QCOMPARE(workbook.error(), why);

    // Back to libzip.so.4: everything works again.
    setZipLibraryFileName({});
    QVERIFY(zipLibrary());
    QCOMPARE(unzip.Unzip(archive, out).result(), qint32(UnzipOk));
    QCOMPARE(readAll(out + QStringLiteral("/a.txt")), QByteArray("a"));
    QVERIFY(buildPackage({{QStringLiteral("a.xml"), QByteArray("<a/>")}}));
}

QTEST_GUILESS_MAIN(TestUnzip)
#include "tst_unzip.moc"
