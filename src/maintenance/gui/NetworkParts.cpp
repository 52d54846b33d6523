#include "maintenance/gui/NetworkParts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace talvex {

namespace {

const NetworkParts* g_handedOver = nullptr;
const NetworkParts* g_loaded = nullptr;
QString g_fileName;

QString libraryFileName()
{
    return g_fileName.isEmpty() ? QStringLiteral(TALVEX_NETWORK_FILE_NAME) : g_fileName;
}

// A path or a loader's message reads left to right inside the Persian
// sentence: isolated, its slashes and words keep their order.
QString leftToRight(const QString& text)
{
    return QStringLiteral("\u2066") + text + QStringLiteral("\u2069");
}

const NetworkParts* loadParts(QString* reason)
{
    // By its full path in the program's own folder, never a search: no other
    // folder may put its library in this one's place.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(libraryFileName());
    if (!QFileInfo(path).isFile()) {
        *reason = QStringLiteral("فايل پيدا نشد: ") + leftToRight(QDir::toNativeSeparators(path));
        return nullptr;
    }
    // The library stays loaded for the rest of the run: its windows and reads
    // live on.
    QLibrary library(path);
    if (!library.load()) {
        *reason = leftToRight(library.errorString());
        return nullptr;
    }
    const auto entry = reinterpret_cast<NetworkPartsEntryFn>(library.resolve(kNetworkPartsEntry));
    if (!entry) {
        *reason = leftToRight(library.errorString());
        return nullptr;
    }
    const NetworkParts* parts = entry();
    if (!parts)
        *reason = leftToRight(QDir::toNativeSeparators(path));
    return parts;
}

} // namespace

const NetworkParts* networkParts(QString* why)
{
    if (g_handedOver)
        return g_handedOver;
    if (!g_loaded) {
        // A failure is not kept: the next question tries again.
        QString reason;
        g_loaded = loadParts(&reason);
        if (!g_loaded) {
            if (why)
                *why = QStringLiteral("بخش بروزرساني نرم افزار بار نشد: ") + reason;
            return nullptr;
        }
    }
    return g_loaded;
}

void useNetworkParts(const NetworkParts* parts)
{
    g_handedOver = parts;
}

bool partsSayConnected()
{
    const NetworkParts* parts = networkParts();
    return parts && parts->isInternetConnected();
}

void setNetworkLibraryFileName(const QString& fileName)
{
    g_fileName = fileName;
}

} // namespace talvex
