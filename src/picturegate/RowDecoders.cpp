#include "RowDecoders.h"
#include "PictureGate.h"
#include "WholePicture.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <vector>

#include <gif_lib.h>
#include <png.h>

namespace picturegate {

namespace {

quint32 be32(const uchar* p)
{
    return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
}

quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

void putLe32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int k = 0; k < 4; ++k)
        bytes[at + k] = char(value >> (8 * k));
}

bool withinLimit(qint64 width, qint64 height, qint64 maxPixels)
{
    return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels && width * height <= maxPixels;
}

// The refusal for a declared size: none, or too many pixels.
bool sizeTaken(qint64 width, qint64 height, qint64 maxPixels, Refusal* why)
{
    if (width <= 0 || height <= 0)
        return false;
    if (!withinLimit(width, height, maxPixels)) {
        if (why)
            *why = Refusal::TooManyPixels;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- PNG

// libpng leaves its calls by longjmp, through its own frames and those of
// these callbacks, none of which holds anything with a destructor.
[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngQuiet(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, size_t length)
{
    if (!static_cast<PictureSource*>(png_get_io_ptr(png))->read(data, qint64(length)))
        png_error(png, "the file ends early");
}

struct PngShape {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    QImage::Format format = QImage::Format_Invalid;
    QList<QRgb> colours;
    size_t rowBytes = 0;
};

// Reads the chunks up to the image data and sets the rows libpng gives:
// palette indices a byte each, 8-bit grey, or 32-bit colours (with alpha
// for a picture with an alpha channel or a transparent colour); 16-bit
// samples cut to their high byte.
bool pngStart(png_structp png, png_infop info, qint64 maxPixels, PngShape& shape)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // What adds nothing to the pixels is skipped unread, compressed text and
    // colour profiles too.
    static const png_byte skipped[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0"
                                      "sPLT\0sRGB\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped, int(sizeof skipped / 5));
    const auto limit = png_uint_32(std::min<qint64>(maxPixels, 0x7fffffff));
    png_set_user_limits(png, limit, limit);
    png_read_info(png, info);
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &shape.width, &shape.height, &depth, &colourType, &interlace, nullptr, nullptr);
    shape.interlaced = interlace != PNG_INTERLACE_NONE;
    const bool keyed = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        png_colorp palette = nullptr;
        int entries = 0;
        png_get_PLTE(png, info, &palette, &entries);
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (keyed)
            png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        for (int i = 0; i < entries; ++i)
            shape.colours.append(qRgba(palette[i].red, palette[i].green, palette[i].blue, i < alphas ? alpha[i] : 255));
        shape.format = QImage::Format_Indexed8;
    } else if (colourType == PNG_COLOR_TYPE_GRAY && !keyed) {
        if (depth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        png_set_strip_16(png);
        shape.format = QImage::Format_Grayscale8;
    } else {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) || keyed;
        // Samples in the order of a QRgb in memory.
        if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            png_set_bgr(png);
            if (!alpha)
                png_set_filler(png, 0xff, PNG_FILLER_AFTER);
        } else {
            if (alpha)
                png_set_swap_alpha(png);
            else
                png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
        }
        shape.format = alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
    png_read_update_info(png, info);
    shape.rowBytes = png_get_rowbytes(png, info);
    return true;
}

// Every row into rows: those of each of the seven passes of an interlaced
// picture placed where they belong. False when the data runs out or breaks
// first.
bool pngReadRows(png_structp png, const PngShape& shape, uchar* row, PictureRows& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int width = int(shape.width);
    const int height = int(shape.height);
    if (!shape.interlaced) {
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row, nullptr);
            rows.put(y, row);
        }
        return true;
    }
    for (int pass = 0; pass < 7; ++pass) {
        const int columns = int(PNG_PASS_COLS(png_uint_32(width), pass));
        const int passRows = int(PNG_PASS_ROWS(png_uint_32(height), pass));
        if (columns == 0 || passRows == 0)
            continue;
        for (int r = 0; r < passRows; ++r) {
            png_read_row(png, row, nullptr);
            rows.put(int(PNG_ROW_FROM_PASS_ROW(png_uint_32(r), pass)), row, int(PNG_PASS_START_COL(pass)),
                     1 << PNG_PASS_COL_SHIFT(pass), columns);
        }
    }
    return true;
}

// The chunks lie inside the file up to its end chunk, and the compressed
// data is not too short to code `rows` rows of rowBytes each at deflate's
// densest (some 1032 bytes out of one).
bool pngChunksWhole(PictureSource& source, qint64 rows, qint64 rowBytes)
{
    qint64 data = 0;
    for (qint64 pos = 8;;) {
        uchar head[8];
        if (!source.readAt(pos, head, 8))
            return false;
        const qint64 length = be32(head);
        if (length > 0x7fffffff || pos + 12 + length > source.size())
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        if (std::memcmp(head + 4, "IDAT", 4) == 0)
            data += length;
        pos += 12 + length;
    }
    // Rows counted by dividing what the data could code: the bytes a lying
    // header claims (2^31 - 1 square) do not fit in 64 bits.
    return rows <= (data * 1032 + 64) / rowBytes;
}

} // namespace

QImage pngRows(PictureSource& source, QSize within, qint64 maxPixels, Refusal* why)
{
    const QByteArray head = source.bytesAt(0, 33);
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    if (head.size() < 33 || !head.startsWith("\x89PNG\r\n\x1a\n") || be32(p + 8) != 13 ||
        std::memcmp(p + 12, "IHDR", 4) != 0)
        return {};
    const qint64 width = be32(p + 16);
    const qint64 height = be32(p + 20);
    static const int samples[7] = {1, 0, 3, 1, 2, 0, 4};
    const int colourType = p[25];
    if (colourType > 6 || samples[colourType] == 0 || width == 0 || height == 0)
        return {};
    // A file that could not hold its picture is no picture, whatever size
    // it claims; one that could and is too large is said to be.
    if (!pngChunksWhole(source, height, 1 + (width * samples[colourType] * p[24] + 7) / 8) ||
        !sizeTaken(width, height, maxPixels, why))
        return {};

    source.seek(0);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngQuiet);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    QImage picture;
    PngShape shape;
    if (info) {
        png_set_read_fn(png, &source, pngRead);
        if (pngStart(png, info, maxPixels, shape) && qint64(shape.width) == width && qint64(shape.height) == height) {
            PictureRows rows(QSize(int(width), int(height)), shape.format, shape.colours,
                             QImageIOHandler::TransformationNone, within);
            std::vector<uchar> row(shape.rowBytes);
            if (!rows.isNull() && pngReadRows(png, shape, row.data(), rows))
                picture = rows.finish();
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return picture;
}

// ---------------------------------------------------------------- GIF

namespace {

int gifRead(GifFileType* gif, GifByteType* out, int n)
{
    return static_cast<PictureSource*>(gif->UserData)->read(out, n) ? n : 0;
}

// The first picture of an opened GIF, which must cover its screen.
QImage gifFirstPicture(GifFileType* gif, QSize within, qint64 maxPixels, Refusal* why)
{
    const int width = gif->SWidth;
    const int height = gif->SHeight;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return {};
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return {};
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return {};
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) // the trailer before any picture
            return {};
        break;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return {};
    const GifImageDesc& frame = gif->Image;
    // It covers the logical screen: nothing of the picture is left to
    // whatever a reader fills in.
    if (frame.Left != 0 || frame.Top != 0 || frame.Width < width || frame.Height < height)
        return {};
    if (!sizeTaken(frame.Width, frame.Height, maxPixels, why))
        return {};
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    QList<QRgb> colours;
    if (map)
        for (int i = 0; i < map->ColorCount; ++i)
            colours.append(qRgb(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
    if (transparent >= 0 && transparent < colours.size())
        colours[transparent] &= 0x00ffffffu; // its colour kept, as Qt's reader keeps it
    PictureRows rows(QSize(width, height), QImage::Format_Indexed8, colours, QImageIOHandler::TransformationNone,
                     within);
    if (rows.isNull())
        return {};
    std::vector<GifPixelType> line(size_t(frame.Width));
    if (!frame.Interlace) {
        for (int y = 0; y < height; ++y) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return {};
            rows.put(y, line.data(), 0, 1, width);
        }
    } else {
        static const int start[4] = {0, 4, 2, 1};
        static const int step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = start[pass]; y < frame.Height; y += step[pass]) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                    return {};
                rows.put(y, line.data(), 0, 1, width);
            }
        }
    }
    return rows.finish();
}

// An LZW code of a GIF is at most 12 bits and stands for at most 4096
// pixels (a string one pixel longer than one coded before it, in a table of
// 4096 codes): a byte of coded data codes at most 4096 × 8 / 12 pixels.
constexpr qint64 kGifPixelsPerByte = 2731;

// Whether a GIF could hold the picture it claims: its first picture lies in
// the file, after the extensions before it, and covers the screen, and its
// coded data, as far as the file holds it, is not too short to code every
// pixel that picture's descriptor claims even at LZW's densest.
bool gifCouldHold(PictureSource& source, const uchar* head)
{
    const qint64 screenWidth = le16(head + 6);
    const qint64 screenHeight = le16(head + 8);
    const auto colourTable = [](uchar flags) { return (flags & 0x80) ? qint64(3) << ((flags & 7) + 1) : 0; };
    // A run of sub-blocks from pos: each a length byte and that many bytes,
    // up to an empty one. Gives where the next one would start, and the
    // bytes of them the file holds (counted only until `enough`).
    const auto subBlocks = [&source](qint64& pos, qint64 enough) {
        qint64 held = 0;
        for (;;) {
            uchar length = 0;
            if (!source.readAt(pos, &length, 1))
                return std::optional<qint64>();
            ++pos;
            if (length == 0)
                return std::optional<qint64>(held);
            held += std::min<qint64>(length, source.size() - pos);
            pos += length;
            if (held >= enough)
                return std::optional<qint64>(held);
        }
    };
    qint64 pos = 13 + colourTable(head[10]);
    for (;;) {
        uchar introducer[2];
        if (!source.readAt(pos, introducer, 1))
            return false;
        if (introducer[0] == 0x2c) // the picture
            break;
        if (introducer[0] != 0x21 || !source.readAt(pos + 1, introducer + 1, 1)) // the trailer, or no GIF
            return false;
        pos += 2;
        if (!subBlocks(pos, qint64(1) << 62))
            return false;
    }
    uchar descriptor[10];
    if (!source.readAt(pos, descriptor, 10))
        return false;
    const qint64 width = le16(descriptor + 5);
    const qint64 height = le16(descriptor + 7);
    if (le16(descriptor + 1) != 0 || le16(descriptor + 3) != 0 || width < screenWidth || height < screenHeight)
        return false;
    pos += 10 + colourTable(descriptor[9]) + 1; // and the LZW code size
    const qint64 needed = (width * height + kGifPixelsPerByte - 1) / kGifPixelsPerByte;
    const std::optional<qint64> held = subBlocks(pos, needed);
    return held && *held >= needed;
}

} // namespace

QImage gifRows(PictureSource& source, QSize within, qint64 maxPixels, Refusal* why)
{
    const QByteArray head = source.bytesAt(0, 13);
    if (head.size() < 13 || !(head.startsWith("GIF87a") || head.startsWith("GIF89a")))
        return {};
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    // A file that could not hold its picture is no picture, whatever size
    // it claims; one that could and is too large is said to be.
    if (!gifCouldHold(source, p) || !sizeTaken(le16(p + 6), le16(p + 8), maxPixels, why))
        return {};
    source.seek(0);
    int error = 0;
    GifFileType* gif = DGifOpen(&source, gifRead, &error);
    if (!gif)
        return {};
    QImage picture = gifFirstPicture(gif, within, maxPixels, why);
    DGifCloseFile(gif, &error);
    return picture;
}

// ---------------------------------------------------------------- BMP

QImage bmpRows(PictureSource& source, QSize within, qint64 maxPixels, Refusal* why)
{
    const QByteArray start = source.bytesAt(0, 14 + 124 + 16);
    BmpLayout l;
    if (!bmpLayout(start, source.size(), l))
        return {};
    const bool masked = l.compression == 3 || l.compression == 6;
    if ((l.compression != 0 && !masked) || (masked && l.bitsPerPixel != 16 && l.bitsPerPixel != 32) ||
        l.width <= 0 || l.height <= 0)
        return {};
    // A file that could not hold its rows is no picture, whatever size it
    // claims; one that could and is too large is said to be.
    const qint64 stride = (l.width * l.bitsPerPixel + 31) / 32 * 4;
    if (l.height > (source.size() - l.rowsAt) / stride || !sizeTaken(l.width, l.height, maxPixels, why))
        return {};
    // Qt's reader takes the rows in bands: each band a BMP of its own, the
    // headers and palette of the file with the band's height, then its rows.
    const qint64 headerEnd = l.paletteAt + l.colours * l.colourSize;
    if (headerEnd > (1 << 16))
        return {};
    QByteArray header = source.bytesAt(0, headerEnd);
    if (header.size() != headerEnd)
        return {};
    putLe32(header, 10, quint32(headerEnd));
    const int width = int(l.width);
    const int height = int(l.height);
    const int bandRows = int(std::clamp<qint64>((1 << 20) / stride, 1, height));
    std::optional<PictureRows> rows;
    QImage::Format format = QImage::Format_Invalid;
    QList<QRgb> colours;
    QByteArray band;
    for (int i = 0; i < height; i += bandRows) {
        const int n = std::min(bandRows, height - i);
        band = header;
        band.resize(qsizetype(headerEnd + n * stride));
        putLe32(band, 2, quint32(band.size()));
        if (l.colourSize == 3) { // the OS/2 header: 16-bit sizes
            band[20] = char(n & 0xff);
            band[21] = char(n >> 8);
        } else {
            putLe32(band, 22, quint32(l.topDown ? -n : n));
            putLe32(band, 34, quint32(n * stride));
        }
        if (!source.readAt(l.rowsAt + qint64(i) * stride, band.data() + headerEnd, n * stride))
            return {};
        QBuffer buffer(&band);
        if (!buffer.open(QIODevice::ReadOnly))
            return {};
        QImageReader reader(&buffer, "bmp");
        reader.setDecideFormatFromContent(false);
        QImage piece;
        if (!reader.read(&piece) || piece.size() != QSize(width, n))
            return {};
        if (piece.format() == QImage::Format_Mono || piece.format() == QImage::Format_MonoLSB) {
            // An index past a short palette is black, here as in any
            // paletted picture (Qt's conversion would make it white).
            QList<QRgb> two = piece.colorTable();
            two.resize(2, qRgb(0, 0, 0));
            piece.setColorTable(two);
            piece = piece.convertToFormat(QImage::Format_Indexed8);
        }
        else if (piece.depth() != 8 && piece.depth() != 24 && piece.depth() != 32)
            piece = piece.convertToFormat(piece.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (!rows) {
            format = piece.format();
            colours = piece.colorTable();
            rows.emplace(QSize(width, height), format, colours, QImageIOHandler::TransformationNone, within);
            if (rows->isNull())
                return {};
        } else if (piece.format() != format || piece.colorTable() != colours) {
            return {};
        }
        // The file's rows run bottom up unless the picture is top down.
        const int y0 = l.topDown ? i : height - i - n;
        for (int j = 0; j < n; ++j)
            rows->put(y0 + j, piece.constScanLine(j));
    }
    return rows ? rows->finish() : QImage();
}

} // namespace picturegate
