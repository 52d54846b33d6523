/*
 * Measures a row of printed values in a picture and judges how it reads. inkValues takes the
 * band's commonest grey as the background and treats any pixel far enough from it as ink. It then
 * gives each ink column's vertical extent to the nearest expected centre, so each value's box
 * grows column by column. rowFaults reads those boxes for a value with no ink, too little gap
 * between neighbours, and too wide a spread of heights.
 */
#include "InkRow.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace talvex::test {

QList<InkValue> inkValues(const QImage& picture, const QRect& band, const QList<double>& centres, int contrast)
{
    // One grey byte per pixel lets every comparison below read a single scan-line byte.
    const QImage image = picture.convertToFormat(QImage::Format_Grayscale8);
    // Clipping the band to the picture keeps every scan-line read inside the image, however the
    // band was computed.
    const QRect area = band.intersected(image.rect());
    QHash<int, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.constScanLine(y)[x]];
    // When two greys are equally common, the first one the hash yields wins.
    int ground = 255, most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most)
            most = it.value(), ground = it.key();
    auto ink = [&](int x, int y) { return std::abs(int(image.constScanLine(y)[x]) - ground) > contrast; };

    QList<InkValue> values;
    for (double c : centres)
        values.append(InkValue{c});
    // With no centres, min_element below would return end() and be dereferenced, so the empty list
    // is returned first.
    if (centres.isEmpty())
        return values;
    for (int x = area.left(); x <= area.right(); ++x) {
        int top = -1, bottom = -1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (ink(x, y)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        if (top < 0)
            continue;
        // Each ink column goes to the single nearest centre; on a tie min_element keeps the
        // earlier value.
        const auto nearest = std::min_element(values.begin(), values.end(), [x](const InkValue& a, const InkValue& b) {
            return std::abs(a.centre - x) < std::abs(b.centre - x);
        });
        InkValue& v = *nearest;
        if (v.left < 0) {
            v.left = v.right = x;
            v.top = top;
            v.bottom = bottom;
        } else {
            v.left = std::min(v.left, x);
            v.right = std::max(v.right, x);
            v.top = std::min(v.top, top);
            v.bottom = std::max(v.bottom, bottom);
        }
    }
    return values;
}

QStringList rowFaults(const QList<InkValue>& values, double leastAir, double heightSlack)
{
    QStringList faults;
    int tallest = 0, lowest = 1 << 20;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const InkValue& v = values[i];
        if (v.left < 0) {
            faults << QStringLiteral("value %1 has no ink").arg(i);
            continue;
        }
        // Heights count both end rows: ink from row 10 to row 21 is 12 px tall.
        tallest = std::max(tallest, v.bottom - v.top + 1);
        lowest = std::min(lowest, v.bottom - v.top + 1);
        // Gaps are measured only between neighbours that both have ink: a previous value's right
        // edge at 40 and this left edge at 43 give 2 px of air.
        if (i > 0 && values[i - 1].left >= 0) {
            const int air = v.left - values[i - 1].right - 1;
            if (air < leastAir)
                faults << QStringLiteral("values %1 and %2: %3 px of air, %4 wanted")
                              .arg(i - 1)
                              .arg(i)
                              .arg(air)
                              .arg(leastAir, 0, 'f', 1);
        }
    }
    // If no value has ink, tallest stays 0 and lowest stays huge, so the difference is negative
    // and no height fault is added.
    if (tallest - lowest > heightSlack)
        faults << QStringLiteral("heights from %1 to %2 px").arg(lowest).arg(tallest);
    return faults;
}

} // namespace talvex::test
