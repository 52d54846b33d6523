/*
 * Holds the fixed geometry of the 35-point profile chart in twips: each point's X, its column
 * name, the 29 segments that join points of one group, the Y of a T-score, and the bands, grid,
 * ticks and group separators behind them. Each table is built once in a function-local static and
 * handed out by reference. lines() joins pointX, segments and yForT into the polylines of one
 * subject.
 */
#include "results/ProfileChart.h"

#include "base/TextRules.h"

namespace talvex::results::profile {

const std::array<int, ScaleCount>& pointX()
{
    static const std::array<int, ScaleCount> x = {
        690,  1020, 1350, 1680, 2010,             // N E O A C
        2340, 2700, 3030, 3360, 3690, 3975,       // N1..N6
        4350, 4635, 4965, 5265, 5580, 5865,       // E1..E6
        6240, 6525, 6810, 7140, 7470, 7800,       // O1..O6
        8130, 8415, 8745, 9075, 9405, 9720,       // A1..A6
        10035, 10350, 10680, 11010, 11340, 11670, // C1..C6
    };
    return x;
}

const std::array<QString, ScaleCount>& columnNames()
{
    // scaleIndex puts domain d at index d and facet f at 5 + 6d + f - 1, so E3 (d 1, f 3) lands at
    // 5 + 6 + 2 = 13.
    static const std::array<QString, ScaleCount> names = [] {
        std::array<QString, ScaleCount> n;
        const char* letters = "NEOAC";
        for (int d = 0; d < 5; ++d) {
            n[scaleIndex(d, 0)] = QString(QLatin1Char(letters[d]));
            for (int f = 1; f <= 6; ++f)
                n[scaleIndex(d, f)] = QString(QLatin1Char(letters[d])) + QString::number(f);
        }
        return n;
    }();
    return names;
}

int groupOf(int point) { return point < 5 ? 0 : 1 + (point - 5) / 6; }

const std::array<Segment, SegmentCount>& segments()
{
    static const std::array<Segment, SegmentCount> segs = [] {
        std::array<Segment, SegmentCount> s{};
        int j = 0;
        // Of the 34 neighbouring pairs, the 5 that cross a group border (4-5, 10-11, 16-17, 22-23,
        // 28-29) are skipped. That leaves exactly SegmentCount = 29, so j never runs past the
        // array.
        for (int p = 0; p + 1 < ScaleCount; ++p)
            if (groupOf(p) == groupOf(p + 1))
                s[j++] = {p, p + 1};
        return s;
    }();
    return segs;
}

double yForT(const QString& tText)
{
    const double d = textToNumber(tText) - 20;
    // T 50 gives d = 30 and Y = 5895 - 2700 = 3195. T 20.5 gives d = 0.5 and lies on the floor,
    // while T 21 gives 5805.
    return d < 1 ? FloorY : FloorY - 90 * d;
}

std::array<QLineF, SegmentCount> lines(const ScaleTexts& t)
{
    std::array<double, ScaleCount> y{};
    for (int k = 0; k < ScaleCount; ++k)
        y[k] = yForT(t[k]);
    std::array<QLineF, SegmentCount> out;
    const auto& x = pointX();
    for (int j = 0; j < SegmentCount; ++j) {
        const Segment s = segments()[j];
        out[j] = QLineF(x[s.from], y[s.from], x[s.to], y[s.to]);
    }
    return out;
}

std::array<QLineF, SegmentCount> floorLines()
{
    // Empty texts count as 0, so every point sits on FloorY.
    return lines(ScaleTexts{});
}

std::vector<Band> bands(bool couple)
{
    // Print greys: the button-face grey at both ends, lighter towards the
    // middle band, which turns white.
    const QRgb face = qRgb(0xF0, 0xF0, 0xF0);
    const QRgb light = fromBgr(0xF8F8F8);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    return {
        {4, 510, couple ? 450 : 495, 11400, couple ? 1410 : 1365, fromBgr(0xC0C0FF), face},
        {3, 510, couple ? 1860 : 1845, 11400, 885, fromBgr(0xC0E0FF), light},
        {1, 510, 2745, 11400, 870, fromBgr(0xC0FFFF), white},
        {2, 510, 3645, 11400, 885, fromBgr(0xC0FFC0), light},
        {0, 540, 4545, 11355, 1335, fromBgr(0xE0E0E0), face},
    };
}

std::vector<int> gridY()
{
    std::vector<int> y;
    // n from 1 to 29 gives Y 675 (T 78) down to 5715 (T 22), 180 twips for every two T.
    for (int n = 1; n <= 29; ++n)
        y.push_back(495 + 180 * n);
    return y;
}

std::vector<Tick> ticks()
{
    std::vector<Tick> out;
    // This makes 31 ticks from 495 to 5895. Every fifth one, 900 twips or 10 T apart, is the long
    // one.
    for (int n = 0; n <= 30; ++n)
        out.push_back({495 + 180 * n, n % 5 == 0 ? 135 : 90});
    return out;
}

const std::array<Separator, 5>& separators()
{
    static const std::array<Separator, 5> s = {{
        {2160, 6300, 495},
        {4185, 6255, 450},
        {6075, 6300, 450},
        {7965, 6255, 450},
        {9900, 6255, 450},
    }};
    return s;
}

} // namespace talvex::results::profile
