/*
 * Saves a widget's picture as a PNG into the folder named by TALVEX_SHOT, creating it first;
 * without it, nothing happens.
 */
#include "AppFixture.h"

#include <QDir>
#include <QWidget>

namespace talvex::test {

bool saveShot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("TALVEX_SHOT");
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace talvex::test
