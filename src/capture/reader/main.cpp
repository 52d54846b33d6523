// talvex-reader: reads one file that came from outside (an answers file or
// a workbook) on the program's behalf, in a process of its own with limits,
// and tells what it read on standard output.
//
// Built a second time for the tests (TALVEX_READER_TEST_SETTINGS), it also
// obeys TALVEX_READER_FAULT, a comma-separated list of test settings: how it
// is shut in ("unsealed", "no-namespaces"), a conversion that never ends
// ("endless-conversion"), and one fault to act out once shut in. The
// shipped reader has none of this.
#include "capture/ReaderProtocol.h"

#ifdef TALVEX_READER_TEST_SETTINGS
#include "capture/XlsConversion.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using talvex::reader::writeAll;

QList<QByteArray> settings() { return qgetenv("TALVEX_READER_FAULT").split(','); }

// Faults a test can ask of the reader, to see the program survive them.
void actOut(int replyFd)
{
    QByteArray fault;
    for (const QByteArray& word : settings())
        if (word != "unsealed" && word != "no-namespaces" && word != "endless-conversion")
            fault = word;
    if (fault.isEmpty())
        return;
    if (fault == "crash") {
        std::signal(SIGSEGV, SIG_DFL);
        std::raise(SIGSEGV);
    } else if (fault == "hang") {
        for (;;)
            ::pause();
    } else if (fault == "spin") {
        volatile unsigned long turns = 0;
        for (;;)
            turns = turns + 1;
    } else if (fault == "memory") {
        // Address space taken without touching it, until the limit refuses.
        std::vector<std::unique_ptr<char[]>> hoard;
        for (;;)
            hoard.emplace_back(new char[64 * 1024 * 1024]);
    } else if (fault == "memory-in-c") {
        // As a C library does it: allocations until one fails, then the
        // null pointer used.
        std::vector<void*> taken;
        taken.reserve(64);
        while (void* p = std::malloc(64 * 1024 * 1024))
            taken.push_back(p);
        writeAll(::open("/dev/null", O_WRONLY | O_CLOEXEC), QByteArray::number(qsizetype(taken.size())));
        volatile char* volatile nothing = nullptr;
        *nothing = 1;
    } else if (fault == "probe") {
        // What the shut-in reader can still reach: TALVEX_READER_PROBE is
        // "port;file to read;file to make". One word each on the reply.
        const QList<QByteArray> what = qgetenv("TALVEX_READER_PROBE").split(';');
        if (what.size() != 3)
            ::_exit(2);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(quint16(what.at(0).toUInt()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const bool connected = tcp >= 0 && ::connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
        const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const bool sent = udp >= 0 && ::sendto(udp, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == 1;
        const bool read = ::open(what.at(1).constData(), O_RDONLY | O_CLOEXEC) >= 0;
        const bool made = ::open(what.at(2).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600) >= 0;
        // In a view of its own, /var/tmp is the private folder (where the
        // copy of the file lies), not the system's.
        const bool privateVarTmp = ::access("/var/tmp/file", F_OK) == 0;
        writeAll(replyFd, QByteArray(connected ? "tcp:reached" : "tcp:refused") + (sent ? " udp:sent" : " udp:refused")
                     + (read ? " read:opened" : " read:refused") + (made ? " write:made" : " write:refused")
                     + (privateVarTmp ? " var-tmp:private" : " var-tmp:shared"));
    } else if (fault == "fork") {
        // Processes started once shut in (a read that converts nothing):
        // "processes N", each ended at once.
        int started = 0;
        for (; started < 8; ++started) {
            const pid_t child = ::fork();
            if (child < 0)
                break;
            if (child == 0)
                ::_exit(0);
        }
        writeAll(replyFd, "processes " + QByteArray::number(started));
    } else if (fault == "flood") {
        const QByteArray chunk(65536, '{');
        while (writeAll(replyFd, chunk)) {
        }
    } else if (fault == "garbage") {
        writeAll(replyFd, "{\"talvexReader\":1,\"job\":\"answers\",\"items\":[\"3\"]}\n");
    }
    ::_exit(0);
}

// What the probe in front of LibreOffice found, on standard error: the
// private folder may be a view that only this process tree sees.
void tellProbeReport(const QString& folder)
{
    QFile report(QDir(folder).filePath(QStringLiteral("seal-probe.txt")));
    if (report.open(QIODevice::ReadOnly))
        writeAll(STDERR_FILENO, report.readAll());
}

talvex::reader::TestSettings testSettings()
{
    talvex::reader::TestSettings test;
    const QList<QByteArray> words = settings();
    test.withNamespaces = !words.contains("no-namespaces");
    test.sealed = !words.contains("unsealed");
    // A converter that takes LibreOffice's arguments and never ends.
    if (words.contains("endless-conversion"))
        test.converter = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exec sleep 3600")};
    // A program put in front of LibreOffice (the tests' probe), started
    // with the tests' probe settings, then the real converter. The seal
    // lets this one program run where it lies (nothing is run from the
    // private folder).
    if (const QByteArray wrapper = qgetenv("TALVEX_READER_WRAPPER"); !wrapper.isEmpty()) {
        test.runnable = QString::fromLocal8Bit(wrapper);
        test.converter = {test.runnable};
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith(QStringLiteral("TALVEX_PROBE_")))
                test.converter << name + u'=' + env.value(name);
        test.converter << QStringLiteral("--") << talvex::xls::converterProgram();
    }
    test.actOut = actOut;
    test.afterServe = tellProbeReport;
    return test;
}

} // namespace
#endif

int main(int argc, char** argv)
{
#ifdef TALVEX_READER_TEST_SETTINGS
    return talvex::reader::readerMain(argc, argv, testSettings());
#else
    return talvex::reader::readerMain(argc, argv);
#endif
}
