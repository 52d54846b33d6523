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
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <linux/kcmp.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace talvex::reader {

namespace {

constexpr int ExitOutOfMemory = 3;
// The reader stops its own conversion this much before the deadline, so
// that it can still say why.
constexpr int ConversionMarginMs = 1500;
// The disk watch, where the read's folder is not a file system of the
// budget's size. A whole look (the folder, the processes of the read, their
// descriptors and mappings) costs a millisecond or more; what the folder's
// file system holds costs microseconds to ask, and it grows by everything
// the read writes, kept or removed (the read can write nowhere else). So the
// file system is asked every millisecond: what the read held at the last
// whole look plus what the file system has grown by since is what the read
// may hold now, and a whole look follows at once when that passes the
// budget (others' writes count there too, until the look tells them
// apart), and in any case at the longer interval (space freed in the same
// millisecond as the read writes hides that much of its writing).
constexpr std::chrono::milliseconds DiskAskInterval{1};
constexpr std::chrono::milliseconds DiskLookInterval{50};
// Within this of the budget, the file system is asked ten times as often:
// several threads writing through the page cache may add tens of megabytes
// in a millisecond.
constexpr qint64 DiskNearMargin = 64LL * 1024 * 1024;
constexpr std::chrono::microseconds DiskNearAskInterval{100};

} // namespace

namespace {

// Removes the folder at path with all it holds, whatever modes the read
// left on what it made (the program owns every entry, and gives itself back
// the rights to list and empty each folder before it does), following no
// link, with one descriptor open at a time whatever the depth. The entry
// named last in the folder itself (its lock) goes after everything else, so
// that a removal cut short still leaves a folder a later start removes.
bool removeTree(const QByteArray& path, const QByteArray& last)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return false;
    (void)::chmod(path.constData(), 0700);
    int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The folders still to be emptied in each folder on the way down.
    struct Level {
        QByteArray name;
        std::vector<QByteArray> folders;
    };
    std::vector<Level> levels(1);
    bool ok = true;
    bool list = true;
    for (;;) {
        if (list) {
            list = false;
            (void)::fchmod(fd, 0700);
            const int listFd = ::dup(fd);
            DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
            if (!dir) {
                if (listFd >= 0)
                    ::close(listFd);
                ok = false;
            }
            while (dir) {
                const dirent* entry = ::readdir(dir);
                if (!entry)
                    break;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0
                    || (levels.size() == 1 && !last.isEmpty() && last == name))
                    continue;
                struct stat entrySt {};
                const bool folder = entry->d_type == DT_DIR
                    || (entry->d_type == DT_UNKNOWN && ::fstatat(fd, name, &entrySt, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISDIR(entrySt.st_mode));
                if (folder)
                    levels.back().folders.emplace_back(name);
                else if (::unlinkat(fd, name, 0) != 0 && errno != ENOENT)
                    ok = false;
            }
            if (dir)
                ::closedir(dir);
        }
        if (!levels.back().folders.empty()) {
            const QByteArray name = levels.back().folders.back();
            levels.back().folders.pop_back();
            (void)::fchmodat(fd, name.constData(), 0700, 0);
            const int sub = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                    ok = false;
                continue;
            }
            ::close(fd);
            fd = sub;
            levels.push_back({name, {}});
            list = true;
            continue;
        }
        if (levels.size() == 1)
            break;
        // Emptied: back up, and remove it.
        const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        if (parent < 0)
            return false;
        fd = parent;
        if (::unlinkat(fd, levels.back().name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT)
            ok = false;
        levels.pop_back();
    }
    if (!last.isEmpty() && ::unlinkat(fd, last.constData(), 0) != 0 && errno != ENOENT)
        ok = false;
    ::close(fd);
    return ::rmdir(path.constData()) == 0 && ok;
}

// Removes the pipe LibreOffice left in the shared temporary folder where the
// reader had no view of its own: only a socket of this user under the exact
// name made from the private folder's profile.
void removePipe(const QString& folder)
{
    for (const QString& temp : {QStringLiteral("/tmp"), QStringLiteral("/var/tmp")}) {
        const QByteArray pipe = QFile::encodeName(xls::converterPipe(xls::profileFolder(folder), temp));
        struct stat st {};
        if (::lstat(pipe.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(pipe.constData());
    }
}

// Removes a private folder, with that pipe.
bool removeFolderAndPipe(const QString& folder, const QString& lockName)
{
    removePipe(folder);
    return removeTree(QFile::encodeName(folder), QFile::encodeName(lockName));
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
        if (removeFolderAndPipe(folder, privateFolderLock()))
            ++removed;
        ::close(fd);
    }
    return removed;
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

// Entries of a private folder past which it is no converter's work
// (LibreOffice's profile and a converted workbook make about a hundred): low
// enough that the folder is removed in moments even on a disk where each
// removal waits for the device.
constexpr int MaxFolderEntries = 2048;

// What a look at the folder found.
enum class FolderLook { Counted, Hidden, TooMany };

// The space of the files under the folder at path (not following links);
// Hidden where a folder in it cannot be listed, TooMany past the entries'
// cap.
FolderLook addFolderSpace(const QByteArray& path, qint64* bytes, int* entries)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? FolderLook::Counted : FolderLook::Hidden; // (removed meanwhile)
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return FolderLook::Hidden;
    }
    FolderLook look = FolderLook::Counted;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (++*entries > MaxFolderEntries) {
            look = FolderLook::TooMany;
            break;
        }
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // removed meanwhile
        *bytes += qint64(st.st_blocks) * 512;
        if (S_ISDIR(st.st_mode))
            look = addFolderSpace(path + '/' + entry->d_name, bytes, entries);
        if (look != FolderLook::Counted)
            break;
    }
    ::closedir(dir);
    return look;
}

// A process id from a name in /proc, or 0.
pid_t pidOf(const char* name)
{
    pid_t pid = 0;
    for (; *name; ++name) {
        if (*name < '0' || *name > '9' || pid > 99999999)
            return 0;
        pid = pid * 10 + (*name - '0');
    }
    return pid;
}

// The whole of a small file of /proc (stat, maps), read in one go.
bool readProcFile(const char* path, std::string* text)
{
    text->clear();
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return false;
        }
        text->append(buffer, size_t(got));
    }
    ::close(fd);
    return true;
}

// The process group of the process, from "pid (name) state ppid pgrp ..."
// (the name may hold anything); 0 when it has ended or is ending.
pid_t groupOf(pid_t pid, std::string* scratch)
{
    char path[48];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    if (!readProcFile(path, scratch))
        return 0;
    const size_t close = scratch->rfind(')');
    if (close == std::string::npos || close + 2 >= scratch->size())
        return 0;
    char state = 0;
    long parent = 0;
    long group = 0;
    if (std::sscanf(scratch->c_str() + close + 2, "%c %ld %ld", &state, &parent, &group) != 3 || state == 'Z'
        || state == 'X')
        return 0;
    return pid_t(group);
}

} // namespace

// Measures what one read keeps on disk: the files under its private folder,
// and the files that processes of its group removed but still hold, open or
// mapped. It keeps between its looks which processes of the machine are in
// the group (a process joins it only by being started by one of it, so
// only a process not seen before needs to be looked at) and which of their
// threads have a table of descriptors of their own; every so often it
// looks at every process afresh, should an id have been reused.
class DiskMeter {
public:
    DiskMeter(const QString& folder, pid_t group)
        : m_folder(QFile::encodeName(folder)), m_group(group)
    {
        // As maps names the files: by the folder's path without links.
        char real[PATH_MAX];
        m_prefix = (::realpath(m_folder.constData(), real) ? QByteArray(real) : m_folder) + '/';
        m_fsUsedAtStart = fileSystemUsed();
    }
    ~DiskMeter()
    {
        if (m_proc)
            ::closedir(m_proc);
    }
    DiskMeter(const DiskMeter&) = delete;
    DiskMeter& operator=(const DiskMeter&) = delete;
    void setGroup(pid_t group) { m_group = group; }

    // In bytes; -1 where a part of the folder cannot be looked into (*look
    // Hidden), or it holds more than a converter's profile ever does (*look
    // TooMany).
    qint64 measure(FolderLook* look = nullptr, int* counted = nullptr)
    {
        qint64 bytes = 0;
        int entries = 0;
        const FolderLook found = addFolderSpace(m_folder, &bytes, &entries);
        if (look)
            *look = found;
        if (counted)
            *counted = entries;
        if (found != FolderLook::Counted)
            return -1;
        if (m_group <= 0)
            return bytes;
        findMembers();
        m_held.clear();
        bool unknownSize = false;
        for (auto& [pid, member] : m_members)
            if (member.inGroup)
                addHeldBy(pid, &member, &bytes, &unknownSize);
        // A removed file that is only mapped cannot be measured without the
        // right to follow a mapping to its file (the superuser's): the
        // folder's file system then says what the read has added to it since
        // it began (by its own count, which others' writes can only raise).
        if (unknownSize)
            bytes = std::max(bytes, fileSystemUsed() - m_fsUsedAtStart);
        return bytes;
    }

    // What the folder's file system holds, everyone's files together, in
    // bytes (0 where it cannot be asked).
    qint64 fileSystemUsed() const
    {
        struct statvfs fs {};
        if (::statvfs(m_folder.constData(), &fs) != 0)
            return 0;
        return qint64(fs.f_blocks - fs.f_bfree) * qint64(fs.f_frsize);
    }

    // How many files and folders the folder's file system holds, everyone's
    // together (-1 where it keeps no count, as some do not).
    qint64 fileSystemEntries() const
    {
        struct statvfs fs {};
        if (::statvfs(m_folder.constData(), &fs) != 0 || fs.f_files == 0)
            return -1;
        return qint64(fs.f_files - fs.f_ffree);
    }

private:
    struct Member {
        bool inGroup = false;
        quint64 seenInLook = 0;
        std::vector<pid_t> ownFdTables;     // threads with descriptors of their own
        std::unordered_set<pid_t> threads; // threads already compared with the process
    };

    void findMembers()
    {
        ++m_look;
        if (m_look % RescanLooks == 0)
            m_members.clear();
        if (!m_proc)
            m_proc = ::opendir("/proc");
        if (!m_proc)
            return;
        ::rewinddir(m_proc);
        while (const dirent* entry = ::readdir(m_proc)) {
            const pid_t pid = pidOf(entry->d_name);
            if (pid <= 0)
                continue;
            auto [it, added] = m_members.try_emplace(pid);
            it->second.seenInLook = m_look;
            if (added)
                it->second.inGroup = groupOf(pid, &m_scratch) == m_group;
        }
        // An id gone from /proc is forgotten: should it come back, it is
        // another process, looked at afresh.
        std::erase_if(m_members, [this](const auto& m) { return m.second.seenInLook != m_look; });
    }

    void addHeldBy(pid_t pid, Member* member, qint64* bytes, bool* unknownSize)
    {
        char path[64];
        // Threads made without sharing the process's descriptors (the
        // filter lets a clone leave that out) hold files of their own.
        std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
        if (DIR* tasks = ::opendir(path)) {
            while (const dirent* entry = ::readdir(tasks)) {
                const pid_t tid = pidOf(entry->d_name);
                if (tid <= 0 || tid == pid || !member->threads.insert(tid).second)
                    continue;
                if (::syscall(SYS_kcmp, pid, tid, KCMP_FILES, 0, 0) != 0)
                    member->ownFdTables.push_back(tid);
            }
            ::closedir(tasks);
        }
        std::snprintf(path, sizeof path, "/proc/%d/fd", int(pid));
        addOpenFiles(path, bytes);
        for (const pid_t tid : member->ownFdTables) {
            std::snprintf(path, sizeof path, "/proc/%d/task/%d/fd", int(pid), int(tid));
            addOpenFiles(path, bytes);
        }
        addMappedFiles(pid, bytes, unknownSize);
    }

    // Files removed while still open keep their space until closed.
    void addOpenFiles(const char* fds, qint64* bytes)
    {
        const int dirFd = ::open(fds, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            return; // ended meanwhile
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat st {};
            if (::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0
                && m_held.insert({quint64(st.st_dev), quint64(st.st_ino)}).second)
                *bytes += qint64(st.st_blocks) * 512;
        }
        ::closedir(dir);
    }

    // So do removed files still mapped, after their descriptors are closed:
    // the lines of maps that end in " (deleted)" under the private folder
    // (nothing of the read can make a file anywhere else), each file once.
    void addMappedFiles(pid_t pid, qint64* bytes, bool* unknownSize)
    {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/maps", int(pid));
        if (!readProcFile(path, &m_scratch))
            return;
        static constexpr std::string_view Deleted = " (deleted)";
        std::string_view maps = m_scratch;
        int mapFiles = -1;
        while (!maps.empty()) {
            const size_t end = maps.find('\n');
            const std::string_view line = maps.substr(0, end);
            maps = end == std::string_view::npos ? std::string_view() : maps.substr(end + 1);
            if (!line.ends_with(Deleted))
                continue;
            // "start-end perms offset major:minor inode   path"
            const size_t pathAt = line.find('/');
            if (pathAt == std::string_view::npos
                || !line.substr(pathAt).starts_with(std::string_view(m_prefix.constData(), size_t(m_prefix.size()))))
                continue;
            char range[64] = {};
            unsigned major = 0;
            unsigned minor = 0;
            unsigned long long inode = 0;
            const std::string head(line.substr(0, pathAt));
            if (std::sscanf(head.c_str(), "%63[0-9a-f-] %*s %*s %x:%x %llu", range, &major, &minor, &inode) != 4)
                continue;
            if (m_held.contains({quint64(makedev(major, minor)), quint64(inode)}))
                continue;
            if (mapFiles < 0) {
                std::snprintf(path, sizeof path, "/proc/%d/map_files", int(pid));
                mapFiles = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            }
            struct stat st {};
            if (mapFiles >= 0 && ::fstatat(mapFiles, range, &st, 0) == 0) {
                if (m_held.insert({quint64(st.st_dev), quint64(st.st_ino)}).second)
                    *bytes += qint64(st.st_blocks) * 512;
            } else {
                *unknownSize = true;
            }
        }
        if (mapFiles >= 0)
            ::close(mapFiles);
    }

    // Every this many looks, every process is looked at afresh.
    static constexpr quint64 RescanLooks = 40;

    const QByteArray m_folder;
    QByteArray m_prefix;
    pid_t m_group;
    qint64 m_fsUsedAtStart = 0;
    DIR* m_proc = nullptr;
    quint64 m_look = 0;
    std::unordered_map<pid_t, Member> m_members;
    std::set<std::pair<quint64, quint64>> m_held; // device and inode of each file counted this look
    std::string m_scratch;
};

// Watches what the read keeps on disk from a thread of its own (never the
// window's), as DiskAskInterval says, and ends the read's group itself the
// moment a look finds it over the budget, its entries past their cap, or a
// folder it cannot look into. It signals only the group it was made for:
// the group's leader is held by a descriptor, and a signal goes only while
// the leader is not reaped (its id is then still the group's); where the
// leader cannot be held, it signals nothing and tells the read's owner
// (tellOver, from its own thread), which ends the group from its side.
class DiskWatch {
public:
    DiskWatch(std::unique_ptr<DiskMeter> meter, pid_t group, qint64 budget, std::function<void()> tellOver)
        : m_meter(std::move(meter)), m_group(group), m_budget(budget), m_tellOver(std::move(tellOver))
    {
        m_leader = int(::syscall(SYS_pidfd_open, group, 0));
        m_thread = std::thread([this] { run(); });
    }
    ~DiskWatch()
    {
        stop();
        if (m_leader >= 0)
            ::close(m_leader);
    }
    // Returns once the watch has stopped looking (at most one look later).
    void stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    DiskWatch(const DiskWatch&) = delete;
    DiskWatch& operator=(const DiskWatch&) = delete;

    // Why the watch ended the read (Fault::None while it has not), set
    // before the group is ended, so whoever sees the read end sees it.
    Fault endedFor() const { return Fault(m_endedFor.load()); }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        std::chrono::steady_clock::time_point lastLook;
        qint64 heldAtLook = 0;
        qint64 grownSinceLook = 0;
        qint64 fileSystemBefore = m_meter->fileSystemUsed();
        // Entries, as the file system counts them: a look follows at once
        // when those made since the last could pass the entries' cap.
        int entriesAtLook = 0;
        qint64 entriesMadeSinceLook = 0;
        qint64 entriesBefore = m_meter->fileSystemEntries();
        while (!m_stop) {
            // Only growth adds up: space freed meanwhile (by others, or by
            // the file system long after the read removed a file) must not
            // hide what the read writes at the same time.
            const qint64 fileSystem = m_meter->fileSystemUsed();
            grownSinceLook += std::max<qint64>(0, fileSystem - fileSystemBefore);
            fileSystemBefore = fileSystem;
            if (const qint64 entries = m_meter->fileSystemEntries(); entries >= 0 && entriesBefore >= 0) {
                entriesMadeSinceLook += std::max<qint64>(0, entries - entriesBefore);
                entriesBefore = entries;
            }
            const auto now = std::chrono::steady_clock::now();
            const qint64 mayHold = heldAtLook + grownSinceLook;
            const bool near = mayHold > m_budget - DiskNearMargin;
            const bool manyEntries = entriesAtLook + entriesMadeSinceLook > MaxFolderEntries;
            if (now - lastLook < DiskLookInterval && mayHold <= m_budget && !manyEntries) {
                m_wake.wait_for(lock, near ? DiskNearAskInterval : DiskAskInterval, [this] { return m_stop; });
                continue;
            }
            lastLook = now;
            grownSinceLook = 0;
            entriesMadeSinceLook = 0;
            lock.unlock();
            // Near the budget the read is held still while a look tells
            // whether it is over (a look takes a millisecond or more, in
            // which writers could add tens of megabytes), and goes on if it
            // is not.
            if (near)
                signalGroup(SIGSTOP);
            FolderLook look = FolderLook::Counted;
            int entries = 0;
            const qint64 used = m_meter->measure(&look, &entries);
            heldAtLook = used;
            entriesAtLook = entries;
            const Fault over = look == FolderLook::Hidden ? Fault::HiddenFiles
                : used < 0 || used > m_budget             ? Fault::DiskLimit
                                                          : Fault::None;
            if (over != Fault::None) {
                m_endedFor = int(over);
                if (!signalGroup(SIGKILL) && m_tellOver)
                    m_tellOver();
            } else if (near) {
                signalGroup(SIGCONT);
            }
            lock.lock();
            if (over != Fault::None)
                break;
        }
    }

    // Only while the leader is not yet reaped: its id is then still the
    // group's, and no other group can have taken it. False where nothing
    // was signalled.
    bool signalGroup(int signal)
    {
        return m_leader >= 0 && ::syscall(SYS_pidfd_send_signal, m_leader, 0, nullptr, 0) == 0
            && ::kill(-m_group, signal) == 0;
    }

    std::unique_ptr<DiskMeter> m_meter;
    const pid_t m_group;
    const qint64 m_budget;
    std::function<void()> m_tellOver;
    int m_leader = -1;
    std::atomic<int> m_endedFor{int(Fault::None)};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

qint64 diskUsed(const QString& folder, qint64 group) { return DiskMeter(folder, pid_t(group)).measure(); }

ReaderProcess::ReaderProcess(QObject* parent) : QObject(parent), m_program(defaultProgram())
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &ReaderProcess::onDeadline);
}

ReaderProcess::~ReaderProcess()
{
    m_diskWatch.reset();
    if (m_process) {
        m_process->disconnect(this);
        endGroup();
        m_process->kill();
        m_process->waitForFinished(2000);
        waitForGroupGone();
    }
    removePrivateFolder();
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
    m_sealTold = false;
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
                     QStringLiteral("--max-file-bytes"), QString::number(m_limits.maxFileBytes),
                     QStringLiteral("--tell-seal")});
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
    // Made before the reader starts: it notes what the folder's file system
    // holds before the read adds anything.
    auto meter = std::make_unique<DiskMeter>(m_dir->path(), 0);
    m_deadline->start(m_limits.deadlineMs);
    p->start(QIODevice::ReadOnly);
    m_pid = p->processId();
    // Until the reader tells that its folder is a file system of the
    // budget's size (or for good where it is not), the watch measures it.
    if (m_pid > 0) {
        meter->setGroup(pid_t(m_pid));
        m_diskWatch = std::make_unique<DiskWatch>(std::move(meter), pid_t(m_pid), m_limits.diskBudgetBytes, [this] {
            QMetaObject::invokeMethod(this, &ReaderProcess::onDiskWatchOver, Qt::QueuedConnection);
        });
    }
}

void ReaderProcess::onOutput()
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    takeSeal();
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

void ReaderProcess::takeSeal()
{
    if (m_sealTold)
        return;
    bool budgeted = false;
    const int taken = takeSealLine(&m_output, &budgeted);
    if (taken == 0)
        return;
    m_sealTold = true;
    // In a file system of the budget's size nothing the read writes can pass
    // the budget: the watch has nothing left to measure.
    if (taken > 0 && budgeted)
        stopDiskWatch();
}

void ReaderProcess::stopDiskWatch()
{
    if (!m_diskWatch)
        return;
    m_diskWatch->stop();
    if (const Fault over = m_diskWatch->endedFor(); over != Fault::None && m_endedFor == Fault::None)
        m_endedFor = over; // it has ended the group itself
    m_diskWatch.reset();
}

void ReaderProcess::onDiskWatchOver()
{
    // The watch could not signal the group itself (its leader could not be
    // held): while the reader is not reaped its id is still the group's.
    if (!m_process || !m_diskWatch || m_endedFor != Fault::None)
        return;
    m_endedFor = m_diskWatch->endedFor();
    endGroup();
    m_process->kill();
}

void ReaderProcess::endGroup()
{
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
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
    takeSeal();
    stopDiskWatch(); // before the group is ended here: its end by the watch is told as such
    endGroup(); // a converter the reader left behind ends too
    m_process->deleteLater();
    m_process = nullptr;
    m_deadline->stop();

    Outcome o;
    o.reply.job = m_job;
    if (m_endedFor != Fault::None) {
        o.fault = m_endedFor;
        o.detail = m_endedFor == Fault::DeadlinePassed ? QStringLiteral("the reader ran past its deadline")
            : m_endedFor == Fault::DiskLimit           ? QStringLiteral("the read's files passed their disk budget")
            : m_endedFor == Fault::HiddenFiles ? QStringLiteral("the read made a folder the program cannot look into")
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
    // Off the window's thread, after the outcome: the removal of what a
    // read left may take a while on a slow disk. The lock is held until the
    // folder is gone (should the program end first, the next start removes
    // what is left). The application waits for the pool's work at its end.
    if (m_dir) {
        m_dir->setAutoRemove(false);
        const QString folder = m_dir->path();
        const int lock = m_lockFd;
        m_lockFd = -1;
        removePipe(folder);
        QThreadPool::globalInstance()->start([folder, lock] {
            removeTree(QFile::encodeName(folder), QFile::encodeName(privateFolderLock()));
            if (lock >= 0)
                ::close(lock);
        });
    }
    m_dir.reset();
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

void ReaderProcess::finish(Outcome outcome)
{
    outcome.reply.job = m_job; // every outcome says which read it ends
    m_deadline->stop();
    m_diskWatch.reset();
    // The private copy and all the reader made go with the folder, once no
    // process of the read is left to write into it.
    waitForGroupGone();
    m_pid = 0;
    // Always delivered from the event loop, never from inside start().
    QMetaObject::invokeMethod(this, [this, outcome] { emit finished(outcome); }, Qt::QueuedConnection);
    removePrivateFolder();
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
