// The on-screen test window: the hand-over from the main window, keyed
// answers written the moment they are clicked, navigation, and failures.
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "app/gui/ExitDialog.h"
#include "gui/AppLook.h"
#include "gui/Notices.h"
#include "base/Keying.h"
#include "capture/gui/OnScreenTest.h"
#include "support/AppFixture.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;
using talvex::test::must;

namespace {
// The four notices below are compared character for character with what ScriptedPrompts records.
// kStart and kEnd are the notices at the first and last item in navigationBounds. kEmptyCode and
// kNoSubject are the main window's run-test notices in runTestNotices. A change of one letter or
// space in the window's text fails those tests.
const QString kStart = QStringLiteral("شروع");
const QString kEnd = QStringLiteral("پايان");
const QString kEmptyCode = QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
const QString kNoSubject = QStringLiteral("فردي با اين مشخصات وجود ندارد");

// An item text long enough to need several lines.
const QString kLongText = QStringLiteral(
    "من معمولاً در جمع‌هاي بزرگ احساس آرامش مي‌کنم و دوست دارم با افراد تازه آشنا شوم، حتي اگر آن‌ها را "
    "هيچ‌وقت پيش از اين نديده باشم و نتوانم حدس بزنم که در برابر سخنان من چه واکنشي نشان خواهند داد؛ "
    "اين احساس در محيط کار و در ميان دوستان قديمي‌ام نيز کم و بيش همين‌گونه است.");

// What a cell of the answer tables holds, read straight from the file.
QString storedCell(TempDataFolder& tmp, const QString& code, int item)
{
    // keying::columnOf gives the table name and column that hold an item. Items in different
    // ranges live in different answer tables, so one read touches only the row of one table.
    const keying::Column c = keying::columnOf(item);
    QSqlQuery q(tmp.dbs().main->db());
    // Table and column names cannot be bound as parameters, so they are spliced in with arg()
    // inside double quotes. Only the subject code goes through a bind value.
    q.prepare(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE \"Code\" = ?").arg(c.column, c.tableName));
    q.addBindValue(code);
    // A failed query and a missing row both give the marker "<no row>", which no stored code
    // equals. A row whose cell is empty or NULL gives an empty string, compared against QString().
    // This keeps "row exists, nothing answered" apart from "no row at all".
    if (!q.exec() || !q.next())
        return QStringLiteral("<no row>");
    return q.value(0).toString();
}

// A mouse click where a radio button takes it: on its circle and caption.
void clickOption(QRadioButton* b)
{
    // QRadioButton toggles only when the press lands inside the style's click rectangle. That
    // rectangle is computed from an option filled like the button's own, caption included, and the
    // click goes to its centre rather than to the widget's centre.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect r = b->style()->subElementRect(QStyle::SE_RadioButtonClickRect, &opt, b);
    QTest::mouseClick(b, Qt::LeftButton, {}, r.center());
}

void setQueryOnly(TempDataFolder& tmp, bool on)
{
    QSqlQuery q(tmp.dbs().main->db());
    QVERIFY(q.exec(on ? QStringLiteral("PRAGMA query_only = ON") : QStringLiteral("PRAGMA query_only = OFF")));
}
} // namespace

// init() gives each test function a fresh data folder with subject "5", a fresh prompt script and
// a fresh context, and cleanup() tears them down. Most tests then build the window through
// openAndStart().
class TestOnscreenTest : public QObject {
    Q_OBJECT

private:
    // The members are declared in the order init() builds them, and cleanup() resets them in
    // reverse, because the context is built from the folder's databases and the prompts.
    std::unique_ptr<TempDataFolder> m_tmp;
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<OnScreenTest> m_win;
    // Counts calls of the window's returnToMainWindow hook. Each exit test expects exactly one
    // after leaving once.
    int m_handedBack = 0;

    // Finds a widget by object name among all descendants of the window. A missing name ends the
    // run with qFatal instead of handing the test a null pointer.
    template <typename T> T* child(const char* name) const
    {
        T* w = m_win->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }
    QLineEdit* itemBox() const { return child<QLineEdit>("Text6"); }
    // Option1..Option5 are the five-point answers in Frame2. Option6 and Option7 are the yes/no
    // answers in Frame3, which appear for items 242 and 243 as yesNoStoresCodes shows.
    QRadioButton* option(int n) const { return child<QRadioButton>(QStringLiteral("Option%1").arg(n).toLatin1()); }
    // The option checked in the frame on screen; 0 for none.
    int checkedOption() const
    {
        // Only visible options count, so a check left behind in the hidden frame is not reported
        // for the item on screen. The lowest visible checked number is returned.
        for (int n = 1; n <= 7; ++n)
            if (option(n)->isVisible() && option(n)->isChecked())
                return n;
        return 0;
    }
    // Writing the box's text is enough to move, because the window follows the box as its text
    // changes. Tests therefore read currentItem() right after setText, with no click.
    void goTo(int item) { itemBox()->setText(QString::number(item)); }

    // The window as the main window leaves it, then "شروع".
    void openAndStart(const QString& code = QStringLiteral("5"))
    {
        m_win = std::make_unique<OnScreenTest>(*m_ctx);
        // The hook is set before anything else, so leaving the window only bumps the counter.
        // selectSubject must succeed before prepareForSubject puts the window in its instruction
        // state.
        m_win->returnToMainWindow = [this] { ++m_handedBack; };
        QVERIFY(must(m_win->selectSubject(code)));
        m_win->show();
        m_win->prepareForSubject();
        QVERIFY(QTest::qWaitForWindowExposed(m_win.get()));
        // The start click comes only after the window is exposed. It moves the window from item 0
        // to item 1.
        child<QPushButton>("Command1")->click();
        QCOMPARE(m_win->currentItem(), 1);
    }

private slots:
    // Applies the application's look once, before any test function, so every window and
    // screenshot below uses it.
    void initTestCase() { setUpApplicationLook(); }

    void init()
    {
        m_tmp = std::make_unique<TempDataFolder>();
        QVERIFY2(m_tmp->ok(), qPrintable(m_tmp->error()));
        // The only subject is "5", stored with sex "زن". exitSavesParticulars relies on that value
        // to show that a changed sex is saved.
        m_tmp->addSubject(QStringLiteral("5"), QStringLiteral("زن"));
        m_prompts = std::make_unique<ScriptedPrompts>();
        // The context runs on that folder and on the scripted prompts. Every message, notice,
        // question or input the window raises is recorded in m_prompts and answered from its
        // queues.
        m_ctx = std::make_unique<AppContext>(m_tmp->folder(), m_tmp->dbs(), *m_prompts);
        m_handedBack = 0;
    }

    void cleanup()
    {
        // The test window goes first, while the context it was built on still exists.
        m_win.reset();
        // Other windows may still be up: main windows from showMainWindow, or a test window opened
        // by the hand-over. Only parentless top-level widgets are deleted, since a child goes with
        // its parent. QPointer turns a window already destroyed by an earlier delete into null,
        // and deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget())
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
        // Reverse of init(): the context before the prompts and the data folder it was built from.
        m_ctx.reset();
        m_prompts.reset();
        m_tmp.reset();
    }

    void preparedStateAndStart()
    {
        // Item 1 gets a stored code and a text before the window is built, so the start click must
        // load both from storage.
        QVERIFY(m_tmp->subjects().saveAnswer(QStringLiteral("5"), 1, QStringLiteral("1")).has_value());
        QVERIFY(m_tmp->subjects().saveItemText(1, QStringLiteral("متن سؤال اول")).has_value());
        m_win = std::make_unique<OnScreenTest>(*m_ctx);
        m_win->returnToMainWindow = [this] { ++m_handedBack; };
        QVERIFY(must(m_win->selectSubject(QStringLiteral("5"))));
        m_win->show();
        m_win->prepareForSubject();
        QVERIFY(child<QLabel>("SkinLabel4")->isVisible());
        QVERIFY(child<QPushButton>("Command1")->isVisible());
        QVERIFY(child<QGroupBox>("Frame1")->isVisible());
        QVERIFY(!child<QLabel>("SkinLabel3")->isVisible());
        QVERIFY(!child<QPushButton>("cmdnext")->isVisible());
        QVERIFY(!child<QGroupBox>("Frame2")->isVisible());
        // Before the start the item box reads "0" and no item is current. Only the instruction
        // label, the start button and Frame1 are up.
        QCOMPARE(itemBox()->text(), QStringLiteral("0"));
        QCOMPARE(m_win->currentItem(), 0);
        QVERIFY(test::saveShot(m_win.get(), QStringLiteral("onscreen-test-prepared")));

        child<QPushButton>("Command1")->click();
        QCOMPARE(itemBox()->text(), QStringLiteral("1"));
        QVERIFY(!child<QLabel>("SkinLabel4")->isVisible());
        QVERIFY(!child<QPushButton>("Command1")->isVisible());
        QVERIFY(child<QPushButton>("CmdExit")->isVisible());
        QVERIFY(child<QPushButton>("cmdnext")->isVisible());
        QVERIFY(child<QPushButton>("cmdback")->isVisible());
        QVERIFY(child<QGroupBox>("Frame2")->isVisible());
        QCOMPARE(child<QGroupBox>("Frame2")->title(), QStringLiteral("1"));
        QCOMPARE(child<QLabel>("SkinLbl5")->text(), QStringLiteral("متن سؤال اول"));
        // Item 1 is reverse-keyed: code "1" is the response "موافق" (Option4).
        QCOMPARE(checkedOption(), 4);
        // Text12 shows the stored code itself, "1", not the option number.
        QCOMPARE(child<QLineEdit>("Text12")->text(), QStringLiteral("1"));
        // Particulars of the subject, the code read-only, sex from its list only.
        QCOMPARE(child<QLineEdit>("Text11")->text(), QStringLiteral("5"));
        // The code box is read-only and the sex list is not editable. Particulars saved on exit
        // can therefore change names and the like, but never the code, and sex only to one of the
        // list's entries.
        QVERIFY(child<QLineEdit>("Text11")->isReadOnly());
        QVERIFY(!child<QComboBox>("Combo2")->isEditable());
        QCOMPARE(child<QComboBox>("Combo2")->currentText(), QStringLiteral("زن"));
        QCOMPARE(child<QLineEdit>("Text3")->text(), QStringLiteral("علي"));
    }

    void selectUnknownSubject()
    {
        OnScreenTest w(*m_ctx);
        // Codes must match exactly: "05" and "5 " are refused even though they read as 5. After
        // the refusals the window holds no subject code.
        QVERIFY(!must(w.selectSubject(QStringLiteral("6"))));
        QVERIFY(!must(w.selectSubject(QStringLiteral("05"))));
        QVERIFY(!must(w.selectSubject(QStringLiteral("5 "))));
        QVERIFY(w.subjectCode().isEmpty());
    }

    // The subject is found by its Answer1 row; a missing later answer row
    // shows up as a refused answer, not as an unknown subject.
    void subjectFoundByFirstAnswerRow()
    {
        QSqlQuery q(m_tmp->dbs().main->db());
        // Only the row holding item 150 is removed, while Answer1 stays. The subject can still be
        // selected and item 1 answered.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM \"Answer2\" WHERE \"Code\" = '5'")));
        openAndStart();
        clickOption(option(5));
        // Option5 on reverse-keyed item 1 stores 5 - 5 = 0.
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 1), QStringLiteral("0"));
        QVERIFY(m_prompts->shown.isEmpty());
        goTo(150);
        clickOption(option(2));
        // Answering item 150 fails in the write. The result is one Error message, no option left
        // checked, and a cell that still has no row, so a failed write never shows as an answer.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, QStringLiteral("message"));
        QCOMPARE(m_prompts->shown[0].title, QStringLiteral("Error"));
        QCOMPARE(checkedOption(), 0);
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 150), QStringLiteral("<no row>"));

        // Without its Answer1 row, selectSubject no longer finds subject 5, even though its other
        // rows remain.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM \"Answer1\" WHERE \"Code\" = '5'")));
        OnScreenTest w(*m_ctx);
        QVERIFY(!must(w.selectSubject(QStringLiteral("5"))));
    }

    void optionStoresKeyedCode_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("stored");
        QTest::newRow("item 2 direct, strongly agree") << 2 << 5 << "4";
        QTest::newRow("item 1 reverse, strongly agree") << 1 << 5 << "0";
        QTest::newRow("item 1 reverse, strongly disagree") << 1 << 1 << "4";
        QTest::newRow("item 150 reverse, disagree") << 150 << 2 << "3";
        QTest::newRow("item 240 direct, strongly disagree") << 240 << 1 << "0";
        QTest::newRow("item 241, disagree") << 241 << 2 << "1";
        QTest::newRow("item 241, strongly agree") << 241 << 5 << "4";
        QTest::newRow("item 100, neutral") << 100 << 3 << "2";
    }

    void optionStoresKeyedCode()
    {
        QFETCH(int, item);
        QFETCH(int, option);
        QFETCH(QString, stored);
        openAndStart();
        goTo(item);
        QCOMPARE(m_win->currentItem(), item);
        // Each row starts on an item never answered, so nothing is checked before the click.
        QCOMPARE(checkedOption(), 0);
        clickOption(this->option(option));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), item), stored);
        QCOMPARE(checkedOption(), option);
        QVERIFY(m_prompts->shown.isEmpty());
        // Nothing else of the subject was touched.
        const Answers all = m_tmp->storedAnswers(QStringLiteral("5"));
        // Answers is indexed by item number. Every item but the answered one must stay empty,
        // which catches a write to a neighbouring column or table.
        for (int i = 1; i <= 243; ++i)
            if (i != item)
                QVERIFY2(all[i].isEmpty(), qPrintable(QString::number(i)));
    }

    void yesNoStoresCodes()
    {
        openAndStart();
        goTo(241);
        // Moving from 241 to 242 with cmdnext swaps Frame2 for Frame3. There Option6 stores "1"
        // and Option7 stores "2".
        child<QPushButton>("cmdnext")->click();
        QCOMPARE(m_win->currentItem(), 242);
        QVERIFY(child<QGroupBox>("Frame3")->isVisible());
        QVERIFY(!child<QGroupBox>("Frame2")->isVisible());
        clickOption(option(6));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 242), QStringLiteral("1"));
        child<QPushButton>("cmdnext")->click();
        QCOMPARE(m_win->currentItem(), 243);
        QCOMPARE(checkedOption(), 0);
        clickOption(option(7));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 243), QStringLiteral("2"));
        // Back to 241 shows the five options again; returning to 243 shows "خير".
        goTo(241);
        QVERIFY(child<QGroupBox>("Frame2")->isVisible());
        QVERIFY(!child<QGroupBox>("Frame3")->isVisible());
        goTo(243);
        QCOMPARE(checkedOption(), 7);
        goTo(242);
        QCOMPARE(checkedOption(), 6);
    }

    void storedAnswerShownOnRevisit()
    {
        openAndStart();
        goTo(7); // reverse-keyed
        clickOption(option(2));
        // Reverse item 7 with Option2 stores 5 - 2 = 3. Option4 below rewrites it to 5 - 4 = 1.
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 7), QStringLiteral("3"));
        child<QPushButton>("cmdnext")->click();
        QCOMPARE(m_win->currentItem(), 8);
        QCOMPARE(checkedOption(), 0); // never answered: nothing checked
        child<QPushButton>("cmdback")->click();
        QCOMPARE(m_win->currentItem(), 7);
        QCOMPARE(checkedOption(), 2);
        // Changing the answer rewrites the cell.
        clickOption(option(4));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 7), QStringLiteral("1"));
        // Leaving an unanswered item stores nothing.
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 8), QString());
    }

    void navigationBounds()
    {
        openAndStart();
        // Drops the prompts raised while opening, so each check below sees only the notice of one
        // move.
        m_prompts->clear();
        // "قبلي" on item 1 stays on item 1 with the notice of the start.
        child<QPushButton>("cmdback")->click();
        QCOMPARE(itemBox()->text(), QStringLiteral("1"));
        QCOMPARE(m_win->currentItem(), 1);
        // Going back from item 1 is refused with kStart, and the item stays 1. The answer that
        // follows still goes to item 1.
        QCOMPARE(m_prompts->texts(), QStringList{kStart});
        clickOption(option(5));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 1), QStringLiteral("0"));

        m_prompts->clear();
        goTo(243);
        child<QPushButton>("cmdnext")->click();
        QCOMPARE(itemBox()->text(), QStringLiteral("243"));
        QCOMPARE(m_win->currentItem(), 243);
        QCOMPARE(m_prompts->texts(), QStringList{kEnd});

        m_prompts->clear();
        // A typed number beyond the last item is pulled back to 243, and a negative one to 1. Each
        // comes with the notice of the end it hit, and the box is rewritten to the clamped number.
        itemBox()->setText(QStringLiteral("999"));
        QCOMPARE(itemBox()->text(), QStringLiteral("243"));
        QCOMPARE(m_prompts->texts(), QStringList{kEnd});

        m_prompts->clear();
        itemBox()->setText(QStringLiteral("-4"));
        QCOMPARE(itemBox()->text(), QStringLiteral("1"));
        QCOMPARE(m_prompts->texts(), QStringList{kStart});
    }

    void typingItemNumbers()
    {
        openAndStart();
        QLineEdit* box = itemBox();
        // Focus plus select-all make the first keystroke replace the "1". Since every keystroke
        // moves at once, typing "17" passes through item 1 on the way to 17.
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_1);
        QCOMPARE(m_win->currentItem(), 1);
        QTest::keyClick(box, Qt::Key_7);
        QCOMPARE(m_win->currentItem(), 17);
        QCOMPARE(child<QGroupBox>("Frame2")->title(), QStringLiteral("17"));
        // Deleting the whole number shows item 1.
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(box->text(), QStringLiteral("1"));
        QCOMPARE(m_win->currentItem(), 1);
        // A letter is refused with the notice.
        m_prompts->clear();
        QTest::keyClick(box, Qt::Key_A);
        QCOMPARE(box->text(), QStringLiteral("1"));
        QCOMPARE(m_prompts->lastText(), QStringLiteral("شما بايد عدد وارد كنيد"));
    }

    void numbersThatNameNoItem()
    {
        openAndStart();
        goTo(12);
        // A leading zero is written out plainly: "07" is item 7.
        itemBox()->setText(QStringLiteral("07"));
        QCOMPARE(itemBox()->text(), QStringLiteral("7"));
        QCOMPARE(m_win->currentItem(), 7);
        // "0" is no item: no option can be answered under it.
        itemBox()->setText(QStringLiteral("0"));
        QCOMPARE(m_win->currentItem(), 0);
        // Under item 0 the options are disabled, so the click below changes nothing. Cells 7 and 1
        // read as empty strings: their row exists, but nothing was written to either, not even to
        // item 7 shown just before.
        QVERIFY(!option(3)->isEnabled());
        clickOption(option(3));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 7), QString());
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 1), QString());
        // From item 0 the next button goes to item 1 and enables the options again.
        child<QPushButton>("cmdnext")->click();
        QCOMPARE(m_win->currentItem(), 1);
        QVERIFY(option(3)->isEnabled());
    }

    void failedWriteIsReported()
    {
        openAndStart();
        goTo(2);
        clickOption(option(4));
        // Item 2 is direct-keyed: Option4 stores 4 - 1 = 3.
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 2), QStringLiteral("3"));
        m_prompts->clear();
        // Only the click on Option1 happens while the database is read-only. Writes are allowed
        // again before any check reads the cell.
        setQueryOnly(*m_tmp, true);
        clickOption(option(1));
        setQueryOnly(*m_tmp, false);
        // Exactly one Error message, shown right to left, reports the refused write.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, QStringLiteral("message"));
        QCOMPARE(m_prompts->shown[0].title, QStringLiteral("Error"));
        QVERIFY(m_prompts->shown[0].rightToLeft);
        // The screen shows what is stored, not the refused choice.
        QCOMPARE(checkedOption(), 4);
        QCOMPARE(child<QLineEdit>("Text12")->text(), QStringLiteral("3"));
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 2), QStringLiteral("3"));

        // The same for a yes/no item never answered before.
        m_prompts->clear();
        goTo(243);
        // Item 243's row exists but the cell is unset. The failed write leaves both yes/no options
        // unchecked and the cell still empty.
        setQueryOnly(*m_tmp, true);
        clickOption(option(6));
        setQueryOnly(*m_tmp, false);
        QCOMPARE(m_prompts->shown.size(), 1);
        QVERIFY(!option(6)->isChecked());
        QVERIFY(!option(7)->isChecked());
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 243), QString());
    }

    void enterAndEsc()
    {
        openAndStart();
        // Enter in the item box goes to "بعدي".
        itemBox()->setFocus();
        // Return from the main keyboard in the item box and Enter from the keypad in the last-name
        // box (Text4) both act as the next button.
        QTest::keyClick(itemBox(), Qt::Key_Return);
        QCOMPARE(m_win->currentItem(), 2);
        QTest::keyClick(child<QLineEdit>("Text4"), Qt::Key_Enter);
        QCOMPARE(m_win->currentItem(), 3);
        // Esc saves the particulars and leaves.
        child<QLineEdit>("Text4")->setText(QStringLiteral("رضايي"));
        QTest::keyClick(child<QLineEdit>("Text4"), Qt::Key_Escape);
        QVERIFY(!m_win->isVisible());
        QCOMPARE(m_handedBack, 1);
        // The last name typed just before Esc is what gets stored, so Esc saves before it hides
        // the window.
        QCOMPARE(m_tmp->storedSubject(QStringLiteral("5"))->lastName, QStringLiteral("رضايي"));
    }

    void exitSavesParticulars_data()
    {
        // Both ways out must save the particulars in the same way.
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("save and exit") << false;
        QTest::newRow("close box") << true;
    }

    void exitSavesParticulars()
    {
        QFETCH(bool, byCloseBox);
        openAndStart();
        child<QLineEdit>("Text3")->setText(QStringLiteral("مريم"));
        // Index 0 of the sex list is "مرد", which differs from the "زن" stored in init(). The
        // saved sex can only have come from the combo.
        child<QComboBox>("Combo2")->setCurrentIndex(0);
        child<QLineEdit>("Text5")->setText(QStringLiteral("41"));
        child<QComboBox>("Combo1")->setCurrentText(QStringLiteral("متأهل"));
        child<QComboBox>("Combo3")->setCurrentText(QStringLiteral("C"));
        // closed must be emitted once per exit. The hook runs once, and no message appears when
        // the save works.
        QSignalSpy closed(m_win.get(), &OnScreenTest::closed);
        if (byCloseBox)
            m_win->close();
        else
            child<QPushButton>("CmdExit")->click();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_handedBack, 1);
        const Subject s = *m_tmp->storedSubject(QStringLiteral("5"));
        QCOMPARE(s.firstName, QStringLiteral("مريم"));
        QCOMPARE(s.sex, QStringLiteral("مرد"));
        QCOMPARE(s.age, QStringLiteral("41"));
        QCOMPARE(s.maritalStatus, QStringLiteral("متأهل"));
        QCOMPARE(s.group, QStringLiteral("C"));
        QCOMPARE(s.code, QStringLiteral("5"));
        QVERIFY(m_prompts->shown.isEmpty());
    }

    // The date box stores what a date holds: a date pasted with blanks or
    // marks around it, or with a Persian keyboard's separator, as
    // 1404/09/26; a text that is no date is said in words, and the window
    // stays for it to be corrected, by either way out.
    void dateIsStoredAsADate_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("byCloseBox");
        // Each form of date is tried with both ways out, six rows in all.
        for (const bool closeBox : {false, true}) {
            const char* way = closeBox ? "close box" : "save and exit";
            QTest::addRow("blanks, %s", way) << QStringLiteral(" 1404/09/26 ") << closeBox;
            QTest::addRow("right-to-left marks, %s", way) << QStringLiteral("\u200F1404/09/26\u200F") << closeBox;
            QTest::addRow("Persian separator and digits, %s", way) << QStringLiteral("۱۴۰۴٫۰۹٫۲۶\u00A0") << closeBox;
        }
    }
    void dateIsStoredAsADate()
    {
        QFETCH(QString, pasted);
        QFETCH(bool, byCloseBox);
        openAndStart();
        QLineEdit* date = child<QLineEdit>("Text8");
        QSignalSpy closed(m_win.get(), &OnScreenTest::closed);
        // leave() is used for both the refused and the accepted date, so both go through the way
        // out chosen by the row.
        const auto leave = [&] {
            if (byCloseBox)
                m_win->close();
            else
                child<QPushButton>("CmdExit")->click();
        };
        // Ctrl+V over a full selection replaces the whole box with the clipboard, as an operator's
        // paste would.
        const auto paste = [&](const QString& text) {
            QGuiApplication::clipboard()->setText(text);
            date->setFocus();
            date->selectAll();
            QTest::keyClick(date, Qt::Key_V, Qt::ControlModifier);
        };
        // No date first: said, nothing stored, the window stays.
        paste(QStringLiteral("1404-09-26"));
        leave();
        // A dashed date is refused with exactly dateRefusalText(). closed is not emitted, the
        // window stays with focus back in the date box, and the date already stored for subject 5
        // is untouched.
        QCOMPARE(m_prompts->texts(), QStringList{dateRefusalText()});
        QCOMPARE(closed.size(), 0);
        QVERIFY(m_win->isVisible());
        QCOMPARE(m_win->focusWidget(), date);
        QCOMPARE(m_tmp->storedSubject(QStringLiteral("5"))->date, QStringLiteral("1405/09/25"));

        paste(pasted);
        // The pasted forms are rewritten in the box itself, before any exit.
        QCOMPARE(date->text(), QStringLiteral("1404/09/26"));
        leave();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(m_handedBack, 1);
        QCOMPARE(m_tmp->storedSubject(QStringLiteral("5"))->date, QStringLiteral("1404/09/26"));
    }

    void failedParticularsSaveIsReported()
    {
        openAndStart();
        child<QLineEdit>("Text3")->setText(QStringLiteral("مريم"));
        // The database is read-only only for the exit click.
        setQueryOnly(*m_tmp, true);
        child<QPushButton>("CmdExit")->click();
        setQueryOnly(*m_tmp, false);
        // A failed save of the particulars gives one message and leaves the stored first name as
        // it was. Unlike a refused date, the window still hands back.
        QCOMPARE(m_prompts->shown.size(), 1);
        QCOMPARE(m_prompts->shown[0].kind, QStringLiteral("message"));
        QCOMPARE(m_tmp->storedSubject(QStringLiteral("5"))->firstName, QStringLiteral("علي"));
        QCOMPARE(m_handedBack, 1);
    }

    void longItemTextWraps()
    {
        QVERIFY(m_tmp->subjects().saveItemText(1, kLongText).has_value());
        openAndStart();
        auto* label = child<QLabel>("SkinLbl5");
        QCOMPARE(label->text(), kLongText);
        QVERIFY(label->wordWrap());
        // The wrapped text fits in its box: nothing is cut off at the bottom.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(label->heightForWidth(label->width())).arg(label->height())));
        // A wrapped height of more than two lines shows the text really wraps. The fit check above
        // therefore cannot pass on a short one-line label.
        QVERIFY(label->heightForWidth(label->width()) > label->fontMetrics().height() * 2);
        QVERIFY(test::saveShot(m_win.get(), QStringLiteral("onscreen-test-item1")));
        goTo(243);
        // Item 243 is shot to record the yes/no frame as well.
        QVERIFY(test::saveShot(m_win.get(), QStringLiteral("onscreen-test-item243")));
    }

    // The main window's run-test button: the code prompt and its notices.
    void runTestNotices_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        // A null "typed" queues nothing for the input prompt, and the window treats that as a
        // cancel with kEmptyCode. A blank or quoted code is queued and looked up as given, so it
        // gets the unknown-subject notice.
        QTest::newRow("cancelled") << QString() << kEmptyCode;
        QTest::newRow("unknown code") << QStringLiteral("6") << kNoSubject;
        QTest::newRow("one blank") << QStringLiteral(" ") << kNoSubject;
        QTest::newRow("quote") << QStringLiteral("5'") << kNoSubject;
    }

    void runTestNotices()
    {
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QPointer<MainWindow> main = showMainWindow(*m_ctx);
        m_prompts->clear();
        // isNull rather than isEmpty, so that a typed empty or blank text would still be queued.
        if (!typed.isNull())
            m_prompts->inputs.enqueue(typed);
        auto* run = main->findChild<QPushButton*>(QStringLiteral("Command2"));
        QVERIFY(run && run->isEnabled());
        run->click();
        // Exactly two prompts are raised: the code input, then one notice.
        QCOMPARE(m_prompts->shown.size(), 2);
        QCOMPARE(m_prompts->shown[0].kind, QStringLiteral("input"));
        QCOMPARE(m_prompts->shown[0].text, QStringLiteral(" Plese Insert Code "));
        QCOMPARE(m_prompts->shown[0].title, QStringLiteral("Enter Code "));
        QCOMPARE(m_prompts->shown[1].kind, QStringLiteral("notice"));
        QCOMPARE(m_prompts->shown[1].text, notice);
        // The main window stays in use and no test window is left on screen.
        QVERIFY(main && main->isVisible());
        // Flag "2" means no hand-over took place; during a hand-over it reads "1".
        QCOMPARE(main->handOverFlag(), QStringLiteral("2"));
        // Windows removed with deleteLater are gone only once posted DeferredDelete events run.
        // Flushing first means any test window still listed after that was not removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<OnScreenTest*>(w) || !w->isVisible());
    }

    void runTestWithoutAnswerRows()
    {
        // With the only subject deleted, the run-test button raises nothing at all and the main
        // window stays up.
        QVERIFY(m_tmp->subjects().deleteSubject(QStringLiteral("5")).has_value());
        QPointer<MainWindow> main = showMainWindow(*m_ctx);
        m_prompts->clear();
        main->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        QVERIFY(m_prompts->shown.isEmpty()); // not even the code prompt
        QVERIFY(main->isVisible());
    }

    // The hand-over: the flag, the main window unloaded without ending the
    // program, the test window in its instruction state, a fresh main
    // window when the test closes.
    void handOverAndReturn()
    {
        QPointer<MainWindow> main = showMainWindow(*m_ctx);
        m_prompts->clear();
        m_prompts->inputs.enqueue(QStringLiteral("5"));
        main->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
        // During the hand-over the flag is "1", the main window is hidden, and no exit dialog
        // appears, so unloading it does not ask to end the program.
        QCOMPARE(main->handOverFlag(), QStringLiteral("1"));
        QVERIFY(!main->isVisible());
        for (QWidget* w : QApplication::topLevelWidgets()) // no exit dialog
            QVERIFY(!qobject_cast<ExitDialog*>(w));
        // The main window is deleted through deleteLater, so the QPointer turns null only after
        // this flush.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.isNull()); // unloaded

        QPointer<OnScreenTest> test;
        // The test window is looked up among visible top-level widgets, since the main window that
        // opened it is gone.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* t = qobject_cast<OnScreenTest*>(w); t && t->isVisible())
                test = t;
        QVERIFY(test);
        QCOMPARE(test->subjectCode(), QStringLiteral("5"));
        QVERIFY(test->findChild<QLabel*>(QStringLiteral("SkinLabel4"))->isVisible());
        QVERIFY(test->findChild<QPushButton*>(QStringLiteral("Command1"))->isVisible());
        QVERIFY(test->findChild<QGroupBox*>(QStringLiteral("Frame1"))->isVisible());
        QVERIFY(!test->findChild<QLabel*>(QStringLiteral("SkinLabel3"))->isVisible());
        QCOMPARE(test->findChild<QLineEdit*>(QStringLiteral("Text6"))->text(), QStringLiteral("0"));
        // The code label shows the subject-code term from the clinic settings.
        QCOMPARE(test->findChild<QLabel*>(QStringLiteral("SkinLbl"))->text(), must(m_ctx->settings.load()).subjectCodeTerm);

        test->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
        clickOption(test->findChild<QRadioButton*>(QStringLiteral("Option5")));
        // Option5 on reverse item 1 stores 5 - 5 = 0, written while the window came from the
        // hand-over.
        QCOMPARE(storedCell(*m_tmp, QStringLiteral("5"), 1), QStringLiteral("0"));
        test->findChild<QPushButton*>(QStringLiteral("CmdExit"))->click();
        // Exiting removes the test window through deleteLater and brings up a new main window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(test.isNull());

        MainWindow* fresh = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<MainWindow*>(w); f && f->isVisible())
                fresh = f;
        QVERIFY(fresh);
        QCOMPARE(fresh->handOverFlag(), QStringLiteral("2")); // a full load ran
    }
};

QTEST_MAIN(TestOnscreenTest)
#include "tst_onscreen_test.moc"
