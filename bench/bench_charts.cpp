// The chart windows: each opened and painted, a couple selection among
// 100,000 scored subjects, and the picture of each window for paper and for a
// document. Beside them, in turn: the profile click ("رسم نمودار", all it
// does up to the painted profile) against a plain widget painting the same
// chart, and the couple window's opening and a selection against a plain
// widget that paints the couple chart after the same three reads.
#include "WindowBench.h"
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "gui/Twips.h"
#include "scoring/ScoreSheet.h"
#include "results/ProfileChart.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ChartParts.h"
#include "results/gui/ChartWindows.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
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

// The row count of each filled table, and the upper limit for the codes the selection benchmarks
// ask for.
constexpr int kSubjects = 100000;

// A data folder with kSubjects scored subjects, made once.
struct Data : talvex::bench::BenchFolder {
    // Fills IDE, Nomkham and NomreT with kSubjects rows each, all in one transaction.
    Data()
    {
        QSqlDatabase db = dbs.main->db();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF")); // setup only
        db.transaction();
        QSqlQuery ide(db);
        ide.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\") "
                                   "VALUES (?, 'نام', 'خانوادگي', '30', 'زن')"));
        QStringList cols, marks;
        // The comma operator appends to both lists for each score column.
        for (const QString& c : schema::scoreColumns())
            cols << schema::quoted(c), marks << QStringLiteral("?");
        QList<QSqlQuery> scores;
        // One prepared insert per score table: Code, then every score column.
        for (const char* t : {"Nomkham", "NomreT"}) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO %1 (\"Code\", %2) VALUES (?, %3)")
                          .arg(schema::quoted(QString::fromLatin1(t)), cols.join(", "), marks.join(", ")));
            scores << q;
        }
        // Each score table row binds one code and 35 values, so schema::scoreColumns() must hold
        // 35 columns. A value is 20 + (i + k) % 60, in the range 20–79. For example, i = 1 and k =
        // 0 gives 21.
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
    // A static, built on the first call and shared by every benchmark that uses it. It is always
    // called before the timed part, so the fill is never timed.
    static Data d;
    return d;
}

// Fixed chart values. t[k] = 25 + (k*7) % 50, so k = 10 gives 45. raw[k] = 8 + k runs from 8 to
// 42.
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



// The reference: a plain widget of the chart window's size that paints the
// bands, grid and frame, the lines, and the rows of numbers as text.
class PlainChart : public QWidget {
public:
    // The size is given in twips and converted to pixels once, as a fixed size.
    PlainChart(QSize twipsSize, bool couple) : m_couple(couple)
    {
        setFixedSize(twips(twipsSize.width()), twips(twipsSize.height()));
    }
    // Index 0 is the first subject and index 1 the second. Only index 0 is painted unless m_couple
    // is set.
    std::array<results::ScaleTexts, 2> t, raw;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The background is filled in pixel coordinates, before the painter is switched to twips.
        p.fillRect(rect(), QColor(0xE0, 0xE0, 0xE0));
        // From here on every coordinate is in twips.
        chartparts::scaleToTwips(p);
        chartparts::paintProfileFrame(p, m_couple, false);
        const auto& x = results::profile::pointX();
        for (int which = 0; which < (m_couple ? 2 : 1); ++which) {
            // The first subject's line is magenta and the second's black.
            chartparts::paintProfileLine(p, results::profile::lines(t[which]), which ? Qt::black : Qt::magenta);
            p.setFont(chartparts::plainFont());
            for (int k = 0; k < results::ScaleCount; ++k) {
                // Each number sits centred in a 300-by-255 box around its scale's x. The T row is
                // at 6345 and the raw row at 6660. The second subject's rows are 900 lower, at
                // 7245 and 7560.
                p.drawText(QRectF(x[k] - 150, 6345 + 900 * which, 300, 255), Qt::AlignCenter, t[which][k]);
                p.drawText(QRectF(x[k] - 150, 6660 + 900 * which, 300, 255), Qt::AlignCenter, raw[which][k]);
            }
        }
    }

private:
    bool m_couple;
};

// Boxes from index 7 up get 30 + (d*7 + i*5) % 45, in the range 30–74; for example, d = 1 and i =
// 7 gives 72. Lower indexes get 10 + d + i.
scoring::ScoreSheet scoredSheet()
{
    scoring::ScoreSheet sheet;
    sheet.scored = true;
    sheet.particulars.code = QStringLiteral("7");
    for (int d = 0; d < scoring::DomainCount; ++d)
        for (int i = 0; i < scoring::BoxCount; ++i)
            sheet.boxes[d][i] = QString::number(i >= 7 ? 30 + (d * 7 + i * 5) % 45 : 10 + d + i);
    return sheet;
}

// "رسم نمودار": the profile window built, loaded, given the subject, shown
// and painted, as the chart windows' owner does it on the click.
void BM_ProfileClickBesidePlainChart(benchmark::State& state)
{
    static talvex::bench::BenchFolder d; // the profile reads no database
    const scoring::ScoreSheet sheet = scoredSheet();
    // Built once from the same sheet, so the plain chart paints the numbers the profile window is
    // given.
    const results::ChartSnapshot s = results::ChartSnapshot::fromScoreSheet(sheet, QStringLiteral("کد"));
    std::unique_ptr<ChartWindows> charts;
    std::unique_ptr<PlainChart> plain;
    talvex::bench::sideBySide(
        state,
        [&] {
            // A fresh ChartWindows on each timed run. The untimed after-step has destroyed the
            // previous one.
            charts = std::make_unique<ChartWindows>(*d.ctx);
            charts->showCharts(sheet, QStringLiteral("کد"));
            showAndPaint(charts->profile());
        },
        [&] {
            // The profile window's size in twips. Only the first subject's rows are filled.
            plain = std::make_unique<PlainChart>(QSize(13065, 7695), false);
            plain->t[0] = s.t;
            plain->raw[0] = s.raw;
            showAndPaint(plain.get());
        },
        [&] {
            // Destroying both outside the timing makes each timed run build its window from
            // nothing.
            charts.reset();
            plain.reset();
        });
}
BENCHMARK(BM_ProfileClickBesidePlainChart)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// The couple window opened and painted, beside a plain widget of its size.
void BM_CoupleOpensBesidePlainChart(benchmark::State& state)
{
    static talvex::bench::BenchFolder d; // opening reads no subject
    std::unique_ptr<CoupleProfileWindow> w;
    std::unique_ptr<PlainChart> plain;
    talvex::bench::sideBySide(
        state,
        [&] {
            w = std::make_unique<CoupleProfileWindow>(*d.ctx);
            // With delete-on-close off, the window's lifetime stays with the unique_ptr alone.
            w->setAttribute(Qt::WA_DeleteOnClose, false);
            w->load(QStringLiteral("کد"));
            showAndPaint(w.get());
        },
        [&] {
            // The couple window's size. t and raw are left as constructed, since the window under
            // test has no subject loaded either.
            plain = std::make_unique<PlainChart>(QSize(13920, 8760), true);
            showAndPaint(plain.get());
        },
        [&] {
            w.reset();
            plain.reset();
        });
}
BENCHMARK(BM_CoupleOpensBesidePlainChart)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

// A second subject chosen by code among 100,000 and drawn, beside the same
// three reads (subject, raw scores, T-scores) and a repaint of a plain chart.
void BM_CoupleSelectionBesidePlainChart(benchmark::State& state)
{
    Data& d = data();
    // The window and the plain chart are built and painted once, before timing. Only the selection
    // and the repaint are timed.
    CoupleProfileWindow w(*d.ctx);
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.load(QStringLiteral("کد"));
    showAndPaint(&w);
    PlainChart plain(QSize(13920, 8760), true);
    showAndPaint(&plain);
    // The code the click asks for comes from d.prompts.code through the quiet prompts.
    auto* button = w.findChild<QPushButton*>(QStringLiteral("Command2"));
    int i = 0, j = 0;
    talvex::bench::sideBySide(
        state,
        [&] {
            // The codes cycle from 50000 up to 50000 + 999*37 = 86963, all below kSubjects, so
            // every code asked for exists.
            d.prompts.code = QString::number(kSubjects / 2 + (i++ % 1000) * 37);
            button->click();
            w.repaint();
        },
        [&] {
            // A separate counter with the same formula, so the reference reads the same sequence
            // of codes as the window.
            const QString code = QString::number(kSubjects / 2 + (j++ % 1000) * 37);
            const auto subject = d.ctx->subjects.findSubject(code);
            const auto raw = d.ctx->subjects.loadRawScores(code);
            const auto t = d.ctx->subjects.loadTScores(code);
            // The second subject's rows are replaced only when all three reads succeed and both
            // score results are present. Otherwise the previous numbers are repainted.
            if (subject && raw && t && *raw && *t) {
                plain.raw[1] = (**raw).scores;
                plain.t[1] = (**t).scores;
            }
            plain.repaint();
        });
    // Checked after timing. If the second panel never got a subject, the timings measured no real
    // selection.
    if (!w.panel(1).subject)
        state.SkipWithError("no subject chosen");
}
BENCHMARK(BM_CoupleSelectionBesidePlainChart)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

void BM_ProfileOpensAndPaints(benchmark::State& state)
{
    timed(state, [] {
        // Construction, painting and deletion all fall inside the timed body.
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
        // As above, but against the filled database, so opening runs with 100,000 subjects
        // present.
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
    // The first argument picks the window: 0 for profile, 1 for style, and any other value for
    // couple.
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
    // The second argument picks the mode: 0 for print, anything else for export.
    const CaptureMode mode = state.range(1) == 0 ? CaptureMode::Print : CaptureMode::Export;
    // Only the capture is timed. DoNotOptimize keeps its result from being discarded.
    timed(state, [&] { benchmark::DoNotOptimize(CaptureFormImage(*w, mode)); });
    // The label names the case, for example "couple export". It indexes the list by the first
    // argument, 0–2.
    state.SetLabel(QStringLiteral("%1 %2")
                       .arg(QStringList{"profile", "style", "couple"}[int(state.range(0))],
                            mode == CaptureMode::Print ? "print" : "export")
                       .toStdString());
}
// Six runs: every window with both modes.
BENCHMARK(BM_CaptureFormImage)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The shared main from WindowBench.h.
    return talvex::bench::runWindowBenchmarks(argc, argv);
}
