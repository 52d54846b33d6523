#include "capture/Workbook.h"

#include "base/TextRules.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <freexl.h>
#include <zip.h>

#include <cmath>

namespace talvex {

namespace {

// Limits against hostile files: a workbook is a small file, so anything far
// beyond these is refused rather than unpacked.
constexpr qint64 MaxWorkbookFileBytes = 64LL * 1024 * 1024;
constexpr qint64 MaxPartBytes = 32LL * 1024 * 1024;   // one XML part, uncompressed
constexpr qint64 MaxTotalBytes = 96LL * 1024 * 1024;  // all parts read, uncompressed
constexpr int MaxRows = 1048576;
constexpr int MaxColumns = 16384;
constexpr qsizetype MaxCells = 2'000'000;

const char* const RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

quint64 cellKey(int column, int row) { return (quint64(row) << 16) | quint64(column); }

// ---------------------------------------------------------------- .xlsx

class XlsxWorkbook final : public Workbook {
public:
    ~XlsxWorkbook() override
    {
        if (m_zip)
            zip_discard(m_zip);
    }

    bool load(const QString& path, QString* error);

    Kind kind() const override { return Kind::Xlsx; }
    QStringList sheetNames() const override { return m_sheetNames; }

protected:
    bool readCell(qsizetype sheetIndex, int column, int row, QString* text, QString* error) override;

private:
    bool readPart(const QString& name, QByteArray* out, QString* error);
    bool readRelationships(const QString& relsPart, const QString& baseDir, QHash<QString, QString>* targets,
                           QHash<QString, QString>* types, QString* error);
    bool readSharedStrings(const QString& part, QString* error);
    bool readSheet(const QString& part, QHash<quint64, QString>* cells, QString* error);

    zip_t* m_zip = nullptr;
    qint64 m_totalRead = 0;
    QStringList m_sheetNames;
    QStringList m_sheetParts;
    QStringList m_sharedStrings;
    QHash<QString, QHash<quint64, QString>> m_sheets; // read sheets, by name
};

// Every XML reader here refuses a document type declaration, so no entity
// can be declared, expanded or fetched.
bool refuseDtd(QXmlStreamReader& xml, QString* error)
{
    if (xml.tokenType() == QXmlStreamReader::DTD || xml.tokenType() == QXmlStreamReader::EntityReference) {
        *error = QStringLiteral("the workbook holds a document type declaration");
        return false;
    }
    return true;
}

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
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

QString relsOf(const QString& part)
{
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + u'/') + QStringLiteral("_rels/") + file + QStringLiteral(".rels");
}

bool XlsxWorkbook::readPart(const QString& name, QByteArray* out, QString* error)
{
    const QByteArray n = name.toUtf8();
    const zip_int64_t index = zip_name_locate(m_zip, n.constData(), ZIP_FL_NOCASE);
    if (index < 0) {
        *error = QStringLiteral("the workbook has no part %1").arg(name);
        return false;
    }
    zip_file_t* f = zip_fopen_index(m_zip, zip_uint64_t(index), 0);
    if (!f) {
        *error = QStringLiteral("the part %1 cannot be opened").arg(name);
        return false;
    }
    out->clear();
    char buf[65536];
    bool ok = true;
    for (;;) {
        const zip_int64_t got = zip_fread(f, buf, sizeof buf);
        if (got < 0) {
            *error = QStringLiteral("the part %1 is damaged").arg(name);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        m_totalRead += got;
        if (out->size() + got > MaxPartBytes || m_totalRead > MaxTotalBytes) {
            *error = QStringLiteral("the workbook unpacks to more than is allowed");
            ok = false;
            break;
        }
        out->append(buf, qsizetype(got));
    }
    zip_fclose(f);
    return ok;
}

bool XlsxWorkbook::readRelationships(const QString& relsPart, const QString& baseDir,
                                     QHash<QString, QString>* targets, QHash<QString, QString>* types,
                                     QString* error)
{
    QByteArray data;
    if (!readPart(relsPart, &data, error))
        return false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!refuseDtd(xml, error))
            return false;
        if (xml.isStartElement() && xml.name() == u"Relationship") {
            const auto a = xml.attributes();
            const QString id = a.value(QStringLiteral("Id")).toString();
            if (a.value(QStringLiteral("TargetMode")) == u"External")
                continue;
            targets->insert(id, joinPath(baseDir, a.value(QStringLiteral("Target")).toString()));
            types->insert(id, a.value(QStringLiteral("Type")).toString());
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("%1 is not well-formed: %2").arg(relsPart, xml.errorString());
        return false;
    }
    return true;
}

// Text of one string item: plain <t>, or the <t> of every rich-text run;
// phonetic hints (<rPh>) are not part of the value.
bool readStringItem(QXmlStreamReader& xml, QString* text, QString* error)
{
    const QString endName = xml.name().toString();
    int phonetic = 0;
    text->clear();
    while (!xml.atEnd()) {
        xml.readNext();
        if (!refuseDtd(xml, error))
            return false;
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0) {
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (text->size() + t.size() > MaxPartBytes) {
                    *error = QStringLiteral("a text is too long");
                    return false;
                }
                *text += t;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == endName)
                return true;
        }
    }
    if (!xml.hasError())
        *error = QStringLiteral("a string item is not closed");
    return false;
}

bool XlsxWorkbook::readSharedStrings(const QString& part, QString* error)
{
    QByteArray data;
    if (!readPart(part, &data, error))
        return false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!refuseDtd(xml, error))
            return false;
        if (xml.isStartElement() && xml.name() == u"si") {
            QString s;
            if (!readStringItem(xml, &s, error)) {
                if (xml.hasError())
                    break;
                return false;
            }
            m_sharedStrings << s;
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("the shared strings are not well-formed: %1").arg(xml.errorString());
        return false;
    }
    return true;
}

// A number cell as the spreadsheet shows it as a value: 3 reads "3".
QString numberCellText(const QString& raw)
{
    bool ok = false;
    const double d = raw.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return raw;
    return numberText(d);
}

bool XlsxWorkbook::readSheet(const QString& part, QHash<quint64, QString>* cells, QString* error)
{
    QByteArray data;
    if (!readPart(part, &data, error))
        return false;
    QXmlStreamReader xml(data);
    int row = -1;
    int column = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!refuseDtd(xml, error))
            return false;
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            const auto r = xml.attributes().value(QStringLiteral("r"));
            bool ok = false;
            const int n = r.isEmpty() ? row + 2 : r.toInt(&ok);
            if ((!r.isEmpty() && !ok) || n < 1 || n > MaxRows) {
                *error = QStringLiteral("a row number is out of range");
                return false;
            }
            row = n - 1;
            column = -1;
            continue;
        }
        if (xml.name() != u"c")
            continue;
        if (row < 0)
            row = 0;
        const auto a = xml.attributes();
        const QString ref = a.value(QStringLiteral("r")).toString();
        if (ref.isEmpty()) {
            ++column;
        } else {
            int c = 0, r = 0;
            if (!parseCellReference(ref, &c, &r)) {
                *error = QStringLiteral("a cell reference is malformed");
                return false;
            }
            column = c;
            row = r;
        }
        if (column >= MaxColumns) {
            *error = QStringLiteral("a cell lies outside the sheet");
            return false;
        }
        const QString type = a.value(QStringLiteral("t")).toString();
        QString value;
        bool haveValue = false;
        QString inlineText;
        bool haveInline = false;
        // Read the cell's children up to </c>.
        while (!xml.atEnd()) {
            xml.readNext();
            if (!refuseDtd(xml, error))
                return false;
            if (xml.isStartElement()) {
                if (xml.name() == u"v") {
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    haveValue = true;
                } else if (xml.name() == u"is") {
                    if (!readStringItem(xml, &inlineText, error)) {
                        if (xml.hasError())
                            break;
                        return false;
                    }
                    haveInline = true;
                } else if (xml.name() == u"f") {
                    xml.skipCurrentElement();
                }
            } else if (xml.isEndElement() && xml.name() == u"c") {
                break;
            }
        }
        if (xml.hasError())
            break;
        QString text;
        if (type == u"s") {
            bool ok = false;
            const qlonglong i = value.trimmed().toLongLong(&ok);
            if (haveValue) {
                if (!ok || i < 0 || i >= m_sharedStrings.size()) {
                    *error = QStringLiteral("a cell refers to a missing shared string");
                    return false;
                }
                text = m_sharedStrings.at(qsizetype(i));
            }
        } else if (type == u"inlineStr") {
            text = haveInline ? inlineText : value;
        } else if (type == u"str" || type == u"e") {
            text = value;
        } else if (type == u"b") {
            text = value.trimmed() == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            if (!haveValue)
                text.clear();
        } else {
            text = haveValue ? numberCellText(value) : QString();
        }
        if (!text.isEmpty()) {
            if (cells->size() >= MaxCells) {
                *error = QStringLiteral("the sheet holds too many cells");
                return false;
            }
            cells->insert(cellKey(column, row), text);
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("the sheet is not well-formed: %1").arg(xml.errorString());
        return false;
    }
    return true;
}

bool XlsxWorkbook::load(const QString& path, QString* error)
{
    int err = 0;
    m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!m_zip) {
        *error = QStringLiteral("the file is not a readable .xlsx workbook");
        return false;
    }
    // Where the workbook part is: the package relationships, else the usual place.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    {
        QHash<QString, QString> targets, types;
        if (zip_name_locate(m_zip, "_rels/.rels", ZIP_FL_NOCASE) >= 0) {
            if (!readRelationships(QStringLiteral("_rels/.rels"), QString(), &targets, &types, error))
                return false;
            for (auto it = types.cbegin(); it != types.cend(); ++it)
                if (it.value().endsWith(QStringLiteral("/officeDocument")))
                    workbookPart = targets.value(it.key());
        }
    }
    QHash<QString, QString> targets, types;
    if (!readRelationships(relsOf(workbookPart), dirOf(workbookPart), &targets, &types, error))
        return false;

    QByteArray data;
    if (!readPart(workbookPart, &data, error))
        return false;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!refuseDtd(xml, error))
            return false;
        if (xml.isStartElement() && xml.name() == u"sheet") {
            const auto a = xml.attributes();
            QString id = a.value(QLatin1StringView(RelNs), QStringLiteral("id")).toString();
            if (id.isEmpty())
                for (const auto& attr : a)
                    if (attr.qualifiedName().endsWith(u":id") || attr.qualifiedName() == u"id")
                        id = attr.value().toString();
            const QString name = a.value(QStringLiteral("name")).toString();
            if (name.isEmpty() || !targets.contains(id))
                continue; // a sheet without a part cannot be read; it is not listed
            m_sheetNames << name;
            m_sheetParts << targets.value(id);
        }
    }
    if (xml.hasError()) {
        *error = QStringLiteral("the workbook part is not well-formed: %1").arg(xml.errorString());
        return false;
    }
    for (auto it = types.cbegin(); it != types.cend(); ++it)
        if (it.value().endsWith(QStringLiteral("/sharedStrings")))
            return readSharedStrings(targets.value(it.key()), error);
    return true;
}

bool XlsxWorkbook::readCell(qsizetype i, int column, int row, QString* text, QString* error)
{
    const QString& sheet = m_sheetNames.at(i);
    auto it = m_sheets.find(sheet);
    if (it == m_sheets.end()) {
        QHash<quint64, QString> cells;
        if (!readSheet(m_sheetParts.at(i), &cells, error))
            return false;
        it = m_sheets.insert(sheet, cells);
    }
    *text = it->value(cellKey(column, row));
    return true;
}

// ---------------------------------------------------------------- .xls

class XlsWorkbook final : public Workbook {
public:
    ~XlsWorkbook() override
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    bool load(const QString& path, QString* error);
    Kind kind() const override { return Kind::Xls; }
    QStringList sheetNames() const override { return m_sheetNames; }

protected:
    bool readCell(qsizetype sheetIndex, int column, int row, QString* text, QString* error) override;

private:
    const void* m_handle = nullptr;
    QStringList m_sheetNames;
};

bool XlsWorkbook::load(const QString& path, QString* error)
{
    const int rc = freexl_open(QFile::encodeName(path).constData(), &m_handle);
    if (rc != FREEXL_OK) {
        *error = QStringLiteral("the file is not a readable .xls workbook (it may be protected by a password)");
        return false;
    }
    unsigned int info = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_PASSWORD, &info) != FREEXL_OK || info != FREEXL_BIFF_PLAIN) {
        *error = QStringLiteral("the workbook is protected by a password");
        return false;
    }
    unsigned int count = 0;
    if (freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK || count > 65535) {
        *error = QStringLiteral("the workbook's sheets cannot be read");
        return false;
    }
    for (unsigned int s = 0; s < count; ++s) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(s), &name) != FREEXL_OK || !name) {
            *error = QStringLiteral("the workbook's sheets cannot be read");
            return false;
        }
        m_sheetNames << QString::fromUtf8(name);
    }
    return true;
}

bool XlsWorkbook::readCell(qsizetype i, int column, int row, QString* text, QString* error)
{
    const QString& sheet = m_sheetNames.at(i);
    if (freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(i)) != FREEXL_OK) {
        *error = QStringLiteral("the sheet %1 cannot be read").arg(sheet);
        return false;
    }
    text->clear();
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK) {
        *error = QStringLiteral("the sheet %1 cannot be read").arg(sheet);
        return false;
    }
    if (unsigned(row) >= rows || unsigned(column) >= columns)
        return true; // outside the used range: an empty cell
    FreeXL_CellValue v;
    if (freexl_get_cell_value(m_handle, unsigned(row), static_cast<unsigned short>(column), &v) != FREEXL_OK)
        return true;
    switch (v.type) {
    case FREEXL_CELL_INT:
        *text = QString::number(v.value.int_value);
        break;
    case FREEXL_CELL_DOUBLE:
        *text = numberText(v.value.double_value);
        break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        if (v.value.text_value)
            *text = QString::fromUtf8(v.value.text_value);
        break;
    default:
        break;
    }
    return true;
}

} // namespace

Expected<QString> Workbook::cellText(const QString& sheet, const QString& reference)
{
    int column = 0, row = 0;
    if (!parseCellReference(reference, &column, &row))
        return failure(QStringLiteral("malformed cell reference"));
    const qsizetype i = sheetNames().indexOf(sheet);
    if (i < 0)
        return failure(QStringLiteral("the workbook has no sheet named %1").arg(sheet));
    QString text, error;
    if (!readCell(i, column, row, &text, &error))
        return failure(error);
    return text;
}

Expected<std::unique_ptr<Workbook>> Workbook::open(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("the file cannot be opened"));
    if (f.size() > MaxWorkbookFileBytes)
        return failure(QStringLiteral("the file is too large for an answer workbook"));
    const QByteArray head = f.read(8);
    f.close();
    QString error;
    if (looksLikeXlsx(head)) {
        auto wb = std::make_unique<XlsxWorkbook>();
        if (!wb->load(path, &error))
            return failure(error);
        return std::unique_ptr<Workbook>(std::move(wb));
    }
    if (looksLikeXls(head)) {
        auto wb = std::make_unique<XlsWorkbook>();
        if (!wb->load(path, &error))
            return failure(error);
        return std::unique_ptr<Workbook>(std::move(wb));
    }
    return failure(QStringLiteral("the file is not an Excel workbook"));
}

bool Workbook::looksLikeXlsx(const QByteArray& head) { return head.startsWith(QByteArrayLiteral("PK\x03\x04")); }

bool Workbook::looksLikeXls(const QByteArray& head)
{
    return head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
}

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
    if (r < 1 || reference.at(i) == u'0')
        return false;
    *column = int(c - 1);
    *row = int(r - 1);
    return true;
}

} // namespace talvex
