/*
 * Builds the update notice inside the frame it is given and a row of link buttons on the main
 * window, then checks once per load whether a newer version is published. load reads the service
 * addresses from the hosts file, enables only the buttons whose address is set and starts a timer
 * whose first timeout runs the one version check. The read object comes from networkParts the
 * first time it is needed and is reused afterwards; its answer shows or hides the notice. A close
 * of the main window stops the timer and aborts a read in progress. The update and download
 * windows come from the same network parts and get a host whose endProgram ends the program
 * through the context.
 */
#include "app/gui/UpdateLinks.h"
#include "base/Schema.h"
#include "base/Version.h"
#include "gui/AppContext.h"
#include "gui/Prompts.h"
#include "gui/Twips.h"
#include "maintenance/VersionNumber.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace talvex {

namespace {

// Builds the font by family name alone, so where that face is missing Qt's font matching picks a
// substitute.
QFont nazaninBold(int points)
{
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSize(points);
    f.setBold(true);
    return f;
}

// Gives a centred, word-wrapped bold label; the caller places it in twips.
QLabel* noticeLabel(QWidget* parent, const char* name, const QString& text, int pointSize)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(nazaninBold(pointSize));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// Picture1: a plain banner that leads to the web site and the shop.
class Banner : public QAbstractButton {
public:
    explicit Banner(QWidget* parent) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    // The fill runs left to right, teal while enabled and grey while disabled, so a banner with
    // neither site nor shop address looks inert.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isEnabled();
        QLinearGradient g(rect().topLeft(), rect().topRight());
        g.setColorAt(0, on ? QColor(0, 96, 100) : QColor(150, 150, 150));
        g.setColorAt(1, on ? QColor(0, 150, 136) : QColor(190, 190, 190));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        // The half-pixel inset keeps the antialiased border inside the widget instead of clipping
        // it at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(Qt::white);
        QFont f = nazaninBold(13);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("سايت و فروشگاه اينترنتي"));
        // The mouse over it, or the keyboard focus on it, rings it.
        if ((underMouse() || hasFocus()) && on) {
            p.setPen(QPen(QColor(255, 255, 255, 160), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }
    // Enter and leave only schedule a repaint so that the hover ring in paintEvent follows the
    // mouse; the base handlers still run.
    void enterEvent(QEnterEvent* e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// CmdHelp's picture: a question mark in a ring, drawn as lines so that no
// typeface is loaded for it at start-up.
QIcon helpIcon()
{
    // Drawn on a 32 by 32 transparent pixmap; the icon is scaled to the size buildLinks sets.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 110, 120);
    p.setPen(QPen(ink, 3));
    p.setBrush(QColor(225, 245, 245));
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    // The hook: three quarters of a small circle turning into the stem.
    QPainterPath hook;
    // The arc starts at 160 degrees and sweeps 250 degrees clockwise, ending at -90 degrees, the
    // bottom of the rect at (16, 16), from where the curve runs down to (16, 20); the dot sits
    // below it at 24.5.
    hook.arcMoveTo(QRectF(11, 7, 10, 9), 160);
    hook.arcTo(QRectF(11, 7, 10, 9), 160, -250);
    hook.quadTo(QPointF(16, 17), QPointF(16, 20));
    p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(16, 24.5), 2, 2);
    return QIcon(pm);
}

// An empty address opens nothing, so the banner with only one of its two addresses set opens just
// that one.
void open(const QString& address)
{
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

} // namespace

// The running version starts as the built-in one until setRunningVersion changes it.
UpdateLinks::UpdateLinks(AppContext& ctx, QWidget* mainWindow, QFrame* notice)
    : QObject(mainWindow), m_ctx(ctx), m_main(mainWindow), m_notice(notice), m_major(kVersionMajor),
      m_minor(kVersionMinor)
{
    setObjectName(QStringLiteral("UpdateLinks"));
    // Kept as a member so that host() can hand it to every network window it builds.
    endProgram = [&ctx] { ctx.endProgram(); };
    buildNotice();
    buildLinks();

    // The timer repeats by itself; CheckForNewVersion stops it, so only its first timeout, ten
    // seconds after load, makes a check.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer3"));
    m_timer->setInterval(10000);
    connect(m_timer, &QTimer::timeout, this, &UpdateLinks::CheckForNewVersion);
    // Once the main window is unloaded, a late answer must change nothing.
    m_main->installEventFilter(this);
}

UpdateLinks::~UpdateLinks() = default;

void UpdateLinks::buildNotice()
{
    // The notice frame is only filled here; load hides it and only a newer version number shows
    // it.
    m_notice->setFrameShape(QFrame::StyledPanel);
    auto* heading = noticeLabel(m_notice, "SkinLabel8", QStringLiteral("آپديت جديد نرم افزار"), 14);
    placeTwips(heading, 1005, 150, 3345, 450);
    auto* text = noticeLabel(m_notice, "SkinLabel11",
                             QStringLiteral("ورژن جديد نرم افزار بر روي سايت قرار گرفته است جهت ورود به قسمت بروزرساني روي دكمه زير كليك كنيد"),
                             12);
    placeTwips(text, 405, 795, 4575, 1260);
    auto* backup = noticeLabel(m_notice, "SkinLabel12", QStringLiteral("قبل از بروزرساني حتما بكاپ بگيريد"), 12);
    placeTwips(backup, 525, 2100, 4305, 615);
    m_download = new QPushButton(QStringLiteral("دانلود"), m_notice);
    m_download->setObjectName(QStringLiteral("Command18"));
    m_download->setFont(nazaninBold(12));
    placeTwips(m_download, 1905, 2880, 1785, 525);
    connect(m_download, &QPushButton::clicked, this, &UpdateLinks::openDownload);
}

// The channel notice is made before the buttons, so those made later stack above it where they
// overlap.
void UpdateLinks::buildLinks()
{
    // The channel notice lies under the two buttons that overlap its foot.
    m_channelNotice = new QLabel(m_main);
    m_channelNotice->setObjectName(QStringLiteral("SkinLabel21_10"));
    m_channelNotice->setFont(nazaninBold(10));
    m_channelNotice->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    placeTwips(m_channelNotice, 990, 5430, 6345, 945);

    m_help = new QToolButton(m_main);
    m_help->setObjectName(QStringLiteral("CmdHelp"));
    m_help->setText(QStringLiteral("Help"));
    m_help->setIcon(helpIcon());
    m_help->setIconSize(QSize(twips(420), twips(420)));
    m_help->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_help->setToolTip(QStringLiteral("براي مشاهده اين قسمت بايد به اينترنت کانکت شويد"));
    placeTwips(m_help, 135, 90, 945, 675);

    m_channel = new QPushButton(QStringLiteral("عضويت در کانال"), m_main);
    m_channel->setObjectName(QStringLiteral("Cmandkanal"));
    placeTwips(m_channel, 3285, 5835, 1740, 465);

    m_softList = new QPushButton(QStringLiteral("دانلود ليست نرم افزار "), m_main);
    m_softList->setObjectName(QStringLiteral("Command19"));
    placeTwips(m_softList, 1035, 5835, 1875, 465);

    m_banner = new Banner(m_main);
    m_banner->setObjectName(QStringLiteral("Picture1"));
    m_banner->setAccessibleName(QStringLiteral("سايت و فروشگاه اينترنتي")); // the words it paints
    m_banner->setToolTip(QStringLiteral("جهت ورود به سايت کليک کنيد"));
    placeTwips(m_banner, 1020, 6405, 6270, 690);

    connect(m_help, &QToolButton::clicked, this, [this] { open(m_addresses.discussions()); });
    connect(m_channel, &QPushButton::clicked, this, [this] { open(m_addresses.messenger()); });
    connect(m_softList, &QPushButton::clicked, this, [this] { open(m_addresses.softwareList()); });
    connect(m_banner, &QAbstractButton::clicked, this, [this] {
        open(m_addresses.siteRoot());
        open(m_addresses.shopRoot());
    });
}

void UpdateLinks::setRunningVersion(int major, int minor)
{
    m_major = major;
    m_minor = minor;
}

void UpdateLinks::setVersionDeadline(int ms)
{
    m_deadlineMs = ms;
    if (m_read)
        m_read->setDeadline(ms);
}

// load may run again: the notice is hidden and a read still running is aborted before the
// addresses are read anew.
void UpdateLinks::load()
{
    m_notice->hide();
    if (m_read)
        m_read->abort();

    m_addresses = ServiceAddresses::load(m_ctx.folder.path(schema::HostsFile));
    // Each button is enabled only while its own address is set.
    m_help->setEnabled(!m_addresses.discussions().isEmpty());
    m_softList->setEnabled(!m_addresses.softwareList().isEmpty());
    m_channel->setEnabled(!m_addresses.messenger().isEmpty());
    m_banner->setEnabled(!m_addresses.siteRoot().isEmpty() || !m_addresses.shopRoot().isEmpty());
    const QString handle = m_addresses.messengerHandle();
    // The handle is isolated left to right, so that it reads "@handle" and
    // not "handle@" inside the right-to-left sentence.
    m_channelNotice->setText(QStringLiteral("جهت اطلاع از بروزرساني نرم افزارها، در کانال تلگرام ما عضو شويد") +
                             QStringLiteral(" \u2066@") + handle + QStringLiteral("\u2069"));
    // Without a handle the sentence would end in a bare "@", so the notice is hidden then.
    m_channelNotice->setVisible(!handle.isEmpty());
    // Lowered again after every load so the two buttons stay above it.
    m_channelNotice->lower();

    m_timer->start();
}

void UpdateLinks::CheckForNewVersion()
{
    // One check per load, however it turns out.
    m_timer->stop();
    // No update server set, or no connection: nothing is sent and the notice
    // stays hidden.
    const QString address = m_addresses.lastVersion();
    if (address.isEmpty() || !isInternetConnected())
        return;
    // Without the network code the check is not made, as without a
    // connection: nothing is said at start-up.
    if (!m_read) {
        // The read object is made on the first check that gets this far and reused by later loads.
        const NetworkParts* parts = networkParts();
        if (!parts)
            return;
        m_read = parts->newVersionRead(this, [this](std::optional<double> number) { onVersionRead(number); });
        // A deadline set before the read existed is passed on here; setVersionDeadline passes
        // later ones on directly.
        if (m_deadlineMs)
            m_read->setDeadline(*m_deadlineMs);
    }
    m_read->start(address);
}

void UpdateLinks::onVersionRead(std::optional<double> number)
{
    // An answer that is no number means the check could not be made: the
    // notice stays hidden and nothing is said.
    if (number && *number > double(runningVersionNumber(m_major, m_minor))) {
        m_notice->show();
        m_notice->raise();
    } else {
        // An answer that is equal or older, or no number, hides the notice, so a second load
        // clears one shown before.
        m_notice->hide();
    }
}

bool UpdateLinks::eventFilter(QObject* watched, QEvent* event)
{
    // Only the close is watched; the event is still passed on, so the window closes as usual.
    if (watched == m_main && event->type() == QEvent::Close) {
        m_timer->stop();
        if (m_read)
            m_read->abort();
    }
    return QObject::eventFilter(watched, event);
}

// Returns null after showing the reason in a critical box, so callers simply return.
const NetworkParts* UpdateLinks::partsOrSay()
{
    QString why;
    const NetworkParts* parts = networkParts(&why);
    if (!parts)
        m_ctx.prompts.message(m_main, {why, Prompts::appTitle(), Prompts::Icon::Critical, true});
    return parts;
}

// The host from the context with this object's endProgram set on it.
NetworkHost UpdateLinks::host() const
{
    NetworkHost h = networkHost(m_ctx);
    h.endProgram = endProgram;
    return h;
}

void UpdateLinks::openUpdateWindow()
{
    const NetworkParts* parts = partsOrSay();
    if (!parts)
        return;
    // The connection test is passed as a function, with the running version and the optional
    // deadline; the window calls showDownload when it wants the download window.
    parts->runUpdateWindow(host(), m_main, {isInternetConnected, m_major, m_minor, m_deadlineMs},
                           [this] { showDownload(); });
}

void UpdateLinks::openDownload()
{
    const NetworkParts* parts = partsOrSay();
    if (!parts)
        return;
    // The window deletes itself once closed, never under a box of its own.
    const QPointer<QDialog> window = parts->newDownloadWindow(host(), m_main);
    // exec blocks until the download window is closed.
    window->exec();
}

void UpdateLinks::showDownload()
{
    // A download window that is still open is brought forward rather than a second one made.
    if (m_openDownload) {
        m_openDownload->activateWindow();
        return;
    }
    const NetworkParts* parts = partsOrSay();
    if (!parts)
        return;
    // Shown without exec, so the main window stays usable while it is open.
    m_openDownload = parts->newDownloadWindow(host(), m_main);
    m_openDownload->show();
}

} // namespace talvex
