/*
 * Draws one picture stretched over the frame's inside, and turns the two style numbers into a
 * frame style. setPicture and paintEvent share a cached reduced copy of the picture: a new picture
 * drops the copy, and a paint remakes it only when the drawn size, in device pixels, has changed.
 */
#include "ImageBox.h"
#include "picturegate/PictureGate.h"

#include <QPainter>

ImageBox::ImageBox(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("img"));
    // Mouse moves are reported with no button held too.
    setMouseTracking(true);
    applyFrame();
}

void ImageBox::setPicture(const QImage& picture)
{
    m_picture = picture;
    m_shown = QImage();
    update();
}

void ImageBox::setAppearance(int value)
{
    m_appearance = value;
    applyFrame();
}

void ImageBox::setBorderStyle(int value)
{
    m_borderStyle = value;
    applyFrame();
}

void ImageBox::applyFrame()
{
    if (m_borderStyle == 0) {
        setFrameStyle(QFrame::NoFrame);
    } else if (m_appearance == 1) {
        setFrameStyle(QFrame::Panel | QFrame::Sunken);
        setLineWidth(2);
    } else {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
    }
    update();
}

void ImageBox::paintEvent(QPaintEvent* event)
{
    if (!m_picture.isNull()) {
        const QRect inside = contentsRect();
        // Device pixels: a 100×80 inside at a pixel ratio of 2 gives 200×160, so the copy is
        // reduced for the screen's real resolution.
        const QSize drawn = (QSizeF(inside.size()) * devicePixelRatioF()).toSize();
        if (m_shown.isNull() || m_shownFor != drawn) {
            m_shown = picturegate::reducedPicture(m_picture, drawn, Qt::IgnoreAspectRatio);
            m_shownFor = drawn;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(inside, m_shown);
    }
    QFrame::paintEvent(event);
}
