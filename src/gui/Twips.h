#pragma once

class QWidget;

namespace talvex {

// Twips to pixels: 15 twips make one pixel at 96 dpi, scaled by the screen's
// logical dpi.
int twips(int t);
// Pixels back to twips, by the same factor.
int toTwips(int px);
// Pixels per twip: the factor behind twips(), for painting in twips.
double pixelsPerTwip();
// Places a widget by twips (left, top, width, height).
void placeTwips(QWidget* w, int left, int top, int width, int height);

} // namespace talvex
