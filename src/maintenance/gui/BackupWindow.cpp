/*
 * Copies the main database to a chosen backup file, or restores it from one, inside a fixed-size
 * window that also shows a clock, the date and a hidden help panel. The constructor builds and
 * places every widget in twips and connects the buttons and timer to slots; load is then called to
 * position the window, apply the saved skin and fill the clock and date labels. Backup and restore
 * follow the same path: check the path box, refuse a folder, ask the user, close the database
 * connections through releaseDatabase, then run the copy inside runBusy, which disables the action
 * buttons. A successful copy ends the program, and so does an accepted close of the window.
 */
#include "maintenance/gui/BackupWindow.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"

#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SolarDate.h"
#include "gui/AppContext.h"
#include "gui/Prompts.h"
#include "gui/Skins.h"
#include "gui/Twips.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace talvex {

namespace {

const QString Caption = QStringLiteral("Back up ...  Reastor");
const QString ExitCaption = QStringLiteral("خروج");
const QString HelpCaption = QStringLiteral("راهنما");

const QString ErrorTitle = QStringLiteral("Error");
const QString KhataTitle = QStringLiteral("خطا");
const QString NeedTargetText = QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد");
const QString ReplaceQuestion = QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟");
const QString BackedUpText = QStringLiteral("نسخه پشتيبان تهيه گرديد");
const QString BackupDeclinedText = QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان");
const QString NeedSourceText = QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد");
const QString RestoreQuestion = QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟");
const QString RestoredText = QStringLiteral("بازيابي اطلاعات انجام شد");
const QString RestoreDeclinedText = QStringLiteral("عدم موفقيت در بازيابي اطلاعات ");
const QString CloseFormsText = QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره");
const QString CopyFailedText = QStringLiteral("اشکال در ايجاد نسخه پشتيباني");

// The parent passed in owns the button, so it is deleted with that widget; the object name lets
// skins and lookups find it.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// The box is forced left to right even when the window is right to left, so typed or chosen paths
// keep their order.
QLineEdit* makePathBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setLayoutDirection(Qt::LeftToRight); // a path reads left to right
    return e;
}

// Every caller gets a bold face; only the point size varies (14.25 for the exit button, 11.25 for
// the smaller buttons, 12 for the help text).
QFont nazanin(double points)
{
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

QFont arial()
{
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(8.25);
    return f;
}

} // namespace

// The list is built once on the first call; the lines are joined with CRLF and one more CRLF is
// appended, so the text always ends with a line break.
QString BackupWindow::helpText()
{
    static const QStringList lines{
        QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري و "),
        QStringLiteral("برگرداندن "),
        QStringLiteral("برنامه به حالت قبلي باستفاده از فايل پشتيبان "),
        QStringLiteral("روش کار به اين صورت مي باشد که ابتدا بايد "),
        QStringLiteral("روي "),
        QStringLiteral("دکمه کنار بکاپ کليک کرده دريچه اي باز مي شود "),
        QStringLiteral("بعد محلي که بکاپ را مي خواهيم ذخيره نماييم "),
        QStringLiteral("مشخص مي کنيم و روي دکمه ذخيره کليک مي "),
        QStringLiteral("کنيم دريچه بسته ميشود بعد رويدکمه بکاپ "),
        QStringLiteral("کليک مي کنيم تا پيغام نسخه پشتيبان تهيه "),
        QStringLiteral("گرديد نمايان گردد "),
        QStringLiteral("سعي کنيد هر ازگاهي از برنامه خود بکاپ "),
        QStringLiteral("گيري "),
        QStringLiteral("کرده تا در صورتي که برنامه دچار مشکل کردد و "),
        QStringLiteral("يا "),
        QStringLiteral("نياز به تعويض ويندوز داشتيد پس از نصب "),
        QStringLiteral("مجدد "),
        QStringLiteral("برنامه بتوانيد اطلاعات خود را به حالت قبل "),
        QStringLiteral("برگردانيد "),
        QStringLiteral("توجه: در صورتيکه نياز به تعويض ويندوز "),
        QStringLiteral("داريد فايل پشتيبان از برنامه خود تهيه نموده و "),
        QStringLiteral("آنرا "),
        QStringLiteral("در محلي غير از درايوي که ويندوز را در آن "),
        QStringLiteral("نصب "),
        QStringLiteral("مي کنيد ذخيره نماييد و پس از نصب ويندوز "),
        QStringLiteral("آنرا "),
        QStringLiteral("بازيابي نماييد"),
        QStringLiteral("روش بازيابي کردن اطلاعات"),
        QStringLiteral("ابتدا روي دکمه کنار رستور کليک کرده دريچه "),
        QStringLiteral("اي "),
        QStringLiteral("باز مي شود آخرين فايل پشتيباني را که ذخيره "),
        QStringLiteral("نموده ايد انتخاب کرده روي اوپن کليک کرده "),
        QStringLiteral("سپس "),
        QStringLiteral("روي دکمه رستور کليک نماييد دريچه اي باز "),
        QStringLiteral("مي "),
        QStringLiteral("شود که آيا ميخواهيد اطلاعات را بازيابي کنيد "),
        QStringLiteral("روي بله کليک کنيد تا پيغام بازيابي "),
        QStringLiteral("اطلاعات "),
        QStringLiteral("انجام شد نمايان گردد"),
        QStringLiteral("موفق و پيروز باشيد"),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

BackupWindow::BackupWindow(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Frmbackup"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The window cannot be resized, so the fixed twips positions below stay valid.
    setFixedSize(twips(7395), twips(2970));

    m_backupButton = makeButton(this, "VisualButtonEx2", QStringLiteral("BACKUP"));
    placeTwips(m_backupButton, 5880, 360, 1215, 735);
    m_chooseTarget = makeButton(this, "b1", QStringLiteral("---"));
    placeTwips(m_chooseTarget, 5280, 480, 495, 495);
    m_target = makePathBox(this, "Text1");
    placeTwips(m_target, 360, 480, 4815, 375);

    m_restoreButton = makeButton(this, "VisualButtonEx3", QStringLiteral("REASTOR"));
    placeTwips(m_restoreButton, 5895, 1560, 1215, 735);
    m_chooseSource = makeButton(this, "b2", QStringLiteral("---"));
    placeTwips(m_chooseSource, 5280, 1680, 495, 495);
    m_source = makePathBox(this, "Text2");
    placeTwips(m_source, 360, 1680, 4815, 375);

    m_date = makeLabel(this, "Label1");
    m_date->setFont(arial());
    placeTwips(m_date, 2760, 60, 1575, 375);
    m_clock = makeLabel(this, "Label2");
    placeTwips(m_clock, 1620, 60, 975, 375);
    m_loadDate = makeLabel(this, "Label3");
    m_loadDate->setFont(arial());
    placeTwips(m_loadDate, 2040, 1140, 1575, 375);

    m_exitButton = makeButton(this, "Command1", ExitCaption);
    m_exitButton->setFont(nazanin(14.25));
    placeTwips(m_exitButton, 2460, 2220, 1455, 435);
    m_helpButton = makeButton(this, "Command3", HelpCaption);
    m_helpButton->setFont(nazanin(11.25));
    placeTwips(m_helpButton, 6210, 2430, 855, 495);

    m_helpPanel = new QFrame(this);
    m_helpPanel->setObjectName(QStringLiteral("Frame1"));
    m_helpPanel->setFrameShape(QFrame::Box);
    m_helpPanel->setAutoFillBackground(true);
    // This position only holds until load, which moves the panel to x 675 twips with the same
    // size.
    placeTwips(m_helpPanel, 6030, 45, 5535, 2835);
    m_helpPanel->hide();
    // Laid over the window while it is open: what it covers is not cut text.
    markAsOverlay(m_helpPanel);
    m_help = new QPlainTextEdit(m_helpPanel);
    m_help->setObjectName(QStringLiteral("Text4"));
    m_help->setFont(nazanin(12));
    m_help->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_help->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // lines wrap at the width
    m_help->setLayoutDirection(Qt::RightToLeft);
    m_help->setPlainText(helpText());
    placeTwips(m_help, 120, 180, 5295, 2235);
    m_hideHelp = makeButton(m_helpPanel, "Command2", ExitCaption);
    m_hideHelp->setFont(nazanin(11.25));
    placeTwips(m_hideHelp, 1620, 2460, 975, 315);

    // The timer runs from construction at one tick per second; only the clock label follows it.
    m_clockTimer = new QTimer(this);
    m_clockTimer->setObjectName(QStringLiteral("Timer1"));
    m_clockTimer->setInterval(1000);
    m_clockTimer->start();

    // The chain starts at the target chooser, which also takes the first focus, and runs through
    // backup, restore, both path boxes, the source chooser, exit, the help panel's controls and
    // the help button.
    setTabOrder(m_chooseTarget, m_backupButton);
    setTabOrder(m_backupButton, m_restoreButton);
    setTabOrder(m_restoreButton, m_target);
    setTabOrder(m_target, m_source);
    setTabOrder(m_source, m_chooseSource);
    setTabOrder(m_chooseSource, m_exitButton);
    setTabOrder(m_exitButton, m_hideHelp);
    setTabOrder(m_hideHelp, m_help);
    setTabOrder(m_help, m_helpButton);
    m_chooseTarget->setFocus();

    connect(m_clockTimer, &QTimer::timeout, this, &BackupWindow::onClockTick);
    connect(m_chooseTarget, &QPushButton::clicked, this, &BackupWindow::onChooseTarget);
    connect(m_chooseSource, &QPushButton::clicked, this, &BackupWindow::onChooseSource);
    connect(m_backupButton, &QPushButton::clicked, this, &BackupWindow::onBackup);
    connect(m_restoreButton, &QPushButton::clicked, this, &BackupWindow::onRestore);
    connect(m_helpButton, &QPushButton::clicked, this, &BackupWindow::onShowHelp);
    connect(m_hideHelp, &QPushButton::clicked, this, &BackupWindow::onHideHelp);
    connect(m_exitButton, &QPushButton::clicked, this, &BackupWindow::onExit);

    // The path boxes have no captions and their choosing buttons show only
    // dashes: a screen reader is told what each is for.
    m_target->setAccessibleName(QStringLiteral("مسير نسخه پشتيبان"));
    m_source->setAccessibleName(QStringLiteral("مسير فايل بازگرداني"));
    m_chooseTarget->setAccessibleName(QStringLiteral("انتخاب مسير نسخه پشتيبان"));
    m_chooseSource->setAccessibleName(QStringLiteral("انتخاب فايل بازگرداني"));
    m_help->setAccessibleName(HelpCaption);
    makeKeyboardReady(this, false);
}

void BackupWindow::load()
{
    // The window moves only here, not in the constructor, so its placement depends on load being
    // called.
    move(twips(2085), twips(745));
    ApplySavedSkin(this, m_ctx.folder);
    placeTwips(m_helpPanel, 675, 45, 5535, 2835);
    // The clock is filled at once so it is not blank until the first tick.
    m_clock->setText(backup::clockText(QTime::currentTime()));
    m_date->setText(SolarDate(QDate::currentDate(), 4));
    // The load date is kept apart from the displayed date so the proposed backup name always uses
    // the date the window was loaded.
    m_loadDate->setText(m_date->text());
    // Runs after all texts are set so the fitting measures the final strings.
    fitTexts(this);
}

QString BackupWindow::databasePath() const { return m_ctx.folder.path(schema::MainDb); }

void BackupWindow::onClockTick()
{
    // The date labels keep the date of the load.
    m_clock->setText(backup::clockText(QTime::currentTime()));
}

void BackupWindow::onChooseTarget()
{
    // The proposed name is rebuilt on every press from the load date and the clock text of that
    // moment, replacing any earlier choice.
    m_dialogFileName = backup::proposedName(m_loadDate->text(), m_clock->text());
    Prompts::FileDialog dialog{QString(), backup::fileFilter(), m_ctx.folder.path(schema::BackupFolder),
                               m_dialogFileName};
    // The backup asks its own question about a file of that name.
    dialog.confirmOverwrite = false;
    const QString chosen = m_ctx.prompts.saveFileName(this, dialog);
    // A cancelled dialog leaves both the path box and the remembered name as they were before the
    // dialog opened.
    if (chosen.isEmpty())
        return;
    // The remembered name becomes the initial name for the next save or open dialog.
    m_dialogFileName = chosen;
    m_target->setText(chosen);
}

void BackupWindow::onChooseSource()
{
    // Both dialogs start in the backup folder; the open dialog also starts from the name last
    // remembered by either dialog.
    const QString chosen = m_ctx.prompts.openFileName(
        this, {QString(), backup::fileFilter(), m_ctx.folder.path(schema::BackupFolder), m_dialogFileName});
    if (chosen.isEmpty())
        return;
    m_dialogFileName = chosen;
    m_source->setText(chosen);
}

void BackupWindow::onBackup()
{
    // Only the box's text is used, so a path typed by hand works the same as one chosen in the
    // dialog.
    const QString target = m_target->text();
    if (target.isEmpty()) {
        m_ctx.prompts.message(this, {NeedTargetText, KhataTitle, Prompts::Icon::Warning, true});
        return;
    }
    // A folder is no file to replace: said before the replace question,
    // whose Yes could only end in the same words.
    if (const QString folder = backup::folderInsteadOfFile(target); !folder.isEmpty()) {
        showFailure(CopyFailedText, folder);
        return;
    }
    // The question is asked only when something already exists at the target; answering No stops
    // before the database is touched.
    if (QFileInfo::exists(target) && !m_ctx.prompts.question(this, {ReplaceQuestion, QString(), Prompts::Icon::None, false})) {
        // Nothing failed, but this is what the user is told.
        m_ctx.prompts.message(this, {BackupDeclinedText, QString(), Prompts::Icon::Information, true});
        return;
    }
    // The connections are closed only after every question has been answered, so a declined backup
    // leaves the database open.
    if (const Result released = releaseDatabase(); !released.has_value()) {
        m_ctx.prompts.message(this, {released.error(), ErrorTitle, Prompts::Icon::None, false});
        return;
    }
    const QString database = databasePath();
    // The target may lie outside the data folder (a memory stick): its
    // temporary file is recorded, so that a start after a kill removes it.
    TemporaryRecord record(m_ctx.folder.path(DataFolder::TemporaryRecordFile));
    // The lambda captures by reference, and the record outlives the copy because both live in this
    // scope.
    const Result copied = runBusy([&](const backup::Yield& yield) {
        return backup::CopyFileInChunks(database, target, yield, &record);
    });
    if (!copied.has_value()) {
        showFailure(CopyFailedText, copied.error());
        return;
    }
    m_ctx.prompts.message(this, {BackedUpText, QString(), Prompts::Icon::None, false});
    // After a successful backup the program ends, which is the rule releaseDatabase depends on.
    m_ctx.endProgram();
}

void BackupWindow::onRestore()
{
    const QString source = m_source->text();
    if (source.isEmpty()) {
        m_ctx.prompts.message(this, {NeedSourceText, KhataTitle, Prompts::Icon::Warning, true});
        return;
    }
    if (const QString folder = backup::folderInsteadOfFile(source); !folder.isEmpty()) {
        showFailure(RestoreDeclinedText, folder);
        return;
    }
    // Unlike backup, the question is asked every time, whether or not the database file exists.
    if (!m_ctx.prompts.question(this, {RestoreQuestion, QString(), Prompts::Icon::None, false})) {
        m_ctx.prompts.message(this, {RestoreDeclinedText, QString(), Prompts::Icon::None, false});
        return;
    }
    if (const Result released = releaseDatabase(); !released.has_value()) {
        // On this path the error is followed by CloseFormsText, which asks the user to close every
        // form except the main one and this window.
        m_ctx.prompts.message(this, {released.error() + CloseFormsText, KhataTitle, Prompts::Icon::Warning, true});
        return;
    }
    const QString database = databasePath();
    TemporaryRecord record(m_ctx.folder.path(DataFolder::TemporaryRecordFile));
    const Result restored = runBusy([&](const backup::Yield& yield) {
        // The restore writes over the path from databasePath, the same file the backup copies.
        return backup::restoreDatabase(source, database, yield, &record);
    });
    if (!restored.has_value()) {
        showFailure(RestoreDeclinedText, restored.error());
        return;
    }
    m_ctx.prompts.message(this, {RestoredText, QString(), Prompts::Icon::None, false});
    m_ctx.endProgram();
}

// databaseAtRest then checks the file at databasePath; its Result carries the text that callers
// show when the file is still not free.
Result BackupWindow::releaseDatabase()
{
    // Every way out of this window ends the program, so nothing opens the
    // databases again once they are closed here.
    m_ctx.dbs.closeConnections();
    return backup::databaseAtRest(databasePath());
}

// m_busy is true for as long as the work runs, which is what closeEvent checks; the yield comes
// from backup::eventLoopYield and is handed to the work.
Result BackupWindow::runBusy(const std::function<Result(const backup::Yield&)>& work)
{
    setBusy(true);
    const Result r = work(backup::eventLoopYield());
    setBusy(false);
    return r;
}

// Only the choose, backup, restore and exit buttons are disabled; the help and hide-help buttons
// stay usable during a copy.
void BackupWindow::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget* w : {static_cast<QWidget*>(m_chooseTarget), static_cast<QWidget*>(m_chooseSource),
                       static_cast<QWidget*>(m_backupButton), static_cast<QWidget*>(m_restoreButton),
                       static_cast<QWidget*>(m_exitButton)})
        w->setEnabled(!busy);
}

void BackupWindow::showFailure(const QString& lead, const QString& why)
{
    // The reason goes on its own line under the lead text, with a critical icon.
    m_ctx.prompts.message(this, {lead + QStringLiteral("\r\n") + why, QString(), Prompts::Icon::Critical, true});
}

// Raising puts the panel above the other widgets it overlaps.
void BackupWindow::onShowHelp() { m_helpPanel->show(); m_helpPanel->raise(); }

void BackupWindow::onHideHelp() { m_helpPanel->hide(); }

void BackupWindow::onExit() { close(); }

void BackupWindow::keyPressEvent(QKeyEvent* event)
{
    // The exit button is the window's cancel button (and does nothing while disabled).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking rather than calling onExit directly means a disabled exit button ignores Escape
        // too.
        m_exitButton->click();
        return;
    }
    // Any other key, or Escape with a modifier, goes to the default handling.
    QWidget::keyPressEvent(event);
}

void BackupWindow::closeEvent(QCloseEvent* event)
{
    // A copy in progress returns first; the window stays.
    if (m_busy) {
        // Ignoring the event keeps the window open, whether the close came from the title bar or
        // from the exit button.
        event->ignore();
        return;
    }
    event->accept();
    // Closing this window ends the whole program, the same as a finished backup or restore.
    m_ctx.endProgram();
}

} // namespace talvex
