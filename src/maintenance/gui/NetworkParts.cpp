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

const NetworkParts* loadParts(QString* reason)
{
    // By its full path in the program's own folder, never a search: no other
    // folder may put its library in this one's place.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(libraryFileName());
    if (!QFileInfo(path).isFile()) {
        *reason = QStringLiteral("فايل پيدا نشد: ") + QDir::toNativeSeparators(path);
        return nullptr;
    }
    // The library stays loaded for the rest of the run: its windows and reads
    // live on.
    QLibrary library(path);
    if (!library.load()) {
        *reason = library.errorString();
        return nullptr;
    }
    const auto entry = reinterpret_cast<NetworkPartsEntryFn>(library.resolve(kNetworkPartsEntry));
    if (!entry) {
        *reason = library.errorString();
        return nullptr;
    }
    const NetworkParts* parts = entry();
    if (!parts)
        *reason = QDir::toNativeSeparators(path);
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
