// The image-box library, loaded at run time as the program loads it and
// reached only through its entry points, its properties and its children.
#include "PixoletEntry.h"
#include "PropertyBag.h"
#include "PictureFiles.h"
#include "PictureWriters.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDataStream>
#include <QFile>
#include <QLibrary>
#include <QImageReader>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using Control = std::unique_ptr<QWidget>;

// Key the control names in PropertyChanged when its picture changes. writeProperties also stores
// the photo bytes under it, as writesEveryKeyInOrder checks.
const QString kImg = QStringLiteral("IMG");

// The memory the process holds now, in bytes.
qint64 residentBytes()
{
    // Reads the Linux per-process status file. On a system without it the result is -1, and the
    // callers' check that the reading is above zero then fails the test.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // VmRSS is given in kB. A line such as "VmRSS:   12345 kB" has its number taken after the
    // six-character tag and multiplied by 1024, giving 12640280 bytes. Without such a line the
    // loop ends and -1 is returned.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Returns the path of a file named name in dir, holding exactly bytes. WriteOnly truncates, so
// names such as "bytes" or "shown.png" are overwritten on every call. A short or failed write
// aborts the whole run rather than letting a test read a partial file.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Keeps the saved properties in a map and notes every call, in order.
class RecordingBag : public PixoletPropertyBag {
public:
    // Starts empty, so a bag nobody fills answers every load with an invalid QVariant. That is the
    // empty bag restored() reads from.
    QVariantMap values;
    // Mutable because load is const but must still note each key read.
    mutable QStringList reads;
    // Lists keys in call order, so a test can compare the exact sequence and see that keys holding
    // defaults were never stored.
    QStringList stores;
    QStringList erases;

protected:
    // Records the key before answering, so reads lists every key asked for, even keys the map
    // lacks.
    QVariant load(const QString& key) const override
    {
        reads << key;
        return values.value(key);
    }
    // Records the key and replaces any earlier value, so a second store of a key overwrites the
    // first in values but appears twice in stores.
    void store(const QString& key, const QVariant& value) override
    {
        stores << key;
        values.insert(key, value);
    }
    // Records the key even when values never held it. defaultsWriteNothing relies on that to see
    // which keys the control clears.
    void erase(const QString& key) override
    {
        erases << key;
        values.remove(key);
    }
};

// The picture child named "img". If there is none the result is null, and callers dereference it.
QWidget* imgOf(QWidget* control)
{
    return control->findChild<QWidget*>(QStringLiteral("img"));
}

// The picture the child displays. It is a null QImage when nothing has been shown, as on a freshly
// created or restored control.
QImage shown(QWidget* control)
{
    return imgOf(control)->property("Picture").value<QImage>();
}

// The control's photo as the host sees it. The tests expect an invalid QVariant when there is no
// picture and BMP bytes otherwise.
QVariant photo(QWidget* control)
{
    return control->property("PhotoField");
}

// Gives the control picture bytes as a host would from a data field. The tests show this emits no
// PropertyChanged.
void setPhoto(QWidget* control, const QVariant& value)
{
    control->setProperty("PhotoField", value);
}

// Sets the placeholder. placeholderShownOnlyByLoadImage shows that it is only stored here and
// appears only on a later LoadImage or a failed PhotoField.
void setNoImage(QWidget* control, const QImage& picture)
{
    control->setProperty("NoImage", picture);
}

// Calls LoadImage by name through the meta-object, so only the slot name and the QVariant argument
// have to match. invokeMethod's result is not checked, so a name that does not match passes
// silently.
void loadImage(QWidget* control, const QString& path)
{
    QMetaObject::invokeMethod(control, "LoadImage", Q_ARG(QVariant, path));
}

// LoadImage without a path. The tests show this puts the current placeholder up.
void loadImage(QWidget* control)
{
    QMetaObject::invokeMethod(control, "LoadImage");
}

// The bag is passed as a pointer and must outlive the call. On the control's own thread
// invokeMethod runs directly, so a stack bag is enough.
void readProperties(QWidget* control, PixoletPropertyBag* bag)
{
    QMetaObject::invokeMethod(control, "readProperties", Q_ARG(PixoletPropertyBag*, bag));
}

// Same direct call as readProperties, the other way: the control stores or erases each of its keys
// in the bag.
void writeProperties(QWidget* control, PixoletPropertyBag* bag)
{
    QMetaObject::invokeMethod(control, "writeProperties", Q_ARG(PixoletPropertyBag*, bag));
}

// Finds a context-menu action by object name, such as "mnuPaste". If the name is unknown the
// result is null, and callers dereference it.
QAction* menuItem(QWidget* control, const char* name)
{
    return control->findChild<QAction*>(QLatin1String(name));
}

// Converts pixels to twips, 1440 to the inch, at the primary screen's logical DPI. At 96 dpi one
// pixel is 1440 / 96 = 15 twips, so 12 pixels become 180.
float twipsOf(int pixels)
{
    return float(pixels * 1440.0 / QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

} // namespace

// Loads the library once in initTestCase and keeps its four entry points. Every control the slots
// make comes from the factory that m_getClassObject hands out. Qt Test runs the private slots in
// declaration order, sharing m_dir for the files and the database they write.
class TestPixolet : public QObject {
    Q_OBJECT

    QLibrary m_library{QStringLiteral(PIXOLET_LIBRARY)};
    // The entry points stay null until initTestCase resolves them. If it fails, Qt Test skips the
    // remaining slots, so none is called while null.
    PixoletRegisterServerFn m_register = nullptr;
    PixoletUnregisterServerFn m_unregister = nullptr;
    PixoletGetClassObjectFn m_getClassObject = nullptr;
    PixoletCanUnloadNowFn m_canUnloadNow = nullptr;
    // Made once for the whole run and removed with its files when the test object is destroyed.
    QTemporaryDir m_dir;

    // A control as the factory makes it, before any saved properties.
    Control create(QWidget* parent = nullptr)
    {
        // The factory is returned through an out-parameter. The call must answer PIXOLET_S_OK, or
        // the run stops.
        const PixoletClassFactory* factory = nullptr;
        if (m_getClassObject(PIXOLET_CLSID, &factory) != PIXOLET_S_OK)
            qFatal("no factory");
        // The instance comes back untyped and is taken over by the unique_ptr. Each control a slot
        // makes is therefore destroyed when it leaves scope, which canUnloadNow counts on.
        return Control(static_cast<QWidget*>(factory->CreateInstance(parent)));
    }
    // A control restored from a bag that holds nothing, as the program's.
    Control restored()
    {
        // Reading an empty bag gives the defaults a restore assumes: Appearance and BorderStyle 1
        // and RightClickMenu on. initProperties differs only in leaving the menu off.
        Control c = create();
        // Empty, so every key the control reads comes back invalid.
        RecordingBag empty;
        readProperties(c.get(), &empty);
        return c;
    }
    // A control showing a picture loaded from a file.
    Control showing(const QImage& picture)
    {
        // Starts from restore defaults so that showing a picture is the only difference from
        // restored().
        Control c = restored();
        // Goes through a PNG file so the control decodes the picture itself, as the program would.
        // Each call overwrites shown.png.
        loadImage(c.get(), writeFile(m_dir, QStringLiteral("shown.png"), encoded(picture, "PNG")));
        return c;
    }

private slots:
    void initTestCase()
    {
        // PIXOLET_LIBRARY is the path the build gives, and the loader's message explains a
        // failure.
        QVERIFY2(m_library.load(), qPrintable(m_library.errorString()));
        // The four exported names are resolved as a host would, without linking against the
        // library.
        m_register = reinterpret_cast<PixoletRegisterServerFn>(m_library.resolve("DllRegisterServer"));
        m_unregister = reinterpret_cast<PixoletUnregisterServerFn>(m_library.resolve("DllUnregisterServer"));
        m_getClassObject = reinterpret_cast<PixoletGetClassObjectFn>(m_library.resolve("DllGetClassObject"));
        m_canUnloadNow = reinterpret_cast<PixoletCanUnloadNowFn>(m_library.resolve("DllCanUnloadNow"));
        // All four must exist, or every later slot would call through null.
        QVERIFY(m_register && m_unregister && m_getClassObject && m_canUnloadNow);
        // Every slot writes its files into this directory.
        QVERIFY(m_dir.isValid());
    }

    void newControl()
    {
        // Made without any properties read, so the size checked below is the one the factory
        // gives.
        Control c = create();
        QVERIFY(c);
        QCOMPARE(c->metaObject()->className(), "Pixolet");
        QVERIFY(!photo(c.get()).isValid());
        QVERIFY(shown(c.get()).isNull());
        // The stored size is 2745 × 2535 twips, turned into pixels. At 96 dpi one pixel is 15
        // twips, giving 183 × 169.
        QCOMPARE(c->size(), QSize(qRound(2745 / twipsOf(1)), qRound(2535 / twipsOf(1))));

        // The public face, in its order.
        const QMetaObject* mo = c->metaObject();
        // Starting at propertyOffset skips the properties inherited from QWidget, leaving only
        // those the control declares, in declaration order.
        QStringList properties;
        for (int i = mo->propertyOffset(); i < mo->propertyCount(); ++i)
            properties << QString::fromLatin1(mo->property(i).name());
        QCOMPARE(properties, QStringList({"NoImage", "PhotoField", "Appearance", "BorderStyle", "RightClickMenu"}));
        QStringList signalNames;
        // Counts signals only from the control's own methods, again in declaration order. The list
        // checked below is its whole event set.
        for (int i = mo->methodOffset(); i < mo->methodCount(); ++i)
            if (mo->method(i).methodType() == QMetaMethod::Signal)
                signalNames << QString::fromLatin1(mo->method(i).name());
        QCOMPARE(signalNames, QStringList({"Click", "MouseMove", "MouseUp", "MouseDown", "DblClick", "PropertyChanged",
                                           "PictureTooLarge"}));
        // These class-info entries hold the descriptions the host shows for the two properties.
        QCOMPARE(mo->classInfo(mo->indexOfClassInfo("NoImage")).value(), "Select Image file to display for NULL data");
        QCOMPARE(mo->classInfo(mo->indexOfClassInfo("RightClickMenu")).value(), "Enable Right click context menu");

        // The menu and its items.
        auto* mnu = c->findChild<QMenu*>(QStringLiteral("mnu"));
        // Every item is listed as name=text, and a separator as name=-. This checks the order, the
        // names and the accelerator letters in one comparison.
        QVERIFY(mnu);
        QStringList items;
        for (QAction* a : mnu->actions())
            items << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(items, QStringList({"mnuCut=Cu&t", "mnuCopy=&Copy", "mnuPaste=&Paste", "mnuSep=-", "mnuDelete=&Delete"}));
    }

    void imageFillsTheControl()
    {
        Control c = restored();
        c->resize(123, 77);
        // Showing the control and waiting for exposure lets the first layout happen before the
        // child's geometry is read.
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.get()));
        QCOMPARE(imgOf(c.get())->geometry(), QRect(0, 0, 123, 77));
        // No wait here: the tests expect the child to follow a resize at once.
        c->resize(40, 300);
        QCOMPARE(imgOf(c.get())->geometry(), QRect(0, 0, 40, 300));
    }

    void loadImageOfFormats_data()
    {
        // Qt's image format names, lower-cased below for the file extension.
        QTest::addColumn<QString>("format");
        QTest::newRow("png") << "PNG";
        QTest::newRow("jpeg") << "JPEG";
        QTest::newRow("bmp") << "BMP";
    }
    void loadImageOfFormats()
    {
        QFETCH(QString, format);
        // The extension follows the format, such as picture.jpeg, so each format's file reaches
        // the loader under its own name.
        const QString path = writeFile(m_dir, QStringLiteral("picture.") + format.toLower(),
                                       encoded(testPicture(61, 43, 5), qPrintable(format)));
        // The reference is what Qt decodes from the same file. A lossy JPEG is therefore compared
        // with its decoded pixels, not with testPicture.
        const QImage source(path);
        QVERIFY(!source.isNull());

        Control a = restored();
        // The spy is set before loading so it sees exactly the change LoadImage causes.
        QSignalSpy changed(a.get(), SIGNAL(PropertyChanged(QString)));
        loadImage(a.get(), path);
        // Exactly one PropertyChanged, naming IMG, tells the host that the photo's saved bytes
        // have changed.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), kImg);
        const QVariant value = photo(a.get());
        // Whatever format was loaded, PhotoField gives BMP bytes. "BM" is the BMP file signature.
        QCOMPARE(value.typeId(), QMetaType::QByteArray);
        const QByteArray bytes = value.toByteArray();
        QVERIFY(bytes.startsWith("BM"));
        QVERIFY(samePixels(QImage::fromData(bytes, "BMP"), source));

        // Into another control: the same picture, the same bytes back.
        Control b = restored();
        // Bytes taken from one control and given to another must come back byte for byte, so BMP
        // output is stable and not re-encoded differently.
        setPhoto(b.get(), bytes);
        QVERIFY(samePixels(shown(b.get()), source));
        QCOMPARE(photo(b.get()).toByteArray(), bytes);

        // Through a database field and back unchanged.
        const QByteArray stored = throughBlob(bytes);
        QCOMPARE(stored, bytes);
        Control d = restored();
        setPhoto(d.get(), stored);
        QVERIFY(samePixels(shown(d.get()), source));
    }

    void chunkBoundary_data()
    {
        // Total BMP byte counts. 1048576 is exactly 1 MiB, and the second row is one byte over it.
        QTest::addColumn<int>("size");
        QTest::newRow("one chunk") << 1048576;
        QTest::newRow("one chunk and a byte") << 1048577;
    }
    void chunkBoundary()
    {
        QFETCH(int, size);
        const QImage source = testPicture(512, 682, 9);
        // The size column fixes the length of the bytes, and the check below confirms the length
        // came out exact.
        const QByteArray bytes = bmpOfSize(source, size);
        QCOMPARE(bytes.size(), size);
        QVERIFY(samePixels(QImage::fromData(bytes), source));

        const QByteArray stored = throughBlob(bytes);
        QCOMPARE(stored, bytes);
        Control a = restored();
        setPhoto(a.get(), stored);
        QVERIFY(samePixels(shown(a.get()), source));
        // Compared by pixels, not bytes: PhotoField need not reproduce the padding that made the
        // input exactly the size asked for.
        const QByteArray out = photo(a.get()).toByteArray();
        QVERIFY(samePixels(QImage::fromData(out), source));

        // Once the control has given its own bytes, a second trip through a blob and a control
        // must return them unchanged.
        Control b = restored();
        setPhoto(b.get(), throughBlob(out));
        QCOMPARE(photo(b.get()).toByteArray(), out);
    }

    void loadImageThatFails_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // A null array means no file is written at all, so LoadImage gets a path that does not
        // exist.
        QTest::newRow("missing") << "missing.png" << QByteArray();
        QTest::newRow("text") << "notes.png" << QByteArray("no picture here");
        // QByteArray("") is empty but not null, so an empty file is written.
        QTest::newRow("empty") << "empty.bmp" << QByteArray("");
        QTest::newRow("hostile") << "huge.bmp" << hostileBmp(60000, 60000);
        QTest::newRow("png claiming 2^31-1 square")
            << "lying.png" << pngWithHeader(encoded(testPicture(4, 3), "PNG"), 0x7fffffff, 0x7fffffff);
    }
    void loadImageThatFails()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // Tells the missing file apart from the empty one by isNull, not isEmpty.
        const QString path = content.isNull() ? m_dir.filePath(name) : writeFile(m_dir, name, content);
        const QImage source = testPicture(20, 10);
        // A picture is shown first, so the test can see that a failed load keeps it rather than
        // clearing it.
        Control c = showing(source);
        const QByteArray before = photo(c.get()).toByteArray();
        QSignalSpy changed(c.get(), SIGNAL(PropertyChanged(QString)));
        QSignalSpy tooLarge(c.get(), SIGNAL(PictureTooLarge(QString)));
        loadImage(c.get(), path);
        QCOMPARE(changed.count(), 0);
        // Even a header claiming a huge picture draws no PictureTooLarge. That signal is kept for
        // pictures that tooLargeIsSaid shows really decode.
        QCOMPARE(tooLarge.count(), 0);
        QVERIFY(samePixels(shown(c.get()), source));
        // The photo bytes are unchanged too, not just the display.
        QCOMPARE(photo(c.get()).toByteArray(), before);
    }

    void photoFieldWithoutPicture_data()
    {
        QTest::addColumn<QVariant>("value");
        // An invalid QVariant, as a host gives for a null data field.
        QTest::newRow("null") << QVariant();
        QTest::newRow("empty") << QVariant(QByteArray());
        QTest::newRow("text") << QVariant(QByteArray("not a picture at all"));
        QTest::newRow("bmp claiming 60000x60000") << QVariant(hostileBmp(60000, 60000));
        QTest::newRow("bmp claiming 8000x8000") << QVariant(hostileBmp(8000, 8000));
        QTest::newRow("bmp claiming the largest size") << QVariant(hostileBmp(0x7fffffff, -0x7fffffff));
        QTest::newRow("png claiming 100000x100000") << QVariant(hostilePng(100000, 100000));
        const QByteArray png = encoded(testPicture(4, 3), "PNG");
        QTest::newRow("png claiming 2^31-1 square") << QVariant(pngWithHeader(png, 0x7fffffff, 0x7fffffff));
        QTest::newRow("png claiming 65536x65536") << QVariant(pngWithHeader(png, 65536, 65536));
        QTest::newRow("png claiming 1 x 2^31-1") << QVariant(pngWithHeader(png, 1, 0x7fffffff));
        QTest::newRow("gif of 35 bytes claiming 6001x4000") << QVariant(lyingGif(QSize(6001, 4000), QSize(6001, 4000)));
        // 33554432 bytes of a single value, a large input with no picture format in it.
        QTest::newRow("32 MiB of one byte") << QVariant(QByteArray(32 * 1024 * 1024, '\x5a'));
    }
    void photoFieldWithoutPicture()
    {
        QFETCH(QVariant, value);
        const QImage placeholder = testPicture(8, 8, 77);
        // A picture is shown first, so each row must replace it with the placeholder.
        Control c = showing(testPicture(30, 20));
        // Set before the spy, so the NOIMG notice it sends is not counted below.
        setNoImage(c.get(), placeholder);
        QSignalSpy changed(c.get(), SIGNAL(PropertyChanged(QString)));
        QSignalSpy tooLarge(c.get(), SIGNAL(PictureTooLarge(QString)));
        setPhoto(c.get(), value);
        // A host setting PhotoField gets no PropertyChanged back, even though what is shown
        // changed.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(tooLarge.count(), 0);
        QVERIFY(samePixels(shown(c.get()), placeholder));
        // After any refused value PhotoField reads as invalid, not as the earlier bytes.
        QVERIFY(!photo(c.get()).isValid());
    }

    // Every kind of picture file the control reads, whole and cut off. A
    // cut-off file is no picture, whatever the reader would make of it: the
    // rows a BMP lacks would show what the new buffer held before.
    void pictureBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A null picture means the bytes are no picture.
        QTest::addColumn<QImage>("picture"); // null: the bytes are no picture
        const QImage colour = testPicture(64, 64, 21);
        const QImage grey = greyPicture(64, 64);
        // Threshold dithering gives a plain two-colour image, so a 1-bit BMP can hold it exactly.
        const QImage mono = testPicture(64, 64).convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        const struct {
            const char* name;
            QByteArray bytes;
            QImage picture; // null where the format loses detail
            // For PNG the 12 bytes are the closing IEND chunk: length, type and CRC. For GIF the 1
            // byte is the trailer, and for the run-length BMP the 2 bytes are its end-of-bitmap
            // code. Chopping endMark + 1 bytes removes just the last byte of data.
            int endMark;    // bytes after the last of the picture's data
        } kinds[] = {
            {"bmp 24-bit", encoded(colour, "BMP"), colour, 0},
            {"bmp 32-bit", encoded(colour.convertToFormat(QImage::Format_ARGB32), "BMP"), colour, 0},
            {"bmp 8-bit", encoded(grey, "BMP"), grey, 0},
            {"bmp 1-bit", encoded(mono, "BMP"), mono, 0},
            {"bmp run-length", runLengthBmpOf(64, 64), grey, 2},
            {"jpeg", encoded(colour, "JPEG"), {}, 0},
            {"jpeg cmyk", cmykJpegOf(colour, false), {}, 0},
            {"gif", gifOf(64, 64), grey, 1},
            {"png", encoded(colour, "PNG"), colour, 12},
            {"icon", encoded(colour, "ICO"), colour, 0},
        };
        // Each kind gives four rows: whole, half, all but the last 40 bytes, and all but its last
        // data byte.
        for (const auto& kind : kinds) {
            const QByteArray& bytes = kind.bytes;
            // Over 100 bytes, so cutting 40 bytes or half the file still leaves a header to read.
            QVERIFY(bytes.size() > 100);
            // For JPEG, where no exact picture is given, the expected picture is Qt's own decoding
            // of the whole file.
            const QImage whole = kind.picture.isNull() ? QImage::fromData(bytes) : kind.picture;
            QVERIFY(!whole.isNull());
            QTest::addRow("%s, whole", kind.name) << bytes << whole;
            QTest::addRow("%s, half", kind.name) << bytes.left(bytes.size() / 2) << QImage();
            QTest::addRow("%s, all but the last 40 bytes", kind.name) << bytes.chopped(40) << QImage();
            QTest::addRow("%s, all but the last byte of its data", kind.name)
                << bytes.chopped(kind.endMark + 1) << QImage();
        }
        // A header promising more rows than follow it, and the file sizes
        // it states.
        QTest::newRow("bmp 64x64 with 30 rows") << lyingBmp(64, 64, 30 * 64 * 3) << QImage();
        // A negative height means a top-down BMP. It is checked separately because its rows run
        // the other way.
        QTest::newRow("bmp 64x64 top-down with 30 rows") << lyingBmp(64, -64, 30 * 64 * 3) << QImage();
        // The 70 bytes are those lyingHeaderTakesNoMemory also checks.
        QTest::newRow("bmp 5600x5600 in 70 bytes") << lyingBmp(5600, 5600, 16) << QImage();
        // What a run-length stream leaves out is the background, colour 0,
        // whatever the memory held: a 4 × 3 picture of two pixels of grey 5,
        // then a jump over the middle row and a run of grey 9 to the top
        // row's end.
        QImage gaps(4, 3, QImage::Format_RGB32);
        // The fill is the background colour 0 that everything the stream leaves out must show.
        gaps.fill(qRgb(0, 0, 0));
        // Row 2 is the bottom row of the image, where a bottom-up BMP stream begins.
        gaps.setPixel(0, 2, qRgb(5, 5, 5));
        gaps.setPixel(1, 2, qRgb(5, 5, 5));
        // The run to the end of the top row covers x 1 to 3, after the jump that the existing
        // description gives.
        for (int x = 1; x < 4; ++x)
            gaps.setPixel(x, 0, qRgb(9, 9, 9));
        QTest::newRow("bmp run-length with gaps")
            << runLengthBmp(4, 3, QByteArray("\x02\x05\0\0\0\x02\x01\x01\x06\x09\0\0\0\x01", 14)) << gaps;
        // The stream ends before any pixel, so none of the 64 × 64 picture is given.
        QTest::newRow("bmp run-length 64x64 ending at once") << runLengthBmp(64, 64, QByteArray("\0\x01", 2))
                                                              << QImage();
        // The last byte is replaced by two 0xFF fill bytes, so the file never reaches a complete
        // end marker.
        QTest::newRow("jpeg ending in fill bytes") << encoded(colour, "JPEG").chopped(1) + "\xff\xff" << QImage();
    }
    void pictureBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QImage, picture);
        // Shown first, so each row can prove that a failed file load leaves it in place.
        const QImage earlier = testPicture(64, 64, 99);
        // Set before PhotoField, so refused bytes must bring up this picture.
        const QImage placeholder = testPicture(8, 8, 77);

        // Into PhotoField, after another picture was shown.
        Control c = showing(earlier);
        setNoImage(c.get(), placeholder);
        setPhoto(c.get(), bytes);
        // Refused bytes show the placeholder and clear PhotoField. The file path below behaves
        // differently.
        if (picture.isNull()) {
            QVERIFY(samePixels(shown(c.get()), placeholder));
            QVERIFY(!photo(c.get()).isValid());
        } else {
            // Size is checked first. The BMP bytes PhotoField gives must decode to exactly what is
            // shown.
            QCOMPARE(shown(c.get()).size(), picture.size());
            QVERIFY(samePixels(QImage::fromData(photo(c.get()).toByteArray()), shown(c.get())));
            // A file starting with the JPEG start-of-image marker is not compared pixel for pixel.
            if (!bytes.startsWith("\xff\xd8")) // JPEG is not lossless
                QVERIFY(samePixels(shown(c.get()), picture));
        }

        // From a file: one that holds no whole picture changes nothing.
        Control d = showing(earlier);
        // Every row reuses the file name bytes, overwriting the previous row's file.
        loadImage(d.get(), writeFile(m_dir, QStringLiteral("bytes"), bytes));
        // A file that holds no whole picture leaves the earlier picture shown, not the
        // placeholder.
        if (picture.isNull())
            QVERIFY(samePixels(shown(d.get()), earlier));
        else
            QCOMPARE(shown(d.get()).size(), picture.size());
    }

    // A header claiming a huge picture in a few bytes is refused before a
    // buffer of that size is allocated or shown.
    void lyingHeaderTakesNoMemory()
    {
        // The header claims 5600 × 5600. As 32-bit pixels that is 5600 × 5600 × 4 = 125440000
        // bytes, far above the 16 MiB allowed to grow below.
        const QByteArray bytes = lyingBmp(5600, 5600, 16);
        QCOMPARE(bytes.size(), 70);
        const QString path = writeFile(m_dir, QStringLiteral("huge.bmp"), bytes);
        Control c = restored();
        // Taken only after the control exists, so making it is not counted.
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        // Both routes in, PhotoField and LoadImage, must refuse before allocating.
        setPhoto(c.get(), bytes);
        QVERIFY(!photo(c.get()).isValid());
        loadImage(c.get(), path);
        QVERIFY(!photo(c.get()).isValid());
        // Painting the control makes any lazily made buffer count in the measurement.
        c->grab();
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown < 16 * 1024 * 1024, qPrintable(QString::number(grown)));
    }

    void deleteAndCut_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("delete") << "mnuDelete";
        QTest::newRow("cut") << "mnuCut";
    }
    void deleteAndCut()
    {
        QFETCH(QString, item);
        const QImage source = testPicture(25, 15, 3);
        const QImage placeholder = testPicture(6, 6, 200);
        Control c = showing(source);
        setNoImage(c.get(), placeholder);
        // Text goes on the clipboard first, so that Delete leaving it alone can be seen.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy changed(c.get(), SIGNAL(PropertyChanged(QString)));
        // Triggering the action runs the same code as choosing the item from the menu.
        menuItem(c.get(), qPrintable(item))->trigger();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), kImg);
        // Both items clear the photo and show the placeholder, with one IMG notice.
        QVERIFY(samePixels(shown(c.get()), placeholder));
        QVERIFY(!photo(c.get()).isValid());
        const QImage onClipboard = QGuiApplication::clipboard()->image();
        // Cut puts the removed picture on the clipboard, while Delete leaves the earlier text
        // there.
        if (item == u"mnuCut")
            QVERIFY(samePixels(onClipboard, source));
        else
            QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    void copyAndPaste()
    {
        const QImage source = testPicture(33, 21, 11);
        Control a = showing(source);
        Control b = restored();
        // With only text on the clipboard, Paste must be disabled.
        QGuiApplication::clipboard()->setText(QStringLiteral("only text"));
        QVERIFY(!menuItem(b.get(), "mnuPaste")->isEnabled());
        // Nothing shown at all: nothing to copy or cut.
        QVERIFY(!menuItem(b.get(), "mnuCopy")->isEnabled());
        QVERIFY(!menuItem(b.get(), "mnuCut")->isEnabled());

        menuItem(a.get(), "mnuCopy")->trigger();
        // Copy leaves the picture shown and puts the same pixels on the clipboard.
        QVERIFY(samePixels(QGuiApplication::clipboard()->image(), source));
        QVERIFY(samePixels(shown(a.get()), source));
        // Paste on another control becomes enabled once a picture is there, so the enabled state
        // follows the clipboard.
        QVERIFY(menuItem(b.get(), "mnuPaste")->isEnabled());

        QSignalSpy changed(b.get(), SIGNAL(PropertyChanged(QString)));
        menuItem(b.get(), "mnuPaste")->trigger();
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), kImg);
        QVERIFY(samePixels(shown(b.get()), source));
        // The pasted picture becomes the photo's bytes too, not only the display.
        QVERIFY(samePixels(QImage::fromData(photo(b.get()).toByteArray()), source));
        QVERIFY(menuItem(b.get(), "mnuCopy")->isEnabled());

        // The placeholder is copied like any picture.
        const QImage placeholder = testPicture(5, 4, 50);
        setNoImage(b.get(), placeholder);
        // LoadImage without a path shows the placeholder. Copy then treats it as the shown
        // picture.
        loadImage(b.get());
        QVERIFY(menuItem(b.get(), "mnuCopy")->isEnabled());
        menuItem(b.get(), "mnuCopy")->trigger();
        QVERIFY(samePixels(QGuiApplication::clipboard()->image(), placeholder));
    }

    // A photo whose orientation mark turns it is shown upright, whichever of
    // the eight marks it carries, as Qt's reader turns it; PhotoField then
    // gives the upright picture.
    void photoShownUpright_data()
    {
        QTest::addColumn<int>("orientation");
        // Rows 1 to 8 cover each EXIF orientation value.
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QString::number(o))) << o;
    }
    void photoShownUpright()
    {
        QFETCH(int, orientation);
        const QByteArray bytes = withExifOrientation(jpegOf(testPicture(40, 24, 3), false, false, 95), orientation);
        QBuffer buffer;
        buffer.setData(bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QImageReader reader(&buffer);
        // Qt's reader applies the orientation mark, giving the reference the control must match.
        reader.setAutoTransform(true);
        const QImage upright = reader.read();
        // Orientations 5 to 8 turn the picture a quarter turn, so 40 × 24 becomes 24 × 40.
        QCOMPARE(upright.size(), orientation >= 5 ? QSize(24, 40) : QSize(40, 24));

        Control loaded = restored();
        loadImage(loaded.get(), writeFile(m_dir, QStringLiteral("turned.jpg"), bytes));
        QVERIFY(samePixels(shown(loaded.get()), upright));
        Control given = restored();
        setPhoto(given.get(), bytes);
        QVERIFY(samePixels(shown(given.get()), upright));
        // The BMP bytes PhotoField gives hold the upright picture, so the mark is not needed
        // again.
        QVERIFY(samePixels(QImage::fromData(photo(given.get()).toByteArray(), "BMP"), upright));
    }

    // A picture larger than the control takes is refused, and the control
    // says so with the limit: to its host for PhotoField and LoadImage, and
    // in a message of its own for a paste. A photo over the limit that
    // libjpeg can decode at a reduced scale is taken at that scale.
    void tooLargeIsSaid()
    {
        // 6000 × 4001 is 24006000 pixels, one row more than 6000 × 4000. A one-bit fill keeps the
        // PNG small while the picture stays that large.
        QImage taller(6000, 4001, QImage::Format_Mono);
        taller.fill(1);
        const QByteArray png = encoded(taller, "PNG");
        const QImage earlier = testPicture(30, 20, 4);
        Control c = showing(earlier);
        QSignalSpy said(c.get(), SIGNAL(PictureTooLarge(QString)));
        loadImage(c.get(), writeFile(m_dir, QStringLiteral("taller.png"), png));
        QCOMPARE(said.count(), 1);
        // The message must hold both expected phrases. The same text is compared with the paste
        // message box below.
        const QString text = said.first().first().toString();
        QVERIFY2(text.contains(QStringLiteral("بزرگتر از حد مجاز")) && text.contains(QStringLiteral("24 ميليون پيكسل")),
                 qPrintable(text));
        // The refused file leaves the earlier picture shown.
        QVERIFY(samePixels(shown(c.get()), earlier));
        // PhotoField is refused as well, with a second notice, and then reads as invalid.
        setPhoto(c.get(), png);
        QCOMPARE(said.count(), 2);
        QVERIFY(!photo(c.get()).isValid());
        // Bytes that are no picture are refused without a word.
        setPhoto(c.get(), QByteArray("no picture"));
        loadImage(c.get(), writeFile(m_dir, QStringLiteral("none.png"), "no picture"));
        QCOMPARE(said.count(), 2);

        // The clipboard takes ownership of the QMimeData, which is why it is made with new and
        // never deleted.
        auto* offered = new QMimeData;
        offered->setData(QStringLiteral("image/png"), png);
        QGuiApplication::clipboard()->setMimeData(offered);
        // A paste tells the host too, and also opens a message box of its own.
        menuItem(c.get(), "mnuPaste")->trigger();
        QCOMPARE(said.count(), 3);
        auto* box = c->findChild<QMessageBox*>(QStringLiteral("mnuPasteRefused"));
        QVERIFY(box);
        // QTRY_VERIFY waits, because the box may only become visible once events are processed.
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), text);
        // The message is laid out right to left.
        QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
        box->close();

        // 8000 × 6000 is 48000000 pixels. libjpeg's half scale gives 4000 × 3000, which is
        // 12000000 and is taken without a notice.
        setPhoto(c.get(), jpegGradient(8000, 6000, false));
        QCOMPARE(said.count(), 3);
        QCOMPARE(shown(c.get()).size(), QSize(4000, 3000));
    }

    // Paste takes the clipboard's raw picture bytes through the same checks
    // as a file, never the picture Qt would decode for the clipboard: a 70-
    // byte BMP claiming 5600 × 5600 pastes nothing and takes no memory; a
    // whole PNG beside it is taken.
    void pasteTakesRawBytes()
    {
        const QImage earlier = testPicture(30, 20, 4);
        Control c = showing(earlier);
        auto* lying = new QMimeData;
        // Only the raw BMP bytes are offered, so the test can see whether the control decodes them
        // itself.
        lying->setData(QStringLiteral("image/bmp"), lyingBmp(5600, 5600, 16));
        QGuiApplication::clipboard()->setMimeData(lying);
        // Paste is enabled because file bytes are present, even though they turn out not to be a
        // picture.
        QVERIFY(menuItem(c.get(), "mnuPaste")->isEnabled());
        QSignalSpy changed(c.get(), SIGNAL(PropertyChanged(QString)));
        const qint64 before = residentBytes();
        menuItem(c.get(), "mnuPaste")->trigger();
        // Painting makes sure any buffer made for the claimed size would be counted.
        c->grab();
        const qint64 grown = residentBytes() - before;
        QVERIFY2(grown < 16 * 1024 * 1024, qPrintable(QString::number(grown)));
        // The lying BMP changes nothing and sends no notice.
        QCOMPARE(changed.count(), 0);
        QVERIFY(samePixels(shown(c.get()), earlier));

        const QImage pasted = testPicture(12, 9, 6);
        auto* both = new QMimeData;
        both->setData(QStringLiteral("image/bmp"), lyingBmp(5600, 5600, 16));
        // A whole PNG sits beside the lying BMP. The control must end up with the PNG's picture.
        both->setData(QStringLiteral("image/png"), encoded(pasted, "PNG"));
        QGuiApplication::clipboard()->setMimeData(both);
        menuItem(c.get(), "mnuPaste")->trigger();
        QCOMPARE(changed.count(), 1);
        QVERIFY(samePixels(shown(c.get()), pasted));

        // A picture only Qt holds decoded, with no file bytes, is not offered.
        auto* decoded = new QMimeData;
        // Only decoded image data, with no file bytes, so Paste stays disabled.
        decoded->setImageData(earlier);
        QGuiApplication::clipboard()->setMimeData(decoded);
        QVERIFY(!menuItem(c.get(), "mnuPaste")->isEnabled());
    }

    void mouse_data()
    {
        QTest::addColumn<bool>("menuOn");
        QTest::newRow("context menu on") << true;
        QTest::newRow("context menu off") << false;
    }
    void mouse()
    {
        QFETCH(bool, menuOn);
        Control c = showing(testPicture(10, 10));
        // Set per row, so every check below sees the menu either on or off.
        c->setProperty("RightClickMenu", menuOn);
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(c.get()));
        QWidget* img = imgOf(c.get());
        auto* mnu = c->findChild<QMenu*>(QStringLiteral("mnu"));
        // The spied arguments are button, shift state, x and y, with x and y in twips.
        QSignalSpy down(c.get(), SIGNAL(MouseDown(short, short, float, float)));
        QSignalSpy up(c.get(), SIGNAL(MouseUp(short, short, float, float)));
        QSignalSpy click(c.get(), SIGNAL(Click()));
        QSignalSpy dblClick(c.get(), SIGNAL(DblClick()));
        QSignalSpy move(c.get(), SIGNAL(MouseMove(short, short, float, float)));

        // The test expects button 1 for left, and shift 3 for Shift with Control.
        QTest::mouseClick(img, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(12, 30));
        QCOMPARE(down.count(), 1);
        QCOMPARE(down.at(0).at(0).toInt(), 1);
        QCOMPARE(down.at(0).at(1).toInt(), 3);
        // The position is reported in twips, through the same conversion as twipsOf.
        QCOMPARE(down.at(0).at(2).toFloat(), twipsOf(12));
        QCOMPARE(down.at(0).at(3).toFloat(), twipsOf(30));
        QCOMPARE(click.count(), 1);
        QVERIFY(!mnu->isVisible());

        // The test expects button 2 for right, and shift 4 for Alt.
        QTest::mouseClick(img, Qt::RightButton, Qt::AltModifier, QPoint(20, 5));
        QCOMPARE(down.count(), 2);
        QCOMPARE(down.at(1).at(0).toInt(), 2);
        QCOMPARE(down.at(1).at(1).toInt(), 4);
        QCOMPARE(click.count(), 1);
        // With the menu on, a right press opens it, and no MouseUp is sent in that row, not even
        // for the earlier left click.
        if (menuOn) {
            QCOMPARE(up.count(), 0);
            QVERIFY(mnu->isVisible());
            mnu->hide();
        } else {
            QCOMPARE(up.count(), 2);
            QCOMPARE(up.at(0).at(0).toInt(), 1);
            QCOMPARE(up.at(1).at(0).toInt(), 2);
            QCOMPARE(up.at(1).at(1).toInt(), 4);
            QCOMPARE(up.at(1).at(2).toFloat(), twipsOf(20));
            QCOMPARE(up.at(1).at(3).toFloat(), twipsOf(5));
            QVERIFY(!mnu->isVisible());
        }

        // The move carries no changing button but holds the middle one. The test expects button 4
        // and shift 1, so MouseMove reports the held buttons.
        QMouseEvent moved(QEvent::MouseMove, QPointF(7, 9), img->mapToGlobal(QPointF(7, 9)), Qt::NoButton,
                          Qt::MiddleButton, Qt::ShiftModifier);
        QApplication::sendEvent(img, &moved);
        QCOMPARE(move.count(), 1);
        QCOMPARE(move.at(0).at(0).toInt(), 4);
        QCOMPARE(move.at(0).at(1).toInt(), 1);
        QCOMPARE(move.at(0).at(2).toFloat(), twipsOf(7));
        QCOMPARE(move.at(0).at(3).toFloat(), twipsOf(9));

        // A double click: press, release, the second press, release. The
        // second press is the double click, its release is no click.
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                        QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            // Press and double-click events hold the left button. Releases hold none.
            const bool pressed = type != QEvent::MouseButtonRelease;
            QMouseEvent e(type, QPointF(3, 3), img->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                          pressed ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(img, &e);
        }
        // Only the first press counts as MouseDown. The double-click press sends DblClick instead.
        QCOMPARE(down.count(), 3);
        QCOMPARE(up.count(), menuOn ? 0 : 4);
        // Only the first release of the pair makes a Click.
        QCOMPARE(click.count(), 2);
        QCOMPARE(dblClick.count(), 1);
    }

    void placeholderShownOnlyByLoadImage()
    {
        const QImage first = testPicture(4, 4, 1);
        const QImage second = testPicture(4, 4, 2);
        Control c = restored();
        QSignalSpy changed(c.get(), SIGNAL(PropertyChanged(QString)));
        // Setting the placeholder sends one notice, under the key NOIMG.
        setNoImage(c.get(), first);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("NOIMG"));
        // The placeholder is only stored here, not shown.
        QVERIFY(shown(c.get()).isNull());
        loadImage(c.get());
        QVERIFY(samePixels(shown(c.get()), first));
        // Changing the placeholder leaves the one already shown until the next LoadImage.
        setNoImage(c.get(), second);
        QVERIFY(samePixels(shown(c.get()), first));
        loadImage(c.get());
        QVERIFY(samePixels(shown(c.get()), second));
        QVERIFY(!photo(c.get()).isValid());
    }

    void propertiesNotify()
    {
        Control c = restored();
        QSignalSpy changed(c.get(), SIGNAL(PropertyChanged(QString)));
        // Each setter sends its own notice under the upper-case key, in the order the properties
        // were set.
        c->setProperty("Appearance", 0);
        c->setProperty("BorderStyle", 0);
        c->setProperty("RightClickMenu", false);
        QCOMPARE(c->property("Appearance").toInt(), 0);
        QCOMPARE(c->property("BorderStyle").toInt(), 0);
        // The picture child mirrors Appearance and BorderStyle.
        QCOMPARE(imgOf(c.get())->property("Appearance").toInt(), 0);
        QCOMPARE(imgOf(c.get())->property("BorderStyle").toInt(), 0);
        QStringList keys;
        for (const auto& args : changed)
            keys << args.at(0).toString();
        QCOMPARE(keys, QStringList({"APPEARANCE", "BORDERSTYLE", "RIGHTCLICKMENU"}));
    }

    void newInstanceProperties()
    {
        Control c = create();
        // initProperties is what a host calls for a brand-new instance, instead of reading a bag.
        QMetaObject::invokeMethod(c.get(), "initProperties");
        QCOMPARE(c->property("Appearance").toInt(), 1);
        QCOMPARE(c->property("BorderStyle").toInt(), 1);
        // Nothing but the context menu, off until switched on, differs from
        // what a restore assumes.
        RecordingBag bag;
        writeProperties(c.get(), &bag);
        // Only RIGHTCLICKMENU is stored. Appearance and BorderStyle 1 match the restore defaults.
        QCOMPARE(bag.stores, QStringList({"RIGHTCLICKMENU"}));
        QCOMPARE(bag.values.value("RIGHTCLICKMENU"), QVariant(false));
    }

    void defaultsWriteNothing()
    {
        Control c = restored();
        // A restore with no keys turns the menu on.
        QCOMPARE(c->property("RightClickMenu").toBool(), true);
        RecordingBag bag;
        writeProperties(c.get(), &bag);
        // Nothing is stored. Every key is erased instead, so stale values in a reused bag go away.
        QVERIFY(bag.stores.isEmpty());
        QVERIFY(bag.values.isEmpty());
        // The erase order is the same fixed key order writeProperties uses for stores.
        QCOMPARE(bag.erases, QStringList({"APPEARANCE", "BORDERSTYLE", "IMG", "NOIMG", "RIGHTCLICKMENU"}));
    }

    void writesEveryKeyInOrder()
    {
        const QImage source = testPicture(9, 7, 4);
        const QImage placeholder = testPicture(3, 3, 8);
        Control c = showing(source);
        c->setProperty("Appearance", 0);
        c->setProperty("BorderStyle", 0);
        setNoImage(c.get(), placeholder);
        c->setProperty("RightClickMenu", false);
        RecordingBag bag;
        writeProperties(c.get(), &bag);
        // Every key differs from its default, so each is stored, in the fixed order.
        QCOMPARE(bag.stores, QStringList({"APPEARANCE", "BORDERSTYLE", "IMG", "NOIMG", "RIGHTCLICKMENU"}));
        QCOMPARE(bag.values.value("APPEARANCE"), QVariant(0));
        QCOMPARE(bag.values.value("BORDERSTYLE"), QVariant(0));
        // IMG holds exactly the bytes PhotoField gives.
        QCOMPARE(bag.values.value("IMG"), photo(c.get()));
        // NOIMG holds the placeholder as encoded picture bytes that Qt can decode.
        QVERIFY(samePixels(QImage::fromData(bag.values.value("NOIMG").toByteArray()), placeholder));
        QCOMPARE(bag.values.value("RIGHTCLICKMENU"), QVariant(false));
    }

    void restoreAppliesPictureBeforePlaceholder()
    {
        const QImage placeholder = testPicture(5, 5, 6);
        RecordingBag bag;
        // Only NOIMG is present, so IMG reads as invalid.
        bag.values.insert("NOIMG", encoded(placeholder, "PNG"));
        Control c = create();
        readProperties(c.get(), &bag);
        // IMG is read before NOIMG. Restoring the picture first keeps the newly read placeholder
        // from being shown.
        QCOMPARE(bag.reads, QStringList({"APPEARANCE", "BORDERSTYLE", "IMG", "NOIMG", "RIGHTCLICKMENU"}));
        // Restored without a picture: an empty picture, not the placeholder.
        QVERIFY(shown(c.get()).isNull());
        QVERIFY(!photo(c.get()).isValid());
        QVERIFY(samePixels(c->property("NoImage").value<QImage>(), placeholder));
        QCOMPARE(c->property("RightClickMenu").toBool(), true);
        // Only LoadImage brings up the restored placeholder.
        loadImage(c.get());
        QVERIFY(samePixels(shown(c.get()), placeholder));
    }

    void settingsRoundTrip()
    {
        const QImage source = testPicture(14, 9, 12);
        const QImage placeholder = testPicture(4, 6, 13);
        Control a = showing(source);
        a->setProperty("Appearance", 0);
        setNoImage(a.get(), placeholder);
        a->setProperty("RightClickMenu", false);
        const QString path = m_dir.filePath(QStringLiteral("form.ini"));
        {
            QSettings settings(path, QSettings::IniFormat);
            // All of this control's keys live under this group.
            settings.beginGroup(QStringLiteral("Pixolet1"));
            // A stale value from an earlier save is dropped.
            settings.setValue(QStringLiteral("BORDERSTYLE"), 0);
            PixoletSettingsBag bag(settings);
            // The braces end the write's QSettings object, which saves to the file before the
            // second one reads it.
            writeProperties(a.get(), &bag);
        }
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Pixolet1"));
        // Four keys: APPEARANCE, IMG, NOIMG and RIGHTCLICKMENU. BORDERSTYLE was erased.
        QCOMPARE(settings.childKeys().size(), 4);
        PixoletSettingsBag bag(settings);
        Control b = create();
        readProperties(b.get(), &bag);
        QCOMPARE(b->property("Appearance").toInt(), 0);
        // With no BORDERSTYLE key, the restore default 1 applies.
        QCOMPARE(b->property("BorderStyle").toInt(), 1);
        QCOMPARE(b->property("RightClickMenu").toBool(), false);
        QVERIFY(samePixels(shown(b.get()), source));
        // Restored photo bytes equal the saved ones.
        QCOMPARE(photo(b.get()), photo(a.get()));
        QVERIFY(samePixels(b->property("NoImage").value<QImage>(), placeholder));
    }

    void restoreFromMap()
    {
        const QImage source = testPicture(6, 6, 14);
        Control a = showing(source);
        a->setProperty("BorderStyle", 0);
        QVariantMap saved;
        // An overload of writeProperties returns the keys as a map, holding only keys that differ
        // from the defaults.
        QMetaObject::invokeMethod(a.get(), "writeProperties", Q_RETURN_ARG(QVariantMap, saved));
        // QVariantMap keeps its keys sorted, so this order is alphabetical.
        QCOMPARE(saved.keys(), QStringList({"BORDERSTYLE", "IMG"}));
        Control b = create();
        // The map overload of readProperties restores from the same map.
        QMetaObject::invokeMethod(b.get(), "readProperties", Q_ARG(QVariantMap, saved));
        QCOMPARE(b->property("BorderStyle").toInt(), 0);
        QVERIFY(samePixels(shown(b.get()), source));
    }

    void registerAndUnregister()
    {
        const QString path = m_dir.filePath(QStringLiteral("config/prjPixolet/registry.ini"));
        // The library writes its registry entries to the file this variable names.
        qputenv("PIXOLET_REGISTRY", path.toLocal8Bit());
        {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QSettings other(path, QSettings::IniFormat);
            // A foreign entry that unregistering must leave alone.
            other.setValue(QStringLiteral("Other/Name"), QStringLiteral("another class"));
        }
        QCOMPARE(m_register(), PIXOLET_S_OK);
        // Registering twice must succeed again.
        QCOMPARE(m_register(), PIXOLET_S_OK);
        const QString clsid = QStringLiteral(PIXOLET_CLSID);
        const QString typelib = QStringLiteral(PIXOLET_TYPELIB_GUID);
        {
            QSettings registry(path, QSettings::IniFormat);
            QCOMPARE(registry.value("prjPixolet.Pixolet/CLSID").toString(), clsid);
            QCOMPARE(registry.value("CLSID/" + clsid + "/ProgID").toString(), QStringLiteral("prjPixolet.Pixolet"));
            QCOMPARE(registry.value("CLSID/" + clsid + "/TypeLib").toString(), typelib);
            // Canonical paths are compared, so a relative or linked library path still matches.
            QCOMPARE(QFileInfo(registry.value("CLSID/" + clsid + "/InprocServer").toString()).canonicalFilePath(),
                     QFileInfo(QStringLiteral(PIXOLET_LIBRARY)).canonicalFilePath());
            QCOMPARE(registry.value("TypeLib/" + typelib + "/Name").toString(), QStringLiteral("prjPixolet"));
            QCOMPARE(registry.value(QStringLiteral("Interface/" PIXOLET_IID_DEFAULT "/Name")).toString(),
                     QStringLiteral("_Pixolet"));
            QCOMPARE(registry.value(QStringLiteral("Interface/" PIXOLET_IID_EVENTS "/Name")).toString(),
                     QStringLiteral("__Pixolet"));
            // Registering kept the foreign entry.
            QCOMPARE(registry.value("Other/Name").toString(), QStringLiteral("another class"));
        }
        QCOMPARE(m_unregister(), PIXOLET_S_OK);
        {
            QSettings registry(path, QSettings::IniFormat);
            // Unregistering removes only this library's keys.
            QCOMPARE(registry.allKeys(), QStringList({"Other/Name"}));
        }
        // Unregistering with nothing left still succeeds.
        QCOMPARE(m_unregister(), PIXOLET_S_OK);
        // Cleared so that later slots use the default registry.
        qunsetenv("PIXOLET_REGISTRY");
    }

    void registryThatCannotBeWritten()
    {
        // A folder cannot be made below a file, not even by root.
        const QString file = writeFile(m_dir, QStringLiteral("a-file"), "x");
        qputenv("PIXOLET_REGISTRY", (file + QStringLiteral("/registry.ini")).toLocal8Bit());
        // Failure is any negative answer, not a particular code.
        QVERIFY(m_register() < 0);
        qunsetenv("PIXOLET_REGISTRY");
    }

    void classObject_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<bool>("known");
        QTest::newRow("class GUID") << QByteArray(PIXOLET_CLSID) << true;
        // Lower case, braces dropped and the capitalised name are still accepted.
        QTest::newRow("lower case") << QByteArray(PIXOLET_CLSID).toLower() << true;
        QTest::newRow("without braces") << QByteArray(PIXOLET_CLSID).mid(1, 36) << true;
        QTest::newRow("name") << QByteArray(PIXOLET_PROGID) << true;
        QTest::newRow("name in capitals") << QByteArray(PIXOLET_PROGID).toUpper() << true;
        // GUIDs of the type library and the interface name something else, so they are refused.
        QTest::newRow("type library GUID") << QByteArray(PIXOLET_TYPELIB_GUID) << false;
        QTest::newRow("interface GUID") << QByteArray(PIXOLET_IID_DEFAULT) << false;
        QTest::newRow("another name") << QByteArray("prjPixolet.Other") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("garbage") << QByteArray("{not a guid}") << false;
        // Nothing but the GUID itself: no text after it, no lone or doubled
        // brace, no blanks, no other spelling of it.
        const QByteArray guid(PIXOLET_CLSID);
        const QByteArray bare = guid.mid(1, 36);
        QTest::newRow("text after the GUID") << guid + "x" << false;
        QTest::newRow("closing brace missing") << guid.chopped(1) << false;
        QTest::newRow("opening brace missing") << guid.mid(1) << false;
        QTest::newRow("closing brace doubled") << guid + "}" << false;
        QTest::newRow("opening brace doubled") << "{" + guid << false;
        QTest::newRow("blank before") << " " + guid << false;
        QTest::newRow("blank after") << guid + " " << false;
        QTest::newRow("bare GUID and more") << bare + "0" << false;
        QTest::newRow("bare GUID cut short") << bare.chopped(1) << false;
        QTest::newRow("parentheses") << "(" + bare + ")" << false;
        QTest::newRow("without hyphens") << QByteArray(bare).replace('-', "") << false;
        // Only the first ten characters are lower-cased, and the mix is accepted.
        QTest::newRow("mixed case") << guid.left(10).toLower() + guid.mid(10) << true;
        QTest::newRow("name and more") << QByteArray(PIXOLET_PROGID ".") << false;
        // A trailing line break is refused like any other extra character.
        QTest::newRow("name and a line break") << QByteArray(PIXOLET_PROGID "\n") << false;
    }
    void classObject()
    {
        QFETCH(QByteArray, id);
        QFETCH(bool, known);
        // A non-null value, so the unknown rows show that the call resets it to null.
        const PixoletClassFactory* factory = reinterpret_cast<const PixoletClassFactory*>(this);
        const int answer = m_getClassObject(id.constData(), &factory);
        if (!known) {
            QCOMPARE(answer, PIXOLET_E_CLASSNOTAVAILABLE);
            // On refusal the out-pointer must be cleared, not left as it was.
            QVERIFY(!factory);
            return;
        }
        QCOMPARE(answer, PIXOLET_S_OK);
        QVERIFY(factory && factory->CreateInstance);
        // The factory names the class by its name as well.
        QCOMPARE(QByteArray(factory->progId), QByteArray(PIXOLET_PROGID));
        QWidget parent;
        // The stack parent owns this control and deletes it when the slot returns.
        auto* control = static_cast<QWidget*>(factory->CreateInstance(&parent));
        QVERIFY(control);
        QCOMPARE(control->parentWidget(), &parent);
        QVERIFY(control->inherits("Pixolet"));
    }

    void classObjectWithoutPointers()
    {
        // A null out-pointer is refused with its own code before the id is looked at.
        QCOMPARE(m_getClassObject(PIXOLET_CLSID, nullptr), PIXOLET_E_POINTER);
        const PixoletClassFactory* factory = nullptr;
        // A null id is treated as unknown, and the out-pointer is still cleared.
        QCOMPARE(m_getClassObject(nullptr, &factory), PIXOLET_E_CLASSNOTAVAILABLE);
        QVERIFY(!factory);
    }

    void canUnloadNow()
    {
        // At this point every control from earlier slots has been destroyed, so none is live.
        QCOMPARE(m_canUnloadNow(), PIXOLET_S_OK);
        Control a = create();
        Control b = create();
        QCOMPARE(m_canUnloadNow(), PIXOLET_S_FALSE);
        a.reset();
        // With one control still live, unloading is not yet allowed.
        QCOMPARE(m_canUnloadNow(), PIXOLET_S_FALSE);
        b.reset();
        // The answer goes back to S_OK only when the last control is gone.
        QCOMPARE(m_canUnloadNow(), PIXOLET_S_OK);
    }

private:
    QByteArray throughBlob(const QByteArray& bytes)
    {
        // A connection of its own, removed by name at the end of each call.
        const QString name = QStringLiteral("blob");
        QByteArray back;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // The same file is used by every call. Each insert gets a new id, so earlier rows
            // stay.
            db.setDatabaseName(m_dir.filePath(QStringLiteral("photos.db")));
            if (!db.open())
                qFatal("database: %s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS photos (id INTEGER PRIMARY KEY, picture BLOB)"));
            q.prepare(QStringLiteral("INSERT INTO photos (picture) VALUES (?)"));
            // Bound as a QByteArray, so SQLite stores the value as a blob.
            q.addBindValue(bytes);
            if (!q.exec())
                qFatal("insert: %s", qPrintable(q.lastError().text()));
            const QVariant id = q.lastInsertId();
            // typeof makes sure the value really went in as a blob and not as text.
            q.prepare(QStringLiteral("SELECT typeof(picture), picture FROM photos WHERE id = ?"));
            q.addBindValue(id);
            // Any failure aborts the run, so a test never compares against an empty result.
            if (!q.exec() || !q.next() || q.value(0).toString() != u"blob")
                qFatal("select: %s", qPrintable(q.lastError().text()));
            back = q.value(1).toByteArray();
        }
        QSqlDatabase::removeDatabase(name);
        return back;
    }
};

// Supplies main, which makes the application object that widgets and the clipboard need, then runs
// the slots in declaration order.
QTEST_MAIN(TestPixolet)
#include "tst_pixolet.moc"
