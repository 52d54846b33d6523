/*
 * Reads the number a version text begins with, and writes the running build's major and minor as
 * one number in the same digit form, so that the server's answer and this build can be compared.
 */
#include "maintenance/VersionNumber.h"
#include "base/Version.h"

namespace talvex {

std::optional<double> versionNumber(const QByteArray& text)
{
    QByteArray digits;
    bool point = false;
    int count = 0;
    // A file saved by a Windows editor may begin with a byte-order mark.
    const QByteArray body = text.startsWith("\xEF\xBB\xBF") ? text.mid(3) : text;
    for (const char c : body) {
        if (c == ' ' || c == '\t' || c == '\n')
            continue;
        if (c >= '0' && c <= '9') {
            digits += c;
            ++count;
        } else if (c == '.' && !point) {
            digits += c;
            point = true;
        } else {
            break;
        }
    }
    // At least one digit is needed: a text of blanks and a lone point gives nothing.
    if (count == 0)
        return std::nullopt;
    bool ok = false;
    const double v = digits.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

qint64 runningVersionNumber(int major, int minor)
{
    // The digits are set side by side, with no arithmetic: 2 and 11 give "211", which reads 211.
    return (QString::number(major) + QString::number(minor)).toLongLong();
}

qint64 runningVersionNumber()
{
    return runningVersionNumber(kVersionMajor, kVersionMinor);
}

} // namespace talvex
