// The whole-picture gate. Whether a decoder handed out memory it never
// wrote shows only across runs whose fresh memory differs, so the cases are
// decoded in child processes of this program, twice, with glibc filling
// fresh and freed memory with two different bytes (and a freed buffer of
// each run's own pattern lying where a picture buffer will be taken): a
// picture the gate lets through must come out the same both times. The same
// children measure their peak resident memory.
#include "PictureFiles.h"
#include "PictureWriters.h"
#include "picturegate/PictureGate.h"

#include <QBuffer>
#include <QFile>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include <sys/resource.h>

namespace {

using picturegate::wholePicture;

struct Case {
    const char* name;
    QByteArray bytes;
    QSize size; // invalid: refused
};

QByteArray noise(int width, int height, const char* format)
{
    QImage picture(width, height, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, random() | 0xff000000u);
    return encoded(picture, format);
}

// An icon file whose one picture is the PNG png.
QByteArray iconOfPng(const QByteArray& png)
{
    QByteArray bytes("\0\0\x01\0\x01\0\0\0\0\0\x01\0\x20\0", 14);
    const quint32 size = quint32(png.size());
    for (const quint32 v : {size, quint32(22)})
        for (int k = 0; k < 4; ++k)
            bytes.append(char(v >> (8 * k)));
    return bytes + png;
}

// Where the coded data of a JPEG's first scan starts.
qsizetype firstScanData(const QByteArray& jpeg)
{
    const qsizetype sos = jpeg.indexOf("\xff\xda");
    return sos < 0 ? -1 : sos + 2 + ((uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]));
}

QByteArray cutInFirstScan(const QByteArray& jpeg)
{
    return jpeg.left(firstScanData(jpeg) + 40) + QByteArray("\xff\xd9", 2);
}

QByteArray markerInFirstScan(const QByteArray& jpeg)
{
    QByteArray bytes = jpeg;
    bytes.insert(firstScanData(jpeg) + 20, QByteArray("\xff\xd9", 2));
    return bytes;
}

// Hostile files of each kind, and whole ones beside them.
QList<Case> cases()
{
    const QImage colour = testPicture(120, 90, 5);
    const QByteArray progressive = progressiveJpeg(colour);
    const QByteArray baseline = encoded(colour, "JPEG");
    const QByteArray png = encoded(testPicture(64, 64).convertToFormat(QImage::Format_ARGB32), "PNG");
    QByteArray bigRle = runLengthBmp(5600, 5600, QByteArray("\xff\x07\0\0\0\x01", 6));
    bigRle.append(QByteArray(2000 - bigRle.size(), '\0'));
    QByteArray shortGif = gifOf(40, 30);
    shortGif[8] = shortGif[13 + 768 + 1 + 6] = char(60); // screen and picture: 60 rows, data for 30
    QByteArray wideScreen = gifOf(40, 30);
    wideScreen[6] = char(80); // the screen is 80 wide, the picture 40
    return {
        {"rle8 64x64 whose runs end at once", runLengthBmp(64, 64, QByteArray("\0\x01", 2)), QSize()},
        {"rle8 rows ended early, a jump, a run past the row",
         runLengthBmp(4, 3, QByteArray("\x02\x05\0\0\0\x02\x01\x01\x06\x09\0\0\0\x01", 14)), QSize(4, 3)},
        {"rle8 whose runs are cut off", runLengthBmpOf(64, 64).chopped(100), QSize()},
        {"rle8 claiming 5600x5600 in 2000 bytes", bigRle, QSize()},
        {"rle4 whole", runLengthBmp(6, 2, QByteArray("\x06\x12\0\0\0\x04\x34\x56\0\x01", 10), 4), QSize(6, 2)},
        {"bmp claiming 5600x5600 in 70 bytes", lyingBmp(5600, 5600, 16), QSize()},
        {"bmp of 58 bytes with no rows", lyingBmp(64, 64, 4), QSize()},
        {"bmp 24-bit whole", encoded(colour, "BMP"), QSize(120, 90)},
        {"progressive jpeg claiming 5600x5600 with 120x90 of data", withSize(progressive, 5600, 5600), QSize()},
        {"progressive jpeg claiming 1200x900 with 120x90 of data", withSize(progressive, 1200, 900), QSize()},
        {"progressive jpeg whole", progressive, QSize(120, 90)},
        {"progressive jpeg cut in its first scan, its end marker after", cutInFirstScan(progressive), QSize()},
        {"progressive jpeg with a marker inside its first scan", markerInFirstScan(progressive), QSize()},
        {"jpeg of 13 KB claiming 200x60000", withSize(noise(200, 30, "JPEG"), 200, 60000), QSize()},
        {"jpeg claiming twice its rows", withSize(baseline, 120, 180), QSize()},
        {"jpeg whole", baseline, QSize(120, 90)},
        {"png claiming 4000x4000 with 64x64 of data", pngWithHeader(png, 4000, 4000), QSize()},
        {"png claiming 100000x100000", hostilePng(100000, 100000), QSize()},
        {"png claiming 2^31-1 square with 64x64 of data", pngWithHeader(png, 0x7fffffff, 0x7fffffff), QSize()},
        {"png claiming 6000x4001", pngWithHeader(png, 6000, 4001), QSize()},
        {"png whole", png, QSize(64, 64)},
        {"gif with data for half its rows", shortGif, QSize()},
        {"gif whose screen is wider than its picture", wideScreen, QSize()},
        {"gif whole", gifOf(40, 30), QSize(40, 30)},
        {"icon whole", encoded(testPicture(32, 32), "ICO"), QSize(32, 32)},
        {"icon cut off", encoded(testPicture(32, 32), "ICO").chopped(70), QSize()},
        {"cursor whole", QByteArray(encoded(testPicture(32, 32), "ICO")).replace(2, 1, "\x02"), QSize(32, 32)},
        {"icon holding a png", iconOfPng(png), QSize(64, 64)},
        {"icon holding a png claiming 4000x4000", iconOfPng(pngWithHeader(png, 4000, 4000)), QSize()},
    };
}

// ---------------------------------------------------------------- mutations

QList<QByteArray> seeds()
{
    const QImage colour = testPicture(40, 30, 9);
    return {
        encoded(colour, "BMP"),
        encoded(greyPicture(40, 30), "BMP"),
        runLengthBmpOf(40, 30),
        runLengthBmp(6, 2, QByteArray("\x06\x12\0\0\0\x04\x34\x56\0\x01", 10), 4),
        encoded(colour, "JPEG"),
        progressiveJpeg(colour),
        gifOf(40, 30),
        encoded(colour.convertToFormat(QImage::Format_ARGB32), "PNG"),
        encoded(testPicture(32, 32), "ICO"),
        iconOfPng(encoded(testPicture(16, 16, 2), "PNG")),
        png16(20, 15, 2, true),
        png16(20, 15, 6, false),
        bmpPastPalette(4, 2),
    };
}

constexpr int kMutationsPerSeed = 400;

// The mutation of seed number n, the same in every run.
QByteArray mutation(const QByteArray& seed, quint32 n)
{
    std::mt19937 random(0x7a1e5u + n);
    QByteArray bytes = seed;
    const auto position = [&]() -> qsizetype {
        if (bytes.isEmpty())
            return 0;
        // Half the changes fall in the headers.
        return random() % 2 ? random() % std::min<qsizetype>(bytes.size(), 96) : random() % bytes.size();
    };
    static const quint32 interesting[] = {0, 1, 2, 0x7f, 0x80, 0xff, 0x7fff, 0xffff, 5600, 60000, 0x7fffffff};
    const int changes = 1 + random() % 3;
    for (int i = 0; i < changes && !bytes.isEmpty(); ++i) {
        const qsizetype at = position();
        switch (random() % 6) {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 1:
            bytes[at] = char(random() % 2 ? random() : interesting[random() % std::size(interesting)]);
            break;
        case 2:
            bytes.truncate(at);
            break;
        case 3: { // a 16- or 32-bit field, either byte order
            const quint32 value = interesting[random() % std::size(interesting)];
            const int width = random() % 2 ? 2 : 4;
            const bool big = random() % 2;
            for (int k = 0; k < width && at + k < bytes.size(); ++k)
                bytes[at + k] = char(value >> (8 * (big ? width - 1 - k : k)));
            break;
        }
        case 4: { // a slice repeated
            const qsizetype length = random() % 64;
            bytes.insert(at, bytes.mid(at, length));
            break;
        }
        default: // a slice taken out
            bytes.remove(at, random() % 64);
            break;
        }
    }
    return bytes;
}

// ---------------------------------------------------------------- children

qint64 peakResidentBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

QByteArray fingerprint(const QImage& picture)
{
    if (picture.isNull())
        return "refused";
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < argb.height(); ++y)
        hash.addData(QByteArrayView(argb.constScanLine(y), argb.width() * 4));
    return QByteArray::number(picture.width()) + 'x' + QByteArray::number(picture.height()) + ' ' +
           hash.result().toHex();
}

// Leaves freed buffers of the run's own pattern where the next picture's
// buffers will be taken from.
void litter(uchar pattern)
{
    for (const size_t size : {size_t(4) << 10, size_t(32) << 10, size_t(256) << 10}) {
        void* block = std::malloc(size);
        if (block)
            std::memset(block, pattern, size);
        // Kept from being taken out as a store nobody reads.
        asm volatile("" : : "r"(block) : "memory");
        std::free(block);
    }
}

// The child: decodes the cases named ("cases" with an index, or
// "mutations"), prints a fingerprint a line, then its peak memory growth.
int child(const QStringList& args)
{
    const uchar pattern = uchar(args.last().toInt());
    const qint64 before = peakResidentBytes();
    QTextStream out(stdout);
    if (args.value(1) == u"cases") {
        const Case c = cases().value(args.value(2).toInt());
        litter(pattern);
        out << fingerprint(wholePicture(c.bytes)) << '\n';
    } else {
        const QList<QByteArray> all = seeds();
        for (int s = 0; s < all.size(); ++s) {
            for (int n = 0; n < kMutationsPerSeed; ++n) {
                litter(pattern);
                out << s << ' ' << n << ' ' << fingerprint(wholePicture(mutation(all[s], quint32(s * 100000 + n))))
                    << '\n';
            }
        }
    }
    out << "peak " << (peakResidentBytes() - before) << '\n';
    return 0;
}

struct ChildRun {
    QList<QByteArray> lines;
    qint64 peakGrowth = -1;
};

ChildRun runChild(const QStringList& args, int fill)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MALLOC_PERTURB_"), QString::number(fill));
    // Every buffer from the heap, where the fill and the litter lie, none
    // fresh from the system (which comes zeroed).
    env.insert(QStringLiteral("GLIBC_TUNABLES"),
               QStringLiteral("glibc.malloc.perturb=%1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456").arg(fill));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QStringLiteral("--child")} + args + QStringList{QString::number(fill)});
    ChildRun run;
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return run;
    }
    run.lines = process.readAllStandardOutput().split('\n');
    while (!run.lines.isEmpty() && run.lines.last().isEmpty())
        run.lines.removeLast();
    if (!run.lines.isEmpty() && run.lines.last().startsWith("peak ")) {
        run.peakGrowth = run.lines.last().mid(5).toLongLong();
        run.lines.removeLast();
    }
    return run;
}

constexpr qint64 kMaxGrowth = 100'000'000;

// What Qt's own reader makes of a file: turned upright by its orientation
// mark (or as stored), at its size or at `size`; the reference the gate's
// decoders are held to.
QImage qtReading(const QByteArray& bytes, bool upright, QSize size = QSize())
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(upright);
    if (size.isValid())
        reader.setScaledSize(size);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestPictureGate : public QObject {
    Q_OBJECT

private slots:
    // Each case is refused or taken whole at its declared size, the same
    // under two memory fills, and none grows the process by 100 MB.
    void hostileCases_data()
    {
        QTest::addColumn<int>("index");
        const QList<Case> all = cases();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << i;
    }
    void hostileCases()
    {
        QFETCH(int, index);
        const Case c = cases()[index];
        QVERIFY2(c.bytes.size() < 40'000, qPrintable(QString::number(c.bytes.size())));
        const QImage picture = wholePicture(c.bytes);
        QCOMPARE(picture.isNull() ? QSize() : picture.size(), c.size);
        const QStringList args{QStringLiteral("cases"), QString::number(index)};
        const ChildRun first = runChild(args, 0x5a);
        const ChildRun second = runChild(args, 0xa5);
        QCOMPARE(first.lines.size(), 1);
        QCOMPARE(first.lines, second.lines);
        QCOMPARE(first.lines.first(), fingerprint(picture));
        QVERIFY2(first.peakGrowth >= 0 && first.peakGrowth < kMaxGrowth, qPrintable(QString::number(first.peakGrowth)));
    }

    // What a run-length stream leaves out is colour 0; pixels past a row's
    // end are dropped.
    void runLengthGapsAreBackground()
    {
        // Bottom row: two pixels of 5, the row ended. A jump one right and
        // one up passes over the middle row; a run of six of 9 goes across
        // the top row of four, and the picture ends.
        const QImage picture = wholePicture(cases()[1].bytes);
        QCOMPARE(picture.format(), QImage::Format_Indexed8);
        const QList<QList<int>> expected = {{0, 9, 9, 9}, {0, 0, 0, 0}, {5, 5, 0, 0}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(picture.pixelIndex(x, y), expected[y][x]);
        QCOMPARE(picture.color(0), qRgb(0, 0, 0));
        QCOMPARE(picture.color(255), qRgb(255, 255, 255));
        const QImage four = wholePicture(cases()[4].bytes);
        // Bottom row: a run alternating 1 and 2; top row: four written out,
        // the last two left out.
        const QList<QList<int>> nibbles = {{3, 4, 5, 6, 0, 0}, {1, 2, 1, 2, 1, 2}};
        QCOMPARE(four.size(), QSize(6, 2));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x)
                QCOMPARE(four.pixelIndex(x, y), nibbles[y][x]);
    }

    // Some thousands of mutated BMP, JPEG, GIF, PNG and icon files: every
    // one taken comes out the same under both fills, none is larger than the
    // limit, and the run grows by less than 100 MB.
    void mutations()
    {
        const ChildRun first = runChild({QStringLiteral("mutations")}, 0x5a);
        const ChildRun second = runChild({QStringLiteral("mutations")}, 0xa5);
        QCOMPARE(first.lines.size(), int(seeds().size()) * kMutationsPerSeed);
        int taken = 0;
        for (int i = 0; i < first.lines.size(); ++i) {
            QVERIFY2(first.lines[i] == second.lines.value(i), first.lines[i] + " / " + second.lines.value(i));
            const QList<QByteArray> fields = first.lines[i].split(' ');
            if (fields.value(2) == "refused")
                continue;
            ++taken;
            const QList<QByteArray> size = fields.value(2).split('x');
            QVERIFY(size.value(0).toLongLong() * size.value(1).toLongLong() <= picturegate::kMaxPixels);
        }
        // The run means something: both kinds occur.
        QVERIFY2(taken > 100 && taken < first.lines.size() - 100, qPrintable(QString::number(taken)));
        QVERIFY2(first.peakGrowth >= 0 && first.peakGrowth < kMaxGrowth, qPrintable(QString::number(first.peakGrowth)));
    }

    void sizeLimit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        const QByteArray png = encoded(QImage(1, 1, QImage::Format_Mono), "PNG");
        // A one-bit picture of 6000 × 4000 takes a few kilobytes.
        QImage mono(6000, 4000, QImage::Format_Mono);
        mono.fill(1);
        QTest::newRow("6000x4000") << encoded(mono, "PNG") << true;
        QImage taller(6000, 4001, QImage::Format_Mono);
        taller.fill(1);
        QTest::newRow("6000x4001") << encoded(taller, "PNG") << false;
    }
    void sizeLimit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        QCOMPARE(!wholePicture(bytes).isNull(), taken);
    }

    // Pixels that index past a BMP's palette come out black, and the
    // picture written out again indexes only inside its own palette, as a
    // strict reader requires.
    void pastPalette_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("entries");
        QTest::newRow("8-bit, 2 colours") << 8 << 2;
        QTest::newRow("4-bit, 2 colours") << 4 << 2;
        QTest::newRow("1-bit, 1 colour") << 1 << 1;
    }
    void pastPalette()
    {
        QFETCH(int, bits);
        QFETCH(int, entries);
        const QByteArray bmp = bmpPastPalette(bits, entries);
        QVERIFY(!bmpIndexFault(bmp).isEmpty());
        const QImage picture = wholePicture(bmp);
        QCOMPARE(picture.size(), QSize(4, 2));
        // The bottom row comes first in the file: 0, the highest, one past
        // the palette, 0.
        const QRgb white = qRgb(255, 255, 255);
        const QRgb black = qRgb(0, 0, 0);
        QCOMPARE(picture.pixel(0, 1), white);
        QCOMPARE(picture.pixel(2, 1), black);
        QCOMPARE(picture.pixel(1, 1), black); // the highest index is past the palette too
        QCOMPARE(picture.pixel(1, 0), white);
        const QByteArray written = encoded(picture, "BMP");
        QCOMPARE(bmpIndexFault(written), QString());
        QVERIFY(samePixels(QImage::fromData(written, "BMP"), picture));
    }

    // A PNG of 16 bits a sample comes out at 8, its high bytes, whatever its
    // colours, filters and interlacing; a camera-sized one too, which Qt's
    // reader refuses over its allocation limit.
    void sixteenBitPng_data()
    {
        QTest::addColumn<int>("colourType");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("keyed");
        QTest::newRow("grey") << 0 << false << false;
        QTest::newRow("grey, interlaced") << 0 << true << false;
        QTest::newRow("grey, a transparent grey") << 0 << false << true;
        QTest::newRow("rgb") << 2 << false << false;
        QTest::newRow("rgb, interlaced") << 2 << true << false;
        QTest::newRow("rgb, a transparent colour") << 2 << true << true;
        QTest::newRow("grey and alpha") << 4 << false << false;
        QTest::newRow("rgba, interlaced") << 6 << true << false;
    }
    void sixteenBitPng()
    {
        QFETCH(int, colourType);
        QFETCH(bool, interlaced);
        QFETCH(bool, keyed);
        const int width = 13, height = 11;
        const int channels = colourType == 0 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2 : 4;
        const QPoint clear(3, 2); // the pixel whose colour is the transparent one
        QByteArray key;
        if (keyed)
            for (int c = 0; c < channels; ++c)
                key.append(char(png16Sample(clear.x(), clear.y(), c) >> 8)).append(char(png16Sample(clear.x(), clear.y(), c)));
        const QImage picture = wholePicture(png16(width, height, colourType, interlaced, key));
        QCOMPARE(picture.size(), QSize(width, height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto high = [&](int c) { return png16Sample(x, y, c) >> 8; };
                QRgb expected = 0;
                switch (colourType) {
                case 0: expected = qRgba(high(0), high(0), high(0), keyed && QPoint(x, y) == clear ? 0 : 255); break;
                case 2: expected = qRgba(high(0), high(1), high(2), keyed && QPoint(x, y) == clear ? 0 : 255); break;
                case 4: expected = qRgba(high(0), high(0), high(0), high(1)); break;
                default: expected = qRgba(high(0), high(1), high(2), high(3)); break;
                }
                QVERIFY2(picture.pixel(x, y) == expected,
                         qPrintable(QStringLiteral("%1,%2: %3 for %4").arg(x).arg(y).arg(picture.pixel(x, y), 8, 16).arg(expected, 8, 16)));
            }
        // Cut off, it is refused as any cut-off PNG is.
        const QByteArray whole = png16(width, height, colourType, interlaced, key);
        QVERIFY(wholePicture(whole.left(whole.size() - 30)).isNull());
    }
    void sixteenBitCameraPng()
    {
        QByteArray png;
        {
            QImage camera(6000, 4000, QImage::Format_RGBX64);
            camera.fill(QColor(30, 140, 220));
            png = encoded(camera, "PNG");
        }
        QCOMPARE(uchar(png[24]), uchar(16));
        const QImage picture = wholePicture(png);
        QCOMPARE(picture.size(), QSize(6000, 4000));
        QCOMPARE(picture.depth() <= 32, true);
        QCOMPARE(picture.pixel(5999, 3999), qRgb(30, 140, 220));
    }

    // Decoded for a use no larger than `within`: reduced, its aspect kept,
    // a JPEG at a reduced scale straight from libjpeg, and still refused
    // when cut off or lying.
    void reducedDecode()
    {
        QImage gradient(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                gradient.setPixel(x, y, qRgb(x * 255 / 799, y * 255 / 599, 90));
        const QSize within(100, 100);
        for (const QByteArray& jpeg : {encoded(gradient, "JPEG"), progressiveJpeg(gradient)}) {
            const QImage small = wholePicture(jpeg, picturegate::Orientation::AsStored, within);
            QCOMPARE(small.size(), QSize(100, 75));
            const QImage reference = picturegate::reducedPicture(wholePicture(jpeg), within);
            QCOMPARE(reference.size(), QSize(100, 75));
            for (const QPoint at : {QPoint(5, 5), QPoint(50, 37), QPoint(94, 70)}) {
                const QColor a = small.pixelColor(at), b = reference.pixelColor(at);
                QVERIFY2(std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
                             std::abs(a.blue() - b.blue()) < 12,
                         qPrintable(a.name() + u' ' + b.name()));
            }
        }
        const QList<Case> all = cases();
        for (const Case& c : all)
            if (!c.size.isValid())
                QVERIFY2(wholePicture(c.bytes, picturegate::Orientation::AsStored, QSize(20, 20)).isNull(), c.name);
        const QByteArray turned = withExifOrientation(encoded(testPicture(400, 300), "JPEG"), 6);
        QCOMPARE(wholePicture(turned, picturegate::Orientation::FollowMark, QSize(40, 40)).size(), QSize(30, 40));
        // A picture that fits comes back as it is.
        const QImage fits = testPicture(30, 20);
        QCOMPARE(picturegate::reducedPicture(fits, QSize(30, 20)), fits);
        QCOMPARE(picturegate::reducedPicture(fits, QSize(15, 20), Qt::IgnoreAspectRatio).size(), QSize(15, 20));
    }

    // A picture file is read as it holds, not in a buffer of the limit's
    // size: a small one is taken, one just over the limit is not.
    void filesReadAsTheyHold()
    {
        QTemporaryDir dir;
        const QString small = dir.filePath(QStringLiteral("small.bmp"));
        QVERIFY(testPicture(30, 20).save(small, "BMP"));
        QVERIFY(samePixels(picturegate::wholePictureFile(small), testPicture(30, 20)));
        const QString large = dir.filePath(QStringLiteral("large.bmp"));
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(encoded(testPicture(30, 20), "BMP")));
        QVERIFY(file.resize(picturegate::kMaxFileBytes + 1));
        file.close();
        QVERIFY(picturegate::wholePictureFile(large).isNull());
    }

    // The clipboard's raw bytes, in the order of preference; the picture Qt
    // keeps decoded is never taken.
    void offeredPictures()
    {
        const QImage colour = testPicture(20, 10, 3);
        QMimeData lying;
        lying.setData(QStringLiteral("image/bmp"), lyingBmp(5600, 5600, 16));
        QCOMPARE(picturegate::pictureFormatsOffered(&lying), QStringList{QStringLiteral("image/bmp")});
        QVERIFY(picturegate::wholePictureOffered(&lying).isNull());

        QMimeData both;
        both.setData(QStringLiteral("image/x-custom"), QByteArray("nothing"));
        both.setData(QStringLiteral("image/bmp"), lyingBmp(5600, 5600, 16));
        both.setData(QStringLiteral("image/png"), encoded(colour, "PNG"));
        QCOMPARE(picturegate::pictureFormatsOffered(&both),
                 (QStringList{QStringLiteral("image/png"), QStringLiteral("image/bmp"), QStringLiteral("image/x-custom")}));
        QVERIFY(samePixels(picturegate::wholePictureOffered(&both), colour));

        QMimeData fallBack;
        fallBack.setData(QStringLiteral("image/png"), encoded(colour, "PNG").left(50));
        fallBack.setData(QStringLiteral("image/bmp"), encoded(colour, "BMP"));
        QVERIFY(samePixels(picturegate::wholePictureOffered(&fallBack), colour));

        QMimeData decoded;
        decoded.setImageData(colour);
        decoded.setText(QStringLiteral("text"));
        QVERIFY(picturegate::pictureFormatsOffered(&decoded).isEmpty());
        QVERIFY(picturegate::wholePictureOffered(&decoded).isNull());
        QVERIFY(picturegate::wholePictureOffered(nullptr).isNull());
    }

    // A JPEG's orientation mark is followed only when asked; a file is read
    // as its bytes are.
    void orientationAndFiles()
    {
        const QByteArray turned = withExifOrientation(encoded(testPicture(40, 30), "JPEG"), 6);
        QCOMPARE(wholePicture(turned).size(), QSize(40, 30));
        QCOMPARE(wholePicture(turned, picturegate::Orientation::FollowMark).size(), QSize(30, 40));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("turned"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(turned) == turned.size());
        file.close();
        QCOMPARE(picturegate::wholePictureFile(path, picturegate::Orientation::FollowMark).size(), QSize(30, 40));
        QVERIFY(picturegate::wholePictureFile(dir.filePath(QStringLiteral("missing"))).isNull());
        QVERIFY(picturegate::wholePictureFile(QString()).isNull());
    }

    // PNG, BMP and GIF files of every kind decoded a row at a time: the
    // picture at full size has exactly the pixels of Qt's own decode of the
    // same file, and one reduced on the way has those of that decode
    // reduced to the same size, by blocks averaged (20 × 20) or scaled
    // alone (50 × 40).
    void rowDecoders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const int w = 61, h = 47;
        const QImage colour = testPicture(w, h, 3);
        QImage alpha = colour.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                alpha.setPixel(x, y, (alpha.pixel(x, y) & 0x00ffffff) | quint32((x * 4 + y) % 256) << 24);
        const auto grey = [&](int levels) {
            QImage picture(w, h, QImage::Format_Grayscale8);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    picture.scanLine(y)[x] = uchar((x + 3 * y) % levels);
            return picture;
        };
        const auto paletted = [&](int colours, bool transparent) {
            QImage picture(w, h, QImage::Format_Indexed8);
            QList<QRgb> table;
            for (int i = 0; i < colours; ++i)
                table.append(qRgba((i * 53) % 256, (i * 101) % 256, (i * 29) % 256, transparent ? (i * 37) % 256 : 255));
            picture.setColorTable(table);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    picture.scanLine(y)[x] = uchar((x * 5 + y * 3) % colours);
            return picture;
        };
        for (const bool interlaced : {false, true}) {
            const QString how = interlaced ? QStringLiteral(", interlaced") : QString();
            const auto row = [&](const char* name) -> QTestData& { return QTest::newRow(qPrintable(QLatin1String(name) + how)); };
            row("png grey 1-bit") << pngOf(grey(2), interlaced, 1);
            row("png grey 2-bit") << pngOf(grey(4), interlaced, 2);
            row("png grey 4-bit") << pngOf(grey(16), interlaced, 4);
            row("png grey 8-bit") << pngOf(grey(256), interlaced);
            row("png grey 16-bit") << pngOf(grey(256), interlaced, 16);
            row("png palette 1-bit") << pngOf(paletted(2, false), interlaced, 1);
            row("png palette 4-bit") << pngOf(paletted(16, false), interlaced, 4);
            row("png palette 8-bit, transparent") << pngOf(paletted(200, true), interlaced);
            row("png rgb 8-bit") << pngOf(colour, interlaced);
            row("png rgb 16-bit") << pngOf(colour, interlaced, 16);
            row("png rgba 8-bit") << pngOf(alpha, interlaced);
            row("png rgba 16-bit") << pngOf(alpha, interlaced, 16);
            row("gif") << gifOfIndexed(paletted(256, false), interlaced);
            row("gif, a transparent colour") << gifOfIndexed(paletted(256, false), interlaced, 7);
        }
        QTest::newRow("bmp 1-bit") << bmpOf(paletted(2, false), 1, 40, false);
        QTest::newRow("bmp 4-bit") << bmpOf(paletted(16, false), 4, 40, false);
        QTest::newRow("bmp 8-bit") << bmpOf(paletted(256, false), 8, 40, false);
        QTest::newRow("bmp 8-bit, top down") << bmpOf(paletted(256, false), 8, 40, true);
        QTest::newRow("bmp 8-bit, OS/2") << bmpOf(paletted(256, false), 8, 12, false);
        QTest::newRow("bmp 16-bit") << bmpOf(colour, 16, 40, false);
        QTest::newRow("bmp 16-bit, 5-6-5 masks") << bmpOf(colour, 16, 40, false, true);
        QTest::newRow("bmp 24-bit") << bmpOf(colour, 24, 40, false);
        QTest::newRow("bmp 24-bit, OS/2") << bmpOf(colour, 24, 12, false);
        QTest::newRow("bmp 32-bit") << bmpOf(colour, 32, 40, false);
        QTest::newRow("bmp 32-bit, masks with alpha (v4)") << bmpOf(alpha, 32, 108, false, true);
        QTest::newRow("bmp 32-bit, masks with alpha, top down") << bmpOf(alpha, 32, 108, true, true);
        // Several bands of rows.
        QTest::newRow("bmp 24-bit of 1.3 MB") << bmpOf(testPicture(700, 600, 2), 24, 40, false);
        QTest::newRow("bmp 24-bit of 1.3 MB, top down") << bmpOf(testPicture(700, 600, 2), 24, 40, true);
        QTest::newRow("bmp 8-bit of 1.3 MB") << bmpOf(paletted(256, false).scaled(1400, 960), 8, 40, false);
    }
    void rowDecoders()
    {
        QFETCH(QByteArray, bytes);
        const QImage reference = QImage::fromData(bytes).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!reference.isNull());
        const QImage whole = wholePicture(bytes);
        QCOMPARE(whole.size(), reference.size());
        QCOMPARE(whole.convertToFormat(QImage::Format_ARGB32), reference);
        for (const QSize within : {QSize(20, 20), QSize(50, 40)}) {
            const QImage reduced = wholePicture(bytes, picturegate::Orientation::AsStored, within);
            const QImage expected = picturegate::reducedPicture(reference, within);
            QCOMPARE(reduced.size(), expected.size());
            QCOMPARE(reduced.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        }
        // Cut off anywhere in its rows, it is refused.
        QVERIFY(wholePicture(bytes.left(bytes.size() * 2 / 3)).isNull());
        QVERIFY(wholePicture(bytes.left(bytes.size() * 2 / 3), picturegate::Orientation::AsStored, QSize(20, 20)).isNull());
    }

    // A JPEG turned by each orientation mark comes out upright, at full
    // size as Qt's reader turns it, and reduced (libjpeg's own decode at a
    // quarter of the size) close to that picture reduced.
    void jpegOrientation_data()
    {
        QTest::addColumn<int>("orientation");
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QString::number(o))) << o;
    }
    void jpegOrientation()
    {
        QFETCH(int, orientation);
        // A gradient, different along each side.
        QImage gradient(48, 32, QImage::Format_RGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                gradient.setPixel(x, y, qRgb(x * 5, y * 7, 40 + x + y));
        const QByteArray bytes = withExifOrientation(jpegOf(gradient, false, false, 95), orientation);
        const QImage reference = qtReading(bytes, true);
        QCOMPARE(reference.size(), orientation >= 5 ? QSize(32, 48) : QSize(48, 32));
        const QImage upright = wholePicture(bytes, picturegate::Orientation::FollowMark);
        QCOMPARE(upright.convertToFormat(QImage::Format_RGB32), reference);
        const QImage small = wholePicture(bytes, picturegate::Orientation::FollowMark, QSize(12, 12));
        const QImage expected = picturegate::reducedPicture(reference, QSize(12, 12));
        QCOMPARE(small.size(), expected.size());
        for (int y = 0; y < small.height(); ++y)
            for (int x = 0; x < small.width(); ++x) {
                const QColor a = small.pixelColor(x, y), b = expected.pixelColor(x, y);
                QVERIFY2(std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
                             std::abs(a.blue() - b.blue()) <= 8,
                         qPrintable(QStringLiteral("%1,%2: %3 %4").arg(x).arg(y).arg(a.name(), b.name())));
            }
    }

    // A file whose header claims a size its few bytes could never hold, up
    // to the largest the format allows, is no picture on every road: bytes
    // held whole (the image box), a file, and a file read for the logo
    // (reduced, its mark followed). Never too large, whatever it claims, in
    // any format.
    void lyingSizes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QImage small(4, 3, QImage::Format_RGB32);
        small.fill(qRgb(200, 30, 60));
        const QByteArray rgb = pngOf(small, false);
        const QByteArray rgba = pngOf(small.convertToFormat(QImage::Format_ARGB32), false);
        constexpr quint32 kLargest = 0x7fffffff;
        QTest::newRow("rgb, 2^31-1 square") << pngWithHeader(rgb, kLargest, kLargest);
        QTest::newRow("rgba, 2^31-1 square") << pngWithHeader(rgba, kLargest, kLargest);
        QTest::newRow("rgb, 65536x65536") << pngWithHeader(rgb, 65536, 65536);
        QTest::newRow("rgb, 1 x 2^31-1") << pngWithHeader(rgb, 1, kLargest);
        QTest::newRow("rgb, 2^31-1 x 1") << pngWithHeader(rgb, kLargest, 1);
        QTest::newRow("rgb, 100000x100000") << pngWithHeader(rgb, 100000, 100000);
        QTest::newRow("rgb, 2^31-1 square, no image data") << hostilePng(kLargest, kLargest);
        QTest::newRow("png claiming 6001x4000") << pngWithHeader(rgb, 6001, 4000);
        const QSize over(6001, 4000);
        QTest::newRow("gif of 35 bytes claiming 6001x4000") << lyingGif(over, over);
        QTest::newRow("gif of 35 bytes claiming 65535x65535") << lyingGif(QSize(65535, 65535), QSize(65535, 65535));
        QTest::newRow("gif whose picture claims 6001x4000 on a 4x3 screen") << lyingGif(QSize(4, 3), over);
        QTest::newRow("bmp claiming 6001x4000") << lyingBmp(6001, 4000, 3);
        QTest::newRow("jpeg claiming 6001x4000") << withSize(jpegOf(small, false, true), 6001, 4000);
        QTest::newRow("progressive jpeg 4:4:4 claiming 8000x6000") << withSize(jpegOf(small, true, false), 8000, 6000);
        QTest::newRow("progressive cmyk jpeg claiming 8000x6000") << withSize(cmykJpegOf(small, false, true), 8000, 6000);
    }
    void lyingSizes()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY2(bytes.size() < 1000, qPrintable(QString::number(bytes.size())));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lying.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        file.close();
        const auto follow = picturegate::Orientation::FollowMark;
        const QSize logo(1000, 1000);
        const struct {
            const char* road;
            std::function<QImage(picturegate::Refusal*)> read;
        } roads[] = {
            {"bytes", [&](picturegate::Refusal* why) { return wholePicture(bytes, follow, QSize(), why); }},
            {"bytes, reduced", [&](picturegate::Refusal* why) { return wholePicture(bytes, follow, logo, why); }},
            {"file", [&](picturegate::Refusal* why) { return picturegate::wholePictureFile(path, follow, QSize(), why); }},
            {"file, as the logo", [&](picturegate::Refusal* why) { return picturegate::wholePictureFile(path, follow, logo, why); }},
        };
        for (const auto& road : roads) {
            picturegate::Refusal why = picturegate::Refusal::None;
            QVERIFY2(road.read(&why).isNull(), road.road);
            QVERIFY2(why == picturegate::Refusal::NotAPicture, road.road);
        }
    }

    // A CMYK JPEG, stored inverted as Adobe's programs store it or coded as
    // YCCK, comes out with the colours Qt's own reader gives it: upright at
    // full size, and decoded at a reduced scale close to that picture
    // reduced.
    void cmykJpeg_data()
    {
        QTest::addColumn<bool>("ycck");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("orientation");
        QTest::newRow("cmyk") << false << false << 1;
        QTest::newRow("cmyk, turned (6)") << false << false << 6;
        QTest::newRow("cmyk, progressive, turned (3)") << false << true << 3;
        QTest::newRow("ycck") << true << false << 1;
        QTest::newRow("ycck, progressive, turned (8)") << true << true << 8;
    }
    void cmykJpeg()
    {
        QFETCH(bool, ycck);
        QFETCH(bool, progressive);
        QFETCH(int, orientation);
        QImage gradient(96, 64, QImage::Format_RGB32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x)
                gradient.setPixel(x, y, qRgb(x * 255 / 95, y * 255 / 63, 220 - x - y));
        QByteArray bytes = cmykJpegOf(gradient, ycck, progressive);
        QCOMPARE(uchar(bytes[bytes.indexOf(progressive ? "\xff\xc2" : "\xff\xc0") + 9]), uchar(4));
        if (orientation != 1)
            bytes = withExifOrientation(bytes, orientation);
        const QImage reference = qtReading(bytes, true);
        const QSize upright = orientation >= 5 ? QSize(64, 96) : QSize(96, 64);
        QCOMPARE(reference.size(), upright);
        const auto near = [](const QImage& a, const QImage& b, int tolerance) {
            int worst = 0;
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                      std::abs(qBlue(p) - qBlue(q))});
                }
            return worst <= tolerance ? QString() : QString::number(worst);
        };
        // Qt takes the colours as they were written, near enough: the
        // writer's own check.
        if (orientation == 1)
            QCOMPARE(near(reference, gradient, 12), QString());

        picturegate::Refusal why = picturegate::Refusal::NotAPicture;
        const QImage whole = wholePicture(bytes, picturegate::Orientation::FollowMark, QSize(), &why);
        QCOMPARE(why, picturegate::Refusal::None);
        QCOMPARE(whole.size(), upright);
        QCOMPARE(near(whole.convertToFormat(QImage::Format_RGB32), reference, 1), QString());

        // An eighth of the way to the logo's size: libjpeg's decode at a
        // quarter, reduced the rest of the way.
        const QSize within(24, 24);
        const QImage small = wholePicture(bytes, picturegate::Orientation::FollowMark, within, &why);
        QCOMPARE(why, picturegate::Refusal::None);
        const QImage expected = picturegate::reducedPicture(reference, within);
        QCOMPARE(small.size(), expected.size());
        QCOMPARE(near(small.convertToFormat(QImage::Format_RGB32), expected, 8), QString());

        // Cut off, it is refused as any cut-off JPEG is.
        QVERIFY(wholePicture(cutInFirstScan(bytes)).isNull());
        QVERIFY(wholePicture(bytes.left(bytes.size() * 2 / 3), picturegate::Orientation::FollowMark, within).isNull());
    }

    // A whole picture over the limit, or a file over its limit, is refused
    // as too large, with the limit in what a person is told.
    void tooLarge()
    {
        QImage taller(6000, 4001, QImage::Format_Mono);
        taller.fill(1);
        for (const char* format : {"PNG", "BMP"}) {
            picturegate::Refusal why = picturegate::Refusal::None;
            QVERIFY(wholePicture(encoded(taller, format), picturegate::Orientation::AsStored, QSize(), &why).isNull());
            QCOMPARE(why, picturegate::Refusal::TooManyPixels);
        }
        picturegate::Refusal why = picturegate::Refusal::None;
        QVERIFY(wholePicture(gifOf(6000, 4001), picturegate::Orientation::AsStored, QSize(), &why).isNull());
        QCOMPARE(why, picturegate::Refusal::TooManyPixels);
        const QString text = picturegate::refusalText(why);
        QVERIFY2(text.contains(QStringLiteral("بزرگتر از حد مجاز")) && text.contains(QStringLiteral("24 ميليون پيكسل")),
                 qPrintable(text));
        QVERIFY(picturegate::refusalText(picturegate::Refusal::NotAPicture).isEmpty());

        QTemporaryDir dir;
        const QString large = dir.filePath(QStringLiteral("large.png"));
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(encoded(testPicture(30, 20), "PNG")) > 0);
        QVERIFY(file.resize(picturegate::kMaxFileBytes + 1));
        file.close();
        QVERIFY(picturegate::wholePictureFile(large, picturegate::Orientation::AsStored, QSize(), &why).isNull());
        QCOMPARE(why, picturegate::Refusal::FileTooLarge);
        QVERIFY2(picturegate::refusalText(why).contains(QStringLiteral("193 مگابايت")),
                 qPrintable(picturegate::refusalText(why)));
    }

    // A JPEG over the pixel limit is taken at the largest of its reduced
    // scales within it, as libjpeg's own decode of that scale gives it, on
    // the image box's road and the logo's, whatever its coding up to
    // 8000 × 6000: sequential or progressive, 4:2:0, 4:4:4 or CMYK. One in
    // several scans, whose coefficients libjpeg holds whole whatever the
    // scale, is refused as too large once they would take more than the cap
    // (a CMYK one of 8192 × 6144), with the memory in what a person is told;
    // the same picture sequential is taken.
    void jpegOverTheLimit_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("colours");
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<QSize>("taken"); // invalid: refused
        const int sampled = int(JpegColours::Sampled420), full = int(JpegColours::Full444), cmyk = int(JpegColours::Cmyk);
        const QSize photo(8000, 6000), half(4000, 3000);
        QTest::newRow("8000x6000 4:2:0") << photo << sampled << false << half;
        QTest::newRow("8000x6000 4:2:0, progressive (144 MB)") << photo << sampled << true << half;
        QTest::newRow("8000x6000 4:4:4, progressive (288 MB)") << photo << full << true << half;
        QTest::newRow("8000x6000 cmyk, progressive (384 MB)") << photo << cmyk << true << half;
        QTest::newRow("8192x6144 cmyk, progressive (403 MB)") << QSize(8192, 6144) << cmyk << true << QSize();
        QTest::newRow("8192x6144 cmyk") << QSize(8192, 6144) << cmyk << false << QSize(4096, 3072);
    }
    void jpegOverTheLimit()
    {
        QFETCH(QSize, size);
        QFETCH(int, colours);
        QFETCH(bool, progressive);
        QFETCH(QSize, taken);
        const QByteArray photo = jpegGradient(size.width(), size.height(), progressive, JpegColours(colours));
        QCOMPARE(photo.indexOf(progressive ? "\xff\xc2" : "\xff\xc0") > 0, true);
        picturegate::Refusal why = picturegate::Refusal::NotAPicture;
        const QImage picture = wholePicture(photo, picturegate::Orientation::AsStored, QSize(), &why);
        picturegate::Refusal logoWhy = picturegate::Refusal::NotAPicture;
        const QImage logo = wholePicture(photo, picturegate::Orientation::FollowMark, QSize(1000, 1000), &logoWhy);
        if (!taken.isValid()) {
            QVERIFY(picture.isNull());
            QCOMPARE(why, picturegate::Refusal::TooMuchMemory);
            QVERIFY(logo.isNull());
            QCOMPARE(logoWhy, picturegate::Refusal::TooMuchMemory);
            const QString text = picturegate::refusalText(why);
            QVERIFY2(text.contains(QStringLiteral("بزرگتر از حد مجاز")) && text.contains(QStringLiteral("400 مگابايت")),
                     qPrintable(text));
            return;
        }
        QCOMPARE(why, picturegate::Refusal::None);
        QCOMPARE(picture.size(), taken);
        QCOMPARE(logoWhy, picturegate::Refusal::None);
        QCOMPARE(logo.size(), taken.scaled(QSize(1000, 1000), Qt::KeepAspectRatio));
        // libjpeg's own decode at half the size, through Qt's reader.
        const QImage reference = qtReading(photo, false, taken);
        QCOMPARE(reference.size(), taken);
        const QImage mine = picture.convertToFormat(QImage::Format_RGB32);
        int worst = 0;
        for (int y = 0; y < taken.height(); y += 7)
            for (int x = 0; x < taken.width(); x += 7) {
                const QRgb a = mine.pixel(x, y), b = reference.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        QVERIFY2(worst <= 2, qPrintable(QString::number(worst)));
        // The colours as written, in the middle of a light square of the
        // checks (64 pixels a side at the full size): Qt's reader is not
        // the only judge of a CMYK one's colours.
        const QPoint middle(32 + 64 * 41, 32 + 64 * 30);
        const QRgb centre = mine.pixel(middle / 2);
        QVERIFY2(std::abs(qRed(centre) - middle.x() * 255 / size.width()) <= 4 &&
                     std::abs(qGreen(centre) - middle.y() * 255 / size.height()) <= 4 &&
                     std::abs(qBlue(centre) - 200) <= 4,
                 qPrintable(QString::number(centre, 16)));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--child")
        return child(args.mid(1));
    TestPictureGate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_picturegate.moc"
