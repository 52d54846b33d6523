#pragma once
#include "base/Database.h"
#include "base/Result.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace talvex {

// The data folder: $TALVEX_HOME when set, else the user's application data
// folder. It holds the four databases, the skins, the logo and the backups.
class DataFolder {
public:
    explicit DataFolder(QString root);
    static QString defaultRoot();

    QString root() const { return m_root; }
    QString path(const QString& relative) const;

    // A first start (a folder that holds none of the four databases) lays the
    // four databases out all or nothing: they are made in a hidden staging
    // folder, which is marked complete, and only then moved into place. A
    // start that finds a complete layout of ours not yet moved (and no
    // subject in the folder) finishes it; an incomplete one is dropped and
    // made again. Afterwards only harmless extras that are missing (skins,
    // the skin number, the host settings, the backup folder) are laid again;
    // a missing database of a folder in use is reported, never made anew, and
    // nothing is overwritten. Every start first removes the temporary files
    // an interrupted write of ours left behind (in the folder, and outside it
    // where the record of temporaries names them), and last makes what the
    // program owns in the folder the user's alone (makePrivate).
    Result prepare();

    bool isFirstStart() const;

    // The folder, Back/ and skin/ become 0700 and every file the program
    // owns there 0600 (the databases with their journals, hosts.ini, the
    // skins and skin.txt, the logo, the blank workbook, the backups in
    // Back/): permissions looser than that are narrowed, whoever set them.
    // Files the user put there keep theirs.
    void makePrivate() const;

    // Why nothing can be saved in the folder (a read-only disk, a refused
    // folder or database, a full disk), in Persian; empty when it can be
    // written. Reading stays possible either way.
    QString writeRefusal() const;

    // The hidden folder a first start lays the databases out in.
    static const QString LayoutFolder;
    // The record of temporary files being written outside the folder.
    static const QString TemporaryRecordFile;
    // The file a running copy of the program holds locked (DataFolderLock).
    static const QString LockFile;

private:
    void removeStaleTemporaries();
    Result finishLayout();
    Result layOutDatabases();
    Result seedExtras();
    QString m_root;
};

// The data folder held by one running copy of the program for the whole of
// its run. A second start while a copy runs would take the running copy's
// temporary files (a backup under way, a database being laid out) for what a
// killed run left and remove them; it finds the folder held and ends
// without touching it. The hold is a lock (flock) on an empty file of its
// own in the folder, which the system lets go of however the holder ends,
// killed or crashed too: nothing stale is left to block a later start.
class DataFolderLock {
public:
    enum class State {
        Held,            // this run holds the folder
        HeldElsewhere,   // another running copy of the program holds it
        // The folder takes no lock (a read-only disk without the lock file,
        // a file system without locks, something not a plain file at its
        // name): the run goes on without one, as it could on such a folder
        // before.
        Unavailable,
    };
    // Takes the lock of the folder at `root`, made first (0700) if missing.
    explicit DataFolderLock(const QString& root);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    State state() const { return m_state; }

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
};

// The temporary files a backup or restore is writing outside the data folder
// (a backup on a memory stick, say), which the start-up clean-up of the data
// folder cannot find by itself. A path is recorded in one small file in the
// data folder, replaced atomically, before its temporary file is made, and
// dropped once the file is in place or removed; a start after a kill removes
// each recorded file that still exists and has the form of ours, then the
// record. Each path is recorded with the disk its folder lay on: a stick
// taken out may leave its empty mount folder standing on another disk, and
// an entry waits until its folder is back on its own disk.
class TemporaryRecord {
public:
    explicit TemporaryRecord(QString recordFile);
    TemporaryRecord(const TemporaryRecord&) = delete;
    TemporaryRecord& operator=(const TemporaryRecord&) = delete;

    // Notes `path` (a temporary name of ours, the file not made yet). The
    // reason when the record could not be written: the disk refused it, or
    // a file of the record's name that is not a record of ours (a named
    // pipe, a folder, a link, someone's text, a file of another user's)
    // stands there, which is never touched.
    Result add(const QString& path);
    // Whether a file of the record's name that is not a record of ours
    // stands there (add() then fails whatever the disk).
    bool blockedByForeignFile() const;
    // Forgets `path`: its file was put in place, or never made.
    void drop(const QString& path);
    // Forgets `path` once its file is seen gone from the disk it was written
    // on; kept otherwise. A memory stick taken out in the middle of a copy
    // leaves the file on the stick, out of sight, and its empty mount folder
    // (or none) behind: the entry waits for the start that finds the stick
    // back in its place.
    void dropIfGone(const QString& path);

    // Whether the start-up clean-up finds a temporary file at `path` by its
    // name alone, without the record: it lies in the data folder (the one
    // holding the record), its skin folder or its backup folder.
    bool sweptByName(const QString& path) const;

    // At start: removes what a killed run left of the recorded temporaries,
    // then the record. A file of that name that is not a record of ours is
    // left alone (and never opened in a way that could wait on it); a record
    // of ours grown past its size limit is started afresh.
    static void clearLeftovers(const QString& recordFile);

    struct Entry {
        QString path;
        // The device (st_dev) its folder lay on when it was recorded; none
        // for an entry of a record written before devices were noted.
        std::optional<quint64> device;
    };

private:
    Result write() const;
    QString m_file;
    QList<Entry> m_entries;
};

// The four databases of the data folder, opened once.
struct Databases {
    std::unique_ptr<Database> main;
    std::unique_ptr<Database> settings;
    std::unique_ptr<Database> norms;
    std::unique_ptr<Database> buffer;

    // Opens the four files; the error names the first file that failed.
    Result openAll(const DataFolder& folder);
    void closeAll();
    // Closes the four connections and leaves them closed, so that the files
    // can be copied with nothing open on them; the stores on them stay valid
    // objects whose queries fail from then on.
    void closeConnections();
};

// Every temporary file this program writes into the data folder (or any
// other folder) is named "." + the name of the file it is to become + "." +
// six random letters or digits + ".talvex-tmp": hidden, beside its target,
// and told apart from any file of the user's by that whole form. A start
// removes whatever such a file a killed write left in the data folder, its
// skin folder and its backup folder, with the journal SQLite kept beside it,
// and the ones written elsewhere that the TemporaryRecord names; no other
// file.
inline const QString TemporarySuffix = QStringLiteral(".talvex-tmp");
// The name as a QTemporaryFile template: "XXXXXX" stands for the random part.
QString temporaryFileTemplate(const QString& target);
// The name with a random part filled in, for a file another library makes
// (SQLite); one that exists is never reused.
QString temporaryFilePath(const QString& target);
// Whether a file name (no folder) has the form of one of ours, journals of
// SQLite beside it included.
bool isTemporaryFileName(const QString& name);

// Makes a rename inside `folder` survive a power cut; a file system that
// cannot sync a folder loses nothing by the attempt.
void syncFolder(const QString& folder);

// Writes `bytes` as the file `target`: private (0600) from the moment it is
// made, under a temporary name of ours, on the disk before it takes the
// name, and the rename synced. The reason in Persian when it failed; the
// temporary file is then gone and the earlier file as it was.
Result writeFileDurably(const QString& target, const QByteArray& bytes);

// Item text placeholder laid into a new main database.
QString placeholderItemText(int item);

} // namespace talvex
