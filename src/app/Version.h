#pragma once
#include <QString>

namespace talvex {

// The release this program is. The version line of the main window and the
// update check both take it from here.
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 11;

// "2.11": major and minor as plain decimal numbers joined by a dot.
inline QString versionText()
{
    return QString::number(kVersionMajor) + u'.' + QString::number(kVersionMinor);
}

} // namespace talvex
