#pragma once
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace talvex {

// A text that does not fit where it is shown.
struct TextMisfit {
    QString text;
    QSize needed;      // what the text takes at its control's font
    QSize available;   // what its box leaves it
    QString coveredBy; // a control drawn over the text, or "clipped" when a parent cuts it off; else empty
};

// The smallest font a text is stepped down to before it wraps.
inline constexpr double kTextFloorPointSize = 7.0;

// Whether the widget shows a text of the kinds that must fit their box: a
// label, a push button, check box or radio button, a group-box title or a
// combo box's text (its entries, its prompt).
bool showsFittedText(const QWidget* w);

// The text a control shows and where its letters land, in the control's own
// coordinates; none when it shows no text of those kinds, or when the text is
// out of sight (the control hidden, or under a panel laid over the window).
struct TextPlace {
    QString text;
    QRect rect;
};
std::optional<TextPlace> textPlace(const QWidget* w);

// The first of the widget's texts that does not fit its box (too wide or too
// tall, cut off by a parent, or partly under a control drawn over it); none
// when all fit or the widget shows no such text.
std::optional<TextMisfit> textMisfit(const QWidget* w);

// A panel laid over a window's other controls while it is open: what it
// covers is hidden on purpose, and is not taken for text cut off.
void markAsOverlay(QWidget* panel);

// Fits one control's text into the box it has: position and size stay; the
// font steps down from the control's own font to the floor, and a label that
// still does not fit wraps where its box has room for more than one line.
// Fitting again starts from the control's own font, so a longer or shorter
// text, or another skin, is fitted afresh. A control its window hides is
// fitted when it is shown. What a text measures in a font is measured once.
void fitText(QWidget* w);

// A control whose text may step down below kTextFloorPointSize, to `points`
// (a row of numbers under chart columns narrower than the common floor
// allows). Takes effect at its next fit.
void setTextFloor(QWidget* w, double points);

// The font a control's fits start from, in place of the one it had when it
// was first fitted: a row of numbers that its window sizes as one sets it
// here, so that a later fit keeps it. Applied at once.
void setFitFont(QWidget* w, const QFont& font);

// fitText for the window or panel and every control in it: what shows now is
// fitted at once, the rest when it is shown. Every control of it is fitted
// again, before it is painted, whenever its text or its box has changed.
void fitTexts(QWidget* root);

} // namespace talvex
