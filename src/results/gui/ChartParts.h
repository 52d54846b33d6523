#pragma once
#include "results/ChartSnapshot.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QSize>
#include <QString>
#include <array>

class QLabel;
class QPainter;
class QPushButton;
class QWidget;

namespace talvex::chartparts {

// Pieces the chart windows build alike. Positions are twips of the parent's
// client area.

QFont typeface(const QString& family, double points, bool bold);
// The default face of the chart windows' numbers and letters.
QFont plainFont(double points = 8.25, bool bold = false);

// A text label with a transparent ground. Latin texts (numbers, "<=20",
// "N+ E-") read left to right, Persian ones right to left; alignment is
// absolute (left means left).
QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height,
              const QFont& f, Qt::Alignment align = Qt::AlignCenter);
// A score under a point of the profile: centred on the column of a 270-twip
// label at `left`, and as wide as the room its column has up to the nearer
// neighbour. Its value and its size come later, with its row's
// (fitScoreRow).
QLabel* scoreLabel(QWidget* parent, const QString& name, int left, int top, int room, const QFont& f);
// Sets the values of a row of score labels and one size for all of them:
// the largest, from the row's own face down, at which every value fits its
// box and stands at least one digit's advance (and a pixel more for the
// letters' soft edges) clear of the letters of the values beside it. Where
// that needs it, a value stands a little aside from the middle of its
// column (at most a fifth of the room to its neighbour), towards the room
// its neighbours leave. A value is never cut.
void fitScoreRow(const std::array<QLabel*, results::ScaleCount>& row, const results::ScaleTexts& values,
                 const QFont& face);
// The room of column k among columns at `lefts`: its distance to the nearer
// neighbour.
int columnRoom(const int* lefts, int count, int k);
// Makes a label's face smaller, down to minPoints, until its text fits its
// width (each word, when it wraps). The Persian faces that stand in for the
// design's are wider than those; a caption is never cut.
void fitText(QLabel* l, double minPoints = 6.5);
// A button in the graphical style of the chart windows, on the given ground.
QPushButton* button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height, QRgb ground, const QFont& f);

// The profile frame: title, band captions, scale captions and column
// captions. The couple window's band captions are smaller and sit a little
// differently.
void buildProfileLabels(QWidget* window, bool couple);

// Paints the bands, grid, ticks, guides, separators, band boundaries and the
// chart frame, in twips (the painter already scaled to twips). In print
// colours the bands are greys.
void paintProfileFrame(QPainter& p, bool couple, bool printColours);
// The window's ground of the given size (in pixels, from the top left
// corner) with paintProfileFrame on it; the painter unscaled.
void paintProfileGround(QPainter& p, const QSize& size, const QColor& ground, bool couple, bool printColours);
// One subject's profile line, 3 pixels wide.
void paintProfileLine(QPainter& p, const std::array<QLineF, 29>& lines, const QColor& colour);

// Sets a twips scale on a painter of a widget.
void scaleToTwips(QPainter& p);

} // namespace talvex::chartparts
