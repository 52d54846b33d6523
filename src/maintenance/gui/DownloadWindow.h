#pragma once
#include "gui/Prompts.h"
#include "maintenance/gui/NetworkParts.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace talvex {

class FileDownloader;

// DownloadWindow: the download window of the new setup program. It fetches the
// setup from the update server into the data folder, shows how far it has
// come, and once it is complete starts it and ends the program. The main
// window it is given stays disabled while this window is open.
class DownloadWindow : public QDialog {
    Q_OBJECT
public:
    // mainWindow is disabled whenever this window becomes active and enabled
    // again when it closes; it is not this window's parent (a disabled
    // window disables its children too).
    DownloadWindow(const NetworkHost& host, QWidget* mainWindow);
    ~DownloadWindow() override;

    // Skin, empty bar, place and size, hidden address boxes; the setup
    // address from hosts.ini.
    void load();

    // The file name at the end of an address (empty when there is none that
    // can be saved safely).
    static QString GetFileName(const QString& strURL);

    FileDownloader* downloader() const { return m_downloader; }
    // The progress bar's width in twips as last set.
    int barWidthTwips() const { return m_barTwips; }

    // Ends the program after the setup has been started (the host's end of
    // the program, which closes no window; tests set their own).
    std::function<void()> endProgram;

    // Deletes itself once closed: at once when no box of its own is open,
    // else only after the last one has returned (a box's own event loop
    // would otherwise delete the window, and the box with it, under the box).
    void setDeleteWhenClosed(bool on) { m_deleteWhenClosed = on; }

    void done(int result) override;

protected:
    bool event(QEvent* event) override;

private:
    void buildWidgets();
    void onCmdUpdate();
    void onClose();
    void onPercentTick();
    void onDownloadErrors(const QString& strError);
    void onDowloadComplete();
    void onDownloadProgress(const QString& intPercent);
    // Starts the file the download wrote; false (after saying so) when it
    // cannot be started.
    bool startSetup(const QString& file);
    void releaseMainWindow();
    // Every box of this window goes through here.
    void say(const Prompts::Box& box);

    NetworkHost m_host;
    bool m_deleteWhenClosed = false;
    int m_boxesOpen = 0;
    bool m_closedUnderBox = false;
    QPointer<QWidget> m_mainWindow;
    QString m_target;        // the file this download writes
    // A user name and password written in the update server's address: kept
    // here and handed to the control apart, so that no text holds them.
    QString m_userName, m_password;
    int m_barTwips = 0;
    QString m_lastPercent = QStringLiteral("0");

    QLabel* m_title = nullptr;          // SkinLabel3
    QFrame* m_barFrame = nullptr;       // Pic1
    QFrame* m_bar = nullptr;            // I1
    QLabel* m_percent = nullptr;        // SkinLabel4
    QLabel* m_webSite = nullptr;        // SkinLabel1
    QLabel* m_mail = nullptr;           // SkinLabel2
    QPushButton* m_closeButton = nullptr;  // Command1
    QPushButton* m_startButton = nullptr;  // cmdUpdate
    QLineEdit* m_address = nullptr;     // Text (hidden)
    QLabel* m_addressCaption = nullptr; // Label1 (hidden)
    FileDownloader* m_downloader = nullptr;
    QTimer* m_timer = nullptr;          // Timer1
};

} // namespace talvex
