#include "app/gui/PixoletHost.h"
#include "pixolet/PixoletEntry.h"

#include <QLibrary>
#include <QVariantMap>
#include <QWidget>

namespace talvex {

QWidget* createPixolet(QWidget* parent, const QString& name, const QString& folder)
{
    // The library stays loaded for the rest of the run: its controls live on.
    QLibrary library(folder + QStringLiteral("/pixolet"));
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
