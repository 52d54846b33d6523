/*
 * Builds the control: an ImageBox filling the widget, a context menu wired to clipboard actions,
 * and properties whose setters emit PropertyChanged with their saved key. Pictures come in only
 * through the picturegate functions, by PhotoField, LoadImage or a paste. A refusal leaves the
 * shown picture as it was, except that setPhotoField shows the placeholder first, and it emits
 * PictureTooLarge when the gate gives text. m_isEmptyImage marks the placeholder, so PhotoField
 * reports it as null. The event filter turns the box's mouse events into the control's signals,
 * with coordinates in twips.
 */
#include "Pixolet.h"
#include "ImageBox.h"
#include "picturegate/PictureGate.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <atomic>

namespace {

// Read through liveInstances by the library's unload check.
std::atomic<int> g_liveInstances{0};

// Each key names a property both in a bag and in PropertyChanged.
const QString kImg = QStringLiteral("IMG");
const QString kNoImg = QStringLiteral("NOIMG");
const QString kAppearance = QStringLiteral("APPEARANCE");
const QString kBorderStyle = QStringLiteral("BORDERSTYLE");
const QString kRightClickMenu = QStringLiteral("RIGHTCLICKMENU");

// The control's size when it is made, in twips.
constexpr int kDesignWidth = 2745;
constexpr int kDesignHeight = 2535;

// A twip is 1/1440 inch. At 96 logical dpi one twip is 96/1440 ≈ 0.0667 pixels, and 96 is assumed
// when there is no screen.
qreal pixelsPerTwip()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return (s ? s->logicalDotsPerInch() : 96.0) / 1440.0;
}

int twipsToPixels(int twips)
{
    // At 96 dpi the design size of 2745×2535 twips gives 183×169 pixels.
    return qRound(twips * pixelsPerTwip());
}

float pixelsToTwips(qreal pixels)
{
    // This is the inverse: at 96 dpi, 10 pixels give 150 twips.
    return float(pixels / pixelsPerTwip());
}

// Gives an empty array when the buffer cannot open or the format cannot be written, and callers
// treat empty as no picture.
QByteArray encodePicture(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format))
        return {};
    return bytes;
}

// A press or release passes button(), which is a single button; a move passes buttons(), which is
// every button held, so left and right held together give 3.
short buttonBits(Qt::MouseButtons buttons)
{
    // Left, right and middle are bits 1, 2 and 4, as in Qt.
    return short(buttons & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton));
}

// Ctrl and Alt held together give 2 | 4 = 6.
short shiftBits(Qt::KeyboardModifiers modifiers)
{
    short bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= 1;
    if (modifiers & Qt::ControlModifier)
        bits |= 2;
    if (modifiers & Qt::AltModifier)
        bits |= 4;
    return bits;
}

// The object name lets findChild locate the item.
QAction* menuItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
}

} // namespace

Pixolet::Pixolet(QWidget* parent) : QWidget(parent)
{
    ++g_liveInstances;

    img = new ImageBox(this);
    // The filter lets the control see the box's mouse and context-menu events before the box does.
    img->installEventFilter(this);

    mnu = new QMenu(this);
    mnu->setObjectName(QStringLiteral("mnu"));
    mnuCut = menuItem(mnu, "mnuCut", QStringLiteral("Cu&t"));
    mnuCopy = menuItem(mnu, "mnuCopy", QStringLiteral("&Copy"));
    mnuPaste = menuItem(mnu, "mnuPaste", QStringLiteral("&Paste"));
    mnuSep = mnu->addSeparator();
    mnuSep->setObjectName(QStringLiteral("mnuSep"));
    mnuDelete = menuItem(mnu, "mnuDelete", QStringLiteral("&Delete"));
    connect(mnuCut, &QAction::triggered, this, &Pixolet::cutPicture);
    connect(mnuCopy, &QAction::triggered, this, &Pixolet::copyPicture);
    connect(mnuPaste, &QAction::triggered, this, &Pixolet::pastePicture);
    connect(mnuDelete, &QAction::triggered, this, &Pixolet::deletePicture);
    connect(mnu, &QMenu::aboutToShow, this, &Pixolet::updateMenu);
    // The paste item follows clipboard changes even while the menu is hidden.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &Pixolet::updateMenu);

    // Uses the design size in twips turned into pixels; the box then fills it, and the menu starts
    // with copy and cut off, since the box is still empty.
    resize(twipsToPixels(kDesignWidth), twipsToPixels(kDesignHeight));
    img->setGeometry(rect());
    updateMenu();
}

Pixolet::~Pixolet()
{
    --g_liveInstances;
}

int Pixolet::liveInstances()
{
    return g_liveInstances;
}

void Pixolet::setNoImage(const QImage& picture)
{
    m_noImage = picture;
    // Emits even when the picture is the same. What is shown does not change until the placeholder
    // is next shown.
    emit PropertyChanged(kNoImg);
}

QVariant Pixolet::PhotoField() const
{
    const QImage shown = img->picture();
    // The placeholder may be shown, but it is never written out as the field's value.
    if (shown.isNull() || m_isEmptyImage)
        return {};
    const QByteArray bytes = encodePicture(shown, "BMP");
    if (bytes.isEmpty())
        return {};
    return bytes;
}

void Pixolet::setPhotoField(const QVariant& value)
{
    // The placeholder goes in before any check, so each early return leaves it shown with the flag
    // set. Only an accepted picture emits PropertyChanged.
    m_isEmptyImage = true;
    showPlaceholder();
    if (!value.isValid() || value.isNull())
        return;
    const QByteArray bytes = value.toByteArray();
    if (bytes.isEmpty())
        return;
    picturegate::Refusal why = picturegate::Refusal::None;
    const QImage picture = picturegate::wholePicture(bytes, picturegate::Orientation::FollowMark, QSize(), &why);
    if (picture.isNull()) {
        refused(why);
        return;
    }
    showPicture(picture);
    m_isEmptyImage = false;
    emit PropertyChanged(kImg);
}

Pixolet::AppearanceValues Pixolet::Appearance() const
{
    return AppearanceValues(img->appearance());
}

void Pixolet::setAppearance(AppearanceValues value)
{
    // Any other number, such as a 2 read from a bag, is ignored and emits nothing.
    if (value != Flat && value != ThreeD)
        return;
    img->setAppearance(value);
    emit PropertyChanged(kAppearance);
}

Pixolet::BorderStyleValues Pixolet::BorderStyle() const
{
    return BorderStyleValues(img->borderStyle());
}

void Pixolet::setBorderStyle(BorderStyleValues value)
{
    if (value != None && value != FixedSingle)
        return;
    img->setBorderStyle(value);
    emit PropertyChanged(kBorderStyle);
}

void Pixolet::setRightClickMenu(bool on)
{
    m_rightClickMenu = on;
    emit PropertyChanged(kRightClickMenu);
}

void Pixolet::LoadImage(const QVariant& f)
{
    // Only an invalid variant shows the placeholder. An empty string is valid and is tried as a
    // file path.
    if (!f.isValid()) {
        m_isEmptyImage = true;
        showPlaceholder();
        emit PropertyChanged(kImg);
        return;
    }
    picturegate::Refusal why = picturegate::Refusal::None;
    const QImage picture =
        picturegate::wholePictureFile(f.toString(), picturegate::Orientation::FollowMark, QSize(), &why);
    if (picture.isNull()) {
        refused(why);
        return;
    }
    showPicture(picture);
    m_isEmptyImage = false;
    emit PropertyChanged(kImg);
}

void Pixolet::initProperties()
{
    // Goes through the setters, so both changes are signalled.
    setAppearance(ThreeD);
    setBorderStyle(FixedSingle);
}

void Pixolet::readProperties(PixoletPropertyBag* bag)
{
    if (!bag)
        return;
    bool ok = false;
    // Text read from an INI file converts: "1" gives 1. Text such as "abc" sets ok to false, and
    // the property keeps its value.
    const int appearance = bag->readProperty(kAppearance, 1).toInt(&ok);
    if (ok)
        setAppearance(AppearanceValues(appearance));
    const int borderStyle = bag->readProperty(kBorderStyle, 1).toInt(&ok);
    if (ok)
        setBorderStyle(BorderStyleValues(borderStyle));
    // The stored picture goes in before the placeholder is read back, so a
    // control saved without a picture comes back showing an empty one, not
    // its placeholder, until the placeholder is next shown.
    setPhotoField(bag->readProperty(kImg));
    const QVariant noImage = bag->readProperty(kNoImg);
    setNoImage(noImage.isValid()
                   ? picturegate::wholePicture(noImage.toByteArray(), picturegate::Orientation::FollowMark)
                   : QImage());
    // A missing key gives true, not the member's starting value of false. From an INI file, the
    // text "false" gives false.
    setRightClickMenu(bag->readProperty(kRightClickMenu, true).toBool());
}

void Pixolet::writeProperties(PixoletPropertyBag* bag)
{
    if (!bag)
        return;
    // These defaults match the read defaults, so a value equal to them is erased from the bag and
    // reads back the same.
    bag->writeProperty(kAppearance, int(Appearance()), 1);
    bag->writeProperty(kBorderStyle, int(BorderStyle()), 1);
    bag->writeProperty(kImg, PhotoField(), QVariant());
    // The placeholder is kept as PNG, which holds its transparency too.
    const QVariant noImage = m_noImage.isNull() ? QVariant() : QVariant(encodePicture(m_noImage, "PNG"));
    bag->writeProperty(kNoImg, noImage, QVariant());
    bag->writeProperty(kRightClickMenu, m_rightClickMenu, true);
}

void Pixolet::readProperties(const QVariantMap& saved)
{
    // The bag needs a map it may change, so it works on a copy of the caller's map.
    QVariantMap map = saved;
    PixoletMapBag bag(map);
    readProperties(&bag);
}

QVariantMap Pixolet::writeProperties()
{
    QVariantMap map;
    PixoletMapBag bag(map);
    writeProperties(&bag);
    return map;
}

bool Pixolet::eventFilter(QObject* watched, QEvent* event)
{
    // Only the box's events are handled here; other watched objects go to the base class.
    if (watched != img)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // A press starts a new click, clearing any earlier double-click.
        m_afterDoubleClick = false;
        emit MouseDown(buttonBits(e->button()), shiftBits(e->modifiers()), pixelsToTwips(e->position().x()),
                       pixelsToTwips(e->position().y()));
        // Returning true consumes the event, so the box itself never gets the mouse.
        return true;
    }
    case QEvent::MouseButtonDblClick:
        m_afterDoubleClick = true;
        emit DblClick();
        return true;
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        emit MouseMove(buttonBits(e->buttons()), shiftBits(e->modifiers()), pixelsToTwips(e->position().x()),
                       pixelsToTwips(e->position().y()));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const short button = buttonBits(e->button());
        // A left press in the box, dragged out and released outside it, gives no Click.
        const bool click = e->button() == Qt::LeftButton && !m_afterDoubleClick &&
                           img->rect().contains(e->position().toPoint());
        m_afterDoubleClick = false;
        // A slot connected to MouseUp may delete the control. The guard then skips Click, and
        // every member has already been used before the emit.
        QPointer<Pixolet> self(this);
        // With the context menu on, the host hears of no release at all.
        if (!m_rightClickMenu)
            emit MouseUp(button, shiftBits(e->modifiers()), pixelsToTwips(e->position().x()),
                         pixelsToTwips(e->position().y()));
        else if (button & 2)
            mnu->popup(e->globalPosition().toPoint());
        if (self && click)
            emit Click();
        return true;
    }
    case QEvent::ContextMenu:
        // The menu opens on the release of the right button, never on its
        // press, and no menu of the host opens over the control.
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void Pixolet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Keeps the box filling the whole control.
    img->setGeometry(rect());
}

void Pixolet::showPicture(const QImage& picture)
{
    img->setPicture(picture);
    // Copy and cut depend on whether anything is shown.
    updateMenu();
}

void Pixolet::showPlaceholder()
{
    showPicture(NoImage());
}

void Pixolet::updateMenu()
{
    // Copy and cut need something shown, the placeholder counting; paste
    // needs a picture file's bytes on the clipboard.
    const bool shown = !img->picture().isNull();
    mnuCopy->setEnabled(shown);
    mnuCut->setEnabled(shown);
    // Paste is on only when the gate finds at least one picture format offered.
    mnuPaste->setEnabled(!picturegate::pictureFormatsOffered(QGuiApplication::clipboard()->mimeData()).isEmpty());
}

void Pixolet::copyPicture()
{
    const QImage shown = img->picture();
    if (shown.isNull())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Clears the clipboard first, so no stale formats remain.
    clipboard->clear();
    // The picture itself, for programs that take it so, and the bytes of a
    // device-independent bitmap, which a paste (here or in another control)
    // takes through the whole-picture gate.
    auto* data = new QMimeData;
    data->setImageData(shown);
    data->setData(QStringLiteral("image/bmp"), encodePicture(shown, "BMP"));
    clipboard->setMimeData(data);
}

void Pixolet::cutPicture()
{
    // The delete shows the placeholder and emits the IMG key.
    copyPicture();
    deletePicture();
}

void Pixolet::pastePicture()
{
    // The clipboard's raw picture bytes through the gate; QClipboard::image()
    // would decode whatever is offered, at whatever size it claims, first.
    picturegate::Refusal why = picturegate::Refusal::None;
    const QImage picture = picturegate::wholePictureOffered(QGuiApplication::clipboard()->mimeData(),
                                                            picturegate::Orientation::FollowMark, &why);
    if (picture.isNull()) {
        // Pasting is the person's own act in the box: a picture too large
        // is said to them, in the box's own message, which does not wait.
        const QString text = picturegate::refusalText(why);
        if (!text.isEmpty()) {
            auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("توجه"), text, QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("mnuPasteRefused"));
            box->setLayoutDirection(Qt::RightToLeft);
            box->setAttribute(Qt::WA_DeleteOnClose);
            // open() does not block, and WA_DeleteOnClose frees the box once it is closed.
            box->open();
        }
        // The host hears of it as well, through PictureTooLarge.
        refused(why);
        return;
    }
    m_isEmptyImage = false;
    showPicture(picture);
    emit PropertyChanged(kImg);
}

void Pixolet::refused(picturegate::Refusal why)
{
    const QString text = picturegate::refusalText(why);
    // A refusal for which refusalText gives empty text emits nothing.
    if (!text.isEmpty())
        emit PictureTooLarge(text);
}

void Pixolet::deletePicture()
{
    // Deleting is the same as LoadImage with no path: the placeholder is shown and marked empty.
    LoadImage();
}
