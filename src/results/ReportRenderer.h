#pragma once
#include "base/Result.h"
#include "results/ReportLayout.h"

#include <QList>
#include <QPageLayout>
#include <QRectF>

class QPagedPaintDevice;
class QPainter;

namespace talvex::results::report {

// The paper every report is printed on: A4 portrait, the whole sheet
// (the layout's own margins place the page on it).
QPageLayout reportPageLayout();

// Where each section of a layout lies on the paper, in twips from the
// paper's top left corner, and the scale the page is drawn at (1 unless the
// paper is too small for the layout, when the page is shrunk to fit).
struct Placement {
    double scale = 1.0;
    QList<QPointF> sectionOrigins; // one per section, in layout order
};
Placement placeSections(const Layout& layout, QSizeF paperTwips);

// How a label's text is set in its box: the size used, the box the text
// may take and the rectangle of each line drawn, in twips of the label's
// section. A text keeps its line breaks (CR LF, CR or LF) and wraps at the
// box's width; a text too large for its box is set smaller until it fits
// (down to 60 %), and lines that still do not fit are left out, the last
// line shown ending in "…" where the text is cut; a single line set smaller
// keeps its baseline. Only a single line taller than its box may reach below
// it. Each line of a text is an isolated run that reads as typed in either
// direction.
// The page's captions of one size group are set at one size, the largest at
// which each is whole, a caption whose own box is too narrow for it reaching
// toward its value (up to the middle of the value's box); a value beside a
// caption is set no larger than the caption and no smaller than 80 % of its
// size, and its box ends short of the letters of the captions in its row, by
// an air of 30 % of their size; too long for its box even so, it takes the
// room its row leaves free (the labels beyond it, then its caption and those
// past it, move along the row, keeping their air), and only what the whole
// row cannot hold is cut, at the letter. A label that a frame's side crosses
// or runs close beside ends clear of that rule (a table's cell); above and
// below, the ink of its letters (descenders, dots and marks, which the
// lines' boxes leave out) keeps a point and a half of white from the rules
// nearest it, moved no further than that needs, or stands in the middle of
// a row too low for it; it is set smaller only where less than a point of
// white would be left.
struct SetText {
    double pixelSize = 0; // twips
    QRect box;            // the room the text was given
    QList<QRectF> lines;
};
SetText setLabelText(const Layout& page, const QString& section, const QString& name);

// How labels reach the device: as text (paper, PDF: the words can be found
// and copied), or as the outlines of their shaped letters, for a device that
// would lay the text out again and lose its direction (a recorded picture).
enum class TextOutput { Text, Outlines };

// Draws the page on a painter whose unit is one twip and whose origin is the
// paper's top left corner.
void paintReport(QPainter& painter, const ReportPage& page, QSizeF paperTwips,
                 TextOutput text = TextOutput::Text);

// Sets the device to reportPageLayout() and draws the page on it, one sheet.
// Fails when the device takes neither the page size nor a painter.
Result printReport(const ReportPage& page, QPagedPaintDevice& device, TextOutput text = TextOutput::Text);

} // namespace talvex::results::report
