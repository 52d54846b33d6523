#pragma once
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace talvex {

struct AppContext;

// ExitDialog: the exit dialog, opened when the main window is closed for good.
// It asks whether to leave and offers a backup on the way out; it leads back
// to a fresh main window, to the backup window, or to the end of the program.
// Its caption and backup box blink between two wordings every half second.
class ExitDialog : public QWidget {
    Q_OBJECT
public:
    explicit ExitDialog(AppContext& ctx, QWidget* parent = nullptr);

    // Place, the normal look of the two pictures, the three timers.
    void load();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onReturn();          // C2
    void onExit();            // k2, Command1
    void onShowBackup();
    void onShowTaking();
    void onCaptionAnimate();  // tmCaptionAnimate

private:
    // Both pictures in their normal look (the mouse over the bare window).
    void showNormalPictures();

    AppContext& m_ctx;
    // Set once the dialog has handed over (back to the main window, or on to
    // the backup window), so that its close does not hand over again.
    bool m_handedOver = false;

    QLabel* m_question = nullptr;      // Label1
    QCheckBox* m_backupBox = nullptr;  // Check1
    QLabel* m_return = nullptr;        // C1
    QLabel* m_returnLit = nullptr;     // C2
    QLabel* m_exit = nullptr;          // k1
    QLabel* m_exitLit = nullptr;       // k2
    QPushButton* m_cancel = nullptr;   // Command1, outside the client area
    QTimer* m_showBackupTimer = nullptr;
    QTimer* m_showTakingTimer = nullptr;
    QTimer* m_captionAnimate = nullptr; // tmCaptionAnimate
};

// Makes the exit dialog (deleted when it closes), runs its load and shows
// it where the main window leaves it: left 5000, top 1500.
ExitDialog* showExitDialog(AppContext& ctx);

} // namespace talvex
