// Importing through the reader process, as the import window does it: from
// the click on the load button to the boxes filled, the reader's start
// included. The shipped template (.xlsx), the same answers as an .xls
// converted by LibreOffice, an answers file, and a 1,000,000-cell workbook
// that must stay within the reader's limits.
#include "capture/ExcelImport.h"
#include "capture/ReaderProcess.h"
#include "capture/gui/ImportWindow.h"
#include "gui/AppContext.h"
#include "gui/Prompts.h"
#include "base/DataFolder.h"
#include "base/Schema.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace talvex;

namespace {

// Answers every box at once: the subject code for the input box, the
// benchmark's file for the open dialog.
class QuietPrompts : public Prompts {
public:
    QString file;
    QString lastText;
    void notice(QWidget*, const QString& text, int) override { lastText = text; }
    void message(QWidget*, const Box& box) override { lastText = box.text; }
    bool question(QWidget*, const Box&) override { return true; }
    QString input(QWidget*, const QString&, const QString&, const QString&) override { return QStringLiteral("1"); }
    QString openFileName(QWidget*, const FileDialog&) override { return file; }
    QString saveFileName(QWidget*, const FileDialog&) override { return {}; }
};

QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs the system python (with openpyxl and xlwt) on a script.
bool python(const QString& script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

QString filledXls()
{
    const QString path = scratch().filePath(QStringLiteral("filled.xls"));
    if (!QFile::exists(path))
        python(QStringLiteral("import xlwt,sys\nwb=xlwt.Workbook(); wb.add_sheet('Other'); ws=wb.add_sheet('Talvex')\n"
                              "ws.write(2,25,'Talvex 240')\nfor i in range(1,242): ws.write(i,2,i%5+1)\nwb.save(sys.argv[1])"),
               {path});
    return path;
}

QString millionCells()
{
    const QString path = scratch().filePath(QStringLiteral("million.xlsx"));
    if (!QFile::exists(path))
        python(QStringLiteral("import openpyxl,sys\nwb=openpyxl.Workbook(write_only=True); ws=wb.create_sheet('Talvex')\n"
                              "for r in range(1,50001): ws.append([(r*c)%5+1 for c in range(1,21)])\nwb.save(sys.argv[1])"),
               {path});
    return path;
}

// One window on a seeded data folder with one subject, the source chosen.
struct Window {
    QTemporaryDir dir;
    DataFolder folder{dir.path() + QStringLiteral("/data")};
    Databases dbs;
    QuietPrompts prompts;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<ImportWindow> window;

    Window(bool workbook, const QString& file)
    {
        if (!folder.prepare() || !dbs.openAll(folder))
            return;
        ctx = std::make_unique<AppContext>(folder, dbs, prompts);
        Subject s;
        s.code = QStringLiteral("1");
        s.sex = QStringLiteral("زن");
        if (!ctx->subjects.registerSubject(s))
            return;
        window = std::make_unique<ImportWindow>(*ctx);
        window->show();
        prompts.file = file;
        window->findChild<QPushButton*>(QStringLiteral("Print_Btn"))->click();
        window->findChild<QRadioButton*>(workbook ? QStringLiteral("Option2") : QStringLiteral("Option1"))->click();
    }

    // One load: click, then wait for the outcome shown.
    bool load(bool workbook)
    {
        QEventLoop loop;
        bool done = false;
        QObject::connect(window.get(), &ImportWindow::readingDone, &loop, [&] {
            done = true;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        window->findChild<QPushButton*>(workbook ? QStringLiteral("Send_BtnExcel") : QStringLiteral("Send_Btn"))->click();
        if (!done)
            loop.exec();
        return done;
    }
};

void runLoads(benchmark::State& state, bool workbook, const QString& file, const QString& success)
{
    Window w(workbook, file);
    if (!w.window) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        if (!w.load(workbook) || w.prompts.lastText != success) {
            state.SkipWithError(qPrintable(QStringLiteral("not loaded: ") + w.prompts.lastText));
            return;
        }
    }
}

const QString ImportedText = QStringLiteral("  داده ها با موفقيت وارد سيستم شدند ");

void BM_ShippedTemplateThroughReader(benchmark::State& state)
{
    QTemporaryDir dir;
    DataFolder folder(dir.path());
    if (!folder.prepare()) {
        state.SkipWithError("no folder");
        return;
    }
    // The template ships empty, which imports as no answers.
    runLoads(state, true, folder.path(excelimport::TemplateFileName), ImportedText);
}

void BM_XlsThroughLibreOffice(benchmark::State& state)
{
    runLoads(state, true, filledXls(), ImportedText);
}

void BM_MillionCellWorkbookWithinLimits(benchmark::State& state)
{
    const QString file = millionCells();
    for (auto _ : state) {
        const reader::Outcome o = reader::readFile(reader::Job::Workbook, file);
        if (!o.hasReply()) {
            state.SkipWithError(qPrintable(o.detail));
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_ShippedTemplateThroughReader)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_XlsThroughLibreOffice)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MillionCellWorkbookWithinLimits)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
