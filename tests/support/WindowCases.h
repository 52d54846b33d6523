// The windows and panel states every whole-window check opens: one line each
// in everyWindow(), a name and how to open it from a data folder with two
// registered subjects (one answered in full), the saved skin already in place.
#pragma once

#include "app/gui/MainWindow.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "results/ChartSnapshot.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QSaveFile>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace talvex::test::windows {

extern const QString kTerm;

// A data folder with two registered subjects (one answered in full) and the
// windows opened on it; everything goes when the case ends.
struct Fixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    std::unique_ptr<AppContext> ctx;
    std::vector<std::unique_ptr<QWidget>> windows;

    explicit Fixture(const QString& skin)
    {
        if (!tmp.ok())
            qFatal("no data folder: %s", qPrintable(tmp.error()));
        setSkin(skin);
        ctx = std::make_unique<AppContext>(tmp.folder(), tmp.dbs(), prompts);
        tmp.addSubject(QStringLiteral("1"), QStringLiteral("زن"));
        tmp.addSubject(QStringLiteral("2"), QStringLiteral("مرد"));
        std::map<int, QString> answers;
        for (int item = 1; item <= 243; ++item)
            answers[item] = item >= 242 ? QStringLiteral("1") : QString::number(item % 5);
        if (!tmp.subjects().saveAnswers(QStringLiteral("1"), answers).has_value())
            qFatal("cannot store answers");
    }
    ~Fixture() { closeWindows(); }

    // The skin the windows opened next take.
    void setSkin(const QString& skin)
    {
        QSaveFile f(tmp.path(schema::SkinFile));
        if (!f.open(QIODevice::WriteOnly) || f.write(skin.toLatin1() + "\r\n") < 0 || !f.commit())
            qFatal("cannot write the skin number");
    }

    void closeWindows()
    {
        for (auto& w : windows)
            if (auto* m = qobject_cast<MainWindow*>(w.get()))
                m->setHandOverFlag(QStringLiteral("1")); // closes without ending anything
        windows.clear();
        prompts.clear();
    }

    template <class W> W* keep(W* w)
    {
        windows.emplace_back(w);
        w->show();
        return w;
    }

    MainWindow* mainWindow()
    {
        auto* w = keep(new MainWindow(*ctx));
        w->load();
        return w;
    }
};

struct WindowCase {
    const char* name;
    std::function<QWidget*(Fixture&)> open;
    bool skinned = true; // takes the saved skin
};

const std::vector<WindowCase>& everyWindow();
// Opens a case and lets the window settle (its posted events run).
QWidget* openCase(Fixture& f, const WindowCase& c);
// A control as a report names it: its object name, else its class.
QString describe(const QWidget* w);

// Clicks a window's button by its object name.
void click(QWidget* window, const char* name);
// Lets the mouse enter a control, as a hint shows.
QWidget* hover(QWidget* window, const char* name);
// The main window with a panel opened from the settings panel.
QWidget* settingsPanel(Fixture& f, const char* button);
// A charted subject as the scoring window hands it over.
results::ChartSnapshot chartedSubject();
QWidget* profileChart(Fixture& f);

} // namespace talvex::test::windows
