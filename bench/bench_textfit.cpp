// Fitting every text of a window into its box: the paper answer sheet, the
// window with the most texts (240 item numbers and their boxes), opened with
// its skin, and its texts fitted again as after a change of skin.
#include "capture/gui/PaperAnswerSheet.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "gui/TextFit.h"
#include "base/DataFolder.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace talvex;

namespace {

struct Folder {
    QTemporaryDir dir;
    DataFolder folder{dir.path()};
    Databases dbs;
    GuiPrompts prompts;
    std::unique_ptr<AppContext> ctx;
    Folder()
    {
        if (!folder.prepare().has_value() || !dbs.openAll(folder).has_value())
            qFatal("setup: no data folder");
        ctx = std::make_unique<AppContext>(folder, dbs, prompts);
    }
};

void BM_OpenPaperSheet(benchmark::State& state)
{
    Folder f;
    for (auto _ : state) {
        PaperAnswerSheet w(*f.ctx);
        benchmark::DoNotOptimize(w.pageNumber());
    }
}
BENCHMARK(BM_OpenPaperSheet)->Unit(benchmark::kMillisecond);

void BM_FitPaperSheetAgain(benchmark::State& state)
{
    Folder f;
    PaperAnswerSheet w(*f.ctx);
    for (auto _ : state)
        fitTexts(&w);
}
BENCHMARK(BM_FitPaperSheetAgain)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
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
