#include "app/gui/ExitDialog.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"
#include "app/gui/MainWindow.h"
#include "gui/AppContext.h"
#include "gui/Twips.h"
#include "maintenance/gui/BackupWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

namespace talvex {

namespace {

const QString DesignCaption = QStringLiteral("تهيه نسخه پشتيبان");
const QString QuestionText = QStringLiteral("آيا براي خروج از برنامه اطمينان داريد");
const QString BlinkBackup = QStringLiteral(" تهيه نسخه پشتيبان");
const QString BlinkTaking = QStringLiteral("پشتيبان گيري");

enum class Picture { Return, Exit };

// The artwork of the two picture pairs, drawn here: a plain button face with
// a sign and a word, in a normal and a highlighted look.
QPixmap drawPicture(Picture kind, bool lit, QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF face = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(1, 1, -1, -1);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, lit ? QColor(0xe4, 0xef, 0xfa) : QColor(0xf8, 0xf8, 0xf8));
    fill.setColorAt(1, lit ? QColor(0xb4, 0xd0, 0xee) : QColor(0xdc, 0xdc, 0xdc));
    const QColor ink = lit ? QColor(0x1b, 0x4c, 0x82) : QColor(0x40, 0x40, 0x40);
    p.setPen(QPen(lit ? QColor(0x3a, 0x78, 0xbc) : QColor(0x96, 0x96, 0x96), 1));
    p.setBrush(fill);
    p.drawRoundedRect(face, 6, 6);

    // The sign stands at the right, where a right-to-left reader starts.
    const qreal s = face.height() - 12;
    const QRectF sign(face.right() - 8 - s, face.top() + 6, s, s);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (kind == Picture::Return) {
        // A turning arrow: most of a circle, its head at the top.
        p.drawArc(sign.adjusted(2, 2, -2, -2), 60 * 16, 300 * 16);
        const QPointF tip(sign.center().x() + sign.width() * 0.22, sign.top() + 2.5);
        QPainterPath head;
        head.moveTo(tip + QPointF(-5, -3.5));
        head.lineTo(tip);
        head.lineTo(tip + QPointF(-4, 4.5));
        p.drawPath(head);
    } else {
        // A door and an arrow leaving through it.
        const QRectF door(sign.left() + s * 0.45, sign.top() + 1, s * 0.5, s - 2);
        p.drawRect(door);
        const qreal y = sign.center().y();
        p.drawLine(QPointF(sign.left(), y), QPointF(door.left() + door.width() * 0.6, y));
        QPainterPath head;
        head.moveTo(sign.left() + 4.5, y - 4.5);
        head.lineTo(sign.left(), y);
        head.lineTo(sign.left() + 4.5, y + 4.5);
        p.drawPath(head);
    }

    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(qRound(face.height() * 0.42));
    font.setBold(true);
    p.setFont(font);
    p.setPen(ink);
    p.setLayoutDirection(Qt::RightToLeft);
    const QRectF words(face.left() + 6, face.top(), sign.left() - face.left() - 10, face.height());
    p.drawText(words, Qt::AlignCenter, kind == Picture::Return ? QStringLiteral("بازگشت") : QStringLiteral("خروج"));
    return pixmap;
}

QLabel* makePicture(QWidget* parent, const char* name, Picture kind, bool lit, int left)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    placeTwips(label, left, 2220, 1440, 525);
    label->setPixmap(drawPicture(kind, lit, label->size(), parent->devicePixelRatioF()));
    label->setMouseTracking(true);
    // A move over a picture belongs to the picture: handed on to the window
    // it would put the normal look back under the mouse.
    label->setAttribute(Qt::WA_NoMousePropagation);
    return label;
}

} // namespace

ExitDialog::ExitDialog(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("exitpro"));
    setWindowTitle(DesignCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(4365), twips(3330));
    setMouseTracking(true);

    m_question = new QLabel(QuestionText, this);
    m_question->setObjectName(QStringLiteral("Label1"));
    m_question->setWordWrap(true);
    placeTwips(m_question, 360, 480, 3552, 1032);

    m_backupBox = new QCheckBox(DesignCaption, this);
    m_backupBox->setObjectName(QStringLiteral("Check1"));
    m_backupBox->setChecked(false);
    placeTwips(m_backupBox, 840, 1440, 2475, 375);

    m_return = makePicture(this, "C1", Picture::Return, false, 360);
    m_returnLit = makePicture(this, "C2", Picture::Return, true, 360);
    m_exit = makePicture(this, "k1", Picture::Exit, false, 2460);
    m_exitLit = makePicture(this, "k2", Picture::Exit, true, 2460);
    for (QLabel* l : {m_return, m_returnLit, m_exit, m_exitLit})
        l->installEventFilter(this);
    m_returnLit->setCursor(Qt::PointingHandCursor);
    m_exitLit->setCursor(Qt::PointingHandCursor);
    // From the keyboard, either look of a picture presses it.
    makePictureButton(m_return, QStringLiteral("بازگشت"), [this] { onReturn(); }, m_returnLit);
    makePictureButton(m_returnLit, QStringLiteral("بازگشت"), [this] { onReturn(); }, m_return);
    makePictureButton(m_exit, QStringLiteral("خروج"), [this] { onExit(); }, m_exitLit);
    makePictureButton(m_exitLit, QStringLiteral("خروج"), [this] { onExit(); }, m_exit);

    // The cancel button lies outside the client area, so it is never seen;
    // Esc presses it.
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("Command1"));
    m_cancel->setFocusPolicy(Qt::NoFocus);
    placeTwips(m_cancel, 9945, 1485, 420, 195);

    m_showBackupTimer = new QTimer(this);
    m_showBackupTimer->setObjectName(QStringLiteral("Timer2"));
    m_showTakingTimer = new QTimer(this);
    m_showTakingTimer->setObjectName(QStringLiteral("Timer3"));
    m_captionAnimate = new QTimer(this);
    m_captionAnimate->setObjectName(QStringLiteral("tmCaptionAnimate"));
    for (QTimer* t : {m_showBackupTimer, m_showTakingTimer, m_captionAnimate})
        t->setInterval(500);

    connect(m_cancel, &QPushButton::clicked, this, &ExitDialog::onExit);
    connect(m_showBackupTimer, &QTimer::timeout, this, &ExitDialog::onShowBackup);
    connect(m_showTakingTimer, &QTimer::timeout, this, &ExitDialog::onShowTaking);
    connect(m_captionAnimate, &QTimer::timeout, this, &ExitDialog::onCaptionAnimate);
    makeKeyboardReady(this);
}

void ExitDialog::load()
{
    move(twips(5000), twips(4500));
    showNormalPictures();
    for (QTimer* t : {m_showBackupTimer, m_showTakingTimer, m_captionAnimate})
        t->start();
    fitTexts(this);
}

void ExitDialog::showNormalPictures()
{
    m_return->show();
    m_exit->show();
    m_returnLit->hide();
    m_exitLit->hide();
}

void ExitDialog::onReturn()
{
    close();
}

void ExitDialog::onExit()
{
    if (m_backupBox->isChecked()) {
        // The backup window takes over; this dialog stays, hidden. Every way
        // out of the backup window ends the program.
        m_handedOver = true;
        for (QTimer* t : {m_showBackupTimer, m_showTakingTimer, m_captionAnimate})
            t->stop(); // nobody sees the caption any more
        auto* backup = new BackupWindow(m_ctx);
        backup->setAttribute(Qt::WA_DeleteOnClose);
        backup->load();
        backup->show();
        hide();
        return;
    }
    m_ctx.endProgram();
}

void ExitDialog::onShowBackup()
{
    setWindowTitle(BlinkBackup);
    m_showTakingTimer->start();
    m_showBackupTimer->stop();
}

void ExitDialog::onShowTaking()
{
    setWindowTitle(BlinkTaking);
    m_showBackupTimer->start();
    m_showTakingTimer->stop();
}

void ExitDialog::onCaptionAnimate()
{
    if (windowTitle().size() < 2)
        setWindowTitle(BlinkBackup);
    else
        m_backupBox->setText(windowTitle());
}

void ExitDialog::mouseMoveEvent(QMouseEvent* event)
{
    showNormalPictures();
    QWidget::mouseMoveEvent(event);
}

bool ExitDialog::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::Enter:
        if (watched == m_return) {
            m_return->hide();
            m_returnLit->show();
        } else if (watched == m_exit) {
            m_exit->hide();
            m_exitLit->show();
        }
        break;
    case QEvent::Leave:
        // Leaving a highlighted picture for outside the window: nothing else
        // would put its normal look back.
        if (watched == m_returnLit || watched == m_exitLit)
            showNormalPictures();
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* picture = qobject_cast<QWidget*>(watched);
        if (mouse->button() != Qt::LeftButton || !picture || !picture->rect().contains(mouse->position().toPoint()))
            break;
        // Only the highlighted pictures take clicks.
        if (watched == m_returnLit)
            onReturn();
        else if (watched == m_exitLit)
            onExit();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void ExitDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_cancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ExitDialog::closeEvent(QCloseEvent* event)
{
    // The close box acts as the return: a program with no window open would
    // run on unseen.
    event->accept();
    if (m_handedOver)
        return;
    m_handedOver = true;
    for (QTimer* t : {m_showBackupTimer, m_showTakingTimer, m_captionAnimate})
        t->stop();
    showMainWindow(m_ctx);
}

ExitDialog* showExitDialog(AppContext& ctx)
{
    auto* dialog = new ExitDialog(ctx);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->load();
    dialog->show();
    // The main window's unload moves it up from where its load put it.
    dialog->move(twips(5000), twips(1500));
    return dialog;
}

} // namespace talvex
