/*
 * Builds the update check dialog and runs one check at a time. Clicking the check button asks the
 * connection probe and reads the update address from the hosts file in the data folder. It refuses
 * an address that is not a trusted transfer, then starts the version read. The read's answer
 * arrives in onVersionRead. m_waiting records that this window has pushed the application's wait
 * cursor, and the destructor, done(), backToStart() and onVersionRead() each pop it only when
 * m_waiting is set, so each push is undone once. load() should follow setRunningVersion(), since
 * both captions are built from the version held at that moment.
 */
#include "maintenance/gui/UpdateCheckWindow.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"
#include "base/Schema.h"
#include "base/Version.h"
#include "gui/Prompts.h"
#include "gui/Skins.h"
#include "gui/Twips.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/TransferTrust.h"
#include "maintenance/VersionCheck.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace talvex {

namespace {

QFont nazanin(qreal points)
{
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFont(nazanin(14.25));
    // Not an automatic default, so Enter in the dialog does not press whichever button last had
    // focus.
    b->setAutoDefault(false);
    placeTwips(b, left, top, width, 450);
    return b;
}

} // namespace

UpdateCheckWindow::UpdateCheckWindow(const NetworkHost& host, QWidget* parent)
    : QDialog(parent), m_host(host), m_major(kVersionMajor), m_minor(kVersionMinor), m_read(new VersionRead(this))
{
    setObjectName(QStringLiteral("FrmUpdate"));
    setWindowTitle(QStringLiteral("Talvex"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(4995), twips(3210));

    m_titleLine = new QLabel(this);
    m_titleLine->setObjectName(QStringLiteral("Label1"));
    QFont arial(QStringLiteral("Arial"), 12);
    arial.setBold(true);
    m_titleLine->setFont(arial);
    m_titleLine->setAlignment(Qt::AlignCenter);
    m_titleLine->setLayoutDirection(Qt::LeftToRight);
    placeTwips(m_titleLine, 315, 90, 4335, 375);

    m_guide = new QLabel(QStringLiteral("جهت به روز رساني نرم افزار ابتدا اتصال به اينترنت را چک کنيد سپس روي دکمه آپديت کليک کنيد"), this);
    m_guide->setObjectName(QStringLiteral("SkinLabel1"));
    m_guide->setFont(nazanin(12));
    m_guide->setWordWrap(true);
    m_guide->setAlignment(Qt::AlignCenter);
    placeTwips(m_guide, 360, 585, 4290, 825);

    m_check = button(this, "Command1", QStringLiteral("بررسي آپديت جديد"), 1935, 2385, 2430);
    m_exit = button(this, "Command2", QStringLiteral("خروج"), 450, 2385, 1170);

    connect(m_check, &QPushButton::clicked, this, &UpdateCheckWindow::onCheck);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::close);
    connect(m_read, &VersionRead::finished, this, &UpdateCheckWindow::onVersionRead);
    makeKeyboardReady(this);
}

UpdateCheckWindow::~UpdateCheckWindow()
{
    // Qt's override cursors stack, so a window destroyed mid-read would otherwise leave the wait
    // cursor up for the whole application.
    if (m_waiting)
        QApplication::restoreOverrideCursor();
}

void UpdateCheckWindow::setRunningVersion(int major, int minor)
{
    m_major = major;
    m_minor = minor;
}

void UpdateCheckWindow::setVersionDeadline(int ms)
{
    // Applies to reads started after this call, and to the whole read rather than each step.
    m_read->setDeadline(ms);
}

QString UpdateCheckWindow::titleAndVersion() const
{
    return Prompts::appTitle() + u' ' + QString::number(m_major) + u'.' + QString::number(m_minor);
}

void UpdateCheckWindow::load()
{
    setWindowTitle(titleAndVersion());
    m_titleLine->setText(titleAndVersion());
    move(twips(4085), twips(2745));
    ApplySavedSkin(this, m_host.dataFolder);
    fitTexts(this);
}

void UpdateCheckWindow::done(int result)
{
    // Closed while reading: the answer is dropped unseen.
    m_read->abort();
    if (m_waiting) {
        QApplication::restoreOverrideCursor();
        m_waiting = false;
    }
    QDialog::done(result);
}

void UpdateCheckWindow::backToStart()
{
    setWindowTitle(titleAndVersion());
    if (m_waiting) {
        QApplication::restoreOverrideCursor();
        m_waiting = false;
    }
    // Every refusal and answer path in onCheck and onVersionRead ends here, so the check button is
    // enabled again for another try.
    m_check->setEnabled(true);
}

void UpdateCheckWindow::onCheck()
{
    // Disabled before anything else, so a second click cannot start a check while this one runs.
    m_check->setEnabled(false);
    const QString title = Prompts::noticeTitle();
    if (!isInternetConnected()) {
        m_host.prompts->message(this, {QStringLiteral("ارتباط شما با اينترنت برقرار نمي باشد "), title,
                                        Prompts::Icon::Information, true});
        backToStart();
        return;
    }
    // An empty address skips the trust test below. start() then returns false for it, giving the
    // "no server set" message rather than the http one.
    const QString address = ServiceAddresses::load(m_host.dataFolder + u'/' + schema::HostsFile).lastVersion();
    if (!address.isEmpty() && !isTrustedTransfer(QUrl(address, QUrl::StrictMode))) {
        // Set, but plain http to another computer: nothing is sent.
        m_host.prompts->message(this, {httpsOnlyText(QStringLiteral("بررسي آپديت انجام نشد")), title,
                                        Prompts::Icon::Warning, true});
        backToStart();
        return;
    }
    // A false start sends nothing and leaves no read running, so no finished call will follow and
    // the cursor has not been pushed yet.
    if (!m_read->start(address)) {
        // No update server set (or not one that may be read): nothing is sent.
        m_host.prompts->message(this, {QStringLiteral("بررسي آپديت انجام نشد: نشاني سرور بروزرساني در فايل hosts.ini تعيين نشده است"),
                                        title, Prompts::Icon::Warning, true});
        backToStart();
        return;
    }
    setWindowTitle(QStringLiteral("Please wait..."));
    // Pushed only after a successful start, paired with m_waiting; each exit restores it once.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waiting = true;
}

void UpdateCheckWindow::onVersionRead(std::optional<double> number)
{
    const QString title = Prompts::noticeTitle();
    // The arrow comes back before any box, so the box is not answered under
    // a wait cursor.
    if (m_waiting) {
        QApplication::restoreOverrideCursor();
        m_waiting = false;
    }
    // No number means the read failed or the answer could not be parsed as a version. The operator
    // may try again.
    if (!number) {
        m_host.prompts->message(this, {QStringLiteral("بررسي آپديت انجام نشد: پاسخ درستي از سرور بروزرساني دريافت نشد. لطفا بعدا دوباره امتحان کنيد"),
                                        title, Prompts::Icon::Warning, true});
        backToStart();
        return;
    }
    // The running major and minor are turned into one number by runningVersionNumber and compared
    // as doubles. Only a strictly greater server number counts as newer.
    if (*number > double(runningVersionNumber(m_major, m_minor))) {
        // Closing first means newerVersionFound is emitted with this window already closed, as its
        // declaration promises.
        close();
        emit newerVersionFound();
        return;
    }
    m_host.prompts->message(this, {QStringLiteral("شما آخرين ورژن نرم افزار را داريد  "), title,
                                    Prompts::Icon::Information, true});
    backToStart();
}

} // namespace talvex
