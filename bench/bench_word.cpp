// The Word export of the profile window, whole (picture, PNG, XML, ZIP,
// write) and in its parts, and the style page and couple exports beside it.
#include "WindowBench.h"
#include "base/OoxmlPackage.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "results/WordDocument.h"
#include "results/WordTexts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "results/gui/WordExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>

using namespace talvex;

namespace {

using talvex::bench::showAndPaint;
using talvex::bench::timed;

using FixedPrompts = talvex::bench::QuietPrompts;

// Thirty-five scales with fixed made-up values: t is 25 + (k*7) % 50, so k = 8 gives 25 + 56 % 50
// = 31; raw is 8 + k; the status words cycle by k % 5.
results::ChartSnapshot snapshot()
{
    const QStringList words = {QStringLiteral("بسيار پايين"), QStringLiteral("پايين"), QStringLiteral("متوسط"),
                               QStringLiteral("بالا"), QStringLiteral("بسيار بالا")};
    results::ChartSnapshot s;
    s.codeTerm = QStringLiteral("کد");
    s.particulars.code = QStringLiteral("7");
    s.particulars.firstName = QStringLiteral("سارا");
    s.particulars.lastName = QStringLiteral("كريمي");
    s.particulars.age = QStringLiteral("34");
    s.particulars.education = QStringLiteral("ليسانس");
    s.particulars.sex = QStringLiteral("زن");
    s.particulars.maritalStatus = QStringLiteral("مجرد");
    for (int k = 0; k < 35; ++k) {
        s.t[k] = QString::number(25 + (k * 7) % 50);
        s.raw[k] = QString::number(8 + k);
        s.status[k] = words[k % 5];
    }
    // The validity report ends its lines with CR LF, as the other report texts do.
    s.validityReport = QStringLiteral("پاسخ ها معتبر است\r\nتعداد پاسخ هاي خالي: 0\r\n");
    return s;
}



// Members are built in declaration order, so the temporary folder and prompts exist before the
// window and before WordExport, which is handed the prompts; they are destroyed in reverse.
struct Profile {
    QTemporaryDir dir;
    FixedPrompts prompts;
    ProfileChartWindow window;
    // The second argument is a callback taking a path; here it returns true for every path.
    WordExport word{prompts, [](const QString&) { return true; }};
    Profile()
    {
        // Every export targets this one path inside the temporary folder, so each iteration
        // replaces the file the previous one wrote.
        prompts.file = dir.filePath(QStringLiteral("talvex240.docx"));
        // With delete-on-close on, closing would make Qt delete a window that is a member of this
        // struct.
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.load();
        window.setSnapshot(snapshot());
        showAndPaint(&window);
    }
};

// The whole export as the button runs it, the file replaced each time.
void BM_ProfileExport(benchmark::State& state)
{
    Profile p;
    timed(state, [&] { p.word.ExportProfileToWord(p.window); });
    // One message per iteration is taken to mean every export ran through; any other count marks
    // the run as failed.
    if (p.prompts.messages != int(state.iterations()))
        state.SkipWithError("an export failed");
}
// Thirty fixed iterations; timed supplies each iteration's manual time.
BENCHMARK(BM_ProfileExport)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StylePageExport(benchmark::State& state)
{
    QTemporaryDir dir;
    FixedPrompts prompts;
    prompts.file = dir.filePath(QStringLiteral("style.docx"));
    StyleChartsWindow window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.load();
    window.setSnapshot(snapshot());
    showAndPaint(&window);
    WordExport word(prompts, [](const QString&) { return true; });
    // Built like Profile but inline, and it has no message-count check.
    timed(state, [&] { word.ExportStylePageToWord(window); });
}
BENCHMARK(BM_StylePageExport)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The parts: the picture, the narrative, the document (PNG, XML, ZIP) and
// the write.
void BM_ProfileParts(benchmark::State& state)
{
    Profile p;
    // The inputs every part needs are made once, before timing, so each case times only its own
    // step.
    const QImage picture = CaptureFormImage(p.window, CaptureMode::Export);
    const QString text = results::ProfileNarrative(p.window.snapshot());
    const QByteArray document = *results::buildWordDocument(picture, text);
    const QString file = p.dir.filePath(QStringLiteral("part.docx"));
    // The argument comes from DenseRange(0, 3): 0 is the picture, 1 the narrative, 2 the document,
    // and 3 reaches default, the write.
    switch (state.range(0)) {
    case 0:
        timed(state, [&] { benchmark::DoNotOptimize(CaptureFormImage(p.window, CaptureMode::Export)); });
        state.SetLabel("picture");
        break;
    case 1:
        timed(state, [&] { benchmark::DoNotOptimize(results::ProfileNarrative(p.window.snapshot())); });
        state.SetLabel("narrative");
        break;
    case 2:
        timed(state, [&] { benchmark::DoNotOptimize(results::buildWordDocument(picture, text)); });
        // Integer division truncates, so a 150,000-byte document is labelled 146 KiB.
        state.SetLabel(QStringLiteral("document (%1 KiB)").arg(document.size() / 1024).toStdString());
        break;
    default:
        // Writes the same prebuilt bytes to the same path on every iteration.
        timed(state, [&] { benchmark::DoNotOptimize(writeFileAtomically(file, document)); });
        state.SetLabel("write");
        break;
    }
}
// DenseRange(0, 3) registers four runs, one per case of the switch.
BENCHMARK(BM_ProfileParts)->DenseRange(0, 3)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The shared runner does the setup and runs the registered benchmarks.
    return talvex::bench::runWindowBenchmarks(argc, argv);
}
