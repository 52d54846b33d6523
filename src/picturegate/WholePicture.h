// Whether the bytes of a picture file hold the whole picture they declare.
// Qt's readers take a cut-off or lying file as a picture: a BMP's missing
// rows and the pixels a run-length stream skips come back as whatever the
// freshly allocated buffer held (pixels of a picture shown before, say), a
// cut-off JPEG or GIF comes back padded to the size its header claims, and
// a PNG header reserves the memory it claims before the data runs out.
// These checks read the file's own structure and, where only decoding can
// tell (JPEG scans, PNG and GIF compressed data), run through the coded data
// without keeping a picture. Each reads the declared size first and goes no
// further when it exceeds maxPixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace picturegate {

enum class Kind { Unknown, Bmp, Jpeg, Gif, Png, Icon };

// The kind of picture file the bytes begin as.
Kind kindOf(const QByteArray& bytes);

// Each gives the size of the picture the bytes declare when they hold the
// whole of it and it has at most maxPixels pixels; else an invalid size.

// BMP: headers, palette and every row inside the bytes; a run-length
// stream (8 or 4 bits a pixel) that ends, by its end-of-picture mark or by
// finishing the last row, before the bytes do, and whose picture has no
// more pixels than its bytes could code as runs.
QSize bmpWholeSize(const QByteArray& bytes, qint64 maxPixels);
// Whether a BMP that bmpWholeSize took is run-length coded; such a one is
// read by runLengthBmp, never by Qt's reader.
bool bmpIsRunLength(const QByteArray& bytes);
// The picture of a run-length BMP that bmpWholeSize took, as 8-bit colour
// indices into its palette. Every pixel the stream leaves out (it ends a row
// or the picture early, or jumps ahead) is colour 0, the background.
QImage runLengthBmp(const QByteArray& bytes);

// JPEG (Huffman coded, sequential or progressive): its segments follow one
// another to the end-of-image marker, and its scans' coded data covers every
// block of every declared row.
QSize jpegWholeSize(const QByteArray& bytes, qint64 maxPixels);
// The same checks of its segments and the size of its coded data, without
// decoding the scans; componentCount, when given, gets the frame's number
// of colour components.
QSize jpegFrameSize(const QByteArray& bytes, qint64 maxPixels, int* componentCount = nullptr);
// The picture of a JPEG of one component (grey) or three (YCbCr or RGB)
// whose frame declares size, decoded by libjpeg at 1/denominator of that
// size (1, 2, 4 or 8; libjpeg leaves out the detail rather than scaling
// afterwards) into 8-bit grey or RGB rows. The scans are checked as they are
// decoded: null when their data runs out or goes wrong before every block
// (the picture is refused as jpegWholeSize refuses it), or for a JPEG of
// other colours.
QImage jpegPicture(const QByteArray& bytes, QSize size, int denominator, qint64 maxPixels);

// GIF: the coded data of its first picture covers every pixel of it, and
// that picture covers the logical screen.
QSize gifWholeSize(const QByteArray& bytes, qint64 maxPixels);

// PNG: its chunks lie inside the bytes up to the end chunk, and the
// compressed image data inflates to at least every row the header declares.
QSize pngWholeSize(const QByteArray& bytes, qint64 maxPixels);
// The picture of a PNG of 16 bits a sample that pngWholeSize took, at 8 bits
// a sample (the high byte of each): grey, RGB, or ARGB for one with an alpha
// channel or a transparent colour. Qt's reader keeps the 16 bits, in twice
// the memory, and refuses a camera-sized picture over its allocation limit.
QImage png16Picture(const QByteArray& bytes);

// ICO or CUR: the directory, and the first picture in it (the one read), a
// whole PNG or a bitmap whose colour and mask rows lie inside the bytes.
QSize iconWholeSize(const QByteArray& bytes, qint64 maxPixels);

} // namespace picturegate
