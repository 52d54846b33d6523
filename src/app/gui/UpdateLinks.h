#pragma once
#include "maintenance/Connection.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/gui/NetworkParts.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;

namespace talvex {

struct AppContext;

// The main window's update corner and web links: the update notice Frame2
// with its download button Command18, the start-up version check (Timer3,
// CheckForNewVersion), the update window behind Command17, and the links
// CmdHelp, Cmandkanal, Command19, Picture1 with the channel notice
// SkinLabel21. Every address comes from hosts.ini; a link whose setting is
// empty is disabled, and no setting means no request. The network code is
// asked for (networkParts()) only when a check or a window needs it.
class UpdateLinks : public QObject {
    Q_OBJECT
public:
    // Fills the notice frame (Frame2) that the main window has made and placed,
    // and puts the links on the main window.
    UpdateLinks(AppContext& ctx, QWidget* mainWindow, QFrame* notice);
    ~UpdateLinks() override;

    // Part of the main window's load: the notice starts hidden, the links
    // follow hosts.ini, and Timer3 is switched on for one check.
    void load();

    // Timer3's one tick: hides or shows the notice by the server's number.
    void CheckForNewVersion();
    // Command17: the update window, modal.
    void openUpdateWindow();
    // Command18: the download window, modal.
    void openDownload();

    // Seams for tests: the connection question, what ends the program once a
    // new setup has started, the running version and the read's deadline.
    ConnectionProbe isInternetConnected = &partsSayConnected;
    std::function<void()> endProgram;
    void setRunningVersion(int major, int minor);
    void setVersionDeadline(int ms);

    QTimer* versionTimer() const { return m_timer; }

private:
    void buildNotice();
    void buildLinks();
    void onVersionRead(std::optional<double> number);
    // The download window not modal, as the update window hands over to it.
    void showDownload();
    // The network parts; null, after telling the operator why, when they
    // cannot be had.
    const NetworkParts* partsOrSay();
    // What the network windows are handed: the context's plain parts and
    // this corner's end of the program.
    NetworkHost host() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    AppContext& m_ctx;
    QWidget* m_main = nullptr;
    QFrame* m_notice = nullptr;          // Frame2
    QPushButton* m_download = nullptr;   // Command18
    QToolButton* m_help = nullptr;       // CmdHelp
    QPushButton* m_channel = nullptr;    // Cmandkanal
    QPushButton* m_softList = nullptr;   // Command19
    QAbstractButton* m_banner = nullptr; // Picture1
    QLabel* m_channelNotice = nullptr;   // SkinLabel21(10)
    QTimer* m_timer = nullptr;           // Timer3
    std::unique_ptr<VersionReading> m_read; // made at the first check sent
    QPointer<QDialog> m_openDownload;
    ServiceAddresses m_addresses{HostSettings{}};
    int m_major, m_minor;
    std::optional<int> m_deadlineMs; // the read's own unless set
};

} // namespace talvex
