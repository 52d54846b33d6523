// Every window that saves, behind a full disk, a read-only disk, a
// write-protected folder and a read-only database: its box keeps its title
// and heading with the reason below in Persian (no English word of SQLite's
// or Qt's), what was typed stays for another try, and nothing stored is lost.
// The saves that run by themselves (the paper sheet's every 20 digits) say it
// without a box, and the skin panel writes only a choice.
#include "AppFixture.h"
#include "WriteBarriers.h"
#include "app/gui/MainWindow.h"
#include "app/gui/RegistrationPanel.h"
#include "base/FileErrors.h"
#include "base/Schema.h"
#include "capture/AnswersFile.h"
#include "capture/gui/ImportWindow.h"
#include "capture/gui/OnScreenTest.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "gui/AppLook.h"
#include "gui/Prompts.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "scoring/gui/ScoringWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace talvex;
using talvex::test::Barrier;

Q_DECLARE_METATYPE(talvex::test::Barrier)

namespace {

template <class T = QWidget>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("no child %s", name);
    return c;
}

// A window set up on the subject, its save about to be pressed.
struct Saving {
    std::unique_ptr<QWidget> window;
    std::function<void()> save;        // presses the save
    std::function<bool()> keptTyped;   // what was typed is still there
    QString heading;                   // the box's own text, above the reason
    QString title;
};

// A mouse click where a radio button takes it.
void clickOption(QRadioButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QTest::mouseClick(b, Qt::LeftButton, {}, b->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, b).center());
}

using Setup = std::function<Saving(test::AppFixture&, const QString& files)>;

Saving registration(test::AppFixture& f, const QString&)
{
    Saving s;
    s.window = std::make_unique<QWidget>();
    s.window->resize(720, 600);
    auto* panel = new RegistrationPanel(f.ctx, s.window.get());
    s.window->show();
    panel->open();
    child<QLineEdit>(panel, "Text11")->setText(QStringLiteral("7"));
    child<QLineEdit>(panel, "Text6")->setText(QStringLiteral("سارا"));
    child<QLineEdit>(panel, "Text4")->setText(QStringLiteral("كريمي"));
    child<QLineEdit>(panel, "Text5")->setText(QStringLiteral("27"));
    child<QLineEdit>(panel, "Text7")->setText(QStringLiteral("ليسانس"));
    child<QComboBox>(panel, "Combo2")->setCurrentIndex(1);
    child<QComboBox>(panel, "Combo1")->setCurrentIndex(0);
    child<QComboBox>(panel, "Combo3")->setCurrentIndex(0);
    s.save = [panel] { child<QPushButton>(panel, "Command8")->click(); };
    s.keptTyped = [panel] {
        return panel->isVisible() && child<QLineEdit>(panel, "Text6")->text() == QStringLiteral("سارا");
    };
    s.heading = QStringLiteral("آزمودني ثبت نشد");
    s.title = QStringLiteral("Error");
    return s;
}

Saving paperSheet(test::AppFixture& f, const QString&)
{
    Saving s;
    auto* sheet = new PaperAnswerSheet(f.ctx);
    s.window.reset(sheet);
    QLineEdit* code = child<QLineEdit>(sheet, "Text4");
    QTest::keyClicks(code, "1");
    QTest::keyClick(code, Qt::Key_Return);
    QLineEdit* box = child<QLineEdit>(sheet, "Txt1_5");
    box->selectAll();
    QTest::keyClick(box, '5');
    s.save = [sheet] { QTest::mouseClick(child<QPushButton>(sheet, "Command1"), Qt::LeftButton); };
    s.keptTyped = [sheet, box] { return box->text() == QStringLiteral("5") && sheet->pendingAnswers().count(5) == 1; };
    s.heading = QStringLiteral("تغييرات ذخيره نشد");
    s.title = QStringLiteral("Error");
    return s;
}

Saving onScreenTest(test::AppFixture& f, const QString&)
{
    Saving s;
    auto* t = new OnScreenTest(f.ctx);
    s.window.reset(t);
    t->returnToMainWindow = [] {};
    if (!test::must(t->selectSubject(QStringLiteral("1"))))
        qFatal("subject 1");
    t->show();
    t->prepareForSubject();
    child<QPushButton>(t, "Command1")->click();
    s.save = [t] { clickOption(child<QRadioButton>(t, "Option1")); };
    // The answer shown is the one stored, so nothing typed waits here.
    s.keptTyped = [] { return true; };
    s.heading = QStringLiteral("پاسخ ذخيره نشد");
    s.title = QStringLiteral("Error");
    return s;
}

Saving importWindow(test::AppFixture& f, const QString& files)
{
    Saving s;
    auto* w = new ImportWindow(f.ctx);
    s.window.reset(w);
    w->show();
    answersfile::AnswerCodes codes{};
    for (int i = 1; i <= 243; ++i)
        codes[i] = i >= 242 ? QStringLiteral("1") : QStringLiteral("3");
    const QString file = files + QStringLiteral("/answers.TALVEX240");
    if (!answersfile::writeBufferFile(file, codes).has_value())
        qFatal("answers file");
    f.prompts.inputs.enqueue(QStringLiteral("1"));
    child<QPushButton>(w, "Print_Btn")->click();
    child<QRadioButton>(w, "Option1")->click();
    f.prompts.files.enqueue(file);
    child<QPushButton>(w, "Send_Btn")->click();
    if (!QTest::qWaitFor([w] { return !w->isReading(); }, 90000))
        qFatal("the answers file was not read");
    s.save = [w] { child<QPushButton>(w, "Save_Btn")->click(); };
    s.keptTyped = [w] {
        return child<QPushButton>(w, "Save_Btn")->isEnabled() && child<QLineEdit>(w, "TxtKLID100")->text() == QStringLiteral("3");
    };
    s.heading = QStringLiteral(" عمليات با مشکل مواجه شده است ");
    s.title = QStringLiteral("Error");
    return s;
}

Saving scoringWindow(test::AppFixture& f, const QString&)
{
    Saving s;
    auto* w = new ScoringWindow(f.ctx, QStringLiteral("کد آزمودني"));
    s.window.reset(w);
    if (!w->load())
        qFatal("scoring window");
    w->show();
    s.save = [w, &f] {
        f.prompts.inputs.enqueue(QStringLiteral("1"));
        child<QPushButton>(w, "Command1")->click();
    };
    s.keptTyped = [] { return true; };
    s.heading = QStringLiteral("ذخيره نمره ها انجام نشد و چيزي تغيير نکرد");
    s.title = QStringLiteral("Error");
    return s;
}

// Boxes as the operator meets them: a box that is up has the keyboard, so
// whatever is typed meanwhile goes to the box and not to the window under it.
struct KeyboardTakingPrompts : test::ScriptedPrompts {
    void message(QWidget* owner, const Box& box) override
    {
        ScriptedPrompts::message(owner, box);
        auto* up = new QMessageBox(QMessageBox::Critical, box.title, box.text, QMessageBox::Ok, owner);
        up->setAttribute(Qt::WA_DeleteOnClose);
        up->open();
        up->activateWindow();
        QApplication::processEvents(); // a box turns the event loop while it is up
    }
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

Saving mainWindow(test::AppFixture& f, bool itemText)
{
    Saving s;
    auto* w = new MainWindow(f.ctx);
    s.window.reset(w);
    w->load();
    w->show();
    child<QPushButton>(w, "Command9")->click();
    if (itemText) {
        child<QPushButton>(w, "Cmndedit")->click();
        child<QLineEdit>(w, "Text20")->setText(QStringLiteral("5"));
        child<QPlainTextEdit>(w, "Text19")->setPlainText(QStringLiteral("من معمولاً آرام هستم"));
        s.save = [w] { child<QPushButton>(w, "Command16")->click(); };
        s.keptTyped = [w] { return child<QPlainTextEdit>(w, "Text19")->toPlainText() == QStringLiteral("من معمولاً آرام هستم"); };
        s.heading = QStringLiteral("ذخيره سوال انجام نشد");
    } else {
        child<QPushButton>(w, "Command67")->click();
        child<QLineEdit>(w, "Text31")->setText(QStringLiteral("مرکز دوم"));
        s.save = [w] { child<QPushButton>(w, "Command64")->click(); };
        s.keptTyped = [w] {
            return child(w, "Frame9")->isVisible() && child<QLineEdit>(w, "Text31")->text() == QStringLiteral("مرکز دوم");
        };
        s.heading = QStringLiteral("ذخيره تغييرات انجام نشد");
    }
    s.title = QStringLiteral("خطا");
    return s;
}

} // namespace

class TestSaveErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }
    void everySaveSaysWhyInPersian_data();
    void everySaveSaysWhyInPersian();
    void startOnAnUnwritableFolderIsSaidRightToLeft();
    void paperSheetTypingKeepsTheKeyboard_data();
    void paperSheetTypingKeepsTheKeyboard();
    void skinChoiceSaysWhyAndOpeningWritesNothing_data();
    void skinChoiceSaysWhyAndOpeningWritesNothing();
};

void TestSaveErrors::everySaveSaysWhyInPersian_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<bool>("reopened");
    QTest::addColumn<QString>("file"); // the database the save goes to
    QTest::addColumn<Setup>("setup");
    const std::vector<std::tuple<const char*, QString, Setup>> windows{
        {"registration", schema::MainDb, registration},
        {"paper sheet", schema::MainDb, paperSheet},
        {"on-screen test", schema::MainDb, onScreenTest},
        {"import", schema::MainDb, importWindow},
        {"scoring", schema::MainDb, scoringWindow},
        {"item texts", schema::MainDb, [](test::AppFixture& f, const QString&) { return mainWindow(f, true); }},
        {"clinic settings", schema::SettingsDb, [](test::AppFixture& f, const QString&) { return mainWindow(f, false); }},
    };
    for (const test::BarrierCase& b : test::saveBarriers())
        for (const auto& [name, file, setup] : windows)
            QTest::addRow("%s, %s", b.name, name) << b.barrier << b.reopened << file << setup;
}

void TestSaveErrors::everySaveSaysWhyInPersian()
{
    QFETCH(Barrier, barrier);
    QFETCH(bool, reopened);
    QFETCH(QString, file);
    QFETCH(Setup, setup);

    test::BarrierDisk own(barrier);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    const QString disk = own.path();
    QTemporaryDir files;

    test::AppFixture f(disk);
    f.tmp.addSubject(QStringLiteral("1"), QStringLiteral("زن"));
    std::map<int, QString> answers;
    for (int i = 1; i <= 243; ++i)
        answers[i] = i >= 242 ? QStringLiteral("1") : QStringLiteral("2");
    QVERIFY(f.tmp.subjects().saveAnswers(QStringLiteral("1"), answers).has_value());
    Saving s = setup(f, files.path());
    QVERIFY(!QTest::currentTestFailed());
    f.prompts.clear();
    Database* const databases[] = {f.tmp.dbs().main.get(), f.tmp.dbs().settings.get()};
    QStringList before;
    for (Database* d : databases)
        before << test::databaseContents(*d);

    const QString target = barrier == Barrier::ReadOnlyFile ? f.tmp.path(file) : f.tmp.folder().root();
    if (const QString why = test::raise(barrier, target, disk); !why.isEmpty())
        QSKIP(qPrintable(why));
    if (reopened)
        for (Database* d : databases)
            test::reopenDatabase(*d);
    s.save();
    test::lower(barrier, target, disk);

    QStringList boxes;
    for (const auto& shown : f.prompts.shown)
        if (shown.kind == u"message")
            boxes << shown.text;
    QVERIFY2(boxes.size() == 1, qPrintable(f.prompts.texts().join(u'|')));
    const auto& box = *std::find_if(f.prompts.shown.cbegin(), f.prompts.shown.cend(),
                                    [](const auto& b) { return b.kind == u"message"; });
    QCOMPARE(box.title, s.title);
    const QString reason = diskErrorReason(test::expectedError(barrier));
    QVERIFY2(box.text.startsWith(s.heading), qPrintable(box.text));
    QVERIFY2(box.text.endsWith(reason), qPrintable(box.text));
    QVERIFY2(!test::holdsLatinLetters(box.text), qPrintable(box.text));
    QVERIFY(s.keptTyped());
    if (!s.heading.endsWith(u' '))
        QCOMPARE(box.text, s.heading + u'\n' + reason);

    for (Database* d : databases)
        test::reopenDatabase(*d);
    QStringList after;
    for (Database* d : databases)
        after << test::databaseContents(*d);
    QCOMPARE(after, before);
}

// The box a start shows on a folder that cannot be written, as the program
// shows it: right to left, its reason in Persian; its picture is saved for
// looking at when $TALVEX_SHOT names a folder.
void TestSaveErrors::startOnAnUnwritableFolderIsSaidRightToLeft()
{
    QTemporaryDir dir;
    DataFolder folder(dir.filePath(QStringLiteral("data")));
    QVERIFY(folder.prepare().has_value());
    if (const QString why = test::raise(Barrier::ProtectedFolder, folder.root()); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString refusal = folder.writeRefusal();
    test::lower(Barrier::ProtectedFolder, folder.root());
    QVERIFY2(refusal.contains(diskErrorReason(test::expectedError(Barrier::ProtectedFolder))), qPrintable(refusal));

    GuiPrompts prompts;
    bool seen = false, shot = false;
    QTimer poll; // until the box is up
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        poll.stop();
        seen = box->layoutDirection() == Qt::RightToLeft;
        shot = test::saveShot(box, QStringLiteral("start-unwritable-folder"));
        box->close();
    });
    poll.start();
    prompts.message(nullptr, {refusal, QStringLiteral("توجه"), Prompts::Icon::Warning, true});
    QVERIFY(seen);
    QVERIFY(shot);
}

void TestSaveErrors::paperSheetTypingKeepsTheKeyboard_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<bool>("reopened");
    for (const test::BarrierCase& b : test::saveBarriers())
        QTest::addRow("%s", b.name) << b.barrier << b.reopened;
}

// A whole sheet typed straight behind a disk that refuses the automatic saves:
// no box takes the keyboard, so no digit is lost; the window says why in its
// status line, and all 240 are saved once the disk can be written again.
void TestSaveErrors::paperSheetTypingKeepsTheKeyboard()
{
    QFETCH(Barrier, barrier);
    QFETCH(bool, reopened);
    test::BarrierDisk own(barrier);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    const QString disk = own.path();
    test::AppFixture f(disk);
    f.tmp.addSubject(QStringLiteral("1"), QStringLiteral("زن"));
    KeyboardTakingPrompts prompts;
    AppContext ctx(f.tmp.folder(), f.tmp.dbs(), prompts);
    PaperAnswerSheet sheet(ctx);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    QTest::keyClicks(child<QLineEdit>(&sheet, "Text4"), QStringLiteral("1"));
    QTest::keyClick(child<QLineEdit>(&sheet, "Text4"), Qt::Key_Return);
    QCOMPARE(sheet.selectedCode(), QStringLiteral("1"));
    Database& main = *f.tmp.dbs().main;

    const QString target = barrier == Barrier::ReadOnlyFile ? f.tmp.path(schema::MainDb) : f.tmp.folder().root();
    if (const QString why = test::raise(barrier, target, disk); !why.isEmpty())
        QSKIP(qPrintable(why));
    auto lowered = qScopeGuard([&] { test::lower(barrier, target, disk); });
    if (reopened)
        test::reopenDatabase(main);

    QString digits;
    for (int item = 1; item <= 240; ++item)
        digits += QChar(u'1' + item % 5);
    child<QLineEdit>(&sheet, "Txt1_1")->setFocus();
    // Straight into whatever has the keyboard, as the operator types.
    QTest::keyClicks(static_cast<QWidget*>(nullptr), digits);
    const int boxes = int(prompts.shown.size());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w))
            w->close();
    QString kept;
    for (int item = 1; item <= 240; ++item)
        kept += child<QLineEdit>(&sheet, qPrintable(QStringLiteral("Txt1_%1").arg(item)))->text();
    QCOMPARE(kept, digits);
    QVERIFY2(boxes == 0, qPrintable(prompts.texts().join(u'|')));
    QCOMPARE(sheet.pendingAnswers().size(), size_t(240));

    // Said in the window: why, in Persian, and that the answers are kept.
    const QString reason = diskErrorReason(test::expectedError(barrier));
    auto* status = child<QLabel>(&sheet, "SaveStatus");
    QVERIFY(status->isVisible());
    QCOMPARE(sheet.saveStatus(), status->text());
    QVERIFY2(status->text().contains(reason), qPrintable(status->text()));
    QVERIFY(status->text().contains(QStringLiteral("پاسخ هاي وارد شده در پنجره مانده است")));
    QVERIFY2(!test::holdsLatinLetters(status->text()), qPrintable(status->text()));
    QCOMPARE(status->accessibleName(), status->text());
    // Legible and whole on the default look and on a dark skin.
    for (const QString& skin : {QString(), QStringLiteral("4")}) {
        applySkin(&sheet, f.tmp.folder(), skin);
        (void)sheet.grab(); // painted, so its texts are fitted to this look
        const std::optional<TextMisfit> misfit = textMisfit(status);
        QVERIFY2(!misfit, misfit ? qPrintable(misfit->text + u' ' + misfit->coveredBy) : "");
        const QString look = skin.isEmpty() ? QStringLiteral("default") : skin;
        QVERIFY(test::saveShot(&sheet, QStringLiteral("paper-sheet-not-saved-%1").arg(look)));
        QVERIFY(test::saveShot(status, QStringLiteral("paper-sheet-not-saved-line-%1").arg(look)));
    }
    // The explicit save still answers with a box.
    QTest::mouseClick(child<QPushButton>(&sheet, "Command1"), Qt::LeftButton);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].kind, QStringLiteral("message"));
    QCOMPARE(prompts.shown[0].text, QStringLiteral("تغييرات ذخيره نشد\n") + reason);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox*>(w))
            w->close();

    lowered.dismiss();
    test::lower(barrier, target, disk);
    if (reopened)
        test::reopenDatabase(main); // its connection was opened read only
    prompts.clear();
    sheet.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&sheet));
    QTest::mouseClick(child<QPushButton>(&sheet, "Command1"), Qt::LeftButton);
    QCOMPARE(prompts.texts(), QStringList{QStringLiteral("تغييرات با موفقيت ذخيره گرديد")});
    QVERIFY(sheet.saveStatus().isEmpty());
    const Answers stored = f.tmp.storedAnswers(QStringLiteral("1"));
    for (int item = 1; item <= 240; ++item)
        QCOMPARE(stored[item], PaperAnswerSheet::storedCodeFor(item, digits.mid(item - 1, 1)));
}

void TestSaveErrors::skinChoiceSaysWhyAndOpeningWritesNothing_data()
{
    QTest::addColumn<Barrier>("barrier");
    QTest::addColumn<bool>("startedBehind");
    for (const test::BarrierCase& b : test::saveBarriers())
        QTest::addRow("%s", b.name) << b.barrier << b.reopened;
}

// The skin panel on a folder that cannot be written: opening it shows the
// number and writes nothing, so nothing is said; a choice says why in Persian
// (not Qt's own words for a file it cannot replace) and is not taken for saved.
void TestSaveErrors::skinChoiceSaysWhyAndOpeningWritesNothing()
{
    QFETCH(Barrier, barrier);
    QFETCH(bool, startedBehind);
    test::BarrierDisk own(barrier);
    if (!own.ready())
        QSKIP("a disk of the test's own needs root (mount namespaces)");
    const QString disk = own.path();
    test::AppFixture f(disk);
    const QString skinFile = f.tmp.path(schema::SkinFile);
    const QByteArray before = fileBytes(skinFile);
    QCOMPARE(readSavedSkinName(f.tmp.folder()), QStringLiteral("1"));
    const QString target = barrier == Barrier::ReadOnlyFile       ? skinFile
                           : barrier == Barrier::ProtectedFolder ? f.tmp.path(schema::SkinFolder)
                                                                 : f.tmp.folder().root();
    std::unique_ptr<MainWindow> w;
    auto start = [&] {
        w = std::make_unique<MainWindow>(f.ctx);
        w->load();
        w->show();
    };
    if (!startedBehind)
        start();
    if (const QString why = test::raise(barrier, target, disk); !why.isEmpty())
        QSKIP(qPrintable(why));
    auto lowered = qScopeGuard([&] { test::lower(barrier, target, disk); });
    if (startedBehind)
        start();
    f.prompts.clear();

    child<QPushButton>(w.get(), "Command9")->click();
    child<QPushButton>(w.get(), "Command68")->click();
    QCOMPARE(child<QLineEdit>(w.get(), "Txtthema")->text(), QStringLiteral("1"));
    QVERIFY2(f.prompts.shown.isEmpty(), qPrintable(f.prompts.texts().join(u'|')));

    auto* number = child<QLineEdit>(w.get(), "Txtthema");
    number->setFocus();
    number->selectAll();
    QTest::keyClick(number, '2');
    QCOMPARE(number->text(), QStringLiteral("2"));
    QCOMPARE(f.prompts.shown.size(), 1);
    const auto& box = f.prompts.shown[0];
    QCOMPARE(box.kind, QStringLiteral("message"));
    QCOMPARE(box.title, QStringLiteral("خطا"));
    QVERIFY(box.rightToLeft);
    QCOMPARE(box.text, QStringLiteral("ذخيره تم برنامه انجام نشد\n") + diskErrorReason(test::expectedError(barrier)));
    QVERIFY2(!test::holdsLatinLetters(box.text), qPrintable(box.text));
    QCOMPARE(fileBytes(skinFile), before);
    QCOMPARE(readSavedSkinName(f.tmp.folder()), QStringLiteral("1"));
    // Going back to the number the file holds has nothing to write.
    number->selectAll();
    QTest::keyClick(number, '1');
    child<QPushButton>(w.get(), "Comdtnext")->click();
    child<QPushButton>(w.get(), "Comdtback")->click();
    QCOMPARE(f.prompts.shown.size(), 2); // the step to 2 only
    lowered.dismiss();
    test::lower(barrier, target, disk);
    QCOMPARE(fileBytes(skinFile), before);
}

// The test makes mounts of its own (a small disk, a read-only one): as root,
// in a mount namespace of its own, entered before any thread starts.
int main(int argc, char** argv)
{
    test::enterPrivateMounts();
    QApplication app(argc, argv);
    TestSaveErrors test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_save_errors.moc"
