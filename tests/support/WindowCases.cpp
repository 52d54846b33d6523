/*
 * Collects the named ways to open each top-level window of the program, and each of its states
 * that shows other texts, for whole-window checks. Each case is a lambda over a Fixture. It builds
 * its window through Fixture::keep, which owns and shows it, then drives it to the wanted state:
 * it clicks buttons found by object name, sends hover events, or queues scripted prompt answers
 * before the click that asks for them. openCase runs one case and lets posted events run, and
 * describe names a control for reports.
 */
#include "support/WindowCases.h"

#include "app/gui/About.h"
#include "app/gui/ExitDialog.h"
#include "app/gui/SubjectLookup.h"
#include "capture/gui/ImportWindow.h"
#include "capture/gui/OnScreenTest.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "maintenance/gui/BackupWindow.h"
#include "maintenance/gui/DownloadWindow.h"
#include "maintenance/gui/UpdateCheckWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "scoring/gui/ScoringWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>

namespace talvex::test::windows {

// Passed to each window that takes a code term, and set as the term of the charted snapshot.
const QString kTerm = QStringLiteral("کد آزمودني");



void click(QWidget* window, const char* name)
{
    // A missing button ends the run, because a case that cannot reach its state would otherwise
    // check the wrong window.
    auto* b = window->findChild<QAbstractButton*>(QLatin1String(name));
    if (!b)
        qFatal("no button %s", name);
    b->click();
}

QWidget* hover(QWidget* window, const char* name)
{
    auto* b = window->findChild<QWidget*>(QLatin1String(name));
    // The Enter event goes straight to the control, as when the mouse comes over it; the whole
    // window is returned so that the check sees it with its hint.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(b, &enter);
    return window;
}

// The main window with its links to the site, the shop and the channel set.
QWidget* mainWindowWithLinks(Fixture& f)
{
    // The hosts file is written whole through QSaveFile before the main window is made, so the
    // window opens with its links already set.
    QSaveFile ini(f.tmp.path(schema::HostsFile));
    if (!ini.open(QIODevice::WriteOnly) ||
        ini.write("[hosts]\nWebSite=www.example.org\nShop=shop.example.org\nMessenger=https://t.me/talvex_news\n") < 0 ||
        !ini.commit())
        qFatal("cannot write the hosts file");
    return f.mainWindow();
}

// The main window with a panel opened from the settings panel.
QWidget* settingsPanel(Fixture& f, const char* button)
{
    QWidget* w = f.mainWindow();
    // Command9 is clicked first to open the settings panel, then the given button is clicked to
    // open the wanted panel from it.
    click(w, "Command9");
    click(w, button);
    return w;
}

QWidget* importWindowOnSubject(Fixture& f)
{
    auto* w = f.keep(new ImportWindow(*f.ctx));
    // The answer is queued before the click because the prompt the click raises takes its reply
    // from this queue; "1" is the code of the first registered subject.
    f.prompts.inputs.enqueue(QStringLiteral("1"));
    click(w, "Print_Btn");
    return w;
}

QWidget* paperSheet(Fixture& f, int page)
{
    auto* w = f.keep(new PaperAnswerSheet(*f.ctx));
    w->findChild<QLineEdit*>(QStringLiteral("Text4"))->setText(QStringLiteral("1"));
    // Subject code 1 is typed before Command3 is clicked; page 2 also needs Cmdnext after that.
    click(w, "Command3");
    if (page == 2)
        click(w, "Cmdnext");
    return w;
}

QWidget* onScreenTest(Fixture& f, int item)
{
    auto* w = f.keep(new OnScreenTest(*f.ctx));
    // Subject 1 is the one the fixture answered in full; both an error and a false result end the
    // run.
    if (!w->selectSubject(QStringLiteral("1")).value_or(false))
        qFatal("no subject for the on-screen test");
    w->prepareForSubject();
    // Item 0 leaves the window as prepared; for a positive item, Command1 is clicked and the item
    // number is then typed into Text6, which gives the cases for items 1, 241 and 243.
    if (item > 0) {
        click(w, "Command1");
        w->findChild<QLineEdit*>(QStringLiteral("Text6"))->setText(QString::number(item));
    }
    return w;
}

QWidget* scoring(Fixture& f, bool scored)
{
    auto* w = f.keep(new ScoringWindow(*f.ctx, kTerm));
    if (!w->load())
        qFatal("the scoring window did not load");
    if (scored) {
        // Subject 1 is queued as the prompt's answer before Command1 is clicked to score it.
        f.prompts.inputs.enqueue(QStringLiteral("1"));
        click(w, "Command1");
    }
    return w;
}

// A charted subject as the scoring window hands it over.
results::ChartSnapshot chartedSubject()
{
    const QStringList words = {QStringLiteral("بسيار پايين"), QStringLiteral("پايين"), QStringLiteral("متوسط"),
                               QStringLiteral("بالا"), QStringLiteral("بسيار بالا")};
    results::ChartSnapshot s;
    s.codeTerm = kTerm;
    s.particulars.code = QStringLiteral("1");
    s.particulars.firstName = QStringLiteral("سارا");
    s.particulars.lastName = QStringLiteral("كريمي");
    s.particulars.age = QStringLiteral("34");
    s.particulars.education = QStringLiteral("كارشناسي ارشد");
    s.particulars.sex = QStringLiteral("زن");
    s.particulars.maritalStatus = QStringLiteral("متأهل");
    // Each scale gets different values. T is 25 plus 7k modulo 50, so k=0 gives 25, k=7 gives 74
    // and k=8 gives 31. Raw is 8 plus k, and the five status words repeat every five scales.
    for (int k = 0; k < results::ScaleCount; ++k) {
        s.t[k] = QString::number(25 + (k * 7) % 50);
        s.raw[k] = QString::number(8 + k);
        s.status[k] = words[k % 5];
    }
    return s;
}

QWidget* profileChart(Fixture& f)
{
    auto* w = f.keep(new ProfileChartWindow);
    w->load();
    w->setSnapshot(chartedSubject());
    return w;
}

QWidget* styleCharts(Fixture& f)
{
    auto* w = f.keep(new StyleChartsWindow);
    w->load();
    w->setSnapshot(chartedSubject());
    return w;
}


// Every top-level window and every state that shows other texts. One line each.

const std::vector<WindowCase>& everyWindow()
{
    // Built once, on the first call; a false third field marks a window that does not take the
    // saved skin.
    static const std::vector<WindowCase> windows = {
    {"MainWindow", [](Fixture& f) { return f.mainWindow(); }},
    {"MainWindow registration", [](Fixture& f) { auto* w = f.mainWindow(); click(w, "Command1"); return w; }},
    {"MainWindow settings", [](Fixture& f) { auto* w = f.mainWindow(); click(w, "Command9"); return w; }},
    {"MainWindow clinic details", [](Fixture& f) { return settingsPanel(f, "Command67"); }},
    {"MainWindow skins", [](Fixture& f) { return settingsPanel(f, "Command68"); }},
    {"MainWindow item texts", [](Fixture& f) { return settingsPanel(f, "Cmndedit"); }},
    {"MainWindow hint of the lookup", [](Fixture& f) { return hover(f.mainWindow(), "Command4"); }},
    {"MainWindow hint of the settings", [](Fixture& f) { return hover(f.mainWindow(), "Command9"); }},
    {"MainWindow with its links", [](Fixture& f) { return mainWindowWithLinks(f); }},
    {"SubjectLookup", [](Fixture& f) { auto* w = f.keep(new SubjectLookup(*f.ctx, kTerm)); w->load(); return w; }},
    {"PaperAnswerSheet", [](Fixture& f) { return f.keep(new PaperAnswerSheet(*f.ctx)); }},
    {"PaperAnswerSheet page 1", [](Fixture& f) { return paperSheet(f, 1); }},
    {"PaperAnswerSheet page 2", [](Fixture& f) { return paperSheet(f, 2); }},
    {"ImportWindow", [](Fixture& f) { return f.keep(new ImportWindow(*f.ctx)); }},
    {"ImportWindow subject chosen", [](Fixture& f) { return importWindowOnSubject(f); }},
    {"OnScreenTest", [](Fixture& f) { return onScreenTest(f, 0); }},
    {"OnScreenTest item 1", [](Fixture& f) { return onScreenTest(f, 1); }},
    {"OnScreenTest item 241", [](Fixture& f) { return onScreenTest(f, 241); }},
    {"OnScreenTest item 243", [](Fixture& f) { return onScreenTest(f, 243); }},
    {"ScoringWindow", [](Fixture& f) { return scoring(f, false); }},
    {"ScoringWindow scored", [](Fixture& f) { return scoring(f, true); }},
    {"About", [](Fixture& f) { return f.keep(new About); }, false},
    {"ExitDialog", [](Fixture& f) { auto* w = f.keep(new ExitDialog(*f.ctx)); w->load(); return w; }, false},
    {"BackupWindow", [](Fixture& f) { auto* w = f.keep(new BackupWindow(*f.ctx)); w->load(); return w; }},
    {"BackupWindow help", [](Fixture& f) { auto* w = f.keep(new BackupWindow(*f.ctx)); w->load(); click(w, "Command3"); return w; }},
    {"UpdateCheckWindow", [](Fixture& f) { auto* w = f.keep(new UpdateCheckWindow(networkHost(*f.ctx))); w->load(); return w; }},
    {"DownloadWindow", [](Fixture& f) { auto* w = f.keep(new DownloadWindow(networkHost(*f.ctx), nullptr)); w->load(); return w; }},
    {"ProfileChartWindow", [](Fixture& f) { return profileChart(f); }, false},
    {"StyleChartsWindow", [](Fixture& f) { return styleCharts(f); }, false},
    {"CoupleProfileWindow", [](Fixture& f) { auto* w = f.keep(new CoupleProfileWindow(*f.ctx)); w->load(kTerm); return w; }, false},
    };
    return windows;
}

QWidget* openCase(Fixture& f, const WindowCase& c)
{
    QWidget* w = c.open(f);
    // One pass of processEvents runs what the window posted while it opened, so its texts are
    // settled before the checks read them.
    QApplication::processEvents();
    return w;
}

QString describe(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

} // namespace talvex::test::windows
