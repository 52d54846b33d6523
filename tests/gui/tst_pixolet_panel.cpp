// The image box of the settings panel, made by the library that the program
// loads from its own folder (the build puts it beside the tests too).
#include "app/gui/MainWindow.h"
#include "app/gui/PixoletHost.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

class TestPixoletPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }

    void pixolet1OnTheSettingsPanel()
    {
        // As in the build folder, where the program runs beside the folder
        // that bears the library's bare name.
        QVERIFY(QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/pixolet")).isDir());
        TempDataFolder tmp;
        QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
        ScriptedPrompts prompts;
        AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
        MainWindow w(ctx);
        w.load();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Nothing of the library is made before the panel is opened.
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("Pixolet1")));
        w.findChild<QPushButton*>(QStringLiteral("Command9"))->click();

        auto* frame8 = w.findChild<QWidget*>(QStringLiteral("Frame8"));
        QVERIFY(frame8 && frame8->isVisible());
        auto* pixolet1 = frame8->findChild<QWidget*>(QStringLiteral("Pixolet1"), Qt::FindDirectChildrenOnly);
        QVERIFY2(pixolet1, "the image-box library was not found beside the test");
        QVERIFY(pixolet1->inherits("Pixolet"));
        QVERIFY(pixolet1->isVisible());
        QCOMPARE(pixolet1->geometry(), QRect(twips(1920), twips(360), twips(1035), twips(735)));
        QCOMPARE(pixolet1->property("RightClickMenu").toBool(), true);
        QVERIFY(!pixolet1->property("PhotoField").isValid());
        auto* img = pixolet1->findChild<QWidget*>(QStringLiteral("img"));
        QVERIFY(img && img->property("Picture").value<QImage>().isNull());

        // Beneath the logo box, which it lies inside.
        auto* picture2 = frame8->findChild<QWidget*>(QStringLiteral("Picture2"));
        QVERIFY(picture2->geometry().contains(pixolet1->geometry()));
        const QObjectList order = frame8->children();
        QVERIFY(order.indexOf(pixolet1) < order.indexOf(picture2));
    }

    // The library is found by its file name, whatever else lies beside it
    // under a name QLibrary might try.
    void libraryBesideFoldersOfLikeNames()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString library = pixoletLibraryPath(dir.path());
        QVERIFY(QFile::copy(pixoletLibraryPath(QCoreApplication::applicationDirPath()), library));
        const QString bare = QFileInfo(library).completeBaseName();
        for (const QString& name : {QStringLiteral("pixolet"), bare})
            QVERIFY(QDir(dir.path()).mkpath(name));
        QWidget parent;
        QWidget* control = createPixolet(&parent, QStringLiteral("Pixolet1"), dir.path());
        QVERIFY(control);
        QVERIFY(control->inherits("Pixolet"));
        QCOMPARE(control->objectName(), QStringLiteral("Pixolet1"));
    }

    void missingLibraryLeavesNoControl()
    {
        QTemporaryDir empty;
        QWidget parent;
        QVERIFY(!createPixolet(&parent, QStringLiteral("Pixolet1"), empty.path()));
        QVERIFY(parent.children().isEmpty());
    }
};

QTEST_MAIN(TestPixoletPanel)
#include "tst_pixolet_panel.moc"
