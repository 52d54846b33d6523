// Every window that saves, behind a full disk, a read-only disk, a
// write-protected folder and a read-only database: its box keeps its title
// and heading with the reason below in Persian (no English word of SQLite's
// or Qt's), what was typed stays for another try, and nothing stored is lost.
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
#include "scoring/gui/ScoringWindow.h"

#include <QApplication>
#include <QComboBox>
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
