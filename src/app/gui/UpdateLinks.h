#pragma once
#include <QObject>
#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

namespace talvex {

struct AppContext;

// The main window's update corner: the update notice Frame2 with its download
// button Command18, which opens the download window.
class UpdateLinks : public QObject {
    Q_OBJECT
public:
    // Fills the notice frame (Frame2) that the main window has made and placed.
    UpdateLinks(AppContext& ctx, QWidget* mainWindow, QFrame* notice);

    // Part of the main window's load: the notice starts hidden.
    void load();

    // Command18: the download window, modal.
    void openDownload();

    // What ends the program once the new setup has started (tests set their own).
    std::function<void()> endProgram;

private:
    void buildNotice();

    AppContext& m_ctx;
    QWidget* m_main = nullptr;
    QFrame* m_notice = nullptr;          // Frame2
    QPushButton* m_download = nullptr;   // Command18
};

} // namespace talvex
