// Pixolet: an image box whose picture goes to and from a database field as
// bytes. While it holds no picture of its own it shows a placeholder; a
// context menu cuts, copies, pastes and deletes through the clipboard.
#pragma once

#include "PropertyBag.h"

#include <QImage>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>

#if defined(PIXOLET_BUILDING)
#  define PIXOLET_EXPORT Q_DECL_EXPORT
#else
#  define PIXOLET_EXPORT Q_DECL_IMPORT
#endif

class ImageBox;
namespace picturegate {
enum class Refusal;
}
class QAction;
class QMenu;

class PIXOLET_EXPORT Pixolet : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("NoImage", "Select Image file to display for NULL data")
    Q_CLASSINFO("RightClickMenu", "Enable Right click context menu")
    Q_PROPERTY(QImage NoImage READ NoImage WRITE setNoImage)
    Q_PROPERTY(QVariant PhotoField READ PhotoField WRITE setPhotoField)
    Q_PROPERTY(AppearanceValues Appearance READ Appearance WRITE setAppearance)
    Q_PROPERTY(BorderStyleValues BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(bool RightClickMenu READ RightClickMenu WRITE setRightClickMenu)
public:
    enum AppearanceValues { Flat = 0, ThreeD = 1 };
    Q_ENUM(AppearanceValues)
    enum BorderStyleValues { None = 0, FixedSingle = 1 };
    Q_ENUM(BorderStyleValues)

    explicit Pixolet(QWidget* parent = nullptr);
    ~Pixolet() override;

    // The placeholder shown while the control holds no picture; the empty
    // picture until one is set. Setting it does not change what is shown.
    QImage NoImage() const { return m_noImage; }
    void setNoImage(const QImage& picture);

    // Null while nothing is shown or the placeholder is; else the picture
    // shown as the bytes of a BMP file. Writing shows the placeholder, then
    // the picture in the bytes when they hold the whole of one, upright as
    // a JPEG's orientation mark asks (so is a picture loaded or pasted).
    QVariant PhotoField() const;
    void setPhotoField(const QVariant& value);

    AppearanceValues Appearance() const;
    void setAppearance(AppearanceValues value);
    BorderStyleValues BorderStyle() const;
    void setBorderStyle(BorderStyleValues value);

    bool RightClickMenu() const { return m_rightClickMenu; }
    void setRightClickMenu(bool on);

    // Without a path: shows the placeholder. With one: shows the picture of
    // that file; a file that is missing or does not hold the whole of a
    // picture changes nothing.
    Q_INVOKABLE void LoadImage(const QVariant& f = QVariant());

    // The saved properties: a control placed for the first time, one
    // restored from a bag, and saving into one.
    Q_INVOKABLE void initProperties();
    Q_INVOKABLE void readProperties(PixoletPropertyBag* bag);
    Q_INVOKABLE void writeProperties(PixoletPropertyBag* bag);
    // The same for a host that keeps the properties in a map.
    Q_INVOKABLE void readProperties(const QVariantMap& saved);
    Q_INVOKABLE QVariantMap writeProperties();

    // True while the control shows the placeholder instead of a picture of
    // its own.
    bool isEmptyImage() const { return m_isEmptyImage; }

    // Controls of this library alive now, in any host.
    static int liveInstances();

signals:
    void Click();
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt;
    // X and Y in twips from the control's top left corner.
    void MouseMove(short Button, short Shift, float X, float Y);
    void MouseUp(short Button, short Shift, float X, float Y);
    void MouseDown(short Button, short Shift, float X, float Y);
    void DblClick();
    // The key of a saved property whose value changed ("IMG", "NOIMG",
    // "APPEARANCE", "BORDERSTYLE", "RIGHTCLICKMENU").
    void PropertyChanged(const QString& key);
    // A picture given to the control (by PhotoField, LoadImage or a paste)
    // was refused as larger than the control takes; message says so, with
    // the limit, in Persian, for the host to show. A paste also shows it
    // itself.
    void PictureTooLarge(const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPicture(const QImage& picture);
    void showPlaceholder();
    void updateMenu();
    void copyPicture();
    void cutPicture();
    void pastePicture();
    void deletePicture();
    void refused(picturegate::Refusal why);

    ImageBox* img = nullptr;
    QMenu* mnu = nullptr;
    QAction* mnuCut = nullptr;
    QAction* mnuCopy = nullptr;
    QAction* mnuPaste = nullptr;
    QAction* mnuSep = nullptr;
    QAction* mnuDelete = nullptr;

    bool m_isEmptyImage = true;
    QImage m_noImage;
    bool m_rightClickMenu = false;
    // The release that follows a double click is not a click of its own.
    bool m_afterDoubleClick = false;
};
