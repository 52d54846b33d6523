// Picture files written by the formats' own libraries (libjpeg, libpng),
// in the variants Qt's writers do not make: progressive JPEGs of either
// sampling, orientation marks, interlaced and 16-bit PNGs, interlaced and
// transparent GIFs. For the tests and the benchmarks of pictures from
// outside.
#pragma once

#include <QByteArray>
#include <QImage>

// picture as a JPEG (three components, YCbCr), its colour sampled 4:2:0 or
// 4:4:4, sequential or progressive.
QByteArray jpegOf(const QImage& picture, bool progressive, bool subsampled, int quality = 90);

// picture as a JPEG of four components (4:4:4): CMYK stored inverted, as
// Adobe's programs store it and as Qt's reader takes it, coded as it is or
// as YCCK.
QByteArray cmykJpegOf(const QImage& picture, bool ycck, bool progressive = false);

// How a JPEG's colours are coded: YCbCr with its colour sampled 4:2:0 or
// 4:4:4, or CMYK (4:4:4) stored inverted.
enum class JpegColours { Sampled420, Full444, Cmyk };

// A JPEG of width × height written a row at a time, never held whole: a
// gradient, for pictures larger than any test should hold.
QByteArray jpegGradient(int width, int height, bool progressive, JpegColours colours = JpegColours::Sampled420);

// jpeg with an EXIF orientation mark (1 to 8) right after its start.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation);

// picture as a PNG: Grayscale8 as grey, Indexed8 as a palette (its colours'
// alpha as a tRNS chunk), RGB32 as RGB and ARGB32 as RGBA; interlaced or
// not. depth: 8 bits a sample, 16 (each sample's byte repeated), or for a
// palette or grey 1, 2 or 4 (the pixels' values must fit: grey values are
// taken as they are, 0 to 2^depth - 1, and read back scaled to 0 to 255).
QByteArray pngOf(const QImage& picture, bool interlaced, int depth = 8);

// picture (Indexed8, RGB32 or ARGB32) as a BMP of bitsPerPixel (1, 4 or 8
// for Indexed8; 16, 24 or 32 otherwise), with a header of headerSize bytes
// (12 for OS/2, 40, or 108), its rows top down or bottom up; 16 and 32 bits
// with channel masks (5-6-5, or 8-8-8-8 with alpha) when masked.
QByteArray bmpOf(const QImage& picture, int bitsPerPixel, int headerSize, bool topDown, bool masked = false);

// A photo-like picture: smooth light over the frame, and grain.
QImage photoPicture(int width, int height, QImage::Format format = QImage::Format_RGB32);
