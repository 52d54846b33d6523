/*
 * PictureSource serves byte reads either straight from an in-memory array or from a file, where
 * reads of up to 16 KB are copied out of a cached 64 KB window; read() moves a position that
 * seek() sets. PictureRows chooses one of three ways to keep pixels when it is built, from the
 * turned size and the wanted bound: a full-size picture in the rows' own format, a 32-bit picture
 * to scale, or per-block colour sums. Each put() maps a stored row through the orientation into
 * that store, and finish() builds the result, moving the picture out of the object.
 */
#include "PictureRows.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <new>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace picturegate {

// ---------------------------------------------------------------- source

PictureSource::PictureSource(const QByteArray& bytes) : m_bytes(&bytes), m_size(bytes.size()) {}

PictureSource::PictureSource(QFile& file) : m_file(&file), m_size(file.size()) {}

bool PictureSource::readAt(qint64 offset, void* out, qint64 n)
{
    // Compared as n > m_size - offset so that a huge offset + n cannot overflow; with m_size 100,
    // readAt(90, out, 10) passes and readAt(90, out, 11) fails.
    if (offset < 0 || n < 0 || offset > m_size || n > m_size - offset)
        return false;
    if (m_bytes) {
        std::memcpy(out, m_bytes->constData() + offset, size_t(n));
        return true;
    }
    constexpr qint64 kWindow = 64 * 1024;
    // The window is refilled from offset itself, so forward runs of small reads hit it. Because n
    // <= m_size - offset was checked, the refilled window always holds at least n bytes.
    if (n <= kWindow / 4) {
        if (m_windowAt < 0 || offset < m_windowAt || offset + n > m_windowAt + m_window.size()) {
            m_window.resize(qsizetype(std::min(kWindow, m_size - offset)));
            if (!m_file->seek(offset) || m_file->read(m_window.data(), m_window.size()) != m_window.size()) {
                // Marked empty so that a half-filled buffer is never taken for the file's bytes.
                m_windowAt = -1;
                return false;
            }
            m_windowAt = offset;
        }
        std::memcpy(out, m_window.constData() + (offset - m_windowAt), size_t(n));
        return true;
    }
    // Larger reads go straight to the file and leave the window as it was.
    return m_file->seek(offset) && m_file->read(static_cast<char*>(out), n) == n;
}

bool PictureSource::read(void* out, qint64 n)
{
    // On failure the position stays put.
    if (!readAt(m_position, out, n))
        return false;
    m_position += n;
    return true;
}

QByteArray PictureSource::bytesAt(qint64 offset, qint64 n)
{
    if (offset < 0 || offset >= m_size)
        return {};
    // Clipped to the end: with a size of 100, bytesAt(90, 33) gives 10 bytes.
    n = std::min(n, m_size - offset);
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    return readAt(offset, bytes.data(), n) ? bytes : QByteArray();
}

QByteArray PictureSource::all()
{
    if (m_bytes)
        return *m_bytes;
    return bytesAt(0, m_size);
}

// ---------------------------------------------------------------- rows

namespace {

bool hasAlpha(QImage::Format format, const QList<QRgb>& colours)
{
    // Paletted formats have alpha only if some palette entry is not fully opaque; every other
    // format is asked through a 1×1 picture of it.
    if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono || format == QImage::Format_MonoLSB)
        return std::any_of(colours.begin(), colours.end(), [](QRgb c) { return qAlpha(c) != 255; });
    return QImage(1, 1, format).hasAlphaChannel();
}

// Every index a paletted picture's pixels can hold gets a colour: those
// past its palette black.
QList<QRgb> wholePalette(QList<QRgb> colours)
{
    // A 16-colour palette gains 240 black entries, so that index 200 still finds a colour.
    if (colours.size() < 256)
        colours.resize(256, qRgb(0, 0, 0));
    return colours;
}

// A full-size picture's memory (96 MB for a camera photo) is touched page by
// page as it is filled; in 2 MB pages that is some fifty faults instead of
// some twenty-five thousand, which in a virtual machine cost a quarter of a
// second. Only a hint: the system may decline.
void backWithLargePages(QImage& picture)
{
#if defined(MADV_HUGEPAGE)
    constexpr quintptr kLarge = quintptr(2) << 20;
    const auto start = reinterpret_cast<quintptr>(picture.bits());
    const quintptr end = start + quintptr(picture.sizeInBytes());
    // Rounded up to the first 2 MB boundary inside the picture, and only whole pages are advised.
    // A 5 MB picture starting 1 MB past a boundary gets 4 MB advised from its second megabyte.
    const quintptr first = (start + kLarge - 1) & ~(kLarge - 1);
    if (end > first + kLarge)
        ::madvise(reinterpret_cast<void*>(first), (end - first) & ~(kLarge - 1), MADV_HUGEPAGE);
#else
    Q_UNUSED(picture);
#endif
}

} // namespace

PictureRows::PictureRows(QSize stored, QImage::Format format, const QList<QRgb>& colours,
                         QImageIOHandler::Transformations turn, QSize within, Qt::AspectRatioMode mode)
    : m_stored(stored), m_format(format), m_colours(colours), m_turn(turn)
{
    if (format == QImage::Format_Indexed8)
        m_colours = wholePalette(colours);
    // A quarter turn swaps the sides: stored 4000×3000 becomes 3000×4000.
    m_turnedSize = (turn & QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
    m_alpha = hasAlpha(format, m_colours);
    const int width = m_turnedSize.width();
    const int height = m_turnedSize.height();
    if (width <= 0 || height <= 0) {
        m_failed = true;
        return;
    }
    // No bound, an empty bound, or a picture that already fits: m_block stays 0.
    if (!within.isValid() || within.isEmpty() || (width <= within.width() && height <= within.height())) {
        // The full size, in the rows' own format.
        m_target = m_turnedSize;
        m_picture = QImage(width, height, format);
        if (m_picture.isNull()) {
            m_failed = true;
            return;
        }
        if (format == QImage::Format_Indexed8)
            m_picture.setColorTable(m_colours);
        // Advised before fill(0) first touches the memory; the fill also leaves unreached pixels
        // at 0.
        backWithLargePages(m_picture);
        m_picture.fill(0);
        return;
    }
    // Turned 4000×3000 within 800×800 gives 800×600. expandedTo keeps a side from becoming 0:
    // 10000×1 into 100×100 gives 100×0, which becomes 100×1.
    m_target = mode == Qt::IgnoreAspectRatio ? within : m_turnedSize.scaled(within, Qt::KeepAspectRatio).expandedTo({1, 1});
    // Blocks of k × k pixels averaged into one while the picture is at least
    // twice the size wanted; the sums stay inside 32 bits.
    m_block = std::clamp(std::min(width / m_target.width(), height / m_target.height()), 1, 4096);
    const QImage::Format working = m_alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Less than twice the target on some side: pixels are kept at full size in a 32-bit format and
    // scaled smoothly in finish().
    if (m_block == 1) {
        m_picture = QImage(width, height, working);
        if (m_picture.isNull()) {
            m_failed = true;
            return;
        }
        m_picture.fill(0);
        return;
    }
    // Rounded up: 4003 columns in blocks of 5 make 801 blocks, the last only 3 wide.
    m_blocksWide = (width + m_block - 1) / m_block;
    m_blocksHigh = (height + m_block - 1) / m_block;
    try {
        m_sums.assign(size_t(m_blocksWide) * size_t(m_blocksHigh) * 4, 0);
        m_blockOfX.resize(size_t(width));
        m_blockOfY.resize(size_t(height));
    } catch (const std::bad_alloc&) {
        m_failed = true;
        return;
    }
    // These tables spare put() a division for every pixel.
    for (int x = 0; x < width; ++x)
        m_blockOfX[size_t(x)] = x / m_block;
    for (int y = 0; y < height; ++y)
        m_blockOfY[size_t(y)] = y / m_block;
}

QPoint PictureRows::turned(int x, int y) const
{
    // Mirror and flip act on stored coordinates before the quarter turn, which sends (x, y) to
    // (height - 1 - y, x): in a stored 4×3 picture, (0, 0) goes to (2, 0).
    if (m_turn & QImageIOHandler::TransformationMirror)
        x = m_stored.width() - 1 - x;
    if (m_turn & QImageIOHandler::TransformationFlip)
        y = m_stored.height() - 1 - y;
    if (m_turn & QImageIOHandler::TransformationRotate90)
        return {m_stored.height() - 1 - y, x};
    return {x, y};
}

void PictureRows::put(int y, const uchar* pixels, int x0, int dx, int count)
{
    if (m_failed || y < 0 || y >= m_stored.height())
        return;
    if (count < 0)
        count = m_stored.width();
    // Capped at the columns that fit: with a width of 10, x0 3 and dx 8, (10 - 3 + 7) / 8 = 1, so
    // only column 3 is taken.
    count = std::min(count, (m_stored.width() - x0 + dx - 1) / dx);
    if (count <= 0)
        return;
    if (m_block == 0) {
        // The full size, pixels copied as they are.
        const int bytes = m_picture.depth() / 8;
        uchar* bits = m_picture.bits();
        const qsizetype stride = m_picture.bytesPerLine();
        // An unturned, contiguous row is copied in one piece.
        if (m_turn == QImageIOHandler::TransformationNone && dx == 1) {
            std::memcpy(bits + y * stride + qsizetype(x0) * bytes, pixels, size_t(count) * size_t(bytes));
            return;
        }
        for (int i = 0; i < count; ++i) {
            const QPoint at = turned(x0 + i * dx, y);
            std::memcpy(bits + at.y() * stride + qsizetype(at.x()) * bytes, pixels + qsizetype(i) * bytes, size_t(bytes));
        }
        return;
    }
    // Reduced: the pixels as premultiplied colours first (opaque 32-bit ones
    // already are).
    QImage colours;
    const auto* px = reinterpret_cast<const QRgb*>(pixels);
    // Other formats are converted through a one-row picture over the caller's bytes; paletted ones
    // need m_colours for that.
    if (m_format != QImage::Format_RGB32 && m_format != QImage::Format_ARGB32_Premultiplied) {
        QImage row(pixels, count, 1, m_format);
        if (m_format == QImage::Format_Indexed8 || m_format == QImage::Format_Mono || m_format == QImage::Format_MonoLSB)
            row.setColorTable(m_colours);
        colours = row.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (colours.isNull())
            return;
        px = reinterpret_cast<const QRgb*>(colours.constScanLine(0));
    }
    if (m_block == 1) {
        uchar* bits = m_picture.bits();
        const qsizetype stride = m_picture.bytesPerLine();
        for (int i = 0; i < count; ++i) {
            const QPoint at = turned(x0 + i * dx, y);
            // Opaque output forces the top byte to 0xff, as RGB32 requires.
            reinterpret_cast<QRgb*>(bits + at.y() * stride)[at.x()] = m_alpha ? px[i] : (px[i] | 0xff000000u);
        }
        return;
    }
    const bool straight = m_turn == QImageIOHandler::TransformationNone;
    // Unturned, the block row depends only on y and is found once per row.
    const size_t rowBase = straight ? size_t(m_blockOfY[size_t(y)]) * size_t(m_blocksWide) : 0;
    for (int i = 0; i < count; ++i) {
        size_t block;
        if (straight) {
            block = rowBase + size_t(m_blockOfX[size_t(x0 + i * dx)]);
        } else {
            const QPoint at = turned(x0 + i * dx, y);
            block = size_t(m_blockOfY[size_t(at.y())]) * size_t(m_blocksWide) + size_t(m_blockOfX[size_t(at.x())]);
        }
        quint32* s = &m_sums[block * 4];
        const QRgb c = px[i];
        // Premultiplied sums: a 5×5 block of opaque white gives 25 × 255 = 6375 in each channel.
        s[0] += qRed(c);
        s[1] += qGreen(c);
        s[2] += qBlue(c);
        s[3] += qAlpha(c);
    }
}

QImage PictureRows::finish()
{
    if (m_failed)
        return {};
    if (m_block == 0)
        return std::move(m_picture);
    QImage reduced;
    if (m_block == 1) {
        reduced = std::move(m_picture);
    } else {
        reduced = QImage(m_blocksWide, m_blocksHigh, m_alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (reduced.isNull())
            return {};
        const int width = m_turnedSize.width();
        const int height = m_turnedSize.height();
        for (int by = 0; by < m_blocksHigh; ++by) {
            auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(by));
            // Edge blocks are divided by the pixels they really hold: 3002 rows in blocks of 5
            // leave 2 rows in the last block row.
            const quint32 rows = quint32(std::min(m_block, height - by * m_block));
            for (int bx = 0; bx < m_blocksWide; ++bx) {
                const quint32 count = rows * quint32(std::min(m_block, width - bx * m_block));
                const quint32* s = &m_sums[(size_t(by) * size_t(m_blocksWide) + size_t(bx)) * 4];
                // Rounded to nearest: a sum of 6376 over 25 gives (6376 + 12) / 25 = 255.
                const auto mean = [count](quint32 sum) { return int((quint64(sum) + count / 2) / count); };
                out[bx] = qRgba(mean(s[0]), mean(s[1]), mean(s[2]), m_alpha ? mean(s[3]) : 255);
            }
        }
        // Swapping with an empty vector releases the sums' memory.
        std::vector<quint32>().swap(m_sums);
    }
    // Blocks land near the target; 4000×3000 in blocks of 5 gives exactly 800×600, which is
    // returned as it is, while any other size is scaled smoothly to m_target.
    if (reduced.size() == m_target)
        return reduced;
    return reduced.scaled(m_target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace picturegate
