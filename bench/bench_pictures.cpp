// Pictures from outside, measured each in a process of its own (peak
// resident memory is per process): a 6000 × 4000 camera JPEG loaded into the
// image box and shown, the same photo chosen as the clinic logo (read,
// bounded and stored), a 6000 × 4000 PNG of zeros and a 16-bit one as the
// logo, and a 3 KB BMP read where the allocator fills new memory
// (MALLOC_PERTURB_). Each line gives the time of the whole step, the window
// frozen meanwhile, and how far it raised the process's peak memory.
// Run by hand: bench_pictures [rounds], 3 rounds by default.
#include "app/Logo.h"
#include "app/gui/PixoletHost.h"
#include "picturegate/PictureGate.h"

#include <QApplication>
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

// Starts the peak afresh at what is resident now (Linux: clear_refs 5).
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// A photo-like picture: smooth light over the frame, and grain, which a
// camera's JPEG keeps at some megabytes.
void writeCameraJpeg(const QString& path)
{
    QImage photo(6000, 4000, QImage::Format_RGB32);
    std::mt19937 grain(11);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int n = int(grain() % 48);
            row[x] = qRgb((x * 200 / 6000 + n) % 256, (y * 220 / 4000 + n) % 256, ((x + y) * 120 / 10000 + n) % 256);
        }
    }
    if (!photo.save(path, "JPEG", 90))
        qFatal("bench setup: no camera JPEG");
}

// One step in this process; prints "milliseconds peak-growth-bytes".
int child(const QString& step, const QString& file, const QString& folder)
{
    QElapsedTimer clock;
    qint64 before = 0;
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
        clock.start();
        QMetaObject::invokeMethod(box, "LoadImage", Q_ARG(QVariant, file));
        box->repaint();
        const qint64 ms = clock.elapsed();
        const qint64 growth = statusBytes("VmHWM:") - before;
        const QWidget* img = box->findChild<QWidget*>(QStringLiteral("img"));
        ok = img && img->property("Picture").value<QImage>().size() == QSize(6000, 4000);
        std::printf("%lld %lld %d\n", qint64(ms), qint64(growth), ok ? 1 : 0);
        return 0;
    } else if (step == u"logo") {
        before = statusBytes("VmRSS:");
        resetPeak();
        clock.start();
        const QImage logo = boundedLogo(readPicture(file));
        ok = !logo.isNull() && storeLogo(logo, folder + QStringLiteral("/talvex.jpg")).has_value();
    } else if (step == u"read") {
        before = statusBytes("VmRSS:");
        resetPeak();
        clock.start();
        ok = !picturegate::wholePictureFile(file).isNull();
    }
    const qint64 ms = clock.elapsed();
    const qint64 growth = statusBytes("VmHWM:") - before;
    std::printf("%lld %lld %d\n", qint64(ms), qint64(growth), ok ? 1 : 0);
    return 0;
}

struct Figure {
    qint64 ms = -1;
    qint64 growth = -1;
    bool ok = false;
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
    const QString camera = dir.filePath(QStringLiteral("camera.jpg"));
    writeCameraJpeg(camera);
    const QString zeros = dir.filePath(QStringLiteral("zeros.png"));
    QImage black(6000, 4000, QImage::Format_RGB32);
    black.fill(0);
    black.save(zeros, "PNG");
    const QString deep = dir.filePath(QStringLiteral("deep.png"));
    {
        QImage sixteen(6000, 4000, QImage::Format_RGBX64);
        sixteen.fill(QColor(30, 140, 220));
        sixteen.save(deep, "PNG");
    }
    black = QImage();
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    QImage little(30, 30, QImage::Format_RGB888);
    little.fill(QColor(200, 30, 60));
    little.save(small, "BMP");
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    struct Step {
        const char* name;
        QString step;
        QString file;
        QString folder;
        bool perturb;
    };
    const QString library = QStringLiteral(PIXOLET_FOLDER);
    const QList<Step> steps = {
        {"image box, 6000x4000 camera JPEG", QStringLiteral("box"), camera, library, false},
        {"logo, 6000x4000 camera JPEG", QStringLiteral("logo"), camera, out, false},
        {"logo, 6000x4000 PNG of zeros", QStringLiteral("logo"), zeros, out, false},
        {"logo, 6000x4000 16-bit PNG", QStringLiteral("logo"), deep, out, false},
        {"read, 3 KB BMP, MALLOC_PERTURB_", QStringLiteral("read"), small, out, true},
    };
    QTextStream cout(stdout);
    cout << "camera JPEG " << QFileInfo(camera).size() / 1024 << " KB, PNG of zeros " << QFileInfo(zeros).size() / 1024
         << " KB, 16-bit PNG " << QFileInfo(deep).size() / 1024 << " KB, BMP " << QFileInfo(small).size() << " bytes\n";
    for (const Step& s : steps) {
        cout << qSetFieldWidth(36) << Qt::left << s.name << qSetFieldWidth(0);
        for (int r = 0; r < rounds; ++r) {
            const Figure f = runChild({s.step, s.file, s.folder}, s.perturb);
            if (!f.ok)
                cout << "  failed";
            else
                cout << QStringLiteral("  %1 ms +%2 MB").arg(f.ms).arg(double(f.growth) / 1e6, 0, 'f', 1);
        }
        cout << '\n';
        cout.flush();
    }
    return 0;
}
