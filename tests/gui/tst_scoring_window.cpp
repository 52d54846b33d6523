// The scoring window on a real data folder: selecting a subject scores it,
// shows and stores the scores; refusals leave nothing stored or shown.
#include "gui/AppContext.h"
#include "AppFixture.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "base/Schema.h"
#include "scoring/gui/ScoringWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <map>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

// Code term passed to every ScoringWindow here; the window shows it in SkinLbl after a colon and
// puts it into the notice for an empty code.
const QString kTerm = QStringLiteral("کد پرونده");
// Sex words as the window's Combo2 list holds them; a stored sex must match one of them character
// for character before a subject is scored.
const QString kMan = QStringLiteral("مرد");
const QString kWoman = QStringLiteral("زن");
// Domain letters in the order of the domainT columns and of the first five stored score columns,
// which the column loop in scoresAndStoresSubject relies on.
const QStringList kLetters = {"N", "E", "O", "A", "C"};

// Maps a T score to the word each Txtv box must show; each bound is inclusive, so 35 falls in the
// lowest band, 36 and 45 in the second, 48 in the middle one and 66 in the highest.
QString statusWordOf(int t)
{
    if (t <= 35)
        return QStringLiteral("بسيار پايين");
    if (t <= 45)
        return QStringLiteral("پايين");
    if (t <= 55)
        return QStringLiteral("متوسط");
    if (t <= 65)
        return QStringLiteral("بالا");
    return QStringLiteral("بسيار بالا");
}

// Every item of 1..240 answered neutral ("2") except the blanks given.
void storeNeutralAnswers(TempDataFolder& tmp, const QString& code, const QList<int>& blanks)
{
    // Keyed by item number; an item left out of the map is stored as unanswered, so blanks {5, 17}
    // give 238 answered items.
    std::map<int, QString> values;
    for (int i = 1; i <= 240; ++i)
        if (!blanks.contains(i))
            values[i] = QStringLiteral("2");
    // The subject must already exist in the folder, so callers run addSubject first.
    const Result r = tmp.subjects().saveAnswers(code, values);
    QVERIFY2(r.has_value(), qPrintable(r.error()));
}

// Each test builds its own Fixture and uses its tmp folder, its ctx for the window and its
// scripted prompts.
struct Fixture : test::AppFixture {
};

// Returns "<missing>" instead of dereferencing null, so a wrong widget name fails the comparison
// with a readable value and a warning naming the box.
QString text(ScoringWindow& w, const QString& name)
{
    auto* box = w.findChild<QLineEdit*>(name);
    if (!box)
        qWarning("no box %s", qPrintable(name));
    return box ? box->text() : QStringLiteral("<missing>");
}

// The boxes shown, without the code prompts.
QVector<ScriptedPrompts::Shown> boxes(const ScriptedPrompts& p)
{
    // Each click on Command1 records an "input" prompt for the code; dropping those lets the
    // counts below see only messages and notices.
    QVector<ScriptedPrompts::Shown> out;
    for (const auto& b : p.shown)
        if (b.kind != QStringLiteral("input"))
            out << b;
    return out;
}

// Only a visible ScoringWindow counts, so a hidden or closed one yields null, which is how the
// main-window test sees that nothing opened.
ScoringWindow* openScoringWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* k = qobject_cast<ScoringWindow*>(w); k && k->isVisible())
            return k;
    return nullptr;
}

// Command1 asks for a subject code through the scripted prompts, so a test enqueues the code
// before clicking; with nothing queued the prompt acts as cancelled.
void clickSelect(ScoringWindow& w) { w.findChild<QPushButton*>("Command1")->click(); }

} // namespace

// Each slot builds its own fixture and window, so no case depends on another's data.
class TestScoringWindow : public QObject {
    Q_OBJECT
private slots:
    void opensWithEmptySheet();
    void validityReportHasItsCaption();
    void scoresAndStoresSubject_data();
    void scoresAndStoresSubject();
    void noUnansweredMessageWhenAllAnswered();
    void emptyCodeGivesTermNotice();
    void unknownCodeClearsSheet();
    void unknownSexIsRefusedAndNothingStored();
    void savesEditedParticulars();
    void failedSaveIsReported();
    void missingTableKeepsWindowClosed_data();
    void missingTableKeepsWindowClosed();
    void escapeClosesWindow();
    void mainWindowHidesWhileOpen();
};

void TestScoringWindow::opensWithEmptySheet()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("1");
    // load() must succeed before any check; it returns false when a table or the norms file is
    // missing.
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());

    QCOMPARE(w.windowTitle(), QStringLiteral("کليد گذاري"));
    QCOMPARE(w.findChild<QLabel*>("SkinLbl")->text(), QStringLiteral(":") + kTerm);
    // No subject's particulars before a selection, and nothing to save.
    QCOMPARE(text(w, "Text14"), QString());
    QCOMPARE(text(w, "Text12"), QString());
    QCOMPARE(text(w, "Text5"), QString());
    QVERIFY(!w.findChild<QPushButton*>("Command8")->isEnabled());
    QVERIFY(w.findChild<QPushButton*>("Command1")->isEnabled());
    // The chart buttons answer before a selection too (a notice, the couple
    // window).
    QVERIFY(w.findChild<QPushButton*>("Command3")->isEnabled());
    QVERIFY(w.findChild<QPushButton*>("CmdRT")->isEnabled());
    // Per domain the grid holds X(0) for the domain raw score, X(1) to X(6) for facet raws, X(7)
    // to X(12) for facet T scores and X(13) for the domain T, with band words in Txtv boxes 7 to
    // 13.
    for (const QString& x : kLetters) {
        for (int i = 0; i <= 13; ++i)
            QCOMPARE(text(w, QStringLiteral("%1(%2)").arg(x).arg(i)), QString());
        for (int i = 7; i <= 13; ++i)
            QCOMPARE(text(w, QStringLiteral("Txtv%1(%2)").arg(x).arg(i)), QString());
    }
    QCOMPARE(w.findChild<QPlainTextEdit*>("Txtetebar")->toPlainText(), QString());
    // No message or notice at all, since load alone raises none when the folder is whole.
    QVERIFY(boxes(f.prompts).isEmpty());
}

void TestScoringWindow::validityReportHasItsCaption()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    // Shown so the caption reports itself visible and the frame's layout gives real positions.
    w.show();
    auto* report = w.findChild<QPlainTextEdit*>("Txtetebar");
    QVERIFY(report);
    QLabel* caption = nullptr;
    // The caption is found by its text, so a change of wording or spacing in the window breaks
    // this lookup.
    for (QLabel* l : w.findChildren<QLabel*>())
        if (l->text() == QStringLiteral(" :اعتبار آزمون"))
            caption = l;
    QVERIFY(caption);
    QVERIFY(caption->isVisible());
    // Beside the report on its right, as every caption of the frame stands by its box.
    QCOMPARE(caption->parentWidget(), report->parentWidget());
    QCOMPARE(caption->y(), report->y());
    // The caption starts at or beyond the report's right edge, on the same row.
    QVERIFY(caption->x() >= report->geometry().right());
}

void TestScoringWindow::scoresAndStoresSubject_data()
{
    // Same answers for both rows; only the sex differs, so the differing T scores (N 48 against
    // 49, A 38 against 36) come from the norms chosen by sex.
    QTest::addColumn<QString>("jens");
    QTest::addColumn<QStringList>("domainT"); // N E O A C
    // Raw N 96, E 94, O 96, A 96, C 94 (blank items 5 in C1 and 17 in E4).
    QTest::newRow("man") << kMan << QStringList{"48", "40", "44", "38", "38"};
    QTest::newRow("woman") << kWoman << QStringList{"49", "40", "42", "36", "38"};
}

void TestScoringWindow::scoresAndStoresSubject()
{
    QFETCH(QString, jens);
    QFETCH(QStringList, domainT);
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("1");
    f.tmp.addSubject("12", jens);
    // Items 5 and 17 left blank, one each in facets C1 and E4, so those two facets lose 2.
    storeNeutralAnswers(f.tmp, "12", {5, 17});

    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    // The code is queued before the click so the prompt opened by Command1 reads it.
    f.prompts.inputs.enqueue("12");
    clickSelect(w);

    // The unanswered items, in a box that waits.
    QCOMPARE(boxes(f.prompts).size(), 1);
    const auto box = boxes(f.prompts).first();
    QCOMPARE(box.kind, QStringLiteral("message"));
    QCOMPARE(box.title, QStringLiteral("پيام"));
    QCOMPARE(box.icon, Prompts::Icon::Warning);
    // The blank item numbers follow the header after two CRLFs; the exact spacing is compared, so
    // any change in padding fails here.
    QCOMPARE(box.text, QStringLiteral("شما به سوالات زير پاسخ نداده ايد ") + "\r\n\r\n" + " 5   17  ");

    // Text5 reads 1 after every successful scoring in these tests and is emptied when a code is
    // unknown or a sex is refused.
    QCOMPARE(text(w, "Text14"), QStringLiteral("12"));
    QCOMPARE(w.findChild<QComboBox*>("Combo2")->currentText(), jens);
    QCOMPARE(text(w, "Text5"), QStringLiteral("1"));
    // Command8 saves the particulars and is enabled only while a subject is shown.
    QVERIFY(w.findChild<QPushButton*>("Command8")->isEnabled());

    // Raw scores: eight neutral answers make 16, a blank takes 2 off.
    const QStringList domainRaw = {"96", "94", "96", "96", "94"};
    for (int d = 0; d < 5; ++d) {
        const QString x = kLetters[d];
        QCOMPARE(text(w, x + "(0)"), domainRaw[d]);
        for (int k = 1; k <= 6; ++k) {
            // True for the two facets that hold a blank item.
            const bool short1 = (x == "C" && k == 1) || (x == "E" && k == 4);
            QCOMPARE(text(w, QStringLiteral("%1(%2)").arg(x).arg(k)), short1 ? QStringLiteral("14") : QStringLiteral("16"));
        }
        QCOMPARE(text(w, x + "(13)"), domainT[d]);
        // Each T box carries the word of its band.
        for (int i = 7; i <= 13; ++i) {
            const QString t = text(w, QStringLiteral("%1(%2)").arg(x).arg(i));
            // Every T box must be filled, or the band-word check below would compare against an
            // empty score.
            QVERIFY2(!t.isEmpty(), qPrintable(x + QString::number(i)));
            QCOMPARE(text(w, QStringLiteral("Txtv%1(%2)").arg(x).arg(i)), statusWordOf(t.toInt()));
        }
    }
    // tkh counts the two blanks; t32 holds 238, the 240 items less the two blanks, and the other
    // counters stay 0 because only neutral answers were stored.
    QCOMPARE(text(w, "tkh"), QStringLiteral("2"));
    QCOMPARE(text(w, "t32"), QStringLiteral("238"));
    for (const char* name : {"t0", "t1", "t3", "t4"})
        QCOMPARE(text(w, name), QStringLiteral("0"));

    // What is shown is what was stored.
    const auto raw = f.tmp.storedRaw("12");
    QString etebar;
    const auto tScores = f.tmp.storedT("12", &etebar);
    QVERIFY(raw && tScores);
    // Stored layout: five domain totals, then thirty facets in domain order, six per domain. For c
    // = 5 that is N(1) and N(7); for c = 34, d = 29 / 6 = 4 and rawIndex = 29 % 6 + 1 = 6, giving
    // C(6) and C(12).
    const QStringList cols = schema::scoreColumns();
    for (int c = 0; c < cols.size(); ++c) {
        const int d = c < 5 ? c : (c - 5) / 6;
        const int rawIndex = c < 5 ? 0 : (c - 5) % 6 + 1;
        const int tIndex = c < 5 ? 13 : rawIndex + 6;
        QCOMPARE((*raw)[c], text(w, QStringLiteral("%1(%2)").arg(kLetters[d]).arg(rawIndex)));
        QCOMPARE((*tScores)[c], text(w, QStringLiteral("%1(%2)").arg(kLetters[d]).arg(tIndex)));
    }
    // The stored validity text keeps CRLF line ends while the widget shows LF, so it is compared
    // after replacing them.
    QVERIFY(etebar.endsWith("\r\n"));
    QVERIFY(etebar.contains(QStringLiteral(" بدون پاسخ")));
    QCOMPARE(w.findChild<QPlainTextEdit*>("Txtetebar")->toPlainText(), QString(etebar).replace("\r\n", "\n"));
}

// With all 240 items answered no message box comes up, and tkh reads 0.
void TestScoringWindow::noUnansweredMessageWhenAllAnswered()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("3");
    storeNeutralAnswers(f.tmp, "3", {});
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    f.prompts.inputs.enqueue("3");
    clickSelect(w);
    // On failure the texts of every prompt shown are printed to tell what came up.
    QVERIFY2(boxes(f.prompts).isEmpty(), qPrintable(f.prompts.texts().join(" | ")));
    QCOMPARE(text(w, "tkh"), QStringLiteral("0"));
    QCOMPARE(text(w, "N(0)"), QStringLiteral("96"));
    QCOMPARE(text(w, "Text5"), QStringLiteral("1"));
}

// A second selection with nothing queued must leave the first subject's sheet as it was and only
// show a notice.
void TestScoringWindow::emptyCodeGivesTermNotice()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("3");
    storeNeutralAnswers(f.tmp, "3", {});
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    f.prompts.inputs.enqueue("3");
    clickSelect(w);
    QCOMPARE(text(w, "Text5"), QStringLiteral("1"));

    clickSelect(w); // cancelled prompt
    // Exactly one box: the first selection raised none, since every item was answered.
    QCOMPARE(boxes(f.prompts).size(), 1);
    QCOMPARE(boxes(f.prompts).last().kind, QStringLiteral("notice"));
    QCOMPARE(boxes(f.prompts).last().text,
             QStringLiteral("شما بايد ") + kTerm + QStringLiteral("  مورد نظر را وارد كنيد "));
    // Nothing else changes.
    QCOMPARE(text(w, "Text5"), QStringLiteral("1"));
    QCOMPARE(text(w, "Text14"), QStringLiteral("3"));
    QCOMPARE(text(w, "N(0)"), QStringLiteral("96"));
}

// An unknown code clears the whole sheet and disables saving, but leaves what was stored for the
// earlier subject.
void TestScoringWindow::unknownCodeClearsSheet()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("3");
    storeNeutralAnswers(f.tmp, "3", {});
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    f.prompts.inputs.enqueue("3");
    clickSelect(w);
    QCOMPARE(text(w, "Text5"), QStringLiteral("1"));

    // No subject "999" was added, so the lookup finds nothing.
    f.prompts.inputs.enqueue("999");
    clickSelect(w);
    QCOMPARE(boxes(f.prompts).size(), 1);
    QCOMPARE(boxes(f.prompts).last().kind, QStringLiteral("notice"));
    QCOMPARE(boxes(f.prompts).last().text, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
    QCOMPARE(text(w, "Text5"), QString());
    QCOMPARE(text(w, "Text14"), QString());
    QCOMPARE(text(w, "Text12"), QString());
    QCOMPARE(text(w, "N(0)"), QString());
    QCOMPARE(text(w, "C(13)"), QString());
    QCOMPARE(text(w, "TxtvC(13)"), QString());
    QCOMPARE(text(w, "tkh"), QString());
    QCOMPARE(w.findChild<QPlainTextEdit*>("Txtetebar")->toPlainText(), QString());
    QVERIFY(!w.findChild<QPushButton*>("Command8")->isEnabled());
    // Subject 3's stored scores are untouched.
    QCOMPARE(f.tmp.storedRaw("3")->at(0), QStringLiteral("96"));
}

// A stored sex that matches no list word is refused with a message: particulars shown for
// correction, no scores, nothing stored.
void TestScoringWindow::unknownSexIsRefusedAndNothingStored()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    // The trailing space is what makes the match fail.
    f.tmp.addSubject("4", kMan + " "); // not the list's word, character for character
    storeNeutralAnswers(f.tmp, "4", {});
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    f.prompts.inputs.enqueue("4");
    clickSelect(w);

    QCOMPARE(boxes(f.prompts).size(), 1);
    QCOMPARE(boxes(f.prompts).last().kind, QStringLiteral("message"));
    QVERIFY(!boxes(f.prompts).last().text.isEmpty());
    QCOMPARE(text(w, "Text5"), QString());
    // The particulars are shown for correcting, no scores.
    QCOMPARE(text(w, "Text14"), QStringLiteral("4"));
    // Index -1: the combo shows no entry because the stored text is not in its list.
    QCOMPARE(w.findChild<QComboBox*>("Combo2")->currentIndex(), -1);
    QCOMPARE(text(w, "N(0)"), QString());
    QCOMPARE(text(w, "TxtvN(13)"), QString());
    const auto raw = f.tmp.storedRaw("4");
    QString etebar;
    const auto t = f.tmp.storedT("4", &etebar);
    QVERIFY(raw && t);
    // All 35 score columns stay empty, the count scoreColumns gives in the scoring test.
    for (int c = 0; c < 35; ++c) {
        QCOMPARE((*raw)[c], QString());
        QCOMPARE((*t)[c], QString());
    }
    QCOMPARE(etebar, QString());

    // Saving without choosing a sex keeps the stored text.
    w.findChild<QPushButton*>("Command8")->click();
    QCOMPARE(f.tmp.storedSubject("4")->sex, kMan + " ");
    // Choosing one from the list and saving lets the subject be scored.
    w.findChild<QComboBox*>("Combo2")->setCurrentIndex(1);
    w.findChild<QPushButton*>("Command8")->click();
    QCOMPARE(f.tmp.storedSubject("4")->sex, kWoman);
    // Earlier prompt records are cleared before the next selection.
    f.prompts.clear();
    f.prompts.inputs.enqueue("4");
    clickSelect(w);
    QCOMPARE(text(w, "Text5"), QStringLiteral("1"));
    // 49 matches the woman row of the scoring test: N had no blank there either, so its raw is 96
    // in both cases.
    QCOMPARE(text(w, "N(13)"), QStringLiteral("49"));
}

// Edits to name, age and marital status are saved for the shown subject only, leaving group, time
// and sex as stored.
void TestScoringWindow::savesEditedParticulars()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("1");
    const Subject before = f.tmp.addSubject("5", kWoman);
    storeNeutralAnswers(f.tmp, "5", {});
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    f.prompts.inputs.enqueue("5");
    clickSelect(w);

    auto* name = w.findChild<QLineEdit*>("Text12");
    name->clear();
    // Typed key by key, as a user would, instead of set at once.
    QTest::keyClicks(name, "Sara");
    w.findChild<QLineEdit*>("Text3")->setText("41");
    // Index 1 of Combo1 is stored as the marital-status word compared below.
    w.findChild<QComboBox*>("Combo1")->setCurrentIndex(1);
    w.findChild<QPushButton*>("Command8")->click();

    // A successful save shows no box.
    QVERIFY(boxes(f.prompts).isEmpty());
    const Subject after = *f.tmp.storedSubject("5");
    QCOMPARE(after.firstName, QStringLiteral("Sara"));
    QCOMPARE(after.age, QStringLiteral("41"));
    QCOMPARE(after.maritalStatus, QStringLiteral("متأهل"));
    QCOMPARE(after.sex, kWoman);
    QCOMPARE(after.group, before.group);
    QCOMPARE(after.time, before.time);
    // The first subject is not touched.
    QCOMPARE(f.tmp.storedSubject("1")->firstName, before.firstName);
    // Age is held to three characters.
    QCOMPARE(w.findChild<QLineEdit*>("Text3")->maxLength(), 3);
}

// The subject is deleted behind the window, so the save of the shown particulars fails and must
// say so.
void TestScoringWindow::failedSaveIsReported()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    f.tmp.addSubject("6");
    ScoringWindow w(f.ctx, kTerm);
    QVERIFY(w.load());
    f.prompts.inputs.enqueue("6");
    clickSelect(w);
    // Cleared so the single box counted below is the save's report.
    f.prompts.clear();
    QVERIFY(f.tmp.subjects().deleteSubject("6").has_value());

    w.findChild<QPushButton*>("Command8")->click();
    QCOMPARE(boxes(f.prompts).size(), 1);
    QCOMPARE(boxes(f.prompts).last().kind, QStringLiteral("message"));
    QCOMPARE(boxes(f.prompts).last().title, QStringLiteral("Error"));
    QVERIFY(!boxes(f.prompts).last().text.isEmpty());
}

void TestScoringWindow::missingTableKeepsWindowClosed_data()
{
    // Either the name of a table in the main database or the norms file name; the error message
    // must name whichever is missing.
    QTest::addColumn<QString>("lost");
    QTest::newRow("T-score table") << QStringLiteral("NomreT");
    QTest::newRow("norms file") << schema::NormsDb;
}

void TestScoringWindow::missingTableKeepsWindowClosed()
{
    QFETCH(QString, lost);
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    if (lost == schema::NormsDb) {
        QVERIFY(QFile::remove(f.tmp.path(schema::NormsDb)));
    } else {
        // The table is dropped from the main database the window reads at load.
        QSqlQuery q(f.tmp.dbs().main->db());
        QVERIFY(q.exec(QStringLiteral("DROP TABLE \"%1\"").arg(lost)));
    }
    ScoringWindow w(f.ctx, kTerm);
    // load() fails, and exactly one Error message names what is missing.
    QVERIFY(!w.load());
    QCOMPARE(boxes(f.prompts).size(), 1);
    QCOMPARE(boxes(f.prompts).last().kind, QStringLiteral("message"));
    QCOMPARE(boxes(f.prompts).last().title, QStringLiteral("Error"));
    QVERIFY2(boxes(f.prompts).last().text.contains(lost), qPrintable(boxes(f.prompts).last().text));
}

void TestScoringWindow::escapeClosesWindow()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    // Built on the heap and watched by a QPointer, since closing deletes the window.
    QPointer<ScoringWindow> w = new ScoringWindow(f.ctx, kTerm);
    QVERIFY(w->load());
    QSignalSpy closed(w.data(), &ScoringWindow::closed);
    w->show();
    // Waiting for exposure lets the key event reach the active window.
    QVERIFY(QTest::qWaitForWindowExposed(w.data()));
    w->activateWindow();
    QTest::keyClick(w.data(), Qt::Key_Escape);
    QCOMPARE(closed.count(), 1);
    // QTRY_VERIFY spins the event loop until the deferred delete has run.
    QTRY_VERIFY(w.isNull()); // closing unloads the window
}

// The main window's Command3 opens a scoring window only when a subject exists, hides itself while
// that window is open and comes back when Command4 closes it.
void TestScoringWindow::mainWindowHidesWhileOpen()
{
    Fixture f;
    QVERIFY2(f.tmp.ok(), qPrintable(f.tmp.error()));
    MainWindow main(f.ctx);
    main.load();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto* button = main.findChild<QPushButton*>("Command3");
    QVERIFY(button && button->isEnabled());

    // No subject registered: nothing opens.
    button->click();
    QVERIFY(main.isVisible());
    // Main stays visible and no scoring window opens while the folder holds no subject.
    QVERIFY(!openScoringWindow());

    f.tmp.addSubject("1");
    storeNeutralAnswers(f.tmp, "1", {});
    button->click();
    QPointer<ScoringWindow> scoring = openScoringWindow();
    QVERIFY(scoring);
    QVERIFY(!main.isVisible());
    f.prompts.inputs.enqueue("1");
    clickSelect(*scoring);
    QCOMPARE(text(*scoring, "Text5"), QStringLiteral("1"));

    // Command4 closes the scoring window, which shows the main window again and deletes the
    // scoring window.
    scoring->findChild<QPushButton*>("Command4")->click();
    QVERIFY(main.isVisible());
    QTRY_VERIFY(scoring.isNull());
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The application look is set up once before any case runs.
    setUpApplicationLook();
    TestScoringWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_scoring_window.moc"
