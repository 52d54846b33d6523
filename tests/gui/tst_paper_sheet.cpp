// The paper answer-sheet window, driven through its real boxes on a real
// data folder.
#include "gui/AppContext.h"
#include "AppFixture.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "base/Keying.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

using namespace talvex;
using talvex::test::must;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

// These notices are compared exactly. kSaved is expected only after the save button's write has
// succeeded.
const QString kPickSubjectFirst = QStringLiteral("ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد");
const QString kNoSuchSubject = QStringLiteral("فردي با اين مشخصات وجود ندارد");
const QString kSaved = QStringLiteral("تغييرات با موفقيت ذخيره گرديد");

// Bundles AppFixture's data folder (tmp), prompts and context (ctx) with one sheet window built on
// them. w belongs to the derived struct, so it is destroyed before the base's context.
struct Sheet : test::AppFixture {
    std::unique_ptr<PaperAnswerSheet> w;

    Sheet()
    {
        w = std::make_unique<PaperAnswerSheet>(ctx);
    }

    // Item boxes are named Txt1_<item> for items 1..240, and Text4 is the subject code box. Frame1
    // and Frame2 are the two pages; box 140 lies on page 1 and box 240 on page 2.
    QLineEdit* box(int item) const { return w->findChild<QLineEdit*>(QStringLiteral("Txt1_%1").arg(item)); }
    QLineEdit* codeBox() const { return w->findChild<QLineEdit*>(QStringLiteral("Text4")); }
    QPushButton* button(const char* name) const { return w->findChild<QPushButton*>(QLatin1String(name)); }
    QFrame* page(int n) const { return w->findChild<QFrame*>(QStringLiteral("Frame%1").arg(n)); }

    // Types the code and presses Enter in the code box.
    void select(const QString& code)
    {
        // Select-all and Backspace empty the box first, so a code left from an earlier select does
        // not join the new one. Return then performs the selection.
        codeBox()->selectAll();
        QTest::keyClick(codeBox(), Qt::Key_Backspace);
        QTest::keyClicks(codeBox(), code);
        QTest::keyClick(codeBox(), Qt::Key_Return);
    }
    // Types one key into an item's box, replacing what it shows.
    void type(int item, char key)
    {
        // selectAll makes the key replace the digit shown, as an operator overtyping would.
        box(item)->selectAll();
        QTest::keyClick(box(item), key);
    }
    // Reads the answers from the folder, not from the window's pending list.
    Answers stored(const QString& code) { return tmp.storedAnswers(code); }
};

// Stored codes of every subject, to show that nothing was written anywhere.
QStringList allAnswerRows(TempDataFolder& tmp)
{
    // Every row of the three answer tables, as one string per row in rowid order. Equal lists
    // before and after show that no cell changed and no row was added or removed.
    QStringList rows;
    for (int t = 1; t <= 3; ++t) {
        QSqlQuery q(tmp.dbs().main->db());
        q.exec(QStringLiteral("SELECT * FROM \"Answer%1\" ORDER BY rowid").arg(t));
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c)
                cells << q.value(c).toString();
            rows << cells.join(u'|');
        }
    }
    return rows;
}

} // namespace

class TestPaperSheet : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplicationLook(); }

    // Each function with a _data twin runs once per row of that table, each time with a new Sheet.
    void typedDigitIsStoredAsKeyedCode_data();
    void typedDigitIsStoredAsKeyedCode();
    void storedCodeShowsAsTypedDigit_data();
    void storedCodeShowsAsTypedDigit();
    void keysOtherThanTheScaleAreRefused_data();
    void keysOtherThanTheScaleAreRefused();
    void pasteIsCheckedLikeTyping_data();
    void pasteIsCheckedLikeTyping();
    void backspaceEmptiesAndCounts();
    void twentiethChangeSavesNineteenthDoesNot();
    void failedAutomaticSaveIsSaidInTheWindowAndRetried();
    void lastBoxNeitherAdvancesNorCounts();
    void box140ShowsSecondPageAndBackReturns();
    void closingKeepsPendingChanges_data();
    void closingKeepsPendingChanges();
    void selectingAnotherSubjectSavesPending();
    void typingBeforeSelectionIsImpossible();
    void refusedCodeWritesNothing();
    void refusedCodeKeepsSelectedSubject();
    void emptyCodeBoxMessages();
    void emptiedCodeBoxAfterSelection();
    void saveButtonConfirmsOnlyAfterWrite();
    void validityItems();
    void validityChoicesClearedForSubjectWithout();
    void pageButtonsStopAtBothEnds();
    void typingAmong100000Subjects();
    void renderBothPages();
    void mainWindowOpensTheSheetModally();
    void windowShowsNoTitle();
};

void TestPaperSheet::typedDigitIsStoredAsKeyedCode_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<char>("typed");
    QTest::addColumn<QString>("code");
    // Item 2 is direct-keyed, item 1 reverse-keyed; 240 direct, 238 reverse.
    const char* direct[] = {"", "4", "3", "2", "1", "0"};
    const char* reverse[] = {"", "0", "1", "2", "3", "4"};
    for (int d = 0; d <= 5; ++d) {
        QTest::addRow("item 2 typed %d", d) << 2 << char('0' + d) << QString::fromLatin1(direct[d]);
        QTest::addRow("item 1 typed %d", d) << 1 << char('0' + d) << QString::fromLatin1(reverse[d]);
    }
    QTest::newRow("item 240 typed 1") << 240 << '1' << QStringLiteral("4");
    QTest::newRow("item 238 typed 1") << 238 << '1' << QStringLiteral("0");
    QTest::newRow("item 101 typed 5") << 101 << '5' << QStringLiteral("0");
}

void TestPaperSheet::typedDigitIsStoredAsKeyedCode()
{
    QFETCH(int, item);
    QFETCH(char, typed);
    QFETCH(QString, code);
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    // A code already stored, so that typing "0" visibly clears it.
    QVERIFY(s.tmp.subjects().saveAnswers(QStringLiteral("7"), {{item, QStringLiteral("2")}}).has_value());
    s.select(QStringLiteral("7"));
    QCOMPARE(s.w->selectedCode(), QStringLiteral("7"));
    s.type(item, typed);
    QCOMPARE(s.box(item)->text(), QString(QChar::fromLatin1(typed)));
    // Before any save, the box shows the digit while pendingAnswers holds the keyed code.
    QCOMPARE(s.w->pendingAnswers().at(item), code);
    // Command1 is the save button. Its kSaved notice follows the write that the next check reads
    // back.
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    QCOMPARE(s.stored(QStringLiteral("7"))[item], code);
    QCOMPARE(s.prompts.lastText(), kSaved);
    // Shown again as typed, except that no answer shows as an empty box.
    s.select(QStringLiteral("7"));
    QCOMPARE(s.box(item)->text(), typed == '0' ? QString() : QString(QChar::fromLatin1(typed)));
}

void TestPaperSheet::storedCodeShowsAsTypedDigit_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("shown");
    // A stored code shows as code + 1 on a reverse item and as 5 - code on a direct one. For item
    // 150 with code 2 both rules give 3, and an empty code shows an empty box.
    QTest::newRow("reverse 0") << 1 << "0" << "1";
    QTest::newRow("reverse 4") << 1 << "4" << "5";
    QTest::newRow("direct 0") << 2 << "0" << "5";
    QTest::newRow("direct 4") << 2 << "4" << "1";
    QTest::newRow("neutral") << 150 << "2" << "3";
    QTest::newRow("empty") << 2 << "" << "";
}

void TestPaperSheet::storedCodeShowsAsTypedDigit()
{
    QFETCH(int, item);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    QVERIFY(s.tmp.subjects().saveAnswers(QStringLiteral("7"), {{item, code}}).has_value());
    s.select(QStringLiteral("7"));
    QCOMPARE(s.box(item)->text(), shown);
    // Showing stored answers is not a change.
    QVERIFY(s.w->pendingAnswers().empty());
    QCOMPARE(s.w->changeCount(), 0);
}

void TestPaperSheet::keysOtherThanTheScaleAreRefused_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    // Each row sends a key together with the text it produces, so the box gets the character a
    // keyboard would send; the Persian digit row uses U+06F6 for both. Refusal is silent: no
    // prompt, no pending answer and no count.
    QTest::newRow("6") << int(Qt::Key_6) << "6";
    QTest::newRow("9") << int(Qt::Key_9) << "9";
    QTest::newRow("letter") << int(Qt::Key_A) << "a";
    QTest::newRow("Persian digit past the scale") << 0x06F6 << "۶";
    QTest::newRow("Enter") << int(Qt::Key_Return) << "\r";
}

void TestPaperSheet::keysOtherThanTheScaleAreRefused()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.select(QStringLiteral("7"));
    QTest::sendKeyEvent(QTest::Click, s.box(5), Qt::Key(key), text, Qt::NoModifier);
    QCOMPARE(s.box(5)->text(), QString());
    QVERIFY(s.w->pendingAnswers().empty());
    QCOMPARE(s.w->changeCount(), 0);
    QVERIFY(s.prompts.shown.isEmpty());
}

void TestPaperSheet::pasteIsCheckedLikeTyping_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("stored");
    // "35" is refused as a whole, not cut to its first digit. A refused paste leaves the box empty
    // and nothing pending.
    QTest::newRow("digit") << "1" << "1" << true;
    QTest::newRow("too high") << "7" << "" << false;
    QTest::newRow("two digits") << "35" << "" << false;
    QTest::newRow("letter") << "x" << "" << false;
}

void TestPaperSheet::pasteIsCheckedLikeTyping()
{
    QFETCH(QString, clip);
    QFETCH(QString, shown);
    QFETCH(bool, stored);
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.select(QStringLiteral("7"));
    QGuiApplication::clipboard()->setText(clip);
    s.box(1)->paste(); // as the box's context menu does
    QCOMPARE(s.box(1)->text(), shown);
    QCOMPARE(s.w->pendingAnswers().count(1), size_t(stored ? 1 : 0));
    if (stored) {
        // A pasted 1 on reverse item 1 stores 1 - 1 = 0 and counts as one change.
        QCOMPARE(s.w->pendingAnswers().at(1), QStringLiteral("0")); // item 1 is reverse-keyed
        QCOMPARE(s.w->changeCount(), 1);
    }
}

void TestPaperSheet::backspaceEmptiesAndCounts()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    QVERIFY(s.tmp.subjects().saveAnswers(QStringLiteral("7"), {{2, QStringLiteral("4")}}).has_value());
    // The window is shown and active so that the check on where focus goes means something.
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    // The stored 4 on direct item 2 shows as 5 - 4 = 1.
    QCOMPARE(s.box(2)->text(), QStringLiteral("1"));
    s.box(2)->setFocus();
    // Putting the cursor after the digit lets Backspace delete it.
    s.box(2)->end(false);
    QTest::keyClick(s.box(2), Qt::Key_Backspace);
    QCOMPARE(s.box(2)->text(), QString());
    // An emptied box is a pending change to "" and counts like a digit. Focus moves on to box 3,
    // as it does after typing.
    QCOMPARE(s.w->pendingAnswers().at(2), QString());
    QCOMPARE(s.w->changeCount(), 1);
    QCOMPARE(QApplication::focusWidget(), s.box(3));
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    QCOMPARE(s.stored(QStringLiteral("7"))[2], QString());
}

void TestPaperSheet::twentiethChangeSavesNineteenthDoesNot()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.select(QStringLiteral("7"));
    // Nineteen changes are counted but nothing is written. The twentieth writes all pending
    // answers at once, empties the list and resets the count to 0. Typed 1 stores 4 on direct
    // items and 0 on reverse ones.
    for (int item = 1; item <= 19; ++item)
        s.type(item, '1');
    QCOMPARE(s.w->changeCount(), 19);
    const Answers before = s.stored(QStringLiteral("7"));
    for (int item = 1; item <= 240; ++item)
        QVERIFY2(before[item].isEmpty(), qPrintable(QString::number(item)));

    s.type(20, '1');
    QCOMPARE(s.w->changeCount(), 0);
    QVERIFY(s.w->pendingAnswers().empty());
    const Answers after = s.stored(QStringLiteral("7"));
    for (int item = 1; item <= 20; ++item)
        QCOMPARE(after[item], keying::isDirectKeyed(item) ? QStringLiteral("4") : QStringLiteral("0"));
    QVERIFY(after[21].isEmpty());
    QVERIFY(s.prompts.shown.isEmpty()); // the automatic save says nothing when it works

    // The count starts over: twenty more changes give the second save.
    for (int item = 21; item <= 39; ++item)
        s.type(item, '3');
    QVERIFY(s.stored(QStringLiteral("7"))[39].isEmpty());
    s.type(40, '3');
    // Item 40 typed 3 stores "2" whatever its keying, because 5 - 3 and 3 - 1 are both 2.
    QCOMPARE(s.stored(QStringLiteral("7"))[40], QStringLiteral("2"));
}

// An automatic save that fails says so in the window's status line, not in a
// box that would take the keyboard while the operator types; the digits stay
// waiting and the next automatic save writes them all.
void TestPaperSheet::failedAutomaticSaveIsSaidInTheWindowAndRetried()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    // The row of items 1..100 is gone behind the window's back.
    QSqlQuery q(s.tmp.dbs().main->db());
    QVERIFY(q.exec(QStringLiteral("DELETE FROM \"Answer1\" WHERE \"Code\" = '7'")));
    // The twentieth change still resets the count to 0, but its write fails. All 20 answers stay
    // pending, and the failure shows only in saveStatus, with no prompt and focus moved on to box
    // 21.
    for (int item = 1; item <= 20; ++item)
        s.type(item, '2');
    QVERIFY2(s.prompts.shown.isEmpty(), qPrintable(s.prompts.texts().join(u'|')));
    QCOMPARE(s.w->changeCount(), 0);
    QCOMPARE(s.w->pendingAnswers().size(), size_t(20));
    QVERIFY2(s.w->saveStatus().startsWith(QStringLiteral("تغييرات ذخيره نشد: ")), qPrintable(s.w->saveStatus()));
    QCOMPARE(QApplication::focusWidget(), s.box(21)); // the keyboard stays with the sheet

    // The row is restored with only its code. The next 19 changes do not save, because the count
    // restarted at the failed save, so item 1 is still empty and the status still shows the
    // failure.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO \"Answer1\" (\"Code\") VALUES ('7')")));
    for (int item = 21; item <= 39; ++item)
        s.type(item, '2');
    QVERIFY(s.stored(QStringLiteral("7"))[1].isEmpty());
    QVERIFY(!s.w->saveStatus().isEmpty());
    // The 40th change writes all 40 pending answers and clears the status. Typed 2 stores 3 on
    // direct items and 1 on reverse ones.
    s.type(40, '2');
    QVERIFY(s.w->pendingAnswers().empty());
    QCOMPARE(s.w->saveStatus(), QString());
    const Answers stored = s.stored(QStringLiteral("7"));
    for (int item = 1; item <= 40; ++item)
        QCOMPARE(stored[item], keying::isDirectKeyed(item) ? QStringLiteral("3") : QStringLiteral("1"));
    QVERIFY(s.prompts.shown.isEmpty());
}

void TestPaperSheet::lastBoxNeitherAdvancesNorCounts()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    // Cmdnext shows page 2, where box 240 lives.
    QTest::mouseClick(s.button("Cmdnext"), Qt::LeftButton);
    s.box(240)->setFocus();
    s.type(240, '2');
    // Typing in the last box records the answer (240 typed 2 becomes 5 - 2 = 3). It does not add
    // to the change count, and focus stays since no box follows.
    QCOMPARE(s.w->changeCount(), 0);
    QCOMPARE(QApplication::focusWidget(), s.box(240));
    QCOMPARE(s.w->pendingAnswers().at(240), QStringLiteral("3"));
}

void TestPaperSheet::box140ShowsSecondPageAndBackReturns()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    QVERIFY(s.page(1)->isVisible());
    QVERIFY(!s.page(2)->isVisible());
    s.box(140)->setFocus();
    // Typing in box 140 switches the frames to page 2 and moves focus to box 141. Cmdback then
    // shows page 1 again.
    s.type(140, '4');
    QVERIFY(!s.page(1)->isVisible());
    QVERIFY(s.page(2)->isVisible());
    QCOMPARE(QApplication::focusWidget(), s.box(141));
    QCOMPARE(s.w->pageNumber(), 1);
    QTest::mouseClick(s.button("Cmdback"), Qt::LeftButton);
    QVERIFY(s.page(1)->isVisible());
    QVERIFY(!s.page(2)->isVisible());
}

void TestPaperSheet::closingKeepsPendingChanges_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("exit button") << 0;
    QTest::newRow("Esc") << 1;
    QTest::newRow("close box") << 2;
}

void TestPaperSheet::closingKeepsPendingChanges()
{
    QFETCH(int, how);
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    // Item 1 typed 5 stores 5 - 1 = 4 (reverse), and item 2 typed 5 stores 5 - 5 = 0 (direct).
    // Option2 adds item 242 as "2". Setting Combo2 to -1, where it already is for this subject,
    // adds nothing, so three answers are pending.
    s.type(1, '5');
    s.type(2, '5');
    s.w->findChild<QComboBox*>(QStringLiteral("Combo2"))->setCurrentIndex(-1);
    QTest::mouseClick(s.w->findChild<QRadioButton*>(QStringLiteral("Option2")), Qt::LeftButton);
    QCOMPARE(s.w->pendingAnswers().size(), size_t(3));
    // Esc goes to whichever widget has focus on the sheet. Every way out saves the three pending
    // answers before the window hides.
    if (how == 0)
        QTest::mouseClick(s.button("Command2"), Qt::LeftButton);
    else if (how == 1)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else
        s.w->close();
    QVERIFY(!s.w->isVisible());
    const Answers a = s.stored(QStringLiteral("7"));
    QCOMPARE(a[1], QStringLiteral("4"));
    QCOMPARE(a[2], QStringLiteral("0"));
    QCOMPARE(a[242], QStringLiteral("2"));
}

void TestPaperSheet::selectingAnotherSubjectSavesPending()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.tmp.addSubject(QStringLiteral("8"));
    QVERIFY(s.tmp.subjects().saveAnswers(QStringLiteral("8"), {{3, QStringLiteral("0")}}).has_value());
    s.select(QStringLiteral("7"));
    // Subject 7's item 3 typed 1 is saved as 5 - 1 = 4 when subject 8 is selected. Subject 8's
    // stored 0 then shows as 5 - 0 = 5, and the count starts again at 0.
    s.type(3, '1');
    s.select(QStringLiteral("8"));
    QCOMPARE(s.w->selectedCode(), QStringLiteral("8"));
    QCOMPARE(s.stored(QStringLiteral("7"))[3], QStringLiteral("4"));
    QCOMPARE(s.stored(QStringLiteral("8"))[3], QStringLiteral("0"));
    QCOMPARE(s.box(3)->text(), QStringLiteral("5"));
    QCOMPARE(s.w->changeCount(), 0);
}

void TestPaperSheet::typingBeforeSelectionIsImpossible()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    const QStringList before = allAnswerRows(s.tmp);
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    // The code box has the focus when the window opens.
    QCOMPARE(QApplication::focusWidget(), s.codeBox());
    // Before selection the page is hidden and the boxes and validity list are disabled, so a key
    // sent to a disabled box is dropped.
    QVERIFY(!s.page(1)->isVisible());
    QVERIFY(!s.box(1)->isEnabled());
    QTest::keyClick(s.box(1), '1');
    QCOMPARE(s.box(1)->text(), QString());
    QVERIFY(!s.w->findChild<QComboBox*>(QStringLiteral("Combo2"))->isEnabled());
    QVERIFY(s.w->pendingAnswers().empty());
    // A code typed but not selected is no selection.
    QTest::keyClicks(s.codeBox(), QStringLiteral("7"));
    // Cmdnext and Command1 both ask for a selection first and change no row.
    QTest::mouseClick(s.button("Cmdnext"), Qt::LeftButton);
    QCOMPARE(s.prompts.lastText(), kPickSubjectFirst);
    QVERIFY(!s.page(1)->isVisible() && !s.page(2)->isVisible());
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    QCOMPARE(s.prompts.lastText(), kPickSubjectFirst);
    QCOMPARE(allAnswerRows(s.tmp), before);
}

void TestPaperSheet::refusedCodeWritesNothing()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.tmp.addSubject(QStringLiteral("8"));
    const QStringList before = allAnswerRows(s.tmp);
    // The unknown code "99" is refused and no subject is selected. The boxes stay disabled, and
    // closing without a subject writes nothing.
    s.select(QStringLiteral("99"));
    QCOMPARE(s.prompts.lastText(), kNoSuchSubject);
    QCOMPARE(s.w->selectedCode(), QString());
    QVERIFY(!s.box(1)->isEnabled());
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    QCOMPARE(s.prompts.lastText(), kPickSubjectFirst);
    s.w->close();
    QCOMPARE(allAnswerRows(s.tmp), before);
}

void TestPaperSheet::refusedCodeKeepsSelectedSubject()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.tmp.addSubject(QStringLiteral("8"));
    s.select(QStringLiteral("7"));
    s.type(10, '2');
    // A code that names nobody, then one that names another subject but is
    // never selected: the answers still belong to subject 7.
    s.select(QStringLiteral("99"));
    QCOMPARE(s.prompts.lastText(), kNoSuchSubject);
    QCOMPARE(s.w->selectedCode(), QStringLiteral("7"));
    QCOMPARE(s.box(10)->text(), QStringLiteral("2"));
    // Setting the code box's text without Return does not select subject 8, so the save still goes
    // to subject 7.
    s.codeBox()->setText(QStringLiteral("8"));
    s.type(11, '2');
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    QCOMPARE(s.prompts.lastText(), kSaved);
    // A stored 1 from a typed 2 is the reverse rule, 2 - 1.
    QCOMPARE(s.stored(QStringLiteral("7"))[10], QStringLiteral("1"));
    QCOMPARE(s.stored(QStringLiteral("7"))[11], QStringLiteral("1"));
    const Answers other = s.stored(QStringLiteral("8"));
    for (int item = 1; item <= 243; ++item)
        QVERIFY(other[item].isEmpty());
}

void TestPaperSheet::emptyCodeBoxMessages()
{
    Sheet s;
    // The term is changed in the settings before Command3 is pressed on an empty code box. The
    // notice is built from that term with exactly the spacing shown.
    ClinicSettings cs = must(s.tmp.settings().load());
    cs.subjectCodeTerm = QStringLiteral("شماره پرونده");
    QVERIFY(s.tmp.settings().save(cs).has_value());
    QTest::mouseClick(s.button("Command3"), Qt::LeftButton);
    QCOMPARE(s.prompts.lastText(), QStringLiteral("شما بايد ") + cs.subjectCodeTerm + QStringLiteral("  مورد نظر را وارد كنيد "));
    QCOMPARE(s.prompts.shown.last().kind, QStringLiteral("notice"));
    for (const char* name : {"Command1", "Cmdnext", "Cmdback"}) {
        QTest::mouseClick(s.button(name), Qt::LeftButton);
        QCOMPARE(s.prompts.lastText(), kPickSubjectFirst);
    }
    // No page is up before a selection, so pageNumber stays 0.
    QCOMPARE(s.w->pageNumber(), 0);
}

void TestPaperSheet::emptiedCodeBoxAfterSelection()
{
    // With the code box emptied again, the save and page buttons only ask for
    // a code, even though a subject is selected.
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.select(QStringLiteral("7"));
    s.type(1, '1');
    s.codeBox()->clear();
    s.prompts.clear();
    for (const char* name : {"Command1", "Cmdnext", "Cmdback"}) {
        QTest::mouseClick(s.button(name), Qt::LeftButton);
        QCOMPARE(s.prompts.lastText(), kPickSubjectFirst);
    }
    QVERIFY(!s.prompts.texts().contains(kSaved));
    // The page stays 1, and the pending answer for item 1 is kept: neither saved nor dropped.
    QCOMPARE(s.w->pageNumber(), 1);
    QVERIFY(s.stored(QStringLiteral("7"))[1].isEmpty());
    QCOMPARE(s.w->pendingAnswers().count(1), size_t(1));
}

void TestPaperSheet::saveButtonConfirmsOnlyAfterWrite()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.select(QStringLiteral("7"));
    s.type(150, '1');
    // The subject's row for items 101..200 disappears behind the window's back.
    QSqlQuery q(s.tmp.dbs().main->db());
    QVERIFY(q.exec(QStringLiteral("DELETE FROM \"Answer2\" WHERE \"Code\" = '7'")));
    s.prompts.clear();
    // The write fails, giving one Error message and no kSaved.
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    QCOMPARE(s.prompts.shown.size(), 1);
    QCOMPARE(s.prompts.shown[0].kind, QStringLiteral("message"));
    QCOMPARE(s.prompts.shown[0].title, QStringLiteral("Error"));
    QVERIFY(!s.prompts.texts().contains(kSaved));
    // Kept, so closing tries again and asks before dropping it.
    QCOMPARE(s.w->pendingAnswers().count(150), size_t(1));
    // The window is shown so that isVisible tells whether close was accepted. The queued false
    // keeps it open after the question; the queued true lets it close.
    s.w->show();
    s.prompts.answers.enqueue(false);
    s.w->close();
    QVERIFY(s.w->isVisible());
    QCOMPARE(s.prompts.shown.last().kind, QStringLiteral("question"));
    s.prompts.answers.enqueue(true);
    s.w->close();
    QVERIFY(!s.w->isVisible());
}

void TestPaperSheet::validityItems()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    auto* combo = s.w->findChild<QComboBox*>(QStringLiteral("Combo2"));
    // The validity list has five entries, and the middle one, index 2, has the text shown.
    QCOMPARE(combo->count(), 5);
    QCOMPARE(combo->itemText(2), QStringLiteral("نظري ندارم"));
    QTest::mouseClick(s.button("Cmdnext"), Qt::LeftButton);
    combo->setFocus();
    // Choose the last entry with the keyboard, as the operator would.
    QTest::keyClick(combo, Qt::Key_End);
    QCOMPARE(combo->currentIndex(), 4);
    QTest::mouseClick(s.w->findChild<QRadioButton*>(QStringLiteral("Option1")), Qt::LeftButton);
    QTest::mouseClick(s.w->findChild<QRadioButton*>(QStringLiteral("Option3")), Qt::LeftButton);
    QCOMPARE(s.w->changeCount(), 0); // validity answers do not count
    QTest::mouseClick(s.button("Command1"), Qt::LeftButton);
    Answers a = s.stored(QStringLiteral("7"));
    QCOMPARE(a[241], QStringLiteral("0"));
    QCOMPARE(a[242], QStringLiteral("1"));
    QCOMPARE(a[243], QStringLiteral("2"));

    // The list is emptied by hand. Reselecting restores it from storage without adding pending
    // answers.
    combo->setCurrentIndex(-1);
    s.select(QStringLiteral("7"));
    QCOMPARE(combo->currentIndex(), 4);
    QVERIFY(s.w->findChild<QRadioButton*>(QStringLiteral("Option1"))->isChecked());
    QVERIFY(s.w->findChild<QRadioButton*>(QStringLiteral("Option3"))->isChecked());
    QVERIFY(s.w->pendingAnswers().empty());
}

void TestPaperSheet::validityChoicesClearedForSubjectWithout()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.tmp.addSubject(QStringLiteral("8"));
    QVERIFY(s.tmp.subjects()
                .saveAnswers(QStringLiteral("7"), {{241, QStringLiteral("3")}, {242, QStringLiteral("2")},
                                                   {243, QStringLiteral("1")}})
                .has_value());
    s.select(QStringLiteral("7"));
    auto* combo = s.w->findChild<QComboBox*>(QStringLiteral("Combo2"));
    // Stored 241 "3" shows as index 1, 242 "2" as Option2 checked, and 243 "1" as Option4 checked.
    QCOMPARE(combo->currentIndex(), 1);
    QVERIFY(s.w->findChild<QRadioButton*>(QStringLiteral("Option2"))->isChecked());
    QVERIFY(s.w->findChild<QRadioButton*>(QStringLiteral("Option4"))->isChecked());
    // Selecting subject 8 clears every validity choice. Closing then stores nothing for 8, so
    // clearing the controls is not itself a change.
    s.select(QStringLiteral("8"));
    QCOMPARE(combo->currentIndex(), -1);
    for (const char* name : {"Option1", "Option2", "Option3", "Option4"})
        QVERIFY(!s.w->findChild<QRadioButton*>(QLatin1String(name))->isChecked());
    s.w->close();
    const Answers a = s.stored(QStringLiteral("8"));
    QVERIFY(a[241].isEmpty() && a[242].isEmpty() && a[243].isEmpty());
}

void TestPaperSheet::pageButtonsStopAtBothEnds()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    QCOMPARE(s.w->pageNumber(), 1);
    // Back from page 1 and a second next from page 2 both leave the page where it is.
    QTest::mouseClick(s.button("Cmdback"), Qt::LeftButton);
    QCOMPARE(s.w->pageNumber(), 1);
    QVERIFY(s.page(1)->isVisible());
    QTest::mouseClick(s.button("Cmdnext"), Qt::LeftButton);
    QTest::mouseClick(s.button("Cmdnext"), Qt::LeftButton);
    QCOMPARE(s.w->pageNumber(), 2);
    QVERIFY(s.page(2)->isVisible() && !s.page(1)->isVisible());
}

void TestPaperSheet::typingAmong100000Subjects()
{
    Sheet s;
    {
        // All 100,000 subjects go in within one transaction, through prepared statements rebound
        // for every row. Each subject gets an IDE row with names and one row in each of the three
        // answer tables.
        QSqlDatabase db = s.tmp.dbs().main->db();
        QVERIFY(db.transaction());
        QSqlQuery ide(db);
        QVERIFY(ide.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\", \"LName\") VALUES (?, ?, ?)")));
        std::array<QSqlQuery, 3> rows{QSqlQuery(db), QSqlQuery(db), QSqlQuery(db)};
        for (int t = 0; t < 3; ++t)
            QVERIFY(rows[t].prepare(QStringLiteral("INSERT INTO \"Answer%1\" (\"Code\") VALUES (?)").arg(t + 1)));
        for (int i = 1; i <= 100000; ++i) {
            const QString code = QString::number(i);
            ide.addBindValue(code);
            ide.addBindValue(QStringLiteral("علي"));
            ide.addBindValue(QStringLiteral("احمدي"));
            QVERIFY(ide.exec());
            for (QSqlQuery& q : rows) {
                q.addBindValue(code);
                QVERIFY(q.exec());
            }
        }
        QVERIFY(db.commit());
    }
    QCOMPARE(s.tmp.storedSubjectCount(), 100000);
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    // A code from the middle of the range, so the write must find one row among many.
    s.select(QStringLiteral("54321"));
    QCOMPARE(s.w->selectedCode(), QStringLiteral("54321"));

    // Items 1..200: 190 plain keystrokes and 10 that also save the rows; each
    // lands on this subject's row among the 100,000. (What a keystroke and
    // its save cost with this many subjects is measured in bench_store.)
    for (int item = 1; item <= 200; ++item)
        s.type(item, char('1' + item % 5));
    const Answers stored = s.stored(QStringLiteral("54321"));
    for (int item : {1, 20, 137, 200})
        QCOMPARE(stored[item], PaperAnswerSheet::storedCodeFor(item, QString(QChar(u'1' + item % 5))));
    // The neighbouring subject's row stays empty.
    QVERIFY(s.stored(QStringLiteral("54320"))[200].isEmpty());
}

void TestPaperSheet::renderBothPages()
{
    Sheet s;
    s.tmp.addSubject(QStringLiteral("7"));
    Answers a;
    std::map<int, QString> values;
    for (int item = 1; item <= 240; ++item)
        values[item] = QString::number(item % 5);
    values[241] = QStringLiteral("2");
    values[242] = QStringLiteral("1");
    values[243] = QStringLiteral("2");
    QVERIFY(s.tmp.subjects().saveAnswers(QStringLiteral("7"), values).has_value());
    s.w->show();
    QVERIFY(QTest::qWaitForWindowActive(s.w.get()));
    s.select(QStringLiteral("7"));
    for (int item = 1; item <= 240; ++item) {
        // Every box wide and tall enough for its digit.
        const QFontMetrics fm(s.box(item)->font());
        // The box may be up to 2 pixels shorter than the font's full height.
        QVERIFY(s.box(item)->contentsRect().height() >= fm.height() - 2);
        QVERIFY(!s.box(item)->text().isEmpty());
    }
    QVERIFY(test::saveShot(s.w.get(), QStringLiteral("paper-sheet-page1")));
    QTest::mouseClick(s.button("Cmdnext"), Qt::LeftButton);
    QVERIFY(test::saveShot(s.w.get(), QStringLiteral("paper-sheet-page2")));
}

void TestPaperSheet::mainWindowOpensTheSheetModally()
{
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
    tmp.addSubject(QStringLiteral("7"));
    MainWindow main(ctx);
    main.load();
    main.show();
    auto* open = main.findChild<QPushButton*>(QStringLiteral("Cmdpasokh"));
    QVERIFY(open);
    QVERIFY(open->isEnabled());
    bool seen = false;
    // The click below opens the sheet modally and does not return until it closes. The checks
    // therefore run in a zero-delay timer that fires inside the sheet's own loop. The first Return
    // on an empty code raises the notice built from the main window's term. Typing 1 in item 2
    // stores 5 - 1 = 4, and Esc then closes the sheet with that answer saved.
    QTimer::singleShot(0, this, [&] {
        auto* sheet = qobject_cast<PaperAnswerSheet*>(QApplication::activeModalWidget());
        seen = sheet != nullptr;
        if (!sheet)
            return;
        // The term comes from the main window; then a subject is typed in.
        QTest::keyClick(sheet->findChild<QLineEdit*>(QStringLiteral("Text4")), Qt::Key_Return);
        auto* code = sheet->findChild<QLineEdit*>(QStringLiteral("Text4"));
        QTest::keyClicks(code, QStringLiteral("7"));
        QTest::keyClick(code, Qt::Key_Return);
        auto* box = sheet->findChild<QLineEdit*>(QStringLiteral("Txt1_2"));
        QTest::keyClick(box, '1');
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(open, Qt::LeftButton);
    QVERIFY(seen);
    QCOMPARE(tmp.storedAnswers(QStringLiteral("7"))[2], QStringLiteral("4"));
    QVERIFY(prompts.texts().contains(QStringLiteral("شما بايد ") + main.subjectCodeTerm() +
                                     QStringLiteral("  مورد نظر را وارد كنيد ")));
    // After closing, no sheet is left as a child of the main window.
    QVERIFY(main.findChildren<PaperAnswerSheet*>().isEmpty());
}

// Untitled: not even the application's name, which an empty title would bring.
void TestPaperSheet::windowShowsNoTitle()
{
    TempDataFolder tmp;
    ScriptedPrompts prompts;
    AppContext ctx{tmp.folder(), tmp.dbs(), prompts};
    PaperAnswerSheet sheet(ctx);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // The title is read from the native window, which is what the platform shows.
    const QString title = sheet.windowHandle()->title();
    QVERIFY(!title.isEmpty());
    QCOMPARE(title.trimmed(), QString());
}

QTEST_MAIN(TestPaperSheet)
#include "tst_paper_sheet.moc"
