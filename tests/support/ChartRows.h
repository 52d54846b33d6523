#pragma once
#include <QImage>
#include <QList>
#include <QPointF>
#include <QStringList>

class QLabel;
class QWidget;

namespace talvex::test {

// The rows of scores under a chart window's columns (the profile's T and raw
// rows, the couple window's four), each as its labels left to right.
QList<QList<QLabel*>> scoreRows(const QWidget* window);

// What a reader finds wrong with the score rows in a picture of the window:
// the picture shows the window's top left corner at `origin` and one pixel
// of the window as `scale` of its pixels. Neighbouring values closer than
// `share` of a digit's advance, a row of values in more than one size, or of
// heights more than a pixel of the window apart. Empty when every row reads right.
QStringList scoreRowFaults(const QWidget* window, const QImage& picture, QPointF origin, double scale,
                           double share = 0.9);

} // namespace talvex::test
