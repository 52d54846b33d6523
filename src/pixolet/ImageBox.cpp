#include "ImageBox.h"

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
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(contentsRect(), m_picture);
    }
    QFrame::paintEvent(event);
}
