#include "WholePicture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace pixolet {

namespace {

quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const uchar* p)
{
    return le16(p) | le16(p + 2) << 16;
}

// A compressed BMP's run stream (8 or 4 bits a pixel): it must end, by its
// end-of-picture mark or by finishing the last row, before the bytes do.
// Pixels the stream skips are left at colour 0 by the reader.
bool runsAreWhole(const uchar* p, qint64 pos, qint64 end, qint64 height, bool fourBit)
{
    qint64 row = 0;
    while (row < height) {
        if (pos + 2 > end)
            return false;
        const uchar count = p[pos];
        const uchar code = p[pos + 1];
        pos += 2;
        if (count != 0)
            continue; // a run of count pixels of one colour
        if (code == 0) {
            ++row; // end of the row
        } else if (code == 1) {
            return true; // end of the picture
        } else if (code == 2) {
            if (pos + 2 > end)
                return false;
            row += p[pos + 1]; // a jump right and up
            pos += 2;
        } else {
            // code pixels written out, padded to a whole 16-bit word.
            const qint64 bytes = fourBit ? (code + 1) / 2 : code;
            pos += (bytes + 1) & ~qint64(1);
            if (pos > end)
                return false;
        }
    }
    return true;
}

bool subBlocksEnd(const uchar* p, qint64& pos, qint64 end)
{
    while (pos < end) {
        const qint64 length = p[pos++];
        if (length == 0)
            return true;
        pos += length;
    }
    return false;
}

} // namespace

bool bmpIsWhole(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 26 || p[0] != 'B' || p[1] != 'M')
        return false;
    const qint64 pixelOffset = le32(p + 10);
    const qint64 headerSize = le32(p + 14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 colours = 0;
    qint64 colourSize = 4;
    qint64 masks = 0;
    if (headerSize == 12) {
        width = le16(p + 18);
        height = le16(p + 20);
        bitsPerPixel = le16(p + 24);
        colourSize = 3;
        if (bitsPerPixel <= 8)
            colours = qint64(1) << bitsPerPixel;
    } else if (headerSize >= 40 && size >= 14 + 40) {
        width = qint32(le32(p + 18));
        height = qint32(le32(p + 22));
        bitsPerPixel = le16(p + 28);
        compression = le32(p + 30);
        const qint64 used = le32(p + 46);
        if (bitsPerPixel <= 8)
            colours = used != 0 ? used : qint64(1) << bitsPerPixel;
        // A short header keeps its channel masks after itself.
        if (headerSize == 40 && compression == 3)
            masks = 12;
        else if (headerSize == 40 && compression == 6)
            masks = 16;
    } else {
        return false;
    }
    height = std::abs(height);
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
        return false;
    // The reader takes the rows from the stated offset, or from right after
    // the palette when that lies further on.
    const qint64 pixels = std::max(pixelOffset, 14 + headerSize + masks + colours * colourSize);
    if (pixels > size)
        return false;
    switch (compression) {
    case 0: // plain rows
    case 3: // plain rows with channel masks
    case 6: {
        const qint64 stride = (width * bitsPerPixel + 31) / 32 * 4;
        return height <= (size - pixels) / stride;
    }
    case 1:
        return bitsPerPixel == 8 && runsAreWhole(p, pixels, size, height, false);
    case 2:
        return bitsPerPixel == 4 && runsAreWhole(p, pixels, size, height, true);
    default:
        return false;
    }
}

bool jpegIsWhole(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 4 || p[0] != 0xff || p[1] != 0xd8)
        return false;
    qint64 pos = 2;
    bool scanned = false;
    while (pos < size) {
        if (p[pos] != 0xff)
            return false;
        while (pos < size && p[pos] == 0xff) // fill bytes before a marker
            ++pos;
        if (pos >= size)
            return false;
        const uchar marker = p[pos++];
        if (marker == 0xd9)
            return scanned; // end of image
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // markers that carry no segment
        if (pos + 2 > size)
            return false;
        const qint64 length = qint64(p[pos]) << 8 | p[pos + 1];
        if (length < 2)
            return false;
        pos += length;
        if (pos > size)
            return false;
        if (marker != 0xda)
            continue;
        // A scan: coded data up to the next marker. A 0xff in the data is
        // followed by 0 or by a restart marker.
        scanned = true;
        for (;;) {
            const auto* next = static_cast<const uchar*>(memchr(p + pos, 0xff, size_t(size - pos)));
            if (!next)
                return false;
            pos = next - p;
            if (pos + 1 >= size)
                return false;
            const uchar after = p[pos + 1];
            if (after == 0x00 || (after >= 0xd0 && after <= 0xd7))
                pos += 2;
            else if (after == 0xff)
                pos += 1;
            else
                break;
        }
    }
    return false;
}

bool gifIsWhole(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    const qint64 size = bytes.size();
    if (size < 13 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")))
        return false;
    qint64 pos = 13;
    if (p[10] & 0x80) // the global colour table
        pos += 3 * (qint64(1) << ((p[10] & 7) + 1));
    while (pos < size) {
        const uchar block = p[pos++];
        if (block == 0x21) { // an extension: its label, then sub-blocks
            ++pos;
            if (!subBlocksEnd(p, pos, size))
                return false;
        } else if (block == 0x2c) { // the first picture
            if (pos + 9 > size)
                return false;
            const uchar flags = p[pos + 8];
            pos += 9;
            if (flags & 0x80) // its own colour table
                pos += 3 * (qint64(1) << ((flags & 7) + 1));
            ++pos; // the code size
            return subBlocksEnd(p, pos, size);
        } else {
            return false; // the trailer before any picture, or no GIF block
        }
    }
    return false;
}

} // namespace pixolet
