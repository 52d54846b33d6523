#pragma once
#include <QImage>

namespace talvex {

class ChartWindow;

// What a picture of a chart window is for.
enum class CaptureMode {
    // Paper: the print look, at twice the screen density. The profile takes
    // 13065 x 7470 twips, the couple 13920 x 8490, the style page 11640 x 7305
    // (the column of domain values left out).
    Print,
    // A document: the export look, the whole client height; the style window
    // narrowed to 11640 twips with its empty button bar.
    Export,
};

// A picture of a chart window's client area in print colours (white ground,
// grey bands, no buttons), drawn off screen: the window the user sees never
// changes its look, and its look before the call is back when it returns.
// Neither the clipboard nor any file is touched.
QImage CaptureFormImage(ChartWindow& window, CaptureMode mode);

} // namespace talvex
