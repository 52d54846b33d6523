// Start-up with 100,000 registered subjects: from opening the data folder's
// databases to the main window shown and painted. The load reads the one
// settings row, the skin number and the logo; no whole table is read.
#include "WindowBench.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SubjectStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <memory>

using namespace talvex;

namespace {

// A data folder with n subjects (their six rows each) and a logo, made once.
QString folderWith(int subjects)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (made.count(subjects))
        return made[subjects];
    const QString root = dir.path() + QStringLiteral("/d%1").arg(subjects);
    DataFolder folder(root);
    if (!folder.prepare().has_value())
        qFatal("benchmark setup failed");
    Databases dbs;
    if (!dbs.openAll(folder).has_value())
        qFatal("benchmark setup failed");
    {
    QSqlDatabase db = dbs.main->db();
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA synchronous=OFF")); // setup only
    db.transaction();
    QSqlQuery ide(db);
    ide.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Sen\", \"Jens\", \"Date\") "
                               "VALUES (?, 'نام', 'خانوادگي', '30', 'زن', '1404/01/01')"));
    QList<QSqlQuery> rows;
    for (const char* t : {"Answer1", "Answer2", "Answer3", "NomreT", "Nomkham"}) {
        QSqlQuery r(db);
        r.prepare(QStringLiteral("INSERT INTO %1 (\"Code\") VALUES (?)").arg(schema::quoted(QString::fromLatin1(t))));
        rows << r;
    }
    for (int i = 1; i <= subjects; ++i) {
        const QString code = QString::number(i);
        ide.addBindValue(code);
        ide.exec();
        for (QSqlQuery& r : rows) {
            r.addBindValue(code);
            r.exec();
        }
    }
    db.commit();
    QSqlQuery count(db);
    count.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\""));
    if (!count.next() || count.value(0).toInt() != subjects)
        qFatal("setup: subjects not written");
    }
    QImage logo(400, 300, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    logo.save(folder.path(schema::LogoFile), "BMP");
    dbs.closeAll();
    made[subjects] = root;
    return root;
}

void BM_StartUpToMainWindowShown(benchmark::State& state)
{
    const QString root = folderWith(int(state.range(0)));
    GuiPrompts prompts;
    qint64 worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        DataFolder folder(root);
        Databases dbs;
        if (!folder.prepare().has_value())
            qFatal("benchmark setup failed");
        if (!dbs.openAll(folder).has_value()) {
            state.SkipWithError("open");
            return;
        }
        {
            AppContext ctx(folder, dbs, prompts);
            QPointer<MainWindow> w = showMainWindow(ctx);
            // Shown means exposed and painted once.
            while (!(w->windowHandle() && w->windowHandle()->isExposed()))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            w->repaint();
            QCoreApplication::processEvents();
            const qint64 ms = clock.elapsed();
            worstMs = std::max(worstMs, ms);
            state.SetIterationTime(clock.nsecsElapsed() / 1e9);
            benchmark::DoNotOptimize(w->subjectCodeTerm());
            w->setHandOverFlag(QStringLiteral("1")); // close without ending the program
            w->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        dbs.closeAll();
    }
    state.counters["worst_ms"] = double(worstMs);
}
BENCHMARK(BM_StartUpToMainWindowShown)->Arg(100)->Arg(100000)->UseManualTime()->Iterations(10)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return talvex::bench::runWindowBenchmarks(argc, argv);
}
