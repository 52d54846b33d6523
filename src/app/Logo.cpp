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
        return failure(QStringLiteral("no picture"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.errorString());
    QImageWriter writer(&file, "bmp");
    if (!writer.write(picture)) {
        file.cancelWriting();
        return failure(writer.errorString());
    }
    if (!file.commit())
        return failure(file.errorString());
    return Result::success();
}

} // namespace talvex
