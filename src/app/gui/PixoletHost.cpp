#include "app/gui/PixoletHost.h"
#include "pixolet/PixoletEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QVariantMap>
#include <QWidget>

namespace talvex {

QString pixoletLibraryPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral(PIXOLET_FILE_NAME));
}

QWidget* createPixolet(QWidget* parent, const QString& name, const QString& folder)
{
    // The library by its own file name: given a bare name, QLibrary tries
    // that name first, and in the build folder it names the folder of the
    // library's sources beside the program, on which QLibrary gives up.
    const QString path = pixoletLibraryPath(folder);
    if (!QFileInfo(path).isFile())
        return nullptr;
    // The library stays loaded for the rest of the run: its controls live on.
    QLibrary library(path);
    const auto getClassObject = reinterpret_cast<PixoletGetClassObjectFn>(library.resolve("DllGetClassObject"));
    if (!getClassObject)
        return nullptr;
    const PixoletClassFactory* factory = nullptr;
    if (getClassObject(PIXOLET_CLSID, &factory) != PIXOLET_S_OK || !factory || !factory->CreateInstance)
        return nullptr;
    auto* control = static_cast<QWidget*>(factory->CreateInstance(parent));
    if (!control)
        return nullptr;
    control->setObjectName(name);
    QMetaObject::invokeMethod(control, "readProperties", Q_ARG(QVariantMap, QVariantMap()));
    return control;
}

} // namespace talvex
