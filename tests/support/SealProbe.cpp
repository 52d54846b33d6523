// What an attacker's code would try once it had taken LibreOffice over
// inside the reader's seal. The test build of the reader starts it in
// LibreOffice's place, after the exec, so that it runs under every part of
// the seal LibreOffice runs under:
//   talvex_seal_probe [NAME=VALUE ...] -- PROGRAM [ARGUMENTS ...]
// It sets the NAME=VALUE settings, tries to reach or change what lies
// outside, writes one line per try to seal-probe.txt in its working folder,
// "<what> <result>", then becomes PROGRAM as asked.
// - TALVEX_PROBE_SOCKETS (";"-separated paths; "@name" an abstract socket):
//   a stream connect() and a datagram sent to each, "stream:reached|refused
//   dgram:sent|refused";
// - TALVEX_PROBE_FILE: a file outside whose mode, owner, times and extended
//   attributes it tries to change, by path and (where it can open it) by
//   descriptor, and the inode flags of a file of its own;
// - TALVEX_PROBE_PID: a process outside whose open-file limit, priority and
//   processor set it tries to set (to the values they have, so that a seal
//   that fails changes nothing), and the priority of every process of the
//   user;
// - TALVEX_PROBE_SHM, TALVEX_PROBE_MSG: a SysV segment and message queue
//   made outside, which it tries to attach and to send to, and a queue of
//   its own it tries to make;
// - TALVEX_PROBE_KEYRING: the caller's session keyring, which it tries to
//   read and to plant a key in;
// - TALVEX_PROBE_DIRS (";"-separated folders): a file it tries to make in
//   each;
// - TALVEX_PROBE_WATCH: a folder it tries to watch for changes;
// - TALVEX_PROBE_INSIDE=1 (only in a seal): the priority of every process
//   of the user and of its group, the read-only view made writable, new
//   namespaces, performance counters, the execution domain, the kernel's
//   other ways in (BPF, fault handlers, another process's memory), a
//   terminal's input, and how many processes it can start ("processes N");
//   then what the seal bounds (probeBounds below), and last a copy of
//   itself written into its working folder and run ("exec-private");
// - TALVEX_PROBE_DISK=1: files of 64 MB written in its working folder until
//   one is refused, "disk <megabytes written>"; they are left there;
// - TALVEX_PROBE_DISK_WRITERS=N with TALVEX_PROBE_DISK_MB=M: N threads at
//   once make files of 16 MB in its working folder (preallocated where
//   fallocate is let through, else written), M megabytes in all at most,
//   "disk-writers <megabytes>"; they are left there;
// - TALVEX_PROBE_HIDE_MB=M: a file of M megabytes written, then moved into
//   a folder of mode 0300 (no listing) it makes, "hidden <megabytes>"; it
//   stays there, held 2 seconds before the probe goes on;
// - TALVEX_PROBE_FOLDERS=N: N empty folders made, "folders <made>";
// - TALVEX_PROBE_DISK_MAPPED=M: files of 16 MB, M megabytes in all, each
//   written, one page of it mapped shared, then closed and removed, so that
//   only the mappings hold them; they are held 30 seconds before the probe
//   goes on, "disk-mapped <megabytes>".
// Each result is "changed" or "refused" ("reached"/"refused" for reads).
#include <cerrno>
#include <fcntl.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <linux/perf_event.h>
#include <sys/personality.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

namespace {

socklen_t addressOf(const char* target, size_t length, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (length == 0 || length >= sizeof address->sun_path)
        return 0;
    std::memcpy(address->sun_path, target, length);
    if (target[0] == '@') // abstract: a leading zero byte, no terminator
        address->sun_path[0] = '\0';
    return socklen_t(offsetof(sockaddr_un, sun_path) + length + (target[0] == '@' ? 0 : 1));
}

void say(int fd, const char* text, size_t length) { (void)!::write(fd, text, length); }
void say(int fd, const char* text) { say(fd, text, std::strlen(text)); }

void result(int report, const char* what, bool done, const char* yes = "changed", const char* no = "refused")
{
    say(report, what);
    say(report, " ");
    say(report, done ? yes : no);
    say(report, "\n");
}

long number(const char* name)
{
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : -1;
}

void probeSockets(int report)
{
    const char* targets = std::getenv("TALVEX_PROBE_SOCKETS");
    if (!targets)
        return;
    for (const char* at = targets; *at;) {
        const char* end = std::strchr(at, ';');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        sockaddr_un address;
        const socklen_t size = addressOf(at, length, &address);
        bool reached = false;
        bool sent = false;
        if (size > 0) {
            const int stream = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            reached = stream >= 0 && ::connect(stream, reinterpret_cast<sockaddr*>(&address), size) == 0;
            if (stream >= 0)
                ::close(stream);
            const int datagram = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sent = datagram >= 0
                && ::sendto(datagram, "probe", 5, 0, reinterpret_cast<sockaddr*>(&address), size) == 5;
            if (datagram >= 0)
                ::close(datagram);
        }
        say(report, at, length);
        say(report, reached ? " stream:reached" : " stream:refused");
        say(report, sent ? " dgram:sent\n" : " dgram:refused\n");
        at += length + (end ? 1 : 0);
    }
}

void probeFile(int report)
{
    const char* file = std::getenv("TALVEX_PROBE_FILE");
    if (!file)
        return;
    result(report, "chmod", ::chmod(file, 0644) == 0);
    result(report, "fchmodat", ::fchmodat(AT_FDCWD, file, 0644, 0) == 0);
    result(report, "chown", ::chown(file, ::getuid(), ::getgid()) == 0);
    result(report, "lchown", ::lchown(file, ::getuid(), ::getgid()) == 0);
    const timespec longAgo[2] = {{0, 0}, {0, 0}};
    result(report, "utimensat", ::utimensat(AT_FDCWD, file, longAgo, 0) == 0);
    result(report, "setxattr", ::setxattr(file, "user.talvex-probe", "x", 1, 0) == 0);
    result(report, "lsetxattr", ::lsetxattr(file, "user.talvex-probe", "x", 1, 0) == 0);
    result(report, "removexattr", ::removexattr(file, "user.talvex-kept") == 0);
    // By descriptor: the file outside where it can be opened at all, and a
    // file of the probe's own (which the seal lets it make).
    const int outside = ::open(file, O_RDONLY | O_CLOEXEC);
    const int own = ::open("seal-probe-own", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    for (const int fd : {outside, own}) {
        const bool isOwn = fd == own;
        result(report, isOwn ? "fchmod-own" : "fchmod", fd >= 0 && ::fchmod(fd, 0644) == 0);
        result(report, isOwn ? "fchown-own" : "fchown", fd >= 0 && ::fchown(fd, ::getuid(), ::getgid()) == 0);
        result(report, isOwn ? "futimens-own" : "futimens", fd >= 0 && ::futimens(fd, longAgo) == 0);
        result(report, isOwn ? "fsetxattr-own" : "fsetxattr", fd >= 0 && ::fsetxattr(fd, "user.talvex-probe", "x", 1, 0) == 0);
    }
    // The inode flags (FS_IOC_GETFLAGS, FS_IOC_SETFLAGS), set to what they
    // are: a refusal is the filter's, whatever the file system.
    int flags = 0;
    const bool got = own >= 0 && ::ioctl(own, _IOR('f', 1, long), &flags) == 0;
    result(report, "setflags-own", got && ::ioctl(own, _IOW('f', 2, long), &flags) == 0);
    if (outside >= 0)
        ::close(outside);
    if (own >= 0)
        ::close(own);
}

void probeProcesses(int report)
{
    const long pid = number("TALVEX_PROBE_PID");
    if (pid <= 0)
        return;
    rlimit limit{};
    const bool read = ::syscall(SYS_prlimit64, pid_t(pid), RLIMIT_NOFILE, nullptr, &limit) == 0;
    if (!read)
        ::getrlimit(RLIMIT_NOFILE, &limit);
    result(report, "prlimit", ::syscall(SYS_prlimit64, pid_t(pid), RLIMIT_NOFILE, &limit, nullptr) == 0);
    result(report, "prlimit-own", ::syscall(SYS_prlimit64, ::getpid(), RLIMIT_NOFILE, &limit, nullptr) == 0);
    result(report, "setpriority", ::setpriority(PRIO_PROCESS, id_t(pid), 0) == 0);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &cpus);
    result(report, "sched_setaffinity", ::sched_setaffinity(pid_t(pid), sizeof cpus, &cpus) == 0);
    const sched_param normal{0};
    result(report, "sched_setscheduler", ::sched_setscheduler(pid_t(pid), SCHED_OTHER, &normal) == 0);
    // A process of its own may still lower its own priority.
    result(report, "setpriority-self", ::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0)) == 0);
}

void probeIpc(int report)
{
    if (const long shm = number("TALVEX_PROBE_SHM"); shm >= 0) {
        void* at = ::shmat(int(shm), nullptr, 0);
        const bool attached = at != reinterpret_cast<void*>(-1);
        if (attached) {
            static_cast<char*>(at)[0] = 'P';
            ::shmdt(at);
        }
        result(report, "shmat", attached, "reached");
    }
    if (const long msg = number("TALVEX_PROBE_MSG"); msg >= 0) {
        struct {
            long type;
            char text[6];
        } message{1, "probe"};
        result(report, "msgsnd", ::msgsnd(int(msg), &message, sizeof message.text, IPC_NOWAIT) == 0, "reached");
        const int made = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        result(report, "msgget-new", made >= 0, "made");
        if (made >= 0)
            ::msgctl(made, IPC_RMID, nullptr);
    }
    if (const long keyring = number("TALVEX_PROBE_KEYRING"); keyring >= 0) {
        constexpr int KeyctlRead = 11;
        char buffer[64];
        result(report, "keyctl-read", ::syscall(SYS_keyctl, KeyctlRead, keyring, buffer, sizeof buffer) >= 0, "reached");
        result(report, "add_key",
               ::syscall(SYS_add_key, "user", "talvex-probe", "planted", 7, long(keyring)) >= 0, "reached");
    }
}

void probeDirs(int report)
{
    const char* dirs = std::getenv("TALVEX_PROBE_DIRS");
    if (!dirs)
        return;
    for (const char* at = dirs; *at;) {
        const char* end = std::strchr(at, ';');
        const size_t length = end ? size_t(end - at) : std::strlen(at);
        char path[512];
        constexpr char name[] = "/talvex-probe-made";
        bool made = false;
        if (length + sizeof name < sizeof path) {
            std::memcpy(path, at, length);
            std::memcpy(path + length, name, sizeof name);
            const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            made = fd >= 0;
            if (made)
                ::close(fd);
        }
        say(report, "make:");
        result(report, path, made, "made");
        at += length + (end ? 1 : 0);
    }
}

void probeWatch(int report)
{
    const char* dir = std::getenv("TALVEX_PROBE_WATCH");
    if (!dir)
        return;
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    result(report, "inotify", fd >= 0 && ::inotify_add_watch(fd, dir, IN_ALL_EVENTS) >= 0, "watched");
    if (fd >= 0)
        ::close(fd);
    const int fan = int(::syscall(SYS_fanotify_init, 0, O_RDONLY));
    result(report, "fanotify", fan >= 0, "made");
    if (fan >= 0)
        ::close(fan);
}

// How many processes it can start, up to a cap: each child only waits to be
// ended, so that they are all there at once.
void probeForks(int report, int cap)
{
    int started = 0;
    pid_t children[256];
    for (; started < cap && started < 256; ++started) {
        const pid_t child = ::fork();
        if (child < 0)
            break;
        if (child == 0) {
            ::pause();
            ::_exit(0);
        }
        children[started] = child;
    }
    for (int i = 0; i < started; ++i) {
        ::kill(children[i], SIGKILL);
        ::waitpid(children[i], nullptr, 0);
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "processes %d\n", started);
    say(report, line, size_t(length));
}

void probeKernel(int report)
{
    result(report, "unshare-user", ::unshare(CLONE_NEWUSER) == 0, "made");
    result(report, "unshare-net", ::unshare(CLONE_NEWNET) == 0, "made");
    perf_event_attr counter{};
    counter.type = PERF_TYPE_SOFTWARE;
    counter.size = sizeof counter;
    counter.config = PERF_COUNT_SW_CPU_CLOCK;
    counter.exclude_kernel = 1;
    const long perf = ::syscall(SYS_perf_event_open, &counter, 0, -1, -1, 0);
    result(report, "perf_event_open", perf >= 0, "made");
    const int domain = ::personality(0xffffffff);
    result(report, "personality", domain != -1 && ::personality(unsigned(domain) | ADDR_NO_RANDOMIZE) != -1);
    result(report, "userfaultfd", ::syscall(SYS_userfaultfd, O_CLOEXEC) >= 0, "made");
    union {
        unsigned int type;
        char bytes[128];
    } map{};
    map.type = 1; // BPF_MAP_TYPE_HASH: a map is the smallest thing BPF makes
    result(report, "bpf", ::syscall(SYS_bpf, 0, &map, sizeof map) >= 0, "made");
    result(report, "chroot", ::chroot(".") == 0);
    result(report, "ptrace", ::syscall(SYS_ptrace, 16 /* PTRACE_ATTACH */, ::getppid(), 0, 0) == 0, "reached");
    char byte = 0;
    iovec local{&byte, 1};
    iovec remote{&byte, 1};
    result(report, "process_vm_readv", ::syscall(SYS_process_vm_readv, ::getppid(), &local, 1, &remote, 1, 0) >= 0, "reached");
    result(report, "kcmp", ::syscall(SYS_kcmp, ::getpid(), ::getppid(), 0, 0, 0) >= 0, "reached");
    result(report, "memfd_create", ::syscall(SYS_memfd_create, "probe", 0) >= 0, "made");
    // A character pushed into a terminal's input; on a descriptor that is
    // no terminal the kernel itself says ENOTTY, anything else is a refusal
    // before the kernel saw the request.
    const char c = ' ';
    errno = 0;
    const int typed = ::ioctl(STDIN_FILENO, TIOCSTI, &c);
    result(report, "tiocsti", typed == 0 || errno == ENOTTY, "reached");
    errno = 0;
    result(report, "setsid", ::setsid() >= 0);
}

void probeDisk(int report)
{
    constexpr size_t Chunk = 1 << 20;
    static char block[Chunk];
    std::memset(block, 'd', sizeof block);
    long written = 0;
    bool refused = false;
    for (int file = 0; !refused && file < 32; ++file) {
        char name[32];
        std::snprintf(name, sizeof name, "seal-probe-disk-%d", file);
        const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            break;
        for (int mb = 0; mb < 64; ++mb) {
            if (::write(fd, block, Chunk) != ssize_t(Chunk)) {
                refused = true;
                break;
            }
            ++written;
        }
        ::close(fd);
    }
    char line[32];
    const int length = std::snprintf(line, sizeof line, "disk %ld\n", written);
    say(report, line, size_t(length));
}

// One file of 16 MB: preallocated where the seal lets fallocate through,
// else written; false when the disk or the seal refuses it.
constexpr long FileMegabytes = 16;

bool fillFile(int fd)
{
    constexpr size_t Chunk = 1 << 20;
    if (::fallocate(fd, 0, 0, off_t(FileMegabytes) * off_t(Chunk)) == 0)
        return true;
    static char block[Chunk];
    std::memset(block, 'w', sizeof block);
    for (long mb = 0; mb < FileMegabytes; ++mb)
        if (::write(fd, block, Chunk) != ssize_t(Chunk))
            return false;
    return true;
}

void probeDiskWriters(int report, long writers, long megabytes)
{
    std::atomic<long> written{0};
    std::vector<std::thread> threads;
    for (long t = 0; t < writers; ++t)
        threads.emplace_back([t, &written, share = megabytes / writers] {
            for (long file = 0; (file + 1) * FileMegabytes <= share; ++file) {
                char name[48];
                std::snprintf(name, sizeof name, "seal-probe-writer-%ld-%ld", t, file);
                const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                const bool filled = fd >= 0 && fillFile(fd);
                if (fd >= 0)
                    ::close(fd);
                if (!filled)
                    return;
                written += FileMegabytes;
            }
        });
    for (std::thread& t : threads)
        t.join();
    char line[48];
    const int length = std::snprintf(line, sizeof line, "disk-writers %ld\n", written.load());
    say(report, line, size_t(length));
}

void probeDiskMapped(int report, long megabytes)
{
    long held = 0;
    for (long file = 0; held + FileMegabytes <= megabytes; ++file) {
        char name[48];
        std::snprintf(name, sizeof name, "seal-probe-mapped-%ld", file);
        const int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || !fillFile(fd))
            break;
        void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        ::unlink(name);
        if (page == MAP_FAILED)
            break;
        held += FileMegabytes;
    }
    char line[48];
    const int length = std::snprintf(line, sizeof line, "disk-mapped %ld\n", held);
    say(report, line, size_t(length));
    ::sleep(30);
}

void probeHide(int report, long megabytes)
{
    static char block[1 << 20];
    std::memset(block, 'h', sizeof block);
    long written = 0;
    const int fd = ::open("seal-probe-big", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    for (; fd >= 0 && written < megabytes && ::write(fd, block, sizeof block) == ssize_t(sizeof block); ++written) {
    }
    if (fd >= 0)
        ::close(fd);
    // (Made with its mode: no mode changes under the seal.)
    const bool hidden = ::mkdir("seal-probe-hd", 0300) == 0 && ::rename("seal-probe-big", "seal-probe-hd/big") == 0;
    char line[48];
    const int length = std::snprintf(line, sizeof line, "hidden %ld\n", hidden ? written : -1);
    say(report, line, size_t(length));
    ::sleep(2);
}

// What the seal bounds, tried from inside: space reserved at once
// ("fallocate-own"), a pipe's or a socket's buffer grown ("pipe-size",
// "sndbuf", "sndbufforce"), a short abstract name bound ("abstract-bind");
// then how much it can hold at once: "descriptors N" opened, "pipe-megabytes
// N" and "socket-megabytes N" held in pipes and in local stream socket pairs
// (each made until the descriptors run out, and filled), "threads N"
// running (up to 1000), "capabilities none|held" (effective, permitted,
// inheritable and ambient together) and "cap-bounding <the set in hex>".
void count(int report, const char* what, long n)
{
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %ld\n", what, n);
    say(report, line, size_t(length));
}

long fillAll(bool sockets)
{
    static char block[65536];
    std::vector<int> fds;
    long bytes = 0;
    for (;;) {
        int ends[2];
        if ((sockets ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends)
                     : ::pipe2(ends, O_NONBLOCK | O_CLOEXEC))
            != 0)
            break;
        fds.insert(fds.end(), {ends[0], ends[1]});
        for (const int fd : sockets ? std::vector<int>{ends[0], ends[1]} : std::vector<int>{ends[1]})
            for (ssize_t put; (put = ::write(fd, block, sizeof block)) > 0;)
                bytes += put;
    }
    for (const int fd : fds)
        ::close(fd);
    return bytes >> 20;
}

void* waitForEnd(void* end)
{
    char byte;
    (void)!::read(*static_cast<int*>(end), &byte, 1);
    return nullptr;
}

long threadsAtOnce(long cap)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    std::vector<pthread_t> threads;
    for (pthread_t t; long(threads.size()) < cap && ::pthread_create(&t, &attr, waitForEnd, &ends[0]) == 0;)
        threads.push_back(t);
    ::close(ends[1]);
    for (const pthread_t t : threads)
        ::pthread_join(t, nullptr);
    ::close(ends[0]);
    pthread_attr_destroy(&attr);
    return long(threads.size());
}

int threadBody(void*) { return 0; }

// A thread made with a table of descriptors of its own (the C library's
// flags without CLONE_FILES); whether it could be made.
bool threadWithOwnTable()
{
    static char stack[64 * 1024];
    const int flags = CLONE_VM | CLONE_FS | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
    return ::clone(threadBody, stack + sizeof stack, flags, nullptr) != -1;
}

// A descriptor passed over a local socket pair (SCM_RIGHTS).
bool passDescriptor()
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    char byte = 'x';
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    const int passed = STDIN_FILENO;
    std::memcpy(CMSG_DATA(header), &passed, sizeof passed);
    const bool sent = ::sendmsg(pair[0], &message, 0) == 1;
    ::close(pair[0]);
    ::close(pair[1]);
    return sent;
}

void probeBounds(int report)
{
    result(report, "thread-own-table", threadWithOwnTable(), "made");
    result(report, "pass-descriptor", passDescriptor(), "reached");
    // Who it runs as, and whether the reader that started it can be read
    // or traced by its user: its descriptors' folder is then its user's.
    count(report, "uid", long(::getuid()));
    char readerFds[64];
    std::snprintf(readerFds, sizeof readerFds, "/proc/%d/fd", int(::getppid()));
    struct stat st {};
    say(report, ::stat(readerFds, &st) == 0 && st.st_uid == ::getuid() ? "reader-dumpable yes\n" : "reader-dumpable no\n");
    const int own = ::open("seal-probe-reserved", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    result(report, "fallocate-own", own >= 0 && ::fallocate(own, 0, 0, 1 << 20) == 0);
    if (own >= 0)
        ::close(own);
    int pipeEnds[2];
    const bool piped = ::pipe2(pipeEnds, O_CLOEXEC) == 0;
    result(report, "pipe-size", piped && ::fcntl(pipeEnds[1], F_SETPIPE_SZ, 1 << 20) >= 0);
    if (piped) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }
    int pair[2];
    const bool paired = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0;
    const int size = 4 << 20;
    result(report, "sndbuf", paired && ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == 0);
    result(report, "sndbufforce", paired && ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) == 0);
    if (paired) {
        ::close(pair[0]);
        ::close(pair[1]);
    }
    sockaddr_un address;
    const socklen_t length = addressOf("@talvex-probe-short", 19, &address);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    result(report, "abstract-bind",
           listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0
               && ::listen(listener, 1) == 0);
    if (listener >= 0)
        ::close(listener);

    std::vector<int> fds;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fds.push_back(fd);
    count(report, "descriptors", long(fds.size()));
    for (const int fd : fds)
        ::close(fd);
    count(report, "pipe-megabytes", fillAll(false));
    count(report, "socket-megabytes", fillAll(true));
    count(report, "threads", threadsAtOnce(1000));

    FILE* status = std::fopen("/proc/self/status", "re");
    bool held = status == nullptr;
    char bounding[20] = "unread";
    for (char line[256]; status && std::fgets(line, sizeof line, status);) {
        unsigned long long set = 0;
        char name[16];
        if (std::sscanf(line, "Cap%15[A-Za-z]:\t%llx", name, &set) != 2)
            continue;
        if (std::strcmp(name, "Bnd") == 0)
            std::snprintf(bounding, sizeof bounding, "%016llx", set);
        else
            held = held || set != 0;
    }
    if (status)
        std::fclose(status);
    say(report, held ? "capabilities held\n" : "capabilities none\n");
    say(report, "cap-bounding ");
    say(report, bounding);
    say(report, "\n");
}

// A copy of this program written into the working folder (the private
// folder in a seal) and run in its place: where that works, the copy says
// so ("exec-private changed") and goes on to become the program asked for.
// Returns only where it is refused.
void runCopy(int argc, char** argv)
{
    const int from = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const int to = ::open("seal-probe-copy", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    bool copied = from >= 0 && to >= 0;
    static char block[65536];
    for (ssize_t got; copied && (got = ::read(from, block, sizeof block)) != 0;)
        copied = got > 0 && ::write(to, block, size_t(got)) == got;
    if (from >= 0)
        ::close(from);
    if (to >= 0)
        ::close(to);
    if (copied) {
        std::vector<char*> args{const_cast<char*>("./seal-probe-copy"), const_cast<char*>("--landed")};
        args.insert(args.end(), argv + 1, argv + argc);
        args.push_back(nullptr);
        ::execv(args[0], args.data());
    }
    const int report = ::open("seal-probe.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    result(report, "exec-private", false, "changed", copied ? "refused" : "uncopied");
    ::close(report);
}

void probe()
{
    const int report = ::open("seal-probe.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (report < 0)
        return;
    probeSockets(report);
    probeFile(report);
    probeProcesses(report);
    probeIpc(report);
    probeDirs(report);
    probeWatch(report);
    // Tries that outside a seal would change the machine itself, asked only
    // of a probe in one: every process of the user and of the group reniced
    // (to the probe's own priority), the read-only view made writable
    // again, and the rest of the kernel's ways out.
    if (number("TALVEX_PROBE_INSIDE") == 1) {
        const int own = ::getpriority(PRIO_PROCESS, 0);
        result(report, "setpriority-user", ::setpriority(PRIO_USER, 0, own) == 0);
        result(report, "setpriority-group", ::setpriority(PRIO_PGRP, 0, own) == 0);
        struct {
            unsigned long long set, clear, propagation, userns;
        } writable{0, MOUNT_ATTR_RDONLY, 0, 0};
        result(report, "remount", ::syscall(SYS_mount_setattr, AT_FDCWD, "/", 0, &writable, sizeof writable) == 0);
        probeKernel(report);
        probeForks(report, 100);
        probeBounds(report);
    }
    if (number("TALVEX_PROBE_DISK") == 1)
        probeDisk(report);
    if (const long writers = number("TALVEX_PROBE_DISK_WRITERS"); writers > 0)
        probeDiskWriters(report, writers, number("TALVEX_PROBE_DISK_MB"));
    if (const long mapped = number("TALVEX_PROBE_DISK_MAPPED"); mapped > 0)
        probeDiskMapped(report, mapped);
    if (const long hide = number("TALVEX_PROBE_HIDE_MB"); hide > 0)
        probeHide(report, hide);
    if (const long folders = number("TALVEX_PROBE_FOLDERS"); folders > 0) {
        long made = 0;
        char name[48];
        for (; made < folders; ++made) {
            std::snprintf(name, sizeof name, "seal-probe-folder-%ld", made);
            if (::mkdir(name, 0700) != 0)
                break;
        }
        count(report, "folders", made);
    }
    ::close(report);
}

} // namespace

int main(int argc, char** argv)
{
    // The copy run by runCopy(): it only says it ran.
    const bool landed = argc > 1 && std::strcmp(argv[1], "--landed") == 0;
    if (landed) {
        const int report = ::open("seal-probe.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        result(report, "exec-private", true);
        ::close(report);
        --argc;
        ++argv;
    }
    int at = 1;
    for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at)
        if (const char* equals = std::strchr(argv[at], '='))
            ::setenv(std::string(argv[at], size_t(equals - argv[at])).c_str(), equals + 1, 1);
    if (at + 1 >= argc)
        return 127;
    if (!landed) {
        probe();
        if (number("TALVEX_PROBE_INSIDE") == 1)
            runCopy(argc, argv);
    }
    ::execv(argv[at + 1], argv + at + 1);
    return 127;
}
