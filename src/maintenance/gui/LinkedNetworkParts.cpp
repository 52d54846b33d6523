/*
 * Builds the NetworkParts object from the network code linked into this binary. Version reads are
 * wrapped in an adapter whose VersionRead belongs to a caller-given owner. The update window runs
 * as a modal dialog on the stack, with the caller's seams applied first. The download window is
 * loaded and set to delete itself once closed. linkedNetworkParts returns one shared instance.
 */
#include "maintenance/gui/LinkedNetworkParts.h"
#include "maintenance/Connection.h"
#include "maintenance/VersionCheck.h"
#include "maintenance/gui/DownloadWindow.h"
#include "maintenance/gui/UpdateCheckWindow.h"

#include <QPointer>

namespace talvex {

namespace {

class LinkedVersionReading final : public VersionReading {
public:
    LinkedVersionReading(QObject* owner, std::function<void(std::optional<double>)> finished)
        : m_read(new VersionRead(owner))
    {
        // With m_read as the context object, the connection ends when the read is destroyed. The
        // callback is moved into the lambda.
        QObject::connect(m_read, &VersionRead::finished, m_read,
                         [finished = std::move(finished)](std::optional<double> number) { finished(number); });
    }
    // If the owner has already destroyed the read, the QPointer is null and deleting null does
    // nothing.
    ~LinkedVersionReading() override { delete m_read.data(); }

    // Returns false once the owner has taken the read away.
    bool start(const QString& url) override { return m_read && m_read->start(url); }
    void abort() override
    {
        if (m_read)
            m_read->abort();
    }
    void setDeadline(int ms) override
    {
        if (m_read)
            m_read->setDeadline(ms);
    }

private:
    // Gone with its owner, should that go first.
    QPointer<VersionRead> m_read;
};

class LinkedNetworkParts final : public NetworkParts {
public:
    bool isInternetConnected() const override { return IsInternetConnected(); }

    std::unique_ptr<VersionReading> newVersionRead(
        QObject* owner, std::function<void(std::optional<double>)> finished) const override
    {
        return std::make_unique<LinkedVersionReading>(owner, std::move(finished));
    }

    void runUpdateWindow(const NetworkHost& host, QWidget* parent, const UpdateWindowSeams& seams,
                         std::function<void()> newerVersionFound) const override
    {
        UpdateCheckWindow window(host, parent);
        // A seam replaces the window's own check only when it is set.
        if (seams.isInternetConnected)
            window.isInternetConnected = seams.isInternetConnected;
        window.setRunningVersion(seams.major, seams.minor);
        if (seams.deadlineMs)
            window.setVersionDeadline(*seams.deadlineMs);
        if (newerVersionFound)
            QObject::connect(&window, &UpdateCheckWindow::newerVersionFound, &window, std::move(newerVersionFound));
        window.load();
        // Blocks until the window closes; the window is destroyed when this function returns.
        window.exec();
    }

    QDialog* newDownloadWindow(const NetworkHost& host, QWidget* mainWindow) const override
    {
        auto* window = new DownloadWindow(host, mainWindow);
        // Returned loaded but not shown; it deletes itself once closed, after any box of its own
        // has returned.
        window->setDeleteWhenClosed(true);
        window->load();
        return window;
    }
};

} // namespace

const NetworkParts& linkedNetworkParts()
{
    // Built once, on the first call, and shared by every caller for the rest of the run.
    static const LinkedNetworkParts parts;
    return parts;
}

} // namespace talvex
