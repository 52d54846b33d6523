#pragma once
#include "base/Result.h"

#include <QImage>
#include <QString>

namespace talvex {

// The longest side, in pixels, of the logo the program keeps.
inline constexpr int kLogoLongestSide = 1000;

// Reads a picture file through the whole-picture gate, recognising its format
// from the content (the logo file keeps the name talvex.jpg whatever it
// holds), already bounded as boundedLogo bounds it: a camera JPEG is decoded
// at a reduced scale, never whole. A null image when it is no whole picture
// of a size the gate takes; tooLarge, when given, then gets what a person is
// told of a picture refused as too large (with the limit), or stays empty.
QImage readPicture(const QString& path, QString* tooLarge = nullptr);

// The picture as the logo is kept: scaled down, its aspect ratio kept, to at
// most kLogoLongestSide pixels on its longer side; a smaller one as it is.
QImage boundedLogo(const QImage& picture);

// Writes the logo, bounded as above, as a bitmap to target: a temporary file
// beside it, the owner's alone (0600) from the moment it is made, renamed
// into place. A target that already holds exactly these bytes is left as it
// is. The error is the reason in Persian (a full disk, a folder that cannot
// be written).
Result storeLogo(const QImage& picture, const QString& target);

} // namespace talvex
