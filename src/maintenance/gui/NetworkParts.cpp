#include "maintenance/gui/NetworkParts.h"
#include "base/FileErrors.h"
#include "gui/AppContext.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex {

namespace {

const NetworkParts* g_handedOver = nullptr;
const NetworkParts* g_loaded = nullptr;
QString g_fileName;
NetworkLibraryIdentity g_expected;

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

// Whether the open file is the library this program was built with: its
// size first, then the SHA-256 of every byte.
bool isOurLibrary(QFile& file)
{
    if (g_expected.sha256.isEmpty() || file.size() != g_expected.size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return file.pos() == g_expected.size && hash.result().toHex() == g_expected.sha256.toLower();
}

// Why a file that is there is no file to load: what it is instead. Empty for
// a regular file.
QString notAFileReason(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QStringLiteral("اين نام يک پوشه است، نه فايل");
    if (S_ISFIFO(mode))
        return QStringLiteral("اين نام يک لوله (FIFO) است، نه فايل");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("اين نام يک دستگاه است، نه فايل");
    if (S_ISSOCK(mode))
        return QStringLiteral("اين نام يک سوکت است، نه فايل");
    return QStringLiteral("اين نام فايل عادي نيست");
}

// Opens the library for reading without ever waiting: a FIFO or a device in
// its place is opened without blocking and refused by what it is before a
// byte is read. The reason in Persian when it cannot be had; "not found"
// only when nothing is there (a link to nothing included).
bool openLibrary(const QString& path, QFile* file, QString* reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        *reason = error == ENOENT || error == ENOTDIR ? QStringLiteral("فايل پيدا نشد") : systemErrorText(error);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *reason = systemErrorText(errno);
        ::close(fd);
        return false;
    }
    if (const QString what = notAFileReason(info.st_mode); !what.isEmpty()) {
        *reason = what;
        ::close(fd);
        return false;
    }
    // A regular file: reads go on as usual.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *reason = fileErrorText(*file);
        ::close(fd);
        return false;
    }
    return true;
}

const NetworkParts* loadParts(QString* reason)
{
    // By its full path in the program's own folder, never a search: no other
    // folder may put its library in this one's place.
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(libraryFileName());
    const QString shownPath = leftToRight(QDir::toNativeSeparators(path));
    QFile file;
    if (QString why; !openLibrary(path, &file, &why)) {
        *reason = why + QStringLiteral(": ") + shownPath;
        return nullptr;
    }
    // A library cut short, changed or from another build is never mapped: a
    // cut one would fault as soon as a missing page were touched, and one of
    // another build would read our objects with another layout.
    if (!isOurLibrary(file)) {
        *reason = QStringLiteral("فايل ناقص، تغيير يافته يا از نسخه ديگري از برنامه است: ") + shownPath;
        return nullptr;
    }
    // Loaded through the file just checked, so a file put in its place since
    // is not the one mapped. It stays loaded for the rest of the run: its
    // windows and reads live on.
    const QByteArray checked = "/proc/self/fd/" + QByteArray::number(file.handle());
    void* library = dlopen(checked.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *reason = leftToRight(QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    const auto entry = reinterpret_cast<NetworkPartsEntryFn>(dlsym(library, kNetworkPartsEntry));
    if (!entry) {
        *reason = leftToRight(QString::fromLocal8Bit(dlerror()));
        return nullptr;
    }
    const NetworkParts* parts = entry();
    if (!parts)
        *reason = shownPath;
    return parts;
}

} // namespace

NetworkHost networkHost(AppContext& ctx)
{
    return {ctx.folder.root(), &ctx.prompts, [&ctx] { ctx.endProgram(); }};
}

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

void expectNetworkLibrary(const NetworkLibraryIdentity& identity)
{
    g_expected = identity;
}

void setNetworkLibraryFileName(const QString& fileName)
{
    g_fileName = fileName;
}

} // namespace talvex
