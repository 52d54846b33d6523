#include "PictureGate.h"
#include "WholePicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>

namespace picturegate {

namespace {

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
    return picture;
}

} // namespace

QImage wholePicture(const QByteArray& bytes, Orientation orientation)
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
            return runLengthBmp(bytes);
        return readChecked(bytes, "bmp", size, orientation);
    }
    case Kind::Jpeg: {
        const QSize size = jpegWholeSize(bytes, kMaxPixels);
        return size.isValid() ? readChecked(bytes, "jpeg", size, orientation) : QImage();
    }
    case Kind::Gif: {
        const QSize size = gifWholeSize(bytes, kMaxPixels);
        return size.isValid() ? readChecked(bytes, "gif", size, orientation) : QImage();
    }
    case Kind::Png: {
        const QSize size = pngWholeSize(bytes, kMaxPixels);
        return size.isValid() ? readChecked(bytes, "png", size, orientation) : QImage();
    }
    case Kind::Icon: {
        const QSize size = iconWholeSize(bytes, kMaxPixels);
        return size.isValid() ? readChecked(bytes, "ico", size, orientation) : QImage();
    }
    case Kind::Unknown:
        break;
    }
    return {};
}

QImage wholePictureFile(const QString& path, Orientation orientation)
{
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileBytes)
        return {};
    // A device that claims no size is read no further than the limit.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return {};
    return wholePicture(bytes, orientation);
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
