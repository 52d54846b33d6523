#include "capture/ReaderSeal.h"

#include "capture/ReaderLimits.h"

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <grp.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace talvex::reader {

namespace {

// The kernel's file-system rule interface, spelled out here so that the
// build does not depend on how new the installed kernel headers are; a
// kernel that knows less says so by its version and gets only what it knows.
struct RulesetAttr {
    quint64 handledAccessFs;
    quint64 handledAccessNet; // version 4 on
    quint64 scoped;           // version 6 on
};
struct PathBeneathAttr {
    quint64 allowedAccess;
    qint32 parentFd;
} __attribute__((packed));

constexpr quint32 CreateRulesetVersion = 1U << 0;
constexpr int RulePathBeneath = 1;

constexpr quint64 FsExecute = 1ULL << 0;
constexpr quint64 FsWriteFile = 1ULL << 1;
constexpr quint64 FsReadFile = 1ULL << 2;
constexpr quint64 FsReadDir = 1ULL << 3;
constexpr quint64 FsMakeSock = 1ULL << 9;
constexpr quint64 FsAbi1 = (1ULL << 13) - 1; // execute .. make symbolic link
constexpr quint64 FsRefer = 1ULL << 13;      // version 2
constexpr quint64 FsTruncate = 1ULL << 14;   // version 3
constexpr quint64 FsIoctlDev = 1ULL << 15;   // version 5
constexpr quint64 NetBindTcp = 1ULL << 0;    // version 4
constexpr quint64 NetConnectTcp = 1ULL << 1; // version 4
constexpr quint64 ScopeAbstractUnix = 1ULL << 0; // version 6
constexpr quint64 ScopeSignal = 1ULL << 1;       // version 6

// Rights that a rule on a single file (not a folder) may carry.
constexpr quint64 FileRights = FsExecute | FsWriteFile | FsReadFile | FsTruncate | FsIoctlDev;

int landlockAbi()
{
#ifdef __NR_landlock_create_ruleset
    const long abi = ::syscall(__NR_landlock_create_ruleset, nullptr, 0, CreateRulesetVersion);
    return abi < 0 ? 0 : int(abi);
#else
    return 0;
#endif
}

bool addRule(int ruleset, const QByteArray& path, quint64 rights, quint64 handled)
{
#ifdef __NR_landlock_add_rule
    const int fd = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR; // not on this system: nothing to allow
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
        rights &= FileRights;
    PathBeneathAttr rule{rights & handled, fd};
    const long r = ::syscall(__NR_landlock_add_rule, ruleset, RulePathBeneath, &rule, 0);
    ::close(fd);
    return r == 0;
#else
    Q_UNUSED(ruleset);
    Q_UNUSED(path);
    Q_UNUSED(rights);
    Q_UNUSED(handled);
    return false;
#endif
}

bool writeProcFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// How the first process of the namespace tells the waiting reader outside
// that the real reader ended on a signal: the first process of a process
// namespace cannot itself end on one it sends or that a fault raises.
constexpr int SignalEndBase = 128;

[[noreturn]] void endAsChildEnded(int status)
{
    if (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) > SignalEndBase)) {
        const int sig = WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status) - SignalEndBase;
        std::signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(sig);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 2);
}

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return SignalEndBase + SIGKILL;
    return status;
}

// Makes the calling process the reader inside a process namespace of its
// own (one that the last unshare() made): the caller stays outside and only
// waits, ending as the reader ends (so the program judges the reader's end
// as before); the namespace's first process only reaps and hands the
// reader's end on; the reader, the second process, returns from here. The
// reader and all it starts end with either of them. False when no process
// could be made (the caller then goes on outside the namespace).
bool becomeReaderInPidNamespace()
{
    const pid_t first = ::fork();
    if (first < 0)
        return false;
    if (first > 0) {
        ::close_range(3, ~0U, 0);
        endAsChildEnded(waitFor(first));
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    const pid_t reader = ::fork();
    if (reader < 0)
        ::_exit(2);
    if (reader > 0) {
        ::close_range(3, ~0U, 0);
        // Everything the reader leaves behind is adopted here; the
        // namespace, and every process in it, ends when this one does.
        for (;;) {
            int status = 0;
            const pid_t ended = ::wait(&status);
            if (ended == reader)
                ::_exit(WIFSIGNALED(status) ? SignalEndBase + WTERMSIG(status) : WEXITSTATUS(status));
            if (ended < 0 && errno != EINTR)
                ::_exit(2);
        }
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    return true;
}

bool setMountAttributes(const char* where, quint64 set, quint64 clear, bool recursive)
{
    mount_attr attr{};
    attr.attr_set = set;
    attr.attr_clr = clear;
    return ::mount_setattr(AT_FDCWD, where, recursive ? AT_RECURSIVE : 0, &attr, sizeof attr) == 0;
}

// What the read may keep on disk in its view of its own, in every file
// together, and how many files: LibreOffice's profile and the converted
// workbook take a few megabytes and a few hundred files.
constexpr TmpfsOptions PrivateFileSystem = tmpfsOptions(DiskBudgetBytes, 16384);

// At most this many tasks (processes and their threads) at once inside the
// namespaces, counted in the user namespace of its own (so none of the
// user's other processes counts): the reader, the namespace's first process
// and the converter, with the threads LibreOffice runs while it decrypts a
// workbook, and room. The converter itself starts no process.
constexpr rlim_t MaxProcesses = 256;

// At most this many descriptors open at once, in the reader and in each
// process it starts: LibreOffice was measured to hold at most 16 while
// converting any of the test workbooks.
constexpr rlim_t MaxFiles = 256;

// Who a reader started by the superuser reads as: the kernel holds no task
// of the superuser to a limit of tasks, so the reader takes, before it makes
// its namespaces, an identity that no account has and no other process of
// the machine uses (not "nobody", which daemons and NFS share): one near the
// top of the 32-bit range, chosen by its own process id, passed over while
// any process runs under it. Its number of tasks is then its alone, and no
// other process can trace or signal it as its own user.
constexpr uid_t UnusedIdBase = 0xfffe0000U;

bool idInUse(uid_t id)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return true;
    bool used = false;
    char path[300];
    char text[4096];
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        std::snprintf(path, sizeof path, "/proc/%s/status", entry->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (got <= 0)
            continue;
        text[got] = '\0';
        // "Uid:\treal\teffective\tsaved\tfile system", and the same of Gid.
        for (const char* field : {"\nUid:", "\nGid:"}) {
            const char* at = std::strstr(text, field);
            unsigned long ids[4] = {};
            if (at && std::sscanf(at + 5, "%lu %lu %lu %lu", &ids[0], &ids[1], &ids[2], &ids[3]) == 4)
                for (const unsigned long one : ids)
                    used = used || one == id;
        }
        if (used)
            break;
    }
    ::closedir(proc);
    return used;
}

uid_t unusedId()
{
    const uid_t first = UnusedIdBase + (uid_t(::getpid()) & 0xffffU);
    for (uid_t id = first; id < first + 64; ++id)
        if (!idInUse(id))
            return id;
    return first;
}

// The regular files directly in the private folder, opened for reading
// while the reader may still open them: before a mount covers the folder,
// and before the superuser's identity is given up (the folder is the
// superuser's then, and stays closed to anyone else).
struct HeldFile {
    QByteArray name;
    int fd = -1;
    mode_t mode = 0;
};

bool openFiles(const QString& privateDir, std::vector<HeldFile>* files)
{
    const int listFd = ::open(QFile::encodeName(privateDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // the program's lock, and the folder itself
        const int from = ::openat(listFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (from < 0 || ::fstat(from, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (from >= 0)
                ::close(from);
            continue;
        }
        files->push_back({QByteArray(entry->d_name), from, mode_t(st.st_mode & 0700)});
    }
    ::closedir(dir);
    return true;
}

// Copies the files opened above into the current folder, with the owner's
// permissions they have.
bool copyFiles(const std::vector<HeldFile>& files)
{
    for (const HeldFile& file : files) {
        const int to = ::open(file.name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, file.mode);
        bool ok = to >= 0;
        char buffer[65536];
        for (ssize_t got; ok && (got = ::read(file.fd, buffer, sizeof buffer)) != 0;)
            ok = got > 0 && ::write(to, buffer, size_t(got)) == got;
        if (to >= 0)
            ::close(to);
        if (!ok)
            return false;
    }
    return true;
}

// A change of the effective user clears the signal that ends a process
// with its parent (the kernel's rule): the reader would then outlive a
// program killed mid-read, LibreOffice with it. Armed again after each such
// change, and where the parent went meanwhile, the process ends now.
class ParentDeathSignal {
public:
    ParentDeathSignal() : m_parent(::getppid()) { ::prctl(PR_GET_PDEATHSIG, &m_signal); }
    ~ParentDeathSignal()
    {
        if (m_signal == 0)
            return;
        ::prctl(PR_SET_PDEATHSIG, m_signal);
        if (::getppid() != m_parent)
            ::raise(m_signal);
    }

private:
    pid_t m_parent;
    int m_signal = 0;
};

// A reader started by the superuser takes an unused identity (above),
// without supplementary groups. It keeps its capabilities for the one call
// that makes the namespaces (where a system allows them to the privileged
// alone); they are given up with the rest once it is in them.
bool leaveSuperuser(QStringList* missing)
{
    const ParentDeathSignal keep;
    const uid_t id = unusedId();
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setresgid(gid_t(id), gid_t(id), gid_t(id)) == 0
        && ::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) == 0 && ::setresuid(id, id, id) == 0
        && ::syscall(SYS_capget, &header, caps) == 0;
    if (ok) {
        for (__user_cap_data_struct& set : caps)
            set.effective = set.permitted;
        (void)::syscall(SYS_capset, &header, caps);
    }
    ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    // A change of user makes the process undumpable, and its own files
    // under /proc (the maps of its user namespace among them) the
    // superuser's: it is made an ordinary process of its new user again
    // while it builds its view, and undumpable once it is shut in.
    ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    if (!ok)
        *missing << QStringLiteral("the superuser's identity cannot be given up");
    return ok;
}

// Where the namespaces are refused after all, the superuser's identity
// comes back (its capability to do so was kept): the private folder is the
// superuser's, and the seal without namespaces holds for it as for anyone.
void returnToSuperuser()
{
    const ParentDeathSignal keep;
    (void)::setresuid(0, 0, 0);
    (void)::setresgid(0, 0, 0);
}

// The private view of the mounts, made by a process of the new namespaces:
// the whole tree read only; the private folder a file system of its own, of
// the read's disk budget, from which nothing is run, holding a copy of
// files and standing also on /var/tmp; an empty folder on /run; /proc
// showing only the processes of the namespace. /proc is mounted first: it
// is the step a container (its own /proc with parts covered) refuses. False,
// with the step that failed in *missing, where any step fails.
bool makeView(const std::vector<HeldFile>& files, QStringList* missing)
{
    const auto step = [&](bool ok, const QString& what) {
        if (!ok)
            *missing << what;
        return ok;
    };
    bool whole = step(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0,
                      QStringLiteral("the mounts cannot be made private"));
    whole = whole
        && step(::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0,
                QStringLiteral("/proc cannot show the namespace alone"));
    whole = whole
        && step(::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, PrivateFileSystem) == 0,
                QStringLiteral("the private folder cannot be made"))
        && step(::chdir("/tmp") == 0 && copyFiles(files), QStringLiteral("the private folder cannot be filled"));
    QList<const char*> privatePlaces{"/tmp"};
    struct stat st {};
    if (whole && !(::lstat("/var/tmp", &st) != 0 && errno == ENOENT)) {
        whole = step(::mount("/tmp", "/var/tmp", nullptr, MS_BIND, nullptr) == 0,
                     QStringLiteral("the private folder cannot be mounted on /var/tmp"));
        privatePlaces << "/var/tmp";
    }
    // The system's and the session's local sockets (name service cache,
    // resolver, message buses) live under /run: an empty folder stands there.
    whole = whole
        && step(::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") == 0,
                QStringLiteral("/run cannot be hidden"));
    // Every file outside the private folder read only, whatever its mode:
    // not written, not made, and its mode, owner, times and attributes not
    // changed (by the kernel's own rule, beside the filter's).
    whole = whole
        && step(setMountAttributes("/", MOUNT_ATTR_RDONLY, 0, true), QStringLiteral("the tree cannot be made read only"));
    for (const char* where : privatePlaces)
        whole = whole
            && step(setMountAttributes(where, 0, MOUNT_ATTR_RDONLY, false),
                    QStringLiteral("the private folder cannot be writable on %1").arg(QLatin1StringView(where)));
    // /proc as a fresh mount of it is (its own files say what may be written).
    whole = whole
        && step(setMountAttributes("/proc", 0, MOUNT_ATTR_RDONLY, false), QStringLiteral("/proc cannot be mounted"));
    return whole;
}

// The namespaces' first step, as the reader itself takes it: the user
// namespace mapped (the user to itself), then the mount, network, IPC and
// process namespaces. False, with the reason, where the kernel refuses.
bool unshareAll(QStringList* missing)
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWPID) != 0) {
        *missing << QStringLiteral("no namespaces of its own (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        *missing << QStringLiteral("the user namespace cannot be mapped");
        return false;
    }
    return true;
}

// Whether the whole view can be made here, tried first in a process of its
// own that is then thrown away (its namespaces and mounts go with it): where
// the kernel grants the namespaces but a step of the view fails (a
// container's /proc, a kernel without a mount call), the reader does not
// enter them at all, and shuts itself in without them. False with the reason.
bool viewCanBeMade(QStringList* missing)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        *missing << QStringLiteral("the view cannot be tried");
        return false;
    }
    const pid_t trial = ::fork();
    if (trial == 0) {
        ::close(ends[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        QStringList why;
        const auto tell = [&why, &ends] {
            const QByteArray text = why.join(u"; ").toUtf8();
            (void)!::write(ends[1], text.constData(), size_t(text.size()));
        };
        bool ok = (::geteuid() != 0 || leaveSuperuser(&why)) && unshareAll(&why);
        if (ok) {
            // The first process of the new process namespace tries the view.
            const pid_t inside = ::fork();
            if (inside == 0) {
                ok = makeView({}, &why);
                if (!ok)
                    tell();
                ::_exit(ok ? 0 : 1);
            }
            int status = 0;
            ok = inside > 0 && ::waitpid(inside, &status, 0) == inside && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            if (inside < 0)
                why << QStringLiteral("no process namespace of its own");
        }
        if (!ok && !why.isEmpty())
            tell();
        ::_exit(ok ? 0 : 1);
    }
    ::close(ends[1]);
    const bool ok = trial > 0 && waitFor(trial) == 0;
    QByteArray why;
    char buffer[1024];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        why.append(buffer, got);
    ::close(ends[0]);
    if (!ok)
        *missing << QStringLiteral("no view of its own: %1")
                        .arg(why.isEmpty() ? QStringLiteral("the trial failed") : QString::fromUtf8(why));
    return ok;
}

// User, mount, network, IPC and process namespaces (the user mapped to
// itself, and the superuser to an unused identity): an empty network; no
// SysV IPC object or message queue of outside; no process of outside even
// visible, and at most MaxProcesses of its own; the private view of the
// mounts (makeView). Nothing of it is seen outside this process tree.
// Entered only where viewCanBeMade() said the whole view can be made; true
// once in the namespaces, with *mounted false should a step fail after all
// (the reader then reads nothing: a view with one step missing is not the
// view the seal counts on).
bool enterNamespaces(const QString& privateDir, QString* folder, bool* mounted, QStringList* missing)
{
    *mounted = false;
    std::vector<HeldFile> files;
    const bool opened = openFiles(privateDir, &files);
    const auto closeFiles = qScopeGuard([&files] {
        for (const HeldFile& file : files)
            ::close(file.fd);
    });
    const bool leftSuperuser = ::geteuid() == 0 && leaveSuperuser(missing);
    if (!unshareAll(missing)) {
        if (leftSuperuser)
            returnToSuperuser();
        return false;
    }
    const rlimit processes{MaxProcesses, MaxProcesses};
    if (::setrlimit(RLIMIT_NPROC, &processes) != 0)
        *missing << QStringLiteral("the number of processes cannot be bound");
    if (!becomeReaderInPidNamespace()) {
        *missing << QStringLiteral("no process namespace of its own");
        return true;
    }
    if (!opened) {
        *missing << QStringLiteral("the private folder cannot be opened");
        return true;
    }
    if (!makeView(files, missing))
        return true; // in the namespaces, but not with the view counted on
    *folder = QStringLiteral("/tmp");
    *mounted = true;
    return true;
}

// Only privateDir writable, and nothing run from it; the system folders
// readable (and executable: LibreOffice and the libraries are started from
// there), and testProgram where one is given.
bool restrictFiles(const QString& privateDir, int abi, bool pipeInTmp, const QString& testProgram, QStringList* missing)
{
#if defined(__NR_landlock_create_ruleset) && defined(__NR_landlock_restrict_self)
    quint64 fs = FsAbi1;
    if (abi >= 2)
        fs |= FsRefer;
    if (abi >= 3)
        fs |= FsTruncate;
    if (abi >= 5)
        fs |= FsIoctlDev;
    RulesetAttr attr{fs, 0, 0};
    size_t size = offsetof(RulesetAttr, handledAccessNet);
    if (abi >= 4) {
        // No rule allows any port: TCP can neither listen nor connect.
        attr.handledAccessNet = NetBindTcp | NetConnectTcp;
        size = offsetof(RulesetAttr, scoped);
    }
    if (abi >= 6) {
        // Nothing outside the reader's own tree can be reached through an
        // abstract unix socket or be signalled.
        attr.scoped = ScopeAbstractUnix | ScopeSignal;
        size = sizeof(RulesetAttr);
    }
    const int ruleset = int(::syscall(__NR_landlock_create_ruleset, &attr, size, 0));
    if (ruleset < 0) {
        *missing << QStringLiteral("file-system rules cannot be made");
        return false;
    }
    bool ok = true;
    const quint64 read = FsExecute | FsReadFile | FsReadDir;
    for (const QString& dir : readableSystemFolders())
        ok = addRule(ruleset, QFile::encodeName(dir), read, fs) && ok;
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/full"})
        ok = addRule(ruleset, device, FsReadFile | FsWriteFile | FsIoctlDev, fs) && ok;
    for (const char* device : {"/dev/urandom", "/dev/random"})
        ok = addRule(ruleset, device, FsReadFile, fs) && ok;
    ok = addRule(ruleset, QFile::encodeName(privateDir), fs & ~FsExecute, fs) && ok;
    if (!testProgram.isEmpty())
        ok = addRule(ruleset, QFile::encodeName(testProgram), FsExecute | FsReadFile, fs) && ok;
    // Without a view of its own, LibreOffice's pipe can only be made in the
    // shared /tmp (where it looks first): socket files alone may be made
    // there, and nothing in /var/tmp.
    if (pipeInTmp)
        ok = addRule(ruleset, "/tmp", FsMakeSock, fs) && ok;
    if (ok)
        ok = ::syscall(__NR_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    if (!ok)
        *missing << QStringLiteral("file-system rules cannot be applied");
    return ok;
#else
    Q_UNUSED(privateDir);
    Q_UNUSED(abi);
    Q_UNUSED(pipeInTmp);
    Q_UNUSED(testProgram);
    *missing << QStringLiteral("built without file-system rules");
    return false;
#endif
}

// Calls of the filter by name, with the number where the installed
// libseccomp is older than the call (numbers from 424 on are the same on
// every architecture of the build).
int callNumber(const char* name)
{
    const int nr = ::seccomp_syscall_resolve_name(name);
    if (nr != __NR_SCMP_ERROR)
        return nr;
    static const std::pair<const char*, int> newer[] = {
        {"futex_waitv", 449}, {"fchmodat2", 452}, {"setxattrat", 463}, {"removexattrat", 466},
        {"open_tree_attr", 467}, {"file_setattr", 469},
    };
    for (const auto& [call, number] : newer)
        if (std::strcmp(call, name) == 0)
            return number;
    return __NR_SCMP_ERROR;
}

// A filter being written: every rule added is checked, and a call unknown to
// this architecture is passed over (there is nothing of it to allow or to
// refuse), as is a rule that only says what the filter does by default.
class FilterRules {
public:
    FilterRules(scmp_filter_ctx filter, quint32 byDefault, QStringList* missing)
        : m_filter(filter), m_default(byDefault), m_missing(missing)
    {
    }
    void add(quint32 action, const char* name, std::initializer_list<scmp_arg_cmp> args = {})
    {
        const int nr = callNumber(name);
        if (nr == __NR_SCMP_ERROR || action == m_default)
            return;
        const std::vector<scmp_arg_cmp> conditions(args);
        if (::seccomp_rule_add_array(m_filter, action, nr, unsigned(conditions.size()), conditions.data()) != 0) {
            m_missing->append(QStringLiteral("the filter has no rule for %1").arg(QLatin1StringView(name)));
            m_ok = false;
        }
    }
    void allow(const char* name, std::initializer_list<scmp_arg_cmp> args = {}) { add(SCMP_ACT_ALLOW, name, args); }
    void refuse(int error, const char* name, std::initializer_list<scmp_arg_cmp> args = {})
    {
        add(SCMP_ACT_ERRNO(quint32(error)), name, args);
    }
    bool ok() const { return m_ok; }

private:
    scmp_filter_ctx m_filter;
    quint32 m_default;
    QStringList* m_missing;
    bool m_ok = true;
};

// What a call's argument holds in its low word (an int or an unsigned int
// passed in a 64-bit register).
constexpr scmp_datum_t LowWord = 0xffffffffU;

// The flags of clone() that make a namespace.
constexpr scmp_datum_t NamespaceFlags = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER
    | CLONE_NEWPID | CLONE_NEWNET;

// The reader's system-call filter: an allow-list. Only the calls the reader
// and LibreOffice make while reading and converting are allowed (measured
// over conversions of every kind of workbook, in both modes, and kept to
// what a C library and a program of threads need: files, memory, time,
// threads and their waiting, signals to itself and to its own children,
// local pipes). A call it does not know fails with ENOSYS, so that a library
// that tries a newer call first falls back to an older one; the calls that
// would reach or change what lies outside fail with EPERM (or their own
// error), as do the allowed ones used in a way that would:
// - no socket reaches anything: connect() is refused whatever the socket;
//   socket() makes only a local stream socket (LibreOffice's own pipe,
//   which it binds and listens on), socketpair() only a connected local
//   stream or packet pair; bind() takes only an address of the whole size;
//   no socket's buffer grows beyond its default, nor a pipe's; no io_uring;
// - no space is reserved on disk faster than it is written (fallocate);
// - no file's mode, owner, times or extended attributes change, nor its
//   inode flags; no file system is watched (inotify, fanotify, dnotify) or
//   leased;
// - no limit, priority, scheduling or processor set of any process but the
//   caller's own changes, and no signal goes to a group or to every process;
// - no new namespace is made or entered, no root changed, no mount made,
//   moved or changed (so the read-only view stays);
// - no other process is traced or its memory read, no descriptor taken
//   from one; no BPF, performance counters, fault handlers, execution
//   domain, SysV IPC, message queue or keyring; no terminal's input written;
// - no new session or process group takes a process out of reach of the
//   program's group kill.
// A call of another architecture's table ends the process.
bool filterCalls(QStringList* missing)
{
    const quint32 unknown = SCMP_ACT_ERRNO(ENOSYS);
    scmp_filter_ctx filter = ::seccomp_init(unknown);
    if (!filter) {
        missing->append(QStringLiteral("the call filter cannot be made"));
        return false;
    }
    const auto release = qScopeGuard([filter] { ::seccomp_release(filter); });
    FilterRules rules(filter, unknown, missing);
    bool ok = ::seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;

    // Files, through descriptors and within the file-system rules.
    for (const char* name :
         {"read", "write", "readv", "writev", "pread64", "pwrite64", "preadv", "pwritev", "preadv2", "pwritev2",
          "open", "openat", "openat2", "creat", "close", "close_range", "lseek", "stat", "fstat", "lstat",
          "newfstatat", "statx", "statfs", "fstatfs", "access", "faccessat", "faccessat2", "readlink", "readlinkat",
          "getdents", "getdents64", "mkdir", "mkdirat", "rmdir", "unlink", "unlinkat", "rename", "renameat",
          "renameat2", "link", "linkat", "symlink", "symlinkat", "truncate", "ftruncate", "fsync",
          "fdatasync", "sync_file_range", "fadvise64", "readahead", "flock", "dup", "dup2", "dup3", "pipe",
          "pipe2", "getcwd", "chdir", "fchdir", "umask", "sendfile", "copy_file_range", "splice", "tee",
          "getxattr", "lgetxattr", "fgetxattr", "listxattr", "llistxattr", "flistxattr"})
        rules.allow(name);
    // Space is taken only as fast as it is written: a file system's whole
    // gigabytes reserved at once would pass the disk budget before its next
    // measure. Neither the reader nor LibreOffice reserves space; the C
    // library's posix_fallocate() writes the blocks itself on this answer.
    rules.refuse(EOPNOTSUPP, "fallocate");
    // The descriptor requests a C library, SQLite and LibreOffice make. A
    // pipe's buffer keeps its default size, and no file is watched (dnotify),
    // leased or made to signal a process.
    for (const scmp_datum_t command : {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD, F_GETFL, F_SETFL, F_GETLK, F_SETLK,
                                       F_SETLKW, F_OFD_GETLK, F_OFD_SETLK, F_OFD_SETLKW, F_GETPIPE_SZ})
        rules.allow("fcntl", {SCMP_A1(SCMP_CMP_MASKED_EQ, LowWord, command)});
    for (const scmp_datum_t command : {F_SETPIPE_SZ, F_NOTIFY, F_SETLEASE, F_SETOWN, F_SETOWN_EX, F_SETSIG})
        rules.refuse(EPERM, "fcntl", {SCMP_A1(SCMP_CMP_MASKED_EQ, LowWord, command)});
    // Memory, threads and their waiting, time.
    for (const char* name :
         {"mmap", "munmap", "mprotect", "mremap", "brk", "madvise", "mincore", "msync", "mlock", "munlock",
          "membarrier", "get_mempolicy", "futex", "futex_waitv", "set_robust_list", "rseq", "set_tid_address",
          "restart_syscall", "sched_yield", "sched_getaffinity", "sched_getparam", "sched_getscheduler",
          "sched_getattr", "sched_get_priority_min", "sched_get_priority_max", "sched_rr_get_interval", "getcpu",
          "nanosleep", "clock_nanosleep", "clock_gettime", "clock_getres", "gettimeofday", "time", "getitimer",
          "setitimer", "alarm", "timer_create", "timer_settime", "timer_gettime", "timer_getoverrun", "timer_delete",
          "timerfd_create", "timerfd_settime", "timerfd_gettime", "eventfd", "eventfd2", "signalfd", "signalfd4",
          "poll", "ppoll", "select", "pselect6", "epoll_create", "epoll_create1", "epoll_ctl", "epoll_wait",
          "epoll_pwait", "epoll_pwait2"})
        rules.allow(name);
    // The process itself: what it is, its signals, its end, its children
    // (the reader starts LibreOffice), its limits read and its own set.
    for (const char* name :
         {"getpid", "gettid", "getppid", "getuid", "geteuid", "getgid", "getegid", "getresuid", "getresgid",
          "getgroups", "getpgrp", "getpgid", "getsid", "getrlimit", "getrusage", "times", "getpriority",
          "ioprio_get", "capget", "uname", "sysinfo", "getrandom", "arch_prctl", "rt_sigaction", "rt_sigprocmask",
          "rt_sigreturn", "rt_sigsuspend", "rt_sigpending", "rt_sigtimedwait", "sigaltstack", "pause", "tkill",
          "tgkill", "pidfd_open", "pidfd_send_signal", "exit", "exit_group", "wait4", "waitid", "execve", "fork",
          "vfork", "landlock_create_ruleset", "landlock_add_rule", "landlock_restrict_self"})
        rules.allow(name);
    // A signal to itself, its own group or a process it names, never to
    // another group or to every process at once.
    rules.allow("kill", {SCMP_A0(SCMP_CMP_MASKED_EQ, 0x80000000U, 0)});
    rules.refuse(EPERM, "kill", {SCMP_A0(SCMP_CMP_MASKED_EQ, 0x80000000U, 0x80000000U)});
    // A process of its own or a thread, in the namespaces it is in.
    rules.allow("clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, NamespaceFlags, 0)});
    for (const scmp_datum_t flag : {CLONE_NEWNS, CLONE_NEWCGROUP, CLONE_NEWUTS, CLONE_NEWIPC, CLONE_NEWUSER,
                                    CLONE_NEWPID, CLONE_NEWNET})
        rules.refuse(EPERM, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)});
    // Its flags lie in memory, out of the filter's sight: the C library then
    // falls back to clone().
    rules.refuse(ENOSYS, "clone3");
    // Only the caller's own limits, priority and scheduling (process 0).
    for (const char* name : {"prlimit64", "sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr"}) {
        rules.allow(name, {SCMP_A0(SCMP_CMP_EQ, 0)});
        rules.refuse(EPERM, name, {SCMP_A0(SCMP_CMP_NE, 0)});
    }
    rules.allow("setpriority", {SCMP_A0(SCMP_CMP_EQ, PRIO_PROCESS), SCMP_A1(SCMP_CMP_EQ, 0)});
    rules.refuse(EPERM, "setpriority", {SCMP_A0(SCMP_CMP_NE, PRIO_PROCESS)});
    rules.refuse(EPERM, "setpriority", {SCMP_A0(SCMP_CMP_EQ, PRIO_PROCESS), SCMP_A1(SCMP_CMP_NE, 0)});
    constexpr scmp_datum_t IoprioWhoProcess = 1;
    rules.allow("ioprio_set", {SCMP_A0(SCMP_CMP_EQ, IoprioWhoProcess), SCMP_A1(SCMP_CMP_EQ, 0)});
    // A thread's name, its end with its parent, whether it may be dumped,
    // no new privileges: nothing of prctl() that reaches beyond itself.
    for (const scmp_datum_t option : {PR_SET_NAME, PR_GET_NAME, PR_SET_PDEATHSIG, PR_GET_PDEATHSIG, PR_GET_DUMPABLE,
                                      PR_SET_DUMPABLE, PR_SET_NO_NEW_PRIVS, PR_GET_NO_NEW_PRIVS, PR_CAPBSET_READ,
                                      PR_GET_SECCOMP, PR_GET_TIMERSLACK, PR_SET_TIMERSLACK, PR_SET_VMA})
        rules.allow("prctl", {SCMP_A0(SCMP_CMP_EQ, option)});
    // Only a further filter (one that allows less) may be added.
    rules.allow("seccomp", {SCMP_A0(SCMP_CMP_EQ, SECCOMP_SET_MODE_FILTER)});
    // The terminal and descriptor requests a C library and an event loop
    // make; every other request (a terminal's input, inode flags) is refused.
    for (const scmp_datum_t request : {TCGETS, TIOCGWINSZ, TIOCGPGRP, FIONREAD, FIONBIO, FIOCLEX, FIONCLEX})
        rules.allow("ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, LowWord, request)});
    for (const scmp_datum_t request : {scmp_datum_t(TIOCSTI), scmp_datum_t(TIOCLINUX), scmp_datum_t(TIOCCONS),
                                       scmp_datum_t(TIOCSETD), scmp_datum_t(_IOW('f', 2, long)),
                                       scmp_datum_t(_IOW('f', 2, int)), scmp_datum_t(_IOW('X', 32, char[28]))})
        rules.refuse(EPERM, "ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, LowWord, request)});

    // Local sockets: a stream socket to listen on, connected pairs; no
    // connect() to anything. The socket type without its flags
    // (SOCK_NONBLOCK, SOCK_CLOEXEC).
    constexpr scmp_datum_t TypeMask = 0xf;
    rules.allow("socket", {SCMP_A0(SCMP_CMP_EQ, AF_UNIX), SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, SOCK_STREAM)});
    rules.refuse(EAFNOSUPPORT, "socket", {SCMP_A0(SCMP_CMP_NE, AF_UNIX)});
    rules.refuse(EACCES, "socketpair", {SCMP_A0(SCMP_CMP_NE, AF_UNIX)});
    for (scmp_datum_t type = 0; type <= TypeMask; ++type) {
        if (type != SOCK_STREAM)
            rules.refuse(EACCES, "socket", {SCMP_A0(SCMP_CMP_EQ, AF_UNIX), SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type)});
        if (type == SOCK_STREAM || type == SOCK_SEQPACKET)
            rules.allow("socketpair", {SCMP_A0(SCMP_CMP_EQ, AF_UNIX), SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type)});
        else
            rules.refuse(EACCES, "socketpair",
                         {SCMP_A0(SCMP_CMP_EQ, AF_UNIX), SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type)});
    }
    for (const char* name : {"listen", "accept", "accept4", "getsockname", "getpeername", "getsockopt", "shutdown",
                             "sendto", "recvfrom"})
        rules.allow(name);
    // No descriptor is passed between processes (SCM_RIGHTS): a file
    // removed while its descriptor is on its way in a socket would keep its
    // space where no look at the processes finds it. Neither the reader nor
    // LibreOffice passes one (measured), and a filter cannot tell a message
    // that carries descriptors from one that does not: the calls that carry
    // such messages are refused whole.
    for (const char* name : {"sendmsg", "recvmsg", "sendmmsg", "recvmmsg"})
        rules.refuse(EPERM, name);
    rules.refuse(EACCES, "connect");
    // A socket is bound only to an address of the whole size, as LibreOffice
    // binds its pipe: no name chosen by the kernel, and no abstract name but
    // one of the full 108 bytes, which no program outside listens for or
    // connects to by chance.
    rules.allow("bind", {SCMP_A2(SCMP_CMP_MASKED_EQ, LowWord, sizeof(sockaddr_un))});
    // A socket's buffers keep their default sizes: what the kernel holds for
    // the read is then bounded by its number of descriptors.
    rules.refuse(EPERM, "setsockopt");

    // What is refused by name, so that it says "not permitted".
    for (const char* name :
         {"chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat", "utime", "utimes",
          "futimesat", "utimensat", "setxattr", "lsetxattr", "fsetxattr", "setxattrat", "removexattr",
          "lremovexattr", "fremovexattr", "removexattrat", "file_setattr", "inotify_init", "inotify_init1",
          "inotify_add_watch", "fanotify_init", "fanotify_mark", "unshare", "setns", "chroot", "pivot_root", "mount",
          "umount2", "mount_setattr", "move_mount", "open_tree", "open_tree_attr", "fsopen", "fsconfig", "fsmount",
          "fspick", "ptrace", "process_vm_readv", "process_vm_writev", "pidfd_getfd", "kcmp", "perf_event_open",
          "bpf", "userfaultfd", "personality", "open_by_handle_at", "name_to_handle_at", "setsid", "setpgid",
          "migrate_pages", "move_pages", "process_madvise", "set_mempolicy_home_node"})
        rules.refuse(EPERM, name);
    for (const char* name : {"io_uring_setup", "io_uring_enter", "io_uring_register", "shmget", "shmat", "shmdt",
                             "shmctl", "msgget", "msgsnd", "msgrcv", "msgctl", "semget", "semop", "semtimedop",
                             "semctl", "ipc", "mq_open", "mq_unlink", "mq_timedsend", "mq_timedreceive", "mq_notify",
                             "mq_getsetattr", "keyctl", "add_key", "request_key"})
        rules.refuse(ENOSYS, name);

    if (!ok || !rules.ok() || ::seccomp_load(filter) != 0) {
        missing->append(QStringLiteral("the call filter cannot be applied"));
        return false;
    }
    return true;
}

// The flags with which the C library makes a thread (pthread_create(), the
// same set from glibc 2.x through 2.41): memory, file-system information,
// descriptors, signal handlers and SysV undo lists shared, in the caller's
// thread group. A thread made otherwise could have a table of descriptors
// of its own, each as large as the limit allows.
constexpr scmp_datum_t ThreadFlags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM
    | CLONE_SETTLS | CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;

// The filter laid over the reader's once no process is to be started any
// more (the converter, from the start; the reader, once it has started the
// converter or when it converts nothing): threads alone, each made with
// exactly the C library's flags (the kernel reads clone()'s flags from the
// low 32 bits; one rule per bit: each of ThreadFlags present, every other
// absent, exit signal included), so every thread shares the one table of
// descriptors whose size the limit bounds. clone3() keeps its flags in
// memory, out of the filter's sight: "not implemented" makes the C library
// fall back to clone(). LibreOffice converts without starting any program
// (what it would ask, the paper size of the system, it then takes from the
// locale), so nothing it starts can outlive the read or multiply.
bool threadsOnlyRules(scmp_filter_ctx filter, QStringList* missing)
{
    FilterRules rules(filter, SCMP_ACT_ALLOW, missing);
    for (int bit = 0; bit < 32; ++bit) {
        const scmp_datum_t flag = scmp_datum_t(1) << bit;
        rules.refuse(EPERM, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, (ThreadFlags & flag) != 0 ? 0 : flag)});
    }
    rules.refuse(ENOSYS, "clone3");
    rules.refuse(EPERM, "fork");
    rules.refuse(EPERM, "vfork");
    return rules.ok();
}

// The capabilities the reader was started with (all of them where it runs
// as root, and all of those of the user namespace) are given up, for it and
// for every program it starts: the filter and the rules bind a user's own
// files, not what a capability would allow over others. False only when a
// capability is left. The bounding set is emptied too wherever the process
// may empty it (in its user namespace, or as the superuser); a user
// without namespaces may not (that takes a capability), and keeps the full
// bounding set, which only says what an exec could grant: with no
// capability held and no new privileges, no exec grants any.
bool dropCapabilities(QStringList* missing)
{
    for (int cap = 0; cap <= 63; ++cap)
        if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno == EINVAL)
            break;
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    if (::syscall(SYS_capset, &header, none) != 0) {
        missing->append(QStringLiteral("capabilities cannot be given up"));
        return false;
    }
    return true;
}

} // namespace

QStringList readableSystemFolders()
{
    QStringList dirs{QStringLiteral("/usr"),  QStringLiteral("/lib"),   QStringLiteral("/lib32"),
                     QStringLiteral("/lib64"), QStringLiteral("/libx32"), QStringLiteral("/bin"),
                     QStringLiteral("/sbin"), QStringLiteral("/opt"),   QStringLiteral("/etc"),
                     QStringLiteral("/proc"), QStringLiteral("/sys"),   QStringLiteral("/var/cache/fontconfig"),
                     // LibreOffice's shared extension folders, which Debian keeps under /var
                     QStringLiteral("/var/lib/libreoffice"), QStringLiteral("/var/spool/libreoffice")};
    // Qt's own plugins (the SQLite driver), wherever this Qt lives.
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (!plugins.isEmpty() && !plugins.startsWith(QStringLiteral("/usr/")))
        dirs << plugins;
    return dirs;
}

Seal sealIn(const QString& privateDir, bool withNamespaces, const QString& testProgram)
{
    Seal seal;
    seal.folder = privateDir;
    seal.namespaces = withNamespaces && viewCanBeMade(&seal.missing)
        && enterNamespaces(privateDir, &seal.folder, &seal.view, &seal.missing);
    // Needed for an unprivileged filter, and it keeps any program started
    // later from gaining privileges that the rules would not bind.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        seal.missing << QStringLiteral("no-new-privileges cannot be set");
        return seal;
    }
    // Pipes and sockets hold their buffers in the kernel, outside the
    // address-space limit, and the filter keeps those buffers at their
    // default sizes: the number of descriptors bounds what they hold.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max = std::min(files.rlim_max, MaxFiles);
    if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
        seal.missing << QStringLiteral("the number of descriptors cannot be bound");
    seal.calls = dropCapabilities(&seal.missing) && filterCalls(&seal.missing);
    seal.landlockAbi = landlockAbi();
    if (seal.landlockAbi < 1)
        seal.missing << QStringLiteral("the kernel has no file-system rules");
    else
        seal.files = restrictFiles(seal.folder, seal.landlockAbi, !seal.view, testProgram, &seal.missing);
    // Shut in a view of its own, nothing outside needs to look into the
    // reader (no disk to measure): no process can read its memory or trace
    // it, whatever its user. (Without namespaces the program's disk watch
    // reads its descriptors and mappings, which takes it dumpable.)
    if (seal.view)
        ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return seal;
}

QByteArray threadsOnlyFilter(QStringList* missing)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) {
        missing->append(QStringLiteral("the converter's filter cannot be made"));
        return {};
    }
    const auto release = qScopeGuard([filter] { ::seccomp_release(filter); });
    if (::seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) != 0
        || !threadsOnlyRules(filter, missing)) {
        missing->append(QStringLiteral("the converter's filter cannot be made"));
        return {};
    }
    // The program, as the kernel takes it, through a pipe (the filter
    // already in force allows no file of memory).
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        missing->append(QStringLiteral("the converter's filter cannot be written"));
        return {};
    }
    const int exported = ::seccomp_export_bpf(filter, ends[1]);
    ::close(ends[1]);
    QByteArray program;
    char buffer[4096];
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        program.append(buffer, got);
    ::close(ends[0]);
    if (exported != 0 || program.isEmpty() || program.size() % sizeof(sock_filter) != 0) {
        missing->append(QStringLiteral("the converter's filter cannot be written"));
        return {};
    }
    return program;
}

bool applyFilter(const QByteArray& program, bool everyThread)
{
    sock_fprog prog{static_cast<unsigned short>(program.size() / sizeof(sock_filter)),
                    const_cast<sock_filter*>(reinterpret_cast<const sock_filter*>(program.constData()))};
    return !program.isEmpty()
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, everyThread ? SECCOMP_FILTER_FLAG_TSYNC : 0, &prog) == 0;
}

} // namespace talvex::reader
