#pragma once
#include <QFrame>

class QLineEdit;
class QPushButton;

namespace talvex {

struct AppContext;
class MainWindow;

// Frame6: chooses one of the 48 skins. The number is applied to the main
// window at once and written to the skin file, from which every window takes
// it at its next load.
class SkinPanel : public QFrame {
    Q_OBJECT
public:
    SkinPanel(AppContext& ctx, MainWindow* mainWindow);

    static constexpr int kFirstSkin = 1;
    static constexpr int kLastSkin = 48;

    // Shows the main window's current skin number in the box; a changed text
    // applies and stores it again.
    void showCurrent();

private:
    void onNumberChanged(const QString& text);
    void step(int delta);

    AppContext& m_ctx;
    MainWindow* m_main;
    QLineEdit* m_number = nullptr;     // Txtthema
    QPushButton* m_previous = nullptr; // Comdtback
    QPushButton* m_next = nullptr;     // Comdtnext
};

} // namespace talvex
