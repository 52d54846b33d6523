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

    bool holdsNul() const { return header.contains('\0') || (unicodePath && unicodePath->contains('\0')); }
};

// Reads the entry names of the archive's central directory straight from the
// file, independently of the ZIP library (which turns a NUL inside a name
// into a blank), and returns them when they are the names the library read
// (`libraryNames`, as it gives them raw). Nothing when the file reads
// otherwise: the archive then has no single reading.
std::optional<QList<RawEntryName>> readRawEntryNames(const QString& path, const QList<QByteArray>& libraryNames);

} // namespace talvex::CodeModule
