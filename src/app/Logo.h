#pragma once
#include "base/Result.h"

#include <QImage>
#include <QString>

namespace talvex {

// Reads a picture file, recognising its format from the content (the logo file
// keeps the name talvex.jpg whatever it holds). A null image when unreadable.
QImage readPicture(const QString& path);

// Writes the logo as a bitmap to target (a temporary file renamed into place).
Result storeLogo(const QImage& picture, const QString& target);

} // namespace talvex
