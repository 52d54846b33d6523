#pragma once
#include "results/ReportFills.h"

namespace talvex {

class ChartWindow;
class Prompts;
class ReportPreview;

// The print button of a chart window (ChartCapture): the window's print
// picture, a page filled anew from the window's own subject and the clinic's
// details as they stand now, shown in a preview of its own, not modal. The
// window on screen keeps its look and the clipboard is not touched; the
// hourglass shows meanwhile and goes whatever happens. A page that cannot be
// filled or shown gives an error box and the program goes on.
// Returns the preview, or null after the error box.
ReportPreview* CaptureAndPrintReport(ChartWindow& window, Prompts& prompts, const results::ClinicSource& clinic);

} // namespace talvex
