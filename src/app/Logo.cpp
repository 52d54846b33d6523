#include "app/Logo.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace talvex {

QImage readPicture(const QString& path)
{
    if (path.isEmpty() || !QFile::exists(path))
        return {};
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return reader.read();
}

Result storeLogo(const QImage& picture, const QString& target)
{
    if (picture.isNull())
        return Result::failure(QStringLiteral("no picture"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return Result::failure(file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(picture)) {
        file.cancelWriting();
        return Result::failure(writer.errorString());
    }
    if (!file.commit())
        return Result::failure(file.errorString());
    return Result::success();
}

} // namespace talvex
