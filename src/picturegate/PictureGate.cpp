#include "PictureGate.h"
#include "WholePicture.h"
#include "PictureRows.h"
#include "RowDecoders.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>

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

// A JPEG decoded by libjpeg itself, at the smallest of its direct scales
// that still fills what the picture is used at (and brings one larger than
// the limit within it), turned as its mark asks while its rows are placed,
// the scans checked as they are decoded. A CMYK (or YCCK) one the same way,
// its rows made colours one at a time. One coded in several scans whose
// coefficients would take more than kMaxJpegCoefficientBytes is refused
// before any of them is held.
QImage jpegRead(const QByteArray& bytes, Orientation orientation, QSize within, Refusal* why)
{
    int components = 0;
    const QSize size = jpegFrameSize(bytes, qint64(1) << 40, &components);
    if (!size.isValid() || (components != 1 && components != 3 && components != 4))
        return {};
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPixels * kMaxJpegReduction * kMaxJpegReduction) {
        *why = Refusal::TooManyPixels;
        return {};
    }
    const QImageIOHandler::Transformations turn =
        orientation == Orientation::FollowMark ? jpegTransformation(bytes) : QImageIOHandler::TransformationNone;
    const auto scaled = [&size](int d) { return QSize((size.width() + d - 1) / d, (size.height() + d - 1) / d); };
    int denominator = 1;
    while (qint64(scaled(denominator).width()) * scaled(denominator).height() > kMaxPixels)
        denominator *= 2;
    if (within.isValid()) {
        // The size wanted, on the picture as stored.
        QSize wanted = (turn & QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
        if (wanted.width() > within.width() || wanted.height() > within.height())
            wanted = wanted.scaled(within, Qt::KeepAspectRatio);
        if (turn & QImageIOHandler::TransformationRotate90)
            wanted.transpose();
        for (int d = kMaxJpegReduction; d > denominator; d /= 2) {
            if (scaled(d).width() >= wanted.width() && scaled(d).height() >= wanted.height()) {
                denominator = d;
                break;
            }
        }
    }
    bool tooMuchMemory = false;
    const QImage picture =
        jpegPicture(bytes, size, denominator, kMaxJpegCoefficientBytes, turn, within, &tooMuchMemory);
    if (picture.isNull() && tooMuchMemory)
        *why = Refusal::TooMuchMemory;
    return picture;
}

// The picture from source, whichever kind it is; why gets the reason for a
// null image.
QImage gated(PictureSource& source, Orientation orientation, QSize within, Refusal* why)
{
    *why = Refusal::NotAPicture;
    if (source.size() > kMaxFileBytes) {
        *why = Refusal::FileTooLarge;
        return {};
    }
    const QByteArray head = source.bytesAt(0, 64);
    const Kind kind = kindOf(head);
    QImage picture;
    if (kind == Kind::Png) {
        picture = pngRows(source, within, kMaxPixels, why);
    } else if (kind == Kind::Gif) {
        picture = gifRows(source, within, kMaxPixels, why);
    } else if (BmpLayout l; kind == Kind::Bmp && bmpLayout(head, source.size(), l) && l.compression != 1 &&
                             l.compression != 2) {
        picture = bmpRows(source, within, kMaxPixels, why);
    } else if (kind != Kind::Unknown) {
        // Read whole: run-length BMPs, JPEGs and icons.
        if (source.size() > kMaxHeldFileBytes) {
            *why = Refusal::FileTooLarge;
            return {};
        }
        const QByteArray bytes = source.all();
        if (bytes.size() != source.size())
            return {};
        if (kind == Kind::Jpeg) {
            picture = jpegRead(bytes, orientation, within, why);
        } else if (kind == Kind::Bmp) {
            // Laid out here, every pixel the stream leaves out set to the
            // background, never by Qt's reader, which leaves them as the new
            // buffer held them.
            if (bmpWholeSize(bytes, kMaxPixels).isValid())
                picture = reducedPicture(runLengthBmp(bytes), within);
            else if (bmpWholeSize(bytes, qint64(1) << 40).isValid())
                *why = Refusal::TooManyPixels;
        } else {
            const QSize size = iconWholeSize(bytes, kMaxPixels);
            if (size.isValid())
                picture = reducedPicture(readChecked(bytes, "ico", size, orientation), within);
        }
    }
    if (!picture.isNull())
        *why = Refusal::None;
    return picture;
}

} // namespace

QString refusalText(Refusal why)
{
    switch (why) {
    case Refusal::TooManyPixels:
        return QStringLiteral("تصوير بزرگتر از حد مجاز است: حداكثر %1 ميليون پيكسل").arg(kMaxPixels / 1'000'000);
    case Refusal::FileTooLarge:
        return QStringLiteral("فايل تصوير بزرگتر از حد مجاز است: حداكثر %1 مگابايت").arg(kMaxFileBytes / 1'000'000);
    case Refusal::TooMuchMemory:
        return QStringLiteral("تصوير بزرگتر از حد مجاز است: اين JPEG براي باز شدن بيش از %1 مگابايت حافظه مي خواهد")
            .arg(kMaxJpegCoefficientBytes / 1'000'000);
    case Refusal::None:
    case Refusal::NotAPicture:
        break;
    }
    return {};
}

QImage wholePicture(const QByteArray& bytes, Orientation orientation, QSize within, Refusal* why)
{
    Refusal ignored;
    PictureSource source(bytes);
    return gated(source, orientation, within, why ? why : &ignored);
}

QImage wholePictureFile(const QString& path, Orientation orientation, QSize within, Refusal* why)
{
    Refusal ignored;
    if (!why)
        why = &ignored;
    *why = Refusal::NotAPicture;
    if (path.isEmpty())
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > kMaxFileBytes) {
        *why = Refusal::FileTooLarge;
        return {};
    }
    if (!file.isSequential()) {
        PictureSource source(file);
        return gated(source, orientation, within, why);
    }
    // A device that claims no size (a pipe) is read in steps, no further
    // than the limit: never a buffer of the limit's size up front, which
    // costs its whole size where the allocator fills new memory.
    constexpr qint64 kStep = 1 << 20;
    QByteArray bytes;
    for (;;) {
        const qint64 want = std::min(kStep, kMaxFileBytes + 1 - bytes.size());
        const qsizetype held = bytes.size();
        bytes.resize(held + qsizetype(want));
        const qint64 got = file.read(bytes.data() + held, want);
        bytes.resize(held + qsizetype(std::max<qint64>(got, 0)));
        if (got <= 0)
            break;
        if (bytes.size() > kMaxFileBytes) {
            *why = Refusal::FileTooLarge;
            return {};
        }
    }
    if (file.error() != QFileDevice::NoError)
        return {};
    PictureSource source(bytes);
    return gated(source, orientation, within, why);
}

QImage reducedPicture(const QImage& picture, QSize within, Qt::AspectRatioMode mode)
{
    if (picture.isNull() || !within.isValid() || within.isEmpty())
        return picture;
    if (picture.width() <= within.width() && picture.height() <= within.height())
        return picture;
    PictureRows rows(picture.size(), picture.format(), picture.colorTable(), QImageIOHandler::TransformationNone,
                     within, mode);
    for (int y = 0; y < picture.height(); ++y)
        rows.put(y, picture.constScanLine(y));
    return rows.finish();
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

QImage wholePictureOffered(const QMimeData* data, Orientation orientation, Refusal* why)
{
    Refusal worst = Refusal::NotAPicture;
    for (const QString& format : pictureFormatsOffered(data)) {
        Refusal refusal = Refusal::NotAPicture;
        const QImage picture = wholePicture(data->data(format), orientation, QSize(), &refusal);
        if (!picture.isNull()) {
            if (why)
                *why = Refusal::None;
            return picture;
        }
        if (refusal != Refusal::NotAPicture)
            worst = refusal;
    }
    if (why)
        *why = worst;
    return {};
}

} // namespace picturegate
