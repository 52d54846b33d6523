#pragma once
#include "base/Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace talvex {

// One part of an Office Open XML package (.docx, .xlsx): its name inside the
// archive ("word/document.xml") and its bytes.
struct PackagePart {
    QString name;
    QByteArray data;
    // Parts that are already compressed (PNG pictures) are stored as they are.
    bool deflate = true;
};

// The ZIP archive of a package, built in memory: the parts in the given order
// (the content types first, as readers expect), each with one fixed date, so
// the same parts always give the same bytes. A failure gives libzip's reason.
Expected<QByteArray> buildPackage(const std::vector<PackagePart>& parts);

// Writes a whole file through a temporary name beside it that is renamed
// into place once complete: a failure leaves no partial file and any
// earlier file unchanged.
Result writeFileAtomically(const QString& path, const QByteArray& bytes);

} // namespace talvex
