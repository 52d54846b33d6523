// Pictures from outside, measured each in a process of its own (peak
// resident memory is per process): 6000 × 4000 camera pictures in every
// format (JPEG sequential and progressive, 4:2:0 and 4:4:4, one with an
// orientation mark, CMYK and YCCK; PNG of 8 and 16 bits, with alpha, interlaced; BMP; GIF)
// and 8000 × 6000 photos over the pixel limit (sequential, and progressive
// 4:2:0, 4:4:4 and CMYK, whose coefficients libjpeg holds whole), each loaded into the image
// box and shown, and each chosen as the clinic logo (read, bounded and
// stored); and a 3 KB BMP read where the allocator fills new memory
// (MALLOC_PERTURB_). Each line gives the time of the whole step, the window
// frozen meanwhile, and the processor time it took (which other work on the
// machine does not stretch), how far it raised the process's peak memory,
// and the size of the picture taken (0x0: refused).
// Run by hand: bench_pictures [rounds] [part of a name], 3 rounds of every
// picture by default.
#include "app/Logo.h"
#include "app/gui/PixoletHost.h"
#include "picturegate/PictureGate.h"
#include "PictureFiles.h"
#include "PictureWriters.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <random>

#include <sys/resource.h>

using namespace talvex;

namespace {

// The process's resident and peak resident memory, in bytes.
qint64 statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// CPU time of the process so far, user and system, in milliseconds: the
// machine's other work does not count in it.
qint64 cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Starts the peak afresh at what is resident now (Linux: clear_refs 5).
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// One step in this process; prints "milliseconds peak-growth-bytes".
int child(const QString& step, const QString& file, const QString& folder)
{
    QElapsedTimer clock;
    qint64 before = 0;
    qint64 cpuBefore = 0;
    bool ok = false;
    if (step == u"box") {
        QWidget window;
        QWidget* box = createPixolet(&window, QStringLiteral("Pixolet1"), folder);
        if (!box)
            qFatal("bench: no image-box library in %s", qPrintable(folder));
        box->setGeometry(10, 10, 69, 49); // 1035 × 735 twips, as on the settings panel
        window.show();
        QCoreApplication::processEvents();
        box->repaint();
        before = statusBytes("VmRSS:");
        resetPeak();
        cpuBefore = cpuMs();
        clock.start();
        QMetaObject::invokeMethod(box, "LoadImage", Q_ARG(QVariant, file));
        box->repaint();
        const qint64 ms = clock.elapsed();
        const qint64 cpu = cpuMs() - cpuBefore;
        const qint64 growth = statusBytes("VmHWM:") - before;
        const QWidget* img = box->findChild<QWidget*>(QStringLiteral("img"));
        const QSize size = img ? img->property("Picture").value<QImage>().size() : QSize();
        ok = !box->property("PhotoField").isNull();
        std::printf("%lld %lld %d %dx%d %lld\n", qint64(ms), qint64(growth), ok ? 1 : 0, size.width(), size.height(),
                    cpu);
        return 0;
    } else if (step == u"logo") {
        before = statusBytes("VmRSS:");
        resetPeak();
        cpuBefore = cpuMs();
        clock.start();
        const QImage logo = boundedLogo(readPicture(file));
        ok = !logo.isNull() && storeLogo(logo, folder + QStringLiteral("/talvex.jpg")).has_value();
        const qint64 ms = clock.elapsed();
        const qint64 growth = statusBytes("VmHWM:") - before;
        std::printf("%lld %lld %d %dx%d %lld\n", qint64(ms), qint64(growth), ok ? 1 : 0, logo.width(), logo.height(),
                    cpuMs() - cpuBefore);
        return 0;
    } else if (step == u"read") {
        before = statusBytes("VmRSS:");
        resetPeak();
        cpuBefore = cpuMs();
        clock.start();
        ok = !picturegate::wholePictureFile(file).isNull();
    }
    const qint64 ms = clock.elapsed();
    const qint64 growth = statusBytes("VmHWM:") - before;
    std::printf("%lld %lld %d 0x0 %lld\n", qint64(ms), qint64(growth), ok ? 1 : 0, cpuMs() - cpuBefore);
    return 0;
}

struct Figure {
    qint64 ms = -1;
    qint64 growth = -1;
    bool ok = false;
    QByteArray size;
    qint64 cpu = -1;
};

Figure runChild(const QStringList& args, bool perturb)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (perturb)
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + args);
    Figure f;
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return f;
    const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    f.ms = fields.value(0).toLongLong();
    f.growth = fields.value(1).toLongLong();
    f.ok = fields.value(2) == "1";
    f.size = fields.value(3);
    f.cpu = fields.value(4).toLongLong();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == u"--child")
        return child(args.value(2), args.value(3), args.value(4));

    const int rounds = std::max(1, args.value(1).toInt() > 0 ? args.value(1).toInt() : 3);
    QTemporaryDir dir;
    QList<QPair<QString, QString>> files; // name, path
    const auto keep = [&](const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name).replace(u' ', u'_'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("bench setup: cannot write %s", name);
        files.append({QString::fromLatin1(name), path});
    };
    {
        const QImage photo = photoPicture(6000, 4000);
        keep("JPEG 4:2:0", jpegOf(photo, false, true));
        keep("JPEG 4:2:0, EXIF 6", withExifOrientation(jpegOf(photo, false, true), 6));
        keep("progressive JPEG 4:2:0", jpegOf(photo, true, true));
        const QByteArray progressive = jpegOf(photo, true, false);
        keep("progressive JPEG 4:4:4", progressive);
        // A restart marker where none belongs, inside the first scan's data.
        const qsizetype scan = progressive.indexOf("\xff\xda");
        const qsizetype data = scan + 2 + ((uchar(progressive[scan + 2]) << 8) | uchar(progressive[scan + 3]));
        keep("progressive JPEG 4:4:4, bad first scan", QByteArray(progressive).insert(data + 300, "\xff\xd3", 2));
        keep("CMYK JPEG", cmykJpegOf(photo, false));
        keep("YCCK JPEG", cmykJpegOf(photo, true));
        keep("PNG 8-bit RGB", pngOf(photo, false));
        keep("PNG 8-bit RGB interlaced", pngOf(photo, true));
        keep("PNG 16-bit RGB", pngOf(photo, false, 16));
        keep("BMP 24-bit", [&] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            photo.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
            return bytes;
        }());
    }
    {
        const QImage photo = photoPicture(6000, 4000, QImage::Format_ARGB32);
        keep("PNG 8-bit RGBA", pngOf(photo, false));
        keep("PNG 8-bit RGBA interlaced", pngOf(photo, true));
    }
    {
        // Camera noise in 16 bits a sample: a file of some 140 MB.
        QImage noise(6000, 4000, QImage::Format_RGBX64);
        std::mt19937 random(3);
        for (int y = 0; y < noise.height(); ++y) {
            auto* row = reinterpret_cast<quint16*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                row[4 * x] = quint16(random());
                row[4 * x + 1] = quint16(random());
                row[4 * x + 2] = quint16(random());
                row[4 * x + 3] = 0xffff;
            }
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        noise.save(&buffer, "PNG");
        keep("PNG 16-bit RGB noise", bytes);
    }
    {
        QImage indexed(6000, 4000, QImage::Format_Indexed8);
        QList<QRgb> colours;
        for (int i = 0; i < 256; ++i)
            colours.append(qRgb(i, (i * 7) % 256, 255 - i));
        indexed.setColorTable(colours);
        std::mt19937 grain(5);
        for (int y = 0; y < indexed.height(); ++y) {
            uchar* row = indexed.scanLine(y);
            for (int x = 0; x < indexed.width(); ++x)
                row[x] = uchar((x * 200 / 6000 + y * 40 / 4000 + grain() % 16) % 256);
        }
        keep("GIF", gifOfIndexed(indexed, false));
        keep("GIF interlaced", gifOfIndexed(indexed, true));
    }
    {
        const QImage big = photoPicture(8000, 6000);
        keep("JPEG 8000x6000", jpegOf(big, false, true));
        keep("progressive JPEG 8000x6000", jpegOf(big, true, true));
        keep("progressive JPEG 4:4:4 8000x6000", jpegOf(big, true, false));
        keep("progressive CMYK JPEG 8000x6000", cmykJpegOf(big, false, true));
    }
    const QString only = args.value(2);
    files.removeIf([&only](const QPair<QString, QString>& file) { return !file.first.contains(only); });
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    QImage little(30, 30, QImage::Format_RGB888);
    little.fill(QColor(200, 30, 60));
    little.save(small, "BMP");
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    struct Step {
        QString name;
        QString step;
        QString file;
        QString folder;
        bool perturb;
    };
    const QString library = QStringLiteral(PIXOLET_FOLDER);
    QList<Step> steps;
    for (const auto& [name, path] : std::as_const(files)) {
        steps.append({QStringLiteral("logo, ") + name, QStringLiteral("logo"), path, out, false});
        steps.append({QStringLiteral("box, ") + name, QStringLiteral("box"), path, library, false});
    }
    steps.append({QStringLiteral("read, 3 KB BMP, MALLOC_PERTURB_"), QStringLiteral("read"), small, out, true});
    QTextStream cout(stdout);
    for (const auto& [name, path] : std::as_const(files))
        cout << name << ": " << QFileInfo(path).size() / 1024 << " KB\n";
    for (const Step& s : steps) {
        cout << qSetFieldWidth(40) << Qt::left << s.name << qSetFieldWidth(0);
        QByteArray size;
        for (int r = 0; r < rounds; ++r) {
            const Figure f = runChild({s.step, s.file, s.folder}, s.perturb);
            size = f.size;
            if (f.ms < 0)
                cout << "  failed";
            else
                cout << (f.ok ? "" : "  refused:") << QStringLiteral("  %1 ms (cpu %2) +%3 MB").arg(f.ms).arg(f.cpu).arg(double(f.growth) / 1e6, 0, 'f', 1);
        }
        if (s.step != u"read")
            cout << "  " << size;
        cout << '\n';
        cout.flush();
    }
    return 0;
}
