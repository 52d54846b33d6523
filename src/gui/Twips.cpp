/*
 * Converts between twips and pixels at the primary screen's logical dpi, or at 96 dpi when there
 * is no screen; each call reads the dpi again.
 */
#include "gui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace talvex {

namespace {

qreal logicalDpi()
{
    if (const QScreen* s = QGuiApplication::primaryScreen())
        return s->logicalDotsPerInch();
    return 96.0;
}

} // namespace

double pixelsPerTwip()
{
    return logicalDpi() / 96.0 / 15.0;
}

int twips(int t)
{
    // At 96 dpi, 1440 twips give 96 pixels; at 144 dpi, 144.
    return qRound(t / 15.0 * logicalDpi() / 96.0);
}

int toTwips(int px)
{
    return qRound(px * 15.0 * 96.0 / logicalDpi());
}

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

} // namespace talvex
