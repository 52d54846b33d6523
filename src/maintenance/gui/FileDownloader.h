#pragma once
#include <QWidget>

namespace talvex {

class FileTransfer;

// FileDownloader: the download control a window places to fetch one file. It
// shows only its icon; the transfer itself runs in the core (FileTransfer),
// and every outcome comes back as one of the four events below, then
// DownloadFinished with the result.
class FileDownloader : public QWidget {
    Q_OBJECT
public:
    explicit FileDownloader(QWidget* parent = nullptr);

    // Starts fetching strURL into strDestination and returns at once; false,
    // raising nothing, while a download runs already.
    bool DownloadFile(const QString& strURL, const QString& strDestination, const QString& UserName = {},
                      const QString& Password = {});
    // Stops the running download without a message; no file is left.
    void Cancel();
    bool isDownloading() const;

    // The core transfer, for its settings (time-out, free-space probe).
    FileTransfer& transfer() const { return *m_transfer; }

signals:
    void DownloadErrors(const QString& strError);
    void DownloadEvents(const QString& strEvent);
    void DowloadComplete();
    void DownloadProgress(const QString& intPercent);
    // The end of every download: true only after DowloadComplete.
    void DownloadFinished(bool result);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    FileTransfer* m_transfer = nullptr;
};

} // namespace talvex
