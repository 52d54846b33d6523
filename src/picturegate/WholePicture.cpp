#include "WholePicture.h"
#include "PictureRows.h"

#include <QLibrary>
#include <QList>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <zlib.h>

namespace picturegate {

namespace {

quint32 le16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 le32(const uchar* p)
{
    return le16(p) | le16(p + 2) << 16;
}

quint32 be16(const uchar* p)
{
    return quint32(p[0]) << 8 | p[1];
}

quint32 be32(const uchar* p)
{
    return be16(p) << 16 | be16(p + 2);
}

const uchar* bytesOf(const QByteArray& bytes)
{
    return reinterpret_cast<const uchar*>(bytes.constData());
}

bool withinLimit(qint64 width, qint64 height, qint64 maxPixels)
{
    return width > 0 && height > 0 && width <= maxPixels && height <= maxPixels && width * height <= maxPixels;
}

// ---------------------------------------------------------------- BMP

constexpr qint64 kRunPixelsPerByte = 128;

bool readBmpLayout(const QByteArray& head, qint64 fileSize, BmpLayout& l)
{
    const uchar* p = bytesOf(head);
    const qint64 size = head.size();
    if (size < 26 || p[0] != 'B' || p[1] != 'M')
        return false;
    const qint64 pixelOffset = le32(p + 10);
    const qint64 headerSize = le32(p + 14);
    qint64 masks = 0;
    if (headerSize == 12) {
        l.width = le16(p + 18);
        l.height = le16(p + 20);
        l.bitsPerPixel = le16(p + 24);
        l.colourSize = 3;
        if (l.bitsPerPixel <= 8)
            l.colours = qint64(1) << l.bitsPerPixel;
    } else if (headerSize >= 40 && size >= 14 + 40) {
        l.width = qint32(le32(p + 18));
        const qint32 height = qint32(le32(p + 22));
        l.topDown = height < 0;
        l.height = std::abs(qint64(height));
        l.bitsPerPixel = le16(p + 28);
        l.compression = le32(p + 30);
        const qint64 used = le32(p + 46);
        if (l.bitsPerPixel <= 8)
            l.colours = used != 0 ? used : qint64(1) << l.bitsPerPixel;
        // A short header keeps its channel masks after itself.
        if (headerSize == 40 && l.compression == 3)
            masks = 12;
        else if (headerSize == 40 && l.compression == 6)
            masks = 16;
    } else {
        return false;
    }
    switch (l.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    if (l.colours > 256)
        return false;
    l.paletteAt = 14 + headerSize + masks;
    // The reader takes the rows from the stated offset, or from right after
    // the palette when that lies further on.
    l.rowsAt = std::max(pixelOffset, l.paletteAt + l.colours * l.colourSize);
    return l.rowsAt <= fileSize;
}

// Walks a run-length stream (8 or 4 bits a pixel) from pos; with out, also
// writes its pixels as colour indices (rows of bytesPerLine bytes, top row
// first; what the stream leaves out is not touched). True when the stream
// ends, by its end-of-picture mark or by finishing the last row, before the
// bytes do. Pixels placed beyond a row's end are dropped.
bool walkRuns(const uchar* p, qint64 pos, qint64 end, const BmpLayout& l, uchar* out, qint64 bytesPerLine)
{
    const bool fourBit = l.compression == 2;
    qint64 row = 0; // counted from the bottom
    qint64 x = 0;
    const auto put = [&](uchar index) {
        if (out && x < l.width)
            out[(l.height - 1 - row) * bytesPerLine + x] = index;
        ++x;
    };
    while (row < l.height) {
        if (pos + 2 > end)
            return false;
        const uchar count = p[pos];
        const uchar code = p[pos + 1];
        pos += 2;
        if (count != 0) {
            // A run of count pixels; at four bits a pixel the run alternates
            // the byte's two colours.
            for (int i = 0; i < count; ++i)
                put(fourBit ? ((i & 1) ? code & 0x0f : code >> 4) : code);
            continue;
        }
        if (code == 0) { // the end of the row
            ++row;
            x = 0;
        } else if (code == 1) { // the end of the picture
            return true;
        } else if (code == 2) { // a jump right and up
            if (pos + 2 > end)
                return false;
            x += p[pos];
            row += p[pos + 1];
            pos += 2;
        } else {
            // code pixels written out, padded to a whole 16-bit word.
            const qint64 bytes = fourBit ? (code + 1) / 2 : code;
            const qint64 next = pos + ((bytes + 1) & ~qint64(1));
            if (next > end)
                return false;
            for (int i = 0; i < code; ++i)
                put(fourBit ? ((i & 1) ? p[pos + i / 2] & 0x0f : p[pos + i / 2] >> 4) : p[pos + i]);
            pos = next;
        }
    }
    return true;
}

bool isRunLength(const BmpLayout& l)
{
    return (l.compression == 1 && l.bitsPerPixel == 8) || (l.compression == 2 && l.bitsPerPixel == 4);
}

// ---------------------------------------------------------------- JPEG

// libjpeg, loaded the first time a JPEG is checked rather than linked, so
// that a program start that reads no JPEG does not map it (Qt's own JPEG
// reader loads the same library when it first reads one). Null when it
// cannot be loaded: every JPEG is refused then.
struct JpegCalls {
    decltype(&jpeg_std_error) stdError;
    decltype(&jpeg_CreateDecompress) createDecompress;
    decltype(&jpeg_mem_src) memorySource;
    decltype(&jpeg_read_header) readHeader;
    decltype(&jpeg_start_decompress) startDecompress;
    decltype(&jpeg_read_scanlines) readScanlines;
    decltype(&jpeg_finish_decompress) finishDecompress;
    decltype(&jpeg_destroy_decompress) destroyDecompress;
};

const JpegCalls* jpegCalls()
{
    static const JpegCalls* calls = []() -> const JpegCalls* {
        // The library of the version whose header this is built with; it
        // stays loaded after the QLibrary goes.
        QLibrary library;
        library.setFileNameAndVersion(QStringLiteral("jpeg"), JPEG_LIB_VERSION);
        if (!library.load())
            return nullptr;
        static JpegCalls loaded;
        const auto take = [&library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library.resolve(name));
            return call != nullptr;
        };
        if (!take(loaded.stdError, "jpeg_std_error") || !take(loaded.createDecompress, "jpeg_CreateDecompress") ||
            !take(loaded.memorySource, "jpeg_mem_src") || !take(loaded.readHeader, "jpeg_read_header") ||
            !take(loaded.startDecompress, "jpeg_start_decompress") ||
            !take(loaded.readScanlines, "jpeg_read_scanlines") ||
            !take(loaded.finishDecompress, "jpeg_finish_decompress") ||
            !take(loaded.destroyDecompress, "jpeg_destroy_decompress"))
            return nullptr;
        return &loaded;
    }();
    return calls;
}

// The errors and warnings of a libjpeg run. A warning that the coded data
// ran out or went wrong before every block was decoded ends the run there, at the first bad scan of a progressive picture
// rather than after all of them; libjpeg would go on and pad the picture.
struct JpegErrors {
    jpeg_error_mgr manager; // first, so the library's pointer is this one's
    std::jmp_buf jump;
    bool outOfMemory = false; // the picture needs more than the run may take
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    const int code = info->err->msg_code;
    errors->outOfMemory = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_JPEG_EOF:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
    default:
        break; // an unknown colour transform, extra bytes between segments
    }
}

// One libjpeg run over a JPEG held in memory. Only plain data lives here:
// libjpeg leaves its calls by longjmp, which must not pass over anything
// with a destructor.
struct JpegRun {
    jpeg_decompress_struct info;
    JpegErrors errors;
};

// What libjpeg holds of a JPEG whose header (up to its first scan) it has
// read, laid out as it lays them out: for a picture coded in several scans
// (progressive, or a first scan without every component) the blocks of
// every component, each component's rounded up to whole units of its
// sampling factors, 128 bytes a block, whatever the scale decoded; for one
// in a single scan a row of blocks only, counted as none.
qint64 jpegCoefficientBytes(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    const auto roundUp = [](qint64 n, qint64 unit) { return unit > 0 ? (n + unit - 1) / unit * unit : n; };
    qint64 blocks = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& c = info.comp_info[i];
        blocks += roundUp(c.width_in_blocks, c.h_samp_factor) * roundUp(c.height_in_blocks, c.v_samp_factor);
    }
    return blocks * qint64(sizeof(JBLOCK));
}

// Reads the header and starts decompressing at 1/denominator of the size,
// into 8-bit grey (one component), RGB (three) or CMYK (four, a YCCK one
// turned into CMYK by libjpeg); a JPEG of other colours is not started.
// One whose coefficients libjpeg would hold (jpegCoefficientBytes) take
// more than coefficientBytes is not started either (outOfMemory set), and
// libjpeg's own memory for what it keeps of a picture is capped a little
// above coefficientBytes besides. The caller destroys the run, started or
// not.
bool jpegStart(const JpegCalls* jpeg, JpegRun& run, const QByteArray& bytes, int denominator,
               qint64 coefficientBytes)
{
    std::memset(&run.info, 0, sizeof run.info);
    run.info.err = jpeg->stdError(&run.errors.manager);
    run.errors.manager.error_exit = jpegFail;
    run.errors.manager.emit_message = jpegMessage;
    run.errors.outOfMemory = false;
    if (setjmp(run.errors.jump))
        return false;
    jpeg->createDecompress(&run.info, JPEG_LIB_VERSION, sizeof run.info);
    jpeg->memorySource(&run.info, bytesOf(bytes), static_cast<unsigned long>(bytes.size()));
    if (jpeg->readHeader(&run.info, TRUE) != JPEG_HEADER_OK)
        return false;
    if (run.info.num_components == 1)
        run.info.out_color_space = JCS_GRAYSCALE;
    else if (run.info.num_components == 3)
        run.info.out_color_space = JCS_RGB;
    else if (run.info.num_components == 4 &&
             (run.info.jpeg_color_space == JCS_CMYK || run.info.jpeg_color_space == JCS_YCCK))
        run.info.out_color_space = JCS_CMYK;
    else
        return false;
    if (jpegCoefficientBytes(run.info) > coefficientBytes) {
        run.errors.outOfMemory = true;
        return false;
    }
    run.info.mem->max_memory_to_use = long(std::min<qint64>(coefficientBytes + (16 << 20), LONG_MAX));
    run.info.scale_num = 1;
    run.info.scale_denom = unsigned(denominator);
    run.info.quantize_colors = FALSE;
    jpeg->startDecompress(&run.info);
    return true;
}

// A row of CMYK samples as colours. The samples are taken as Adobe's
// programs write them, inverted (255 is no ink), as Qt's own reader takes
// every CMYK JPEG: each colour is its sample times the black one's.
void cmykToRgb(const JSAMPLE* in, QRgb* out, JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
        const int k = in[3];
        out[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
    }
}

// Reads the rows of a started run into rows, one at a time (CMYK ones made
// colours first). False when libjpeg fails or the coded data runs out or
// goes wrong before every block was decoded.
bool jpegRowsInto(const JpegCalls* jpeg, JpegRun& run, PictureRows& rows)
{
    if (setjmp(run.errors.jump))
        return false;
    const auto common = reinterpret_cast<j_common_ptr>(&run.info);
    JSAMPARRAY scratch = (*run.info.mem->alloc_sarray)(common, JPOOL_IMAGE,
                                                        run.info.output_width * run.info.output_components, 1);
    const bool cmyk = run.info.out_color_space == JCS_CMYK;
    // libjpeg's rows are aligned for any sample type.
    QRgb* colours = cmyk ? reinterpret_cast<QRgb*>((*run.info.mem->alloc_sarray)(common, JPOOL_IMAGE,
                                                                                  run.info.output_width * 4, 1)[0])
                         : nullptr;
    while (run.info.output_scanline < run.info.output_height) {
        const int y = int(run.info.output_scanline);
        jpeg->readScanlines(&run.info, scratch, 1);
        if (cmyk) {
            cmykToRgb(scratch[0], colours, run.info.output_width);
            rows.put(y, reinterpret_cast<const uchar*>(colours));
        } else {
            rows.put(y, scratch[0]);
        }
    }
    jpeg->finishDecompress(&run.info);
    return true;
}

// ---------------------------------------------------------------- PNG

// The samples of a pixel of a PNG colour type (grey, RGB, palette, grey
// and alpha, RGBA); 0 for a type no reader takes.
int pngChannels(int colourType)
{
    switch (colourType) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// Walks a PNG's chunks after its signature up to IEND, handing each one's
// type and body to `chunk`; false when a chunk runs past the bytes, there
// is no IEND, or `chunk` refuses one.
template <typename Chunk>
bool forEachPngChunk(const uchar* p, qint64 size, Chunk chunk)
{
    for (qint64 pos = 8;;) {
        if (pos + 12 > size)
            return false;
        const qint64 length = be32(p + pos);
        if (length > 0x7fffffff || pos + 12 + length > size)
            return false;
        const uchar* type = p + pos + 4;
        if (std::memcmp(type, "IEND", 4) == 0)
            return true;
        if (!chunk(type, p + pos + 8, length))
            return false;
        pos += 12 + length;
    }
}

// Bytes of unfiltered rows, each with its filter byte, that a PNG of this
// header needs, interlaced in seven passes or not; 0 for a header no reader
// takes.
qint64 pngRowBytes(qint64 width, qint64 height, int depth, int colourType, bool interlaced)
{
    const int channels = pngChannels(colourType);
    if (channels == 0)
        return 0;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return 0;
    const qint64 bitsPerPixel = qint64(channels) * depth;
    const auto rows = [&](qint64 w, qint64 h) { return w > 0 && h > 0 ? h * (1 + (w * bitsPerPixel + 7) / 8) : 0; };
    if (!interlaced)
        return rows(width, height);
    static const int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
    static const int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
    qint64 total = 0;
    for (int i = 0; i < 7; ++i) {
        const qint64 w = (width - start[i][0] + step[i][0] - 1) / step[i][0];
        const qint64 h = (height - start[i][1] + step[i][1] - 1) / step[i][1];
        total += rows(w, h);
    }
    return total;
}

// Whether the zlib stream cut into parts inflates to at least `needed` bytes.
// The output is counted and dropped.
bool inflatesTo(const QList<QByteArrayView>& parts, qint64 needed)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return false;
    std::vector<Bytef> out(64 * 1024);
    qint64 produced = 0;
    bool ended = false;
    for (const QByteArrayView part : parts) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        stream.avail_in = uInt(part.size());
        while (stream.avail_in > 0 && produced < needed && !ended) {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            const int rc = inflate(&stream, Z_NO_FLUSH);
            produced += qint64(out.size() - stream.avail_out);
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK)
                ended = true; // broken data, or none to go on with
        }
        if (produced >= needed || ended)
            break;
    }
    inflateEnd(&stream);
    return produced >= needed;
}

QSize pngWholeSizeAt(const uchar* p, qint64 size, qint64 maxPixels)
{
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 8 + 25 || std::memcmp(p, signature, 8) != 0)
        return {};
    if (be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return {};
    const qint64 width = be32(p + 16);
    const qint64 height = be32(p + 20);
    if (!withinLimit(width, height, maxPixels))
        return {};
    const qint64 needed = pngRowBytes(width, height, p[24], p[25], p[28] == 1);
    if (needed <= 0 || p[28] > 1)
        return {};
    QList<QByteArrayView> data;
    const bool whole = forEachPngChunk(p, size, [&](const uchar* type, const uchar* body, qint64 length) {
        if (std::memcmp(type, "IDAT", 4) == 0)
            data.append(QByteArrayView(body, length));
        return true;
    });
    if (!whole || data.isEmpty() || !inflatesTo(data, needed))
        return {};
    return QSize(int(width), int(height));
}

} // namespace

bool bmpLayout(const QByteArray& head, qint64 fileSize, BmpLayout& layout)
{
    return readBmpLayout(head, fileSize, layout);
}

Kind kindOf(const QByteArray& bytes)
{
    if (bytes.startsWith("BM"))
        return Kind::Bmp;
    if (bytes.startsWith("\xff\xd8\xff"))
        return Kind::Jpeg;
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return Kind::Gif;
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return Kind::Png;
    if (bytes.size() >= 6 && bytes[0] == 0 && bytes[1] == 0 && (bytes[2] == 1 || bytes[2] == 2) && bytes[3] == 0)
        return Kind::Icon;
    return Kind::Unknown;
}

QSize bmpWholeSize(const QByteArray& bytes, qint64 maxPixels)
{
    BmpLayout l;
    if (!readBmpLayout(bytes, bytes.size(), l) || !withinLimit(l.width, l.height, maxPixels))
        return {};
    const qint64 size = bytes.size();
    switch (l.compression) {
    case 0: // plain rows
    case 3: // plain rows with channel masks
    case 6: {
        if (l.compression != 0 && l.bitsPerPixel != 16 && l.bitsPerPixel != 32)
            return {};
        const qint64 stride = (l.width * l.bitsPerPixel + 31) / 32 * 4;
        if (l.height > (size - l.rowsAt) / stride)
            return {};
        break;
    }
    case 1:
    case 2:
        // Runs only go from the bottom row up. A run of 255 pixels in two
        // bytes is the densest coding; a stream claiming more pixels than
        // that leaves the rest to the background, and is refused rather than
        // made into a picture larger than the file could describe.
        if (!isRunLength(l) || l.topDown || l.width * l.height > kRunPixelsPerByte * (size - l.rowsAt) ||
            !walkRuns(bytesOf(bytes), l.rowsAt, size, l, nullptr, 0))
            return {};
        break;
    default:
        return {};
    }
    return QSize(int(l.width), int(l.height));
}

QImage runLengthBmp(const QByteArray& bytes)
{
    BmpLayout l;
    if (!readBmpLayout(bytes, bytes.size(), l) || !isRunLength(l) || l.topDown)
        return {};
    QImage picture(int(l.width), int(l.height), QImage::Format_Indexed8);
    if (picture.isNull())
        return {};
    picture.fill(0);
    const uchar* p = bytesOf(bytes);
    if (!walkRuns(p, l.rowsAt, bytes.size(), l, picture.bits(), picture.bytesPerLine()))
        return {};
    // Every index a byte can hold has a colour: those past the palette are
    // black.
    QList<QRgb> colours(256, qRgb(0, 0, 0));
    for (qint64 i = 0; i < l.colours; ++i) {
        const uchar* c = p + l.paletteAt + i * l.colourSize;
        colours[i] = qRgb(c[2], c[1], c[0]);
    }
    picture.setColorTable(colours);
    return picture;
}

QSize jpegFrameSize(const QByteArray& bytes, qint64 maxPixels, int* componentCount)
{
    const uchar* p = bytesOf(bytes);
    const qint64 size = bytes.size();
    if (size < 4 || p[0] != 0xff || p[1] != 0xd8)
        return {};
    qint64 pos = 2;
    qint64 width = 0;
    qint64 height = 0;
    QList<int> components; // the frame's, each taken off once a scan holds it
    qint64 coded = 0;      // bytes of coded scan data
    bool scanned = false;
    while (pos < size) {
        if (p[pos] != 0xff)
            return {};
        while (pos < size && p[pos] == 0xff) // fill bytes before a marker
            ++pos;
        if (pos >= size)
            return {};
        const uchar marker = p[pos++];
        if (marker == 0xd9) { // end of image
            if (!scanned || !components.isEmpty())
                return {};
            // Every block of the frame's fullest component takes at least
            // one bit of some scan: no more pixels than that can be coded.
            if (width * height > coded * 8 * 64)
                return {};
            return QSize(int(width), int(height));
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // markers that carry no segment
        if (pos + 2 > size)
            return {};
        const qint64 length = be16(p + pos);
        if (length < 2 || pos + length > size)
            return {};
        const uchar* segment = p + pos + 2;
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc) {
            // A frame: only Huffman-coded ones, baseline, extended or
            // progressive, and only one.
            if ((marker != 0xc0 && marker != 0xc1 && marker != 0xc2) || width != 0 || length < 8)
                return {};
            height = be16(segment + 1);
            width = be16(segment + 3);
            const int count = segment[5];
            if (count < 1 || length < 8 + 3 * count || !withinLimit(width, height, maxPixels))
                return {};
            for (int i = 0; i < count; ++i)
                components.append(segment[6 + 3 * i]);
            if (componentCount)
                *componentCount = count;
        }
        pos += length;
        if (marker != 0xda)
            continue;
        // A scan of the frame's components, then its coded data up to the
        // next marker. A 0xff in the data is followed by 0 or by a restart
        // marker.
        if (width == 0 || length < 3 || length < 3 + 2 * qint64(segment[0]))
            return {};
        for (int i = 0; i < segment[0]; ++i)
            components.removeAll(segment[1 + 2 * i]);
        scanned = true;
        const qint64 dataStart = pos;
        for (;;) {
            const auto* next = static_cast<const uchar*>(std::memchr(p + pos, 0xff, size_t(size - pos)));
            if (!next)
                return {};
            pos = next - p;
            if (pos + 1 >= size)
                return {};
            const uchar after = p[pos + 1];
            if (after == 0x00 || (after >= 0xd0 && after <= 0xd7))
                pos += 2;
            else if (after == 0xff)
                pos += 1;
            else
                break;
        }
        coded += pos - dataStart;
    }
    return {};
}

QImage jpegPicture(const QByteArray& bytes, QSize size, int denominator, qint64 coefficientBytes,
                   QImageIOHandler::Transformations turn, QSize within, bool* tooMuchMemory)
{
    const JpegCalls* jpeg = jpegCalls();
    if (!jpeg || !size.isValid())
        return {};
    JpegRun run;
    QImage picture;
    if (jpegStart(jpeg, run, bytes, denominator, coefficientBytes) &&
        int(run.info.image_width) == size.width() && int(run.info.image_height) == size.height()) {
        const QImage::Format format = run.info.output_components == 1   ? QImage::Format_Grayscale8
                                      : run.info.output_components == 3 ? QImage::Format_RGB888
                                                                        : QImage::Format_RGB32;
        PictureRows rows(QSize(int(run.info.output_width), int(run.info.output_height)), format, {}, turn, within);
        if (!rows.isNull() && jpegRowsInto(jpeg, run, rows))
            picture = rows.finish();
    }
    if (tooMuchMemory)
        *tooMuchMemory = run.errors.outOfMemory;
    jpeg->destroyDecompress(&run.info);
    return picture;
}

QSize iconWholeSize(const QByteArray& bytes, qint64 maxPixels)
{
    const uchar* p = bytesOf(bytes);
    const qint64 size = bytes.size();
    if (size < 6 + 16 || le16(p) != 0 || (le16(p + 2) != 1 && le16(p + 2) != 2) || le16(p + 4) == 0)
        return {};
    // The reader takes the first picture of the directory.
    const uchar* entry = p + 6;
    const qint64 length = le32(entry + 8);
    const qint64 offset = le32(entry + 12);
    if (offset < 6 + 16 || offset >= size || length > size - offset)
        return {};
    const uchar* data = p + offset;
    const qint64 available = size - offset;
    if (available >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngWholeSizeAt(data, std::min(length, available), maxPixels);
    // A bitmap: its header, palette, colour rows and mask rows; the entry's
    // size, 0 standing for its header's, at most 256 on a side.
    if (available < 40 || le32(data) != 40 || le32(data + 16) != 0)
        return {};
    const qint64 width = entry[0] != 0 ? entry[0] : qint64(qint32(le32(data + 4)));
    const qint64 height = entry[1] != 0 ? entry[1] : qint64(qint32(le32(data + 8))) / 2;
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !withinLimit(width, height, maxPixels))
        return {};
    const qint64 bits = le16(data + 14) != 0 ? le16(data + 14) : le16(entry + 6);
    qint64 colours = 0;
    switch (bits) {
    case 1:
    case 4:
    case 8:
        colours = le32(data + 32) != 0 ? le32(data + 32) : qint64(1) << bits;
        break;
    case 16:
    case 24:
    case 32:
        break;
    default:
        return {};
    }
    if (colours > 256)
        return {};
    const qint64 colourRows = (width * bits + 31) / 32 * 4 * height;
    const qint64 maskRows = (width + 31) / 32 * 4 * height;
    if (40 + colours * 4 + colourRows + maskRows > available)
        return {};
    return QSize(int(width), int(height));
}

} // namespace picturegate
