/*
 * Writes test pictures through libjpeg and libpng directly, and BMPs byte by byte. writeJpeg is
 * the single JPEG path: jpegOf, cmykJpegOf and jpegGradient each pass it a callback that fills one
 * reusable row buffer per scanline, so the gradient never holds a whole picture. pngOf streams
 * libpng's output into a QByteArray through pngWrite, and bmpOf builds headers, masks, palette and
 * padded rows with putLe. Any library error ends the process with qFatal instead of returning a
 * partial file. photoPicture makes a seeded, noisy source picture.
 */
#include "PictureWriters.h"

#include <QList>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// The manager comes first so that info->err, which points at it, can be cast back to the whole
// struct to reach jump.
struct JpegWriteErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Stands in for libjpeg's error_exit, which must not return: it jumps back to the setjmp in
// writeJpeg.
[[noreturn]] void jpegWriteFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegWriteErrors*>(info->err)->jump, 1);
}

} // namespace

namespace {

// A JPEG of width × height, 4:2:0 or 4:4:4, whose row y rowAt writes: RGB
// samples coded as YCbCr, or CMYK ones coded as they are or as YCCK.
template <typename Row>
QByteArray writeJpeg(int width, int height, bool progressive, bool subsampled, int quality, Row rowAt,
                     J_COLOR_SPACE given = JCS_RGB, J_COLOR_SPACE coded = JCS_UNKNOWN)
{
    jpeg_compress_struct info{};
    JpegWriteErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegWriteFail;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A nonzero return means jpegWriteFail jumped here; out may already hold a buffer from the
    // memory destination, so it is freed before the process stops.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(out);
        qFatal("cannot write a JPEG");
    }
    jpeg_create_compress(&info);
    // The memory destination allocates and grows out itself; out and size are final only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    // Only CMYK input has four components; every other given colour space is treated as three.
    info.input_components = given == JCS_CMYK ? 4 : 3;
    info.in_color_space = given;
    // jpeg_set_defaults picks the coded colour space from in_color_space, so it must follow that
    // assignment; jpeg_set_colorspace overrides it only when coded is given, for example CMYK in
    // and YCCK out.
    jpeg_set_defaults(&info);
    if (coded != JCS_UNKNOWN)
        jpeg_set_colorspace(&info, coded);
    jpeg_set_quality(&info, quality, TRUE);
    // Only the first component's factors change: 2 × 2 against 1 × 1 for the rest gives 4:2:0, and
    // 1 gives 4:4:4. CMYK callers always pass false here.
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = subsampled ? 2 : 1;
    // The progression script depends on the component count and colour space, so it is set only
    // after both are final.
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, and each row is consumed before rowAt is called
    // again, which is why callers can reuse one buffer.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rowAt(int(info.next_scanline));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    return bytes;
}

} // namespace

// RGB888 stores three bytes per pixel in R, G, B order, which matches JCS_RGB; the const_cast is
// needed only because JSAMPROW is non-const.
QByteArray jpegOf(const QImage& picture, bool progressive, bool subsampled, int quality)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    return writeJpeg(rgb.width(), rgb.height(), progressive, subsampled, quality,
                     [&rgb](int y) { return const_cast<uchar*>(rgb.constScanLine(y)); });
}

QByteArray cmykJpegOf(const QImage& picture, bool ycck, bool progressive)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    std::vector<uchar> row(size_t(rgb.width()) * 4);
    return writeJpeg(
        rgb.width(), rgb.height(), progressive, false, 95,
        [&](int y) {
            const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
            for (int x = 0; x < rgb.width(); ++x) {
                // Inverted: black's sample is the brightest channel, and each
                // colour's sample that channel's share of it.
                const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
                // The floor of 1 keeps black from dividing by zero: black gives 0, 0, 0, 1. For
                // r=100, g=50, b=0, k is 100 and the samples are 255, 128, 0, 100.
                const int k = std::max({r, g, b, 1});
                uchar* out = &row[size_t(x) * 4];
                out[0] = uchar((r * 255 + k / 2) / k);
                out[1] = uchar((g * 255 + k / 2) / k);
                out[2] = uchar((b * 255 + k / 2) / k);
                out[3] = uchar(k);
            }
            return row.data();
        },
        JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK);
}

QByteArray jpegGradient(int width, int height, bool progressive, JpegColours colours)
{
    const bool cmyk = colours == JpegColours::Cmyk;
    const size_t samples = cmyk ? 4 : 3;
    std::vector<uchar> row(size_t(width) * samples);
    return writeJpeg(
        width, height, progressive, colours == JpegColours::Sampled420, 80,
        [&](int y) {
            for (int x = 0; x < width; ++x) {
                uchar* out = &row[size_t(x) * samples];
                // qint64 keeps x * 255 from overflowing on very wide pictures; channel 2
                // alternates 40 and 200 in 64-pixel squares.
                out[0] = uchar(qint64(x) * 255 / width);
                out[1] = uchar(qint64(y) * 255 / height);
                out[2] = uchar((x / 64 + y / 64) % 2 ? 200 : 40);
                if (cmyk) // inverted: no black ink, the colours as they are
                    out[3] = 255;
            }
            return row.data();
        },
        cmyk ? JCS_CMYK : JCS_RGB, cmyk ? JCS_CMYK : JCS_UNKNOWN);
}

QByteArray withExifOrientation(const QByteArray& jpeg, int orientation)
{
    // The explicit length is needed because the literal holds zero bytes and would otherwise end
    // at the first one.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    // The orientation goes in as one byte, and the seven zero bytes after it complete the segment
    // body, which is 32 bytes in all.
    exif.append(char(orientation)).append(QByteArray(3, '\0')).append(QByteArray(4, '\0'));
    QByteArray segment("\xff\xe1");
    // The big-endian length counts its own two bytes but not the marker: 32 + 2 gives 0x00, 0x22.
    segment.append(char((exif.size() + 2) >> 8)).append(char((exif.size() + 2) & 0xff)).append(exif);
    // The segment goes right after the first two bytes, the start-of-image marker, ahead of every
    // segment the JPEG already had.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

namespace {

// libpng calls this for every piece of output; the io pointer is the QByteArray given to
// png_set_write_fn, so the pieces are appended in order.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void pngFlush(png_structp) {}

} // namespace

QByteArray pngOf(const QImage& picture, bool interlaced, int depth)
{
    QByteArray bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng long-jumps here on any error; the partial bytes are dropped and the process ends.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        qFatal("cannot write a PNG");
    }
    png_set_write_fn(png, &bytes, pngWrite, pngFlush);
    png_set_compression_level(png, 1);
    const QImage::Format format = picture.format();
    int colourType = PNG_COLOR_TYPE_RGB;
    int channels = 3;
    // Grayscale8 is written as grey and Indexed8 as a palette; anything else is RGBA when it has
    // alpha and RGB when it does not.
    if (format == QImage::Format_Grayscale8) {
        colourType = PNG_COLOR_TYPE_GRAY;
        channels = 1;
    } else if (format == QImage::Format_Indexed8) {
        colourType = PNG_COLOR_TYPE_PALETTE;
        channels = 1;
    } else if (picture.hasAlphaChannel()) {
        colourType = PNG_COLOR_TYPE_RGBA;
        channels = 4;
    }
    png_set_IHDR(png, info, png_uint_32(picture.width()), png_uint_32(picture.height()), depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    // Palette and alpha are filled in colour-table order, so the indices stored in the pixels stay
    // valid. tRNS is written only when the picture reports an alpha channel.
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        for (const QRgb c : picture.colorTable()) {
            palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
            alpha.push_back(png_byte(qAlpha(c)));
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (picture.hasAlphaChannel())
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
    }
    // The header and palette are written before packing and interlacing are set, since those
    // transforms act on rows only.
    png_write_info(png, info);
    // Each row buffer holds one byte per pixel, and libpng packs them into 1, 2 or 4 bits, so
    // every value must fit the depth.
    if (depth < 8)
        png_set_packing(png);
    // Adam7 needs seven passes; each pass is given every full row, and libpng picks out that
    // pass's pixels.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    // At 16 bits each byte is written twice, so 0xAB becomes 0xABAB, which is the 8-bit value
    // times 257.
    const int sampleBytes = depth == 16 ? 2 : 1;
    std::vector<png_byte> row(size_t(picture.width()) * channels * sampleBytes);
    // Grey and palette pictures are read as raw bytes of their own scanlines; only RGB and RGBA go
    // through ARGB32 so pixels can be read as QRgb.
    const QImage argb = colourType == PNG_COLOR_TYPE_RGB || colourType == PNG_COLOR_TYPE_RGBA
                            ? picture.convertToFormat(QImage::Format_ARGB32)
                            : picture;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < picture.height(); ++y) {
            png_byte* out = row.data();
            const uchar* line = argb.constScanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                int samples[4] = {};
                if (channels == 1) {
                    samples[0] = line[x];
                } else {
                    const QRgb c = reinterpret_cast<const QRgb*>(line)[x];
                    samples[0] = qRed(c);
                    samples[1] = qGreen(c);
                    samples[2] = qBlue(c);
                    samples[3] = qAlpha(c);
                }
                // With three channels, samples[3] (alpha) is never written out.
                for (int s = 0; s < channels; ++s)
                    for (int b = 0; b < sampleBytes; ++b)
                        *out++ = png_byte(samples[s]);
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

QImage photoPicture(int width, int height, QImage::Format format)
{
    // The picture is built as ARGB32 with alpha from 128 to 255 and only then converted, so an
    // opaque target format drops the alpha.
    QImage photo(width, height, QImage::Format_ARGB32);
    // The fixed seed makes the grain identical on every run.
    std::mt19937 grain(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(grain() % 48);
            // For width 100, x = 50 and n = 10, red is 50 * 200 / 100 + 10 = 110.
            row[x] = qRgba((qint64(x) * 200 / width + n) % 256, (qint64(y) * 220 / height + n) % 256,
                           (qint64(x + y) * 120 / (width + height) + n) % 256, 128 + (x + y) % 128);
        }
    }
    return photo.convertToFormat(format);
}

namespace {

// Writes the low size bytes of value, least significant first.
void putLe(QByteArray& bytes, quint32 value, int size)
{
    for (int k = 0; k < size; ++k)
        bytes.append(char(value >> (8 * k)));
}

} // namespace

QByteArray bmpOf(const QImage& picture, int bitsPerPixel, int headerSize, bool topDown, bool masked)
{
    const int width = picture.width();
    const int height = picture.height();
    const bool paletted = bitsPerPixel <= 8;
    const QList<QRgb> colours = paletted ? picture.colorTable() : QList<QRgb>();
    const int paletteEntries = paletted ? int(colours.size()) : 0;
    // OS/2 headers of 12 bytes use 3-byte B, G, R palette entries; larger headers add a fourth
    // zero byte.
    const int entrySize = headerSize == 12 ? 3 : 4;
    // With a 40-byte header, the masks follow it: three masks (12 bytes) at 16 bits, or four with
    // alpha (16 bytes) at 32 bits. A 108-byte header carries them inside, and a 12-byte header has
    // none.
    const int maskBytes = masked && headerSize == 40 ? (bitsPerPixel == 32 ? 16 : 12) : 0;
    // Rows are padded to 4 bytes: width 5 at 24 bits gives (120 + 31) / 32 * 4 = 16 bytes.
    const int stride = (width * bitsPerPixel + 31) / 32 * 4;
    const int offset = 14 + headerSize + maskBytes + paletteEntries * entrySize;
    QByteArray bytes("BM");
    putLe(bytes, quint32(offset + stride * height), 4);
    putLe(bytes, 0, 4);
    putLe(bytes, quint32(offset), 4);
    putLe(bytes, quint32(headerSize), 4);
    const quint32 masks[4] = {bitsPerPixel == 16 ? 0xf800u : 0x00ff0000u, bitsPerPixel == 16 ? 0x07e0u : 0x0000ff00u,
                              bitsPerPixel == 16 ? 0x001fu : 0x000000ffu, bitsPerPixel == 16 ? 0u : 0xff000000u};
    if (headerSize == 12) {
        putLe(bytes, quint32(width), 2);
        putLe(bytes, quint32(height), 2);
        putLe(bytes, 1, 2);
        putLe(bytes, quint32(bitsPerPixel), 2);
    } else {
        putLe(bytes, quint32(width), 4);
        // A negative height marks rows stored top down.
        putLe(bytes, quint32(topDown ? -height : height), 4);
        putLe(bytes, 1, 2);
        putLe(bytes, quint32(bitsPerPixel), 2);
        putLe(bytes, masked ? 3 : 0, 4);
        putLe(bytes, quint32(stride * height), 4);
        putLe(bytes, 2835, 4);
        putLe(bytes, 2835, 4);
        putLe(bytes, quint32(paletteEntries), 4);
        putLe(bytes, 0, 4);
        if (headerSize >= 108) {
            for (int i = 0; i < 4; ++i)
                putLe(bytes, masked ? masks[i] : 0, 4);
            putLe(bytes, 0x73524742, 4); // sRGB
            // Pads with zeros up to headerSize, whatever that is beyond the fields written above.
            bytes.resize(14 + headerSize, '\0'); // end points and gamma
        }
    }
    for (int i = 0; i < maskBytes / 4; ++i)
        putLe(bytes, masks[i], 4);
    for (const QRgb c : colours) {
        bytes.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
        if (entrySize == 4)
            bytes.append('\0');
    }
    const QImage argb = paletted ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    for (int r = 0; r < height; ++r) {
        // Bottom-up files store the picture's last row first.
        const int y = topDown ? r : height - 1 - r;
        QByteArray row(stride, '\0');
        auto* out = reinterpret_cast<uchar*>(row.data());
        for (int x = 0; x < width; ++x) {
            if (paletted) {
                const int index = argb.pixelIndex(x, y);
                const int bit = x * bitsPerPixel;
                // Pixels are packed from the high bit down: at 4 bits x = 0 shifts by 4 and x = 1
                // by 0; at 1 bit x = 3 shifts by 4.
                out[bit / 8] |= uchar(index << (8 - bitsPerPixel - bit % 8));
                continue;
            }
            const QRgb c = reinterpret_cast<const QRgb*>(argb.constScanLine(y))[x];
            if (bitsPerPixel == 16) {
                // Masked 16-bit pixels are 5-6-5 to match the masks, and unmasked ones are 5-5-5
                // with red at bit 10; pure red gives 0xF800 masked and 0x7C00 unmasked.
                const quint32 v = masked ? (quint32(qRed(c) >> 3) << 11 | quint32(qGreen(c) >> 2) << 5 | quint32(qBlue(c) >> 3))
                                         : (quint32(qRed(c) >> 3) << 10 | quint32(qGreen(c) >> 3) << 5 | quint32(qBlue(c) >> 3));
                out[2 * x] = uchar(v);
                out[2 * x + 1] = uchar(v >> 8);
            } else {
                // Stored as B, G, R, with alpha fourth at 32 bits.
                uchar* px = out + x * (bitsPerPixel / 8);
                px[0] = uchar(qBlue(c));
                px[1] = uchar(qGreen(c));
                px[2] = uchar(qRed(c));
                if (bitsPerPixel == 32)
                    px[3] = uchar(qAlpha(c));
            }
        }
        bytes.append(row);
    }
    return bytes;
}
