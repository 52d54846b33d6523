#pragma once
#include "ScriptedPrompts.h"
#include "TempDataFolder.h"
#include "gui/AppContext.h"

class QWidget;

namespace talvex::test {

// What a window test needs: a seeded data folder with its databases open,
// scripted boxes and the context the windows are handed.
struct AppFixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};

    AppFixture()
    {
        if (!tmp.ok())
            qFatal("data folder: %s", qPrintable(tmp.error()));
    }
    // The data folder in `parent` (a disk the test mounted).
    explicit AppFixture(const QString& parent) : tmp(parent)
    {
        if (!tmp.ok())
            qFatal("data folder: %s", qPrintable(tmp.error()));
    }
};

// Saves a picture of the widget as <name>.png into the folder named by
// $TALVEX_SHOT, for looking at what a test drove; without it nothing is
// written. False only when a picture was asked for and could not be saved.
bool saveShot(QWidget* widget, const QString& name);

} // namespace talvex::test
