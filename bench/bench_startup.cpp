// Start-up as a user meets it: the program started as a new process on a
// data folder with 0 or 100,000 registered subjects, under a window server
// (Xvfb, started here when no DISPLAY is given), up to the first paint of
// its main window handed to the screen. Beside it, in turn, the same is
// timed for a bare Qt window of the main window's size, fonts and direction
// (bare_window); each run reports the medians and their ratio. The load reads
// the one settings row, the skin number and the logo; no whole table is read.
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SubjectStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

using namespace talvex;

namespace {

// A data folder with n subjects (their six rows each) and a logo, made once.
QString folderWith(int subjects)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (made.count(subjects))
        return made[subjects];
    const QString root = dir.path() + QStringLiteral("/d%1").arg(subjects);
    DataFolder folder(root);
    if (!folder.prepare().has_value())
        qFatal("benchmark setup failed");
    Databases dbs;
    if (!dbs.openAll(folder).has_value())
        qFatal("benchmark setup failed");
    {
    QSqlDatabase db = dbs.main->db();
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA synchronous=OFF")); // setup only
    db.transaction();
    QSqlQuery ide(db);
    ide.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\", \"Date\") "
                               "VALUES (?, 'نام', 'خانوادگي', '30', 'زن', '1404/01/01')"));
    QList<QSqlQuery> rows;
    for (const char* t : {"Answer1", "Answer2", "Answer3", "NomreT", "Nomkham"}) {
        QSqlQuery r(db);
        r.prepare(QStringLiteral("INSERT INTO %1 (\"Code\") VALUES (?)").arg(schema::quoted(QString::fromLatin1(t))));
        rows << r;
    }
    for (int i = 1; i <= subjects; ++i) {
        const QString code = QString::number(i);
        ide.addBindValue(code);
        ide.exec();
        for (QSqlQuery& r : rows) {
            r.addBindValue(code);
            r.exec();
        }
    }
    db.commit();
    QSqlQuery count(db);
    count.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\""));
    if (!count.next() || count.value(0).toInt() != subjects)
        qFatal("setup: subjects not written");
    }
    QImage logo(400, 300, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    logo.save(folder.path(schema::LogoFile), "BMP");
    dbs.closeAll();
    made[subjects] = root;
    return root;
}

QString g_display;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts a program beside this one (or the main program) and returns the
// milliseconds from its start to its first paint; negative when it failed.
double msToFirstPaint(const QString& program, const QString& root)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), g_display);
    env.insert(QStringLiteral("TALVEX_HOME"), root);
    env.insert(QStringLiteral("TALVEX_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 started = nowNs();
    p.start(program, {});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("first-paint "))
            return (line.mid(12).toLongLong() - started) / 1e6;
    return -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_FirstPaintBesideBareWindow(benchmark::State& state)
{
    const QString root = folderWith(int(state.range(0)));
    const QString dir = QCoreApplication::applicationDirPath();
    const QString talvex = QDir(dir).filePath(QStringLiteral("../src/talvex"));
    const QString bare = QDir(dir).filePath(QStringLiteral("bare_window"));
    // Warm: the fonts, libraries and the folder's pages are read once.
    for (int i = 0; i < 2; ++i)
        if (msToFirstPaint(bare, root) < 0 || msToFirstPaint(talvex, root) < 0) {
            state.SkipWithError("a program did not paint (is the window server running?)");
            return;
        }
    std::vector<double> ours, reference;
    for (auto _ : state) {
        const double b = msToFirstPaint(bare, root);
        const double t = msToFirstPaint(talvex, root);
        if (b < 0 || t < 0) {
            state.SkipWithError("a program did not paint");
            return;
        }
        reference.push_back(b);
        ours.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    const double mt = median(ours), mb = median(reference);
    state.counters["talvex_median_ms"] = mt;
    state.counters["bare_median_ms"] = mb;
    state.counters["ratio"] = mb > 0 ? mt / mb : 0;
}
// 41 alternating starts each: on a shared machine a start varies by ±15 ms,
// and fewer runs let the medians' ratio swing by several hundredths.
BENCHMARK(BM_FirstPaintBesideBareWindow)->Arg(0)->Arg(100000)->UseManualTime()->Iterations(41)
    ->Unit(benchmark::kMillisecond);

// A window server of our own when none is given.
struct WindowServer {
    QProcess xvfb;
    bool start()
    {
        g_display = qEnvironmentVariable("DISPLAY");
        if (!g_display.isEmpty())
            return true;
        for (int n = 90; n < 100; ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"),
                                                 QStringLiteral("0"), QStringLiteral("1600x1200x24"),
                                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!xvfb.waitForStarted(5000))
                return false;
            for (int i = 0; i < 100 && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); ++i)
                QThread::msleep(50);
            g_display = QStringLiteral(":%1").arg(n);
            return true;
        }
        return false;
    }
    ~WindowServer()
    {
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(5000);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    WindowServer server;
    if (!server.start())
        qFatal("no window server: install xvfb or set DISPLAY");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
