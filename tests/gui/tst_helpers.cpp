/*
 * Qt Test cases for the GUI helpers: timed notices, the digits-only key filter, the
 * Enter-to-button filter, loading the saved skin, the subject code prompt, and how GuiPrompts
 * shows translated buttons and file dialogs. A case that opens a real modal box must schedule its
 * check with QTimer::singleShot before the blocking call, because the call only returns once the
 * box is closed; openBox finds that box among the top-level widgets. Cases that only need to see
 * what was asked use test::ScriptedPrompts instead: its `shown` list records each prompt, and its
 * `inputs` queue answers input boxes. savedSkin writes the skin setting into a temporary data
 * folder before it applies the skin.
 */
#include "ScriptedPrompts.h"
#include "TempDataFolder.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "gui/Skins.h"
#include "gui/Prompts.h"
#include "gui/AppLook.h"
#include "base/Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace talvex;

class TestHelpers : public QObject {
    Q_OBJECT
private slots:
    void noticeClosesItself();
    void noticeClosedByHandLeavesLaterBoxOpen();
    void digitsOnly_data();
    void digitsOnly();
    void digitsOnlyPassesKeysThatTypeNothing_data();
    void digitsOnlyPassesKeysThatTypeNothing();
    void enterRunsButton();
    void savedSkin_data();
    void savedSkin();
    void subjectCodePrompt();
    void questionButtonsSpeakPersian();
    void fileDialogReadsLeftToRight();
};

// Returns the first visible QMessageBox among the top-level widgets, or null when none is open.
// The timer callbacks use it to reach the box that a blocking call has opened.
static QMessageBox* openBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
            return b;
    return nullptr;
}

void TestHelpers::noticeClosesItself()
{
    GuiPrompts prompts;
    QString title, text;
    // TimedNotice blocks inside the box's own event loop, so this check has to be queued before
    // the call; it runs 50 ms later while the box is showing.
    QTimer::singleShot(50, [&] {
        if (QMessageBox* b = openBox()) {
            title = b->windowTitle();
            text = b->text();
        }
    });
    QElapsedTimer t;
    t.start();
    // Uses a 300 ms interval, so the lower bound of 250 ms below leaves room for timer
    // granularity.
    TimedNotice(prompts, nullptr, "ذخيره شد", 300);
    // It stays its time, and closes itself (the upper margin is for a
    // loaded machine).
    QVERIFY(t.elapsed() >= 250);
    QVERIFY(t.elapsed() < 30000);
    QCOMPARE(title, QString("پيام"));
    QCOMPARE(text, QString("ذخيره شد"));
}

// A notice closed by hand must not press OK on a later box of the same title
// when its interval runs out.
void TestHelpers::noticeClosedByHandLeavesLaterBoxOpen()
{
    GuiPrompts prompts;
    // Closes the first notice by hand at 50 ms, well before its 400 ms interval ends.
    QTimer::singleShot(50, [] {
        if (QMessageBox* b = openBox())
            b->button(QMessageBox::Ok)->click();
    });
    TimedNotice(prompts, nullptr, "اول", 400);

    bool stillOpenAfterInterval = false;
    // Fires at 800 ms, after the first notice's 400 ms interval would have run out. If that stale
    // interval had pressed OK on the second box, openBox would find nothing and the flag would
    // stay false. The callback then closes the second box itself so that message() returns.
    QTimer::singleShot(800, [&] {
        QMessageBox* b = openBox();
        stillOpenAfterInterval = b && b->text() == QString("دوم");
        if (b)
            b->button(QMessageBox::Ok)->click();
    });
    prompts.message(nullptr, {"دوم", Prompts::noticeTitle(), Prompts::Icon::None, true});
    QVERIFY(stillOpenAfterInterval);
}

void TestHelpers::digitsOnly_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("notices");
    // Each row gives the typed characters, the text the box should hold, and how many notices the
    // filter raises. Space and dot in "4 .5" are refused one key at a time, so that row expects
    // two notices. Persian and Arabic-Indic digits are accepted but end up in the box as ASCII
    // digits.
    QTest::newRow("digits") << "0123456789" << "0123456789" << 0;
    QTest::newRow("letter") << "12a3" << "123" << 1;
    QTest::newRow("Persian digit") << QString::fromUtf8("1۲") << "12" << 0;
    QTest::newRow("Arabic-Indic digit") << QString::fromUtf8("٣4") << "34" << 0;
    QTest::newRow("Persian letter") << QString::fromUtf8("۵ب") << "5" << 1;
    QTest::newRow("blank and dot") << "4 .5" << "45" << 2;
}

void TestHelpers::digitsOnly()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(int, notices);
    test::ScriptedPrompts prompts;
    QLineEdit box;
    DigitsOnlyKeyFilter::install(&box, prompts);
    // keyClick can only map ASCII characters to key codes. Any other character is sent as
    // Key_unknown and carries the character as the event text, the way an input method delivers
    // it.
    for (const QChar c : typed) {
        if (c.unicode() < 128)
            QTest::keyClick(&box, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, &box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QCOMPARE(box.text(), result);
    QCOMPARE(prompts.shown.size(), notices);
    for (const auto& s : prompts.shown) {
        QCOMPARE(s.kind, QString("notice"));
        QCOMPARE(s.text, QString("شما بايد عدد وارد كنيد"));
    }
    // Backspace and Return type no text. They must edit or pass through without a new notice,
    // which is why the notice count is checked again afterwards. For example, "45" becomes "4".
    QTest::keyClick(&box, Qt::Key_Backspace);
    QCOMPARE(box.text(), result.chopped(1));
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(prompts.shown.size(), notices);
}

void TestHelpers::digitsOnlyPassesKeysThatTypeNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text"); // what the key event carries
    QTest::addColumn<QString>("result");
    // Qt reports Delete with "\x7f" as its text, and the filter must not treat that as a typed
    // non-digit. With the cursor at 0, Delete turns "123" into "23", while End only moves the
    // cursor and leaves "123".
    QTest::newRow("Delete, as Qt reports it") << int(Qt::Key_Delete) << QStringLiteral("\x7f") << "23";
    QTest::newRow("Delete without text") << int(Qt::Key_Delete) << QString() << "23";
    QTest::newRow("End") << int(Qt::Key_End) << QString() << "123";
}

void TestHelpers::digitsOnlyPassesKeysThatTypeNothing()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QString, result);
    test::ScriptedPrompts prompts;
    QLineEdit box;
    DigitsOnlyKeyFilter::install(&box, prompts);
    box.setText("123");
    // The cursor goes to the start so that Delete has a character to its right to remove.
    box.setCursorPosition(0);
    QTest::sendKeyEvent(QTest::Click, &box, Qt::Key(key), text, Qt::NoModifier);
    QCOMPARE(box.text(), result);
    QVERIFY(prompts.shown.isEmpty());
}

void TestHelpers::enterRunsButton()
{
    QLineEdit box;
    QPushButton button;
    int clicks = 0;
    connect(&button, &QPushButton::clicked, [&] { ++clicks; });
    // Typing digits must not click the button. Both Return and keypad Enter click it once each,
    // and the typed text stays as it was.
    EnterRunsButton::install(&box, &button);
    QTest::keyClicks(&box, "12");
    QCOMPARE(clicks, 0);
    QTest::keyClick(&box, Qt::Key_Return);
    QCOMPARE(clicks, 1);
    QTest::keyClick(&box, Qt::Key_Enter);
    QCOMPARE(clicks, 2);
    QCOMPARE(box.text(), QString("12"));
}

void TestHelpers::savedSkin_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("skin"); // empty: default look
    // Each row gives the bytes of the skin setting file and the skin expected to apply. Only the
    // first comma-separated field is used, and it is trimmed and unquoted. A value of 0 or 49
    // falls outside the accepted range. "07" leaves the default look because no skin file has that
    // name.
    QTest::newRow("12 CR LF") << QByteArray("12\r\n") << "12";
    QTest::newRow("quoted") << QByteArray("\"7\"\r\n") << "7";
    QTest::newRow("field with comma") << QByteArray(" 3 ,9\r\n") << "3";
    QTest::newRow("out of range") << QByteArray("49\r\n") << "";
    QTest::newRow("zero") << QByteArray("0\r\n") << "";
    QTest::newRow("leading zero names no file") << QByteArray("07\r\n") << "";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("words") << QByteArray("blue\r\n") << "";
}

void TestHelpers::savedSkin()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, skin);
    test::TempDataFolder tmp;
    // The file is truncated so that each row starts from its own bytes only. The empty row
    // therefore leaves a zero-length file.
    QFile f(tmp.path(schema::SkinFile));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(file);
    f.close();
    QWidget w;
    ApplySavedSkin(&w, tmp.folder());
    if (skin.isEmpty()) {
        QCOMPARE(w.styleSheet(), QString());
    } else {
        // The expected style sheet is the whole text of skin/N.skn in the data folder. The extra
        // contains check shows that it is the file for this number and not just any skin.
        QFile s(tmp.path(QStringLiteral("skin/%1.skn").arg(skin)));
        QVERIFY(s.open(QIODevice::ReadOnly));
        QCOMPARE(w.styleSheet(), QString::fromUtf8(s.readAll()));
        QVERIFY(w.styleSheet().contains(QStringLiteral("skin %1 ").arg(skin)));
    }
}

void TestHelpers::subjectCodePrompt()
{
    test::ScriptedPrompts prompts;
    // Only one answer is queued. The first call returns " " untrimmed. The second call finds the
    // queue empty, so the prompt counts as cancelled and returns a null string.
    prompts.inputs.enqueue(" ");
    QCOMPARE(PromptForSubjectCode(prompts, nullptr), QString(" "));
    QCOMPARE(PromptForSubjectCode(prompts, nullptr), QString()); // cancelled
    QCOMPARE(prompts.shown[0].text, QString(" Plese Insert Code "));
    QCOMPARE(prompts.shown[0].title, QString("Enter Code "));
}

// Qt's own Persian texts are loaded with the program's look.
void TestHelpers::questionButtonsSpeakPersian()
{
    // setUpApplicationLook loads Qt's Persian translations. Without it the Yes button would keep
    // Qt's built-in text.
    setUpApplicationLook();
    GuiPrompts prompts;
    QString yes;
    QTimer::singleShot(50, [&] {
        if (QMessageBox* b = openBox()) {
            // The '&' mnemonic markers are removed so that only the visible label is compared. The
            // callback then clicks No, so question() returns false.
            yes = b->button(QMessageBox::Yes)->text().remove(u'&');
            b->button(QMessageBox::No)->click();
        }
    });
    QVERIFY(!prompts.question(nullptr, {QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟"), Prompts::appTitle(),
                                        Prompts::Icon::None, false}));
    QCOMPARE(yes, QStringLiteral("بله"));
}

void TestHelpers::fileDialogReadsLeftToRight()
{
    // The application is set to right-to-left, yet the file dialog must still come up
    // left-to-right.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    GuiPrompts prompts;
    std::optional<Qt::LayoutDirection> direction;
    QTimer::singleShot(50, [&] {
        // A QFileDialog is not a QMessageBox, so the dialog is found as the active modal widget.
        // Rejecting it makes openFileName return an empty string.
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            direction = d->layoutDirection();
            d->reject();
        }
    });
    QCOMPARE(prompts.openFileName(nullptr, QStringLiteral("انتخاب فايل"), QString()), QString());
    QCOMPARE(direction, std::optional(Qt::LeftToRight));
}

QTEST_MAIN(TestHelpers)
#include "tst_helpers.moc"
