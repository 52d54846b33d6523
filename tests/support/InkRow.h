#pragma once
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace talvex::test {

// The values of one row of numbers as a reader sees them in a picture: the
// columns of ink inside a band of rows, each run of ink given to the nearest
// of the values' centres, and the letters' extent of each value.
struct InkValue {
    double centre = 0;  // where the value was expected, in picture pixels
    int left = -1;      // its leftmost and rightmost ink column; -1 when it has none
    int right = -1;
    int top = -1;       // its highest and lowest ink row
    int bottom = -1;
};

// The ink of a row's values in `band` of a picture (device pixels). Ink is a
// pixel whose grey differs from the band's commonest grey by more than
// `contrast`. Each run of ink columns goes to the nearest centre.
QList<InkValue> inkValues(const QImage& picture, const QRect& band, const QList<double>& centres, int contrast = 24);

// What is wrong with a row: neighbouring values whose inks stand closer than
// `leastAir` pixels, values whose heights differ by more than `heightSlack`
// pixels (a round digit stands a little over a flat one), or a value with no
// ink. Empty when the row reads right.
QStringList rowFaults(const QList<InkValue>& values, double leastAir, double heightSlack = 1);

} // namespace talvex::test
