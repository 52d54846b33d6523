/*
 * Gives a window a download control for one file by wrapping a FileTransfer created with the
 * control as its parent. Each of the transfer's signals is forwarded as one of the control's own
 * events, so callers connect only to FileDownloader. DownloadFile, Cancel and isDownloading go
 * straight to the transfer. The widget holds a fixed size in twips and paints an icon that scales
 * to that size.
 */
#include "maintenance/gui/FileDownloader.h"
#include "gui/Twips.h"
#include "maintenance/FileTransfer.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace talvex {

namespace {
// The control's size in twips; twips() converts it to pixels at construction and on every resize.
constexpr int kWidth = 1020;  // twips
constexpr int kHeight = 945;
} // namespace

FileDownloader::FileDownloader(QWidget* parent) : QWidget(parent), m_transfer(new FileTransfer(this))
{
    setObjectName(QStringLiteral("FileDownloader"));
    resize(twips(kWidth), twips(kHeight));
    connect(m_transfer, &FileTransfer::failed, this, &FileDownloader::DownloadErrors);
    connect(m_transfer, &FileTransfer::statusText, this, &FileDownloader::DownloadEvents);
    // The transfer's completion becomes the argument-less DowloadComplete event.
    connect(m_transfer, &FileTransfer::completed, this, [this] { emit DowloadComplete(); });
    connect(m_transfer, &FileTransfer::progressChanged, this,
            [this](int percent) { emit DownloadProgress(QString::number(percent)); });
    connect(m_transfer, &FileTransfer::finished, this, &FileDownloader::DownloadFinished);
}

bool FileDownloader::DownloadFile(const QString& strURL, const QString& strDestination, const QString& UserName,
                                  const QString& Password)
{
    return m_transfer->start(strURL, strDestination, UserName, Password);
}

void FileDownloader::Cancel()
{
    m_transfer->cancel();
}

bool FileDownloader::isDownloading() const
{
    return m_transfer->isRunning();
}

void FileDownloader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Whatever size the host gives, the control keeps its own.
    const QSize own(twips(kWidth), twips(kHeight));
    // Checking before resizing ends the loop, because the resize this causes arrives with the
    // control's own size and is left alone.
    if (event->size() != own)
        resize(own);
}

void FileDownloader::paintEvent(QPaintEvent*)
{
    // The icon: a sheet of paper with an arrow coming down into a tray.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape below is a fraction of the current width and height, so the icon follows the
    // widget's size.
    const qreal w = width(), h = height();
    p.fillRect(rect(), QColor(240, 240, 240));
    const QRectF sheet(w * 0.25, h * 0.08, w * 0.5, h * 0.56);
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawRect(sheet);
    QPainterPath arrow;
    const qreal cx = w / 2;
    arrow.moveTo(cx - w * 0.07, h * 0.2);
    arrow.lineTo(cx + w * 0.07, h * 0.2);
    arrow.lineTo(cx + w * 0.07, h * 0.46);
    arrow.lineTo(cx + w * 0.16, h * 0.46);
    // The arrow's tip, at 0.66 of the height, passes the sheet's bottom edge at 0.08 + 0.56 = 0.64
    // and stops above the tray's top at 0.7.
    arrow.lineTo(cx, h * 0.66);
    arrow.lineTo(cx - w * 0.16, h * 0.46);
    arrow.lineTo(cx - w * 0.07, h * 0.46);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 128, 128));
    p.drawPath(arrow);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath tray;
    // The tray is three strokes with no closing edge, so it stays open at the top.
    tray.moveTo(w * 0.15, h * 0.7);
    tray.lineTo(w * 0.15, h * 0.88);
    tray.lineTo(w * 0.85, h * 0.88);
    tray.lineTo(w * 0.85, h * 0.7);
    p.drawPath(tray);
}

} // namespace talvex
