/*
 * Builds pictures and encoded image bytes for image-loading tests: ordinary pictures whose
 * neighbouring pixels all differ, their encodings written by Qt or by hand, and malformed files
 * whose headers claim sizes, depths or palettes that their data does not back. BMP headers are
 * written little-endian field by field with QDataStream. PNG chunks are written big-endian with a
 * CRC from crc32, and GIF fields with a two-byte little-endian writer. Some helpers edit an
 * existing encoding in place, and bmpIndexFault reads a BMP back to find a pixel whose index lies
 * past its palette.
 */
#include "PictureFiles.h"

#include <QBuffer>
#include <QDataStream>
#include <QImageWriter>

#include <algorithm>
#include <cstdlib>
#include <vector>

// An opaque picture whose pixels all differ from their neighbours'.
QImage testPicture(int width, int height, int seed)
{
    // Each channel steps with position: red changes by 7 per column and green by 13 per row, so
    // horizontal and vertical neighbours always differ, and `seed` shifts all three channels for a
    // second distinct picture.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed) % 256, (x + y + seed * 3) % 256));
    return picture;
}

bool samePixels(const QImage& a, const QImage& b)
{
    // Converting both to RGB32 lets pictures of different formats but equal colours compare equal;
    // a null picture never matches anything, not even another null one.
    return !a.isNull() && !b.isNull() &&
           a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}

QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A 24-bit BMP file of exactly size bytes: a gap between the headers and the
// rows makes up the difference.
QByteArray bmpOfSize(const QImage& picture, int size)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes, stored as 16.
    const int row = (picture.width() * 3 + 3) / 4 * 4;
    const int pixels = row * picture.height();
    // The pixel rows start where the file's last `pixels` bytes begin, so `size` must leave room
    // for the 54 header bytes. For example, 5×2 pixels give 32 row bytes, and size 100 puts them
    // at offset 68 after a 14-byte gap.
    const int offset = size - pixels;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // File header fields: total size, a reserved zero, and the offset of the pixel rows.
    out << quint32(size) << quint32(0) << quint32(offset);
    // The 40-byte info header uses a positive height (rows stored bottom-up), one plane, 24 bits
    // per pixel, no compression and the row bytes' total.
    out << quint32(40) << qint32(picture.width()) << qint32(picture.height()) << quint16(1) << quint16(24)
        << quint32(0) << quint32(pixels) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    bytes.append(QByteArray(offset - bytes.size(), '\0'));
    // A positive height means the last picture row is stored first; each pixel is written blue,
    // green, red, and the padding bytes stay zero.
    for (int y = picture.height() - 1; y >= 0; --y) {
        QByteArray line(row, '\0');
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            line[x * 3] = char(qBlue(p));
            line[x * 3 + 1] = char(qGreen(p));
            line[x * 3 + 2] = char(qRed(p));
        }
        bytes.append(line);
    }
    return bytes;
}

// A BMP header that claims a picture of width × height and holds no pixels.
QByteArray hostileBmp(qint32 width, qint32 height)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The declared file size is huge, the pixel data starts right after the 54 header bytes, and
    // the image-size field is zero. Only four bytes of pixels follow, so a reader that trusts
    // width × height runs past the end.
    out << quint32(0x7fffffff) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(32) << quint32(0) << quint32(0) << qint32(0)
        << qint32(0) << quint32(0) << quint32(0);
    out.writeRawData("\xff\xff\xff\xff", 4);
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
    // Bitwise CRC-32 as PNG chunks use it: start from all ones, for each bit shift right and xor
    // in the polynomial when the dropped bit was 1, then invert. `0u - (crc & 1u)` is an all-ones
    // mask when that bit is set and zero otherwise.
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG signature and a well-formed header chunk claiming a huge picture.
QByteArray hostilePng(quint32 width, quint32 height)
{
    QByteArray chunk;
    QDataStream c(&chunk, QIODevice::WriteOnly);
    c.writeRawData("IHDR", 4);
    // QDataStream's default big-endian order matches PNG. The header gives bit depth 8 and colour
    // type 6, then zero for compression, filter and interlace.
    c << width << height << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    QDataStream out(&bytes, QIODevice::Append);
    // The length 13 counts only the header's data, while the CRC covers the type and data that
    // `chunk` holds; no IDAT or IEND chunk follows.
    out << quint32(13);
    out.writeRawData(chunk.constData(), chunk.size());
    out << crc32(chunk);
    return bytes;
}

// A picture of 256 greys whose every pixel differs from its neighbours'.
QImage greyPicture(int width, int height)
{
    // Index i is grey i, and each pixel's index is (3x + 5y) mod 256, so horizontal neighbours
    // differ by 3 and vertical ones by 5.
    QImage picture(width, height, QImage::Format_Indexed8);
    for (int i = 0; i < 256; ++i)
        picture.setColor(i, qRgb(i, i, i));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, uint((x * 3 + y * 5) % 256));
    return picture;
}

// Writes a one-frame GIF89a of an 8-bit indexed picture in which every pixel is sent as its own
// 9-bit code, with no real compression. The picture must be one byte per pixel, since its scan
// lines are read that way.
QByteArray gifOfIndexed(const QImage& picture, bool interlaced, int transparent)
{
    const int width = picture.width();
    const int height = picture.height();
    QByteArray bytes("GIF89a");
    const auto word = [&bytes](int v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    word(width);
    word(height);
    bytes.append("\xf7\0\0", 3); // a table of 256 colours
    const QList<QRgb> colours = picture.colorTable();
    // The global table's size is fixed at 256 entries, so a shorter palette is padded with black.
    for (int i = 0; i < 256; ++i) {
        const QRgb c = colours.value(i, qRgb(0, 0, 0));
        bytes.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    if (transparent >= 0) { // a graphic control extension naming it
        bytes.append("\x21\xf9\x04\x01\0\0", 6);
        bytes.append(char(transparent));
        bytes.append('\0');
    }
    // The image descriptor places one frame at the origin, covering the whole logical screen.
    bytes.append('\x2c');
    word(0);
    word(0);
    word(width);
    word(height);
    bytes.append(interlaced ? '\x40' : '\0').append('\x08'); // no table of its own; 8-bit codes
    // The rows in the order they are stored: the four passes of an
    // interlaced picture, or top to bottom.
    std::vector<int> rows;
    // Interlaced rows go in four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
    // then every 2nd from 1. For a height of 5 the order is 0, 4, 2, 1, 3.
    if (interlaced) {
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < height; y += step[pass])
                rows.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    }
    // Nine-bit codes: a clear code every 250 pixels keeps them nine bits.
    QByteArray codes;
    // Nine bits per pixel plus some slack for the clear codes.
    codes.reserve(qsizetype(width) * height * 9 / 8 + 16);
    quint32 bits = 0;
    int count = 0;
    // Codes are packed least-significant bit first: each 9-bit code is or'ed above the pending
    // bits, and whole bytes are flushed. The first clear code 256 gives bits = 256 and count = 9,
    // appends 0x00, and leaves bits 1 and count 1.
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            codes.append(char(bits & 0xff));
    };
    qint64 i = 0;
    for (const int y : rows) {
        const uchar* line = picture.constScanLine(y);
        for (int x = 0; x < width; ++x, ++i) {
            // `i` counts pixels across the whole stream, not per row, so a clear code comes before
            // the first pixel and then after every 250 pixels, wherever rows break.
            if (i % 250 == 0)
                put(256);
            put(line[x]);
        }
    }
    // The end code 257 follows the last pixel, and any bits still pending fill one last byte,
    // zero-padded above.
    put(257);
    if (count > 0)
        codes.append(char(bits & 0xff));
    // The code stream goes out in sub-blocks of at most 255 bytes, each preceded by its length;
    // the zero block and trailer follow.
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, codes.size() - at);
        bytes.append(char(n));
        bytes.append(codes.constData() + at, n);
    }
    bytes.append("\0\x3b", 2);
    return bytes;
}

// A plain, non-interlaced GIF of the grey test picture, leaving the transparency argument at its
// default.
QByteArray gifOf(int width, int height) { return gifOfIndexed(greyPicture(width, height), false); }

// The logical screen and the frame's size are set independently, so a frame can claim more than
// the screen holds. No colour table is given, and the image data that follows is the same fixed
// bytes whatever the sizes.
QByteArray lyingGif(QSize screen, QSize frame)
{
    QByteArray bytes("GIF89a");
    const auto word = [&bytes](int v) { bytes.append(char(v & 0xff)).append(char(v >> 8)); };
    word(screen.width());
    word(screen.height());
    bytes.append("\0\0\0", 3); // no colour table
    bytes.append('\x2c');
    word(0);
    word(0);
    word(frame.width());
    word(frame.height());
    bytes.append("\0\x02", 2); // not interlaced; 2-bit pixels
    bytes.append("\x08\x84\x8f\xa9\xcb\xed\x0f\xa3\x9c\0\x3b", 11);
    return bytes;
}

// Each pixel becomes a run of length 1 carrying its index; each row ends with the end-of-line pair
// (0, 0) and the bitmap with the end-of-bitmap pair (0, 1). Rows are written bottom to top, as a
// positive height stores them.
QByteArray runLengthBmpOf(int width, int height)
{
    const QImage picture = greyPicture(width, height);
    QByteArray runs;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            runs.append('\x01');
            runs.append(char(picture.pixelIndex(x, y)));
        }
        runs.append("\0\0", 2);
    }
    runs.append("\0\x01", 2);
    return runLengthBmp(width, height, runs);
}

// The palette has 2^bitsPerPixel evenly spaced greys: at 4 bits, index i is i × 255 / 15, giving
// 0, 17, … 255. The divisor means bitsPerPixel must be at least 1.
QByteArray runLengthBmp(qint32 width, qint32 height, const QByteArray& runs, int bitsPerPixel)
{
    const int colours = 1 << bitsPerPixel;
    const int offset = 14 + 40 + colours * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(offset + runs.size()) << quint32(0) << quint32(offset);
    // The compression field is 1 for 8-bit pixels and 2 otherwise, and it declares the run bytes
    // as the image size.
    out << quint32(40) << width << height << quint16(1) << quint16(bitsPerPixel)
        << quint32(bitsPerPixel == 8 ? 1 : 2) << quint32(runs.size()) << qint32(2835) << qint32(2835)
        << quint32(colours) << quint32(0);
    for (int i = 0; i < colours; ++i) {
        const int v = i * 255 / (colours - 1);
        out << quint32(qRgb(v, v, v));
    }
    out.writeRawData(runs.constData(), int(runs.size()));
    return bytes;
}

// A 24-bit BMP header claiming width × height, followed by only pixelBytes
// bytes of rows.
QByteArray lyingBmp(qint32 width, qint32 height, int pixelBytes)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    // The declared file size matches what is written, and the rows start at 54. With fewer
    // pixelBytes than width × height needs (10×10 needs 320), the pixel data simply ends early.
    out << quint32(54 + pixelBytes) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
        << qint32(2835) << quint32(0) << quint32(0);
    // The filler bytes are all 0x7f, so any pixels a reader does decode have a known value.
    bytes.append(QByteArray(pixelBytes, '\x7f'));
    return bytes;
}


QByteArray withSize(QByteArray jpeg, int width, int height)
{
    // Starting at 2 skips the start-of-image marker, and `i + 9 < size` keeps the reads at
    // i+5..i+8 inside the data. The first baseline or progressive frame header found gets its
    // height and width, big-endian after the two length bytes and one precision byte.
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = uchar(jpeg[i + 1]);
        if (uchar(jpeg[i]) == 0xff && (marker == 0xc0 || marker == 0xc2)) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xff);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xff);
            return jpeg;
        }
    }
    // A JPEG with neither frame header ends the test here instead of returning the bytes
    // unchanged.
    qFatal("no frame header");
}

QByteArray progressiveJpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Progressive scans make Qt's writer emit the progressive frame header that withSize can also
    // rewrite.
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(picture))
        qFatal("cannot write a progressive JPEG");
    return bytes;
}

// Assumes IHDR is the first chunk after the 8-byte signature: its 4 type and 13 data bytes sit at
// 12..28 and its CRC at 29..32. The type is skipped and width and height are overwritten, then the
// CRC is recomputed over the changed type and data.
QByteArray pngWithHeader(const QByteArray& png, quint32 width, quint32 height)
{
    QByteArray bytes = png;
    QByteArray chunk = bytes.mid(12, 17);
    QDataStream c(&chunk, QIODevice::ReadWrite);
    c.skipRawData(4);
    c << width << height;
    bytes.replace(12, 17, chunk);
    QByteArray crc;
    QDataStream(&crc, QIODevice::WriteOnly) << crc32(chunk);
    bytes.replace(29, 4, crc);
    return bytes;
}

QByteArray pngChunk(const char* type, const QByteArray& body)
{
    // The length field counts only the body, while the CRC covers the type and body; an empty
    // body, as for IEND, gives a 12-byte chunk.
    QByteArray typed = QByteArray(type, 4) + body;
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(body.size());
    out.writeRawData(typed.constData(), typed.size());
    out << crc32(typed);
    return chunk;
}

QByteArray png16(int width, int height, int colourType, bool interlaced, const QByteArray& transparent)
{
    // Samples per pixel by colour type: grey 1, RGB 3, grey with alpha 2, and 4 for any other
    // type. At 16 bits, the filter distance `bpp` is twice that.
    const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
    QByteArray header;
    QDataStream h(&header, QIODevice::WriteOnly);
    h << quint32(width) << quint32(height) << quint8(16) << quint8(colourType) << quint8(0) << quint8(0)
      << quint8(interlaced ? 1 : 0);
    // The rows of each pass, every fourth row under another filter so that
    // all five are decoded.
    static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    QByteArray raw;
    for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
        const int x0 = interlaced ? start[pass][0] : 0, y0 = interlaced ? start[pass][1] : 0;
        const int dx = interlaced ? step[pass][0] : 1, dy = interlaced ? step[pass][1] : 1;
        // A pass's width and height are rounded up from what remains after its start. With width
        // 3, the pass starting at x 4 gets (3 − 4 + 7) / 8 = 0 columns and is left out entirely,
        // with no filter bytes.
        const int pw = (width - x0 + dx - 1) / dx, ph = (height - y0 + dy - 1) / dy;
        if (pw <= 0 || ph <= 0)
            continue;
        const int bpp = 2 * channels;
        // The row above starts as zeros at each pass, so the first row's up and average filters
        // see zeros.
        QByteArray previous(pw * bpp, '\0');
        for (int r = 0; r < ph; ++r) {
            QByteArray line;
            for (int i = 0; i < pw; ++i)
                for (int c = 0; c < channels; ++c) {
                    const quint16 v = png16Sample(x0 + i * dx, y0 + r * dy, c);
                    line.append(char(v >> 8)).append(char(v & 0xff));
                }
            // The filter type cycles 0 to 4 with the row's index within its pass.
            const int filter = r % 5;
            QByteArray coded = line;
            for (int k = 0; k < line.size(); ++k) {
                // a is the byte one pixel to the left, b the byte above and cc the byte
                // above-left, each zero where it would fall outside.
                const int a = k >= bpp ? uchar(line[k - bpp]) : 0, b = uchar(previous[k]),
                          cc = k >= bpp ? uchar(previous[k - bpp]) : 0;
                int predicted = 0;
                if (filter == 1)
                    predicted = a;
                else if (filter == 2)
                    predicted = b;
                else if (filter == 3)
                    predicted = (a + b) / 2;
                else if (filter == 4) {
                    // Paeth picks whichever of a, b and cc is nearest p, preferring a, then b. For
                    // a = 10, b = 20, cc = 15: p = 15, pa = 5, pb = 5, pc = 0, so cc is chosen.
                    const int p = a + b - cc, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - cc);
                    predicted = pa <= pb && pa <= pc ? a : pb <= pc ? b : cc;
                }
                // The difference wraps modulo 256 through the char cast, as PNG filters require.
                coded[k] = char(uchar(line[k]) - predicted);
            }
            raw.append(char(filter)).append(coded);
            previous = line;
        }
    }
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    bytes += pngChunk("IHDR", header);
    // tRNS is written only when given, between IHDR and IDAT.
    if (!transparent.isEmpty())
        bytes += pngChunk("tRNS", transparent);
    bytes += pngChunk("IDAT", qCompress(raw, 9).mid(4)); // qCompress puts the length before the zlib stream
    bytes += pngChunk("IEND", {});
    return bytes;
}

quint16 png16Sample(int x, int y, int channel)
{
    // The sample is a function of position and channel alone, so a test can recompute what any
    // decoded pixel should hold.
    return quint16((x * 2741 + y * 1031 + channel * 9157) & 0xffff);
}

QByteArray bmpPastPalette(int bitsPerPixel, int paletteEntries)
{
    // Four pixels a row, two rows: indices 0 and 1, then the highest the
    // depth allows and one past the palette.
    const int width = 4, height = 2;
    // The palette holds entries 0 to paletteEntries − 1, so the index equal to paletteEntries
    // falls past its end.
    const int highest = (1 << bitsPerPixel) - 1;
    const QList<int> indices = {0, highest, paletteEntries, 0, highest, 0, paletteEntries, highest};
    // Rows are padded to four bytes: 4 pixels at 4 bits are 16 bits, which gives (16 + 31) / 32 ×
    // 4 = 4 bytes.
    const int stride = (width * bitsPerPixel + 31) / 32 * 4;
    QByteArray rows(stride * height, '\0');
    for (int i = 0; i < indices.size(); ++i) {
        const int x = i % width, y = i / width;
        const int bit = x * bitsPerPixel;
        uchar& byte = reinterpret_cast<uchar&>(rows[y * stride + bit / 8]);
        // Pixels are packed from the high bits down: at 4 bits, pixel 1 starts at bit 4 and shifts
        // by 8 − 4 − 4 = 0, into the low nibble. Each index must fit in bitsPerPixel bits for its
        // pixel alone to hold it.
        byte |= uchar(indices[i] << (8 - bitsPerPixel - bit % 8));
    }
    const int offset = 14 + 40 + 4 * paletteEntries;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(offset + rows.size()) << quint32(0) << quint32(offset);
    // The colours-used field is set to paletteEntries, so a reader knows the palette stops there
    // instead of assuming the depth's full size.
    out << quint32(40) << qint32(width) << qint32(height) << quint16(1) << quint16(bitsPerPixel) << quint32(0)
        << quint32(rows.size()) << qint32(2835) << qint32(2835) << quint32(paletteEntries) << quint32(0);
    for (int i = 0; i < paletteEntries; ++i)
        out << quint32(i == 0 ? 0x00ffffffu : 0x000000ffu); // white, then red
    out.writeRawData(rows.constData(), rows.size());
    return bytes;
}

QString bmpIndexFault(const QByteArray& bmp)
{
    if (!bmp.startsWith("BM") || bmp.size() < 54)
        return QStringLiteral("not a BMP");
    // Little-endian field reader: bytes are taken from the highest address down, so the byte at
    // `at` ends up least significant.
    const auto le = [&bmp](int at, int size) {
        quint32 v = 0;
        for (int k = size - 1; k >= 0; --k)
            v = v << 8 | uchar(bmp[at + k]);
        return v;
    };
    // Fixed info-header positions: pixel offset at 10, width at 18, height at 22, bit count at 28
    // and colours used at 46.
    const quint32 offset = le(10, 4);
    const qint32 width = qint32(le(18, 4));
    // The absolute value also covers top-down BMPs, whose height is negative.
    const qint32 height = std::abs(qint32(le(22, 4)));
    const int bits = int(le(28, 2));
    // Depths above 8 have no palette to index, so no fault is reported for them.
    if (bits > 8)
        return {};
    // A colours-used field of zero means the full 2^bits palette.
    const quint32 colours = le(46, 4) != 0 ? le(46, 4) : 1u << bits;
    const int stride = (width * bits + 31) / 32 * 4;
    // The sum is computed in 64 bits, so a large claimed height cannot wrap round and pass the
    // check.
    if (offset + qint64(stride) * height > bmp.size())
        return QStringLiteral("rows cut off");
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            const uchar byte = uchar(bmp[int(offset) + y * stride + bit / 8]);
            // At 4 bits, x = 2 reads byte 1 of the row and shifts by 8 − 4 − 0 = 4, giving its
            // high nibble. The first offending pixel is reported in stored row order, where y = 0
            // is the first row in the file.
            const quint32 index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            if (index >= colours)
                return QStringLiteral("pixel %1,%2 indexes %3 of a palette of %4").arg(x).arg(y).arg(index).arg(colours);
        }
    return {};
}
