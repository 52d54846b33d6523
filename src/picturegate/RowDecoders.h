// The formats decoded a row at a time, each from a PictureSource into
// PictureRows: PNG by libpng, GIF by giflib, and BMP rows in bands by Qt's
// own reader. The declared size is read from the header first: a picture of
// more than maxPixels is refused as too large before anything is made for
// it. The picture comes out only when the file's data covers every pixel;
// a cut-off or broken one is refused.
#pragma once

#include "PictureRows.h"

namespace picturegate {

enum class Refusal;

QImage pngRows(PictureSource& source, QSize within, qint64 maxPixels, Refusal* why);
QImage gifRows(PictureSource& source, QSize within, qint64 maxPixels, Refusal* why);
// A BMP of plain rows (not run-length coded).
QImage bmpRows(PictureSource& source, QSize within, qint64 maxPixels, Refusal* why);

} // namespace picturegate
