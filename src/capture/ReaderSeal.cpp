#include "capture/ReaderSeal.h"

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>
#include <QScopeGuard>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// User, mount, network, IPC and process namespaces (the user mapped to
// itself): an empty network; no SysV IPC object or message queue of
// outside; no process of outside even visible. In the private view of the
// mounts the whole tree is read only, the private folder (writable) is
// also /tmp and /var/tmp, an empty folder stands on /run, and /proc shows
// only the processes of the namespace. Nothing of it is seen outside this
// process tree. Every step is checked: a view with one missing is not the
// view the seal counts on (*mounted false).
bool enterNamespaces(const QString& privateDir, QString* folder, bool* mounted, QStringList* missing)
{
    *mounted = false;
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
    if (!becomeReaderInPidNamespace()) {
        *missing << QStringLiteral("no process namespace of its own");
        return true;
    }
    // Held (in the new view) before anything is mounted: the folder may lie
    // under a place that a mount below covers.
    const int dirFd = ::open(QFile::encodeName(privateDir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *missing << QStringLiteral("the private folder cannot be opened");
        return true;
    }
    const QByteArray dir = "/proc/self/fd/" + QByteArray::number(dirFd);
    QList<const char*> privatePlaces;
    const auto place = [&](const char* where) {
        struct stat st {};
        if (::lstat(where, &st) != 0 && errno == ENOENT)
            return true; // not on this system: nothing there to hide
        if (::mount(dir.constData(), where, nullptr, MS_BIND | MS_REC, nullptr) == 0) {
            privatePlaces << where;
            return true;
        }
        *missing << QStringLiteral("the private folder cannot be mounted on %1").arg(QLatin1StringView(where));
        return false;
    };
    const auto step = [&](bool ok, const QString& what) {
        if (!ok)
            *missing << what;
        return ok;
    };
    bool whole = step(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0,
                      QStringLiteral("the mounts cannot be made private"));
    whole = whole && place("/var/tmp") && place("/tmp");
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
    whole = whole
        && step(::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0,
                QStringLiteral("/proc cannot show the namespace alone"));
    ::close(dirFd);
    if (!whole || ::chdir("/tmp") != 0)
        return true; // in the namespaces, but not with the view counted on
    *folder = QStringLiteral("/tmp");
    *mounted = true;
    return true;
}

// Only privateDir writable; the system folders readable (and executable:
// LibreOffice and the libraries are started from there).
bool restrictFiles(const QString& privateDir, int abi, bool pipeInTmp, QStringList* missing)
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
    ok = addRule(ruleset, QFile::encodeName(privateDir), fs, fs) && ok;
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
        {"fchmodat2", 452}, {"setxattrat", 463}, {"removexattrat", 466}, {"open_tree_attr", 467}, {"file_setattr", 469},
    };
    for (const auto& [call, number] : newer)
        if (std::strcmp(call, name) == 0)
            return number;
    return __NR_SCMP_ERROR;
}

// The system-call filter, which binds what the file-system rules cannot:
// - no socket reaches anything: connect() is refused whatever the socket
//   (so no socket path outside, such as the session bus or a socket in the
//   home folder, /tmp or /dev/shm, and no abstract name is reached);
//   socket() makes only a local stream socket (LibreOffice's own pipe,
//   which it binds and listens on: a stream socket cannot send to an
//   address), socketpair() only a connected local stream or packet pair;
//   io_uring, which could do all this without these calls, is not there;
// - no file's mode, owner, times or extended attributes change, by path or
//   by descriptor, nor its inode flags (immutable, append only);
// - no limit, priority, scheduling, processor or memory placement of any
//   process but the caller itself changes, and no signal goes to every
//   process at once;
// - no SysV IPC object or POSIX message queue is reached, no key of any
//   keyring read or planted;
// - no mount is made, moved or changed, so the read-only view stays;
// - no new session or process group takes a process out of reach of the
//   program's group kill.
// A call of another architecture's table ends the process.
bool filterCalls(QStringList* missing)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!filter) {
        missing->append(QStringLiteral("the call filter cannot be made"));
        return false;
    }
    const auto release = qScopeGuard([filter] { ::seccomp_release(filter); });
    bool ok = ::seccomp_attr_set(filter, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS) == 0;
    const auto refuse = [&](int error, const char* name, std::initializer_list<scmp_arg_cmp> args = {}) {
        const int nr = callNumber(name);
        if (nr == __NR_SCMP_ERROR)
            return; // unknown to this architecture: nothing to refuse
        const std::vector<scmp_arg_cmp> conditions(args);
        if (::seccomp_rule_add_array(filter, SCMP_ACT_ERRNO(quint32(error)), nr, unsigned(conditions.size()),
                                     conditions.data())
            != 0) {
            missing->append(QStringLiteral("the filter refuses no %1").arg(QLatin1StringView(name)));
            ok = false;
        }
    };
    // The socket type without its flags (SOCK_NONBLOCK, SOCK_CLOEXEC).
    constexpr scmp_datum_t TypeMask = 0xf;

    refuse(EACCES, "connect");
    refuse(EAFNOSUPPORT, "socket", {SCMP_A0(SCMP_CMP_NE, AF_UNIX)});
    refuse(EACCES, "socketpair", {SCMP_A0(SCMP_CMP_NE, AF_UNIX)});
    for (scmp_datum_t type = 0; type <= TypeMask; ++type) {
        if (type != SOCK_STREAM)
            refuse(EACCES, "socket", {SCMP_A0(SCMP_CMP_EQ, AF_UNIX), SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type)});
        if (type != SOCK_STREAM && type != SOCK_SEQPACKET)
            refuse(EACCES, "socketpair", {SCMP_A0(SCMP_CMP_EQ, AF_UNIX), SCMP_A1(SCMP_CMP_MASKED_EQ, TypeMask, type)});
    }
    for (const char* name : {"io_uring_setup", "io_uring_enter", "io_uring_register"})
        refuse(ENOSYS, name);

    for (const char* name : {"chmod", "fchmod", "fchmodat", "fchmodat2", "chown", "fchown", "lchown", "fchownat",
                             "utime", "utimes", "futimesat", "utimensat", "setxattr", "lsetxattr", "fsetxattr",
                             "setxattrat", "removexattr", "lremovexattr", "fremovexattr", "removexattrat",
                             "file_setattr"})
        refuse(EPERM, name);
    // The inode flags' requests (the kernel's FS_IOC_SETFLAGS, its 32-bit
    // twin and FS_IOC_FSSETXATTR, whose argument is 28 bytes); the request
    // is an unsigned int, so only its low word counts.
    for (const scmp_datum_t request : {scmp_datum_t(_IOW('f', 2, long)), scmp_datum_t(_IOW('f', 2, int)),
                                       scmp_datum_t(_IOW('X', 32, char[28]))})
        refuse(EPERM, "ioctl", {SCMP_A1(SCMP_CMP_MASKED_EQ, 0xffffffffU, request)});

    // Process 0 is the caller itself; any other number, its own included,
    // is refused.
    for (const char* name : {"prlimit64", "sched_setaffinity", "sched_setscheduler", "sched_setparam", "sched_setattr",
                             "migrate_pages", "move_pages", "set_mempolicy_home_node", "process_madvise"})
        refuse(EPERM, name, {SCMP_A0(SCMP_CMP_NE, 0)});
    // setpriority(PRIO_PROCESS, 0) alone: a process group or every process
    // of the user is refused.
    refuse(EPERM, "setpriority", {SCMP_A0(SCMP_CMP_NE, PRIO_PROCESS)});
    refuse(EPERM, "setpriority", {SCMP_A1(SCMP_CMP_NE, 0)});
    // kill(-1) signals every process the caller may signal: every process
    // of the user, where Landlock has no signal scope.
    refuse(EPERM, "kill", {SCMP_A0(SCMP_CMP_MASKED_EQ, 0xffffffffU, 0xffffffffU)});
    constexpr scmp_datum_t IoprioWhoProcess = 1;
    refuse(EPERM, "ioprio_set", {SCMP_A0(SCMP_CMP_NE, IoprioWhoProcess)});
    refuse(EPERM, "ioprio_set", {SCMP_A1(SCMP_CMP_NE, 0)});

    for (const char* name : {"shmget", "shmat", "shmdt", "shmctl", "msgget", "msgsnd", "msgrcv", "msgctl", "semget",
                             "semop", "semtimedop", "semctl", "ipc", "mq_open", "mq_unlink", "mq_timedsend",
                             "mq_timedreceive", "mq_notify", "mq_getsetattr", "keyctl", "add_key", "request_key"})
        refuse(ENOSYS, name);

    for (const char* name : {"mount", "umount2", "mount_setattr", "move_mount", "open_tree", "open_tree_attr", "fsopen",
                             "fsconfig", "fsmount", "fspick", "pivot_root", "setsid", "setpgid"})
        refuse(EPERM, name);

    if (!ok || ::seccomp_load(filter) != 0) {
        missing->append(QStringLiteral("the call filter cannot be applied"));
        return false;
    }
    return true;
}

// The capabilities the reader was started with (all of them where it runs
// as root, and all of those of the user namespace) are given up, for it and
// for every program it starts: the filter and the rules bind a user's own
// files, not what a capability would allow over others. False only when a
// capability is left.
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

Seal sealIn(const QString& privateDir, bool withNamespaces)
{
    Seal seal;
    seal.folder = privateDir;
    seal.namespaces = withNamespaces && enterNamespaces(privateDir, &seal.folder, &seal.view, &seal.missing);
    // Needed for an unprivileged filter, and it keeps any program started
    // later from gaining privileges that the rules would not bind.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        seal.missing << QStringLiteral("no-new-privileges cannot be set");
        return seal;
    }
    seal.calls = dropCapabilities(&seal.missing) && filterCalls(&seal.missing);
    seal.landlockAbi = landlockAbi();
    if (seal.landlockAbi < 1)
        seal.missing << QStringLiteral("the kernel has no file-system rules");
    else
        seal.files = restrictFiles(seal.folder, seal.landlockAbi, !seal.view, &seal.missing);
    return seal;
}

} // namespace talvex::reader
