// The Word export of the profile window, whole (picture, PNG, XML, ZIP,
// write) and in its parts, and the style page and couple exports beside it.
#include "base/OoxmlPackage.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "results/WordDocument.h"
#include "results/WordTexts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/FrmNemudar1.h"
#include "results/gui/Frmn.h"
#include "results/gui/WordExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>

using namespace talvex;

namespace {

// Names one file in a temporary folder and says yes to replacing it; shows
// nothing.
class FixedPrompts : public Prompts {
public:
    QString file;
    int messages = 0;
    void notice(QWidget*, const QString&, int) override {}
    void message(QWidget*, const Box&) override { ++messages; }
    bool question(QWidget*, const Box&) override { return true; }
    QString input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const FileDialog&) override { return {}; }
    QString saveFileName(QWidget*, const FileDialog&) override { return file; }
};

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
    s.validityReport = QStringLiteral("پاسخ ها معتبر است\r\nتعداد پاسخ هاي خالي: 0\r\n");
    return s;
}

void showAndPaint(QWidget* w)
{
    w->show();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w->repaint();
    QCoreApplication::processEvents();
}

// Times one run of the body per iteration and reports the worst.
void timed(benchmark::State& state, const std::function<void()>& body)
{
    qint64 worstUs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        body();
        worstUs = std::max(worstUs, clock.nsecsElapsed() / 1000);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
    state.counters["worst_ms"] = double(worstUs) / 1000.0;
}

struct Profile {
    QTemporaryDir dir;
    FixedPrompts prompts;
    FrmNemudar1 window;
    WordExport word{prompts, [](const QString&) { return true; }};
    Profile()
    {
        prompts.file = dir.filePath(QStringLiteral("talvex240.docx"));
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
    if (p.prompts.messages != int(state.iterations()))
        state.SkipWithError("an export failed");
}
BENCHMARK(BM_ProfileExport)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

void BM_StylePageExport(benchmark::State& state)
{
    QTemporaryDir dir;
    FixedPrompts prompts;
    prompts.file = dir.filePath(QStringLiteral("style.docx"));
    Frmn window;
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.load();
    window.setSnapshot(snapshot());
    showAndPaint(&window);
    WordExport word(prompts, [](const QString&) { return true; });
    timed(state, [&] { word.ExportStylePageToWord(window); });
}
BENCHMARK(BM_StylePageExport)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The parts: the picture, the narrative, the document (PNG, XML, ZIP) and
// the write.
void BM_ProfileParts(benchmark::State& state)
{
    Profile p;
    const QImage picture = CaptureFormImage(p.window, CaptureMode::Export);
    const QString text = results::ProfileNarrative(p.window.snapshot());
    const QByteArray document = *results::buildWordDocument(picture, text);
    const QString file = p.dir.filePath(QStringLiteral("part.docx"));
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
        state.SetLabel(QStringLiteral("document (%1 KiB)").arg(document.size() / 1024).toStdString());
        break;
    default:
        timed(state, [&] { benchmark::DoNotOptimize(writeFileAtomically(file, document)); });
        state.SetLabel("write");
        break;
    }
}
BENCHMARK(BM_ProfileParts)->DenseRange(0, 3)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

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
