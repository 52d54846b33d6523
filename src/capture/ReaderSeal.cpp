#include "capture/ReaderSeal.h"

#include <QByteArray>
#include <QFile>
#include <QLibraryInfo>

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <cstring>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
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

// A user namespace (mapping this user to itself) with an empty network and
// a private view of the mounts, in which the private folder is mounted on
// /var/tmp and /tmp and an empty folder on /run. Nothing of it is seen
// outside this process tree. Every mount is checked: a view with one of
// them missing is not the view the seal counts on (*mounted false).
bool enterNamespaces(const QString& privateDir, QString* folder, bool* mounted, QStringList* missing)
{
    *mounted = false;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0) {
        *missing << QStringLiteral("no namespaces of its own (%1)").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (!writeProcFile("/proc/self/setgroups", "deny")
        || !writeProcFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1")
        || !writeProcFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1")) {
        *missing << QStringLiteral("the user namespace cannot be mapped");
        return false;
    }
    // Held (in the new view) before anything is mounted: the folder may lie
    // under a place that a mount below covers.
    const int dirFd = ::open(QFile::encodeName(privateDir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        *missing << QStringLiteral("the private folder cannot be opened");
        return true;
    }
    const QByteArray dir = "/proc/self/fd/" + QByteArray::number(dirFd);
    const auto place = [&](const char* where) {
        struct stat st {};
        if (::lstat(where, &st) != 0 && errno == ENOENT)
            return true; // not on this system: nothing there to hide
        if (::mount(dir.constData(), where, nullptr, MS_BIND | MS_REC, nullptr) == 0)
            return true;
        *missing << QStringLiteral("the private folder cannot be mounted on %1").arg(QLatin1StringView(where));
        return false;
    };
    bool whole = ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!whole)
        *missing << QStringLiteral("the mounts cannot be made private");
    whole = whole && place("/var/tmp") && place("/tmp");
    // The system's and the session's local sockets (name service cache,
    // resolver, message buses) live under /run: an empty folder stands there.
    if (whole && ::mount("tmpfs", "/run", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=64k,mode=0755") != 0) {
        *missing << QStringLiteral("/run cannot be hidden");
        whole = false;
    }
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
    // shared temporary folders: socket files alone may be made there.
    if (pipeInTmp)
        for (const char* dir : {"/tmp", "/var/tmp"})
            ok = addRule(ruleset, dir, FsMakeSock, fs) && ok;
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

// A classic BPF program over each system call: a call of another
// architecture's table ends the process; no socket can reach anything.
// connect() is refused whatever the socket, so no socket path outside (the
// session bus, a socket in the home folder, /tmp or /dev/shm) and no
// abstract name is reached, with or without namespaces; socket() makes
// only a local stream socket (LibreOffice's own pipe, which it binds and
// listens on: a stream socket cannot send to an address), socketpair() only
// a connected local stream or packet pair. io_uring, which could do all
// this without these calls, is not there; a new session or process group,
// which would take a process out of reach of the group kill, is refused.
bool filterSockets(QStringList* missing)
{
#if defined(__x86_64__)
    constexpr quint32 Arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr quint32 Arch = AUDIT_ARCH_AARCH64;
#else
    missing->append(QStringLiteral("no socket filter for this processor"));
    return false;
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    const auto stmt = [](quint16 code, quint32 k) { return sock_filter{code, 0, 0, k}; };
    const auto jumpIfEqual = [](quint32 k, quint8 skipIfTrue, quint8 skipIfFalse) {
        return sock_filter{quint16(BPF_JMP | BPF_JEQ | BPF_K), skipIfTrue, skipIfFalse, k};
    };
    const quint32 allow = SECCOMP_RET_ALLOW;
    const auto refuse = [](int error) { return quint32(SECCOMP_RET_ERRNO | (quint32(error) & SECCOMP_RET_DATA)); };
    // The socket type without its flags (SOCK_NONBLOCK, SOCK_CLOEXEC).
    constexpr quint32 TypeMask = 0xf;

    std::vector<sock_filter> p;
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    p.push_back(jumpIfEqual(Arch, 1, 0));
    p.push_back(stmt(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 table shares the architecture mark: refused as a whole.
    p.push_back(sock_filter{quint16(BPF_JMP | BPF_JGE | BPF_K), 0, 1, 0x40000000U});
    p.push_back(stmt(BPF_RET | BPF_K, refuse(ENOSYS)));
#endif
    p.push_back(jumpIfEqual(__NR_connect, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, refuse(EACCES)));
    // socket(domain, type, ...): the low words decide.
    p.push_back(jumpIfEqual(__NR_socket, 0, 8));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    p.push_back(jumpIfEqual(AF_UNIX, 1, 0));
    p.push_back(stmt(BPF_RET | BPF_K, refuse(EAFNOSUPPORT)));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])));
    p.push_back(stmt(BPF_ALU | BPF_AND | BPF_K, TypeMask));
    p.push_back(jumpIfEqual(SOCK_STREAM, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, allow));
    p.push_back(stmt(BPF_RET | BPF_K, refuse(EACCES)));
    // socketpair(domain, type, ...)
    p.push_back(jumpIfEqual(__NR_socketpair, 0, 8));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])));
    p.push_back(jumpIfEqual(AF_UNIX, 0, 5));
    p.push_back(stmt(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])));
    p.push_back(stmt(BPF_ALU | BPF_AND | BPF_K, TypeMask));
    p.push_back(jumpIfEqual(SOCK_STREAM, 1, 0));
    p.push_back(jumpIfEqual(SOCK_SEQPACKET, 0, 1));
    p.push_back(stmt(BPF_RET | BPF_K, allow));
    p.push_back(stmt(BPF_RET | BPF_K, refuse(EACCES)));
    for (const long nr : {long(__NR_io_uring_setup), long(__NR_io_uring_enter), long(__NR_io_uring_register)}) {
        p.push_back(jumpIfEqual(quint32(nr), 0, 1));
        p.push_back(stmt(BPF_RET | BPF_K, refuse(ENOSYS)));
    }
    for (const long nr : {long(__NR_setsid), long(__NR_setpgid)}) {
        p.push_back(jumpIfEqual(quint32(nr), 0, 1));
        p.push_back(stmt(BPF_RET | BPF_K, refuse(EPERM)));
    }
    p.push_back(stmt(BPF_RET | BPF_K, allow));

    const sock_fprog program{quint16(p.size()), p.data()};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) != 0) {
        missing->append(QStringLiteral("the socket filter cannot be applied"));
        return false;
    }
    return true;
#endif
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
    seal.network = filterSockets(&seal.missing);
    seal.landlockAbi = landlockAbi();
    if (seal.landlockAbi < 1)
        seal.missing << QStringLiteral("the kernel has no file-system rules");
    else
        seal.files = restrictFiles(seal.folder, seal.landlockAbi, !seal.view, &seal.missing);
    return seal;
}

} // namespace talvex::reader
