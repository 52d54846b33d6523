#include "PictureGate.h"
#include "WholePicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QTransform>

#include <algorithm>
#include <vector>

namespace picturegate {

namespace {

// Every index a paletted picture's pixels can hold gets a colour: those
// past its palette black, as in a run-length picture. Qt's BMP reader keeps
// the short palette, and the file written from it again would index past
// its own palette, which strict readers refuse.
QImage withWholePalette(QImage picture)
{
    if (picture.isNull() || picture.depth() > 8)
        return picture;
    const int entries = 1 << picture.depth();
    if (picture.colorCount() >= entries)
        return picture;
    QList<QRgb> colours = picture.colorTable();
    colours.resize(entries, qRgb(0, 0, 0));
    picture.setColorTable(colours);
    return picture;
}

// Qt's reader for a picture the checks took, whose size is known. Whatever
// it gives that is not of that size is refused.
QImage readChecked(const QByteArray& bytes, const char* format, QSize size, Orientation orientation)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(orientation == Orientation::FollowMark);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return {};
    if (orientation == Orientation::FollowMark && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        size.transpose();
    if (picture.size() != size)
        return {};
    return withWholePalette(picture);
}

// The turn a JPEG's orientation mark asks for, as Qt's reader reads it
// (from the header alone, decoding nothing).
QImageIOHandler::Transformations jpegTransformation(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImageIOHandler::TransformationNone;
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    return reader.transformation();
}

// The picture turned and mirrored as the mark asks, in the order Qt's
// reader applies them.
QImage transformed(QImage picture, QImageIOHandler::Transformations turn)
{
    if (turn == QImageIOHandler::TransformationNone || picture.isNull())
        return picture;
    if (turn == QImageIOHandler::TransformationRotate270)
        return picture.transformed(QTransform().rotate(270));
    picture = std::move(picture).mirrored(turn & QImageIOHandler::TransformationMirror,
                                          turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

// A JPEG decoded by libjpeg itself, at the smallest of its direct scales
// that still fills what the picture is used at, the scans checked as they
// are decoded. One of other colours than grey and RGB (CMYK) goes to Qt's
// reader whole.
QImage jpegRead(const QByteArray& bytes, Orientation orientation, QSize within)
{
    int components = 0;
    const QSize size = jpegFrameSize(bytes, kMaxPixels, &components);
    if (!size.isValid())
        return {};
    if (components != 1 && components != 3) {
        if (!jpegWholeSize(bytes, kMaxPixels).isValid())
            return {};
        return reducedPicture(readChecked(bytes, "jpeg", size, orientation), within);
    }
    const QImageIOHandler::Transformations turn =
        orientation == Orientation::FollowMark ? jpegTransformation(bytes) : QImageIOHandler::TransformationNone;
    int denominator = 1;
    if (within.isValid()) {
        // The size wanted, on the picture as stored.
        QSize wanted = (turn & QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
        if (wanted.width() > within.width() || wanted.height() > within.height())
            wanted = wanted.scaled(within, Qt::KeepAspectRatio);
        if (turn & QImageIOHandler::TransformationRotate90)
            wanted.transpose();
        for (const int d : {8, 4, 2}) {
            if ((size.width() + d - 1) / d >= wanted.width() && (size.height() + d - 1) / d >= wanted.height()) {
                denominator = d;
                break;
            }
        }
    }
    return reducedPicture(transformed(jpegPicture(bytes, size, denominator, kMaxPixels), turn), within);
}

} // namespace

QImage wholePicture(const QByteArray& bytes, Orientation orientation, QSize within)
{
    if (bytes.size() > kMaxFileBytes)
        return {};
    switch (kindOf(bytes)) {
    case Kind::Bmp: {
        const QSize size = bmpWholeSize(bytes, kMaxPixels);
        if (!size.isValid())
            return {};
        // Run-length pictures are laid out here, every pixel the stream
        // leaves out set to the background, never by Qt's reader, which
        // leaves them as the new buffer held them.
        if (bmpIsRunLength(bytes))
            return reducedPicture(runLengthBmp(bytes), within);
        return reducedPicture(readChecked(bytes, "bmp", size, orientation), within);
    }
    case Kind::Jpeg:
        return jpegRead(bytes, orientation, within);
    case Kind::Gif: {
        const QSize size = gifWholeSize(bytes, kMaxPixels);
        return size.isValid() ? reducedPicture(readChecked(bytes, "gif", size, orientation), within) : QImage();
    }
    case Kind::Png: {
        const QSize size = pngWholeSize(bytes, kMaxPixels);
        if (!size.isValid())
            return {};
        // The bit depth, in the header the check has read.
        if (uchar(bytes[24]) == 16) {
            const QImage picture = png16Picture(bytes);
            return picture.size() == size ? reducedPicture(picture, within) : QImage();
        }
        return reducedPicture(readChecked(bytes, "png", size, orientation), within);
    }
    case Kind::Icon: {
        const QSize size = iconWholeSize(bytes, kMaxPixels);
        return size.isValid() ? reducedPicture(readChecked(bytes, "ico", size, orientation), within) : QImage();
    }
    case Kind::Unknown:
        break;
    }
    return {};
}

QImage wholePictureFile(const QString& path, Orientation orientation, QSize within)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    // What the file holds, read in steps: never a buffer of the limit's size
    // up front, which costs its whole size where the allocator fills new
    // memory. A device that claims no size is read no further than the
    // limit.
    constexpr qint64 kStep = 1 << 20;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(file.size(), kMaxFileBytes) + 1));
    for (;;) {
        const qint64 want = std::min(kStep, kMaxFileBytes + 1 - bytes.size());
        const qsizetype held = bytes.size();
        bytes.resize(held + qsizetype(want));
        const qint64 got = file.read(bytes.data() + held, want);
        bytes.resize(held + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
        if (bytes.size() > kMaxFileBytes)
            return {};
    }
    if (file.error() != QFileDevice::NoError)
        return {};
    return wholePicture(bytes, orientation, within);
}

QImage reducedPicture(const QImage& picture, QSize within, Qt::AspectRatioMode mode)
{
    if (picture.isNull() || !within.isValid() || within.isEmpty())
        return picture;
    const int width = picture.width();
    const int height = picture.height();
    if (width <= within.width() && height <= within.height())
        return picture;
    const QSize target =
        mode == Qt::IgnoreAspectRatio ? within : picture.size().scaled(within, Qt::KeepAspectRatio).expandedTo({1, 1});
    // Whole blocks of k × k pixels averaged into one, rows converted one at
    // a time, while the picture is still at least twice the size wanted.
    const int k = std::max(1, std::min(width / target.width(), height / target.height()));
    QImage reduced = picture;
    if (k >= 2) {
        const bool alpha = picture.hasAlphaChannel();
        const QImage::Format rowFormat = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        const int outWidth = (width + k - 1) / k;
        const int outHeight = (height + k - 1) / k;
        reduced = QImage(outWidth, outHeight, rowFormat);
        if (reduced.isNull())
            return {};
        std::vector<quint64> sums(size_t(outWidth) * 4);
        for (int oy = 0; oy < outHeight; ++oy) {
            std::fill(sums.begin(), sums.end(), 0);
            const int y0 = oy * k;
            const int rows = std::min(k, height - y0);
            for (int y = y0; y < y0 + rows; ++y) {
                const QImage line = picture.copy(0, y, width, 1).convertToFormat(rowFormat);
                if (line.isNull())
                    return {};
                const auto* px = reinterpret_cast<const QRgb*>(line.constScanLine(0));
                for (int x = 0; x < width; ++x) {
                    quint64* s = &sums[size_t(x / k) * 4];
                    s[0] += qRed(px[x]);
                    s[1] += qGreen(px[x]);
                    s[2] += qBlue(px[x]);
                    s[3] += alpha ? qAlpha(px[x]) : 255;
                }
            }
            auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(oy));
            for (int ox = 0; ox < outWidth; ++ox) {
                const quint64 count = quint64(rows) * quint64(std::min(k, width - ox * k));
                const quint64* s = &sums[size_t(ox) * 4];
                const auto mean = [count](quint64 sum) { return int((sum + count / 2) / count); };
                out[ox] = qRgba(mean(s[0]), mean(s[1]), mean(s[2]), mean(s[3]));
            }
        }
    }
    if (reduced.size() == target)
        return reduced;
    return reduced.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QStringList pictureFormatsOffered(const QMimeData* data)
{
    if (!data)
        return {};
    static const QStringList preferred = {
        QStringLiteral("image/png"),  QStringLiteral("image/bmp"),    QStringLiteral("image/x-bmp"),
        QStringLiteral("image/x-MS-bmp"), QStringLiteral("image/gif"), QStringLiteral("image/jpeg"),
        QStringLiteral("image/x-icon"), QStringLiteral("image/vnd.microsoft.icon")};
    const QStringList offered = data->formats();
    QStringList formats;
    for (const QString& format : preferred)
        if (offered.contains(format))
            formats.append(format);
    for (const QString& format : offered)
        if (format.startsWith(QLatin1String("image/")) && !formats.contains(format))
            formats.append(format);
    return formats;
}

QImage wholePictureOffered(const QMimeData* data)
{
    for (const QString& format : pictureFormatsOffered(data)) {
        const QImage picture = wholePicture(data->data(format));
        if (!picture.isNull())
            return picture;
    }
    return {};
}

} // namespace picturegate
