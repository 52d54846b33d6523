#pragma once
#include "results/ChartSnapshot.h"

#include <QLineF>
#include <QRgb>
#include <QString>
#include <array>
#include <vector>

namespace talvex::results {

// A colour written as &H00BBGGRR (blue, green and red bytes).
constexpr QRgb fromBgr(unsigned bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// The profile of 35 T-scores (ProfileChart). Everything is in twips of the
// chart window's client area: X from the point table, Y = 5895 - 90 (T - 20),
// on the floor (5895) below T 21, unbounded above (T 85.5 reaches the window's
// top edge; higher points lie above it and are cut off there).
namespace profile {

constexpr double FloorY = 5895;
constexpr int SegmentCount = 29;

// X of each point in chart order.
const std::array<int, ScaleCount>& pointX();
// Chart-order column names N, E, ..., C6.
const std::array<QString, ScaleCount>& columnNames();

// The two points (chart indexes) a segment joins: the five domains form one
// polyline and each domain's six facets one polyline each; no segment joins
// one group to the next.
struct Segment {
    int from, to;
};
const std::array<Segment, SegmentCount>& segments();
// The group of a point: 0 for the domains, 1..5 for the facets of N..C.
int groupOf(int point);

// Y of a T-score text (textToNumber: an empty or non-numeric text counts 0).
double yForT(const QString& tText);
// The 29 segments of a subject's profile.
std::array<QLineF, SegmentCount> lines(const ScaleTexts& t);
// The 29 segments flat on the floor.
std::array<QLineF, SegmentCount> floorLines();

// The five level bands behind the chart (Label1(0..4)); the index order is
// not the top-to-bottom order.
struct Band {
    int index;          // Label1(index)
    int left, top, width, height;
    QRgb screen;        // the window's colour
    QRgb print;         // the printed and exported picture's grey
};
// Top to bottom; the couple window's top two bands stand a little higher.
std::vector<Band> bands(bool couple);

// Dotted grid lines at every even T from 78 down to 22 (Y = 495 + 180 n).
std::vector<int> gridY();
// The grid line drawn plainly in grey instead of inverted (T 32).
constexpr int PlainGridY = 4815;
// Band boundaries at T 35, 45, 55, 65.
constexpr std::array<int, 4> BoundaryY = {4545, 3645, 2745, 1845};
// Tick marks on both edges: at every grid line and at Y 495 and 5895,
// 135 twips long at every tenth T, 90 at the others.
struct Tick {
    int y;
    int length;
};
std::vector<Tick> ticks();
// The group separators: X, and the Y they start from (they end at 450, or 495
// for the first).
struct Separator {
    int x, bottom, top;
};
const std::array<Separator, 5>& separators();

} // namespace profile
} // namespace talvex::results
