/*
 * Reads, bounds and stores the program's logo through the picture gate. readPicture decodes a file
 * within a square of kLogoLongestSide pixels, and boundedLogo shrinks an image already in memory
 * to that same square. storeLogo encodes the bounded image as a BMP in memory and writes it only
 * when the target does not already hold those bytes.
 */
#include "app/Logo.h"

#include "base/DataFolder.h"
#include "picturegate/PictureGate.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

namespace talvex {

namespace {

// A square bound limits the longer side whichever way the picture is turned.
constexpr QSize kLogoBounds(kLogoLongestSide, kLogoLongestSide);

// Whether the file at path holds exactly bytes (a read that fails counts as
// different).
bool holdsExactly(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    // Reading one byte past the expected size makes a file that grew after the size check compare
    // unequal.
    return file.read(bytes.size() + 1) == bytes;
}

} // namespace

QImage readPicture(const QString& path, QString* tooLarge)
{
    picturegate::Refusal why = picturegate::Refusal::None;
    QImage picture = picturegate::wholePictureFile(path, picturegate::Orientation::FollowMark, kLogoBounds, &why);
    if (tooLarge)
        *tooLarge = picturegate::refusalText(why);
    return picture;
}

QImage boundedLogo(const QImage& picture)
{
    return picturegate::reducedPicture(picture, kLogoBounds);
}

Result storeLogo(const QImage& picture, const QString& target)
{
    if (picture.isNull())
        return failure(QStringLiteral("تصويري براي ذخيره نيست"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QImageWriter writer(&buffer, "bmp");
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(boundedLogo(picture)))
        return failure(QStringLiteral("تصوير به صورت bitmap نوشته نشد"));
    buffer.close();
    // Identical bytes are not written again.
    if (holdsExactly(target, bytes))
        return Result::success();
    return writeFileDurably(target, bytes);
}

} // namespace talvex
