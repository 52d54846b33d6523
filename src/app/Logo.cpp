#include "app/Logo.h"

#include "picturegate/PictureGate.h"

#include <QImageWriter>
#include <QSaveFile>

namespace talvex {

QImage readPicture(const QString& path)
{
    return picturegate::wholePictureFile(path, picturegate::Orientation::FollowMark);
}

QImage boundedLogo(const QImage& picture)
{
    if (picture.width() <= kLogoLongestSide && picture.height() <= kLogoLongestSide)
        return picture;
    return picture.scaled(kLogoLongestSide, kLogoLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

Result storeLogo(const QImage& picture, const QString& target)
{
    if (picture.isNull())
        return failure(QStringLiteral("no picture"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(boundedLogo(picture))) {
        file.cancelWriting();
        return failure(writer.errorString());
    }
    if (!file.commit())
        return failure(file.errorString());
    return Result::success();
}

} // namespace talvex
