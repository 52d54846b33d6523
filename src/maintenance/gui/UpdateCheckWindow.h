#pragma once
#include "maintenance/Connection.h"
#include "maintenance/gui/NetworkParts.h"

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;

namespace talvex {

class VersionRead;

// UpdateCheckWindow: the update check window. Its check asks whether the system has a
// connection, reads the newest version's number from the update server and
// compares it with the running version: a newer one closes this window and
// hands over to the download window (newerVersionFound); otherwise the
// operator is told this version is the latest.
class UpdateCheckWindow : public QDialog {
    Q_OBJECT
public:
    UpdateCheckWindow(const NetworkHost& host, QWidget* parent = nullptr);
    ~UpdateCheckWindow() override;

    // Caption and Label1 with the program's title and version, place, skin.
    void load();

    // Seams: the connection question, the running version (this build's
    // unless set) and the read's deadline.
    ConnectionProbe isInternetConnected = &IsInternetConnected;
    void setRunningVersion(int major, int minor);
    void setVersionDeadline(int ms);

    void done(int result) override;

signals:
    // The server has a newer version; this window has closed.
    void newerVersionFound();

private:
    void onCheck();
    void onVersionRead(std::optional<double> number);
    // Caption back to the title and version, the arrow, Command1 enabled.
    void backToStart();
    QString titleAndVersion() const;

    NetworkHost m_host;
    int m_major, m_minor;
    bool m_waiting = false; // the wait cursor is up
    VersionRead* m_read = nullptr;
    QLabel* m_titleLine = nullptr;   // Label1
    QLabel* m_guide = nullptr;       // SkinLabel1
    QPushButton* m_check = nullptr;  // Command1
    QPushButton* m_exit = nullptr;   // Command2
};

} // namespace talvex
