#pragma once
#include "base/Result.h"

#include <QString>
#include <QTime>
#include <functional>

namespace talvex {
class TemporaryRecord;
}

namespace talvex::backup {

// A copy passes the file through in chunks of this size: memory stays flat
// however large the database is, and the event loop gets a turn between two
// chunks. (Chunks of 4 KB cost two system calls per 4 KB and took over one
// and a half times as long as cp + sync on a 100 MB database; 64 KiB chunks
// copy it as fast as cp does.)
inline constexpr qint64 ChunkSize = 65536;

// Called between two steps of a long copy or check, so that the window keeps
// painting and its clock ticks; empty when nobody waits on the event loop.
using Yield = std::function<void()>;

// A Yield that hands control to the event loop on its first call and then at
// most every `intervalMs` milliseconds (calling it between any two chunks
// costs next to nothing).
Yield eventLoopYield(int intervalMs = 15);

// The clock as the backup window shows it: hour without a leading zero on
// the 24-hour clock, a point, two-digit minutes ("9.05").
QString clockText(const QTime& time);

// The file name the backup window proposes for a backup taken on `date`
// (solar, "1403.5.9") at `clock` ("9.05"). No folder.
QString proposedName(const QString& date, const QString& clock);

// Extension and file-dialog filter of backup files.
QString fileFilter();

// Why `path`, typed or chosen as a backup's name or as a restore's source,
// cannot be used, where that is plain before anything is asked: it names a
// folder (in the words every file box gives for one). Empty when it does not.
QString folderInsteadOfFile(const QString& path);

// Copies `source` to `destination` in chunks of ChunkSize, calling `yield`
// once per chunk. The chunks go to a temporary file in the destination's
// folder, which is flushed to the disk and then renamed over the destination
// in one step: a failed copy leaves no partial file and an earlier file of
// that name as it was. The error is a description for the user. With a
// `record`, the temporary file's path is recorded before the file is made and
// dropped once it is gone or in place, so that a start after a kill removes it;
// a path that cannot be recorded, where the start would not find the file by
// its name, stops the copy before anything is made.
Result CopyFileInChunks(const QString& source, const QString& destination, const Yield& yield = {},
                        TemporaryRecord* record = nullptr);

// How much of a restore candidate to look at.
enum class CheckDepth {
    Shape, // header, journal mode, tables, columns and nothing else in the schema
    Full,  // the same and SQLite's integrity check of every page
};

// Whether `path` is a main database this program can take back: an SQLite
// file in rollback-journal mode with no write-ahead log beside it, whole
// (Full), holding exactly the tables, columns and indexes of the main
// database and nothing else (a trigger or a view would run on the program's
// own writes). Opened read only; nothing is written beside it. `shownName`
// names the file in the reason (the file name of `path` when empty).
Result checkCandidate(const QString& path, CheckDepth depth, const QString& shownName = {});

// Takes `candidate` back as the main database `database`, whose connections
// must all be closed. Nothing changes before the candidate has passed: its
// shape is checked where it lies, it is copied to a temporary file beside the
// database and flushed, that copy is checked in full (what is checked is
// what is installed), and only then renamed over the database in one step.
// `yield` runs per chunk of the copy and while the check runs on a worker
// thread. `record` as for CopyFileInChunks.
Result restoreDatabase(const QString& candidate, const QString& database, const Yield& yield = {},
                       TemporaryRecord* record = nullptr);

// Whether the database file can be copied as it stands once the program's
// own connections are closed: no rollback journal or write-ahead log beside
// it (someone else is writing, or a write was cut off and not yet undone).
Result databaseAtRest(const QString& database);

} // namespace talvex::backup
