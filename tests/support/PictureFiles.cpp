#include "PictureFiles.h"

#include <QBuffer>
#include <QDataStream>
#include <QImageWriter>

// An opaque picture whose pixels all differ from their neighbours'.
QImage testPicture(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 13 + seed) % 256, (x + y + seed * 3) % 256));
    return picture;
}

bool samePixels(const QImage& a, const QImage& b)
{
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
    const int row = (picture.width() * 3 + 3) / 4 * 4;
    const int pixels = row * picture.height();
    const int offset = size - pixels;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(size) << quint32(0) << quint32(offset);
    out << quint32(40) << qint32(picture.width()) << qint32(picture.height()) << quint16(1) << quint16(24)
        << quint32(0) << quint32(pixels) << qint32(2835) << qint32(2835) << quint32(0) << quint32(0);
    bytes.append(QByteArray(offset - bytes.size(), '\0'));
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
    out << quint32(0x7fffffff) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(32) << quint32(0) << quint32(0) << qint32(0)
        << qint32(0) << quint32(0) << quint32(0);
    out.writeRawData("\xff\xff\xff\xff", 4);
    return bytes;
}

quint32 crc32(const QByteArray& data)
{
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
    c << width << height << quint8(8) << quint8(6) << quint8(0) << quint8(0) << quint8(0);
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    QDataStream out(&bytes, QIODevice::Append);
    out << quint32(13);
    out.writeRawData(chunk.constData(), chunk.size());
    out << crc32(chunk);
    return bytes;
}

// A picture of 256 greys whose every pixel differs from its neighbours'.
QImage greyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_Indexed8);
    for (int i = 0; i < 256; ++i)
        picture.setColor(i, qRgb(i, i, i));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, uint((x * 3 + y * 5) % 256));
    return picture;
}

// greyPicture as a GIF file, its codes written out uncompressed.
QByteArray gifOf(int width, int height)
{
    const QImage picture = greyPicture(width, height);
    QByteArray bytes("GIF89a");
    const auto word = [&bytes](int v) {
        bytes.append(char(v & 0xff));
        bytes.append(char(v >> 8));
    };
    word(width);
    word(height);
    bytes.append("\xf7\0\0", 3); // a table of 256 colours
    for (int i = 0; i < 256; ++i)
        bytes.append(QByteArray(3, char(i)));
    bytes.append('\x2c');
    word(0);
    word(0);
    word(width);
    word(height);
    bytes.append("\0\x08", 2); // no table of its own; 8-bit codes
    // Nine-bit codes: a clear code every 250 pixels keeps them nine bits.
    QByteArray codes;
    quint32 bits = 0;
    int count = 0;
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        for (count += 9; count >= 8; count -= 8, bits >>= 8)
            codes.append(char(bits & 0xff));
    };
    for (int i = 0; i < width * height; ++i) {
        if (i % 250 == 0)
            put(256);
        put(picture.pixelIndex(i % width, i / width));
    }
    put(257);
    if (count > 0)
        codes.append(char(bits & 0xff));
    for (int i = 0; i < codes.size(); i += 255) {
        const QByteArray block = codes.mid(i, 255);
        bytes.append(char(block.size()));
        bytes.append(block);
    }
    bytes.append("\0\x3b", 2);
    return bytes;
}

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

QByteArray runLengthBmp(qint32 width, qint32 height, const QByteArray& runs, int bitsPerPixel)
{
    const int colours = 1 << bitsPerPixel;
    const int offset = 14 + 40 + colours * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("BM", 2);
    out << quint32(offset + runs.size()) << quint32(0) << quint32(offset);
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
    out << quint32(54 + pixelBytes) << quint32(0) << quint32(54);
    out << quint32(40) << width << height << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835)
        << qint32(2835) << quint32(0) << quint32(0);
    bytes.append(QByteArray(pixelBytes, '\x7f'));
    return bytes;
}


QByteArray withSize(QByteArray jpeg, int width, int height)
{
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
    qFatal("no frame header");
}

QByteArray progressiveJpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(90);
    if (!writer.write(picture))
        qFatal("cannot write a progressive JPEG");
    return bytes;
}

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
