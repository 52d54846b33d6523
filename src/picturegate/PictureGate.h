// The one gate every picture from outside passes before a pixel buffer is
// made for it: a file, bytes handed over by a host or a database field, the
// clipboard, the clinic logo. A picture passes when its declared size, read
// from its header before anything is made for it, is at most kMaxPixels,
// and its bytes hold the whole of it (WholePicture.h for the formats read
// whole; the row decoders of RowDecoders.h refuse a picture whose data ends
// or breaks before its last row); what comes out has exactly the declared
// size. Anything else (no picture, a format not known here, a cut-off or
// lying file) gives the null image.
//
// The image-box library and the program both link this small library; it
// links Qt's core and GUI parts, zlib, libpng and giflib, loads libjpeg when
// it first checks a JPEG, and has nothing of the program.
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

// The largest file taken: the largest picture as plain 64-bit rows (a
// 16-bit PNG with alpha, stored uncompressed), with room for headers. PNG,
// GIF and plain BMP files are read a piece at a time as they are decoded.
inline constexpr qint64 kMaxFileBytes = 8 * kMaxPixels + (1 << 20);
// The largest file of the formats read whole before they are decoded (JPEG,
// run-length BMP, icons): the largest picture as plain 32-bit rows.
inline constexpr qint64 kMaxHeldFileBytes = 4 * kMaxPixels + (1 << 20);

// A JPEG larger than kMaxPixels is still taken when libjpeg can decode it
// at a half, a quarter or an eighth of its size within kMaxPixels.
inline constexpr int kMaxJpegReduction = 8;

// A JPEG coded in several scans (a progressive one, or a sequential one
// whose components come in scans of their own) makes libjpeg hold every
// coefficient of the whole picture while it decodes: two bytes a sample of
// every component at the full size, whatever the scale decoded. At most
// this much is held, counted from the header before decoding starts: a
// little more than a CMYK picture of twice the pixel limit (8000 × 6000)
// needs (384 MB), so that any JPEG up to 8000 × 6000 is taken whatever its
// coding and sampling (a 4:4:4 one holds 288 MB, a 4:2:0 one 144 MB);
// beyond that, a 4:2:0 one up to some 133 million pixels, a 4:4:4 one up
// to 66 million, a CMYK one up to 50 million, a grey one up to 200 million.
inline constexpr qint64 kMaxJpegCoefficientBytes = 400'000'000;

// Why a picture gave the null image.
enum class Refusal {
    None,
    NotAPicture,   // no picture, a format not known here, a cut-off or lying file
    TooManyPixels, // a whole picture, but more pixels than kMaxPixels
    FileTooLarge,  // a file of more than kMaxFileBytes
    TooMuchMemory, // a JPEG in several scans whose coefficients take more than kMaxJpegCoefficientBytes
};

// What a person is told, in Persian, of a picture refused as too large,
// with the limit; empty for any other refusal.
QString refusalText(Refusal why);

// Whether a JPEG's orientation mark is followed (the picture turned as the
// camera was held) or the picture taken as stored.
enum class Orientation { AsStored, FollowMark };

// The whole picture in bytes of a BMP, JPEG, GIF, PNG, ICO or CUR file.
// With `within` valid, a picture larger than that comes out reduced to fit
// inside it, its aspect kept (reducedPicture), and is never held at its full
// size: a JPEG is decoded at a half, a quarter or an eighth of its size
// directly, a PNG, GIF or BMP reduced row by row as it is decoded. At the
// full size, a JPEG turned by its orientation mark is turned as its rows
// are placed, never copied. A PNG of
// 16 bits a sample comes out at 8. Pixels of a paletted picture that index
// past its palette are black, so the picture written out again is a valid
// file.
// why, when given, gets the reason for a null image. A JPEG larger than
// the limit comes out at the largest of its reduced scales that fits it,
// unless it is coded in several scans and its coefficients take more than
// kMaxJpegCoefficientBytes. A file that could not hold the picture it
// claims is no picture, whatever size it claims, never too large.
QImage wholePicture(const QByteArray& bytes, Orientation orientation = Orientation::AsStored,
                    QSize within = QSize(), Refusal* why = nullptr);

// The same for the file at path; a missing or unreadable file, or one
// larger than kMaxFileBytes, gives the null image. A PNG, GIF or plain BMP
// is read a piece at a time as it is decoded, never whole; the others only
// as far as the file holds, never a buffer of the limit's size.
QImage wholePictureFile(const QString& path, Orientation orientation = Orientation::AsStored,
                        QSize within = QSize(), Refusal* why = nullptr);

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
// why gets the reason the last of them was refused, too large before any
// other.
QImage wholePictureOffered(const QMimeData* data, Orientation orientation = Orientation::AsStored,
                           Refusal* why = nullptr);

} // namespace picturegate
