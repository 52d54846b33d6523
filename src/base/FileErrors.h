#pragma once
#include <QString>

class QFileDevice;

namespace talvex {

// Why a file could not be read or written, in Persian words a user can act
// on: the disk is full, it can only be read, the stick was taken out, the
// name is too long. The system's own texts for these are English, and a
// translated Qt says only "unknown error"; every box that reports a failed
// file (backup, restore, Word, PDF, import) says them in Persian.

// The reason for a system error number (errno) that has words of its own;
// empty for any other error.
QString diskErrorReason(int error);
// The reason for a failed file of Qt's, read from its error (Qt words it
// with the system's text for the error number) or else from `errorNumber`,
// errno as it stood right after the call that failed: a short write leaves
// Qt's error unset ("Unknown error") and only errno tells why. Empty when
// neither has words of its own.
QString diskErrorReason(const QFileDevice& file, int errorNumber = 0);

// The reason to show, always in Persian: the words of diskErrorReason where
// there are any, else a general sentence with the error's number.
QString systemErrorText(int error);
QString fileErrorText(const QFileDevice& file, int errorNumber = 0);

// Why nothing can be written to `path` (a file, or a folder to make one in)
// as the file system tells it now: the error number of a read-only disk, a
// refused file or folder (as root too: a file or folder made unchangeable),
// or a disk without a free block; 0 when none of these holds. For a writer
// whose own error does not say why (SQLite reports a journal it could not
// make as "unable to open database file").
int writeRefusal(const QString& path);

} // namespace talvex
