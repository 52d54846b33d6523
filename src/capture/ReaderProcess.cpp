#include "capture/ReaderProcess.h"

#include "capture/XlsConversion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <dirent.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::reader {

namespace {

constexpr int ExitOutOfMemory = 3;
// The reader stops its own conversion this much before the deadline, so
// that it can still say why.
constexpr int ConversionMarginMs = 1500;

} // namespace

namespace {

// Removes a private folder, with the pipe LibreOffice left in the shared
// temporary folder where the reader had no view of its own: only a socket
// of this user under the exact name made from the folder's profile.
bool removeFolderAndPipe(const QString& folder)
{
    for (const QString& temp : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        const QByteArray pipe = QFile::encodeName(xls::converterPipe(xls::profileFolder(folder), temp));
        struct stat st {};
        if (::lstat(pipe.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(pipe.constData());
    }
    return QDir(folder).removeRecursively();
}

} // namespace

QString privateFolderPattern() { return QStringLiteral("talvex-reader-XXXXXX"); }
QString privateFolderLock() { return QStringLiteral(".talvex-reader.lock"); }
QByteArray privateFolderMark() { return QByteArrayLiteral("talvex-reader private folder\n"); }

namespace {

// Whether path is a regular file (not a link) of this user that begins
// with the mark; opened without waiting (it could be a pipe put there).
// Its descriptor (to be locked) in *fd, or -1.
bool isMarkedLock(const QByteArray& path, int* fd)
{
    *fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (*fd < 0)
        return false;
    struct stat st {};
    const QByteArray mark = privateFolderMark();
    QByteArray head(mark.size(), '\0');
    if (::fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()
        || ::read(*fd, head.data(), size_t(head.size())) != head.size() || head != mark) {
        ::close(*fd);
        *fd = -1;
        return false;
    }
    return true;
}

} // namespace

int removeAbandonedFolders(const QString& tempDir)
{
    int removed = 0;
    const QString pattern = privateFolderPattern();
    const QString prefix = pattern.left(pattern.indexOf(u'X'));
    // The letters a temporary folder's name is made of, as many as the
    // pattern has X, and nothing after them.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{%1}").arg(pattern.size() - prefix.size())));
    const QStringList entries = QDir(tempDir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : entries) {
        if (!form.match(name).hasMatch())
            continue;
        const QString folder = QDir(tempDir).filePath(name);
        const QByteArray path = QFile::encodeName(folder);
        struct stat st {};
        // Ours only: a real folder (not a link) of this user.
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
            continue;
        const QByteArray lock = path + '/' + QFile::encodeName(privateFolderLock());
        int fd = -1;
        if (!isMarkedLock(lock, &fd)) {
            // A lock still under the name it is taken with: the program
            // was killed in that moment, or another start takes it now.
            if (!isMarkedLock(lock + ".new", &fd))
                continue;
            if (QFileInfo(QFile::decodeName(lock + ".new")).lastModified().secsTo(QDateTime::currentDateTime()) < 60) {
                ::close(fd);
                continue;
            }
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // a running program holds it
            continue;
        }
        if (removeFolderAndPipe(folder))
            ++removed;
        ::close(fd);
    }
    return removed;
}

ReaderProcess::ReaderProcess(QObject* parent) : QObject(parent), m_program(defaultProgram())
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &ReaderProcess::onDeadline);
    // Often enough that a writer at the speed of the page cache gets little
    // past the budget before its group is ended.
    m_diskWatch = new QTimer(this);
    m_diskWatch->setInterval(50);
    connect(m_diskWatch, &QTimer::timeout, this, &ReaderProcess::watchDisk);
}

ReaderProcess::~ReaderProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        endGroup();
        m_process->kill();
        m_process->waitForFinished(2000);
        waitForGroupGone();
    }
    removePrivateFolder();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString ReaderProcess::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talvex-reader");
}

bool ReaderProcess::isRunning() const { return m_process != nullptr; }

qint64 ReaderProcess::processId() const { return m_process ? m_pid : 0; }

void ReaderProcess::start(Job job, const QString& file)
{
    if (m_process)
        return;
    m_job = job;
    m_output.clear();
    m_endedFor = Fault::None;
    m_pid = 0;

    // A named pipe, a device, a socket or a folder is refused before
    // anything opens it: opening one could wait for ever.
    struct stat st {};
    const bool found = ::stat(QFile::encodeName(file).constData(), &st) == 0;
    if (!found || !S_ISREG(st.st_mode)) {
        Outcome o;
        o.reply.problem = found ? Problem::NotRegularFile : Problem::Unreadable;
        o.reply.refusal = QStringLiteral("not a regular file that can be read");
        finish(o);
        return;
    }
    if (st.st_size > m_limits.maxFileBytes) {
        Outcome o;
        o.reply.problem = Problem::TooLarge;
        o.reply.refusal = QStringLiteral("the file is too large");
        finish(o);
        return;
    }

    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + privateFolderPattern());
    if (!m_dir->isValid()) {
        finish({Fault::NotStarted, QStringLiteral("no private folder can be made"), {}});
        return;
    }
    // The folder is ours while this lock is held; a start after this
    // program was killed finds it free and removes the folder. The lock,
    // with the mark that shows the program made the folder, is taken under
    // another name and then renamed, so that no start ever sees it untaken
    // or unmarked while this program lives.
    const QByteArray lock = QFile::encodeName(m_dir->filePath(privateFolderLock()));
    const QByteArray taking = lock + ".new";
    const QByteArray mark = privateFolderMark() + QByteArray::number(QCoreApplication::applicationPid()) + '\n';
    m_lockFd = ::open(taking.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0
        || ::write(m_lockFd, mark.constData(), size_t(mark.size())) != mark.size()
        || ::rename(taking.constData(), lock.constData()) != 0) {
        finish({Fault::NotStarted, QStringLiteral("the private folder cannot be locked"), {}});
        return;
    }

    const int cpu = m_limits.conversionCpuSeconds;
    const rlim_t addressSpace = rlim_t(m_limits.addressSpaceBytes);
    const pid_t program = ::getpid();

    auto* p = new QProcess(this);
    m_process = p;
    p->setProgram(m_program);
    p->setArguments({job == Job::AnswersFile ? QStringLiteral("--answers") : QStringLiteral("--workbook"), file,
                     QStringLiteral("--private"), m_dir->path(), QStringLiteral("--conversion-deadline-ms"),
                     QString::number(std::max(1000, m_limits.deadlineMs - ConversionMarginMs)),
                     QStringLiteral("--cpu-seconds"), QString::number(m_limits.cpuSeconds),
                     QStringLiteral("--max-file-bytes"), QString::number(m_limits.maxFileBytes)});
    p->setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_dir->path());
    p->setProcessEnvironment(env);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // In the child, before the reader runs: a session and process group of
    // its own, which LibreOffice stays in (so that ending the group ends
    // everything the read started, and no terminal is ever theirs), death
    // with this program, and its limits.
    p->setChildProcessModifier([addressSpace, cpu, program] {
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != program)
            ::_exit(127);
        const rlimit as{addressSpace, addressSpace};
        ::setrlimit(RLIMIT_AS, &as);
        const rlimit cpuTime{rlim_t(cpu), rlim_t(cpu) + 1};
        ::setrlimit(RLIMIT_CPU, &cpuTime);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit fileSize{rlim_t(256) * 1024 * 1024, rlim_t(256) * 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    connect(p, &QProcess::readyReadStandardOutput, this, &ReaderProcess::onOutput);
    connect(p, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) { onFinished(code, int(status)); });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && m_process == p) {
            m_process = nullptr;
            p->deleteLater();
            finish({Fault::NotStarted, QStringLiteral("%1 cannot be started").arg(m_program), {}});
        }
    });
    m_oomKillsAtStart = xls::outOfMemoryKills();
    m_deadline->start(m_limits.deadlineMs);
    p->start(QIODevice::ReadOnly);
    m_pid = p->processId();
    m_diskWatch->start();
}

void ReaderProcess::onOutput()
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    if (m_output.size() > m_limits.maxReplyBytes && m_endedFor == Fault::None) {
        m_endedFor = Fault::BadReply;
        endGroup();
        m_process->kill();
    }
}

void ReaderProcess::onDeadline()
{
    if (!m_process || m_endedFor != Fault::None)
        return;
    m_endedFor = Fault::DeadlinePassed;
    endGroup();
    m_process->kill();
}

void ReaderProcess::watchDisk()
{
    if (!m_process || !m_dir || m_endedFor != Fault::None)
        return;
    const qint64 used = diskUsed(m_dir->path(), m_pid);
    if (used >= 0 && used <= m_limits.diskBudgetBytes)
        return;
    m_endedFor = Fault::DiskLimit;
    endGroup();
    m_process->kill();
}

void ReaderProcess::endGroup()
{
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
}

namespace {

// The processes of the group that still run: one that has ended but was
// not yet reaped (by whichever process adopted it) no longer counts.
QStringList groupMembers(pid_t group, bool firstOnly)
{
    QStringList members;
    if (group <= 0 || ::kill(-group, 0) != 0)
        return members;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit())
            continue;
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.read(1024);
        // "pid (name) state ppid pgrp ..."; the name may hold anything.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(2).toLongLong() == group && fields.at(0) != "Z" && fields.at(0) != "X") {
            members << pid;
            if (firstOnly)
                break;
        }
    }
    return members;
}

bool groupRuns(pid_t group) { return !groupMembers(group, true).isEmpty(); }

// Entries of a private folder past which it is no converter's work.
constexpr int MaxFolderEntries = 20000;

// The space of the files under the folder at path (not following links);
// false where a folder cannot be read or there are too many entries.
bool addFolderSpace(const QByteArray& path, qint64* bytes, int* entries)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT; // removed meanwhile
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (++*entries > MaxFolderEntries) {
            ok = false;
            break;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // removed meanwhile
        *bytes += qint64(st.st_blocks) * 512;
        if (S_ISDIR(st.st_mode) && !addFolderSpace(path + '/' + entry->d_name, bytes, entries)) {
            ok = false;
            break;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

qint64 diskUsed(const QString& folder, qint64 group)
{
    qint64 bytes = 0;
    int entries = 0;
    if (!addFolderSpace(QFile::encodeName(folder), &bytes, &entries))
        return -1;
    // Files removed while still open keep their space until closed.
    for (const QString& pid : groupMembers(pid_t(group), false)) {
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds + u'/' + fd).constData(), &st) == 0 && S_ISREG(st.st_mode)
                && st.st_nlink == 0)
                bytes += qint64(st.st_blocks) * 512;
        }
    }
    return bytes;
}

void ReaderProcess::waitForGroupGone()
{
    // Killed processes leave the group once they have ended; a short wait,
    // bounded.
    if (m_pid <= 0)
        return;
    QElapsedTimer waited;
    waited.start();
    while (groupRuns(pid_t(m_pid)) && waited.elapsed() < 2000) {
        ::kill(-pid_t(m_pid), SIGKILL);
        QThread::msleep(5);
    }
}

void ReaderProcess::onFinished(int exitCode, int exitStatus)
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    endGroup(); // a converter the reader left behind ends too
    m_process->deleteLater();
    m_process = nullptr;
    m_deadline->stop();
    m_diskWatch->stop();

    Outcome o;
    o.reply.job = m_job;
    if (m_endedFor != Fault::None) {
        o.fault = m_endedFor;
        o.detail = m_endedFor == Fault::DeadlinePassed ? QStringLiteral("the reader ran past its deadline")
            : m_endedFor == Fault::DiskLimit           ? QStringLiteral("the read's files passed their disk budget")
                                                       : QStringLiteral("the reader's output passed its limit");
    } else if (exitStatus == QProcess::CrashExit) {
        // A crash exit's code is the signal that ended the reader. Its own
        // processor-time limit ends it by SIGXCPU (nothing in the reader
        // catches that), so a SIGKILL that this side did not send came
        // from outside: the user, or the kernel short of memory.
        xls::SignalEnd end;
        end.signal = exitCode;
        end.outOfMemoryKill = xls::outOfMemoryKills() != m_oomKillsAtStart;
        switch (xls::judgeSignalEnd(end)) {
        case xls::ConversionError::CpuLimit: o.fault = Fault::CpuLimit; break;
        case xls::ConversionError::Killed: o.fault = Fault::Killed; break;
        case xls::ConversionError::SystemOutOfMemory: o.fault = Fault::SystemOutOfMemory; break;
        default: o.fault = Fault::Crashed; break;
        }
        o.detail = QStringLiteral("the reader ended on signal %1").arg(exitCode);
    } else if (exitCode == ExitOutOfMemory) {
        o.fault = Fault::MemoryLimit;
        o.detail = QStringLiteral("the reader ran out of the memory it is allowed");
    } else if (exitCode != 0) {
        o.fault = Fault::Crashed;
        o.detail = QStringLiteral("the reader ended with code %1").arg(exitCode);
    } else if (Expected<Reply> reply = decodeReply(m_output, m_job); !reply) {
        o.fault = Fault::BadReply;
        o.detail = reply.error();
    } else {
        o.reply = std::move(*reply);
        if (o.reply.fault != Fault::None) {
            o.fault = o.reply.fault;
            o.detail = o.reply.refusal;
        }
    }
    finish(o);
}

void ReaderProcess::removePrivateFolder()
{
    if (m_dir)
        removeFolderAndPipe(m_dir->path());
    m_dir.reset();
}

void ReaderProcess::finish(Outcome outcome)
{
    outcome.reply.job = m_job; // every outcome says which read it ends
    m_deadline->stop();
    m_diskWatch->stop();
    // The private copy and all the reader made go with the folder, once no
    // process of the read is left to write into it.
    waitForGroupGone();
    m_pid = 0;
    removePrivateFolder();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    // Always delivered from the event loop, never from inside start().
    QMetaObject::invokeMethod(this, [this, outcome] { emit finished(outcome); }, Qt::QueuedConnection);
}

Outcome readFile(Job job, const QString& file, const Limits& limits, const QString& program)
{
    ReaderProcess reader;
    if (!program.isEmpty())
        reader.setProgram(program);
    reader.setLimits(limits);
    Outcome result;
    QEventLoop loop;
    QObject::connect(&reader, &ReaderProcess::finished, &loop, [&](const Outcome& o) {
        result = o;
        loop.quit();
    });
    reader.start(job, file);
    loop.exec();
    return result;
}

} // namespace talvex::reader
