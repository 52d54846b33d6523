// The backup and restore window, driven offscreen on a real data folder; the
// end of the program is recorded instead of carried out.
#include "base/DataFolder.h"
#include "base/Schema.h"
#include "base/SolarDate.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/Skins.h"
#include "gui/Twips.h"
#include "maintenance/Backup.h"
#include "maintenance/gui/BackupWindow.h"
#include "base/FileErrors.h"
#include "support/AppFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/Stick.h"
#include "support/WriteBarriers.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

const QString NeedTarget = QStringLiteral("لطفا مسير تهيه نسخه پشتيبان را وارد کنيد");
const QString NeedSource = QStringLiteral("لطفا مسير فايل مربوطه را وارد کنيد");
const QString ReplaceQuestion = QStringLiteral("فايل پشتيباني با اين نام قبلا ايجاد شده آيا ميخواهيد اين فايل را جايگزين کنيد؟");
const QString BackedUp = QStringLiteral("نسخه پشتيبان تهيه گرديد");
const QString BackupDeclined = QStringLiteral("عدم موفقيت در تهيه نسخه پشتيبان");
const QString RestoreQuestion = QStringLiteral("آيا ميخواهيد اطلاعات را بازيابي کنيد؟");
const QString Restored = QStringLiteral("بازيابي اطلاعات انجام شد");
const QString RestoreDeclined = QStringLiteral("عدم موفقيت در بازيابي اطلاعات ");
const QString CloseForms = QStringLiteral("تمامي فرم ها را ببندبد به جز فرم اصلي و اين پنجره");
const QString CopyFailed = QStringLiteral("اشکال در ايجاد نسخه پشتيباني");
const QString Khata = QStringLiteral("خطا");

QByteArray hashOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

struct Fixture {
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
    int ends = 0;
    std::unique_ptr<BackupWindow> w;

    Fixture()
    {
        if (!tmp.ok())
            qFatal("data folder: %s", qPrintable(tmp.error()));
        tmp.addSubject(QStringLiteral("1"));
        ctx.endProgram = [this] { ++ends; };
        w = std::make_unique<BackupWindow>(ctx);
        w->load();
    }
    QString database() const { return tmp.path(schema::MainDb); }
    QString backFile(const QString& name) const { return tmp.path(schema::BackupFolder + u'/' + name); }
    template <class T = QWidget> T* child(const char* name) const
    {
        T* c = w->findChild<T*>(QLatin1String(name));
        if (!c)
            qFatal("no child %s", name);
        return c;
    }
    void click(const char* name) const { child<QPushButton>(name)->click(); }
    // A backup of the database as it stands, made by the window's own copy.
    QString takeBackup(const QString& name)
    {
        const QString path = backFile(name);
        if (!backup::CopyFileInChunks(database(), path).has_value())
            qFatal("backup");
        return path;
    }
};

} // namespace

class TestBackupWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }
    void killedCopyLeavesNothing_data();
    void killedCopyLeavesNothing();
    void stickPulledDuringABackup_data();
    void stickPulledDuringABackup();

    void loadLaysTheWindowOut()
    {
        Fixture f;
        BackupWindow& w = *f.w;
        QCOMPARE(w.windowTitle(), QStringLiteral("Back up ...  Reastor"));
        QCOMPARE(w.size(), QSize(twips(7395), twips(2970)));
        QCOMPARE(w.pos(), QPoint(twips(2085), twips(745)));
        QCOMPARE(w.parentWidget(), nullptr);
        QCOMPARE(f.child<QPushButton>("VisualButtonEx2")->text(), QStringLiteral("BACKUP"));
        QCOMPARE(f.child<QPushButton>("VisualButtonEx3")->text(), QStringLiteral("REASTOR"));
        QCOMPARE(f.child<QPushButton>("b1")->text(), QStringLiteral("---"));
        QCOMPARE(f.child<QPushButton>("b2")->text(), QStringLiteral("---"));
        QCOMPARE(f.child<QPushButton>("Command1")->text(), QStringLiteral("خروج"));
        QCOMPARE(f.child<QPushButton>("Command2")->text(), QStringLiteral("خروج"));
        QCOMPARE(f.child<QPushButton>("Command3")->text(), QStringLiteral("راهنما"));
        QCOMPARE(f.child<QLineEdit>("Text1")->text(), QString());
        QCOMPARE(f.child<QLineEdit>("Text2")->text(), QString());
        QCOMPARE(f.child<QLabel>("Label1")->text(), SolarDate(QDate::currentDate(), 4));
        QCOMPARE(f.child<QLabel>("Label3")->text(), f.child<QLabel>("Label1")->text());
        QCOMPARE(f.child<QLabel>("Label1")->font().family(), QStringLiteral("Arial"));
        QVERIFY(QStringList({backup::clockText(QTime::currentTime()), backup::clockText(QTime::currentTime().addSecs(-60))})
                    .contains(f.child<QLabel>("Label2")->text()));
        auto* frame = f.child<QFrame>("Frame1");
        QVERIFY(!frame->isVisibleTo(&w));
        QCOMPARE(frame->geometry(), QRect(twips(675), twips(45), twips(5535), twips(2835)));
        auto* timer = f.child<QTimer>("Timer1");
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 1000);

        // The help text: forty lines, each ending in CR LF, blanks at the ends kept.
        const QString help = BackupWindow::helpText();
        QVERIFY(help.endsWith(QStringLiteral("\r\n")));
        const QStringList lines = help.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 41);
        QCOMPARE(lines[0], QStringLiteral("اين قسمت از برنامه جهت پشتيبان گيري و "));
        QCOMPARE(lines[4], QStringLiteral("روي "));
        QCOMPARE(lines[39], QStringLiteral("موفق و پيروز باشيد"));
        QCOMPARE(f.child<QPlainTextEdit>("Text4")->toPlainText(), QString(help).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

        // Tab order: b1, the two action buttons, the two paths, b2, exit, the help panel, help.
        QStringList order;
        QWidget* at = f.child("b1");
        for (int i = 0; i < 10; ++i) {
            order << at->objectName();
            do
                at = at->nextInFocusChain();
            while (at->objectName().isEmpty() || !(at->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(order, QStringList({"b1", "VisualButtonEx2", "VisualButtonEx3", "Text1", "Text2", "b2", "Command1",
                                     "Command2", "Text4", "Command3"}));
    }

    void clockTicks()
    {
        Fixture f;
        auto* clock = f.child<QLabel>("Label2");
        clock->setText(QStringLiteral("--"));
        f.child<QLabel>("Label1")->setText(QStringLiteral("1400.1.1"));
        QSignalSpy tick(f.child<QTimer>("Timer1"), &QTimer::timeout);
        const QTime before = QTime::currentTime();
        QVERIFY(tick.wait(20000));
        // The minute may turn while the tick is awaited.
        const QString shown = clock->text();
        QVERIFY2(shown == backup::clockText(before) || shown == backup::clockText(QTime::currentTime()),
                 qPrintable(shown));
        QCOMPARE(f.child<QLabel>("Label1")->text(), QStringLiteral("1400.1.1")); // the date keeps its load
    }

    void helpPanel()
    {
        Fixture f;
        f.w->show();
        f.click("Command3");
        QVERIFY(f.child("Frame1")->isVisible());
        f.click("Command2");
        QVERIFY(!f.child("Frame1")->isVisible());
    }

    // One remembered file name: the save dialog starts with the proposed name
    // in Back/, the open dialog with whatever name the save dialog last held.
    void fileDialogs()
    {
        Fixture f;
        const QString proposed = backup::proposedName(f.child<QLabel>("Label3")->text(), f.child<QLabel>("Label2")->text());
        f.click("b1"); // cancelled
        QCOMPARE(f.prompts.shown.size(), 1);
        const ScriptedPrompts::Shown save = f.prompts.shown[0];
        QCOMPARE(save.kind, QStringLiteral("save"));
        QCOMPARE(save.text, proposed);
        QCOMPARE(save.folder, f.tmp.path(schema::BackupFolder));
        QCOMPARE(save.filter, QStringLiteral("Database Backup (*.TALVEX)"));
        QVERIFY(!save.confirmOverwrite); // the window asks its own question
        QCOMPARE(f.child<QLineEdit>("Text1")->text(), QString());

        f.click("b2"); // cancelled: starts with the proposed name
        QCOMPARE(f.prompts.shown[1].kind, QStringLiteral("open"));
        QCOMPARE(f.prompts.shown[1].text, proposed);
        QCOMPARE(f.prompts.shown[1].folder, f.tmp.path(schema::BackupFolder));
        QCOMPARE(f.prompts.shown[1].filter, QStringLiteral("Database Backup (*.TALVEX)"));
        QCOMPARE(f.child<QLineEdit>("Text2")->text(), QString());

        const QString chosen = f.backFile(QStringLiteral("mine.TALVEX"));
        f.prompts.files.enqueue(chosen);
        f.click("b1");
        QCOMPARE(f.child<QLineEdit>("Text1")->text(), chosen);
        f.prompts.files.enqueue(chosen);
        f.click("b2");
        QCOMPARE(f.prompts.shown[3].text, chosen);
        QCOMPARE(f.child<QLineEdit>("Text2")->text(), chosen);
        QCOMPARE(f.ends, 0);
    }

    // Every way out ends the program once: the exit button, Esc, the close
    // box, a completed backup and a completed restore.
    void waysOut_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"exit button", "Esc", "close box", "backup", "restore"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void waysOut()
    {
        QFETCH(QString, way);
        Fixture f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        const QString candidate = f.takeBackup(QStringLiteral("earlier.TALVEX"));
        f.tmp.addSubject(QStringLiteral("2"));
        const QString target = f.backFile(QStringLiteral("new.TALVEX"));
        if (way == u"exit button") {
            f.click("Command1");
        } else if (way == u"Esc") {
            QTest::keyClick(f.child<QLineEdit>("Text1"), Qt::Key_Escape);
        } else if (way == u"close box") {
            QVERIFY(f.w->close());
        } else if (way == u"backup") {
            f.child<QLineEdit>("Text1")->setText(target);
            f.click("VisualButtonEx2");
            QCOMPARE(f.prompts.texts(), QStringList{BackedUp});
            QCOMPARE(f.prompts.shown[0].title, QString()); // the program's title
            QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::None);
            QVERIFY(!f.prompts.shown[0].rightToLeft);
            QCOMPARE(hashOf(target), hashOf(f.database()));
        } else if (way == u"restore") {
            f.child<QLineEdit>("Text2")->setText(candidate);
            f.click("VisualButtonEx3");
            QCOMPARE(f.prompts.texts(), QStringList({RestoreQuestion, Restored}));
            QCOMPARE(f.prompts.shown[0].title, QString());
            QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::None);
            QCOMPARE(f.prompts.shown[1].icon, Prompts::Icon::None);
            QCOMPARE(hashOf(f.database()), hashOf(candidate));
        }
        QCOMPARE(f.ends, 1);
        if (way == u"backup" || way == u"restore") {
            // The copy closed every connection first, and nothing opened them again.
            QVERIFY(!f.tmp.dbs().main->db().isOpen());
            QVERIFY(!f.tmp.dbs().settings->db().isOpen());
            QVERIFY(!f.tmp.dbs().norms->db().isOpen());
            QVERIFY(!f.tmp.dbs().buffer->db().isOpen());
        }
    }

    // While a copy runs, no way out and no second copy: the buttons are
    // disabled, Esc and the close box are ignored; the copy finishes, and
    // only then does its success end the program.
    void nothingEndsDuringACopy_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::newRow("backup") << false;
        QTest::newRow("restore") << true;
    }
    void nothingEndsDuringACopy()
    {
        QFETCH(bool, restore);
        Fixture f;
        // Some bulk, so the copy takes many chunks.
        QSqlQuery q(f.tmp.dbs().main->db());
        QVERIFY(q.exec(QStringLiteral("UPDATE \"QUS\" SET \"QU\" = '%1' WHERE \"code\" = '1'").arg(QString(400000, u'x'))));
        q.finish();
        const QString candidate = f.takeBackup(QStringLiteral("bulky.TALVEX"));
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        const QString target = f.backFile(QStringLiteral("new.TALVEX"));
        f.child<QLineEdit>("Text1")->setText(target);
        f.child<QLineEdit>("Text2")->setText(candidate);

        bool seenBusy = false;
        int endsDuring = -1;
        QStringList enabled;
        QTimer::singleShot(0, f.w.get(), [&] {
            seenBusy = f.w->busy();
            for (const char* b : {"b1", "b2", "VisualButtonEx2", "VisualButtonEx3", "Command1", "Command3"})
                if (f.child(b)->isEnabled())
                    enabled << QString::fromLatin1(b);
            QTest::keyClick(f.w.get(), Qt::Key_Escape);
            f.w->close();
            f.click("Command1");
            f.click(restore ? "VisualButtonEx3" : "VisualButtonEx2");
            endsDuring = f.ends;
        });
        f.click(restore ? "VisualButtonEx3" : "VisualButtonEx2");
        QVERIFY(seenBusy);
        QCOMPARE(enabled, QStringList{"Command3"}); // the help stays at hand
        QCOMPARE(endsDuring, 0);
        QVERIFY(f.w->isVisible());
        QCOMPARE(f.ends, 1);
        QCOMPARE(f.prompts.texts().last(), restore ? Restored : BackedUp);
        QCOMPARE(f.prompts.texts().size(), restore ? 2 : 1); // one question, one outcome
        QVERIFY(!f.w->busy());
        QCOMPARE(hashOf(restore ? f.database() : target), hashOf(restore ? candidate : f.database()));
    }

    void emptyPaths()
    {
        Fixture f;
        f.click("VisualButtonEx2");
        f.click("VisualButtonEx3");
        QCOMPARE(f.prompts.texts(), QStringList({NeedTarget, NeedSource}));
        for (const ScriptedPrompts::Shown& s : f.prompts.shown) {
            QCOMPARE(s.title, Khata);
            QCOMPARE(s.icon, Prompts::Icon::Warning);
            QVERIFY(s.rightToLeft);
        }
        // Each button looks only at its own box: with Text2 filled the
        // backup still refuses, the restore asks.
        f.prompts.clear();
        f.prompts.answers.enqueue(false);
        f.child<QLineEdit>("Text2")->setText(f.backFile(QStringLiteral("x.TALVEX")));
        f.click("VisualButtonEx2");
        f.click("VisualButtonEx3");
        QCOMPARE(f.prompts.texts(), QStringList({NeedTarget, RestoreQuestion, RestoreDeclined}));
        QCOMPARE(f.ends, 0);
    }

    // No to the replace question copies nothing and says the backup failed;
    // No to the restore question leaves the database.
    void declinedQuestions()
    {
        Fixture f;
        const QString target = f.backFile(QStringLiteral("old.TALVEX"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier backup");
        }
        const QByteArray before = hashOf(target);
        const QByteArray database = hashOf(f.database());
        f.child<QLineEdit>("Text1")->setText(target);
        f.prompts.answers.enqueue(false);
        f.click("VisualButtonEx2");
        QCOMPARE(f.prompts.texts(), QStringList({ReplaceQuestion, BackupDeclined}));
        QCOMPARE(f.prompts.shown[0].kind, QStringLiteral("question"));
        QCOMPARE(f.prompts.shown[0].title, QString());
        QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::None);
        QVERIFY(!f.prompts.shown[0].rightToLeft);
        QCOMPARE(f.prompts.shown[1].icon, Prompts::Icon::Information);
        QVERIFY(f.prompts.shown[1].rightToLeft);
        QCOMPARE(hashOf(target), before);

        f.prompts.clear();
        f.prompts.answers.enqueue(false);
        f.child<QLineEdit>("Text2")->setText(target);
        f.click("VisualButtonEx3");
        QCOMPARE(f.prompts.texts(), QStringList({RestoreQuestion, RestoreDeclined}));
        QCOMPARE(f.prompts.shown[1].icon, Prompts::Icon::None);
        QVERIFY(!f.prompts.shown[1].rightToLeft);
        QCOMPARE(hashOf(f.database()), database);
        QCOMPARE(f.ends, 0);
        // Nothing was copied, so nothing was closed.
        QVERIFY(f.tmp.dbs().main->db().isOpen());

        // Yes replaces it.
        f.prompts.clear();
        f.click("VisualButtonEx2");
        QCOMPARE(f.prompts.texts(), QStringList({ReplaceQuestion, BackedUp}));
        QCOMPARE(hashOf(target), hashOf(f.database()));
        QCOMPARE(f.ends, 1);
    }

    // A path typed by hand serves like a chosen one; neither dialog is needed.
    void typedPath()
    {
        Fixture f;
        const QString target = f.backFile(QStringLiteral("typed.TALVEX"));
        QTest::keyClicks(f.child<QLineEdit>("Text1"), target);
        f.click("VisualButtonEx2");
        QCOMPARE(f.prompts.texts(), QStringList{BackedUp});
        QCOMPARE(hashOf(target), hashOf(f.database()));
    }

    // A failed backup shows the copy's box and a failed restore the
    // restore's own words (never "error making the backup"); either leaves
    // the window open and its buttons usable, and changes nothing.
    void failedCopies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("backup into a missing folder") << "missing folder";
        QTest::newRow("restore of a missing file") << "missing file";
        QTest::newRow("restore of a text file") << "text file";
        QTest::newRow("restore of the database's own backup folder") << "folder";
        QTest::newRow("backup onto the backup folder itself") << "backup folder";
    }
    void failedCopies()
    {
        QFETCH(QString, kind);
        Fixture f;
        const QByteArray database = hashOf(f.database());
        QString path;
        if (kind == u"missing folder") {
            path = f.tmp.path(QStringLiteral("nowhere/x.TALVEX"));
            f.child<QLineEdit>("Text1")->setText(path);
            f.click("VisualButtonEx2");
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(!QFileInfo::exists(f.tmp.path(QStringLiteral("nowhere"))));
        } else if (kind == u"backup folder") {
            path = f.tmp.path(schema::BackupFolder);
            f.child<QLineEdit>("Text1")->setText(path);
            f.click("VisualButtonEx2");
            QVERIFY(QFileInfo(path).isDir());
        } else {
            path = kind == u"folder" ? f.tmp.path(schema::BackupFolder) : f.backFile(QStringLiteral("x.TALVEX"));
            if (kind == u"text file") {
                QFile t(path);
                QVERIFY(t.open(QIODevice::WriteOnly));
                t.write("hello\r\n");
            }
            f.child<QLineEdit>("Text2")->setText(path);
            f.click("VisualButtonEx3");
            if (kind != u"folder")
                QCOMPARE(f.prompts.shown[0].text, RestoreQuestion);
        }
        if (kind == u"folder" || kind == u"backup folder") {
            // A folder is said to be one before any question is asked.
            QCOMPARE(f.prompts.shown.size(), 1);
            QVERIFY2(f.prompts.shown[0].text.endsWith(diskErrorReason(EISDIR)), qPrintable(f.prompts.shown[0].text));
        }
        const ScriptedPrompts::Shown box = f.prompts.shown.last();
        const bool restore = kind != u"missing folder" && kind != u"backup folder";
        const QString words = restore ? RestoreDeclined : CopyFailed;
        QVERIFY2(box.text.startsWith(words + QStringLiteral("\r\n")), qPrintable(box.text));
        QVERIFY(box.text.size() > words.size() + 2); // with the reason
        QVERIFY2(!restore || !box.text.contains(CopyFailed), qPrintable(box.text));
        QCOMPARE(box.title, QString());
        QCOMPARE(box.icon, Prompts::Icon::Critical);
        QVERIFY(box.rightToLeft);
        QCOMPARE(f.ends, 0);
        QCOMPARE(hashOf(f.database()), database);
        QVERIFY(!f.w->busy());
        for (const char* b : {"b1", "b2", "VisualButtonEx2", "VisualButtonEx3", "Command1"})
            QVERIFY2(f.child(b)->isEnabled(), b);
        QCOMPARE(QDir(f.tmp.folder().root()).entryList({QStringLiteral("*.mdb.*")}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    // Someone else writing the database (a journal beside it once the
    // program's own connections are closed): nothing is copied, and each
    // handler shows its own error box.
    void databaseInUse()
    {
        Fixture f;
        const QString candidate = f.takeBackup(QStringLiteral("earlier.TALVEX"));
        f.tmp.addSubject(QStringLiteral("2"));
        const QByteArray database = hashOf(f.database());
        QFile journal(f.database() + QStringLiteral("-journal"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write(QByteArray(512, '\0'));
        journal.close();

        const QString target = f.backFile(QStringLiteral("new.TALVEX"));
        f.child<QLineEdit>("Text1")->setText(target);
        f.click("VisualButtonEx2");
        QCOMPARE(f.prompts.shown.size(), 1);
        QVERIFY(f.prompts.shown[0].text.contains(QStringLiteral("TALVEX-LDB.mdb-journal")));
        QCOMPARE(f.prompts.shown[0].title, QStringLiteral("Error"));
        QCOMPARE(f.prompts.shown[0].icon, Prompts::Icon::None);
        QVERIFY(!f.prompts.shown[0].rightToLeft);
        QVERIFY(!QFileInfo::exists(target));

        f.prompts.clear();
        f.child<QLineEdit>("Text2")->setText(candidate);
        f.click("VisualButtonEx3");
        QCOMPARE(f.prompts.shown.size(), 2);
        QVERIFY(f.prompts.shown[1].text.endsWith(CloseForms));
        QCOMPARE(f.prompts.shown[1].title, Khata);
        QCOMPARE(f.prompts.shown[1].icon, Prompts::Icon::Warning);
        QVERIFY(f.prompts.shown[1].rightToLeft);
        QCOMPARE(hashOf(f.database()), database);
        QCOMPARE(f.ends, 0);
    }

    // Pictures of the window (and its help panel) on the default skin and a
    // dark one, saved when $TALVEX_SHOT names a folder.
    void render()
    {
        Fixture f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.child<QLineEdit>("Text1")->setText(f.backFile(backup::proposedName(f.child<QLabel>("Label3")->text(),
                                                                             f.child<QLabel>("Label2")->text())));
        for (const char* skin : {"1", "48"}) {
            applySkin(f.w.get(), f.ctx.folder, QString::fromLatin1(skin));
            f.child("Frame1")->hide();
            QVERIFY(test::saveShot(f.w.get(), QStringLiteral("backup-skin%1").arg(QLatin1String(skin))));
            f.click("Command3");
            QVERIFY(test::saveShot(f.w.get(), QStringLiteral("backup-help-skin%1").arg(QLatin1String(skin))));
        }
    }
};

namespace {

// The temporary files of ours in a folder.
QStringList temporariesIn(const QString& folder)
{
    QStringList out;
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (isTemporaryFileName(f))
            out << f;
    return out;
}

// The child of the kill test: a data folder in `parent`, the backup window
// copying to `target` (or restoring from it), and, once the copy's temporary
// file exists, a line naming it on the standard output and a pause until
// the test kills the process.
int runPausedCopy(const QString& parent, const QString& kind, const QString& path)
{
    test::AppFixture f(parent);
    f.tmp.addSubject(QStringLiteral("1"));
    f.ctx.endProgram = [] {};
    BackupWindow w(f.ctx);
    w.load();
    const QString folder = kind == u"restore" ? f.tmp.folder().root() : QFileInfo(path).absolutePath();
    // The first turn of the event loop comes with the first chunk: the
    // temporary file is there by then.
    QTimer::singleShot(0, [&] {
        const QStringList made = temporariesIn(folder);
        std::printf("%s\n", made.isEmpty() ? "none" : qPrintable(folder + u'/' + made.first()));
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    if (kind == u"restore") {
        w.findChild<QLineEdit*>(QStringLiteral("Text2"))->setText(path);
        w.findChild<QPushButton*>(QStringLiteral("VisualButtonEx3"))->click();
    } else {
        w.findChild<QLineEdit*>(QStringLiteral("Text1"))->setText(path);
        w.findChild<QPushButton*>(QStringLiteral("VisualButtonEx2"))->click();
    }
    std::printf("finished\n");
    return 1;
}

} // namespace

void TestBackupWindow::killedCopyLeavesNothing_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("outside"); // the target outside the data folder
    QTest::newRow("backup to a memory stick") << "backup" << true;
    QTest::newRow("backup into Back") << "backup" << false;
    QTest::newRow("restore") << "restore" << true;
}

// A copy killed while its temporary file exists (wherever it was written)
// leaves nothing of it after the next start; the user's files beside it and
// the database stay as they were.
void TestBackupWindow::killedCopyLeavesNothing()
{
    QFETCH(QString, kind);
    QFETCH(bool, outside);
    QTemporaryDir home, stick;
    const QString root = home.filePath(QStringLiteral("data"));
    // The user's files on the stick, some named like ours of old.
    const QStringList users{QStringLiteral("گزارش.xlsx.new"), QStringLiteral(".b.TALVEX.my-copy.tmp"),
                            QStringLiteral("b.TALVEX")};
    for (const QString& u : users) {
        QFile file(stick.filePath(u));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u.toUtf8());
    }
    QString path = outside ? stick.filePath(QStringLiteral("پشتيبان.TALVEX"))
                           : root + QStringLiteral("/Back/پشتيبان.TALVEX");
    if (kind == u"restore") {
        // A whole backup to take back.
        TempDataFolder other;
        other.addSubject(QStringLiteral("9"));
        other.dbs().closeConnections();
        QVERIFY(QFile::copy(other.path(schema::MainDb), path));
    }

    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--paused-copy"), home.path(), kind, path});
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    QVERIFY(child.waitForStarted());
    QByteArray line;
    while (!line.endsWith('\n') && child.waitForReadyRead(60000))
        line += child.readAll();
    const QString temporary = QString::fromLocal8Bit(line.trimmed());
    QVERIFY2(QFileInfo::exists(temporary), qPrintable(temporary));
    const QString record = root + u'/' + DataFolder::TemporaryRecordFile;
    QVERIFY(QFileInfo::exists(record));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(60000));
    QVERIFY(QFileInfo::exists(temporary)); // killed, nothing cleared up

    // The next start.
    DataFolder folder(root);
    QVERIFY(folder.prepare().has_value());
    QVERIFY2(!QFileInfo::exists(temporary), qPrintable(temporary));
    QCOMPARE(temporariesIn(stick.path()), QStringList());
    QCOMPARE(temporariesIn(root), QStringList());
    QCOMPARE(temporariesIn(root + QStringLiteral("/Back")), QStringList());
    QVERIFY(!QFileInfo::exists(record));
    for (const QString& u : users) {
        QFile file(stick.filePath(u));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(u));
        QCOMPARE(file.readAll(), u.toUtf8());
    }
    // The database is the one the killed run had: subject 1, whole.
    Databases dbs;
    QVERIFY(dbs.openAll(folder).has_value());
    SubjectStore store(*dbs.main);
    QVERIFY(test::must(store.findSubject(QStringLiteral("1"))).has_value());
    QVERIFY(!test::must(store.findSubject(QStringLiteral("9"))).has_value());
}

void TestBackupWindow::stickPulledDuringABackup_data()
{
    QTest::addColumn<bool>("realMounts");
    QTest::addColumn<bool>("folderStays"); // the empty mount folder while out
    QTest::newRow("stick detached, mount folder stays empty") << true << true;
    QTest::newRow("stick detached, mount folder removed") << true << false;
    QTest::newRow("folder on another disk once out (no mounts)") << false << true;
}

// The memory stick taken out in the middle of a backup onto it: the copy
// goes on into the file open on the stick, out of sight, and cannot put it
// in place. The failure is said in Persian, the window stays, and the
// temporary file stays recorded: starts while the stick is out keep it, and
// the first start with the stick back in its place removes it.
void TestBackupWindow::stickPulledDuringABackup()
{
    QFETCH(bool, realMounts);
    QFETCH(bool, folderStays);
    if (realMounts && !test::havePrivateMounts())
        QSKIP("real mounts need root (a mount namespace of the test's own)");
    Fixture f;
    QTemporaryDir work;
    test::Stick stick(work.path(), realMounts, folderStays);
    if (!stick.ready())
        QSKIP("no second disk to stand for the stick");
    QVERIFY(stick.putIn());
    const QString users = stick.mountFolder() + QStringLiteral("/b.TALVEX");
    {
        QFile u(users);
        QVERIFY(u.open(QIODevice::WriteOnly));
        u.write("an earlier backup");
    }
    const QString target = stick.mountFolder() + QStringLiteral("/پشتيبان.TALVEX");
    f.child<QLineEdit>("Text1")->setText(target);
    // Pulled at the copy's first turn of the event loop, its temporary file
    // made and open.
    bool pulled = false;
    QString temporary;
    QTimer::singleShot(0, [&] {
        const QStringList made = temporariesIn(stick.mountFolder());
        if (made.size() == 1)
            temporary = made.first();
        pulled = stick.takeOut();
    });
    f.click("VisualButtonEx2");
    QVERIFY(pulled);
    QVERIFY(!temporary.isEmpty());

    QCOMPARE(f.prompts.shown.size(), 1);
    const ScriptedPrompts::Shown box = f.prompts.shown.first();
    QVERIFY2(box.text.startsWith(CopyFailed + QStringLiteral("\r\n")), qPrintable(box.text));
    // The reason after the file's name: Persian words, no system English.
    const QString why = box.text.mid(box.text.lastIndexOf(QStringLiteral(": ")) + 2);
    QCOMPARE(why, diskErrorReason(ENOENT));
    QVERIFY2(!test::holdsLatinLetters(why), qPrintable(box.text));
    QCOMPARE(f.ends, 0);
    QVERIFY(!f.w->busy());

    const QString record = f.tmp.path(DataFolder::TemporaryRecordFile);
    QVERIFY2(QFileInfo::exists(record), "the entry of the file on the stick was dropped");
    QVERIFY(f.tmp.folder().prepare().has_value());
    QVERIFY2(QFileInfo::exists(record), "a start with the stick out dropped its entry");
    QVERIFY(stick.putIn());
    QCOMPARE(temporariesIn(stick.mountFolder()), QStringList{temporary});
    QVERIFY(f.tmp.folder().prepare().has_value());
    QCOMPARE(temporariesIn(stick.mountFolder()), QStringList());
    QVERIFY(!QFileInfo::exists(record));
    QFile u(users);
    QVERIFY(u.open(QIODevice::ReadOnly));
    QCOMPARE(u.readAll(), QByteArray("an earlier backup"));
    QVERIFY(!QFileInfo::exists(target));
}

// Run as `tst_backup_window --paused-copy PARENT KIND PATH`, the program is
// the child of the kill test.
int main(int argc, char** argv)
{
    // The stick cases mount disks of their own: as root, in a mount
    // namespace of this process, taken before any thread starts.
    test::enterPrivateMounts();
    QApplication app(argc, argv);
    setUpApplicationLook();
    if (argc == 5 && qstrcmp(argv[1], "--paused-copy") == 0)
        return runPausedCopy(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]));
    TestBackupWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_backup_window.moc"
