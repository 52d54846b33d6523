#pragma once
#include <QString>

namespace talvex {

// The release this program is. The version line of the main window and the
// update check both take it from here.
// The numbers come from the project version in the top CMakeLists.txt.
inline constexpr int kVersionMajor = TALVEX_VERSION_MAJOR;
inline constexpr int kVersionMinor = TALVEX_VERSION_MINOR;

// "2.11": major and minor as plain decimal numbers joined by a dot.
inline QString versionText()
{
    return QString::number(kVersionMajor) + u'.' + QString::number(kVersionMinor);
}

} // namespace talvex
