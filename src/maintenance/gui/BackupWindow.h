#pragma once
#include "base/Result.h"
#include "maintenance/Backup.h"

#include <QString>
#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace talvex {

struct AppContext;

// BackupWindow: backs the main database up to a file of the user's choice and
// takes a backup file back as the main database. The last window of a run:
// a completed backup or restore and every way of closing it end the program.
class BackupWindow : public QWidget {
    Q_OBJECT
public:
    explicit BackupWindow(AppContext& ctx, QWidget* parent = nullptr);

    // Place, saved skin, help panel, clock and date.
    void load();

    // Whether a copy or a check is running (the window then starts nothing
    // and does not close).
    bool busy() const { return m_busy; }

    // The help text of Text4: forty lines, each ending in CR LF.
    static QString helpText();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onClockTick();      // Timer1
    void onChooseTarget();   // b1
    void onChooseSource();   // b2
    void onBackup();         // VisualButtonEx2
    void onRestore();        // VisualButtonEx3
    void onShowHelp();       // Command3
    void onHideHelp();       // Command2
    void onExit();           // Command1

private:
    QString databasePath() const;
    // Closes every connection on the databases and checks that nobody else
    // is writing the main one.
    Result releaseDatabase();
    // Runs a copy with the buttons that start or end anything disabled and
    // the close request ignored; the clock ticks on.
    Result runBusy(const std::function<Result(const backup::Yield&)>& work);
    void setBusy(bool busy);
    // A backup or restore that did not happen: the lead in its own words
    // (the backup's or the restore's), then why.
    void showFailure(const QString& lead, const QString& why);

    AppContext& m_ctx;
    bool m_busy = false;
    // The file name the file dialogs share: the open dialog starts with the
    // name the save dialog last held.
    QString m_dialogFileName;

    QPushButton* m_backupButton = nullptr;  // VisualButtonEx2
    QPushButton* m_chooseTarget = nullptr;  // b1
    QLineEdit* m_target = nullptr;          // Text1
    QPushButton* m_restoreButton = nullptr; // VisualButtonEx3
    QPushButton* m_chooseSource = nullptr;  // b2
    QLineEdit* m_source = nullptr;          // Text2
    QLabel* m_date = nullptr;               // Label1
    QLabel* m_clock = nullptr;              // Label2
    QLabel* m_loadDate = nullptr;           // Label3: the date of the load, for the proposed name
    QPushButton* m_exitButton = nullptr;    // Command1
    QPushButton* m_helpButton = nullptr;    // Command3
    QFrame* m_helpPanel = nullptr;          // Frame1
    QPlainTextEdit* m_help = nullptr;       // Text4
    QPushButton* m_hideHelp = nullptr;      // Command2
    QTimer* m_clockTimer = nullptr;         // Timer1
};

} // namespace talvex
