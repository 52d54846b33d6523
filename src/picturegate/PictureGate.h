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
// With `within` valid, a picture larger than that comes out reduced to fit
// inside it, its aspect kept (reducedPicture): a JPEG is then decoded at a
// half, a quarter or an eighth of its size directly, never whole. A PNG of
// 16 bits a sample comes out at 8. Pixels of a paletted picture that index
// past its palette are black, so the picture written out again is a valid
// file.
QImage wholePicture(const QByteArray& bytes, Orientation orientation = Orientation::AsStored,
                    QSize within = QSize());

// The same for the file at path; a missing or unreadable file, or one
// larger than kMaxFileBytes, gives the null image. Only what the file holds
// is read, never a buffer of the limit's size.
QImage wholePictureFile(const QString& path, Orientation orientation = Orientation::AsStored,
                        QSize within = QSize());

// picture reduced to fit inside `within`, its aspect kept (or to exactly
// that size with Qt::IgnoreAspectRatio), smoothly: averaged over whole blocks
// of pixels first, then scaled the rest of the way. One that fits already
// is given back as it is. Never makes a full-size copy of the picture, as
// QImage::scaled does for any format but 32-bit.
QImage reducedPicture(const QImage& picture, QSize within, Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

// The picture formats data offers as raw file bytes, in the order they are
// tried: PNG, BMP, GIF, JPEG and icons first, then any other image type.
QStringList pictureFormatsOffered(const QMimeData* data);

// The first whole picture among those raw bytes; never the picture Qt
// decodes itself for the clipboard (QClipboard::image()), which runs before
// any check could.
QImage wholePictureOffered(const QMimeData* data);

} // namespace picturegate
