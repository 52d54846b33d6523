// The exit dialog and the road out of the program: main window, exit
// dialog, backup window; the end of the program is recorded, not carried out.
#include "app/gui/MainWindow.h"
#include "app/gui/ExitDialog.h"
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Twips.h"
#include "maintenance/gui/BackupWindow.h"
#include "maintenance/gui/DownloadWindow.h"
#include "support/AppFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

const QString DesignCaption = QStringLiteral("تهيه نسخه پشتيبان");
const QString Question = QStringLiteral("آيا براي خروج از برنامه اطمينان داريد");
const QString BlinkBackup = QStringLiteral(" تهيه نسخه پشتيبان");
const QString BlinkTaking = QStringLiteral("پشتيبان گيري");

template <class T>
QList<T*> shown()
{
    QList<T*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            out << t;
    return out;
}

template <class T>
void deleteAll()
{
    QList<QPointer<QWidget>> found; // a window may take others with it
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<T*>(w))
            found << w;
    for (const QPointer<QWidget>& w : found)
        delete w.data();
}

struct Fixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
    int ends = 0;
    QPointer<ExitDialog> dialog;

    Fixture()
    {
        if (!tmp.ok())
            qFatal("data folder: %s", qPrintable(tmp.error()));
        ctx.endProgram = [this] { ++ends; };
    }
    // The windows live on the context: gone before it is.
    ~Fixture()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        deleteAll<ExitDialog>();
        deleteAll<BackupWindow>();
        deleteAll<MainWindow>();
    }
    ExitDialog& open()
    {
        dialog = showExitDialog(ctx);
        return *dialog;
    }
    template <class T = QWidget> T* child(const char* name) const
    {
        T* c = dialog->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }
    void move(const char* over) const
    {
        QWidget* w = qstrcmp(over, "window") == 0 ? static_cast<QWidget*>(dialog.data()) : child(over);
        QMouseEvent e(QEvent::MouseMove, QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A click as the mouse gives it: over the normal picture, which shows
    // the highlighted one, and then on that.
    void clickPicture(const char* normal, const char* lit) const
    {
        move(normal);
        QTest::mouseClick(child(lit), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    }
};

} // namespace

class TestExit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }

    void opensAsTheMainWindowLeavesIt()
    {
        Fixture f;
        ExitDialog loaded(f.ctx);
        loaded.load();
        QCOMPARE(loaded.pos(), QPoint(twips(5000), twips(4500)));

        ExitDialog& d = f.open();
        QVERIFY(d.isVisible());
        QCOMPARE(d.pos(), QPoint(twips(5000), twips(1500)));
        QCOMPARE(d.parentWidget(), nullptr);
        QCOMPARE(d.windowTitle(), DesignCaption);
        QCOMPARE(d.size(), QSize(twips(4365), twips(3330)));
        QVERIFY(!(d.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(f.child<QLabel>("Label1")->text(), Question);
        QCOMPARE(f.child<QCheckBox>("Check1")->text(), DesignCaption);
        QVERIFY(!f.child<QCheckBox>("Check1")->isChecked());
        QVERIFY(f.child("C1")->isVisible());
        QVERIFY(f.child("k1")->isVisible());
        QVERIFY(!f.child("C2")->isVisible());
        QVERIFY(!f.child("k2")->isVisible());
        QCOMPARE(f.child("C1")->geometry(), f.child("C2")->geometry());
        QCOMPARE(f.child("C1")->geometry(), QRect(twips(360), twips(2220), twips(1440), twips(525)));
        QCOMPARE(f.child("k1")->geometry(), QRect(twips(2460), twips(2220), twips(1440), twips(525)));
        // The cancel button lies outside the client area.
        QVERIFY(!d.rect().intersects(f.child("Command1")->geometry()));
        for (const char* t : {"Timer2", "Timer3", "tmCaptionAnimate"}) {
            QVERIFY2(f.child<QTimer>(t)->isActive(), t);
            QCOMPARE(f.child<QTimer>(t)->interval(), 500);
        }
    }

    void hoverSwapsThePictures()
    {
        Fixture f;
        f.open();
        f.move("C1");
        QVERIFY(!f.child("C1")->isVisible());
        QVERIFY(f.child("C2")->isVisible());
        f.move("C2"); // moving on over the highlighted picture keeps it
        QVERIFY(f.child("C2")->isVisible());
        f.move("k1");
        QVERIFY(f.child("k2")->isVisible());
        QVERIFY(!f.child("k1")->isVisible());
        f.move("window");
        for (const char* normal : {"C1", "k1"})
            QVERIFY(f.child(normal)->isVisible());
        for (const char* lit : {"C2", "k2"})
            QVERIFY(!f.child(lit)->isVisible());
        // The normal pictures take no clicks.
        QTest::mouseClick(f.child("k1"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseClick(f.child("C1"), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QCOMPARE(f.ends, 0);
        QVERIFY(f.dialog && f.dialog->isVisible());
        QVERIFY(shown<MainWindow>().isEmpty());

        // The same through real mouse moves: a move over the highlighted
        // picture must not reach the window behind it and put the normal
        // look back.
        QVERIFY(QTest::qWaitForWindowExposed(f.dialog.data()));
        QTest::mouseMove(f.child("C1"), QPoint(10, 10));
        QTRY_VERIFY(f.child("C2")->isVisible());
        QTest::mouseMove(f.child("C2"), QPoint(30, 12));
        QTest::mouseMove(f.child("C2"), QPoint(40, 14));
        QVERIFY(f.child("C2")->isVisible());
        QVERIFY(!f.child("C1")->isVisible());
        QTest::mouseMove(f.dialog.data(), QPoint(f.dialog->width() / 2, 10));
        QTRY_VERIFY(f.child("C1")->isVisible());
        QVERIFY(!f.child("C2")->isVisible());
    }

    // The exit picture and Esc: with the backup box the backup window takes
    // over and the dialog hides; without it the program ends.
    void exitWays_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("withBackup");
        QTest::newRow("exit picture") << false << false;
        QTest::newRow("exit picture with the backup box") << false << true;
        QTest::newRow("Esc") << true << false;
        QTest::newRow("Esc with the backup box") << true << true;
    }
    void exitWays()
    {
        QFETCH(bool, escape);
        QFETCH(bool, withBackup);
        Fixture f;
        ExitDialog& d = f.open();
        if (withBackup)
            f.child<QCheckBox>("Check1")->click();
        if (escape)
            QTest::keyClick(&d, Qt::Key_Escape);
        else
            f.clickPicture("k1", "k2");
        QCOMPARE(f.ends, withBackup ? 0 : 1);
        QCOMPARE(shown<BackupWindow>().size(), withBackup ? 1 : 0);
        QVERIFY(f.dialog); // hidden or not, still loaded
        QCOMPARE(d.isVisible(), !withBackup);
        QVERIFY(shown<MainWindow>().isEmpty());
        if (withBackup) {
            BackupWindow* backup = shown<BackupWindow>().first();
            QCOMPARE(backup->parentWidget(), nullptr);
            QCOMPARE(backup->pos(), QPoint(twips(2085), twips(745)));
            // Its close ends the program.
            backup->close();
            QCOMPARE(f.ends, 1);
        }
    }

    // The return picture and the close box bring back a fresh main window.
    void returnWays_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("return picture") << false;
        QTest::newRow("close box") << true;
    }
    void returnWays()
    {
        QFETCH(bool, closeBox);
        Fixture f;
        ExitDialog& d = f.open();
        if (closeBox)
            QVERIFY(d.close());
        else
            f.clickPicture("C1", "C2");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.dialog.isNull());
        const QList<MainWindow*> mains = shown<MainWindow>();
        QCOMPARE(mains.size(), 1);
        QCOMPARE(mains.first()->handOverFlag(), QStringLiteral("2")); // a full load ran
        QCOMPARE(f.ends, 0);
        QVERIFY(shown<ExitDialog>().isEmpty());
    }

    void captionBlinks()
    {
        Fixture f;
        ExitDialog& d = f.open();
        QStringList titles;
        connect(&d, &QWidget::windowTitleChanged, this, [&](const QString& t) { titles << t; });
        // Every half second the caption changes between the two wordings.
        QTRY_VERIFY_WITH_TIMEOUT(titles.size() >= 4, 30000);
        for (int i = 0; i < titles.size(); ++i) {
            QVERIFY(titles[i] == BlinkBackup || titles[i] == BlinkTaking);
            if (i > 0)
                QVERIFY(titles[i] != titles[i - 1]);
        }
        // The check box repeats a caption the window had.
        QVERIFY(titles.contains(f.child<QCheckBox>("Check1")->text()));

        // A caption shorter than two characters is put back.
        f.child<QTimer>("Timer2")->stop();
        f.child<QTimer>("Timer3")->stop();
        d.setWindowTitle(QStringLiteral("x"));
        QSignalSpy tick(f.child<QTimer>("tmCaptionAnimate"), &QTimer::timeout);
        QVERIFY(tick.wait(20000));
        QCOMPARE(d.windowTitle(), BlinkBackup);
        QVERIFY(tick.wait(20000));
        QCOMPARE(f.child<QCheckBox>("Check1")->text(), BlinkBackup);
    }

    // The whole road out: Esc in the main window, the box ticked, the exit
    // picture, a backup in the backup window, and the end.
    void roadOut()
    {
        Fixture f;
        f.tmp.addSubject(QStringLiteral("1"));
        QPointer<MainWindow> main = showMainWindow(f.ctx);
        QTest::keyClick(main.data(), Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.isNull());
        QCOMPARE(shown<ExitDialog>().size(), 1);
        f.dialog = shown<ExitDialog>().first();
        f.child<QCheckBox>("Check1")->click();
        f.clickPicture("k1", "k2");
        QCOMPARE(shown<BackupWindow>().size(), 1);
        BackupWindow* backup = shown<BackupWindow>().first();
        const QString target = f.tmp.path(schema::BackupFolder + QStringLiteral("/road.TALVEX"));
        f.prompts.files.enqueue(target);
        backup->findChild<QPushButton*>(QStringLiteral("b1"))->click();
        backup->findChild<QPushButton*>(QStringLiteral("VisualButtonEx2"))->click();
        QCOMPARE(f.ends, 1);
        QFile a(target), b(f.tmp.path(schema::MainDb));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
    }

    // Left in place, the end of the program is the application's own: its
    // event loop returns.
    void theProgramsOwnEnd()
    {
        Fixture f;
        AppContext ctx(f.tmp.folder(), f.tmp.dbs(), f.prompts);
        bool timedOut = false;
        QTimer::singleShot(0, qApp, [&] {
            f.dialog = showExitDialog(ctx);
            QTest::keyClick(f.dialog.data(), Qt::Key_Escape);
        });
        QTimer::singleShot(10000, qApp, [&] {
            timedOut = true;
            QCoreApplication::exit(1);
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!timedOut);
        // No window was closed on the way (the dialog's close would have
        // brought back a main window).
        QVERIFY(f.dialog && f.dialog->isVisible());
        QVERIFY(shown<MainWindow>().isEmpty());
    }

    // The download window ends the program the same way once the new setup
    // has started: the main window open behind it gets no closing event, so
    // no exit dialog opens.
    void downloadEndsTheProgramAlike()
    {
        Fixture f;
        QPointer<MainWindow> main = showMainWindow(f.ctx);
        DownloadWindow download(networkHost(f.ctx), main.data());
        download.endProgram();
        QCOMPARE(f.ends, 1);
        QVERIFY(main && main->isVisible());
        QVERIFY(shown<ExitDialog>().isEmpty());
    }

    // Pictures of the dialog in its normal and its highlighted looks, saved
    // when $TALVEX_SHOT names a folder.
    void render()
    {
        Fixture f;
        ExitDialog& d = f.open();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const QImage normal = d.grab().toImage();
        QVERIFY(test::saveShot(&d, QStringLiteral("exit")));
        f.move("C1");
        f.move("k1");
        QVERIFY(d.grab().toImage() != normal);
        QVERIFY(test::saveShot(&d, QStringLiteral("exit-lit")));
    }

    // The two pictures are buttons from the keyboard: Tab reaches them, a
    // screen reader meets each as a named push button, Enter and Space press
    // them, and the focused one shows a frame.
    void picturesPressFromTheKeyboard_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("key");
        struct PressKey
        {
            const char* name;
            Qt::Key key;
        };
        static constexpr PressKey keys[] = {{"Enter", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}, {"Space", Qt::Key_Space}};
        for (const QString& picture : {QStringLiteral("C1"), QStringLiteral("k1")})
            for (const PressKey& k : keys)
                QTest::newRow(qPrintable(picture + QStringLiteral(", ") + QLatin1StringView(k.name))) << picture << int(k.key);
    }
    void picturesPressFromTheKeyboard()
    {
        QFETCH(QString, picture);
        QFETCH(int, key);
        Fixture f;
        ExitDialog& d = f.open();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto* button = f.child<QLabel>(picture.toLatin1().constData());

        // Reached by Tab from the check box.
        f.child("Check1")->setFocus(Qt::TabFocusReason);
        QList<QWidget*> reached;
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QVERIFY(reached.contains(button));

        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Button);
        QCOMPARE(face->text(QAccessible::Name), picture == u"C1" ? QStringLiteral("بازگشت") : QStringLiteral("خروج"));
        QVERIFY(face->state().focusable);
        QVERIFY(face->actionInterface());
        QVERIFY(face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // A frame shows around the focused picture, and only there.
        f.child("Check1")->setFocus(Qt::TabFocusReason);
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        const QImage framed = button->grab().toImage();
        QVERIFY(framed != plain);

        QTest::keyClick(button, Qt::Key(key));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (picture == u"C1") {
            QVERIFY(f.dialog.isNull());
            QCOMPARE(shown<MainWindow>().size(), 1);
            QCOMPARE(f.ends, 0);
        } else {
            QCOMPARE(f.ends, 1);
        }
    }

    // The mouse over a focused picture swaps in its highlighted look, which
    // takes the focus with it: the focus does not jump to the next control.
    void focusStaysWithThePictureUnderTheMouse()
    {
        Fixture f;
        ExitDialog& d = f.open();
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        f.child("C1")->setFocus(Qt::TabFocusReason);
        f.move("C1");
        QVERIFY(f.child("C2")->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.child("C2"));
        f.move("window");
        QVERIFY(f.child("C1")->isVisible());
        QCOMPARE(QApplication::focusWidget(), f.child("C1"));
        // Pressed in its highlighted look, it returns all the same.
        f.move("C1");
        QTest::keyClick(f.child("C2"), Qt::Key_Space);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.dialog.isNull());
    }
};

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
