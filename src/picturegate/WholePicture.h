// Whether the bytes of a picture file read whole (JPEG, run-length BMP,
// icon) hold the whole picture they declare. Qt's readers take a cut-off or
// lying file as a picture: the pixels a run-length stream skips come back as
// whatever the freshly allocated buffer held (pixels of a picture shown
// before, say), a cut-off JPEG comes back padded to the size its header
// claims, and a PNG header reserves the memory it claims before the data
// runs out. These checks read the file's own structure and, where only
// decoding can tell (the compressed data of a PNG in an icon), run through
// the coded data without keeping a picture; a JPEG's scans are checked as
// they are decoded. Each reads the declared size first and goes no further
// when it exceeds maxPixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>

namespace picturegate {

enum class Kind { Unknown, Bmp, Jpeg, Gif, Png, Icon };

// The kind of picture file the bytes begin as.
Kind kindOf(const QByteArray& bytes);

// Each gives the size of the picture the bytes declare when they hold the
// whole of it and it has at most maxPixels pixels; else an invalid size.

// A BMP's layout as its headers give it.
struct BmpLayout {
    qint64 width = 0;
    qint64 height = 0; // rows, whichever way they run
    bool topDown = false;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 colours = 0;    // palette entries
    qint64 colourSize = 4; // bytes a palette entry
    qint64 paletteAt = 0;
    qint64 rowsAt = 0; // where the reader takes the rows (or runs) from
};
// The layout from the file's first bytes (its headers) and its size: false
// for no BMP, a depth no reader takes, or rows that would start past the
// file's end.
bool bmpLayout(const QByteArray& head, qint64 fileSize, BmpLayout& layout);

// BMP: headers, palette and every row inside the bytes; a run-length
// stream (8 or 4 bits a pixel) that ends, by its end-of-picture mark or by
// finishing the last row, before the bytes do, and whose picture has no
// more pixels than its bytes could code as runs.
QSize bmpWholeSize(const QByteArray& bytes, qint64 maxPixels);
// The picture of a run-length BMP that bmpWholeSize took, as 8-bit colour
// indices into its palette. Every pixel the stream leaves out (it ends a row
// or the picture early, or jumps ahead) is colour 0, the background.
QImage runLengthBmp(const QByteArray& bytes);

// JPEG (Huffman coded, sequential or progressive): its segments follow one
// another to the end-of-image marker, and its scans hold coded data enough
// for every block of every declared row, without decoding them;
// componentCount, when given, gets the frame's number of colour components.
QSize jpegFrameSize(const QByteArray& bytes, qint64 maxPixels, int* componentCount = nullptr);
// The picture of a JPEG of one component (grey), three (YCbCr or RGB) or
// four (CMYK or YCCK, made colours as Qt's reader makes them) whose frame
// declares size, decoded by libjpeg at 1/denominator of that size (1, 2, 4
// or 8; libjpeg leaves out the detail rather than scaling afterwards), its
// rows placed as turn asks and reduced to within as they come
// (PictureRows), never held at the full size beside the picture. The scans
// are checked as they are decoded: null as soon as their data runs out or
// goes wrong, or for a JPEG of other colours. A JPEG coded in several
// scans (progressive, or its components in scans of their own) makes
// libjpeg hold all its coefficients, two bytes a sample of every component
// at the full size whatever the denominator: one whose coefficients, as its
// header gives them, take more than coefficientBytes is refused before
// decoding starts, and libjpeg's own memory is capped a little above that.
// tooMuchMemory, when given, tells whether it was refused so.
QImage jpegPicture(const QByteArray& bytes, QSize size, int denominator, qint64 coefficientBytes,
                   QImageIOHandler::Transformations turn, QSize within, bool* tooMuchMemory = nullptr);

// ICO or CUR: the directory, and the first picture in it (the one read), a
// whole PNG or a bitmap whose colour and mask rows lie inside the bytes.
QSize iconWholeSize(const QByteArray& bytes, qint64 maxPixels);

} // namespace picturegate
