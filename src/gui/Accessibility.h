#pragma once
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace talvex {

// Keyboard and screen-reader tools for windows laid out by hand. Each window
// calls them once its controls are built; they change nothing of the look.

// Names a box after the caption that tells what it holds. A caption with the
// same parent becomes the box's buddy, so the name follows the caption when
// its text changes (the subject-code term), and a list box, which speaks its
// entry as its name, is labelled by it; any other caption, and the caption of
// a grid, lends its present text.
void nameAfterCaption(QWidget* box, QLabel* caption);

// Names a box of a grid after its row and its column ("N1 نمره T").
void nameGridBox(QWidget* box, const QString& row, const QString& column);

// Names every input box under root that has no name yet after the caption
// beside it on its line (on the side reading starts from, right of it in a
// right-to-left window, where there is one there), or else the caption just
// above it. Only captions with the box's own parent count, each for one box.
void nameBoxesAfterCaptions(QWidget* root);

// Tab leaves every box under root: a multi-line text box takes Tab as a move
// of the focus (a tab is never typed into it), a grid lets Tab leave (the
// arrows move inside it); read-only value boxes take the focus, so that a
// screen reader reads them.
void letTabLeaveEveryBox(QWidget* root);

// Puts the Tab chain of everything under root in reading order: rows from
// top to bottom, each row from the side reading starts from; a frame is read
// whole where it stands.
void setReadingTabOrder(QWidget* root);

// The three above, for a window or panel whose controls are built. A window
// whose Tab chain was laid down on purpose keeps it (readingOrder false).
// Under a skin, whose style sheet shows no focus, the box or button with the
// keyboard focus shows a frame along its edge in its own text colour.
void makeKeyboardReady(QWidget* root, bool readingOrder = true);

// Makes a picture act as a button from the keyboard: it takes the focus
// (showing a frame while it has it), Enter and Space press it, and a screen
// reader meets it as a push button with the given name. A picture with a
// second face shown in its place (a highlighted look under the mouse) passes
// the focus on to that face when it is swapped out.
void makePictureButton(QLabel* picture, const QString& name, std::function<void()> press,
                       QLabel* otherFace = nullptr);

} // namespace talvex
