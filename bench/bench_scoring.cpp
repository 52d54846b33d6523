// The scoring run: compute only, and load-compute-store of one subject in a
// main database holding 100,000 subjects.
#include "base/Keying.h"
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SubjectStore.h"
#include "scoring/ScoringRun.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>

using namespace talvex;
using namespace talvex::scoring;

namespace {

constexpr int SubjectCount = 100000;

// Items 1 to 241 get random answers from 0 to 4, and item 243 is set to "1"; item 242 is left
// unset.
Answers randomAnswers(std::mt19937& rng)
{
    std::uniform_int_distribution<int> pick(0, 4);
    Answers a;
    for (int i = 1; i <= 241; ++i)
        a[i] = QString::number(pick(rng));
    a[243] = QStringLiteral("1");
    return a;
}

// Construction opens the databases and loads the norms; ok stays false if any step before the
// norms fails. Filling the main database waits for ensureFilled, so BM_ComputeOnly never pays for
// the 100,000-subject fill.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<DataFolder> folder;
    Databases dbs;
    std::unique_ptr<SubjectStore> store;
    Norms norms;
    bool ok = false;

    Fixture()
    {
        folder = std::make_unique<DataFolder>(dir.path() + QStringLiteral("/data"));
        if (!folder->prepare().has_value() || !dbs.openAll(*folder).has_value())
            return;
        store = std::make_unique<SubjectStore>(*dbs.main);
        norms = *Norms::load(*dbs.norms);
        ok = true;
    }

    bool filled = false;
    bool ensureFilled()
    {
        // After a failed fill, filled stays false and the next call tries again.
        if (!filled)
            filled = fill();
        return filled;
    }

    // 100,000 subjects with random answers, in one transaction.
    bool fill()
    {
        QSqlDatabase db = dbs.main->db();
        SqlTransaction tx(db);
        std::mt19937 rng(8);
        const auto tables = schema::mainTables();
        for (const schema::Table& t : tables) {
            // QUS is the one main table that gets no rows.
            if (t.name == QLatin1String("QUS"))
                continue;
            QStringList cols, marks;
            for (const QString& c : t.columns) {
                cols << schema::quoted(c);
                marks << QStringLiteral("?");
            }
            QSqlQuery q(db);
            if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(schema::quoted(t.name), cols.join(','), marks.join(','))))
                return false;
            for (int s = 1; s <= SubjectCount; ++s) {
                // New answers are drawn for every subject in every table, so each Answer table
                // holds its own draw.
                const Answers a = randomAnswers(rng);
                // Values are bound in column order: Code gets the subject number, Jens alternates,
                // a column of an Answer table takes the answer whose number is its name, and every
                // other column stays a default-constructed QString.
                for (const QString& c : t.columns) {
                    QString v;
                    if (c == QLatin1String("Code"))
                        v = QString::number(s);
                    else if (c == QLatin1String("Jens"))
                        v = s % 2 ? QStringLiteral("زن") : QStringLiteral("مرد");
                    else if (t.name.startsWith(QLatin1String("Answer")))
                        v = a[c.toInt()];
                    q.addBindValue(v);
                }
                // Any failed prepare or insert returns false before the commit is reached.
                if (!q.exec())
                    return false;
            }
        }
        return tx.commit().has_value();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ComputeOnly(benchmark::State& state)
{
    std::mt19937 rng(1);
    const Answers a = randomAnswers(rng);
    // The fixture is built here, outside the timed loop, but its tables are never filled for this
    // benchmark.
    const Norms& norms = fixture().norms;
    for (auto _ : state) {
        RunOutcome r = computeScores(a, QStringLiteral("زن"), norms);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ComputeOnly)->Unit(benchmark::kMicrosecond);

void BM_LoadComputeStore(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.ok || !f.ensureFilled()) { // filled once, before the timed loop
        state.SkipWithError("fixture failed");
        return;
    }
    std::mt19937 rng(2);
    // Codes are drawn uniformly from 1 to 100000, so every code chosen names a seeded subject.
    std::uniform_int_distribution<int> pick(1, SubjectCount);
    for (auto _ : state) {
        RunOutcome r = scoreSubject(*f.store, f.norms, QString::number(pick(rng)));
        // A failed scoring run stops the benchmark, with the store's message as the error.
        if (!r) {
            state.SkipWithError(qPrintable(r.error().message));
            return;
        }
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadComputeStore)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A QCoreApplication is made before any benchmark runs, ahead of the fixture's databases.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
