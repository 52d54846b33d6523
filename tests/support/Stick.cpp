/*
 * Stands in for a removable stick in tests: with real mounts it mounts a small disk at work/disk
 * and bind-mounts it at mountFolder(), otherwise it links mountFolder() to m_shm's folder. putIn()
 * attaches the stick and takeOut() detaches it, leaving either no folder or, when the folder
 * stays, an empty one.
 */
#include "Stick.h"
#include "WriteBarriers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/mount.h>
#include <sys/stat.h>

namespace talvex::test {

namespace {
quint64 deviceOf(const QString& path)
{
    struct stat st {};
    // A failed stat gives 0, which the constructor treats as not ready.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_dev) : 0;
}
} // namespace

Stick::Stick(const QString& work, bool realMounts, bool folderStays)
    : m_work(work), m_real(realMounts), m_stays(folderStays)
{
    if (m_real) {
        m_disk = work + QStringLiteral("/disk");
        // 8 << 20 is 8 MiB.
        m_ready = QDir().mkpath(m_disk) && mountSmallDisk(m_disk, 8 << 20);
        m_mounted = m_ready;
    } else {
        m_disk = m_shm.path();
        // The stick must sit on another device than the work folder, as a real stick would.
        m_ready = m_shm.isValid() && deviceOf(m_disk) != deviceOf(work) && deviceOf(m_disk) != 0 &&
                  QDir().mkpath(work + QStringLiteral("/empty"));
    }
}

Stick::~Stick()
{
    if (m_real) {
        unmountAll(mountFolder());
        // The disk is unmounted only if mounting it succeeded.
        if (m_mounted)
            unmountAll(m_disk);
    }
}

bool Stick::putIn()
{
    const QString at = mountFolder();
    if (m_real)
        return QDir().mkpath(at) && ::mount(QFile::encodeName(m_disk).constData(), QFile::encodeName(at).constData(),
                                            nullptr, MS_BIND, nullptr) == 0;
    QFile::remove(at);
    return QDir().mkpath(m_work + QStringLiteral("/media")) && QFile::link(m_disk, at);
}

bool Stick::takeOut()
{
    const QString at = mountFolder();
    if (m_real) {
        unmountAll(at);
        return m_stays ? QFileInfo(at).isDir() : QDir().rmdir(at);
    }
    QFile::remove(at);
    // When the folder stays, the link is pointed at the empty folder instead.
    return !m_stays || QFile::link(m_work + QStringLiteral("/empty"), at);
}

} // namespace talvex::test
