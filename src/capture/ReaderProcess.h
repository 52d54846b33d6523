#pragma once
#include "capture/ReaderLimits.h"
#include "capture/ReaderProtocol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

namespace talvex::reader {

class DiskWatch;

// Bounds on one read of an outside file. Every read ends within deadlineMs
// of its start (the user's click), whatever it is doing.
struct Limits {
    qint64 addressSpaceBytes = 512LL * 1024 * 1024;
    int cpuSeconds = 4;
    int deadlineMs = 10000;
    // An .xls is converted by LibreOffice first: each of its processes may
    // use this much processor time, within the same deadline.
    int conversionCpuSeconds = 8;
    qint64 maxReplyBytes = 1024 * 1024;
    qint64 maxFileBytes = 64LL * 1024 * 1024;
    // What the read may keep on disk at once, in every file of its private
    // folder together (LibreOffice's profile and the converted workbook
    // take a few megabytes), where the program measures it: where the
    // reader has a file system of its own, that is of DiskBudgetBytes
    // whatever this says.
    qint64 diskBudgetBytes = DiskBudgetBytes;
};

// How one read ended: a fault, or the reader's reply (which may itself be a
// refusal of the file).
struct Outcome {
    Fault fault = Fault::None;
    QString detail; // for the record: what exactly happened
    Reply reply;
    bool hasReply() const { return fault == Fault::None; }
};

// Reads a file the user chose in the reader program (talvex-reader, beside
// this program), which copies it into a private temporary folder, shuts
// itself in (no network, no file outside that folder) and reads the copy:
// an address-space and a processor-time limit set in the child, a
// wall-clock deadline kept here, standard error discarded and standard
// output capped, and what its private folder holds on disk bounded while
// it runs (by a file system of its own, or measured from a thread of its
// own until the reader says it has one). Anything but a regular file is
// refused before the reader starts. The reader and all it starts form one
// session and process group (no terminal is theirs), ended as a whole by
// the deadline, by the disk budget, by destroying this object, or (through
// the parent-death signal) by the end of this program; the private folder
// goes once the group is gone, after the outcome, on a thread of the
// application's pool (whatever modes the read left in it). The window's
// event loop keeps running meanwhile; the outcome comes by the signal
// finished().
class ReaderProcess : public QObject {
    Q_OBJECT
public:
    explicit ReaderProcess(QObject* parent = nullptr);
    ~ReaderProcess() override;

    // The reader program beside this program.
    static QString defaultProgram();
    void setProgram(const QString& program) { m_program = program; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    bool isRunning() const;
    // The reader's process id while it runs (its process group too), else 0.
    qint64 processId() const;
    // Starts a read; finished() follows once, also when it could not start.
    void start(Job job, const QString& file);

signals:
    void finished(const talvex::reader::Outcome& outcome);

private:
    void onOutput();
    void onFinished(int exitCode, int exitStatus);
    void onDeadline();
    void onDiskWatchOver();
    void takeSeal();
    void stopDiskWatch();
    void endGroup();
    void waitForGroupGone();
    void removePrivateFolder();
    void finish(Outcome outcome);

    QString m_program;
    Limits m_limits;
    Job m_job = Job::AnswersFile;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_lockFd = -1; // held while the private folder is in use
    QPointer<QProcess> m_process;
    QTimer* m_deadline = nullptr;
    std::unique_ptr<DiskWatch> m_diskWatch; // while what the read keeps on disk is measured
    qint64 m_pid = 0;
    QByteArray m_output;
    bool m_sealTold = false; // the reader's seal line is taken off m_output
    Fault m_endedFor = Fault::None; // set when this side ended the reader
    quint64 m_oomKillsAtStart = 0;  // the kernel's out-of-memory kills when the read began
};

// The pattern of the private folders in the temporary folder.
QString privateFolderPattern();
// The lock file inside a private folder, held by the program that uses it.
QString privateFolderLock();
// What the lock file begins with: the mark that the program made the
// folder, written before the lock takes its name.
QByteArray privateFolderMark();

// Removes the reader's private folders in tempDir that no running program
// holds (their lock is free), left by a program that was killed: only
// folders that the program provably made: exactly of the pattern's name
// form (letters as the pattern has them), a folder (not a link) owned by
// this user, holding a lock file of this user that begins with the mark.
// A folder that merely resembles one stays, whatever its age. Returns how
// many were removed.
int removeAbandonedFolders(const QString& tempDir);

// The disk space the files under folder take, with the space of the files
// that processes of the group hold open or mapped after removing them (each
// file once), in bytes; -1 where a part of the folder cannot be looked into,
// or it holds more than a converter's profile ever does (past 2048 entries).
qint64 diskUsed(const QString& folder, qint64 group);

// One read, waited for: for tests, benchmarks and tools without a window.
Outcome readFile(Job job, const QString& file, const Limits& limits = {}, const QString& program = {});

} // namespace talvex::reader
