// Pictures of the windows for looking at them by eye: each window is opened
// on a seeded data folder with sample rows, offscreen, on the default skin
// and a dark one, and saved as PNG into the folder given. Built with the
// tests but never run by CTest: a picture is checked by a person, and what a
// test can judge (text that fits, contrast) is judged in the window tests.
//   QT_QPA_PLATFORM=offscreen ./build/tests/talvex_shots /some/folder
#include "AppFixture.h"
#include "app/gui/About.h"
#include "app/gui/MainWindow.h"
#include "app/gui/SubjectLookup.h"
#include "app/gui/ExitDialog.h"
#include "gui/AppLook.h"
#include "gui/Skins.h"
#include "maintenance/gui/BackupWindow.h"
#include "results/gui/ChartWindows.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "results/gui/ReportPreview.h"
#include "scoring/gui/ScoringWindow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

using namespace talvex;

namespace {

QString g_dir;

void shot(QWidget* w, const QString& name)
{
    w->grab().save(QDir(g_dir).filePath(name + QStringLiteral(".png")));
}

void click(QWidget* w, const char* name)
{
    if (auto* b = w->findChild<QPushButton*>(QLatin1String(name)))
        b->click();
}

ClinicSettings sampleRow()
{
    ClinicSettings s;
    s.name = QStringLiteral("مرکز مشاوره آرامش");
    s.address = QStringLiteral("خيابان اول، پلاک ۱۲");
    s.contacts = {QStringLiteral("info@example.org"), QStringLiteral("@aramesh_clinic"), QString(), QString(), QString(),
                  QStringLiteral("021-5550")};
    s.subjectCodeTerm = QStringLiteral("شماره پرونده");
    s.logoFlag = QStringLiteral("1");
    return s;
}

void mainWindow(test::AppFixture& f, const QString& skin)
{
    MainWindow w(f.ctx);
    w.load();
    applySkin(&w, f.ctx.folder, skin);
    w.show();
    shot(&w, QStringLiteral("main-skin%1").arg(skin));
    const std::pair<const char*, const char*> panels[] = {
        {"Command9", "settings"}, {"Command67", "details"}, {"Command68", "skins"}, {"Cmndedit", "items"}};
    for (const auto& [button, name] : panels) {
        click(&w, button);
        shot(&w, QStringLiteral("main-%1-skin%2").arg(QLatin1String(name), skin));
    }
    w.HidePanels();
    click(&w, "Command1");
    shot(&w, QStringLiteral("main-registration-skin%1").arg(skin));
    w.setHandOverFlag(QStringLiteral("1")); // closes without the exit road
}

// The three printed pages in their previews, for the scoring window's
// subject (the couple page with that subject first).
void reportPreviews(test::AppFixture& f, ScoringWindow& scoring)
{
    const ClinicSettings row = sampleRow();
    ChartWindows charts(f.ctx, [row] {
        results::ClinicDetails c;
        c.name = row.name;
        c.address = row.address;
        for (const QString& line : row.contacts)
            if (!line.isEmpty())
                c.contacts += line + QStringLiteral("\r\n");
        c.logoFlag = 1;
        QImage logo(200, 160, QImage::Format_RGB32);
        logo.fill(QColor(30, 60, 120));
        c.logo = logo;
        return c;
    });
    charts.showCharts(scoring.sheet(), row.subjectCodeTerm);
    click(charts.profile(), "Command2"); // the style charts
    QWidget hidden;
    charts.openCouple(&hidden, row.subjectCodeTerm);
    f.prompts.inputs.enqueue(scoring.currentCode());
    click(charts.couple(), "Command1");
    const std::pair<ChartWindow*, const char*> windows[] = {
        {charts.profile(), "report-profile"}, {charts.styleCharts(), "report-style"}, {charts.couple(), "report-couple"}};
    for (const auto& [w, name] : windows) {
        w->show();
        click(w, "Cmdprint");
        if (auto* preview = w->findChild<ReportPreview*>())
            shot(preview, QString::fromLatin1(name));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    setUpApplicationLook();
    if (argc != 2) {
        qWarning("usage: talvex_shots FOLDER");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_dir);

    test::AppFixture f;
    if (!f.tmp.settings().save(sampleRow()).has_value())
        return 1;
    for (const char* code : {"1", "2", "3"}) {
        f.tmp.addSubject(QString::fromLatin1(code), code[0] == '2' ? QStringLiteral("زن") : QStringLiteral("مرد"));
        std::map<int, QString> answers;
        for (int i = 1; i <= 243; ++i)
            answers[i] = i >= 242 ? QStringLiteral("1") : QString::number((i * 7 + code[0]) % 5);
        answers[17].clear();
        if (!f.tmp.subjects().saveAnswers(QString::fromLatin1(code), answers).has_value())
            return 1;
    }

    for (const QString& skin : {QStringLiteral("1"), QStringLiteral("48")})
        mainWindow(f, skin);

    SubjectLookup lookup(f.ctx, sampleRow().subjectCodeTerm);
    lookup.load();
    lookup.show();
    shot(&lookup, QStringLiteral("lookup"));

    ScoringWindow scoring(f.ctx, sampleRow().subjectCodeTerm);
    if (scoring.load()) {
        f.prompts.inputs.enqueue(QStringLiteral("2"));
        click(&scoring, "Command1");
        scoring.show();
        shot(&scoring, QStringLiteral("scoring"));
        reportPreviews(f, scoring);
    }

    ExitDialog exit(f.ctx);
    exit.load();
    exit.show();
    shot(&exit, QStringLiteral("exit"));

    for (const QString& skin : {QStringLiteral("1"), QStringLiteral("48")}) {
        BackupWindow backup(f.ctx);
        backup.load();
        applySkin(&backup, f.ctx.folder, skin);
        backup.show();
        shot(&backup, QStringLiteral("backup-skin%1").arg(skin));
        click(&backup, "Command3");
        shot(&backup, QStringLiteral("backup-help-skin%1").arg(skin));
        backup.hide(); // hidden, not closed: its close ends the program
    }

    About about;
    about.show();
    for (int i = 0; i < 90; ++i)
        about.scrollTick();
    for (int i = 0; i < 60; ++i)
        about.creditTick();
    shot(&about, QStringLiteral("about"));
    return 0;
}
