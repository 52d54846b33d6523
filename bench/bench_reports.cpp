// The printed pages: from the click of a chart window's print button to its
// preview shown with the page drawn in it, and one filled page written to
// PDF, for each of the three pages. Beside the profile's print click, in
// turn: a plain QPrintPreviewDialog showing the window's print picture.
#include "WindowBench.h"
#include "base/DataFolder.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "results/ReportFills.h"
#include "results/ReportRenderer.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ChartWindows.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "results/gui/ReportPreview.h"
#include "scoring/ScoreSheet.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

using namespace talvex;

namespace {

using talvex::bench::showAndPaint;
using talvex::bench::timed;


// A data folder with one scored subject, made once.
struct Data : talvex::bench::BenchFolder {
    // Registers subject 1 and stores 35 raw and 35 T scores for it; on either failure the run
    // stops.
    Data()
    {
        Subject s;
        s.code = QStringLiteral("1");
        s.firstName = QStringLiteral("سارا");
        s.sex = QStringLiteral("زن");
        if (!ctx->subjects.registerSubject(s).has_value())
            qFatal("setup: subject");
        ScoreValues raw, t;
        for (int k = 0; k < 35; ++k)
            raw[k] = QString::number(10 + k), t[k] = QString::number(30 + k);
        if (!ctx->subjects.storeScores(s.code, raw, t, QStringLiteral("ok\r\n")).has_value())
            qFatal("setup: scores");
    }
};

Data& data()
{
    // Built on first use and kept for the process, so the subject is registered only once across
    // all benchmarks.
    static Data d;
    return d;
}

results::ClinicDetails clinic()
{
    // A new value on each call, with two-line address and contacts separated by CRLF, and a 400 ×
    // 300 logo filled dark blue.
    results::ClinicDetails c;
    c.name = QStringLiteral("مرکز مشاوره آرامش");
    c.address = QStringLiteral("تهران، خيابان اول\r\nپلاک ۱۲");
    c.contacts = QStringLiteral("021-5550\r\ninfo@example.org\r\n");
    c.logoFlag = 1;
    QImage logo(400, 300, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    c.logo = logo;
    return c;
}

results::ChartSnapshot snapshot()
{
    results::ChartSnapshot s;
    s.codeTerm = QStringLiteral("کد");
    s.particulars.code = QStringLiteral("7");
    s.particulars.firstName = QStringLiteral("سارا");
    for (int k = 0; k < 35; ++k) {
        // T scores cycle between 25 and 74: k = 0 gives 25, k = 7 gives 74, k = 8 gives 31. Raw
        // scores run from 8 to 42.
        s.t[k] = QString::number(25 + (k * 7) % 50);
        s.raw[k] = QString::number(8 + k);
        s.status[k] = QStringLiteral("متوسط");
    }
    QString report;
    // Six report lines, each ending in CRLF.
    for (int i = 1; i <= 6; ++i)
        report += QStringLiteral("سطر %1 گزارش اعتبار\r\n").arg(i);
    s.validityReport = report;
    return s;
}



// Indexed by state.range(0), which DenseRange(0, 2) keeps at 0, 1 or 2.
const char* const Pages[] = {"profile", "style", "couple"};

// The click to the preview shown with its page drawn.
void BM_PrintClickToPreview(benchmark::State& state)
{
    Data& d = data();
    ChartWindows charts(*d.ctx, [] { return clinic(); });
    ChartWindow* w = nullptr;
    QWidget hidden;
    // Range 0 opens the profile window from a scored but empty sheet, 1 the style charts from a
    // snapshot, and any other value the couple window.
    switch (state.range(0)) {
    case 0: {
        scoring::ScoreSheet sheet;
        sheet.scored = true;
        charts.showCharts(sheet, QStringLiteral("کد"));
        w = charts.profile();
        break;
    }
    case 1:
        charts.showStyleCharts(snapshot());
        w = charts.styleCharts();
        break;
    default:
        // The couple window is opened with the hidden widget as its argument, and its Command1
        // button is clicked once before any printing.
        charts.openCouple(&hidden, QStringLiteral("کد"));
        w = charts.couple();
        w->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        break;
    }
    showAndPaint(w);
    auto* print = w->findChild<QPushButton*>(QStringLiteral("Cmdprint"));
    // The second step deletes the preview the click opened, so each iteration starts with none
    // present.
    timed(
        state,
        [&] {
            print->click();
            auto* preview = w->findChild<ReportPreview*>();
            // Processes events in slices of up to 5 ms until the preview has a native window that
            // is exposed; the repaint then draws the page before the step ends.
            while (!(preview->windowHandle() && preview->windowHandle()->isExposed()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            preview->repaint();
        },
        [&] { delete w->findChild<ReportPreview*>(); });
    state.SetLabel(Pages[state.range(0)]);
}
// Ten iterations of each of the three pages, reported in the time each step measures rather than
// the loop's own time.
BENCHMARK(BM_PrintClickToPreview)->DenseRange(0, 2)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void waitShown(QWidget* w)
{
    while (!(w->windowHandle() && w->windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    w->repaint();
}

void BM_ProfilePreviewBesidePlainPreview(benchmark::State& state)
{
    Data& d = data();
    ChartWindows charts(*d.ctx, [] { return clinic(); });
    scoring::ScoreSheet sheet;
    sheet.scored = true;
    charts.showCharts(sheet, QStringLiteral("کد"));
    ChartWindow* w = charts.profile();
    showAndPaint(w);
    auto* print = w->findChild<QPushButton*>(QStringLiteral("Cmdprint"));
    // Captured once before the comparison, so the plain side measures only the dialog and its
    // drawing.
    const QImage picture = CaptureFormImage(*w, CaptureMode::Print);
    std::unique_ptr<QPrintPreviewDialog> plain;
    talvex::bench::sideBySide(
        state,
        [&] {
            print->click();
            waitShown(w->findChild<ReportPreview*>());
        },
        [&] {
            plain = std::make_unique<QPrintPreviewDialog>();
            plain->resize(1000, 1000);
            QObject::connect(plain.get(), &QPrintPreviewDialog::paintRequested, [&](QPrinter* printer) {
                QPainter p(printer);
                const QRect page = p.viewport();
                // Draws at the top-left of the page, scaled to fit while keeping its shape: a 2000
                // × 1000 picture on an 800 × 1000 page is drawn 800 × 400.
                p.drawImage(QRect(page.topLeft(), picture.size().scaled(page.size(), Qt::KeepAspectRatio)), picture);
            });
            plain->show();
            waitShown(plain.get());
        },
        [&] {
            delete w->findChild<ReportPreview*>();
            plain.reset();
        });
}
BENCHMARK(BM_ProfilePreviewBesidePlainPreview)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// One page filled and written to PDF.
void BM_PageToPdf(benchmark::State& state)
{
    // The chart picture is drawn once, outside the timed step, and reused for all three pages.
    QImage chart(1742, 996, QImage::Format_RGB32);
    chart.fill(Qt::white);
    {
        QPainter p(&chart);
        p.setPen(QPen(Qt::black, 6));
        for (int x = 0; x < chart.width(); x += 40)
            p.drawLine(x, 0, chart.width() - x, chart.height());
    }
    const results::ChartSnapshot s = snapshot();
    const results::ClinicDetails c = clinic();
    qint64 bytes = 0;
    timed(state, [&] {
        using namespace results::report;
        // Range 0 fills the profile page and 1 the style page; any other value fills the couple
        // page from the snapshot's particulars alone, with std::nullopt as the second argument.
        Expected<ReportPage> page = state.range(0) == 0   ? FillProfileReport(s, chart, c)
                                    : state.range(0) == 1 ? FillStyleReport(s, chart, c)
                                                          : FillCoupleReport(s.particulars, std::nullopt, s.codeTerm,
                                                                             chart, c);
        // Written to memory, so no disk write is part of the measured step.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&out);
            // A page that failed to fill or to print marks the run as failed, with the message
            // shown.
            if (!page || !printReport(*page, writer))
                state.SkipWithError("page not written");
        }
        // Read after the writer's scope has closed and the writer is destroyed.
        bytes = out.size();
    });
    // Reports the size written by the last iteration.
    state.counters["pdf_kB"] = double(bytes) / 1024.0;
    state.SetLabel(Pages[state.range(0)]);
}
BENCHMARK(BM_PageToPdf)->DenseRange(0, 2)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return talvex::bench::runWindowBenchmarks(argc, argv);
}
