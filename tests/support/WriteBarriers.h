#pragma once
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace talvex {
class Database;
}

namespace talvex::test {

// The ways a disk, a folder or a file refuses writes, made real for a test:
// a disk with no free block (a small tmpfs, filled), a disk mounted read only
// (a read-only bind mount), a folder or a file that may not be written (made
// unchangeable with chattr +i as root, where permissions refuse nothing, or
// left to the owner's read permission otherwise).
enum class Barrier { FullDisk, ReadOnlyDisk, ProtectedFolder, ReadOnlyFile };

// Call first thing in main(), before any thread starts: as root, the test
// process gets a mount namespace of its own, so that its mounts vanish with it
// whatever way it ends. False where that is not allowed.
bool enterPrivateMounts();
// Whether the process has its private mounts (the disk barriers need them).
bool havePrivateMounts();

// Mounts an empty tmpfs of `bytes` at the existing folder `at`.
bool mountSmallDisk(const QString& at, qint64 bytes);
// Unmounts whatever the test mounted at `at` (all layers).
void unmountAll(const QString& at);

// Sets up one barrier over `target` (a folder for the disk and folder
// barriers, a file for ReadOnlyFile); `disk` is the folder a tmpfs was
// mounted at, for FullDisk. The reason it could not be set up, or empty.
QString raise(Barrier barrier, const QString& target, const QString& disk = {});
// Takes it down again (the filler file removed, the mount gone, the flag off).
void lower(Barrier barrier, const QString& target, const QString& disk = {});

// The errno a write meets behind the barrier, as the program should name it.
int expectedError(Barrier barrier);

// Whether a text shown to the user holds a Latin letter (English words of
// SQLite or Qt).
bool holdsLatinLetters(const QString& text);

// The folder a barrier's case works in: for the disk barriers a small disk
// of its own is mounted there, and unmounted when the folder goes; for the
// others it is a plain temporary folder. Declared before what is written in
// it, so that it goes last.
class BarrierDisk {
public:
    explicit BarrierDisk(Barrier barrier, qint64 bytes = 8 << 20);
    ~BarrierDisk();
    BarrierDisk(const BarrierDisk&) = delete;
    BarrierDisk& operator=(const BarrierDisk&) = delete;
    // False when the disk could not be mounted (that needs root).
    bool ready() const { return m_ready; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    bool m_ready = true;
};

// The barriers every save is tried behind, each a row of its own; `reopened`:
// the connections are opened again behind it, as a start there would.
struct BarrierCase {
    const char* name;
    Barrier barrier;
    bool reopened;
};
const std::vector<BarrierCase>& saveBarriers();

// Every row of every table of a database, as text: what "nothing lost"
// compares (a table that cannot be read says so).
QStringList databaseContents(Database& db);
// Opens the connection again.
void reopenDatabase(Database& db);

} // namespace talvex::test
