// The setup download: 512 MB from a server on 127.0.0.1 through the
// program's transfer, against `curl -o` fetching the same answer from the same
// server. Run by hand:
//   ./build/bench/bench_download
// The goal: at most twice curl's time, and resident memory growing by less
// than 16 MB while the file streams to disk (counter rss_growth_MB).
#include "maintenance/FileTransfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace talvex;

namespace {

// 512 MiB, which is 536,870,912 bytes. It is used both as the Content-Length and in the size
// checks of both benchmarks.
constexpr qint64 kSize = 512LL * 1024 * 1024;

// Answers every request with 200 and kSize bytes of a fixed pattern, written
// from one buffer: a server that costs next to nothing.
class PatternServer {
public:
    PatternServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The port is left at zero, so the kernel picks a free one. getsockname reads it back
        // below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 8);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // The serving thread starts only after the port is known.
        m_thread = std::thread([this] { serve(); });
    }
    ~PatternServer()
    {
        // The stop flag is set before shutdown. When a blocked accept fails, the loop sees the
        // flag and ends, so join can return.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    // serve never reads the path. Any request gets the same answer.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/Soft/TalvexL/setup-TalvexL.exe").arg(m_port); }

private:
    void serve()
    {
        // One 1 MiB buffer, filled from each byte's index, is written over and over.
        std::string chunk(1 << 20, '\0');
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = char(i * 131 + 7);
        while (!m_stop) {
            const int c = ::accept(m_fd, nullptr, nullptr);
            // A failed accept only loops back to test the stop flag.
            if (c < 0)
                continue;
            char req[4096];
            std::string head;
            // Reads until the blank line that ends the headers, or until the peer closes or fails.
            // The request itself is ignored.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, req, sizeof req);
                if (n <= 0)
                    break;
                head.append(req, size_t(n));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) +
                                       "\r\nConnection: close\r\n\r\n";
            ::write(c, answer.data(), answer.size());
            // Writes at most one chunk per call and subtracts what was actually written. With full
            // writes that is 512 calls of 1,048,576 bytes.
            qint64 left = kSize;
            while (left > 0) {
                const ssize_t n = ::write(c, chunk.data(), size_t(std::min<qint64>(left, qint64(chunk.size()))));
                // An error or a closed peer drops the rest of the body. The client then has a
                // short file and fails its size check.
                if (n <= 0)
                    break;
                left -= n;
            }
            ::close(c);
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

PatternServer& server()
{
    // One server for the whole process, started on the first call and stopped at exit.
    static PatternServer s;
    return s;
}

// Resident kilobytes now (VmRSS) or at their peak (VmHWM).
qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" here resets VmHWM to the current resident size.
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_TransferDownload(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    FileTransfer transfer;
    qint64 growthKb = 0;
    for (auto _ : state) {
        // The peak is reset and the resident size read first, so VmHWM minus before is the rise
        // during this download alone.
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        QEventLoop loop;
        bool ok = false;
        // The receiver is this iteration's loop, so the connection goes away with it at the end of
        // the iteration.
        QObject::connect(&transfer, &FileTransfer::finished, &loop, [&](bool r) {
            ok = r;
            loop.quit();
        });
        transfer.start(server().url(), target);
        loop.exec();
        // Keeps the largest rise over the iterations. It is turned from KiB into MiB at the end.
        growthKb = std::max(growthKb, statusKb("VmHWM:") - before);
        // Success needs both finished(true) and a file of exactly kSize bytes.
        if (!ok || QFile(target).size() != kSize)
            state.SkipWithError("download failed");
    }
    // The byte count lets the report show throughput for each benchmark.
    state.SetBytesProcessed(state.iterations() * kSize);
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
}

void BM_CurlDownload(benchmark::State& state)
{
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("setup-TalvexL.exe"));
    for (auto _ : state) {
        QProcess p;
        // --noproxy "*" makes curl ignore proxy settings, as the application proxy is switched off
        // for the transfer.
        p.start(curl, {QStringLiteral("-s"), QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("-o"),
                       target, server().url()});
        // -1 waits without a time limit.
        p.waitForFinished(-1);
        if (p.exitCode() != 0 || QFile(target).size() != kSize)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

// Registered first, so curl's run comes before the transfer's.
BENCHMARK(BM_CurlDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TransferDownload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
