#pragma once
// What the benchmarks that open windows share: boxes that answer at once,
// a paint that waits for the window to be on screen, manual timing with the
// worst run reported, and the offscreen main.
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <vector>

namespace talvex::bench {

// Answers the code prompt with `code` and every file dialog with `file`,
// says yes to every question and shows nothing; counts the messages.
class QuietPrompts : public Prompts {
public:
    QString code;
    QString file;
    int messages = 0;
    void notice(QWidget*, const QString&, int) override {}
    void message(QWidget*, const Box&) override { ++messages; }
    bool question(QWidget*, const Box&) override { return true; }
    QString input(QWidget*, const QString&, const QString&, const QString&) override { return code; }
    QString openFileName(QWidget*, const FileDialog&) override { return file; }
    QString saveFileName(QWidget*, const FileDialog&) override { return file; }
};

// A seeded data folder in a temporary directory, its databases open, quiet
// boxes and the context the windows are handed.
struct BenchFolder {
    QTemporaryDir dir;
    std::unique_ptr<DataFolder> folder;
    Databases dbs;
    QuietPrompts prompts;
    std::unique_ptr<AppContext> ctx;

    BenchFolder()
    {
        folder = std::make_unique<DataFolder>(dir.path() + QStringLiteral("/data"));
        if (!folder->prepare().has_value() || !dbs.openAll(*folder).has_value())
            qFatal("setup: data folder");
        ctx = std::make_unique<AppContext>(*folder, dbs, prompts);
    }
};

inline void showAndPaint(QWidget* w)
{
    w->show();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w->repaint();
    QCoreApplication::processEvents();
}

// Times one run of the body per iteration (then runs `after`, untimed) and
// reports the worst run.
inline void timed(benchmark::State& state, const std::function<void()>& body, const std::function<void()>& after = {})
{
    qint64 worstUs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        body();
        const qint64 ns = clock.nsecsElapsed();
        worstUs = std::max(worstUs, ns / 1000);
        state.SetIterationTime(ns / 1e9);
        if (after)
            after();
    }
    state.counters["worst_ms"] = double(worstUs) / 1000.0;
}

// Times `ours` and a reference in turn, once each per iteration (the
// reference first), and reports the median of each and their ratio; the
// iteration time is ours. `after` runs untimed after each of the two.
inline void sideBySide(benchmark::State& state, const std::function<void()>& ours,
                       const std::function<void()>& reference, const std::function<void()>& after = {})
{
    std::vector<double> a, b;
    auto ms = [](const std::function<void()>& f) {
        QElapsedTimer clock;
        clock.start();
        f();
        return clock.nsecsElapsed() / 1e6;
    };
    for (auto _ : state) {
        b.push_back(ms(reference));
        if (after)
            after();
        const double t = ms(ours);
        a.push_back(t);
        state.SetIterationTime(t / 1000.0);
        if (after)
            after();
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double ma = median(a), mb = median(b);
    state.counters["ours_median_ms"] = ma;
    state.counters["reference_median_ms"] = mb;
    state.counters["ratio"] = mb > 0 ? ma / mb : 0.0;
}

// The main of a window benchmark: offscreen unless told otherwise, with the
// program's own look.
inline int runWindowBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setUpApplicationLook();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace talvex::bench
