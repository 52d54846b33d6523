// Finding one subject's six rows by code and writing one answer, with 100 and
// with 100,000 subjects registered. Every lookup goes through the Code index,
// so the time per lookup should barely grow with the table.
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SubjectStore.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace talvex;

namespace {
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<DataFolder> folder;
    Databases dbs;
    std::unique_ptr<SubjectStore> store;
};

// The data folders made, kept across benchmarks. They are let go of in main,
// while Qt's SQL connections can still be closed: a static would go after
// Qt's connection registry and crash at exit.
std::map<int, std::unique_ptr<Fixture>> g_fixtures;

Fixture& fixtureWith(int subjects)
{
    auto& f = g_fixtures[subjects];
    if (f)
        return *f;
    f = std::make_unique<Fixture>();
    f->folder = std::make_unique<DataFolder>(f->dir.path() + "/d");
    if (!f->folder->prepare().has_value())
        qFatal("benchmark setup failed");
    if (!f->dbs.openAll(*f->folder).has_value())
        qFatal("benchmark setup failed");
    f->store = std::make_unique<SubjectStore>(*f->dbs.main);
    QSqlQuery q(f->dbs.main->db());
    q.exec("PRAGMA synchronous=OFF"); // setup only: the measured writes below sync again
    for (int i = 1; i <= subjects; ++i) {
        Subject s;
        s.code = QString::number(i);
        s.firstName = "نام";
        s.lastName = QStringLiteral("خانواده %1").arg(i % 5000);
        s.sex = i % 2 ? "مرد" : "زن";
        s.group = "A";
        if (!f->store->registerSubject(s).has_value())
            qFatal("benchmark setup failed");
    }
    q.exec("PRAGMA synchronous=FULL");
    return *f;
}

void BM_FindSixRows(benchmark::State& state)
{
    Fixture& f = fixtureWith(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const QString code = QString::number(1 + (i++ * 7919) % state.range(0));
        benchmark::DoNotOptimize(f.store->findSubject(code));
        benchmark::DoNotOptimize(f.store->loadAnswers(code));
        benchmark::DoNotOptimize(f.store->loadRawScores(code));
        benchmark::DoNotOptimize(f.store->loadTScores(code));
    }
}
BENCHMARK(BM_FindSixRows)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_WriteOneAnswer(benchmark::State& state)
{
    Fixture& f = fixtureWith(static_cast<int>(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        const QString code = QString::number(1 + (i * 7919) % state.range(0));
        if (!f.store->saveAnswer(code, 1 + i % 243, i % 243 >= 241 ? "1" : "2").has_value())
            qFatal("a measured write failed");
        ++i;
    }
}
BENCHMARK(BM_WriteOneAnswer)->Arg(100)->Arg(100000)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_fixtures.clear();
    return 0;
}
