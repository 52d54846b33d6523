#pragma once
#include <QString>
#include <QTemporaryDir>

namespace talvex::test {

// A memory stick whose file system stays the same while it is taken out and
// put back at one mount folder, which stands empty on the disk around it
// while the stick is out (as a desktop's automounter may leave it), or is
// removed meanwhile. Made with real mounts (a small disk bound onto the
// mount folder, as root in the test's own mount namespace; taken out as
// `umount -l` does it, so that a file open on it stays writable out of
// sight) or, without them, with the mount folder a link to a folder on
// another disk (the shared memory disk) while the stick is in and to an
// empty folder of the test's own disk while it is out: the folder's device
// changes the same way, and a file open on the stick stays writable too.
class Stick {
public:
    Stick(const QString& work, bool realMounts, bool folderStays);
    ~Stick();
    Stick(const Stick&) = delete;
    Stick& operator=(const Stick&) = delete;
    bool ready() const { return m_ready; }
    QString mountFolder() const { return m_work + QStringLiteral("/media/USB"); }

    bool putIn();
    bool takeOut();

private:
    QString m_work;
    bool m_real;
    bool m_stays;
    QTemporaryDir m_shm{QStringLiteral("/dev/shm/talvex-stick-XXXXXX")};
    QString m_disk;
    bool m_ready = false;
    bool m_mounted = false;
};

} // namespace talvex::test
