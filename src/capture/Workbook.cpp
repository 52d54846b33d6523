/*
 * Reads cell values from an .xlsx package under hard limits on its size and shape. open checks the
 * file's size and first bytes, then builds an XlsxWorkbook whose load finds the workbook part
 * through the package relationships, lists the sheets that resolve to a part, and reads the shared
 * strings. Sheets are parsed only when a cell of theirs is first asked for, then cached by name.
 * Every part passes through readPart, which caps bytes unpacked per part and across the workbook's
 * life, and through checkXmlBounds before any QXmlStreamReader sees it. parseCellReference and
 * cellKey turn "C2" into the packed key under which readSheet stores cells and readCell finds
 * them.
 */
#include "capture/Workbook.h"

#include "base/TextRules.h"
#include "base/ZipLibrary.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <cstring>

namespace talvex {

namespace {

// Limits against hostile files: a workbook is a small file, so anything far
// beyond these is refused rather than unpacked.
constexpr qint64 MaxWorkbookFileBytes = 64LL * 1024 * 1024;
// Also caps the text gathered for a single string item in readStringItem, counted there in
// characters rather than bytes.
constexpr qint64 MaxPartBytes = 32LL * 1024 * 1024;   // one XML part, uncompressed
// Checked against m_totalRead, which grows with every part read for the object's whole life, so
// sheets parsed lazily later also count toward it.
constexpr qint64 MaxTotalBytes = 96LL * 1024 * 1024;  // all parts read, uncompressed
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
// Applies to the value map and to the set of formulas without value separately, so a sheet may
// hold up to twice this many entries in all.
constexpr qsizetype MaxCells = 2'000'000;

// Namespace of the r:id attribute by which a sheet element names its relationship.
const char* const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Row goes above the low 16 bits and column below. Columns stay under MaxColumns (16384), which
// fits in 16 bits, so no two cells share a key. Example: column 2, row 1 gives (1 << 16) | 2 =
// 65538.
quint64 cellKey(int column, int row) { return (quint64(row) << 16) | quint64(column); }

// ---------------------------------------------------------------- .xlsx

class XlsxWorkbook final : public Workbook {
public:
    // The archive was opened read only, so it is discarded and nothing is written back.
    ~XlsxWorkbook() override
    {
        if (m_zip)
            m_libzip->zip_discard(m_zip);
    }

    Result load(const QString& path);

    QStringList sheetNames() const override { return m_sheetNames; }

protected:
    Expected<CellValue> readCell(qsizetype sheetIndex, int column, int row) override;

private:
    // cells holds only non-empty texts; formulasWithoutValue holds the keys of formula cells whose
    // text came out empty. Both are keyed by cellKey.
    struct Sheet {
        QHash<quint64, QString> cells;
        QSet<quint64> formulasWithoutValue;
    };
    struct Relationships {
        // Targets are already resolved by joinPath to paths from the package root, ready for
        // readPart.
        QHash<QString, QString> targets; // by id
        QHash<QString, QString> types;   // by id
    };

    Expected<QByteArray> readPart(const QString& name);
    Expected<Relationships> readRelationships(const QString& relsPart, const QString& baseDir);
    Result readSharedStrings(const QString& part);
    Expected<Sheet> readSheet(const QString& part);

    const ZipLibrary* m_libzip = nullptr;
    zip_t* m_zip = nullptr;
    // Shared by every readPart call, so the MaxTotalBytes budget covers the whole workbook rather
    // than one part.
    qint64 m_totalRead = 0;
    QStringList m_sheetNames;
    // Parallel to m_sheetNames: the part at an index belongs to the name at the same index.
    QStringList m_sheetParts;
    QStringList m_sharedStrings;
    // Filled by readCell the first time a sheet is asked for; a sheet that failed to parse is not
    // stored, so it is parsed again on the next call.
    QHash<QString, Sheet> m_sheets; // read sheets, by name
};

// Every XML reader here refuses a document type declaration, so no entity
// can be declared, expanded or fetched.
Result refuseDtd(const QXmlStreamReader& xml)
{
    // Looks only at the current token, so each loop calls it after every readNext.
    if (xml.tokenType() == QXmlStreamReader::DTD || xml.tokenType() == QXmlStreamReader::EntityReference)
        return failure(QStringLiteral("the workbook holds a document type declaration"));
    return Result::success();
}

// Resolves a relationship target against the folder of its source part. A leading '/' makes the
// target start at the package root, and a ".." above the root is dropped. Examples: "xl" with
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; "xl/worksheets" with
// "../sharedStrings.xml" gives "xl/sharedStrings.xml"; "/xl/a.xml" gives "xl/a.xml".
QString joinPath(const QString& baseDir, const QString& target)
{
    QString t = target;
    QStringList parts;
    if (t.startsWith(u'/'))
        t = t.mid(1);
    else if (!baseDir.isEmpty())
        parts = baseDir.split(u'/', Qt::SkipEmptyParts);
    for (const QString& p : t.split(u'/', Qt::SkipEmptyParts)) {
        if (p == QStringLiteral("."))
            continue;
        if (p == QStringLiteral("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << p;
    }
    return parts.join(u'/');
}

QString dirOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl"; a name without a slash gives "", meaning the package root.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; "workbook.xml" at the root gives
// "_rels/workbook.xml.rels".
QString relsOf(const QString& part)
{
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

Expected<QByteArray> XlsxWorkbook::readPart(const QString& name)
{
    const QByteArray n = name.toUtf8();
    // Names are looked up without regard to case.
    const zip_int64_t index = m_libzip->zip_name_locate(m_zip, n.constData(), ZIP_FL_NOCASE);
    if (index < 0)
        return failure(QStringLiteral("the workbook has no part %1").arg(name));
    zip_file_t* f = m_libzip->zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!f)
        return failure(QStringLiteral("the part %1 cannot be opened").arg(name));
    QByteArray out;
    // The limits are checked before each append, so out never grows past MaxPartBytes.
    char buf[65536];
    QString error;
    for (;;) {
        const zip_int64_t got = m_libzip->zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            error = QStringLiteral("the part %1 is damaged").arg(name);
            break;
        }
        if (got == 0)
            break;
        // The chunk is counted before the check, so a refused chunk still counts toward the total.
        m_totalRead += got;
        if (out.size() + got > MaxPartBytes || m_totalRead > MaxTotalBytes) {
            error = QStringLiteral("the workbook unpacks to more than is allowed");
            break;
        }
        out.append(buf, qsizetype(got));
    }
    // Reached on every path once the entry is open, including the ones that failed.
    m_libzip->zip_fclose(f);
    if (!error.isEmpty())
        return failure(error);
    // The parser is never handed a part whose shape alone could make it
    // slow or large: deep nesting, a flood of attributes, a huge tag.
    if (const Result bounded = checkXmlBounds(out); !bounded)
        return failure(QStringLiteral("the part %1 %2").arg(name, bounded.error()));
    return out;
}

Expected<XlsxWorkbook::Relationships> XlsxWorkbook::readRelationships(const QString& relsPart, const QString& baseDir)
{
    const Expected<QByteArray> data = readPart(relsPart);
    if (!data)
        return failure(data.error());
    Relationships rels;
    QXmlStreamReader xml(*data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (const Result r = refuseDtd(xml); !r)
            return failure(r.error());
        // The element's local name alone is compared; its namespace is not checked.
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const auto a = xml.attributes();
            const QString id = a.value(QStringLiteral("Id")).toString();
            // External targets are left out of both maps, so a sheet whose id points outside the
            // package is not listed by load. A repeated id replaces the earlier entry.
            if (a.value(QStringLiteral("TargetMode")) == u"External")
                continue;
            rels.targets.insert(id, joinPath(baseDir, a.value(QStringLiteral("Target")).toString()));
            rels.types.insert(id, a.value(QStringLiteral("Type")).toString());
        }
    }
    if (xml.hasError())
        return failure(QStringLiteral("%1 is not well-formed: %2").arg(relsPart, xml.errorString()));
    return rels;
}

// Text of one string item: plain <t>, or the <t> of every rich-text run;
// phonetic hints (<rPh>) are not part of the value. A failure without a
// reason means the parser itself stopped on the document (xml.hasError()).
Expected<QString> readStringItem(QXmlStreamReader& xml)
{
    // The element the reader stands on when called (si or is); the loop returns at its end tag.
    const QString endName = xml.name().toString();
    // Counts how deep inside rPh elements the reader is, so a t nested in a phonetic hint adds
    // nothing.
    int phonetic = 0;
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (const Result r = refuseDtd(xml); !r)
            return failure(r.error());
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) {
                // Reads through the matching </t>, so that end tag never reaches the loop below.
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (text.size() + t.size() > MaxPartBytes)
                    return failure(QStringLiteral("a text is too long"));
                text += t;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == endName)
                return text;
        }
    }
    // The empty reason tells the caller to break out and report the parser's own message.
    if (xml.hasError())
        return failure(QString());
    return failure(QStringLiteral("a string item is not closed"));
}

// Keeps the strings in document order, because a cell of type "s" refers to one by its index.
Result XlsxWorkbook::readSharedStrings(const QString& part)
{
    const Expected<QByteArray> data = readPart(part);
    if (!data)
        return failure(data.error());
    QXmlStreamReader xml(*data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (const Result r = refuseDtd(xml); !r)
            return r;
        if (xml.isStartElement() && xml.name() == u"si") {
            const Expected<QString> s = readStringItem(xml);
            if (!s) {
                // Leaves the loop so the error below reports the parser's message.
                if (xml.hasError())
                    break;
                return failure(s.error());
            }
            m_sharedStrings << *s;
        }
    }
    if (xml.hasError())
        return failure(QStringLiteral("the shared strings are not well-formed: %1").arg(xml.errorString()));
    return Result::success();
}

// A number cell as the spreadsheet shows it as a value: 3 reads "3".
QString numberCellText(const QString& raw)
{
    bool ok = false;
    // Text that does not parse as a finite number is returned as written. Otherwise numberText
    // formats it, so a raw "3.0" reads "3".
    const double d = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return raw;
    return numberText(d);
}

Expected<XlsxWorkbook::Sheet> XlsxWorkbook::readSheet(const QString& part)
{
    const Expected<QByteArray> data = readPart(part);
    if (!data)
        return failure(data.error());
    Sheet sheet;
    QXmlStreamReader xml(*data);
    // Both start at -1 so that a first row without r becomes index 0 (row + 2 = 1), and a first
    // cell without r becomes column 0.
    int row = -1;
    int column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (const Result r = refuseDtd(xml); !r)
            return failure(r.error());
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            const auto r = xml.attributes().value(QStringLiteral("r"));
            bool ok = false;
            // A row without r follows the one before. Example: after row index 4 (row "5"), n = 6,
            // so the new index is 5.
            const int n = r.isEmpty() ? row + 2 : r.toInt(&ok);
            if ((!r.isEmpty() && !ok) || n < 1 || n > MaxRows)
                return failure(QStringLiteral("a row number is out of range"));
            row = n - 1;
            // A new row starts its unnumbered cells again at column 0.
            column = -1;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        // A cell that comes before any row element is placed in the first row.
        if (row < 0)
            row = 0;
        const auto a = xml.attributes();
        const QString ref = a.value(QStringLiteral("r")).toString();
        if (ref.isEmpty()) {
            ++column;
        } else {
            // A referenced cell also sets the current row and column, so later cells without r
            // continue from it.
            int c = 0, r = 0;
            if (!parseCellReference(ref, &c, &r))
                return failure(QStringLiteral("a cell reference is malformed"));
            column = c;
            row = r;
        }
        // parseCellReference already bounds referenced columns; this catches counting ++column
        // past the last column.
        if (column >= MaxColumns)
            return failure(QStringLiteral("a cell lies outside the sheet"));
        const QString type = a.value(QStringLiteral("t")).toString();
        QString value;
        bool haveValue = false;
        QString inlineText;
        bool haveInline = false;
        bool haveFormula = false;
        // Read the cell's children up to </c>.
        while (!xml.atEnd()) {
            xml.readNext();
            if (const Result r = refuseDtd(xml); !r)
                return failure(r.error());
            if (xml.isStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    haveValue = true;
                } else if (xml.name() == u"is") {
                    const Expected<QString> s = readStringItem(xml);
                    if (!s) {
                        if (xml.hasError())
                            break;
                        return failure(s.error());
                    }
                    inlineText = *s;
                    haveInline = true;
                } else if (xml.name() == u"f") {
                    haveFormula = true;
                    // Only the presence of the formula is kept; its text is skipped.
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && xml.name() == u"c") {
                break;
            }
        }
        // Leaves the outer loop so the failure below reports the parser's message.
        if (xml.hasError())
            break;
        QString text;
        // A shared string cell without v gets empty text. An index that is not a number or lies
        // outside the list read by readSharedStrings fails the whole sheet.
        if (type == u"s") {
            bool ok = false;
            const qlonglong i = value.trimmed().toLongLong(&ok);
            if (haveValue) {
                if (!ok || i < 0 || i >= m_sharedStrings.size())
                    return failure(QStringLiteral("a cell refers to a missing shared string"));
                text = m_sharedStrings.at(qsizetype(i));
            }
        } else if (type == u"inlineStr") {
            // Uses the is element when present, else falls back to v.
            text = haveInline ? inlineText : value;
        } else if (type == u"str" || type == u"e") {
            text = value;
        } else if (type == u"b") {
            // Only "1" reads TRUE and any other value reads FALSE; with no v the text is cleared.
            text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            if (!haveValue)
                text.clear();
        } else {
            // Numbers, cells with no t, and any type not named above are all formatted as numbers.
            text = haveValue ? numberCellText(value) : QString();
        }
        // The cell's element has already been consumed, so skipping it here leaves the reader at
        // the next element, and a skipped cell costs no memory.
        if (m_keep && !m_keep(column, row))
            continue;
        // A formula that leaves the cell empty (no value saved, or an empty
        // one, as programs that never calculate write it) has no value that
        // could stand for an answer.
        if (haveFormula && text.isEmpty()) {
            if (sheet.formulasWithoutValue.size() >= MaxCells)
                return failure(QStringLiteral("the sheet holds too many cells"));
            sheet.formulasWithoutValue.insert(cellKey(column, row));
        }
        if (!text.isEmpty()) {
            if (sheet.cells.size() >= MaxCells)
                return failure(QStringLiteral("the sheet holds too many cells"));
            sheet.cells.insert(cellKey(column, row), text);
        }
    }
    if (xml.hasError())
        return failure(QStringLiteral("the sheet is not well-formed: %1").arg(xml.errorString()));
    return sheet;
}

// Order matters: the workbook part must be found before its relationships can be read, and the
// shared strings are read here, before any sheet, because readSheet indexes m_sharedStrings.
Result XlsxWorkbook::load(const QString& path)
{
    QString missing;
    m_libzip = zipLibrary(&missing);
    if (!m_libzip)
        return failure(missing);
    int err = 0;
    m_zip = m_libzip->zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!m_zip)
        return failure(QStringLiteral("the file is not a readable .xlsx workbook"));
    // Where the workbook part is: the package relationships, else the usual place.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // A package without _rels/.rels keeps the usual workbook path.
    if (m_libzip->zip_name_locate(m_zip, "_rels/.rels", ZIP_FL_NOCASE) >= 0) {
        const Expected<Relationships> package = readRelationships(QStringLiteral("_rels/.rels"), QString());
        if (!package)
            return failure(package.error());
        // The relationship type is matched by its ending, so the officeDocument type matches under
        // any namespace prefix.
        for (auto it = package->types.cbegin(); it != package->types.cend(); ++it)
            if (it.value().endsWith(QStringLiteral("/officeDocument")))
                workbookPart = package->targets.value(it.key());
    }
    const Expected<Relationships> rels = readRelationships(relsOf(workbookPart), dirOf(workbookPart));
    if (!rels)
        return failure(rels.error());

    const Expected<QByteArray> data = readPart(workbookPart);
    if (!data)
        return failure(data.error());
    QXmlStreamReader xml(*data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (const Result r = refuseDtd(xml); !r)
            return r;
        if (xml.isStartElement() && xml.name() == u"sheet") {
            const auto a = xml.attributes();
            // Looks first for id in the relationships namespace, then for any attribute whose
            // qualified name is "id" or ends in ":id".
            QString id = a.value(QLatin1StringView(RelNs), QStringLiteral("id")).toString();
            if (id.isEmpty())
                for (const auto& attr : a)
                    if (attr.qualifiedName().endsWith(u":id") || attr.qualifiedName() == u"id")
                        id = attr.value().toString();
            const QString name = a.value(QStringLiteral("name")).toString();
            if (name.isEmpty() || !rels->targets.contains(id))
                continue; // a sheet without a part cannot be read; it is not listed
            m_sheetNames << name;
            m_sheetParts << rels->targets.value(id);
        }
    }
    if (xml.hasError())
        return failure(QStringLiteral("the workbook part is not well-formed: %1").arg(xml.errorString()));
    // Only the first relationship found whose type ends in "/sharedStrings" is read. Without one,
    // the list stays empty and any cell of type "s" with a value fails.
    for (auto it = rels->types.cbegin(); it != rels->types.cend(); ++it)
        if (it.value().endsWith(QStringLiteral("/sharedStrings")))
            return readSharedStrings(rels->targets.value(it.key()));
    return Result::success();
}

Expected<CellValue> XlsxWorkbook::readCell(qsizetype i, int column, int row)
{
    // i comes from indexOf in cell, so it lies within both parallel lists.
    const QString& name = m_sheetNames.at(i);
    auto it = m_sheets.find(name);
    if (it == m_sheets.end()) {
        Expected<Sheet> sheet = readSheet(m_sheetParts.at(i));
        if (!sheet)
            return failure(sheet.error());
        it = m_sheets.insert(name, std::move(*sheet));
    }
    const quint64 key = cellKey(column, row);
    // A cell not in the sheet, or dropped by m_keep, reads as empty text with the flag false.
    return CellValue{it->cells.value(key), it->formulasWithoutValue.contains(key)};
}

} // namespace

Expected<CellValue> Workbook::cell(const QString& sheet, const QString& reference)
{
    int column = 0, row = 0;
    if (!parseCellReference(reference, &column, &row))
        return failure(QStringLiteral("malformed cell reference"));
    // With duplicate sheet names, the first one listed is the one read.
    const qsizetype i = sheetNames().indexOf(sheet);
    if (i < 0)
        return failure(QStringLiteral("the workbook has no sheet named %1").arg(sheet));
    return readCell(i, column, row);
}

Expected<QString> Workbook::cellText(const QString& sheet, const QString& reference)
{
    const Expected<CellValue> c = cell(sheet, reference);
    if (!c)
        return failure(c.error());
    return c->text;
}

Expected<std::unique_ptr<Workbook>> Workbook::open(const QString& path, CellFilter keep)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("the file cannot be opened"));
    // The size is checked before anything of the file is read; only 8 bytes are read to tell the
    // kind.
    if (f.size() > MaxWorkbookFileBytes)
        return failure(QStringLiteral("the file is too large for an answer workbook"));
    const QByteArray head = f.read(8);
    // Closed before load, because libzip opens the file again by its path.
    f.close();
    if (looksLikeXlsx(head)) {
        auto wb = std::make_unique<XlsxWorkbook>();
        // Set before load, since readSheet consults it.
        wb->m_keep = std::move(keep);
        if (const Result r = wb->load(path); !r)
            return failure(r.error());
        return std::unique_ptr<Workbook>(std::move(wb));
    }
    if (looksLikeXls(head))
        return failure(QStringLiteral("an .xls workbook is read only after its conversion to .xlsx"));
    return failure(QStringLiteral("the file is not an Excel workbook"));
}

// Any ZIP archive passes this test; load then decides whether it is a workbook.
bool Workbook::looksLikeXlsx(const QByteArray& head) { return head.startsWith(QByteArrayLiteral("PK\x03\x04")); }

bool Workbook::looksLikeXls(const QByteArray& head)
{
    return head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

// Letters are case-insensitive and counted base 26 with A = 1, then made 0-based. Examples: "C2"
// gives c = 3, r = 2, so column 2 and row 1. "AA10" gives c = 26 + 1 = 27, so column 26 and row 9.
// "XFD" gives 24·676 + 6·26 + 4 = 16384, still allowed, while "XFE" passes MaxColumns and is
// refused.
bool parseCellReference(const QString& reference, int* column, int* row)
{
    qsizetype i = 0;
    const qsizetype n = reference.size();
    long long c = 0;
    while (i < n && reference.at(i).toUpper() >= u'A' && reference.at(i).toUpper() <= u'Z') {
        c = c * 26 + (reference.at(i).toUpper().unicode() - u'A' + 1);
        if (c > MaxColumns)
            return false;
        ++i;
    }
    // Refuses no letters, no digits (i == n), or more than three letters.
    if (i == 0 || i == n || i > 3)
        return false;
    long long r = 0;
    for (qsizetype j = i; j < n; ++j) {
        const QChar ch = reference.at(j);
        if (ch < u'0' || ch > u'9')
            return false;
        r = r * 10 + (ch.unicode() - u'0');
        if (r > MaxRows)
            return false;
    }
    // Refuses row 0 and a leading zero such as "A01".
    if (r < 1 || reference.at(i) == u'0')
        return false;
    *column = int(c - 1);
    *row = int(r - 1);
    return true;
}

// A byte scan rather than a parse: only markup starts are looked at. Comments, CDATA and
// processing instructions are skipped whole, and any other "<!" is refused.
Result checkXmlBounds(const QByteArray& xml, const XmlBounds& bounds)
{
    const char* const data = xml.constData();
    const qsizetype n = xml.size();
    const auto find = [&](qsizetype from, const char* what) -> qsizetype {
        const qsizetype at = xml.indexOf(what, from);
        return at < 0 ? n : at;
    };
    const auto startsAt = [&](qsizetype at, QByteArrayView what) {
        return QByteArrayView(data + at, n - at).startsWith(what);
    };
    int depth = 0;
    qsizetype i = 0;
    while (i < n) {
        // Jumps to the next '<'; text between tags is not examined.
        const char* lt = static_cast<const char*>(memchr(data + i, '<', size_t(n - i)));
        if (!lt)
            break;
        i = lt - data;
        if (startsAt(i, "<!--")) {
            // When the closing mark is missing, find returns n, so i passes the end and the scan
            // stops.
            i = find(i + 4, "-->") + 3;
        } else if (startsAt(i, "<![CDATA[")) {
            i = find(i + 9, "]]>") + 3;
        } else if (i + 1 < n && data[i + 1] == '?') {
            i = find(i + 2, "?>") + 2;
        } else if (i + 1 < n && data[i + 1] == '!') {
            return failure(QStringLiteral("holds a document type declaration"));
        } else if (i + 1 < n && data[i + 1] == '/') {
            // End tags only lower the depth; the bound is checked when a start tag raises it.
            --depth;
            i = find(i + 2, ">") + 1;
        } else {
            // A start tag: count its attributes (an '=' outside quotes) up
            // to its '>' outside quotes, within the length allowed.
            const qsizetype start = i;
            int attributes = 0;
            // While inside a quoted value, '=' and '>' are ignored, so a value holding them
            // neither adds attributes nor ends the tag.
            char quote = 0;
            // The last character before '>' that is not white space; a '/' there marks an empty
            // element, which does not deepen nesting.
            char last = 0;
            ++i;
            for (; i < n; ++i) {
                if (i - start > bounds.maxTagBytes)
                    return failure(QStringLiteral("holds a start tag longer than is allowed"));
                const char c = data[i];
                if (quote) {
                    if (c == quote)
                        quote = 0;
                    continue;
                }
                if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '=') {
                    if (++attributes > bounds.maxAttributes)
                        return failure(QStringLiteral("holds an element with more attributes than are allowed"));
                } else if (c == '>') {
                    break;
                }
                if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                    last = c;
            }
            // A tag still open at the end of the data (i == n) is not counted. Example:
            // "<a><b/></a>" reaches depth 1 at a, stays there at b, and returns to 0 at </a>.
            if (i < n && last != '/' && ++depth > bounds.maxDepth)
                return failure(QStringLiteral("nests elements deeper than is allowed"));
            ++i;
        }
    }
    return Result::success();
}

} // namespace talvex
