// The subject register at 100,000 subjects: opening the lookup window,
// narrowing it by a selector, deleting a subject and registering one.
// Run by hand: build-*/bench/bench_lookup
#include "gui/AppContext.h"
#include "app/gui/SubjectLookup.h"
#include "gui/Prompts.h"
#include "app/gui/RegistrationPanel.h"
#include "base/DataFolder.h"
#include "base/LookupQueries.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace talvex;

namespace {
// The number of subjects seeded; codes run from 1 to 100000, and nextCode starts just past them so
// subjects added later never reuse a seeded code.
constexpr int kSubjects = 100000;

// Answers yes, shows nothing.
class SilentPrompts : public Prompts {
public:
    void notice(QWidget*, const QString&, int) override {}
    void message(QWidget*, const Box&) override {}
    // Returning true lets any confirmation go ahead without a dialog, such as the one the delete
    // button raises in BM_DeleteSubject, so no timed loop waits on a person.
    bool question(QWidget*, const Box&) override { return true; }
    // Text input and both file dialogs return an empty string to every caller.
    QString input(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString openFileName(QWidget*, const FileDialog&) override { return {}; }
    QString saveFileName(QWidget*, const FileDialog&) override { return {}; }
};

// Built once through fixture() and shared by every benchmark, so subjects deleted or registered in
// one benchmark stay gone or present for the ones after it.
struct Fixture {
    QTemporaryDir dir;
    std::unique_ptr<DataFolder> folder;
    Databases dbs;
    SilentPrompts prompts;
    std::unique_ptr<AppContext> ctx;
    // The code for the next subject BM_DeleteSubject registers; it only grows, so each iteration
    // registers a code not yet in the register.
    int nextCode = kSubjects + 1;

    Fixture()
    {
        folder = std::make_unique<DataFolder>(dir.path() + QStringLiteral("/data"));
        // Any benchmark needs the folder and its databases, so a failure here stops the whole run.
        if (!folder->prepare().has_value() || !dbs.openAll(*folder).has_value())
            qFatal("cannot lay out the data folder");
        ctx = std::make_unique<AppContext>(*folder, dbs, prompts);
        QSqlDatabase db = dbs.main->db();
        // The inserts are committed together at the end, after the loop, rather than one statement
        // at a time.
        db.transaction();
        QSqlQuery ide(db);
        // Prepared once and executed again for each subject with fresh bind values.
        ide.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\", \"Group\", \"Jens\") "
                                   "VALUES (?, ?, ?, ?, ?)"));
        QSqlQuery other(db);
        const QStringList groups{"A", "B", "C", "D", "E", "F", "G"};
        for (int i = 1; i <= kSubjects; ++i) {
            const QString code = QString::number(i);
            ide.addBindValue(code);
            // First names repeat every 500 subjects: subject 1 gets نام1 and subject 500 gets
            // نام0.
            ide.addBindValue(QStringLiteral("نام%1").arg(i % 500));
            // Family names mostly distinct: 50,000 of them.
            ide.addBindValue(QStringLiteral("خانواده%1").arg(i % 50000));
            // Groups cycle through seven letters: subject 1 is in B and subject 7 in A, so each
            // group holds about 14,285 subjects.
            ide.addBindValue(groups[i % 7]);
            ide.addBindValue(i % 2 ? QStringLiteral("مرد") : QStringLiteral("زن"));
            ide.exec();
            // Each subject also gets a row holding only its code in five more tables, six rows per
            // subject with IDE, which is what the delete step removes.
            for (const char* t : {"Answer1", "Answer2", "Answer3", "NomreT", "Nomkham"}) {
                other.prepare(QStringLiteral("INSERT INTO \"%1\" (\"Code\") VALUES (?)").arg(QLatin1String(t)));
                other.addBindValue(code);
                other.exec();
            }
        }
        db.commit();
    }
};

Fixture& fixture()
{
    // Built on the first call, after main has created the QApplication, and kept for the rest of
    // the process.
    static Fixture f;
    return f;
}

// Runs the events already queued, so work a step posted is finished before the iteration ends.
void settle() { QCoreApplication::processEvents(); }

void BM_OpenLookup(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        // Construction, load, show and the event pass are all inside the timed loop, and the
        // window is destroyed at the end of each iteration.
        SubjectLookup w(*f.ctx, QStringLiteral("کد"));
        w.load();
        w.show();
        settle();
        benchmark::DoNotOptimize(w.subjectModel()->rowCount());
    }
}

void BM_NarrowByFamilyName(benchmark::State& state)
{
    Fixture& f = fixture();
    // The window is built and loaded once, outside the loop, so only the narrowing is timed.
    SubjectLookup w(*f.ctx, QStringLiteral("کد"));
    w.load();
    w.show();
    settle();
    auto* box = w.findChild<QComboBox*>(QStringLiteral("DataCombo1"));
    int i = 0;
    for (auto _ : state) {
        // Cycles through every family name: the first iteration types خانواده1, and iteration
        // 50000 types خانواده0. Each name belongs to two subjects, i and i + 50000.
        box->setEditText(QStringLiteral("خانواده%1").arg(++i % 50000));
        settle();
        benchmark::DoNotOptimize(w.subjectModel()->rowCount());
    }
}

void BM_NarrowByGroup(benchmark::State& state)
{
    Fixture& f = fixture();
    SubjectLookup w(*f.ctx, QStringLiteral("کد"));
    w.load();
    w.show();
    settle();
    auto* box = w.findChild<QComboBox*>(QStringLiteral("Combo3"));
    int i = 0;
    for (auto _ : state) {
        // The first iteration types B, the seventh A, then the seven letters repeat.
        box->setEditText(QString(QChar(u'A' + (++i % 7))));
        settle();
        benchmark::DoNotOptimize(w.subjectModel()->rowCount());
    }
}

void BM_DeleteSubject(benchmark::State& state)
{
    Fixture& f = fixture();
    SubjectLookup w(*f.ctx, QStringLiteral("کد"));
    w.load();
    w.show();
    settle();
    auto* code = w.findChild<QLineEdit*>(QStringLiteral("Text3"));
    auto* button = w.findChild<QPushButton*>(QStringLiteral("Command2"));
    for (auto _ : state) {
        // Registering the subject and entering its code are kept out of the measured time.
        state.PauseTiming();
        Subject s;
        s.code = QString::number(f.nextCode++);
        s.firstName = QStringLiteral("نام");
        s.lastName = QStringLiteral("خانواده");
        s.group = QStringLiteral("A");
        // A failed registration would leave nothing to delete, so the run stops.
        if (!f.ctx->subjects.registerSubject(s).has_value())
            qFatal("benchmark setup failed");
        code->setText(s.code);
        state.ResumeTiming();
        button->click(); // asks, deletes the six rows, re-reads the list
        settle();
    }
}

void BM_RegisterSubject(benchmark::State& state)
{
    Fixture& f = fixture();
    QWidget host;
    host.resize(720, 600);
    // The host owns the panel through parenthood and deletes it when the benchmark returns.
    auto* panel = new RegistrationPanel(*f.ctx, &host);
    host.show();
    settle();
    panel->open();
    // The three combo boxes are set once, before the timed loop.
    panel->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(0);
    panel->findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentIndex(0);
    panel->findChild<QComboBox*>(QStringLiteral("Combo3"))->setCurrentIndex(0);
    for (auto _ : state) {
        panel->open(); // proposes the next free code over the whole register
        // The same four fields get "1" on each iteration before saving.
        for (const char* name : {"Text6", "Text4", "Text5", "Text7"})
            panel->findChild<QLineEdit*>(QLatin1String(name))->setText(QStringLiteral("1"));
        panel->save();
        settle();
    }
}
} // namespace

BENCHMARK(BM_OpenLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowByFamilyName)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NarrowByGroup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteSubject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterSubject)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // A platform already chosen by the caller is kept; otherwise windows are drawn offscreen so no
    // display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The QApplication must exist before any benchmark or fixture creates widgets.
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Runs after QApplication has taken its own arguments, and reads the benchmark flags from what
    // remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
