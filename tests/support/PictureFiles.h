// Picture files for the tests of pictures from outside: whole ones of each
// format, and cut-off, lying and hostile ones.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// An opaque picture whose pixels all differ from their neighbours'.
QImage testPicture(int width, int height, int seed = 0);
// A picture of 256 greys whose every pixel differs from its neighbours'.
QImage greyPicture(int width, int height);
bool samePixels(const QImage& a, const QImage& b);
QByteArray encoded(const QImage& picture, const char* format);
quint32 crc32(const QByteArray& data);

// A 24-bit BMP file of exactly size bytes: a gap between the headers and the
// rows makes up the difference.
QByteArray bmpOfSize(const QImage& picture, int size);
// A BMP header that claims a picture of width × height and holds no pixels.
QByteArray hostileBmp(qint32 width, qint32 height);
// A 24-bit BMP header claiming width × height, followed by only pixelBytes
// bytes of rows.
QByteArray lyingBmp(qint32 width, qint32 height, int pixelBytes);
// greyPicture as a run-length BMP, each pixel a run of its own.
QByteArray runLengthBmpOf(int width, int height);
// A run-length BMP (8 or 4 bits a pixel) of width × height with the given
// run stream; its palette is greys, from black to white.
QByteArray runLengthBmp(qint32 width, qint32 height, const QByteArray& runs, int bitsPerPixel = 8);

// A PNG signature and a well-formed header chunk claiming a huge picture.
QByteArray hostilePng(quint32 width, quint32 height);
// png with its header chunk claiming width × height, its checksum mended.
QByteArray pngWithHeader(const QByteArray& png, quint32 width, quint32 height);

// greyPicture as a GIF file, its codes written out uncompressed.
QByteArray gifOf(int width, int height);
// A GIF of 35 bytes whose screen claims `screen` and whose one picture,
// with no colour table, claims `frame`: a few codes, then its end.
QByteArray lyingGif(QSize screen, QSize frame);
// An Indexed8 picture as a GIF: its colour table, the index transparent
// (or -1 for none), rows interlaced or not; codes written out uncompressed.
QByteArray gifOfIndexed(const QImage& picture, bool interlaced, int transparent = -1);

// A progressive JPEG of picture.
QByteArray progressiveJpeg(const QImage& picture);
// jpeg with its frame header claiming width × height.
QByteArray withSize(QByteArray jpeg, int width, int height);

// A PNG of 16 bits a sample (colour type 0, 2, 4 or 6), written here (Qt
// writes no interlaced PNG), its rows under all five filters; sample
// png16Sample of every pixel and channel. transparent: the body of a tRNS
// chunk, or empty for none.
QByteArray png16(int width, int height, int colourType, bool interlaced, const QByteArray& transparent = {});
quint16 png16Sample(int x, int y, int channel);

// A 4 × 2 BMP of bitsPerPixel (1, 4 or 8) with a palette of paletteEntries
// colours (white, then red), whose pixels index past that palette.
QByteArray bmpPastPalette(int bitsPerPixel, int paletteEntries);
// What a strict reader refuses in a paletted BMP: a pixel indexing past the
// palette it declares, or rows cut off; empty when there is none.
QString bmpIndexFault(const QByteArray& bmp);
