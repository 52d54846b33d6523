// The main window and the about box, driven offscreen on a real data folder.
#include "base/Version.h"
#include "app/DisplayReach.h"
#include "AppFixture.h"
#include "app/gui/About.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/Skins.h"
#include "gui/Twips.h"
#include "gui/AppLook.h"
#include "app/gui/ItemTextPanel.h"
#include "app/gui/SettingsPanel.h"
#include "app/gui/ExitDialog.h"
#include "app/gui/StartUp.h"
#include "base/DataFolder.h"
#include "base/Database.h"
#include "base/Schema.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QLocalServer>
#include <QDir>
#include <QEnterEvent>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

struct Main : test::AppFixture {
    std::unique_ptr<MainWindow> w;

    explicit Main(const ClinicSettings* row = nullptr)
    {
        if (row && !tmp.settings().save(*row).has_value())
            qFatal("settings row");
    }
    MainWindow& make()
    {
        w = std::make_unique<MainWindow>(ctx);
        return *w;
    }
    MainWindow& loaded()
    {
        make().load();
        return *w;
    }
    template <class T = QWidget> T* child(const char* name) const
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }
};

ClinicSettings sampleRow()
{
    ClinicSettings s;
    s.name = QStringLiteral("مرکز مشاوره آرامش");
    s.address = QStringLiteral("خيابان اول، پلاک ۱۲");
    s.contacts = {QString(), QStringLiteral("@aramesh_clinic"), QString(), QString(), QString(), QStringLiteral("021-5550")};
    s.subjectCodeTerm = QStringLiteral("شماره پرونده");
    s.logoFlag = QStringLiteral("1");
    return s;
}

QString hintFor(const char* button)
{
    if (qstrcmp(button, "Command1") == 0)
        return QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد آزمودني را وارد کنيد");
    if (qstrcmp(button, "Command9") == 0)
        return QStringLiteral("با کليک بر روي اين دکمه شمامي توانيد:- تم برنامه را عوض کنيد - نام و آدرس کلينيک را وارد کنيد - ويرايش سوالات درصورتيكه اشتباه تايپي وجود داشته باشد و غيره");
    return {};
}

// The exit dialogs on screen.
QList<ExitDialog*> exitDialogs()
{
    QList<ExitDialog*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ExitDialog*>(w); d && d->isVisible())
            out << d;
    return out;
}

void sendEnter(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }
    // An exit dialog outlives the data folder of its test: deleted, not
    // closed, since its close would open a main window on that folder.
    void cleanup() { qDeleteAll(exitDialogs()); }

    void loadSetsCaptionsAndFlag()
    {
        const ClinicSettings row = sampleRow();
        Main m(&row);
        MainWindow& w = m.make();
        QCOMPARE(w.handOverFlag(), QStringLiteral("1")); // before the load
        w.load();
        QCOMPARE(w.handOverFlag(), QStringLiteral("2"));
        QCOMPARE(w.objectName(), QStringLiteral("Frm1"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Talvex Talvex"));
        QCOMPARE(m.child<QLabel>("SkinLabel9")->text(), QStringLiteral("Talvex V: 2.11"));
        QCOMPARE(m.child<QLabel>("SkinLabel10")->text(), QStringLiteral("ورژن نرم افزار شما"));
        QCOMPARE(w.size(), QSize(twips(10425), twips(8145)));
        QCOMPARE(w.pos(), QPoint(twips(2085), twips(745)));
        // The settings row reaches the boxes other windows read and the captions that carry it.
        QCOMPARE(w.subjectCodeTerm(), row.subjectCodeTerm);
        QCOMPARE(w.clinicName(), row.name);
        QCOMPARE(w.clinicAddress(), row.address);
        QCOMPARE(w.logoFlag(), 1);
        QCOMPARE(m.child<QLabel>("SkinLabel1")->text(), row.name);
        QCOMPARE(m.child<QPushButton>("Command4")->text(), QStringLiteral("نمايش ") + row.subjectCodeTerm);
        QCOMPARE(w.clinicContacts(), row.contacts[1] + QStringLiteral("\r\n") + row.contacts[5] + QStringLiteral("\r\n"));
        QCOMPARE(m.child<QPlainTextEdit>("Txtmosh")->isVisibleTo(&w), false);
        QCOMPARE(m.child<QLineEdit>("Text3")->isVisibleTo(&w), false);
        QVERIFY(!m.child("Frame2")->isVisibleTo(&w));
        // The other panels are made when first opened: none shows after the load.
        for (const char* panel : {"Frame1", "Frame6", "Frame8", "Frame9", "Frame10"}) {
            auto* p = w.findChild<QWidget*>(QLatin1String(panel));
            QVERIFY2(!p || !p->isVisibleTo(&w), panel);
        }
        QVERIFY(m.prompts.shown.isEmpty());
        // The clinic-details panel, once opened, names the term beside its box.
        m.child<QPushButton>("Command9")->click();
        m.child<QPushButton>("Command67")->click();
        QCOMPARE(m.child<QLabel>("SkinLabel5")->text(), row.subjectCodeTerm);
    }

    void termFollowsEveryEdit()
    {
        Main m;
        MainWindow& w = m.loaded();
        m.child<QPushButton>("Command9")->click();
        m.child<QPushButton>("Command67")->click();
        QSignalSpy spy(&w, &MainWindow::subjectCodeTermChanged);
        auto* text23 = m.child<QLineEdit>("Text23");
        text23->clear();
        text23->insert(QStringLiteral("کد")); // as typed
        QCOMPARE(m.child<QPushButton>("Command4")->text(), QStringLiteral("نمايش کد"));
        QCOMPARE(m.child<QLabel>("SkinLabel5")->text(), QStringLiteral("کد"));
        QCOMPARE(spy.last().at(0).toString(), QStringLiteral("کد"));
        QCOMPARE(w.subjectCodeTerm(), QStringLiteral("کد"));
        m.child<QLineEdit>("Text31")->setText(QStringLiteral("کلينيک نو"));
        QCOMPARE(m.child<QLabel>("SkinLabel1")->text(), QStringLiteral("کلينيک نو"));
    }

    void logoAtLoad_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("missing") << QString();
        QTest::newRow("png under the jpg name") << QStringLiteral("png");
        QTest::newRow("bitmap") << QStringLiteral("bmp");
        QTest::newRow("not a picture") << QStringLiteral("text");
    }
    void logoAtLoad()
    {
        QFETCH(QString, content);
        Main m;
        const QString file = m.tmp.path(schema::LogoFile);
        QFile::remove(file);
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        if (content == u"png" || content == u"bmp") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(img.save(&f, content.toLatin1().constData()));
        } else if (content == u"text") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello");
        }
        MainWindow& w = m.loaded();
        const bool shown = content == u"png" || content == u"bmp";
        QCOMPARE(!w.logoPicture().isNull(), shown);
        if (shown) {
            QCOMPARE(w.logoPicture().size(), QSize(40, 30));
            QCOMPARE(w.logoPicture().toImage().pixelColor(5, 5), QColor(Qt::red));
        }
        QCOMPARE(w.handOverFlag(), QStringLiteral("2"));
        QVERIFY(m.prompts.shown.isEmpty());
    }

    // The panels are made when first opened; until then the settings row is
    // kept as values, so what a panel saves or shows is the stored row.
    void panelsAreMadeWhenFirstOpened()
    {
        const ClinicSettings row = sampleRow();
        Main m(&row);
        MainWindow& w = m.loaded();
        w.show();
        for (const char* panel : {"Frame1", "Frame6", "Frame8", "Frame9", "Frame10"})
            QVERIFY2(!w.findChild<QWidget*>(QLatin1String(panel)), panel);

        // The logo flag saved from the settings panel keeps the rest of the row.
        m.child<QPushButton>("Command9")->click();
        QVERIFY(m.child("Frame8")->isVisible());
        QVERIFY(!w.findChild<QWidget*>(QStringLiteral("Frame9")));
        QCOMPARE(m.child<QCheckBox>("Check1")->isChecked(), true);
        m.child<QCheckBox>("Check1")->click();
        ClinicSettings expected = row;
        expected.logoFlag = QStringLiteral("0");
        QCOMPARE(m.tmp.settings().load().value(), expected);
        QCOMPARE(w.logoFlag(), 0);

        // A term typed in the details panel reaches a registration panel made later.
        m.child<QPushButton>("Command67")->click();
        m.child<QLineEdit>("Text23")->setText(QStringLiteral("پرونده"));
        m.child<QPushButton>("Command1")->click();
        QCOMPARE(m.child<QLabel>("SkinLbl")->text(), QStringLiteral(":پرونده"));
        QCOMPARE(m.child<QLineEdit>("Text31")->text(), row.name);
    }

    void hidePanelsHidesAllButTheUpdateNotice()
    {
        Main m;
        MainWindow& w = m.loaded();
        w.show();
        m.child<QPushButton>("Command9")->click();
        QVERIFY(m.child("Frame8")->isVisible());
        m.child<QPushButton>("Command67")->click();
        QVERIFY(m.child("Frame9")->isVisible());
        m.child<QPushButton>("Command68")->click();
        QVERIFY(m.child("Frame6")->isVisible());
        QVERIFY(!m.child("Frame9")->isVisible()); // opening the skins closed the details
        m.child<QPushButton>("Cmndedit")->click();
        QVERIFY(m.child("Frame1")->isVisible());
        m.child("Frame9")->show();
        m.child("Frame2")->show();
        QSignalSpy hidden(&w, &MainWindow::panelsHidden);
        w.HidePanels();
        QCOMPARE(hidden.count(), 1);
        for (const char* panel : {"Frame1", "Frame6", "Frame8", "Frame9"})
            QVERIFY2(!m.child(panel)->isVisible(), panel);
        QVERIFY(m.child("Frame2")->isVisible());
        QVERIFY(m.child<QPushButton>("Command1")->isEnabled());
    }

    void hintsFollowTheMouse_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Command1") << "Command1" << QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد آزمودني را وارد کنيد");
        QTest::newRow("Command9") << "Command9" << QStringLiteral("با کليک بر روي اين دکمه شمامي توانيد:- تم برنامه را عوض کنيد - نام و آدرس کلينيک را وارد کنيد - ويرايش سوالات درصورتيكه اشتباه تايپي وجود داشته باشد و غيره");
        QTest::newRow("Command17") << "Command17" << QStringLiteral(" ابتدا سيستم را به اينترنت وصل نموده سپس جهت بروز رساني نرم افزار به اين قسمت مراجعه نماييد");
        QTest::newRow("Command14 has none") << "Command14" << QString();
    }
    void hintsFollowTheMouse()
    {
        QFETCH(QString, button);
        QFETCH(QString, hint);
        Main m;
        MainWindow& w = m.loaded();
        w.show();
        auto* line = m.child<QLabel>("SkinLabel2");
        QVERIFY(!line->isVisible());
        sendEnter(w.findChild<QPushButton*>(button));
        QCOMPARE(line->isVisible(), !hint.isEmpty());
        QCOMPARE(line->text(), hint);
        if (hint.isEmpty())
            return;
        // A button without a hint leaves the line as it was.
        sendEnter(m.child<QPushButton>("Command6"));
        QCOMPARE(line->text(), hint);
        // The bare button column clears and hides it.
        QMouseEvent move(QEvent::MouseMove, QPointF(3, 3), QPointF(3, 3), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(m.child("Frame7"), &move);
        QVERIFY(!line->isVisible());
        QCOMPARE(line->text(), QString());
    }

    // The same through real mouse moves: a move over a button must not reach
    // the button column behind it and clear the hint it just showed.
    void hintsStayWhileTheMouseMovesOverAButton()
    {
        Main m;
        MainWindow& w = m.loaded();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* line = m.child<QLabel>("SkinLabel2");
        auto* command1 = m.child<QPushButton>("Command1");
        QTest::mouseMove(command1, QPoint(10, 10));
        QTest::mouseMove(command1, QPoint(20, 12));
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), hintFor("Command1"));
        // A button without a hint leaves the line as it was, also while moving over it.
        auto* command14 = m.child<QPushButton>("Command14");
        QTest::mouseMove(command14, QPoint(10, 10));
        QTest::mouseMove(command14, QPoint(20, 12));
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), hintFor("Command1"));
        // The bare button column clears it.
        QTest::mouseMove(m.child("Frame7"), QPoint(3, 3));
        QTRY_VERIFY(!line->isVisible());
        QCOMPARE(line->text(), QString());
        // Another button, then the bare window.
        QTest::mouseMove(m.child<QPushButton>("Command9"), QPoint(15, 10));
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), hintFor("Command9"));
        QTest::mouseMove(&w, QPoint(w.width() / 2, w.height() / 2));
        QTRY_VERIFY(!line->isVisible());
    }

    // Closed for good, the main window opens the exit dialog, once, at left
    // 5000, top 1500, and is gone.
    void escapeOpensTheExitDialog()
    {
        Main m;
        MainWindow& w = m.loaded();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        m.child<QPushButton>("Command9")->click();
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(exitDialogs().size(), 1);
        QCOMPARE(exitDialogs().first()->pos(), QPoint(twips(5000), twips(1500)));
        QCOMPARE(exitDialogs().first()->parentWidget(), nullptr);
        QVERIFY(!w.isVisible());
        QVERIFY(!m.child("Frame8")->isVisible());
    }

    void escapeFromABoxReachesTheExitButton()
    {
        Main m;
        MainWindow& w = m.loaded();
        w.show();
        m.child<QPushButton>("Command9")->click();
        m.child<QPushButton>("Command67")->click();
        QTest::keyClick(m.child<QLineEdit>("Text31"), Qt::Key_Escape);
        QCOMPARE(exitDialogs().size(), 1);
    }

    void handOverUnloadOpensNoExitDialog()
    {
        Main m;
        MainWindow& w = m.loaded();
        w.show();
        w.setHandOverFlag(QStringLiteral("1"));
        w.close();
        QCOMPARE(exitDialogs().size(), 0);
        QVERIFY(!w.isVisible());
        // The exit button and the close box in normal use open it.
        for (const bool closeBox : {false, true}) {
            Main n;
            MainWindow& v = n.loaded();
            v.show();
            if (closeBox)
                v.close();
            else
                n.child<QPushButton>("Command6")->click();
            QCOMPARE(exitDialogs().size(), 1);
            QCOMPARE(exitDialogs().first()->pos(), QPoint(twips(5000), twips(1500)));
            QVERIFY(!v.isVisible());
            cleanup();
        }
    }

    void showMainWindowMakesAFreshLoadedWindow()
    {
        const ClinicSettings row = sampleRow();
        Main m(&row);
        QPointer<MainWindow> w = showMainWindow(m.ctx);
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->handOverFlag(), QStringLiteral("2"));
        QCOMPARE(w->clinicName(), row.name);
        w->setHandOverFlag(QStringLiteral("1"));
        w->close();
        QTRY_VERIFY(w.isNull()); // deleted on close
    }

    void aboutScrollCycle()
    {
        About box;
        QCOMPARE(box.windowTitle(), QStringLiteral("about"));
        QCOMPARE(box.lineCounter(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(box.scrollLabel(i)->text(), box.lines()[i]);
        QCOMPARE(box.lines()[0], QStringLiteral("نام نرم افزار:"));
        QCOMPARE(box.lines()[1], QStringLiteral(" نرم افزار پرسشنامه تالوکس فرم بلند 240 سوالي"));
        const int bottom = 7200 - 1500; // offscreen windows have no frame
        // Each recycle brings the next place of the cycle of nine to the bottom.
        int expectedPlace = 4;
        int label = 0;
        for (int recycle = 0; recycle < 12; ++recycle) {
            QString before[4];
            int ticks = 0;
            for (;;) {
                for (int i = 0; i < 4; ++i)
                    before[i] = box.scrollLabel(i)->text();
                const int topBefore = box.labelTopTwips(label);
                box.scrollTick();
                ++ticks;
                QVERIFY(ticks < 400);
                if (topBefore <= 1000)
                    break;
                QCOMPARE(box.labelTopTwips(label), topBefore - 15);
            }
            QCOMPARE(box.labelTopTwips(label), bottom - 15);
            QCOMPARE(box.scrollLabel(label)->text(), box.lines()[expectedPlace]);
            for (int i = 0; i < 4; ++i)
                if (i != label)
                    QCOMPARE(box.scrollLabel(i)->text(), before[i]);
            expectedPlace = (expectedPlace + 1) % 9;
            label = (label + 1) % 4;
        }
        QVERIFY(box.lines()[7].isEmpty() && box.lines()[8].isEmpty());
    }

    void aboutColoursAndCredit()
    {
        About box;
        QList<QColor> top;
        for (int i = 0; i < 16; ++i) {
            box.colourTick();
            top << box.scrollLabel(0)->palette().color(QPalette::WindowText);
        }
        QCOMPARE(top[0], QColor(Qt::black));
        QCOMPARE(top[1], QColor(0x00, 0x80, 0x00)); // entry 2, dark green
        for (int i = 0; i < 8; ++i)
            QCOMPARE(top[i + 8], top[i]);

        auto* text1 = box.findChild<QLineEdit*>(QStringLiteral("Text1"));
        QVERIFY(text1->text().startsWith(QStringLiteral("   ")));
        for (int i = 0; i < 2000; ++i)
            box.creditTick();
        QCOMPARE(text1->text(), QStringLiteral("طراحي و برنامه نويسي: گروه توسعه تالوکس"));
    }

    // Opened from a skinned main window, the about box keeps its own look: the
    // top line takes the palette colour of each tick, not the skin's text colour.
    void aboutColoursShowUnderASkin()
    {
        Main m;
        MainWindow& w = m.loaded();
        applySkin(&w, m.ctx.folder, QStringLiteral("33"));
        QVERIFY(!w.styleSheet().isEmpty());
        w.show();
        bool opened = false;
        int green = 0;
        QTimer::singleShot(0, &w, [&] {
            auto* box = qobject_cast<About*>(QApplication::activeModalWidget());
            if (!box)
                return;
            opened = true;
            box->colourTick(); // entry 0
            box->colourTick(); // entry 2, dark green
            const QImage shot = box->scrollLabel(0)->grab().toImage();
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixelColor(x, y) == QColor(0x00, 0x80, 0x00))
                        ++green;
            box->reject();
        });
        m.child<QPushButton>("Command14")->click();
        QVERIFY(opened);
        QVERIFY2(green > 10, "the top line is not drawn in the palette colour");
    }

    void aboutClosesOnEscape()
    {
        About box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTest::keyClick(&box, Qt::Key_Escape);
        QVERIFY(!box.isVisible());
    }

    void programStartsAndClearsLeftovers()
    {
        // The program itself, started as a clinic starts it: on a new folder
        // it lays the folder out and paints its window; on a folder where an
        // interrupted write left its temporary file, the file is gone by the
        // time the window shows. (Part of this runs on a second thread while
        // the window system connects.)
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("data"));
        const auto start = [&] { return startsAndPaints(root, dir.path()); };
        QVERIFY(start());
        for (const QString& db : {schema::MainDb, schema::SettingsDb, schema::NormsDb, schema::ImportBufferDb})
            QVERIFY2(isSqliteFile(root + u'/' + db), qPrintable(db));
        const QString leftover = root + QStringLiteral("/.") + schema::MainDb + QStringLiteral(".a1b2c3") + TemporarySuffix;
        QFile f(leftover);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(start());
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(isSqliteFile(root + u'/' + schema::MainDb));
    }

    void secondStartLeavesTheRunningCopysFiles()
    {
        // A copy of the program running on a data folder, whose own start
        // is over once the leftovers of a killed run are gone.
        QTemporaryDir dir, stick;
        QVERIFY(dir.isValid() && stick.isValid());
        const QString root = dir.filePath(QStringLiteral("data"));
        QVERIFY(DataFolder(root).prepare().has_value());
        const QString record = root + u'/' + DataFolder::TemporaryRecordFile;
        const auto plantRecorded = [&](const QString& path) {
            TemporaryRecord r(record);
            QFile f(path);
            return r.add(path).has_value() && f.open(QIODevice::WriteOnly) && f.write("half a file") > 0;
        };
        const auto plant = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("half a file") > 0;
        };
        const QString killedRuns = temporaryFilePath(root + u'/' + schema::MainDb);
        QVERIFY(plant(killedRuns));
        QVERIFY(plantRecorded(temporaryFilePath(stick.filePath(QStringLiteral("old.TALVEX")))));
        QProcess first;
        first.setProcessEnvironment(programEnvironment(root, dir.path(), false));
        first.setProcessChannelMode(QProcess::ForwardedChannels);
        first.start(QStringLiteral(TALVEX_PROGRAM), {});
        QVERIFY(first.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(killedRuns) && !QFileInfo::exists(record), 60000);
        QCOMPARE(first.state(), QProcess::Running);

        // What the running copy is writing: a backup to a stick, recorded,
        // and files of its own in the folder.
        const QStringList running{temporaryFilePath(stick.filePath(QStringLiteral("پشتيبان.TALVEX"))),
                                  temporaryFilePath(root + u'/' + schema::MainDb),
                                  temporaryFilePath(root + u'/' + schema::BackupFolder + QStringLiteral("/b.TALVEX"))};
        QVERIFY(plantRecorded(running[0]));
        QVERIFY(plant(running[1]) && plant(running[2]));

        // A second start is told and touches nothing.
        {
            ScriptedPrompts prompts;
            DataFolder folder(root);
            const DataFolderLock lock(root);
            QCOMPARE(lock.state(), DataFolderLock::State::HeldElsewhere);
            Databases dbs;
            QVERIFY(!openDataFolder(folder, lock, dbs, prompts));
            QCOMPARE(prompts.shown.size(), 1);
            const ScriptedPrompts::Shown box = prompts.shown.first();
            QCOMPARE(box.kind, QStringLiteral("message"));
            QVERIFY2(box.text.startsWith(QStringLiteral("برنامه هم اکنون در حال اجرا است")), qPrintable(box.text));
            QVERIFY(box.text.contains(QDir::toNativeSeparators(root)));
            QCOMPARE(box.title, Prompts::appTitle());
            QCOMPARE(box.icon, Prompts::Icon::Information);
            QVERIFY(box.rightToLeft);
            QVERIFY(!dbs.main);
        }
        for (const QString& f : running)
            QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        QVERIFY(QFileInfo::exists(record));
        QCOMPARE(first.state(), QProcess::Running);

        // The running copy killed: the next start is not held up, and clears
        // what the killed copy left.
        first.kill();
        QVERIFY(first.waitForFinished(60000));
        QVERIFY(startsAndPaints(root, dir.path()));
        for (const QString& f : running)
            QVERIFY2(!QFileInfo::exists(f), qPrintable(f));
        QVERIFY(!QFileInfo::exists(record));
    }

    // Every start that reaches no display ends non-zero in the program's
    // own words, Persian and English, and nothing of the toolkit's after
    // them (no advice to reinstall): none named, an X11 display nobody
    // serves (a closed desktop, a stale ssh session), a Wayland display
    // alone with nothing there, both named and neither there.
    void withoutADisplayItSaysSoAndEnds_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("platform");
        QTest::newRow("no display named") << QString() << QString() << QString();
        QTest::newRow("a display nobody serves") << QStringLiteral(":4711") << QString() << QString();
        QTest::newRow("a forwarded display that is gone") << QStringLiteral("localhost:4711.0") << QString() << QString();
        QTest::newRow("Wayland alone, nobody there") << QString() << QStringLiteral("wayland-talvex-none") << QString();
        QTest::newRow("both, nobody there") << QStringLiteral(":4711") << QStringLiteral("wayland-talvex-none") << QString();
        QTest::newRow("X11 chosen, nobody there") << QStringLiteral(":4711") << QString() << QStringLiteral("xcb");
    }

    void withoutADisplayItSaysSoAndEnds()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, platform);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("data"));
        QProcessEnvironment env = displayEnvironment(root, dir.path());
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        if (!wayland.isEmpty())
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        const auto [code, said] = startWithout(env);
        QVERIFY(code != 0);
        QVERIFY2(said.contains(QStringLiteral("needs a desktop session")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("نشست ميز کار")), qPrintable(said));
        // What was named and did not answer is named.
        if (!display.isEmpty())
            QVERIFY2(said.contains(QStringLiteral("DISPLAY=") + display), qPrintable(said));
        if (!wayland.isEmpty() && platform.isEmpty())
            QVERIFY2(said.contains(QStringLiteral("WAYLAND_DISPLAY=") + wayland), qPrintable(said));
        // The program's words are the last, and the toolkit gives no advice.
        QVERIFY2(said.trimmed().endsWith(QStringLiteral("as the user who works with it.")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Reinstalling")), qPrintable(said));
        // Nothing was laid out for a program that never started.
        QVERIFY(!QFileInfo::exists(root));
    }

    // A Wayland desktop that answers where the toolkit's Wayland support is
    // not installed and no X11 display is named: said as such, with the
    // package that is missing, not as "no desktop".
    void waylandWithoutItsSupportIsSaidSo()
    {
        if (display::waylandPluginInstalled())
            QSKIP("the Wayland platform plugin is installed here: the toolkit would speak Wayland to the stand-in");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("data"));
        // A socket that takes connections stands for the compositor.
        QLocalServer compositor;
        QVERIFY(compositor.listen(dir.filePath(QStringLiteral("wayland-talvex"))));
        QProcessEnvironment env = displayEnvironment(root, dir.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-talvex"));
        const auto [code, said] = startWithout(env);
        QVERIFY(code != 0);
        QVERIFY2(said.contains(QStringLiteral("qt6-wayland")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("WAYLAND_DISPLAY=wayland-talvex")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("needs a desktop session")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Reinstalling")), qPrintable(said));
        QVERIFY(!QFileInfo::exists(root));
    }

    // A display that answers, but where the toolkit cannot start (here an
    // X11 address whose listener hangs up at once, as a display that refuses
    // this user does): said as the toolkit's failure, with its reason, not
    // as "no desktop".
    void toolkitFailureBesideADisplayIsSaidSo()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath(QStringLiteral("data"));
        // An X11 display number of our own in the abstract socket space,
        // where the window system's library looks first.
        int number = 0;
        int listener = -1;
        for (int n = 4712; n < 4800 && listener < 0; ++n) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = "/tmp/.X11-unix/X" + QByteArray::number(n);
            std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())) == 0
                && ::listen(fd, 16) == 0) {
                listener = fd;
                number = n;
            } else {
                ::close(fd);
            }
        }
        QVERIFY(listener >= 0);
        // Every connection is taken and hung up at once.
        std::atomic<bool> stop{false};
        std::thread hangUp([&] {
            while (!stop) {
                pollfd p{listener, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1) {
                    const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
                    if (c >= 0)
                        ::close(c);
                }
            }
        });
        QProcessEnvironment env = displayEnvironment(root, dir.path());
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(number));
        const auto [code, said] = startWithout(env);
        stop = true;
        hangUp.join();
        ::close(listener);
        QVERIFY(code != 0);
        QVERIFY2(said.contains(QStringLiteral("could not start")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("(Qt)")), qPrintable(said));
        // With its reason: something follows the program's two lines.
        const QStringList lines = said.trimmed().split(u'\n');
        QVERIFY2(lines.size() > 2, qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("needs a desktop session")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Reinstalling")), qPrintable(said));
        QVERIFY(!QFileInfo::exists(root));
    }

private:
    // The program's surroundings in the tests: offscreen, on the data folder
    // `root`, with its temporary folder `tmp`; ended at its first paint.
    static QProcessEnvironment programEnvironment(const QString& root, const QString& tmp, bool exitAtFirstPaint)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TALVEX_HOME"), root);
        if (exitAtFirstPaint)
            env.insert(QStringLiteral("TALVEX_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("TALVEX_EXIT_AT_FIRST_PAINT"));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        return env;
    }

    // The program's surroundings with no display and no platform named.
    static QProcessEnvironment displayEnvironment(const QString& root, const QString& tmp)
    {
        QProcessEnvironment env = programEnvironment(root, tmp, true);
        for (const QString& name : {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("DISPLAY"),
                                    QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XDG_SESSION_TYPE")})
            env.remove(name);
        return env;
    }

    // The program started in `env`, where it cannot show a window: its exit
    // code (-1 when it did not end by itself) and what it said on standard
    // error.
    static std::pair<int, QString> startWithout(const QProcessEnvironment& env)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(TALVEX_PROGRAM), {});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {-1, QString::fromUtf8(p.readAllStandardError())};
        }
        const QString said = QString::fromUtf8(p.readAllStandardError());
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, said};
    }

    // The program started as a clinic starts it: true once it has painted
    // its main window and ended well.
    static bool startsAndPaints(const QString& root, const QString& tmp)
    {
        QProcess p;
        p.setProcessEnvironment(programEnvironment(root, tmp, true));
        p.start(QStringLiteral(TALVEX_PROGRAM), {});
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               p.readAllStandardOutput().startsWith("first-paint ");
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
