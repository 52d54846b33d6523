// The chart windows: each opened and painted, a couple selection among
// 100,000 scored subjects, and the picture of each window for paper and for a
// document.
#include "WindowBench.h"
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

using namespace talvex;

namespace {

using talvex::bench::showAndPaint;
using talvex::bench::timed;

constexpr int kSubjects = 100000;

// A data folder with kSubjects scored subjects, made once.
struct Data : talvex::bench::BenchFolder {
    Data()
    {
        QSqlDatabase db = dbs.main->db();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF")); // setup only
        db.transaction();
        QSqlQuery ide(db);
        ide.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\") "
                                   "VALUES (?, 'نام', 'خانوادگي', '30', 'زن')"));
        QStringList cols, marks;
        for (const QString& c : schema::scoreColumns())
            cols << schema::quoted(c), marks << QStringLiteral("?");
        QList<QSqlQuery> scores;
        for (const char* t : {"Nomkham", "NomreT"}) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO %1 (\"Code\", %2) VALUES (?, %3)")
                          .arg(schema::quoted(QString::fromLatin1(t)), cols.join(", "), marks.join(", ")));
            scores << q;
        }
        for (int i = 1; i <= kSubjects; ++i) {
            const QString code = QString::number(i);
            ide.addBindValue(code);
            ide.exec();
            for (QSqlQuery& q : scores) {
                q.addBindValue(code);
                for (int k = 0; k < 35; ++k)
                    q.addBindValue(QString::number(20 + (i + k) % 60));
                q.exec();
            }
        }
        db.commit();
    }
};

Data& data()
{
    static Data d;
    return d;
}

results::ChartSnapshot snapshot()
{
    results::ChartSnapshot s;
    s.codeTerm = QStringLiteral("کد");
    s.particulars.code = QStringLiteral("7");
    for (int k = 0; k < 35; ++k) {
        s.t[k] = QString::number(25 + (k * 7) % 50);
        s.raw[k] = QString::number(8 + k);
    }
    return s;
}



void BM_ProfileOpensAndPaints(benchmark::State& state)
{
    timed(state, [] {
        auto* w = new ProfileChartWindow;
        w->load();
        w->setSnapshot(snapshot());
        showAndPaint(w);
        delete w;
    });
}
BENCHMARK(BM_ProfileOpensAndPaints)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_StyleChartsOpenAndPaint(benchmark::State& state)
{
    timed(state, [] {
        auto* w = new StyleChartsWindow;
        w->load();
        w->setSnapshot(snapshot());
        showAndPaint(w);
        delete w;
    });
}
BENCHMARK(BM_StyleChartsOpenAndPaint)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_CoupleOpensAndPaints(benchmark::State& state)
{
    Data& d = data();
    timed(state, [&] {
        auto* w = new CoupleProfileWindow(*d.ctx);
        w->load(QStringLiteral("کد"));
        showAndPaint(w);
        delete w;
    });
}
BENCHMARK(BM_CoupleOpensAndPaints)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// One subject chosen by code among 100,000 and drawn.
void BM_CoupleSelection100k(benchmark::State& state)
{
    Data& d = data();
    CoupleProfileWindow w(*d.ctx);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.load(QStringLiteral("کد"));
    showAndPaint(&w);
    auto* button = w.findChild<QPushButton*>(QStringLiteral("Command2"));
    int i = 0;
    timed(state, [&] {
        d.prompts.code = QString::number(kSubjects / 2 + (i++ % 1000) * 37);
        button->click();
        w.repaint();
    });
    if (!w.panel(1).subject)
        state.SkipWithError("no subject chosen");
}
BENCHMARK(BM_CoupleSelection100k)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_CaptureFormImage(benchmark::State& state)
{
    Data& d = data();
    std::unique_ptr<ChartWindow> w;
    switch (state.range(0)) {
    case 0: {
        auto* p = new ProfileChartWindow;
        p->setSnapshot(snapshot());
        w.reset(p);
        break;
    }
    case 1: {
        auto* s = new StyleChartsWindow;
        s->load();
        s->setSnapshot(snapshot());
        w.reset(s);
        break;
    }
    default:
        auto* c = new CoupleProfileWindow(*d.ctx);
        c->load(QStringLiteral("کد"));
        w.reset(c);
        break;
    }
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    showAndPaint(w.get());
    const CaptureMode mode = state.range(1) == 0 ? CaptureMode::Print : CaptureMode::Export;
    timed(state, [&] { benchmark::DoNotOptimize(CaptureFormImage(*w, mode)); });
    state.SetLabel(QStringLiteral("%1 %2")
                       .arg(QStringList{"profile", "style", "couple"}[int(state.range(0))],
                            mode == CaptureMode::Print ? "print" : "export")
                       .toStdString());
}
BENCHMARK(BM_CaptureFormImage)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return talvex::bench::runWindowBenchmarks(argc, argv);
}
