// The windows typed into as a Persian secretary types: the digit row of a
// Persian layout gives Persian digits, text from Arabic programs carries
// Arabic-Indic digits and the Arabic yeh and kaf. Every number box, code
// prompt and name lookup takes them as what they mean.
#include "AppFixture.h"
#include "app/gui/ItemTextPanel.h"
#include "app/gui/MainWindow.h"
#include "app/gui/SkinPanel.h"
#include "app/gui/RegistrationPanel.h"
#include "app/gui/SubjectLookup.h"
#include "base/LookupQueries.h"
#include "base/Schema.h"
#include "capture/gui/ImportWindow.h"
#include "capture/gui/OnScreenTest.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "gui/AppLook.h"
#include "gui/Notices.h"
#include "gui/Prompts.h"
#include "results/gui/CoupleProfileWindow.h"
#include "scoring/gui/ScoringWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace talvex;
using talvex::test::AppFixture;
using talvex::test::ScriptedPrompts;

namespace {

const QString kTerm = QStringLiteral("شماره پرونده");
const QString kNotANumber = QStringLiteral("شما بايد عدد وارد كنيد");
const QString kNoSubject = QStringLiteral("فردي با اين مشخصات وجود ندارد");
const QString kNoCode = QStringLiteral("فردي با اين کد وجود ندارد");

// The digits of a script, from Latin ones.
QString inScript(const QString& latin, const QString& script)
{
    const char16_t zero = script == u"Persian" ? 0x06F0 : script == u"Arabic-Indic" ? 0x0660 : u'0';
    QString out = latin;
    for (QChar& c : out)
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(zero + (c.unicode() - u'0')));
    return out;
}

// The value 0..9 of a digit of any of the three scripts; -1 for any other.
int digitValue(QChar c)
{
    for (const char16_t zero : {char16_t(u'0'), char16_t(0x06F0), char16_t(0x0660)})
        if (c.unicode() >= zero && c.unicode() <= zero + 9)
            return c.unicode() - zero;
    return -1;
}

// How the text reaches a box: key by key, with the key code that X11's xkb
// gives for a Persian layout's key (the character itself) or the one Windows
// gives (the Latin key of the same place: Qt::Key_0..9), or pasted.
enum class Road { X11Keys, WindowsKeys, Paste };

void typeAs(QLineEdit* box, const QString& text, Road road)
{
    if (road == Road::Paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        return;
    }
    for (const QChar c : text) {
        int key = c.toUpper().unicode();
        if (road == Road::WindowsKeys && digitValue(c) >= 0)
            key = Qt::Key_0 + digitValue(c);
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key(key), QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key(key), QString(c), Qt::NoModifier);
    }
}

// Replaces what the box holds by the text, typed or pasted.
void retype(QLineEdit* box, const QString& text, Road road)
{
    box->setFocus();
    box->selectAll();
    typeAs(box, text, road);
}

void addRoads(const char* what, const std::function<void(QTestData&)>& more = {})
{
    for (const QString& script : {QStringLiteral("Latin"), QStringLiteral("Persian"), QStringLiteral("Arabic-Indic")})
        for (const auto& [road, name] : {std::pair{Road::X11Keys, "keys (X11)"}, std::pair{Road::WindowsKeys, "keys (Windows)"},
                                         std::pair{Road::Paste, "pasted"}}) {
            QTestData& row = QTest::addRow("%s, %s digits, %s", what, qPrintable(script), name) << script << int(road);
            if (more)
                more(row);
        }
}

template <typename T>
T* child(QObject* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("missing control %s", qPrintable(name));
    return c;
}

// Top-level windows a road left open: the hand-over ones are removed without
// running their hand-back, so no new main window comes up in between.
void closeTopLevels()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWidget>> left;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* t = qobject_cast<OnScreenTest*>(w))
            t->returnToMainWindow = nullptr;
        if (qobject_cast<OnScreenTest*>(w) || qobject_cast<MainWindow*>(w))
            left << w;
    }
    for (const QPointer<QWidget>& w : left)
        delete w.data(); // one may have taken another with it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Closes them before the context they were handed goes.
struct CloseWindowsLeft {
    ~CloseWindowsLeft() { closeTopLevels(); }
};

// The texts shown but the code prompt itself.
QStringList boxesShown(const ScriptedPrompts& p)
{
    QStringList out;
    for (const auto& b : p.shown)
        if (b.kind != QStringLiteral("input"))
            out << b.kind + QStringLiteral(": ") + b.text;
    return out;
}

void storeScores(AppFixture& f, const QString& code)
{
    ScoreValues raw, t;
    for (int k = 0; k < 35; ++k) {
        raw[k] = QString::number(10 + k);
        t[k] = QString::number(40 + k);
    }
    QVERIFY(f.tmp.subjects().storeScores(code, raw, t, QStringLiteral("ok\r\n")).has_value());
}

} // namespace

class TestPersianKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { setUpApplicationLook(); }

    // Every box that takes a number: the digits of each script, typed with
    // either key code or pasted, are the number, held as 0..9, with no word
    // that a number is wanted.
    void numberBoxes_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("road");
        QTest::addColumn<QString>("box");
        // The date boxes take any text, but hold its digits as 0..9 too.
        for (const char* box : {"registration code", "registration age", "registration date", "on-screen test age",
                                "on-screen test item", "on-screen test date", "item-text number", "skin number",
                                "scoring age", "scoring date", "paper sheet code", "lookup delete code"})
            addRoads(box, [box](QTestData& row) { row << QString::fromLatin1(box); });
    }
    void numberBoxes()
    {
        QFETCH(QString, script);
        QFETCH(int, road);
        QFETCH(QString, box);
        AppFixture f;
        const CloseWindowsLeft guard;
        f.tmp.addSubject(QStringLiteral("5"));
        std::unique_ptr<QWidget> window;
        QLineEdit* edit = nullptr;
        if (box.startsWith(u"registration")) {
            auto* panel = new RegistrationPanel(f.ctx);
            window.reset(panel);
            panel->open();
            edit = child<QLineEdit>(panel, box.endsWith(u"code") ? "Text11" : box.endsWith(u"date") ? "Text8" : "Text5");
        } else if (box.startsWith(u"on-screen")) {
            auto* test = new OnScreenTest(f.ctx);
            window.reset(test);
            QVERIFY(test->selectSubject(QStringLiteral("5")).value_or(false));
            test->show();
            test->prepareForSubject();
            child<QPushButton>(test, "Command1")->click(); // "شروع"
            edit = child<QLineEdit>(test, box.endsWith(u"age") ? "Text5" : box.endsWith(u"date") ? "Text8" : "Text6");
        } else if (box == u"item-text number" || box == u"skin number") {
            MainWindow* main = showMainWindow(f.ctx);
            if (box == u"skin number")
                edit = child<QLineEdit>(new SkinPanel(f.ctx, main), "Txtthema");
            else
                edit = child<QLineEdit>(new ItemTextPanel(f.ctx, main), "Text20");
        } else if (box.startsWith(u"scoring")) {
            auto* scoring = new ScoringWindow(f.ctx, kTerm);
            window.reset(scoring);
            QVERIFY(scoring->load());
            edit = child<QLineEdit>(scoring, box.endsWith(u"age") ? "Text3" : "Text9");
        } else if (box == u"paper sheet code") {
            window = std::make_unique<PaperAnswerSheet>(f.ctx);
            edit = child<QLineEdit>(window.get(), "Text4");
        } else {
            auto* lookup = new SubjectLookup(f.ctx, kTerm);
            window.reset(lookup);
            lookup->load();
            edit = child<QLineEdit>(lookup, "Text3");
        }
        f.prompts.clear();
        retype(edit, inScript(QStringLiteral("12"), script), Road(road));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QVERIFY2(!f.prompts.texts().contains(kNotANumber), qPrintable(f.prompts.texts().join(" | ")));
    }

    // A letter is still not a number, on a Persian layout too.
    void lettersStillRefused()
    {
        AppFixture f;
        RegistrationPanel panel(f.ctx);
        panel.open();
        QLineEdit* age = child<QLineEdit>(&panel, "Text5");
        retype(age, QStringLiteral("۳ب"), Road::X11Keys);
        QCOMPARE(age->text(), QStringLiteral("3"));
        QCOMPARE(f.prompts.texts(), QStringList{kNotANumber});
    }

    // Registration stores the code, the age and the date with the digits
    // 0..9, as if they had been typed so.
    void registrationStoresLatinDigits_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("road");
        addRoads("registration");
    }
    void registrationStoresLatinDigits()
    {
        QFETCH(QString, script);
        QFETCH(int, road);
        AppFixture f;
        RegistrationPanel panel(f.ctx);
        panel.open();
        retype(child<QLineEdit>(&panel, "Text11"), inScript(QStringLiteral("42"), script), Road(road));
        retype(child<QLineEdit>(&panel, "Text5"), inScript(QStringLiteral("34"), script), Road(road));
        retype(child<QLineEdit>(&panel, "Text8"), inScript(QStringLiteral("1404/09/26"), script), Road(road));
        child<QLineEdit>(&panel, "Text6")->setText(QStringLiteral("مريم"));
        child<QLineEdit>(&panel, "Text4")->setText(QStringLiteral("رضايي"));
        child<QLineEdit>(&panel, "Text7")->setText(QStringLiteral("ديپلم"));
        child<QComboBox>(&panel, "Combo2")->setCurrentIndex(1);
        child<QComboBox>(&panel, "Combo1")->setCurrentIndex(0);
        child<QComboBox>(&panel, "Combo3")->setCurrentIndex(2);
        child<QPushButton>(&panel, "Command8")->click();
        QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("ذخيره شد")});
        const std::optional<Subject> s = f.tmp.storedSubject(QStringLiteral("42"));
        QVERIFY(s);
        QCOMPARE(s->age, QStringLiteral("34"));
        QCOMPARE(s->date, QStringLiteral("1404/09/26"));
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(*f.tmp.dbs().main, t, QStringLiteral("42")), 1);
    }

    // A code pasted with white space around it (copied from a list or a
    // chat) is the code; white space inside it is no code at all.
    void registrationTakesCodeWithSpaceAround_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("stored"); // empty: refused, the box stays empty
        QTest::newRow("Persian, blanks") << QStringLiteral(" ۱۲۵ ") << QStringLiteral("125");
        QTest::newRow("Arabic-Indic, no-break spaces") << QStringLiteral("\u00A0١٢٥\u00A0") << QStringLiteral("125");
        QTest::newRow("Latin, tab and blank") << QStringLiteral("\t125 ") << QStringLiteral("125");
        QTest::newRow("Latin") << QStringLiteral("125") << QStringLiteral("125");
        QTest::newRow("blank inside") << QStringLiteral("۱ ۲۵") << QString();
    }
    void registrationTakesCodeWithSpaceAround()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, stored);
        AppFixture f;
        RegistrationPanel panel(f.ctx);
        panel.open();
        QLineEdit* code = child<QLineEdit>(&panel, "Text11");
        retype(code, pasted, Road::Paste);
        QCOMPARE(code->text(), stored);
        child<QLineEdit>(&panel, "Text6")->setText(QStringLiteral("مريم"));
        child<QLineEdit>(&panel, "Text4")->setText(QStringLiteral("رضايي"));
        child<QLineEdit>(&panel, "Text7")->setText(QStringLiteral("ديپلم"));
        retype(child<QLineEdit>(&panel, "Text5"), QStringLiteral("34"), Road::X11Keys);
        child<QComboBox>(&panel, "Combo2")->setCurrentIndex(1);
        child<QComboBox>(&panel, "Combo1")->setCurrentIndex(0);
        child<QComboBox>(&panel, "Combo3")->setCurrentIndex(2);
        child<QPushButton>(&panel, "Command8")->click();
        if (stored.isEmpty()) {
            QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("کد آزمودني را وارد کنيد")});
            QCOMPARE(f.tmp.storedSubjectCount(), 0);
            return;
        }
        QCOMPARE(f.prompts.texts(), QStringList{QStringLiteral("ذخيره شد")});
        QVERIFY(f.tmp.storedSubject(stored));
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(*f.tmp.dbs().main, t, stored), 1);
    }

    // Every place a subject is chosen by code finds it by its code in any
    // digits, exactly as with 0..9: the same boxes and the same subject.
    void codesFindTheSubject_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("typed");
        // Each is the code 12, some with white space around it as a code
        // pasted from a list comes, or with the invisible marks a Persian
        // chat or document puts around what is copied from it.
        for (const char* where : {"run test", "scoring", "import", "couple profile", "paper sheet", "lookup delete"})
            for (const QString& typed : {QStringLiteral("۱۲"), QStringLiteral("١٢"), QStringLiteral("1٢"),
                                         QStringLiteral(" ۱۲ "), QStringLiteral("\u00A0١٢\u00A0"), QStringLiteral(" 12 "),
                                         QStringLiteral("\u200F۱۲\u200F"), QStringLiteral("\u200E12\u200E"),
                                         QStringLiteral("\u061C١٢"), QStringLiteral("\u200C۱۲\u200D")})
                QTest::addRow("%s, %s", where, qPrintable(typed.toUtf8().toPercentEncoding())) << QString::fromLatin1(where) << typed;
    }
    void codesFindTheSubject()
    {
        QFETCH(QString, where);
        QFETCH(QString, typed);
        // What the place shows and holds after the code: with 0..9 first.
        auto outcome = [&where](const QString& code) {
            AppFixture f;
            const CloseWindowsLeft guard;
            f.tmp.addSubject(QStringLiteral("5"));
            f.tmp.addSubject(QStringLiteral("12"));
            storeScores(f, QStringLiteral("12"));
            QStringList out;
            if (where == u"run test") {
                MainWindow* main = showMainWindow(f.ctx);
                f.prompts.clear();
                f.prompts.inputs.enqueue(code);
                child<QPushButton>(main, "Command2")->click();
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* t = qobject_cast<OnScreenTest*>(w); t && t->isVisible())
                        out << QStringLiteral("testing ") + t->subjectCode();
            } else if (where == u"scoring") {
                ScoringWindow w(f.ctx, kTerm);
                w.load();
                f.prompts.inputs.enqueue(code);
                child<QPushButton>(&w, "Command1")->click();
                out << QStringLiteral("shown ") + child<QLineEdit>(&w, "Text14")->text();
            } else if (where == u"import") {
                ImportWindow w(f.ctx);
                f.prompts.inputs.enqueue(code);
                child<QAbstractButton>(&w, "Print_Btn")->click();
                out << QStringLiteral("code ") + child<QLineEdit>(&w, "Text16")->text();
            } else if (where == u"couple profile") {
                CoupleProfileWindow w(f.ctx);
                w.load(kTerm);
                f.prompts.inputs.enqueue(code);
                child<QPushButton>(&w, "Command1")->click();
                out << QStringLiteral("T ") + w.panel(0).t[0];
            } else if (where == u"paper sheet") {
                PaperAnswerSheet w(f.ctx);
                w.show();
                retype(child<QLineEdit>(&w, "Text4"), code, Road::X11Keys);
                QTest::keyClick(child<QLineEdit>(&w, "Text4"), Qt::Key_Return);
                out << QStringLiteral("selected ") + w.selectedCode();
            } else {
                SubjectLookup w(f.ctx, kTerm);
                w.load();
                f.prompts.answers.enqueue(true);
                retype(child<QLineEdit>(&w, "Text3"), code, Road::X11Keys);
                QTest::keyClick(child<QLineEdit>(&w, "Text3"), Qt::Key_Return);
                out << QStringLiteral("left %1").arg(f.tmp.storedSubjectCount());
                out << QStringLiteral("12 kept: %1").arg(bool(f.tmp.storedSubject(QStringLiteral("12"))));
            }
            out << boxesShown(f.prompts);
            return out;
        };
        const QStringList latin = outcome(QStringLiteral("12"));
        QVERIFY2(!latin.contains(QStringLiteral("notice: ") + kNoSubject) &&
                     !latin.contains(QStringLiteral("notice: ") + kNoCode),
                 qPrintable(latin.join(" | ")));
        QCOMPARE(outcome(typed), latin);
    }

    // A mark inside a code is no blank around it: "1\u200F2" finds neither
    // 12 nor anyone else, in the scoring prompt and in the delete box.
    void markInsideACodeFindsNoOne_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("scoring") << QStringLiteral("scoring");
        QTest::newRow("lookup delete") << QStringLiteral("lookup delete");
    }
    void markInsideACodeFindsNoOne()
    {
        QFETCH(QString, where);
        AppFixture f;
        f.tmp.addSubject(QStringLiteral("1"));
        f.tmp.addSubject(QStringLiteral("2"));
        f.tmp.addSubject(QStringLiteral("12"));
        const QString typed = QStringLiteral("\u200F۱\u200F۲\u200F");
        if (where == u"scoring") {
            ScoringWindow w(f.ctx, kTerm);
            w.load();
            f.prompts.inputs.enqueue(typed);
            child<QPushButton>(&w, "Command1")->click();
            QCOMPARE(child<QLineEdit>(&w, "Text14")->text(), QString());
            QVERIFY2(boxesShown(f.prompts).contains(QStringLiteral("notice: ") + kNoSubject),
                     qPrintable(boxesShown(f.prompts).join(" | ")));
        } else {
            SubjectLookup w(f.ctx, kTerm);
            w.load();
            f.prompts.answers.enqueue(true);
            retype(child<QLineEdit>(&w, "Text3"), typed, Road::Paste);
            QTest::keyClick(child<QLineEdit>(&w, "Text3"), Qt::Key_Return);
            QCOMPARE(boxesShown(f.prompts), QStringList{QStringLiteral("notice: ") + kNoCode});
        }
        QCOMPARE(f.tmp.storedSubjectCount(), 3);
    }

    // A date pasted with blanks or invisible marks around it, or written
    // with the separator a Persian keyboard types, is stored as a date
    // (1404/09/26) by registration and by the scoring window; a text that
    // is no date is refused in words, and nothing of it is stored.
    void datesAreStoredAsDates_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("stored"); // empty: refused
        const QString date = QStringLiteral("1404/09/26");
        const std::pair<const char*, QString> rows[] = {
            {"blanks", QStringLiteral(" 1404/09/26 ")},
            {"no-break space", QStringLiteral("1404/09/26\u00A0")},
            {"right-to-left marks", QStringLiteral("\u200F1404/09/26\u200F")},
            {"Persian separator", QStringLiteral("1404٫09٫26")},
            {"Persian digits and separator", QStringLiteral("\u200F۱۴۰۴٫۰۹٫۲۶ ")},
            {"hyphens", QStringLiteral("1404-09-26")},
            {"a blank inside", QStringLiteral("1404/09 /26")},
        };
        for (const char* where : {"registration", "scoring"})
            for (const auto& [name, pasted] : rows)
                QTest::addRow("%s, %s", where, name) << QString::fromLatin1(where) << pasted
                                                     << (QByteArray(name) == "hyphens" || QByteArray(name) == "a blank inside"
                                                             ? QString() : date);
    }
    void datesAreStoredAsDates()
    {
        QFETCH(QString, where);
        QFETCH(QString, pasted);
        QFETCH(QString, stored);
        AppFixture f;
        const QString saved = QStringLiteral("ذخيره شد");
        std::unique_ptr<QWidget> window;
        QString code;
        QLineEdit* dateBox = nullptr;
        QPushButton* save = nullptr;
        if (where == u"registration") {
            auto* panel = new RegistrationPanel(f.ctx);
            window.reset(panel);
            panel->open();
            code = QStringLiteral("42");
            retype(child<QLineEdit>(panel, "Text11"), code, Road::X11Keys);
            retype(child<QLineEdit>(panel, "Text5"), QStringLiteral("34"), Road::X11Keys);
            child<QLineEdit>(panel, "Text6")->setText(QStringLiteral("مريم"));
            child<QLineEdit>(panel, "Text4")->setText(QStringLiteral("رضايي"));
            child<QLineEdit>(panel, "Text7")->setText(QStringLiteral("ديپلم"));
            child<QComboBox>(panel, "Combo2")->setCurrentIndex(1);
            child<QComboBox>(panel, "Combo1")->setCurrentIndex(0);
            child<QComboBox>(panel, "Combo3")->setCurrentIndex(2);
            dateBox = child<QLineEdit>(panel, "Text8");
            save = child<QPushButton>(panel, "Command8");
        } else {
            code = QStringLiteral("12");
            f.tmp.addSubject(code);
            auto* w = new ScoringWindow(f.ctx, kTerm);
            window.reset(w);
            w->load();
            w->show();
            f.prompts.inputs.enqueue(code);
            child<QPushButton>(w, "Command1")->click();
            QCOMPARE(child<QLineEdit>(w, "Text14")->text(), code);
            dateBox = child<QLineEdit>(w, "Text9");
            save = child<QPushButton>(w, "Command8");
        }
        f.prompts.clear();
        retype(dateBox, pasted, Road::Paste);
        if (!stored.isEmpty())
            QCOMPARE(dateBox->text(), stored); // as soon as it is pasted
        save->click();
        const std::optional<Subject> s = f.tmp.storedSubject(code);
        if (stored.isEmpty()) {
            QCOMPARE(f.prompts.texts(), QStringList{dateRefusalText()});
            QCOMPARE(window->focusWidget(), dateBox);
            if (where == u"registration")
                QVERIFY(!s);
            else
                QCOMPARE(s->date, QStringLiteral("1405/09/25")); // as it was
            return;
        }
        QVERIFY(s);
        QCOMPARE(s->date, stored);
        if (where == u"registration")
            QCOMPARE(f.prompts.texts(), QStringList{saved});
        else
            QCOMPARE(f.prompts.texts(), QStringList());
    }

    // The scoring window's age box drops what a paste brings around an age,
    // as the registration's does; what it holds otherwise stays its own.
    void scoringAgeDropsBlanksAround()
    {
        AppFixture f;
        f.tmp.addSubject(QStringLiteral("12"));
        ScoringWindow w(f.ctx, kTerm);
        w.load();
        w.show();
        f.prompts.inputs.enqueue(QStringLiteral("12"));
        child<QPushButton>(&w, "Command1")->click();
        QLineEdit* age = child<QLineEdit>(&w, "Text3");
        for (const QString& pasted : {QStringLiteral(" ۳۴ "), QStringLiteral("\u200F34\u200F"), QStringLiteral("\t34\u00A0")}) {
            retype(age, pasted, Road::Paste);
            QCOMPARE(age->text(), QStringLiteral("34"));
        }
        child<QPushButton>(&w, "Command8")->click();
        QCOMPARE(f.tmp.storedSubject(QStringLiteral("12"))->age, QStringLiteral("34"));
    }

    // The code prompt itself, typed into with a Persian layout's keys.
    void codePromptTakesPersianKeys()
    {
        GuiPrompts prompts;
        QTimer::singleShot(50, [] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QLineEdit* box = dialog->findChild<QLineEdit*>();
            typeAs(box, QStringLiteral("۱٠۵"), Road::X11Keys);
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(PromptForSubjectCode(prompts, nullptr), QStringLiteral("105"));
    }

    // The paper sheet takes every answer digit of every script, moves on to
    // the next box after each and records what 0..5 would record.
    void paperSheetRecordsEveryDigit_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("road");
        addRoads("answers");
    }
    void paperSheetRecordsEveryDigit()
    {
        QFETCH(QString, script);
        QFETCH(int, road);
        AppFixture f;
        f.tmp.addSubject(QStringLiteral("7"));
        PaperAnswerSheet w(f.ctx);
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        retype(child<QLineEdit>(&w, "Text4"), inScript(QStringLiteral("7"), script), Road(road));
        QTest::keyClick(child<QLineEdit>(&w, "Text4"), Qt::Key_Return);
        QCOMPARE(w.selectedCode(), QStringLiteral("7"));
        // Items 1..6 take 0..5; the answer of item 1 is typed twice over.
        auto box = [&w](int item) { return child<QLineEdit>(&w, QStringLiteral("Txt1_%1").arg(item)); };
        box(1)->setFocus();
        for (int item = 1; item <= 6; ++item) {
            const QString digit = QString::number(item - 1);
            QCOMPARE(QApplication::focusWidget(), box(item));
            box(item)->selectAll();
            typeAs(box(item), inScript(digit, script), Road(road));
            QCOMPARE(box(item)->text(), digit);
            QCOMPARE(QApplication::focusWidget(), box(item + 1));
        }
        std::map<int, QString> expected;
        for (int item = 1; item <= 6; ++item)
            expected[item] = PaperAnswerSheet::storedCodeFor(item, QString::number(item - 1));
        QCOMPARE(w.pendingAnswers(), expected);
        child<QPushButton>(&w, "Command1")->click();
        const Answers stored = f.tmp.storedAnswers(QStringLiteral("7"));
        for (const auto& [item, code] : expected)
            QCOMPARE(stored[item], code);
    }

    // A digit past the scale is refused in every script, without a box.
    void paperSheetRefusesDigitsPastTheScale_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("Latin 6") << QStringLiteral("6");
        QTest::newRow("Persian 6") << QStringLiteral("۶");
        QTest::newRow("Arabic-Indic 9") << QStringLiteral("٩");
        QTest::newRow("Persian letter") << QStringLiteral("ب");
    }
    void paperSheetRefusesDigitsPastTheScale()
    {
        QFETCH(QString, typed);
        AppFixture f;
        f.tmp.addSubject(QStringLiteral("7"));
        PaperAnswerSheet w(f.ctx);
        retype(child<QLineEdit>(&w, "Text4"), QStringLiteral("7"), Road::X11Keys);
        QTest::keyClick(child<QLineEdit>(&w, "Text4"), Qt::Key_Return);
        QLineEdit* box = child<QLineEdit>(&w, "Txt1_5");
        typeAs(box, typed, Road::X11Keys);
        typeAs(box, typed, Road::Paste);
        QCOMPARE(box->text(), QString());
        QVERIFY(w.pendingAnswers().empty());
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // A family name saved with one yeh and kaf is found by the other, typed
    // into the lookup's family-name box; the stored names stay as typed.
    void familyNameFoundEitherWay_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        const QString arabic = QStringLiteral("كريمي"), persian = QStringLiteral("کریمی");
        QTest::newRow("Arabic stored, Persian typed") << arabic << persian;
        QTest::newRow("Persian stored, Arabic typed") << persian << arabic;
        QTest::newRow("Persian stored, alef maksura typed") << persian << QStringLiteral("کریمى");
        QTest::newRow("Arabic stored, Arabic typed") << arabic << arabic;
    }
    void familyNameFoundEitherWay()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        AppFixture f;
        Subject s = f.tmp.addSubject(QStringLiteral("1"));
        s.code = QStringLiteral("2");
        s.lastName = stored;
        QVERIFY(f.tmp.subjects().registerSubject(s).has_value());
        f.tmp.addSubject(QStringLiteral("3"));
        SubjectLookup w(f.ctx, kTerm);
        w.load();
        w.show();
        auto* box = child<QComboBox>(&w, "DataCombo1");
        box->lineEdit()->setFocus();
        typeAs(box->lineEdit(), typed, Road::X11Keys);
        SubjectPageModel* m = w.subjectModel();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->row(0).code, QStringLiteral("2"));
        QCOMPARE(m->row(0).lastName, stored);
        QCOMPARE(f.tmp.storedSubject(QStringLiteral("2"))->lastName, stored);
    }

    // Two first names that differ only in the yeh are one entry of the
    // first-name list, and choosing it lists both subjects.
    void firstNameListShowsOneEntry()
    {
        AppFixture f;
        Subject s = f.tmp.addSubject(QStringLiteral("1"));
        s.firstName = QStringLiteral("علي");
        s.code = QStringLiteral("2");
        QVERIFY(f.tmp.subjects().registerSubject(s).has_value());
        s.firstName = QStringLiteral("علی");
        s.code = QStringLiteral("3");
        QVERIFY(f.tmp.subjects().registerSubject(s).has_value());
        s.firstName = QStringLiteral("رضا");
        s.code = QStringLiteral("4");
        QVERIFY(f.tmp.subjects().registerSubject(s).has_value());
        SubjectLookup w(f.ctx, kTerm);
        w.load();
        w.show();
        auto* names = child<QComboBox>(&w, "DataCombo6");
        QStringList listed;
        for (int i = 0; i < names->count(); ++i)
            listed << names->itemText(i);
        QCOMPARE(listed, (QStringList{QStringLiteral("رضا"), QStringLiteral("علي")}));
        names->setCurrentIndex(1);
        SubjectPageModel* m = w.subjectModel();
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE((QStringList{m->row(0).code, m->row(1).code, m->row(2).code}), (QStringList{"1", "2", "3"}));
        QVERIFY(test::saveShot(&w, QStringLiteral("lookup-one-first-name")));
    }
};

QTEST_MAIN(TestPersianKeyboard)
#include "tst_persian_keyboard.moc"
