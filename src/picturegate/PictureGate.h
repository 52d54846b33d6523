// The one gate every picture from outside passes before a pixel buffer is
// made for it: a file, bytes handed over by a host or a database field, the
// clipboard, the clinic logo. A picture passes when its declared size is at
// most kMaxPixels and its bytes hold the whole of it (WholePicture.h); only
// then is it decoded, and what comes out has exactly the declared size.
// Anything else (no picture, a format not known here, a cut-off or lying
// file) gives the null image.
//
// The image-box library and the program both link this small library; it
// links Qt's core and GUI parts and zlib, loads libjpeg when it first checks
// a JPEG, and has nothing of the program.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

class QMimeData;

namespace picturegate {

// 24 million pixels: a 6000 × 4000 camera picture; any real logo or scanned
// photo fits.
inline constexpr qint64 kMaxPixels = 24'000'000;

// The largest file read: the largest picture as plain 32-bit rows, with room
// for headers.
inline constexpr qint64 kMaxFileBytes = 4 * kMaxPixels + (1 << 20);

// Whether a JPEG's orientation mark is followed (the picture turned as the
// camera was held) or the picture taken as stored.
enum class Orientation { AsStored, FollowMark };

// The whole picture in bytes of a BMP, JPEG, GIF, PNG, ICO or CUR file.
QImage wholePicture(const QByteArray& bytes, Orientation orientation = Orientation::AsStored);

// The same for the file at path; a missing or unreadable file, or one
// larger than kMaxFileBytes, gives the null image.
QImage wholePictureFile(const QString& path, Orientation orientation = Orientation::AsStored);

// The picture formats data offers as raw file bytes, in the order they are
// tried: PNG, BMP, GIF, JPEG and icons first, then any other image type.
QStringList pictureFormatsOffered(const QMimeData* data);

// The first whole picture among those raw bytes; never the picture Qt
// decodes itself for the clipboard (QClipboard::image()), which runs before
// any check could.
QImage wholePictureOffered(const QMimeData* data);

} // namespace picturegate
