#pragma once
#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace talvex {

// The number a version text begins with: blanks, tabs and line feeds are
// skipped wherever they stand, then digits with at most one decimal point
// are read up to the first character that cannot continue them ("2 12" reads
// 212, "212" CR LF reads 212, "2.12" reads 2.12); a UTF-8 byte-order mark
// before it is passed over. Nothing when the text does not begin with a
// number (an empty text, a web page).
std::optional<double> versionNumber(const QByteArray& text);

// The running version as the comparison number: major and minor written
// together as digits (2.11 gives 211, 2.9 gives 29, 3.0 gives 30).
qint64 runningVersionNumber(int major, int minor);
// The running version of this build.
qint64 runningVersionNumber();

} // namespace talvex
