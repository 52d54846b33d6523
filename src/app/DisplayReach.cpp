/*
 * Checks whether an X11 or Wayland server takes a socket connection, without speaking its
 * protocol. x11Answers splits a DISPLAY string into protocol, host and number. It then tries a
 * socket path, the /tmp/.X11-unix/X<n> socket (abstract name first, then the file), or TCP port
 * 6000 + n with a three-second wait. waylandAnswers joins the runtime folder and the socket name.
 * waylandPluginInstalled looks for a libqwayland* file in the plugin folders, and chosenPlatform
 * reads the platform names from the arguments or the environment. Socket closes every descriptor
 * on each return path.
 */
#include "app/DisplayReach.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace talvex::display {

namespace {

// A socket that is closed however the attempt ends.
struct Socket {
    // Stays -1 when socket() fails; callers test fd >= 0 before using it.
    int fd = -1;
    // SOCK_CLOEXEC keeps the descriptor out of any process this program starts.
    explicit Socket(int domain, int type) : fd(::socket(domain, type | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Copying is forbidden so that no descriptor is closed twice.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
};

// A Unix socket at `path`; `abstract` for Linux's abstract name space (the
// name after a leading NUL), where X servers listen as well as in /tmp.
bool unixAnswers(const QByteArray& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a NUL in sun_path[0], which the zeroed struct already holds, so
    // the name is copied one byte further in.
    const qsizetype offset = abstract ? 1 : 0;
    // The name must fit with room to spare: one byte for the leading NUL of an abstract name, or
    // for the terminating NUL of a file path.
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    // An abstract name's exact length is passed, because any byte after it would count as part of
    // the name. A file path's length includes its terminating NUL. For the 17-byte
    // "/tmp/.X11-unix/X0" the length is header + 1 + 17 when abstract and header + 17 + 1 when
    // not.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    Socket s(AF_UNIX, SOCK_STREAM);
    // An accepted connection is the whole answer; the descriptor is closed on return.
    return s.fd >= 0 && ::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

// A TCP listener at host:port, given `waitMs` to answer.
bool tcpAnswers(const QByteArray& host, int port, int waitMs)
{
    addrinfo hints{};
    // AF_UNSPEC lets both IPv4 and IPv6 results be tried, in the order the resolver gives them.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    bool answered = false;
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        // Non-blocking, so connect returns EINPROGRESS at once and poll bounds the wait.
        Socket s(a->ai_family, a->ai_socktype | SOCK_NONBLOCK);
        if (s.fd < 0)
            continue;
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
            break;
        }
        // Any other error, such as a refusal, moves on to the next address.
        if (errno != EINPROGRESS)
            continue;
        pollfd p{s.fd, POLLOUT, 0};
        // A timeout (0) or a poll error (-1) leaves answered false. Each address can take up to
        // waitMs, so the total wait grows with the number of addresses.
        if (::poll(&p, 1, waitMs) == 1) {
            int error = 0;
            socklen_t size = sizeof error;
            // Writability alone does not prove success; SO_ERROR is 0 only when the connect
            // completed.
            answered = ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
    }
    ::freeaddrinfo(found);
    return answered;
}

} // namespace

bool x11Answers(const QByteArray& display)
{
    // [protocol/]host:number[.screen]
    QByteArray rest = display;
    QByteArray protocol;
    // A leading slash marks a socket path rather than a protocol, so "tcp/host:0" gives the
    // protocol "tcp" and the rest "host:0", while "/tmp/s:0" stays whole.
    if (const qsizetype slash = rest.indexOf('/'); slash > 0 && !rest.startsWith('/')) {
        protocol = rest.left(slash);
        rest = rest.mid(slash + 1);
    }
    // The last colon is used so that "[::1]:0" splits into the host "[::1]" and the number "0".
    const qsizetype colon = rest.lastIndexOf(':');
    if (colon < 0)
        return false;
    QByteArray host = rest.left(colon);
    QByteArray number = rest.mid(colon + 1);
    // The screen is dropped: "localhost:10.0" leaves the number "10".
    if (const qsizetype dot = number.indexOf('.'); dot >= 0)
        number.truncate(dot);
    bool ok = false;
    const int n = number.toInt(&ok);
    // A number that is not numeric or is negative, as in ":abc", means no display.
    if (!ok || n < 0)
        return false;
    // "/tmp/sock:0" connects to the file socket "/tmp/sock".
    if (host.startsWith('/'))
        return unixAnswers(host, false);
    if (host.isEmpty() || host == "unix" || protocol == "unix") {
        const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
        // The abstract name is tried first, then the file of the same path.
        return unixAnswers(path, true) || unixAnswers(path, false);
    }
    // Brackets are stripped because getaddrinfo takes a bare IPv6 address.
    if (host.startsWith('[') && host.endsWith(']'))
        host = host.mid(1, host.size() - 2);
    // "localhost:10.0" is asked at port 6010 and gets 3000 ms per address.
    return tcpAnswers(host, 6000 + n, 3000);
}

bool waylandAnswers(const QByteArray& waylandDisplay, const QByteArray& runtimeDir)
{
    if (waylandDisplay.isEmpty())
        return false;
    if (waylandDisplay.startsWith('/'))
        return unixAnswers(waylandDisplay, false);
    // A bare socket name has no meaning without the runtime folder.
    if (runtimeDir.isEmpty())
        return false;
    // "wayland-0" with runtime folder "/run/user/1000" gives "/run/user/1000/wayland-0".
    return unixAnswers(runtimeDir + '/' + waylandDisplay, false);
}

bool waylandPluginInstalled()
{
    QStringList folders;
    const QString platformPath = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platformPath.isEmpty())
        folders << platformPath;
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    // The toolkit's own plugin folder is searched last; a match in any folder gives true.
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    for (const QString& folder : folders)
        if (!QDir(folder).entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty())
            return true;
    return false;
}

QString chosenPlatform(int argc, char** argv)
{
    QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    // A later -platform argument overrides both the environment and any earlier argument; a
    // -platform given as the last argument is ignored.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if ((arg == "-platform" || arg == "--platform") && i + 1 < argc)
            chosen = QString::fromLocal8Bit(argv[++i]);
    }
    QStringList names;
    // Options after each ':' are dropped, so "wayland:opt;xcb" gives "wayland;xcb".
    for (const QString& entry : chosen.split(u';', Qt::SkipEmptyParts))
        names << entry.section(u':', 0, 0).trimmed();
    return names.join(u';');
}

} // namespace talvex::display
