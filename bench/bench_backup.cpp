// Backup and restore of a main database of 100,000 scored subjects (about
// 100 MB): the window's copy and restore against cp + sync of the same file,
// and the integrity check on its own. Reported: wall time, and how far the
// resident memory rose above where it stood before the run (VmHWM after the
// peak is reset).
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "maintenance/Backup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace talvex;

namespace {

// Each table except QUS gets this many rows in fill(), keyed by codes 1 to SubjectCount.
constexpr int SubjectCount = 100000;

// Built once through fixture(). ok turns true only when preparing the folder, opening the
// databases, filling them and making the first backup copy all succeed. Every benchmark skips with
// an error otherwise.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<DataFolder> folder;
    QString database;
    QString backupFile;
    bool ok = false;

    Fixture()
    {
        folder = std::make_unique<DataFolder>(dir.path() + QStringLiteral("/data"));
        Databases dbs;
        if (!folder->prepare().has_value() || !dbs.openAll(*folder).has_value())
            return;
        if (!fill(dbs.main->db()))
            return;
        // The databases are closed before the main database is used by its path. From here on the
        // benchmarks work on the file alone.
        dbs.closeAll();
        database = folder->path(schema::MainDb);
        backupFile = folder->path(schema::BackupFolder + QStringLiteral("/bench.TALVEX"));
        // This backup is the input that the integrity check and restore benchmarks read, and ok is
        // its outcome.
        ok = backup::CopyFileInChunks(database, backupFile).has_value();
    }

    // 100,000 subjects with random answers and scores, in one transaction.
    static bool fill(QSqlDatabase db)
    {
        // All rows go in under one transaction. A failed prepare or exec returns early, so the
        // commit at the end is never reached.
        SqlTransaction tx(db);
        // The fixed seed gives the same values on every run, so sizes and timings stay comparable
        // between runs.
        std::mt19937 rng(8);
        // The bounds are inclusive: answers 0–4, raw scores 0–32, T-scores 20–90.
        std::uniform_int_distribution<int> answer(0, 4), raw(0, 32), t(20, 90);
        const QString report = QStringLiteral("پاسخ به سؤال 241 معتبر است\r\nتعداد سؤالهاي بي پاسخ: 0\r\n");
        for (const schema::Table& table : schema::mainTables()) {
            if (table.name == QLatin1String("QUS"))
                continue;
            QStringList cols, marks;
            for (const QString& c : table.columns) {
                cols << schema::quoted(c);
                marks << QStringLiteral("?");
            }
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(schema::quoted(table.name), cols.join(','), marks.join(','))))
                return false;
            // Each subject runs one exec. Values are bound in table.columns order, the same order
            // the column list and the ? marks were built in.
            for (int s = 1; s <= SubjectCount; ++s) {
                for (const QString& c : table.columns) {
                    QString v;
                    // The first matching case wins. A Code column gets s in any table, so it is
                    // never random. Jens alternates by parity: s = 3 gives "زن" and s = 4 gives
                    // "مرد".
                    if (c == QLatin1String("Code"))
                        v = QString::number(s);
                    else if (c == QLatin1String("etebar"))
                        v = report;
                    else if (table.name.startsWith(QLatin1String("Answer")))
                        v = QString::number(answer(rng));
                    else if (table.name == QLatin1String("Nomkham"))
                        v = QString::number(raw(rng));
                    else if (table.name == QLatin1String("NomreT"))
                        v = QString::number(t(rng));
                    else if (c == QLatin1String("Jens"))
                        v = s % 2 ? QStringLiteral("زن") : QStringLiteral("مرد");
                    else
                        v = QStringLiteral("نام %1").arg(s);
                    q.addBindValue(v);
                }
                if (!q.exec())
                    return false;
            }
        }
        return tx.commit().has_value();
    }
};

Fixture& fixture()
{
    // A function-local static, built on the first call and shared by all four benchmarks. Each
    // benchmark calls it before its loop, so the fill is never inside a timed iteration.
    static Fixture f;
    return f;
}

// Finds the line that starts with field and returns its first number. For example, "VmRSS:   12345
// kB" gives 12345. It returns -1 when the file can't be opened or the field is absent.
qint64 statusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Resets the peak resident size, runs `work`, and gives how far the peak
// rose above the resident size before it (in KiB).
template <class Work>
qint64 peakRise(Work work)
{
    // On Linux, writing "5" here resets VmHWM to the current resident size. If the open fails,
    // VmHWM keeps an older peak.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
    reset.close();
    const qint64 before = statusKb("VmRSS:");
    work();
    return statusKb("VmHWM:") - before;
}

void setSize(benchmark::State& state, const Fixture& f)
{
    // Decimal megabytes of the main database file, for example 104,857,600 bytes reported as
    // 104.86.
    state.counters["MB"] = double(QFileInfo(f.database).size()) / 1e6;
}

void BM_CpSync(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    const QString target = f.dir.path() + QStringLiteral("/cp.TALVEX");
    for (auto _ : state) {
        QProcess p;
        // Under sh -c, the source and target arrive as $0 and $1, separate arguments rather than
        // text inside the command. sync runs only if cp succeeded.
        p.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp \"$0\" \"$1\" && sync \"$1\""), f.database, target});
        // A two-minute limit. A timeout or a nonzero exit ends the benchmark with an error.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) {
            state.SkipWithError("cp failed");
            return;
        }
    }
    setSize(state, f);
}
BENCHMARK(BM_CpSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Backup(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    const QString target = f.folder->path(schema::BackupFolder + QStringLiteral("/run.TALVEX"));
    qint64 rise = 0;
    for (auto _ : state) {
        Result r;
        // rise keeps the largest peak rise seen over the five iterations. The same target is
        // written on each run.
        rise = std::max(rise, peakRise([&] { r = backup::CopyFileInChunks(f.database, target, backup::eventLoopYield()); }));
        if (!r.has_value()) {
            state.SkipWithError(qPrintable(r.error()));
            return;
        }
    }
    state.counters["peak_rise_KiB"] = double(rise);
    setSize(state, f);
}
BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_IntegrityCheck(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    for (auto _ : state) {
        // A full-depth check of the fixture's backup, repeated on the same file each iteration.
        const Result r = backup::checkCandidate(f.backupFile, backup::CheckDepth::Full);
        if (!r.has_value()) {
            state.SkipWithError(qPrintable(r.error()));
            return;
        }
    }
    setSize(state, f);
}
BENCHMARK(BM_IntegrityCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Restore(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok) {
        state.SkipWithError("fixture failed");
        return;
    }
    qint64 rise = 0;
    for (auto _ : state) {
        Result r;
        // The target is the main database itself, the file the backup was made from.
        rise = std::max(rise, peakRise([&] { r = backup::restoreDatabase(f.backupFile, f.database, backup::eventLoopYield()); }));
        if (!r.has_value()) {
            state.SkipWithError(qPrintable(r.error()));
            return;
        }
    }
    state.counters["peak_rise_KiB"] = double(rise);
    setSize(state, f);
}
// Benchmarks run in registration order, so the restore runs after the copy and the check that read
// the same files.
BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The core application exists before any benchmark builds the fixture and lasts for the whole
    // run.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
