/*
 * Appends each non-empty line with CR LF, in array order; six empty lines give an empty string.
 */
#include "app/ClinicContacts.h"

namespace talvex {

QString ComposeClinicContacts(const std::array<QString, 6>& lines)
{
    QString block;
    for (const QString& line : lines) {
        if (!line.isEmpty())
            block += line + QStringLiteral("\r\n");
    }
    return block;
}

} // namespace talvex
