// What an attacker's code would try from inside the reader's seal, loaded
// with LD_PRELOAD: just before a process of the seal becomes another program
// (the reader's child becoming LibreOffice), it tries every local socket
// named in TALVEX_PROBE_SOCKETS (";"-separated paths; "@name" an abstract
// socket): a stream connect() and a datagram sent to it. It writes one line
// per socket, "<socket> stream:reached|refused dgram:sent|refused", to
// socket-probe.txt in its working folder, then becomes the program as asked.
// Only calls that are safe between fork and exec.
#include <dlfcn.h>
#include <fcntl.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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

void probe()
{
    const char* targets = std::getenv("TALVEX_PROBE_SOCKETS");
    if (!targets || !*targets)
        return;
    const int report = ::open("socket-probe.txt", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (report < 0)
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
        say(report, reached ? " stream:reached" : " stream:refused", 15);
        say(report, sent ? " dgram:sent\n" : " dgram:refused\n", sent ? 12 : 15);
        at += length + (end ? 1 : 0);
    }
    ::close(report);
}

using Execve = int (*)(const char*, char* const[], char* const[]);
Execve g_execve = nullptr;

// Found when the library is loaded: the child that calls execve() may share
// its parent's memory until it execs, and must change nothing of it.
__attribute__((constructor)) void findExecve() { g_execve = reinterpret_cast<Execve>(::dlsym(RTLD_NEXT, "execve")); }

} // namespace

extern "C" int execve(const char* path, char* const argv[], char* const envp[])
{
    probe();
    return g_execve(path, argv, envp);
}
