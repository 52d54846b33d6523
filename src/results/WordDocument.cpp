#include "results/WordDocument.h"

#include "base/OoxmlPackage.h"

#include <QBuffer>
#include <QStringList>

#include <unicode/ubidi.h>

#include <algorithm>
#include <memory>

namespace talvex::results {

namespace {

// An A4 page with margins of one inch, in twips; a twip is 635 EMU.
constexpr qint64 PageWidth = 11906;
constexpr qint64 PageHeight = 16838;
constexpr qint64 Margin = 1440;
constexpr qint64 EmuPerTwip = 635;
constexpr qint64 TextWidthEmu = (PageWidth - 2 * Margin) * EmuPerTwip;
constexpr qint64 TextHeightEmu = (PageHeight - 2 * Margin) * EmuPerTwip;

const char ContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Default Extension=\"png\" ContentType=\"image/png\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";

const char PackageRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";

const char DocumentRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
    "Target=\"media/image1.png\"/></Relationships>";

// Open and close an isolated value of a line; binds the value's letters
// together.
constexpr char16_t LeftToRightIsolate = 0x2066;
constexpr char16_t RightToLeftIsolate = 0x2067;
constexpr char16_t FirstStrongIsolate = 0x2068;
constexpr char16_t PopDirectionalIsolate = 0x2069;
constexpr char16_t WordJoiner = 0x2060;

const QString ParagraphProperties = QStringLiteral("<w:pPr><w:bidi/><w:jc w:val=\"both\"/></w:pPr>");

bool xmlAllows(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// The text without the characters XML 1.0 cannot hold.
QString xmlCharactersOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (!c.isSurrogate() && xmlAllows(c.unicode())) {
            out += c;
        }
    }
    return out;
}

// A run's content: text pieces, a tab as a tab, a line feed or carriage
// return left inside a line as a line break within the paragraph.
QString runContent(const QString& clean)
{
    QString out;
    qsizetype start = 0;
    auto flush = [&](qsizetype end) {
        if (end > start)
            out += QStringLiteral("<w:t xml:space=\"preserve\">") + xmlEscaped(clean.mid(start, end - start))
                + QStringLiteral("</w:t>");
    };
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const char16_t u = clean.at(i).unicode();
        if (u != 0x9 && u != 0xA && u != 0xD)
            continue;
        flush(i);
        if (u == 0x9)
            out += QStringLiteral("<w:tab/>");
        else if (!(u == 0xA && i > 0 && clean.at(i - 1).unicode() == 0xD))
            out += QStringLiteral("<w:br/>"); // a CR LF pair inside a run gives one break
        start = i + 1;
    }
    flush(clean.size());
    return out;
}

QString run(const QString& clean, bool rightToLeft)
{
    const QString content = runContent(clean);
    if (content.isEmpty())
        return {};
    return QStringLiteral("<w:r>") + (rightToLeft ? QStringLiteral("<w:rPr><w:rtl/></w:rPr>") : QString()) + content
        + QStringLiteral("</w:r>");
}

bool opensIsolate(char16_t c)
{
    return c == LeftToRightIsolate || c == RightToLeftIsolate || c == FirstStrongIsolate;
}

// The line without the isolates around values that hold right-to-left
// letters. LibreOffice gives the marks of such an isolate width and lays the
// runs inside it out over their neighbours: the hyphen of
// "عبدالرحمن-Alexander O'Connor" over "O'Connor", the full stop of "علي."
// over the separator after it. In a right-to-left paragraph whose captions
// are right-to-left such a value needs no isolate: the paragraph's own
// algorithm reads it right to left, its Latin words left to right among its
// Persian ones, as typed. Values of Latin letters, digits and signs alone
// keep theirs, which LibreOffice lays out well and without which their
// quotes and brackets would wander to the other end.
QString withoutRightToLeftIsolates(const QString& line)
{
    QList<qsizetype> open; // the openers not yet closed
    QList<qsizetype> drop;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        if (opensIsolate(c)) {
            open << i;
        } else if (c == PopDirectionalIsolate && !open.isEmpty()) {
            const qsizetype from = open.takeLast();
            for (qsizetype k = from + 1; k < i; ++k) {
                const QChar::Direction d = line.at(k).direction();
                if (d == QChar::DirR || d == QChar::DirAL) {
                    drop << from << i;
                    break;
                }
            }
        }
    }
    if (drop.isEmpty())
        return line;
    std::sort(drop.begin(), drop.end());
    QString out = line;
    for (qsizetype k = drop.size() - 1; k >= 0; --k)
        out.remove(drop[k], 1);
    return out;
}

struct BidiClose {
    void operator()(UBiDi* b) const { ubidi_close(b); }
};

// The runs of one line. The line's characters take the directions the
// Unicode bidirectional algorithm gives them in a right-to-left paragraph:
// brackets and colons beside a Persian word go with it, "Neuroticism" and
// numbers stay left to right.
QString lineRuns(const QString& line)
{
    QString clean = withoutRightToLeftIsolates(xmlCharactersOnly(line));
    // A word processor may wrap the line just before an isolated value and
    // still leave the value's first letter at the end of the line above
    // (LibreOffice tears "مجرد" so): a word joiner after each opening mark
    // binds the mark to the value's first letter, and the value wraps whole.
    clean.replace(QChar(FirstStrongIsolate), QString(QChar(FirstStrongIsolate)) + QChar(WordJoiner));
    if (clean.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UBiDi, BidiClose> bidi(ubidi_openSized(int32_t(clean.size()), 0, &status));
    if (U_SUCCESS(status))
        ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(clean.utf16()), int32_t(clean.size()), UBIDI_RTL,
                      nullptr, &status);
    if (U_FAILURE(status))
        return run(clean, true);

    QString out;
    int32_t pos = 0;
    int32_t start = 0;
    bool startRtl = true;
    const int32_t length = int32_t(clean.size());
    while (pos < length) {
        int32_t limit = 0;
        UBiDiLevel level = 0;
        ubidi_getLogicalRun(bidi.get(), pos, &limit, &level);
        const bool rtl = level & 1;
        if (pos == 0) {
            startRtl = rtl;
        } else if (rtl != startRtl) {
            out += run(clean.mid(start, pos - start), startRtl);
            start = pos;
            startRtl = rtl;
        }
        pos = limit;
    }
    out += run(clean.mid(start), startRtl);
    return out;
}

QString paragraph(const QString& runs) { return QStringLiteral("<w:p>") + ParagraphProperties + runs + QStringLiteral("</w:p>"); }

// The picture's extent: the text width, proportions kept; a picture taller
// than the page is fitted to its height instead.
QSize extentEmu(const QSize& px)
{
    qint64 cx = TextWidthEmu;
    qint64 cy = cx * px.height() / px.width();
    if (cy > TextHeightEmu) {
        cy = TextHeightEmu;
        cx = cy * px.width() / px.height();
    }
    return QSize(int(cx), int(cy));
}

QString inlinePicture(const QSize& emu)
{
    const QString cx = QString::number(emu.width());
    const QString cy = QString::number(emu.height());
    return QStringLiteral(
               "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\">"
               "<wp:extent cx=\"%1\" cy=\"%2\"/><wp:docPr id=\"1\" name=\"Picture 1\"/>"
               "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
               "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image1.png\"/><pic:cNvPicPr/></pic:nvPicPr>"
               "<pic:blipFill><a:blip r:embed=\"rId1\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
               "<pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"%1\" cy=\"%2\"/></a:xfrm>"
               "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
               "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>")
        .arg(cx, cy);
}

QByteArray documentXml(const QSize& pictureEmu, const QString& text)
{
    QString body;
    body += paragraph({});
    body += paragraph(inlinePicture(pictureEmu));
    body += paragraph({});
    for (const QString& line : documentLines(text))
        body += paragraph(lineRuns(line));
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"%1\" w:h=\"%2\"/>"
                           "<w:pgMar w:top=\"%3\" w:right=\"%3\" w:bottom=\"%3\" w:left=\"%3\" "
                           "w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>")
                .arg(PageWidth)
                .arg(PageHeight)
                .arg(Margin);
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<w:document "
                           "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
                           "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
                           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                           "<w:body>")
            + body + QStringLiteral("</w:body></w:document>"))
        .toUtf8();
}

} // namespace

QString xmlEscaped(const QString& text)
{
    const QString clean = xmlCharactersOnly(text);
    QString out;
    out.reserve(clean.size() + clean.size() / 8);
    for (const QChar c : clean) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

QStringList documentLines(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

Expected<QByteArray> buildWordDocument(const QImage& picture, const QString& text)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return failure(QStringLiteral("no picture"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return failure(QStringLiteral("the picture could not be encoded as PNG"));
    buffer.close();

    return buildPackage({
        {QStringLiteral("[Content_Types].xml"), QByteArray(ContentTypes)},
        {QStringLiteral("_rels/.rels"), QByteArray(PackageRels)},
        {QStringLiteral("word/document.xml"), documentXml(extentEmu(picture.size()), text)},
        {QStringLiteral("word/_rels/document.xml.rels"), QByteArray(DocumentRels)},
        {QStringLiteral("word/media/image1.png"), png, false},
    });
}

} // namespace talvex::results
