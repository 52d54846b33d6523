/*
 * Finds the archive's end record by scanning back through the file's last bytes, then reads the
 * central directory that record points to, straight from the file. For each end record signature
 * found, the Zip64 reading (through a locator just before the record) is tried first, then the
 * record's own fields. When the library's names are given, a reading counts only when it has as
 * many entries as the library found and every name matches the library's. The first reading that
 * passes gives each entry's raw name, Unicode path, method, encryption flag and 32-bit sizes.
 */
#include "maintenance/ZipDirectory.h"

#include <QFile>
#include <QStringDecoder>

#include <array>

namespace talvex::CodeModule {

namespace {

// A record's fixed part is followed by a comment of at most MaxCommentSize bytes, so a record
// starts no more than 22 + 65535 bytes before the file's end.
constexpr qint64 EndRecordSize = 22;
constexpr qint64 MaxCommentSize = 0xFFFF;
constexpr qint64 Zip64LocatorSize = 20;
constexpr qint64 Zip64EndRecordSize = 56;
constexpr qint64 CentralHeaderSize = 46;
constexpr quint16 UnicodePathId = 0x7075;
// A comment may hold many false end records; a real archive has one.
constexpr int MaxCandidates = 16;

// Little-endian whatever the machine's byte order: bytes 0x34 0x12 give 0x1234; u32 and u64 are
// built from two such halves.
quint16 u16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return quint16(b[0] | (b[1] << 8));
}

quint32 u32(const char* p)
{
    return quint32(u16(p)) | (quint32(u16(p + 2)) << 16);
}

quint64 u64(const char* p)
{
    return quint64(u32(p)) | (quint64(u32(p + 4)) << 32);
}

quint32 crc32(const QByteArray& bytes)
{
    // Built once, on the first call, as a function-local static with one entry per byte value;
    // after that each input byte costs one table lookup and a shift.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts at all ones and is inverted at the end; the result is what unicodePath
    // compares with the check sum stored in the extra field.
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes)
        crc = table[(crc ^ quint8(ch)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

class ArchiveFile {
public:
    explicit ArchiveFile(const QString& path) : m_file(path) {}
    bool open()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        // The size is taken once, at opening, and every later range check uses this value.
        m_size = m_file.size();
        return true;
    }
    qint64 size() const { return m_size; }
    bool read(qint64 offset, qint64 length, QByteArray* out)
    {
        // The length is compared with m_size - offset rather than adding offset + length, so no
        // sum can overflow; any range outside the file is refused before seeking.
        if (offset < 0 || length < 0 || offset > m_size || length > m_size - offset)
            return false;
        if (!m_file.seek(offset))
            return false;
        *out = m_file.read(length);
        // A short read counts as a failure, so a caller never takes part of a range for the whole.
        return out->size() == length;
    }

private:
    QFile m_file;
    qint64 m_size = 0;
};

// The Unicode path extra field of one central header's extra data, when its
// check sum matches the header name.
std::optional<QByteArray> unicodePath(const QByteArray& extra, const QByteArray& headerName)
{
    qsizetype at = 0;
    // Extra data is a chain of records: a 2-byte id, a 2-byte length, then that many bytes. A
    // record whose length runs past the end stops the walk, and nothing after it is looked at.
    while (at + 4 <= extra.size()) {
        const quint16 id = u16(extra.constData() + at);
        const quint16 length = u16(extra.constData() + at + 2);
        if (at + 4 + length > extra.size())
            break;
        const QByteArray data = extra.mid(at + 4, length);
        // The data holds a version byte of 1, a 4-byte check sum of the header name, then the
        // name. A field whose check sum belongs to other bytes is passed over and the walk goes
        // on.
        if (id == UnicodePathId && data.size() >= 5 && data.at(0) == 1 && u32(data.constData() + 1) == crc32(headerName))
            return data.mid(5);
        at += 4 + length;
    }
    return std::nullopt;
}

// The library keeps a name up to its first NUL where it came from the extra
// field, and with blanks for NULs where it came from the header.
bool sameName(const RawEntryName& raw, const QByteArray& libraryName)
{
    QByteArray header = raw.header;
    header.replace('\0', ' ');
    // The header "a\0b" matches the library's "a b".
    if (header == libraryName)
        return true;
    if (!raw.unicodePath)
        return false;
    const qsizetype nul = raw.unicodePath->indexOf('\0');
    // A Unicode path "x\0y" matches the library's "x"; with no NUL in it, the whole path must
    // match.
    return (nul < 0 ? *raw.unicodePath : raw.unicodePath->left(nul)) == libraryName;
}

// The directory's `count` entries from `offset`; when the library's names
// are given, each must be the name the library read.
std::optional<QList<RawEntryName>> readDirectory(ArchiveFile& file, quint64 offset, quint64 count,
                                                 const QList<QByteArray>* libraryNames)
{
    // Every header takes 46 bytes at least: a count the file cannot hold is
    // no directory.
    if (count > quint64(file.size()) / quint64(CentralHeaderSize))
        return std::nullopt;
    QList<RawEntryName> names;
    // By this point count is at most the file's size / 46, so the reservation is bounded by the
    // file.
    names.reserve(qsizetype(count));
    QByteArray header;
    QByteArray variable;
    quint64 at = offset;
    for (quint64 i = 0; i < count; ++i) {
        // Each header is read at the running offset. The first that cannot be read whole, or that
        // lacks the central header signature, rejects the whole directory.
        if (at > quint64(file.size()) || !file.read(qint64(at), CentralHeaderSize, &header) || !header.startsWith("PK\x01\x02"))
            return std::nullopt;
        const qint64 nameLength = u16(header.constData() + 28);
        const qint64 extraLength = u16(header.constData() + 30);
        const qint64 commentLength = u16(header.constData() + 32);
        // Only the name and the extra data are read; the header's comment is skipped by the offset
        // step below.
        if (!file.read(qint64(at) + CentralHeaderSize, nameLength + extraLength, &variable))
            return std::nullopt;
        RawEntryName raw;
        raw.header = variable.left(nameLength);
        raw.unicodePath = unicodePath(variable.mid(nameLength), raw.header);
        raw.encrypted = (u16(header.constData() + 8) & 1) != 0;
        raw.method = u16(header.constData() + 10);
        const quint32 compressed = u32(header.constData() + 20);
        const quint32 size = u32(header.constData() + 24);
        // A 32-bit size of all ones leaves the real value to a Zip64 field, which is not read
        // here, so the stored-size check is not made for this entry.
        raw.sizesKnown = compressed != 0xFFFFFFFFu && size != 0xFFFFFFFFu;
        raw.compressedSize = compressed;
        raw.size = size;
        // libraryNames holds exactly count names here, because findDirectory skips any reading
        // whose count differs, so at(i) stays in range.
        if (libraryNames && !sameName(raw, libraryNames->at(qsizetype(i))))
            return std::nullopt;
        names.append(std::move(raw));
        // With a name of 10 bytes, 24 bytes of extra data and no comment, the next header starts
        // 46 + 10 + 24 = 80 bytes further on.
        at += quint64(CentralHeaderSize + nameLength + extraLength + commentLength);
    }
    return names;
}

// The first reading of an end record near the file's end whose directory
// reads whole (and, when the library's names are given, holds them).
std::optional<QList<RawEntryName>> findDirectory(const QString& path, const QList<QByteArray>* libraryNames)
{
    ArchiveFile file(path);
    if (!file.open() || file.size() < EndRecordSize)
        return std::nullopt;
    // The tail is the last 22 + 65535 bytes, or the whole file when it is shorter than that.
    const qint64 tailStart = qMax<qint64>(0, file.size() - EndRecordSize - MaxCommentSize);
    QByteArray tail;
    if (!file.read(tailStart, file.size() - tailStart, &tail))
        return std::nullopt;

    int tried = 0;
    // The scan starts at the last place a whole record fits and moves backwards, so the record
    // nearest the end is tried first. Every signature found counts toward MaxCandidates, whether
    // or not its directory reads.
    for (qsizetype at = tail.size() - EndRecordSize; at >= 0 && tried < MaxCandidates; --at) {
        // Checking the single byte first keeps the four-byte comparison off most positions.
        if (tail.at(at) != 'P' || !QByteArrayView(tail).sliced(at).startsWith("PK\x05\x06"))
            continue;
        ++tried;
        const char* end = tail.constData() + at;
        const qint64 endOffset = tailStart + at;
        // Either reading of the record: its own fields, or the Zip64 record a
        // locator right before it points to.
        QList<std::pair<quint64, quint64>> readings; // entries, directory offset
        // The record's 16-bit total entry count and 32-bit directory offset.
        readings.append({u16(end + 10), u32(end + 16)});
        QByteArray locator;
        QByteArray end64;
        // A locator can only sit in the 20 bytes just before the record, so a record nearer the
        // file's start than that has none.
        if (endOffset >= Zip64LocatorSize && file.read(endOffset - Zip64LocatorSize, Zip64LocatorSize, &locator)
            && locator.startsWith("PK\x06\x07")) {
            const quint64 end64Offset = u64(locator.constData() + 8);
            // The Zip64 record's offset must lie inside the file, and ArchiveFile::read refuses a
            // record that would run past the end.
            if (end64Offset < quint64(file.size()) && file.read(qint64(end64Offset), Zip64EndRecordSize, &end64)
                && end64.startsWith("PK\x06\x06"))
                readings.prepend({u64(end64.constData() + 32), u64(end64.constData() + 48)});
        }
        for (const auto& [entries, directoryOffset] : readings) {
            // A reading whose count differs from the library's cannot hold its names, so it is
            // skipped without being read.
            if (libraryNames && entries != quint64(libraryNames->size()))
                continue;
            if (auto names = readDirectory(file, directoryOffset, entries, libraryNames))
                return names;
        }
    }
    return std::nullopt;
}

} // namespace

QString RawEntryName::shownName() const
{
    const auto decoded = [](const QByteArray& bytes) -> std::optional<QString> {
        // A stateless decoder that reports any invalid sequence, so bytes that are not UTF-8 fall
        // back rather than show replacement characters.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            return std::nullopt;
        return text;
    };
    // A Unicode path holding a NUL, or one that is not valid UTF-8, is passed over for the header.
    if (unicodePath && !unicodePath->contains('\0'))
        if (const auto name = decoded(*unicodePath))
            return *name;
    QByteArray bytes = header;
    bytes.replace('\0', ' ');
    // Latin-1 maps each byte to one character, so a header that is not UTF-8 still shows every
    // byte.
    return decoded(bytes).value_or(QString::fromLatin1(bytes));
}

std::optional<QList<RawEntryName>> readRawEntryNames(const QString& path, const QList<QByteArray>& libraryNames)
{
    // Every reading must match the library's names to count.
    return findDirectory(path, &libraryNames);
}

std::optional<QList<RawEntryName>> readRawDirectory(const QString& path)
{
    // Without names, the first reading of an end record whose directory reads whole is taken.
    return findDirectory(path, nullptr);
}

} // namespace talvex::CodeModule
