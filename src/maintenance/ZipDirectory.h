#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace talvex::CodeModule {

// One entry's name as the archive's central directory stores it, before any
// decoding: the header's bytes and, when present, the UTF-8 name of its
// Unicode path extra field (0x7075) whose check sum matches the header name.
struct RawEntryName {
    QByteArray header;
    std::optional<QByteArray> unicodePath;
    // What the same central header declares of the entry's data.
    quint16 method = 0;
    bool encrypted = false;
    bool sizesKnown = false;       // false where they are kept in a Zip64 field
    quint64 compressedSize = 0;
    quint64 size = 0;

    bool holdsNul() const { return header.contains('\0') || (unicodePath && unicodePath->contains('\0')); }
    // The name as shown where the ZIP library cannot give it: the Unicode
    // path when it is UTF-8 without a NUL, else the header's bytes with
    // blanks for NULs (as the library gives them).
    QString shownName() const;
};

// Reads the entry names of the archive's central directory straight from the
// file, independently of the ZIP library (which turns a NUL inside a name
// into a blank), and returns them when they are the names the library read
// (`libraryNames`, as it gives them raw). Nothing when the file reads
// otherwise: the archive then has no single reading.
std::optional<QList<RawEntryName>> readRawEntryNames(const QString& path, const QList<QByteArray>& libraryNames);

// The central directory's entries straight from the file, without the ZIP
// library: used to tell, in this program's own words, why an archive the
// library refused to open is refused. Nothing when no directory can be read.
std::optional<QList<RawEntryName>> readRawDirectory(const QString& path);

} // namespace talvex::CodeModule
