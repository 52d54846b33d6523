#include "maintenance/gui/DownloadWindow.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"
#include "base/Schema.h"
#include "gui/Prompts.h"
#include "gui/Skins.h"
#include "gui/Twips.h"
#include "maintenance/FileTransfer.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/TransferTrust.h"
#include "maintenance/gui/FileDownloader.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace talvex {

namespace {

const QString kStart = QStringLiteral("دانلود");
const QString kCancel = QStringLiteral("انصراف");

QFont sansBold()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(13.5);
    f.setBold(true);
    return f;
}

QFont nazaninBold()
{
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSize(12);
    f.setBold(true);
    return f;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, const QFont& font)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(font);
    return l;
}

} // namespace

DownloadWindow::DownloadWindow(const NetworkHost& host, QWidget* mainWindow)
    : QDialog(nullptr), m_host(host), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("Progress"));
    endProgram = m_host.endProgram;
    buildWidgets();
}

DownloadWindow::~DownloadWindow()
{
    releaseMainWindow();
}

void DownloadWindow::buildWidgets()
{
    setWindowTitle(QStringLiteral("Downloading File ... "));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The client area; the frame around it makes the window 8400 x 3165.
    setFixedSize(twips(8325), twips(2745));

    m_title = label(this, "SkinLabel3", QStringLiteral("Talvex - 240"), sansBold());
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setLayoutDirection(Qt::LeftToRight);
    placeTwips(m_title, 2115, 75, 3735, 435);

    m_barFrame = new QFrame(this);
    m_barFrame->setObjectName(QStringLiteral("Pic1"));
    m_barFrame->setStyleSheet(QStringLiteral("QFrame#Pic1 { background-color: rgb(255, 255, 255); border: 1px solid rgb(128, 128, 128); }"));
    placeTwips(m_barFrame, 285, 540, 6700, 810);
    m_bar = new QFrame(m_barFrame);
    m_bar->setObjectName(QStringLiteral("I1"));
    m_bar->setStyleSheet(QStringLiteral("QFrame#I1 { background-color: rgb(0, 128, 128); border: none; }"));
    placeTwips(m_bar, 0, 30, 0, 705);

    m_percent = label(this, "SkinLabel4", QStringLiteral("0"), sansBold());
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setLayoutDirection(Qt::LeftToRight);
    placeTwips(m_percent, 7035, 720, 1020, 510);

    QFont sans(QStringLiteral("MS Sans Serif"));
    sans.setPointSizeF(13.5);
    m_webSite = label(this, "SkinLabel1", QString(), sans);
    m_webSite->setLayoutDirection(Qt::LeftToRight);
    m_webSite->setAlignment(Qt::AlignCenter);
    placeTwips(m_webSite, 330, 1395, 3375, 360);
    m_mail = label(this, "SkinLabel2", QString(), sans);
    placeTwips(m_mail, 3915, 1395, 3375, 360);

    m_closeButton = new QPushButton(QStringLiteral("بستن"), this);
    m_closeButton->setObjectName(QStringLiteral("Command1"));
    m_closeButton->setFont(nazaninBold());
    m_closeButton->setAutoDefault(false);
    placeTwips(m_closeButton, 1965, 1935, 1815, 465);
    m_startButton = new QPushButton(kStart, this);
    m_startButton->setObjectName(QStringLiteral("cmdUpdate"));
    m_startButton->setFont(nazaninBold());
    m_startButton->setAutoDefault(false);
    placeTwips(m_startButton, 4545, 1935, 1815, 465);

    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("Text"));
    m_addressCaption = new QLabel(QStringLiteral("Address File :"), this);
    m_addressCaption->setObjectName(QStringLiteral("Label1"));

    m_downloader = new FileDownloader(this);
    m_downloader->move(twips(720), twips(3045)); // below the client area: never seen

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(1000);

    connect(m_startButton, &QPushButton::clicked, this, &DownloadWindow::onCmdUpdate);
    connect(m_closeButton, &QPushButton::clicked, this, &DownloadWindow::onClose);
    connect(m_timer, &QTimer::timeout, this, &DownloadWindow::onPercentTick);
    nameAfterCaption(m_address, m_addressCaption);
    makeKeyboardReady(this);
    connect(m_downloader, &FileDownloader::DownloadErrors, this, &DownloadWindow::onDownloadErrors);
    connect(m_downloader, &FileDownloader::DowloadComplete, this, &DownloadWindow::onDowloadComplete);
    connect(m_downloader, &FileDownloader::DownloadProgress, this, &DownloadWindow::onDownloadProgress);
}

void DownloadWindow::load()
{
    ApplySavedSkin(this, m_host.dataFolder);
    m_barTwips = 0;
    placeTwips(m_bar, 0, 30, 0, 705);
    move(twips(2400), twips(3220));
    m_addressCaption->hide();
    m_address->hide();

    const HostSettings hosts = HostSettings::load(m_host.dataFolder + u'/' + schema::HostsFile);
    const QString setup = ServiceAddresses(hosts).setup();
    const QUrl address(setup, QUrl::StrictMode);
    m_userName = address.userName();
    m_password = address.password();
    m_address->setText(m_userName.isEmpty() && m_password.isEmpty()
                           ? setup
                           : address.adjusted(QUrl::RemoveUserInfo).toString());
    m_webSite->setText(serviceBase(hosts.webSite));
    m_timer->start();
    fitTexts(this);
}

QString DownloadWindow::GetFileName(const QString& strURL)
{
    return talvex::GetFileName(strURL);
}

bool DownloadWindow::event(QEvent* event)
{
    // Shown or made active again: the main window takes no input meanwhile.
    // An activation that arrives once the window has closed changes nothing.
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) && m_mainWindow && isVisible())
        m_mainWindow->setEnabled(false);
    return QDialog::event(event);
}

void DownloadWindow::done(int result)
{
    // Closed by its button, its close box or Esc: a running download stops
    // and leaves no file, and the main window takes input again.
    m_downloader->Cancel();
    m_startButton->setText(kStart);
    m_timer->stop();
    releaseMainWindow();
    QDialog::done(result);
    if (!m_deleteWhenClosed)
        return;
    if (m_boxesOpen > 0)
        m_closedUnderBox = true; // say() lets it go once the box has returned
    else
        deleteLater();
}

void DownloadWindow::say(const Prompts::Box& box)
{
    ++m_boxesOpen;
    m_host.prompts->message(this, box);
    --m_boxesOpen;
    // Closed while the box was open: deleted from the loop this handler runs
    // in, after it has returned, never from a box's own loop. The handler may
    // open another box right after this one, and a deferred delete posted
    // here would run inside that box's loop (as Qt runs them from 6.7 on):
    // it is asked for only once the handler has returned.
    if (m_boxesOpen == 0 && m_closedUnderBox) {
        m_closedUnderBox = false;
        QTimer::singleShot(0, this, [this] {
            if (m_boxesOpen > 0)
                m_closedUnderBox = true;
            else
                deleteLater();
        });
    }
}

void DownloadWindow::releaseMainWindow()
{
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
}

void DownloadWindow::onCmdUpdate()
{
    if (m_startButton->text() != kStart) {
        m_downloader->Cancel();
        m_startButton->setText(kStart);
        return;
    }
    const QString url = m_address->text();
    if (url.isEmpty()) {
        // No update server is set: nothing is contacted.
        say({QStringLiteral("نشاني سرور بروزرساني (UpdateServer) در فايل hosts.ini تعيين نشده است"), QStringLiteral("Error"),
             Prompts::Icon::Critical, true});
        return;
    }
    if (!isTrustedTransfer(QUrl(url, QUrl::StrictMode))) {
        // Set, but plain http to another computer: nothing is contacted.
        say({httpsOnlyText(QStringLiteral("دانلود انجام نشد")), QStringLiteral("Error"), Prompts::Icon::Critical, true});
        return;
    }
    m_startButton->setText(kCancel);
    const QString name = GetFileName(url);
    // A name that cannot be saved leaves the target without one; the control
    // then refuses the download with a message.
    m_target = m_host.dataFolder + u'/' + name;
    m_downloader->DownloadFile(url, m_target, m_userName, m_password);
}

void DownloadWindow::onClose()
{
    close();
}

void DownloadWindow::onPercentTick()
{
    m_percent->setText(m_lastPercent + u'%');
}

void DownloadWindow::onDownloadProgress(const QString& intPercent)
{
    placeTwips(m_bar, 0, 30, 0, 705);
    m_barTwips = int(std::nearbyint(intPercent.toDouble() * 67));
    placeTwips(m_bar, 0, 30, m_barTwips, 705);
    m_lastPercent = intPercent;
    m_percent->setText(intPercent + u'%');
}

void DownloadWindow::onDownloadErrors(const QString& strError)
{
    say({strError, QStringLiteral("Error"), Prompts::Icon::Critical, false});
    m_startButton->setText(kStart);
    m_downloader->Cancel();
}

void DownloadWindow::onDowloadComplete()
{
    say({QStringLiteral("دانلود فايل با موفقيت به پايان رسيد "), QStringLiteral("Success"), Prompts::Icon::Information,
         true});
    m_startButton->setText(kStart);
    if (!startSetup(m_target))
        return; // the program goes on
    endProgram();
}

bool DownloadWindow::startSetup(const QString& file)
{
    // Only the file this download has just written whole, fetched over a
    // checked connection (the control accepts nothing else).
    QFile setup(file);
    bool started = setup.exists() &&
                   setup.setPermissions(setup.permissions() | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    if (started)
        started = QProcess::startDetached(QFileInfo(file).absoluteFilePath(), {}, QFileInfo(file).absolutePath());
    if (!started)
        say({QStringLiteral("برنامه نصب اجرا نشد: ") + file, QStringLiteral("Error"), Prompts::Icon::Critical, true});
    return started;
}

} // namespace talvex
