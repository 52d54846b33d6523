// The two halves of decoding a picture a row at a time, inside the gate:
// where the file's bytes come from (PictureSource: bytes held in memory, or
// a file read a piece at a time, never whole), and where the decoded rows
// go (PictureRows: a picture of the full size, turned as its orientation
// mark asks while the rows are placed, or one reduced on the way to the size
// it is used at, never holding the full size).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QList>
#include <QSize>

#include <vector>

class QFile;

namespace picturegate {

class PictureSource {
public:
    explicit PictureSource(const QByteArray& bytes);
    explicit PictureSource(QFile& file);

    qint64 size() const { return m_size; }
    // Exactly n bytes from offset into out; false when the source holds
    // fewer or reading fails.
    bool readAt(qint64 offset, void* out, qint64 n);
    // The next n bytes from the read position, which moves past them.
    bool read(void* out, qint64 n);
    void seek(qint64 offset) { m_position = offset; }
    // Up to n bytes from offset; fewer at the end.
    QByteArray bytesAt(qint64 offset, qint64 n);
    // The bytes in memory themselves, or the whole file read.
    QByteArray all();

private:
    const QByteArray* m_bytes = nullptr;
    QFile* m_file = nullptr;
    qint64 m_size = 0;
    qint64 m_position = 0;
    // Small reads from a file (a PNG's chunk headers, a GIF's sub-blocks)
    // go through a window of the file.
    QByteArray m_window;
    qint64 m_windowAt = -1;
};

class PictureRows {
public:
    // A picture stored as `stored` (before any turn), whose rows come as
    // pixels of `format` (an 8-bit colour index into `colours`, 8-bit grey,
    // RGB888, RGB32 or ARGB32; any format for whole rows into a reduced
    // picture). With `within` valid and the turned picture larger than it,
    // the picture comes out reduced to fit (or, with Qt::IgnoreAspectRatio,
    // to exactly that size): whole blocks of pixels averaged as they come,
    // then scaled smoothly the rest of the way.
    PictureRows(QSize stored, QImage::Format format, const QList<QRgb>& colours,
                QImageIOHandler::Transformations turn, QSize within,
                Qt::AspectRatioMode mode = Qt::KeepAspectRatio);

    // Whether the memory for the picture could not be had.
    bool isNull() const { return m_failed; }
    // count pixels of the stored picture's row y at x0, x0 + dx, ...; a
    // whole row when count is -1.
    void put(int y, const uchar* pixels, int x0 = 0, int dx = 1, int count = -1);
    // The picture. Pixels no row reached are 0 (black, or colour 0).
    QImage finish();

private:
    QPoint turned(int x, int y) const;

    QSize m_stored;
    QSize m_turnedSize;
    QSize m_target;
    QImage::Format m_format;
    QList<QRgb> m_colours;
    QImageIOHandler::Transformations m_turn;
    bool m_alpha = false;
    bool m_failed = false;
    int m_block = 0; // 0: the full size kept; 1: a picture to scale; 2 and up: blocks averaged
    QImage m_picture;
    std::vector<quint32> m_sums; // four a block: red, green, blue, alpha (premultiplied)
    std::vector<int> m_blockOfX;
    std::vector<int> m_blockOfY;
    int m_blocksWide = 0;
    int m_blocksHigh = 0;
};

} // namespace picturegate
