#pragma once
#include <QPointF>
#include <QString>
#include <array>

namespace talvex::results::style {

// The ten personality-style pages (StyleCharts). Each crosses two domain
// T-scores (0 N, 1 E, 2 O, 3 A, 4 C): one on the vertical axis, one on the
// horizontal. Positions are in twips inside the page frame.
constexpr int PageCount = 10;

// Quadrants in the order top left, top right, bottom right, bottom left: top
// is the high end of the vertical domain, right the high end of the
// horizontal one.
enum Quadrant { TopLeft = 0, TopRight = 1, BottomRight = 2, BottomLeft = 3 };

struct Page {
    int vertical;    // domain on the vertical axis
    int horizontal;  // domain on the horizontal axis
    QString styleCaption;      // the style's name and the vertical axis
    QString horizontalCaption; // the horizontal axis
    std::array<QString, 4> codes; // quadrant codes, e.g. "N+ E-"
    std::array<QString, 4> names; // quadrant names
};

// Page p (1..10).
const Page& page(int p);
// The title every page carries.
QString pageTitle();

// The description paragraph of each quadrant of page p (1..10); fixed texts
// read from the program's resources.
const std::array<QString, 4>& descriptions(int p);

// Where the subject's 60-twip point stands: left = 4280 + 60 (h - 20),
// top = 4770 - 60 (v - 20), from the two value texts (textToNumber; empty
// counts 0). Not rounded and not clamped: values outside 20..80 lie beyond
// the axes.
QPointF pointTopLeft(const QString& verticalText, const QString& horizontalText);

// Paging on the page-number text: what the page box holds after a request
// and which page becomes visible (0: the visible page does not change).
// Texts before "1" become "1", texts after "10" become "10" (compared as
// text, after "1".."10" have been tried), so there is no wrap-around.
struct PageChoice {
    QString text;
    int page = 0;
};
PageChoice showStylePage(const QString& text);
// The page text one forward or one back (" بعدي" and " قبلي").
QString nextPageText(const QString& text);
QString previousPageText(const QString& text);

} // namespace talvex::results::style
