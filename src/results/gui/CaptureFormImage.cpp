#include "results/gui/CaptureFormImage.h"

#include "gui/Twips.h"
#include "results/gui/ChartWindow.h"

#include <QPointer>

namespace talvex {

QImage CaptureFormImage(ChartWindow& window, CaptureMode mode)
{
    const ChartWindow::Look look = mode == CaptureMode::Print ? ChartWindow::Look::Print : ChartWindow::Look::Export;
    const qreal density = mode == CaptureMode::Print ? 2.0 : 1.0;

    // The look is changed and put back before control returns to the event
    // loop, so no screen paint ever shows it; the picture is drawn straight
    // from the widgets into the image.
    const ChartWindow::Look before = window.look();
    QPointer<QWidget> focus = window.focusWidget(); // a hidden button gives its focus away
    window.setLook(look);
    const QSize twipSize = window.pictureSizeTwips(look);
    const QSize size(twips(twipSize.width()), twips(twipSize.height()));
    QImage image(size * density, QImage::Format_RGB32);
    image.setDevicePixelRatio(density);
    image.fill(Qt::white);
    window.render(&image, QPoint(), QRegion(QRect(QPoint(), size)), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    window.setLook(before);
    if (focus && focus != window.focusWidget())
        focus->setFocus(Qt::OtherFocusReason);
    return image;
}

} // namespace talvex
