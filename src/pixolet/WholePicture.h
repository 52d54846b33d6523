// Pixolet: whether the bytes of a picture file hold the whole picture they
// declare. Qt's readers take a cut-off file as a picture: a BMP's missing
// rows come back as whatever the freshly allocated buffer held (pixels of
// a picture shown before, say), a cut-off JPEG or GIF comes back padded.
// These checks read only the file's own structure, before anything is
// decoded.
#pragma once

#include <QByteArray>

namespace pixolet {

// A BMP file: its headers, palette and every row (or, compressed, a run
// stream that ends before the file does) lie inside the bytes.
bool bmpIsWhole(const QByteArray& bytes);
// A JPEG file: its segments and scans follow one another up to the end of
// image marker.
bool jpegIsWhole(const QByteArray& bytes);
// A GIF file: the coded data of its first picture ends inside the bytes.
bool gifIsWhole(const QByteArray& bytes);

} // namespace pixolet
