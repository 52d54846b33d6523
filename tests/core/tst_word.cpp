// The Word export's core: the three texts byte for byte, the escaping of
// free text, and the .docx package as python-docx reads it back.
#include "base/OoxmlPackage.h"
#include "results/ChartSnapshot.h"
#include "results/WordDocument.h"
#include "results/WordTexts.h"
#include "support/TextCompare.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace talvex;
using namespace talvex::results;

namespace {

// The five status words.
const QStringList Words = {QStringLiteral("بسيار پايين"), QStringLiteral("پايين"), QStringLiteral("متوسط"), QStringLiteral("بالا"), QStringLiteral("بسيار بالا")};
// The narrative after the identity line and its two breaks: every status word
// the word of its chart index modulo five; the report of two lines.
const QString AllWordsTail =
    QStringLiteral("اعتبار آزمون:\r\n")
    + QStringLiteral("REPORT1\r\n")
    + QStringLiteral("REPORT2\r\n")
    + QStringLiteral("\r\n")
    + QStringLiteral("پنج عامل اصلي:\r\n")
    + QStringLiteral("روان نژندي (Neuroticism):  بسيار پايين  -  برونگرايي (Extraversion): پايين  -  باز بودن (Openness): متوسط  -  توافق (Agreeableness): بالا  -  وجداني بودن (Conscientiousness): بسيار بالا\r\n")
    + QStringLiteral("\r\n")
    + QStringLiteral("مقياس روان نژندي:\r\n")
    + QStringLiteral("اضطراب N1: بسيار پايين  -  خشم-کينه N2: پايين  -  افسردگي N3: متوسط  -  هشياري به خويشتن N4: بالا  -  تکانشوري N5: بسيار بالا  -  آسيب پذيري N6: بسيار پايين\r\n")
    + QStringLiteral("مقياس برونگرايي:\r\n")
    + QStringLiteral("صميميت E1: پايين  -  جمع گرايي E2: متوسط  -  قاطعيت E3: بالا  -  جنب و جوش E4: بسيار بالا  -  هيجان خواهي E5: بسيار پايين  -  هيجانهاي مثبت E6: پايين\r\n")
    + QStringLiteral("مقياس باز بودن:\r\n")
    + QStringLiteral("تخيل O1: متوسط  -  زيبايي شناسي O2: بالا  -  عواطف O3: بسيار بالا  -  كنشها O4: بسيار پايين  -  ديدگاه ها O5: پايين  -  ارزش ها O6: متوسط\r\n")
    + QStringLiteral("مقياس توافق:\r\n")
    + QStringLiteral("اعتماد A1: بالا  -  سادگي A2: بسيار بالا  -  نوعدوستي A3: بسيار پايين  -  تبعيت A4: پايين  -  تواضع A5: متوسط  -  نرمش A6: بالا\r\n")
    + QStringLiteral("مقياس وجداني بودن:\r\n")
    + QStringLiteral("شايستگي C1: بسيار بالا  -  نظم C2: بسيار پايين  -  وظيفه شناسي C3: پايين  -  تلاش براي موفقيت C4: متوسط  -  نظم دروني C5: بالا  -  انعطاف ناپذيري C6: بسيار بالا\r\n");
// No status words and an empty validity report.
const QString NoWordsTail =
    QStringLiteral("اعتبار آزمون:\r\n")
    + QStringLiteral("\r\n")
    + QStringLiteral("پنج عامل اصلي:\r\n")
    + QStringLiteral("روان نژندي (Neuroticism):    -  برونگرايي (Extraversion):   -  باز بودن (Openness):   -  توافق (Agreeableness):   -  وجداني بودن (Conscientiousness): \r\n")
    + QStringLiteral("\r\n")
    + QStringLiteral("مقياس روان نژندي:\r\n")
    + QStringLiteral("اضطراب N1:   -  خشم-کينه N2:   -  افسردگي N3:   -  هشياري به خويشتن N4:   -  تکانشوري N5:   -  آسيب پذيري N6: \r\n")
    + QStringLiteral("مقياس برونگرايي:\r\n")
    + QStringLiteral("صميميت E1:   -  جمع گرايي E2:   -  قاطعيت E3:   -  جنب و جوش E4:   -  هيجان خواهي E5:   -  هيجانهاي مثبت E6: \r\n")
    + QStringLiteral("مقياس باز بودن:\r\n")
    + QStringLiteral("تخيل O1:   -  زيبايي شناسي O2:   -  عواطف O3:   -  كنشها O4:   -  ديدگاه ها O5:   -  ارزش ها O6: \r\n")
    + QStringLiteral("مقياس توافق:\r\n")
    + QStringLiteral("اعتماد A1:   -  سادگي A2:   -  نوعدوستي A3:   -  تبعيت A4:   -  تواضع A5:   -  نرمش A6: \r\n")
    + QStringLiteral("مقياس وجداني بودن:\r\n")
    + QStringLiteral("شايستگي C1:   -  نظم C2:   -  وظيفه شناسي C3:   -  تلاش براي موفقيت C4:   -  نظم دروني C5:   -  انعطاف ناپذيري C6: \r\n");
// The couple text: the first panel's particulars as placeholders, the second
// panel empty, the term TERM.
const QString CoupleOneEmpty =
    QStringLiteral("پروفايل زوجي: Talvex\r\n")
    + QStringLiteral("\r\n")
    + QStringLiteral("مشخصات آزمودني شماره 1:\r\n")
    + QStringLiteral("TERM:1001  -   نام : FIRST1  -  نام خانوادگي : LAST1  -   جنس : SEX1  -   سن : AGE1  -   وضعيت تاهل : MAR1  -  تحصيلات : EDU1\r\n")
    + QStringLiteral("\r\n")
    + QStringLiteral("مشخصات آزمودني شماره 2:\r\n")
    + QStringLiteral("TERM:  -   نام :   -   نام خانوادگي :   -   جنس :   -   سن :   -   وضعيت تاهل :   -   تحصيلات : \r\n");


// The particulars and code term are fixed; status slot k gets words[k % words.size()], so the
// words cycle over the chart indexes, and an empty list leaves every status empty instead of
// dividing by zero.
ChartSnapshot snapshotWith(const QStringList& words, const QString& report)
{
    ChartSnapshot s;
    s.particulars.code = QStringLiteral("1001");
    s.particulars.firstName = QStringLiteral("سارا");
    s.particulars.lastName = QStringLiteral("احمدی");
    s.particulars.age = QStringLiteral("34");
    s.particulars.education = QStringLiteral("کارشناسی");
    s.particulars.sex = QStringLiteral("زن");
    s.particulars.maritalStatus = QStringLiteral("مجرد");
    s.codeTerm = QStringLiteral("کد پرونده");
    // With the five Words, N1 at index 5 and N6 at index 10 both get the first word, 5 % 5 = 10 %
    // 5 = 0, as AllWordsTail shows.
    for (int k = 0; k < ScaleCount; ++k)
        s.status[k] = words.isEmpty() ? QString() : words[k % words.size()];
    s.validityReport = report;
    return s;
}

// What python-docx reads of a document (tests/support/read_docx.py).
QJsonObject readDocx(const QString& path)
{
    // TALVEX_PYTHON and TALVEX_SOURCE_DIR are compile-time definitions: the interpreter to run and
    // the source tree that holds the script.
    QProcess python;
    python.start(QStringLiteral(TALVEX_PYTHON),
                 {QStringLiteral(TALVEX_SOURCE_DIR "/tests/support/read_docx.py"), path});
    // A run past 60 s or a non-zero exit prints the script's stderr and returns an empty object,
    // so the size checks that follow fail rather than index into missing data.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning("read_docx.py: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// The entries of a ZIP archive as Python's zipfile lists them: name and
// whether it is stored rather than deflated.
QStringList zipEntries(const QString& path)
{
    // The script is passed inline with -c; testzip returns None only when every entry's CRC
    // matches, otherwise the assert ends the script without listing anything.
    QProcess python;
    python.start(QStringLiteral(TALVEX_PYTHON),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "for i in z.infolist(): print(i.filename, 'stored' if i.compress_type == 0 else 'deflated')\n"),
                  path});
    // The exit code is not checked: a failed assert leaves stdout empty, so the caller's list
    // comparison fails.
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A white picture with one red row at h / 2, so it is not a single flat colour.
QImage testPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int x = 0; x < w; ++x)
        image.setPixel(x, h / 2, qRgb(200, 0, 0));
    return image;
}

// A text without the marks that isolate its values.
QString withoutIsolates(QString text)
{
    // U+2068 and U+2069 are the first-strong isolate and pop directional isolate marks that the
    // isolated forms put around values.
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

} // namespace

// The slots are only declared here and defined below; each _data slot feeds the slot of the same
// name.
class TstWord : public QObject {
    Q_OBJECT
private slots:
    void narrative_data();
    void narrative();
    void narrativeTakesTheSnapshotsReport();
    void stylePageText();
    void coupleText_data();
    void coupleText();
    void escaping_data();
    void escaping();
    void documentLines_data();
    void documentLines();
    void documentReadBack();
    void freeTextReadBack();
    void runDirections();
    void packageParts();
    void atomicWrite();
    void textCompare_data();
    void textCompare();
};

// Each row pairs status words and a validity report with the text expected after the identity
// line.
void TstWord::narrative_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("tail");
    QTest::newRow("all words") << Words << QStringLiteral("REPORT1\r\nREPORT2\r\n") << AllWordsTail;
    QTest::newRow("no words, empty report") << QStringList() << QString() << NoWordsTail;
}

// The narrative is the isolated identity line, two line breaks, then the tail; comparing once more
// without the marks shows that the marks are the only difference from the plain line.
void TstWord::narrative()
{
    QFETCH(QStringList, words);
    QFETCH(QString, report);
    QFETCH(QString, tail);
    const ChartSnapshot s = snapshotWith(words, report);
    const QString text = ProfileNarrative(s);
    QCOMPARE(text, IdentityLine(s, Values::Isolated) + QStringLiteral("\r\n\r\n") + tail);
    // The marks aside, the words and their order are the plain line's.
    QCOMPARE(withoutIsolates(text), IdentityLine(s) + QStringLiteral("\r\n\r\n") + tail);
    // With words given, the last chart index's word, the fifth, ends the text.
    QVERIFY(text.endsWith(QStringLiteral(": بسيار بالا\r\n")) || words.isEmpty());
}

void TstWord::narrativeTakesTheSnapshotsReport()
{
    // An empty report: the heading, then an empty line.
    const QString text = ProfileNarrative(snapshotWith(Words, QString()));
    // After the identity line's two breaks come the heading and a single empty line before the
    // five-factor heading, the same run NoWordsTail holds.
    QVERIFY(text.contains(QStringLiteral("\r\n\r\nاعتبار آزمون:\r\n\r\nپنج عامل اصلي:\r\n")));
}

// The style page text is the isolated identity line alone, with no line break.
void TstWord::stylePageText()
{
    // The report is set, yet the comparisons below show that it never enters the style page text.
    const ChartSnapshot s = snapshotWith(Words, QStringLiteral("x\r\n"));
    QCOMPARE(StylePageText(s), IdentityLine(s, Values::Isolated));
    QCOMPARE(withoutIsolates(StylePageText(s)), IdentityLine(s));
    // A value with digits stands between the marks; one of Persian letters
    // and spaces alone stands bare (nothing can reorder it in a right-to-left
    // line, and LibreOffice would draw the separator after it over its last
    // letter).
    for (const QString& value : {s.particulars.code, s.particulars.age})
        QVERIFY2(StylePageText(s).contains(QChar(0x2068) + value + QChar(0x2069)), qPrintable(value));
    for (const QString& value : {s.codeTerm, s.particulars.firstName, s.particulars.lastName, s.particulars.sex,
                                 s.particulars.maritalStatus, s.particulars.education})
        QVERIFY2(StylePageText(s).contains(value) && !StylePageText(s).contains(QChar(0x2068) + value),
                 qPrintable(value));
    // Latin letters and neutral signs are isolated, whatever stands beside them.
    QCOMPARE(valueText(QStringLiteral("O'Neil \"Q\""), Values::Isolated), QChar(0x2068) + QStringLiteral("O'Neil \"Q\"") + QChar(0x2069));
    // A Persian name followed by a period is isolated too: the neutral sign is enough for the
    // marks.
    QCOMPARE(valueText(QStringLiteral("علي."), Values::Isolated), QChar(0x2068) + QStringLiteral("علي.") + QChar(0x2069));
    // The style page text holds no line feed, so it stays a single line.
    QVERIFY(!StylePageText(s).contains(QLatin1Char('\n')));
}

void TstWord::coupleText_data()
{
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("secondEmpty");
    QTest::newRow("second panel empty") << CoupleOneEmpty << true;
}

// The second panel is a default Subject, so only its captions and the term appear, with empty
// values.
void TstWord::coupleText()
{
    QFETCH(QString, expected);
    Subject first;
    first.code = QStringLiteral("1001");
    first.firstName = QStringLiteral("FIRST1");
    first.lastName = QStringLiteral("LAST1");
    first.sex = QStringLiteral("SEX1");
    first.age = QStringLiteral("AGE1");
    first.maritalStatus = QStringLiteral("MAR1");
    first.education = QStringLiteral("EDU1");
    first.group = QStringLiteral("B"); // never part of the text
    first.date = QStringLiteral("1403/01/02");
    // The marks are removed before comparing; the loop below checks that the term and the values
    // stand between them in the marked text.
    QCOMPARE(withoutIsolates(CoupleText(first, Subject{}, QStringLiteral("TERM"))), expected);
    for (const QString& value : {QStringLiteral("TERM"), QStringLiteral("1001"), QStringLiteral("FIRST1"),
                                 QStringLiteral("EDU1")})
        QVERIFY(CoupleText(first, Subject{}, QStringLiteral("TERM")).contains(QChar(0x2068) + value + QChar(0x2069)));

    // The two panels swapped: the captions stay with their panel.
    const QString swapped = withoutIsolates(CoupleText(Subject{}, first, QStringLiteral("TERM")));
    // The empty panel, now first, keeps the first panel's spacing, two blanks before the last-name
    // and education captions where the second panel has three, while the filled panel takes the
    // second panel's spacing.
    QVERIFY(swapped.contains(QStringLiteral("\r\nTERM:  -   نام :   -  نام خانوادگي :   -   جنس :   -   سن :   -   وضعيت تاهل :   -  تحصيلات : \r\n\r\n")));
    QVERIFY(swapped.endsWith(QStringLiteral("\r\nTERM:1001  -   نام : FIRST1  -   نام خانوادگي : LAST1  -   جنس : SEX1  -   سن : AGE1  -   وضعيت تاهل : MAR1  -   تحصيلات : EDU1\r\n")));
}

// The five markup characters become entities; C0 controls other than tab, line feed and carriage
// return, U+FFFE, U+FFFF and lone surrogates are dropped; DEL and a valid surrogate pair are kept.
void TstWord::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("markup") << QStringLiteral("a<b&c>d\"e'f") << QStringLiteral("a&lt;b&amp;c&gt;d&quot;e&apos;f");
    // The \x01 and \x1F are dropped while \x7F, though a control, stays.
    QTest::newRow("control") << QStringLiteral("x\x01y\x1Fz\x7F") << QStringLiteral("xyz\x7F");
    QTest::newRow("tab and breaks kept") << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a\tb\nc\rd");
    QTest::newRow("noncharacters") << QString::fromUtf16(u"a\uFFFEb\uFFFFc") << QStringLiteral("abc");
    QTest::newRow("lone surrogates") << (QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00))
                                     << QStringLiteral("ab");
    QTest::newRow("pair kept") << QString::fromUcs4(U"a\U0001F600b") << QString::fromUcs4(U"a\U0001F600b");
    QTest::newRow("persian") << QStringLiteral("نام: علي & كيان") << QStringLiteral("نام: علي &amp; كيان");
}

void TstWord::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(xmlEscaped(text), escaped);
}

// Text is split at CRLF only: a final break adds no empty line, empty text gives no lines, and a
// lone line feed stays inside its line.
void TstWord::documentLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("one line, no break") << QStringLiteral("a") << QStringList{QStringLiteral("a")};
    QTest::newRow("ends in a break") << QStringLiteral("a\r\nb\r\n") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    QTest::newRow("empty lines kept") << QStringLiteral("a\r\n\r\nb\r\n")
                                      << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")};
    QTest::newRow("lone LF stays in its line") << QStringLiteral("a\nb\r\n") << QStringList{QStringLiteral("a\nb")};
}

void TstWord::documentLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(results::documentLines(text), lines);
}

// The document is written to disk and read back through python-docx, checking paragraph layout,
// page size and picture size.
void TstWord::documentReadBack()
{
    QTemporaryDir dir;
    const ChartSnapshot s = snapshotWith(Words, QStringLiteral("REPORT1\r\nREPORT2\r\n"));
    const QString text = ProfileNarrative(s);
    const Expected<QByteArray> docx = buildWordDocument(testPicture(871, 584), text);
    QVERIFY2(docx.has_value(), qPrintable(docx.error()));
    const QString path = dir.filePath(QStringLiteral("p.docx"));
    QVERIFY(writeFileAtomically(path, *docx).has_value());

    const QJsonObject doc = readDocx(path);
    const QJsonArray paragraphs = doc.value(QStringLiteral("paragraphs")).toArray();
    const QStringList lines = results::documentLines(text);
    // Three leading paragraphs without text, the second holding the one picture, then one
    // paragraph per line of the text.
    QCOMPARE(paragraphs.size(), 3 + lines.size());
    int pictures = 0;
    for (int i = 0; i < paragraphs.size(); ++i) {
        const QJsonObject p = paragraphs[i].toObject();
        QVERIFY2(p.value(QStringLiteral("bidi")).toBool(), qPrintable(QString::number(i)));
        QCOMPARE(p.value(QStringLiteral("jc")).toString(), QStringLiteral("both"));
        pictures += p.value(QStringLiteral("pictures")).toInt();
        // Lines are compared in the form test::asInDocument gives them, not as written.
        const QString expected = i < 3 ? QString() : test::asInDocument(lines[i - 3]);
        QCOMPARE(p.value(QStringLiteral("text")).toString(), expected);
    }
    QCOMPARE(pictures, 1);
    QCOMPARE(paragraphs[1].toObject().value(QStringLiteral("pictures")).toInt(), 1);

    // A4, the picture at the text width with its proportions.
    const QJsonArray page = doc.value(QStringLiteral("page")).toArray();
    // A4 is 11906 by 16838 twips, and one twip is 635 EMU, the unit python-docx reports.
    QCOMPARE(page[0].toInteger(), 11906 * 635);
    QCOMPARE(page[1].toInteger(), 16838 * 635);
    const QJsonArray pics = doc.value(QStringLiteral("pictures")).toArray();
    QCOMPARE(pics.size(), 1);
    const QJsonObject pic = pics[0].toObject();
    QCOMPARE(pic.value(QStringLiteral("content_type")).toString(), QStringLiteral("image/png"));
    QCOMPARE(pic.value(QStringLiteral("px")).toArray(), (QJsonArray{871, 584}));
    const qint64 width = pic.value(QStringLiteral("width")).toInteger();
    const qint64 height = pic.value(QStringLiteral("height")).toInteger();
    QCOMPARE(width, doc.value(QStringLiteral("text_width")).toInteger());
    // The height follows the picture's 871 by 584 pixels at the text width, with one EMU allowed
    // for integer rounding.
    QVERIFY(qAbs(height - width * 584 / 871) <= 1);
}

void TstWord::freeTextReadBack()
{
    // Free text goes in escaped and comes out as it was, less what XML
    // cannot hold; a tab stays a tab.
    QTemporaryDir dir;
    // "&amp;" is free text here and must come back literally, not as "&"; the \x01 is dropped, so
    // "'a'\x01 end" comes back as "'a' end".
    const QString text = QStringLiteral("<b>&amp; \"q\" 'a'\x01 end\r\nنام:\tعلي\r\n");
    const Expected<QByteArray> docx = buildWordDocument(testPicture(10, 10), text);
    QVERIFY(docx.has_value());
    const QString path = dir.filePath(QStringLiteral("f.docx"));
    QVERIFY(writeFileAtomically(path, *docx).has_value());
    const QJsonArray paragraphs = readDocx(path).value(QStringLiteral("paragraphs")).toArray();
    // The three leading paragraphs plus the text's two lines.
    QCOMPARE(paragraphs.size(), 5);
    QCOMPARE(paragraphs[3].toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("<b>&amp; \"q\" 'a' end"));
    QCOMPARE(paragraphs[4].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("نام:\tعلي"));
}

// Each run is read back with its rtl flag and recorded as R: or L: followed by its text.
void TstWord::runDirections()
{
    // Right to left only on runs of right-to-left text: "(Neuroticism)" keeps
    // its brackets in the runs around it, the Latin word and numbers stand in
    // runs of their own without the mark.
    QTemporaryDir dir;
    const QString line = QStringLiteral("روان نژندي (Neuroticism):  بالا  -  اضطراب N1: متوسط\r\nپروفايل زوجي: Talvex\r\n");
    const Expected<QByteArray> docx = buildWordDocument(testPicture(10, 10), line);
    QVERIFY(docx.has_value());
    const QString path = dir.filePath(QStringLiteral("r.docx"));
    QVERIFY(writeFileAtomically(path, *docx).has_value());
    const QJsonArray paragraphs = readDocx(path).value(QStringLiteral("paragraphs")).toArray();
    QCOMPARE(paragraphs.size(), 5);
    auto runs = [&](int i) {
        QStringList out;
        for (const QJsonValue r : paragraphs[i].toObject().value(QStringLiteral("runs")).toArray())
            out << (r.toObject().value(QStringLiteral("rtl")).toBool() ? QStringLiteral("R:") : QStringLiteral("L:"))
                    + r.toObject().value(QStringLiteral("text")).toString();
        return out;
    };
    // The brackets stay in the right-to-left runs on either side of "Neuroticism", and "N1" is a
    // left-to-right run of its own.
    QCOMPARE(runs(3), (QStringList{QStringLiteral("R:روان نژندي ("), QStringLiteral("L:Neuroticism"),
                                   QStringLiteral("R:):  بالا  -  اضطراب "), QStringLiteral("L:N1"),
                                   QStringLiteral("R:: متوسط")}));
    QCOMPARE(runs(4), (QStringList{QStringLiteral("R:پروفايل زوجي: "), QStringLiteral("L:Talvex")}));

    // An identity line: each Latin value, its closing quote and its opening
    // bracket too, is a left-to-right run of its own between the marks (the
    // word joiner that binds the opening mark to the value goes with it).
    ChartSnapshot s;
    // Only the code term, code, names and sex are set; the other particulars stay empty.
    s.codeTerm = QStringLiteral("کد");
    s.particulars.code = QStringLiteral("1002");
    s.particulars.firstName = QStringLiteral("O'Neil \"Q\"");
    s.particulars.lastName = QStringLiteral("<&> Sara");
    s.particulars.sex = QStringLiteral("زن");
    const QString identity = dir.filePath(QStringLiteral("i.docx"));
    // The line break makes the identity text a single document line, paragraph 3 after the three
    // leading paragraphs.
    const Expected<QByteArray> idDocx = buildWordDocument(testPicture(10, 10), StylePageText(s) + QStringLiteral("\r\n"));
    QVERIFY(idDocx.has_value());
    QVERIFY(writeFileAtomically(identity, *idDocx).has_value());
    const QJsonArray idParagraphs = readDocx(identity).value(QStringLiteral("paragraphs")).toArray();
    QCOMPARE(idParagraphs.size(), 4);
    QStringList idRuns;
    for (const QJsonValue r : idParagraphs[3].toObject().value(QStringLiteral("runs")).toArray())
        idRuns << (r.toObject().value(QStringLiteral("rtl")).toBool() ? QStringLiteral("R:") : QStringLiteral("L:"))
                      + r.toObject().value(QStringLiteral("text")).toString();
    // Each Latin value's run begins with U+2060, the word joiner that goes with the opening mark.
    QVERIFY2(idRuns.contains(QStringLiteral("L:\u2060O'Neil \"Q\"")), qPrintable(idRuns.join(u'|')));
    QVERIFY2(idRuns.contains(QStringLiteral("L:\u2060<&> Sara")), qPrintable(idRuns.join(u'|')));
    QVERIFY2(idRuns.contains(QStringLiteral("L:\u20601002")), qPrintable(idRuns.join(u'|')));

    // A value of both directions stands without its isolate (LibreOffice
    // lays the runs of one out over their neighbours), in the runs the
    // paragraph gives it: the hyphen between a Persian and a Latin name goes
    // with the Persian side, right to left, whichever comes first. The
    // document reads as typed.
    s.particulars.firstName = QStringLiteral("عبدالرحمن-Alexander O'Connor");
    s.particulars.lastName = QStringLiteral("Alexander-عبدالرحمن");
    const QString mixed = dir.filePath(QStringLiteral("m.docx"));
    const Expected<QByteArray> mixedDocx = buildWordDocument(testPicture(10, 10), StylePageText(s) + QStringLiteral("\r\n"));
    QVERIFY(mixedDocx.has_value());
    QVERIFY(writeFileAtomically(mixed, *mixedDocx).has_value());
    const QJsonObject mixedLine = readDocx(mixed).value(QStringLiteral("paragraphs")).toArray()[3].toObject();
    // The paragraph's text is the style page text in the form asInDocument gives it.
    QCOMPARE(mixedLine.value(QStringLiteral("text")).toString(), test::asInDocument(StylePageText(s)));
    // Without the isolate marks and word joiners the read-back text equals the plain identity
    // line, so nothing else is added.
    QCOMPARE(withoutIsolates(mixedLine.value(QStringLiteral("text")).toString()).remove(QChar(0x2060)), IdentityLine(s));
    QStringList mixedRuns;
    for (const QJsonValue r : mixedLine.value(QStringLiteral("runs")).toArray())
        mixedRuns << (r.toObject().value(QStringLiteral("rtl")).toBool() ? QStringLiteral("R:") : QStringLiteral("L:"))
                         + r.toObject().value(QStringLiteral("text")).toString();
    const QString joined = mixedRuns.join(u'|');
    // In the first name the hyphen ends the Persian run, and this run begins with the pop mark
    // that closes the preceding isolated value.
    QVERIFY2(joined.contains(QStringLiteral("R:\u2069 -  نام: عبدالرحمن-|L:Alexander O'Connor|R: -  نام خانوادگي:  ")),
             qPrintable(joined));
    // In the last name, where the Latin part comes first, the hyphen opens the following Persian
    // run.
    QVERIFY2(joined.contains(QStringLiteral("R: -  نام خانوادگي:  |L:Alexander|R:-عبدالرحمن -  جنس:  زن")),
             qPrintable(joined));
}

// Two builds from the same input must match byte for byte, so nothing in the package changes
// between builds.
void TstWord::packageParts()
{
    QTemporaryDir dir;
    const Expected<QByteArray> a = buildWordDocument(testPicture(40, 20), QStringLiteral("x\r\n"));
    const Expected<QByteArray> b = buildWordDocument(testPicture(40, 20), QStringLiteral("x\r\n"));
    QVERIFY(a.has_value() && b.has_value());
    QCOMPARE(*a, *b); // the same document gives the same bytes
    const QString path = dir.filePath(QStringLiteral("a.docx"));
    QVERIFY(writeFileAtomically(path, *a).has_value());
    // Entry order and method are fixed: the XML parts are deflated and the PNG is stored.
    QCOMPARE(zipEntries(path), (QStringList{QStringLiteral("[Content_Types].xml deflated"),
                                            QStringLiteral("_rels/.rels deflated"),
                                            QStringLiteral("word/document.xml deflated"),
                                            QStringLiteral("word/_rels/document.xml.rels deflated"),
                                            QStringLiteral("word/media/image1.png stored")}));
    // A null image gives an error instead of a document.
    QVERIFY(!buildWordDocument(QImage(), QStringLiteral("x")).has_value());
}

// A second write to the same path replaces the first file's contents.
void TstWord::atomicWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QVERIFY(writeFileAtomically(path, "one").has_value());
    QVERIFY(writeFileAtomically(path, "two").has_value());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("two"));
    // A folder that is a file: no write, nothing left behind.
    const Result r = writeFileAtomically(path + QStringLiteral("/g.bin"), "x");
    QVERIFY(!r.has_value());
    QVERIFY(!r.error().isEmpty());
    // Only f.bin remains in the folder, so the failed write left no temporary file behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{QStringLiteral("f.bin")});
}

// missingWords must accept pdftotext's reordering of right-to-left text and report only written
// words that are truly absent.
void TstWord::textCompare_data()
{
    // What pdftotext gives back of a laid-out line against what was written.
    QTest::addColumn<QString>("extracted");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QStringList>("missing");
    // pdftotext gives the lam-alef pair in reverse, and the comparison still finds nothing
    // missing.
    QTest::newRow("lam-alef turned round") << QStringLiteral("بسيار باال") << QStringLiteral("بسيار بالا")
                                           << QStringList();
    QTest::newRow("brackets mirrored, colon moved")
        << QStringLiteral("روان نژندي :)Neuroticism(") << QStringLiteral("روان نژندي (Neuroticism):") << QStringList();
    // The lacking word is reported with a Persian yeh though it was written with an Arabic one, so
    // it comes back in a normalised form.
    QTest::newRow("a word lacking") << QStringLiteral("روان") << QStringLiteral("روان نژندي")
                                    << QStringList{QStringLiteral("نژندی")};
}

void TstWord::textCompare()
{
    QFETCH(QString, extracted);
    QFETCH(QString, written);
    QFETCH(QStringList, missing);
    // missingWords takes the extracted text and a list of written lines, and returns the written
    // words it cannot find.
    QCOMPARE(test::missingWords(extracted, {written}), missing);
}

QTEST_GUILESS_MAIN(TstWord)
#include "tst_word.moc"
