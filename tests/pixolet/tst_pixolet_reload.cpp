// The image-box library unloaded when it says it may be, and loaded again,
// in a process of its own: no other handle may keep the library in memory.
#include "PixoletEntry.h"
#include "PropertyBag.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLibrary>
#include <QSignalSpy>
#include <QTest>

class TestPixoletReload : public QObject {
    Q_OBJECT

    // Makes a control and works it the way a host does, through the
    // meta-object: every property read (which registers their types, the
    // enumerations among them, with Qt), written, saved and restored; then
    // destroys it.
    static void useOneControl(PixoletGetClassObjectFn getClassObject)
    {
        const PixoletClassFactory* factory = nullptr;
        QCOMPARE(getClassObject(PIXOLET_PROGID, &factory), PIXOLET_S_OK);
        QWidget host;
        auto* control = static_cast<QWidget*>(factory->CreateInstance(&host));
        QVERIFY(control);
        QVERIFY(control->inherits("Pixolet"));
        QSignalSpy changed(control, SIGNAL(PropertyChanged(QString)));
        QVERIFY(QMetaObject::invokeMethod(control, "initProperties"));
        QCOMPARE(control->property("Appearance").toInt(), 1);
        QCOMPARE(control->property("BorderStyle").toInt(), 1);
        QVERIFY(control->property("NoImage").isValid());
        QVERIFY(control->setProperty("Appearance", 0));
        QVERIFY(control->setProperty("BorderStyle", 0));
        QImage picture(16, 12, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "BMP");
        control->setProperty("PhotoField", bytes);
        QVERIFY(control->property("PhotoField").toByteArray().startsWith("BM"));
        QVariantMap saved;
        QVERIFY(QMetaObject::invokeMethod(control, "writeProperties", Q_RETURN_ARG(QVariantMap, saved)));
        QVERIFY(QMetaObject::invokeMethod(control, "readProperties", Q_ARG(QVariantMap, saved)));
        QVariantMap map;
        PixoletMapBag bag(map);
        QVERIFY(QMetaObject::invokeMethod(control, "writeProperties", Q_ARG(PixoletPropertyBag*, &bag)));
        QVERIFY(map.contains(QStringLiteral("IMG")));
        QCOMPARE(map.value(QStringLiteral("APPEARANCE")).toInt(), 0);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(changed.count() > 0);
        delete control;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void unloadWhenAllowedAndLoadAgain()
    {
        for (int round = 0; round < 3; ++round) {
            QLibrary library(QStringLiteral(PIXOLET_LIBRARY));
            QVERIFY2(library.load(), qPrintable(library.errorString()));
            const auto getClassObject =
                reinterpret_cast<PixoletGetClassObjectFn>(library.resolve("DllGetClassObject"));
            const auto canUnloadNow = reinterpret_cast<PixoletCanUnloadNowFn>(library.resolve("DllCanUnloadNow"));
            QVERIFY(getClassObject && canUnloadNow);
            useOneControl(getClassObject);
            if (QTest::currentTestFailed())
                return;
            // With no control left, the library says it may go, and the
            // host unloads it.
            QCOMPARE(canUnloadNow(), PIXOLET_S_OK);
            QVERIFY(library.unload());
        }
    }
};

QTEST_MAIN(TestPixoletReload)
#include "tst_pixolet_reload.moc"
