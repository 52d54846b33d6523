// The library's four entry points: registering the control class in a
// registry file, handing out its factory, and telling the host whether the
// library may be unloaded.
#include "PixoletEntry.h"
#include "Pixolet.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <dlfcn.h>

namespace {

const QString kProgId = QStringLiteral(PIXOLET_PROGID);
const QString kClassId = QStringLiteral(PIXOLET_CLSID);
const QString kTypeLib = QStringLiteral(PIXOLET_TYPELIB_GUID);
const QString kDefaultInterface = QStringLiteral(PIXOLET_IID_DEFAULT);
const QString kEventInterface = QStringLiteral(PIXOLET_IID_EVENTS);

// Returns null unless the running application is a QApplication, since widgets cannot be made
// under a plain QCoreApplication or with none. The parent is taken to be a QWidget* or null; with
// a parent, Qt's parent ownership deletes the control along with it.
void* createInstance(void* parent)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QWidget* control = new Pixolet(static_cast<QWidget*>(parent));
    return control;
}

// The one factory of the library. DllGetClassObject hands out its address, so it must outlive
// every caller.
const PixoletClassFactory kFactory = {PIXOLET_CLSID, PIXOLET_PROGID, &createInstance};

// A nonempty environment variable wins. Otherwise the file goes in the generic configuration
// folder. An empty result means there is nowhere to write, and both callers return PIXOLET_E_FAIL.
QString registryPath()
{
    const QString chosen = qEnvironmentVariable("PIXOLET_REGISTRY");
    if (!chosen.isEmpty())
        return chosen;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return {};
    return config + QStringLiteral("/prjPixolet/registry.ini");
}

// The file this library was loaded from.
QString libraryPath()
{
    Dl_info info{};
    // dladdr on a function of this library finds the shared object that holds it, so the path is
    // the library's own, not the host executable's.
    if (dladdr(reinterpret_cast<void*>(&DllGetClassObject), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

// Every group the class's entry consists of.
QStringList entryGroups()
{
    // Both registering and unregistering remove exactly these groups. A group written in
    // DllRegisterServer but missing here would survive unregistering.
    return {kProgId, QStringLiteral("CLSID/") + kClassId, QStringLiteral("Interface/") + kDefaultInterface,
            QStringLiteral("Interface/") + kEventInterface, QStringLiteral("TypeLib/") + kTypeLib};
}

// sync writes the file, and the status afterwards reports a failed write, for example a read-only
// file, as PIXOLET_E_REGISTRY.
int saved(QSettings& registry)
{
    registry.sync();
    return registry.status() == QSettings::NoError ? PIXOLET_S_OK : PIXOLET_E_REGISTRY;
}

} // namespace

extern "C" {

int DllRegisterServer(void)
{
    const QString path = registryPath();
    const QString library = libraryPath();
    if (path.isEmpty() || library.isEmpty())
        return PIXOLET_E_FAIL;
    // mkpath also succeeds when the folder already exists. Failing to make it ends the call before
    // the file is opened.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return PIXOLET_E_REGISTRY;
    QSettings registry(path, QSettings::IniFormat);
    if (registry.status() != QSettings::NoError)
        return PIXOLET_E_REGISTRY;
    // The class's old groups are removed before writing, so keys from an earlier registration that
    // are no longer written do not linger, and registering twice leaves the same entry.
    for (const QString& group : entryGroups())
        registry.remove(group);

    registry.beginGroup(kProgId);
    registry.setValue(QStringLiteral("Name"), QStringLiteral("Pixolet"));
    registry.setValue(QStringLiteral("CLSID"), kClassId);
    registry.endGroup();

    registry.beginGroup(QStringLiteral("CLSID/") + kClassId);
    registry.setValue(QStringLiteral("Name"), QStringLiteral("Pixolet"));
    registry.setValue(QStringLiteral("ProgID"), kProgId);
    registry.setValue(QStringLiteral("Control"), true);
    registry.setValue(QStringLiteral("InprocServer"), library);
    registry.setValue(QStringLiteral("TypeLib"), kTypeLib);
    registry.endGroup();

    // The default and event interfaces get one group each, named after their interface GUIDs, and
    // both point back at the type library.
    for (const auto& [iid, name] : {std::pair{kDefaultInterface, QStringLiteral("_Pixolet")},
                                    std::pair{kEventInterface, QStringLiteral("__Pixolet")}}) {
        registry.beginGroup(QStringLiteral("Interface/") + iid);
        registry.setValue(QStringLiteral("Name"), name);
        registry.setValue(QStringLiteral("TypeLib"), kTypeLib);
        registry.endGroup();
    }

    registry.beginGroup(QStringLiteral("TypeLib/") + kTypeLib);
    registry.setValue(QStringLiteral("Name"), QStringLiteral(PIXOLET_TYPELIB_NAME));
    registry.setValue(QStringLiteral("Version"), QStringLiteral("1.0"));
    registry.setValue(QStringLiteral("Path"), library);
    registry.endGroup();
    return saved(registry);
}

int DllUnregisterServer(void)
{
    const QString path = registryPath();
    if (path.isEmpty())
        return PIXOLET_E_FAIL;
    // A missing file means nothing is registered, which counts as success, and no file is opened.
    if (!QFileInfo::exists(path))
        return PIXOLET_S_OK;
    QSettings registry(path, QSettings::IniFormat);
    if (registry.status() != QSettings::NoError)
        return PIXOLET_E_REGISTRY;
    for (const QString& group : entryGroups())
        registry.remove(group);
    return saved(registry);
}

int DllGetClassObject(const char* classId, const PixoletClassFactory** factory)
{
    if (!factory)
        return PIXOLET_E_POINTER;
    *factory = nullptr;
    // *factory is already null here, so every refusal from this point on leaves the caller a null
    // factory.
    if (!classId)
        return PIXOLET_E_CLASSNOTAVAILABLE;
    // The GUID exactly, in either case, with both braces or neither; a
    // parser that stops at the first GUID it sees would take trailing or
    // unbalanced text too.
    const QString id = QString::fromUtf8(classId);
    // kClassId is braced, so mid(1, size - 2) drops its first and last characters: "{ABC}" has
    // size 5, and mid(1, 3) gives "ABC". A caller's id must equal one of the two whole strings.
    const bool byGuid = id.compare(kClassId, Qt::CaseInsensitive) == 0 ||
                        id.compare(QStringView(kClassId).mid(1, kClassId.size() - 2), Qt::CaseInsensitive) == 0;
    const bool byName = id.compare(kProgId, Qt::CaseInsensitive) == 0;
    if (!byGuid && !byName)
        return PIXOLET_E_CLASSNOTAVAILABLE;
    *factory = &kFactory;
    return PIXOLET_S_OK;
}

int DllCanUnloadNow(void)
{
    // The count rises in the Pixolet constructor and falls in its destructor.
    return Pixolet::liveInstances() == 0 ? PIXOLET_S_OK : PIXOLET_S_FALSE;
}

} // extern "C"
