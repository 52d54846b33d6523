/*
 * Makes writes fail for real on Linux, so that save tests meet true errno values. The barriers are
 * a full tmpfs, a read-only bind mount, or an immutable flag or owner-only permissions on a folder
 * or file. The disk barriers need a private mount namespace, entered once through
 * enterPrivateMounts, which sets the shared flag that the mount helpers check. A case raises its
 * barrier inside a BarrierDisk folder, compares the program's error with expectedError and the
 * database contents before and after, and then lowers the barrier.
 */
#include "WriteBarriers.h"

#include "base/Database.h"
#include "base/Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cerrno>

#include <fcntl.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::test {

namespace {
// Set only after the namespace is made and its mounts are made private; the mount helpers do
// nothing or fail without it.
bool g_privateMounts = false;

bool isRoot() { return ::geteuid() == 0; }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// chattr +i / -i: as root the one refusal permissions cannot give.
bool setUnchangeable(const QString& path, bool on)
{
    // Opened read only and non-blocking so that both files and folders can be opened to change
    // their flags.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

QString fillerPath(const QString& disk) { return disk + QStringLiteral("/.filler"); }
} // namespace

bool enterPrivateMounts()
{
    // unshare needs root, so a non-root run returns false and leaves the flag unset.
    if (!isRoot() || ::unshare(CLONE_NEWNS) != 0)
        return false;
    // Nothing mounted here is seen outside, nor undone by what happens there.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    g_privateMounts = true;
    return true;
}

bool havePrivateMounts() { return g_privateMounts; }

bool mountSmallDisk(const QString& at, qint64 bytes)
{
    if (!g_privateMounts)
        return false;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    // mode=0700 keeps the new disk to its owner; the mount hides whatever the folder held until it
    // is unmounted.
    return ::mount("tmpfs", encoded(at).constData(), "tmpfs", 0, options.constData()) == 0;
}

void unmountAll(const QString& at)
{
    if (!g_privateMounts)
        return;
    // Lazy unmounts repeat until one fails, which peels off each layer stacked at the folder, such
    // as a read-only bind over a tmpfs.
    while (::umount2(encoded(at).constData(), MNT_DETACH) == 0) {
    }
}

QString raise(Barrier barrier, const QString& target, const QString& disk)
{
    switch (barrier) {
    case Barrier::FullDisk: {
        if (disk.isEmpty() || !g_privateMounts)
            return QStringLiteral("a full disk needs a tmpfs of its own (root)");
        const int fd = ::open(encoded(fillerPath(disk)).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return QStringLiteral("no filler file");
        // Large blocks, then single bytes: not one byte is left.
        QByteArray block(65536, 'f');
        int error = 0;
        // The first pass stops at the first failed 64 KiB write, and single-byte writes then take
        // up any space smaller than a block. The errno of the last failure decides the result, and
        // only ENOSPC counts as full.
        for (qsizetype size : {qsizetype(65536), qsizetype(1)}) {
            for (;;) {
                if (::write(fd, block.constData(), size_t(size)) < 0) {
                    error = errno;
                    break;
                }
            }
        }
        ::close(fd);
        return error == ENOSPC ? QString() : QStringLiteral("the disk did not fill: %1").arg(error);
    }
    // The folder is first bound onto itself and the bind is then remounted read only: two calls,
    // because the kernel ignores the read-only flag on the first bind.
    case Barrier::ReadOnlyDisk:
        if (!g_privateMounts)
            return QStringLiteral("a read-only disk needs mounts of its own (root)");
        // A read-only bind mount over the folder: what is open stays open, as
        // when a disk turns read only under a running program.
        if (::mount(encoded(target).constData(), encoded(target).constData(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, encoded(target).constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return QStringLiteral("the bind mount failed: %1").arg(errno);
        return {};
    case Barrier::ProtectedFolder:
    case Barrier::ReadOnlyFile:
        // As root, permissions refuse nothing, so the immutable flag is used. Otherwise a folder
        // keeps only owner read and search, and a file keeps only owner read.
        if (isRoot())
            return setUnchangeable(target, true) ? QString() : QStringLiteral("chattr +i is not offered here");
        return QFile::setPermissions(target, barrier == Barrier::ProtectedFolder
                                                 ? QFile::ReadOwner | QFile::ExeOwner
                                                 : QFile::ReadOwner)
                   ? QString()
                   : QStringLiteral("chmod failed");
    }
    return QStringLiteral("unknown barrier");
}

void lower(Barrier barrier, const QString& target, const QString& disk)
{
    switch (barrier) {
    case Barrier::FullDisk:
        QFile::remove(fillerPath(disk));
        break;
    case Barrier::ReadOnlyDisk:
        if (g_privateMounts)
            ::umount2(encoded(target).constData(), MNT_DETACH);
        break;
    case Barrier::ProtectedFolder:
    case Barrier::ReadOnlyFile:
        // Mirrors raise: as root the flag is cleared, otherwise owner write is given back, with
        // group and other bits left cleared.
        if (isRoot())
            setUnchangeable(target, false);
        else
            QFile::setPermissions(target, barrier == Barrier::ProtectedFolder
                                              ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                              : QFile::ReadOwner | QFile::WriteOwner);
        break;
    }
}

int expectedError(Barrier barrier)
{
    switch (barrier) {
    case Barrier::FullDisk: return ENOSPC;
    case Barrier::ReadOnlyDisk: return EROFS;
    case Barrier::ProtectedFolder:
    // Root meets EPERM from the immutable flag and other users meet EACCES from permissions,
    // matching how raise set the barrier.
    case Barrier::ReadOnlyFile: return isRoot() ? EPERM : EACCES;
    }
    return 0;
}

bool holdsLatinLetters(const QString& text)
{
    for (const QChar c : text)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
            return true;
    return false;
}

BarrierDisk::BarrierDisk(Barrier barrier, qint64 bytes)
{
    // Only the disk barriers mount anything; the others keep m_ready true over a plain temporary
    // folder.
    if (barrier == Barrier::FullDisk || barrier == Barrier::ReadOnlyDisk)
        m_ready = m_mounted = mountSmallDisk(m_dir.path(), bytes);
}

BarrierDisk::~BarrierDisk()
{
    // The unmount runs in the destructor body, before m_dir is destroyed, so the mount is gone
    // before the folder is removed.
    if (m_mounted)
        unmountAll(m_dir.path());
}

const std::vector<BarrierCase>& saveBarriers()
{
    // The read-only disk appears twice, once with its connections reopened behind the barrier, and
    // the read-only file is tried only reopened.
    static const std::vector<BarrierCase> cases{{"full disk", Barrier::FullDisk, false},
                                                {"read-only disk", Barrier::ReadOnlyDisk, false},
                                                {"started on a read-only disk", Barrier::ReadOnlyDisk, true},
                                                {"write-protected folder", Barrier::ProtectedFolder, false},
                                                {"read-only file", Barrier::ReadOnlyFile, true}};
    return cases;
}

QStringList databaseContents(Database& db)
{
    QStringList out;
    QSqlQuery tables(db.db());
    // Tables are listed by name and rows by rowid, so two dumps of the same data compare equal
    // line by line; each row becomes its table name and cells joined by '|'.
    tables.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    QStringList names;
    while (tables.next())
        names << tables.value(0).toString();
    for (const QString& t : names) {
        QSqlQuery q(db.db());
        if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(schema::quoted(t))))
            out << QStringLiteral("unreadable %1").arg(t);
        while (q.next()) {
            QStringList cells{t};
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(u'|');
        }
    }
    return out;
}

void reopenDatabase(Database& db)
{
    // The same named connection is closed and opened again, so later queries run as they would
    // after a fresh start on that file.
    QSqlDatabase d = db.db();
    d.close();
    d.open();
}

} // namespace talvex::test
