// The registration panel: code proposal, the checks in their order, the
// refusal of a taken code and the six rows of a new subject.
#include "base/Schema.h"
#include "base/SolarDate.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "app/gui/RegistrationPanel.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using namespace talvex;
using talvex::test::must;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

} // namespace

// Fixture for the registration panel tests. Before each test, init builds a fresh data folder,
// scripted prompts, a context over both, and a host widget that owns a new panel. Every helper
// below reads and drives the panel through the `panel` pointer.
class TstRegistration : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataFolder> tmp;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<QWidget> host;
    // Created with the host as its Qt parent, so it is deleted together with the host in cleanup.
    // It only points at a live panel between init and cleanup. throughTheMainWindow repoints it at
    // the main window's own panel.
    RegistrationPanel* panel = nullptr;

    // Looks the control up by object name among all descendants of the panel, not only its direct
    // children. A missing name ends the whole run through qFatal instead of failing just the
    // current test.
    template <typename T> T* child(const char* name)
    {
        T* w = panel->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("missing control %s", name);
        return w;
    }
    QLineEdit* box(const char* name) { return child<QLineEdit>(name); }
    QComboBox* combo(const char* name) { return child<QComboBox>(name); }

    // Clearing first makes the text replace what the box held rather than append to it.
    void typeInto(const char* name, const QString& text)
    {
        QLineEdit* b = box(name);
        b->clear();
        // QTest types Latin-1 only; Persian text goes in as typed input would.
        bool latin = true;
        // Text counts as plain only when every character is below 128. For example, "8" or "12a34"
        // is sent as real key clicks, so per-key handlers such as the digit filter run. Persian
        // text is inserted in one step. An empty string sends nothing after the clear.
        for (QChar c : text)
            latin = latin && c.unicode() < 128;
        if (latin)
            QTest::keyClicks(b, text);
        else
            b->insert(text);
    }

    // Fills every particular with a valid value.
    void fillAll()
    {
        typeInto("Text6", QStringLiteral("مريم"));
        typeInto("Text4", QStringLiteral("رضايي"));
        typeInto("Text5", QStringLiteral("34"));
        typeInto("Text7", QStringLiteral("ديپلم"));
        // These indexes give the values that registerWithProposalAccepted reads back. For example,
        // index 2 of Combo3 is stored as group "C".
        combo("Combo2")->setCurrentIndex(1);
        combo("Combo1")->setCurrentIndex(0);
        combo("Combo3")->setCurrentIndex(2);
    }

    // Returns the object name of the widget holding keyboard focus, or an empty string when
    // nothing is focused.
    QString focusedName() const
    {
        QWidget* f = QApplication::focusWidget();
        // An editable combo's line edit holds the focus on the combo's behalf.
        if (f && qobject_cast<QComboBox*>(f->parentWidget()))
            f = f->parentWidget();
        return f ? f->objectName() : QString();
    }

private slots:
    void initTestCase() { setUpApplicationLook(); }

    // The context keeps references to the prompts and to the folder's databases, so those must
    // exist before it. Waiting for the host to become active matters: focus checks only hold for a
    // widget in the active window.
    void init()
    {
        tmp = std::make_unique<TempDataFolder>();
        QVERIFY2(tmp->ok(), qPrintable(tmp->error()));
        prompts = std::make_unique<ScriptedPrompts>();
        ctx = std::make_unique<AppContext>(tmp->folder(), tmp->dbs(), *prompts);
        host = std::make_unique<QWidget>();
        host->resize(720, 600);
        panel = new RegistrationPanel(*ctx, host.get());
        host->show();
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
    }

    // Teardown runs in reverse order. The host, and with it the panel, goes before the context the
    // panel refers to, then the prompts, then the temporary folder.
    void cleanup()
    {
        host.reset();
        ctx.reset();
        prompts.reset();
        tmp.reset();
    }

    // The panel starts hidden. The caption is the code term with a leading colon, and setCodeTerm
    // replaces it. Sex can only be picked from its two items. The marital status combo is editable
    // and starts on its placeholder text.
    void controlsAndCaptions()
    {
        QCOMPARE(panel->objectName(), QStringLiteral("Frame10"));
        QVERIFY(panel->isHidden());
        QCOMPARE(child<QLabel>("SkinLbl")->text(), QStringLiteral(":کد"));
        panel->setCodeTerm(QStringLiteral("شماره پرونده"));
        QCOMPARE(child<QLabel>("SkinLbl")->text(), QStringLiteral(":شماره پرونده"));
        QVERIFY(box("Text16")->isHidden());
        QVERIFY(box("Text15")->isHidden());
        QVERIFY(box("Text17")->isHidden());
        QCOMPARE(box("Text5")->maxLength(), 3);
        // Sex is chosen from its list only.
        QVERIFY(!combo("Combo2")->isEditable());
        QCOMPARE(combo("Combo2")->count(), 2);
        QVERIFY(combo("Combo1")->isEditable());
        QCOMPARE(combo("Combo1")->currentText(), QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
        QCOMPARE(combo("Combo3")->currentText(), QStringLiteral("گروه را انتخاب كنيد"));
    }

    // With one subject coded "5", opening proposes "6". The date box gets today's solar date, the
    // time box is filled, and focus moves to the first-name box.
    void openFillsDateTimeAndProposal()
    {
        tmp->addSubject("5");
        panel->open();
        QVERIFY(panel->isVisible());
        QCOMPARE(box("Text11")->text(), QStringLiteral("6"));
        QCOMPARE(box("Text8")->text(), SolarDate(QDate::currentDate(), 0));
        QVERIFY(!box("Text9")->text().isEmpty());
        QCOMPARE(focusedName(), QStringLiteral("Text6"));
    }

    // With no subjects there is nothing to count from, so the code box stays empty. Saving then
    // stops at the code check and focuses the code box.
    void emptyRegisterProposesNothing()
    {
        panel->open();
        QCOMPARE(box("Text11")->text(), QString());
        panel->save();
        QCOMPARE(prompts->lastText(), QStringLiteral("کد آزمودني را وارد کنيد"));
        QCOMPARE(focusedName(), QStringLiteral("Text11"));
    }

    void proposal_data()
    {
        // Rows in the order they are inserted, as "table:code"; the last IDE
        // row is the one the proposal counts from.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("proposed");
        // 58 is held only by a stray answer row with no subject of its own.
        QTest::newRow("taken codes skipped") << QStringList{"IDE:59", "IDE:57", "Answer2:58"} << "60";
        // An empty last code counts as 0, so the proposal is 1.
        QTest::newRow("last code empty") << QStringList{"IDE:"} << "1";
        // The last row is empty, so counting starts at 1. That code is already taken, so the
        // proposal moves on to 2.
        QTest::newRow("last code empty, 1 taken") << QStringList{"IDE:1", "IDE:"} << "2";
        // Text with no leading digits counts as 0, giving 1.
        QTest::newRow("last code not a number") << QStringList{"IDE:x7"} << "1";
        // Only the leading digits count: "12ab" is read as 12, so the proposal is 13.
        QTest::newRow("leading number") << QStringList{"IDE:12ab"} << "13";
        // Counting starts from the last inserted row (3), not the largest code (10), so the
        // proposal is 4.
        QTest::newRow("last row, not the largest") << QStringList{"IDE:10", "IDE:3"} << "4";
    }

    // Inserts each row straight into its table, then checks the code the panel proposes on
    // opening. Using the "taken codes skipped" row as an example: the last IDE row is 57, 58 is
    // held by Answer2 and 59 by IDE, so the result is 60.
    void proposal()
    {
        QFETCH(QStringList, rows);
        QFETCH(QString, proposed);
        Database& db = *tmp->dbs().main;
        for (const QString& r : rows) {
            QSqlQuery q(db.db());
            // A table name cannot be a bound parameter, so it is spliced into the statement text
            // and only the code is bound. Taking everything after the first colon turns "IDE:"
            // into an empty code.
            q.prepare(QStringLiteral("INSERT INTO \"%1\" (\"Code\") VALUES (?)").arg(r.section(':', 0, 0)));
            q.addBindValue(r.section(':', 1));
            QVERIFY(q.exec());
        }
        panel->open();
        QCOMPARE(box("Text11")->text(), proposed);
    }

    // Saving through a real click shows exactly one prompt, emits closeRequested once and hides
    // the panel. It also writes one row with code "6" to each subject table.
    void registerWithProposalAccepted()
    {
        tmp->addSubject("5");
        QSignalSpy closed(panel, &RegistrationPanel::closeRequested);
        panel->open();
        fillAll();
        QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);

        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("ذخيره شد")});
        QCOMPARE(closed.count(), 1);
        QVERIFY(panel->isHidden());
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(*tmp->dbs().main, t, "6"), 1);
        const auto s = tmp->storedSubject("6");
        QVERIFY(s);
        QCOMPARE(s->firstName, QStringLiteral("مريم"));
        QCOMPARE(s->lastName, QStringLiteral("رضايي"));
        QCOMPARE(s->age, QStringLiteral("34"));
        QCOMPARE(s->education, QStringLiteral("ديپلم"));
        QCOMPARE(s->sex, QStringLiteral("زن"));
        QCOMPARE(s->maritalStatus, QStringLiteral("مجرد"));
        QCOMPARE(s->group, QStringLiteral("C"));
        QCOMPARE(s->date, SolarDate(QDate::currentDate(), 0));

        // The next opening proposes the next code; the selectors keep their values.
        panel->open();
        // Reopening clears the text boxes, but the combos keep the choices made before the save.
        QCOMPARE(box("Text11")->text(), QStringLiteral("7"));
        QCOMPARE(box("Text6")->text(), QString());
        QCOMPARE(combo("Combo2")->currentText(), QStringLiteral("زن"));
        QCOMPARE(combo("Combo3")->currentText(), QStringLiteral("C"));
    }

    // A code already held by a subject is refused. Nothing is written, the panel stays open and
    // the typed values remain.
    void takenCodeRefusedThenChanged()
    {
        tmp->addSubject("5");
        tmp->addSubject("8");
        panel->open();
        fillAll();
        typeInto("Text11", "8");
        const int before = test::subjectRowTotal(*tmp->dbs().main);
        panel->save();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), before);
        QVERIFY(panel->isVisible());
        QCOMPARE(box("Text6")->text(), QStringLiteral("مريم"));

        // A code held only by a stray row is refused as well.
        test::execSql(*tmp->dbs().main, QStringLiteral("INSERT INTO \"Nomkham\" (\"Code\") VALUES ('9')"));
        typeInto("Text11", "9");
        // Clearing the recorded prompts makes texts() hold only the prompts of the next save.
        prompts->clear();
        panel->save();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("فردديگري با اين کد ثبت شده")});
        QCOMPARE(test::rowsWithCode(*tmp->dbs().main, "IDE", "9"), 0);

        // Once a free code is entered, the same filled panel saves to every subject table.
        typeInto("Text11", "10");
        prompts->clear();
        panel->save();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("ذخيره شد")});
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(*tmp->dbs().main, t, "10"), 1);
    }

    // A comma-separated list names the controls to empty. Where two are emptied, the row shows
    // which check runs first: code before first name, and sex before age. "Combo1:" stands for a
    // blank typed marital text, which is refused just like the placeholder.
    void checksInOrder_data()
    {
        QTest::addColumn<QString>("emptied");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("code") << "Text11" << QStringLiteral("کد آزمودني را وارد کنيد") << "Text11";
        QTest::newRow("code and first name") << "Text11,Text6" << QStringLiteral("کد آزمودني را وارد کنيد") << "Text11";
        QTest::newRow("first name") << "Text6" << QStringLiteral("نام آزمودني را وارد کنيد") << "Text6";
        QTest::newRow("family name") << "Text4" << QStringLiteral("نام خانوادگي آزمودني را وارد کنيد") << "Text4";
        QTest::newRow("sex") << "Combo2" << QStringLiteral("جنسيت آزمودني را مشخص کنيد") << "Combo2";
        QTest::newRow("sex before age") << "Text5,Combo2" << QStringLiteral("جنسيت آزمودني را مشخص کنيد") << "Combo2";
        QTest::newRow("age") << "Text5" << QStringLiteral("سن آزمودني را وارد کنيد") << "Text5";
        QTest::newRow("marital") << "Combo1" << QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد") << "Combo1";
        QTest::newRow("group") << "Combo3" << QStringLiteral("گروه را مشخص کنيد") << "Combo3";
        QTest::newRow("education") << "Text7" << QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد") << "Text7";
        QTest::newRow("marital typed empty") << "Combo1:" << QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد") << "Combo1";
    }

    void checksInOrder()
    {
        QFETCH(QString, emptied);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        tmp->addSubject("1");
        panel->open();
        fillAll();
        // For the combos, emptying means something different. Sex gets no selection, while marital
        // status and group get their placeholder text back. The plain boxes are simply cleared.
        for (const QString& e : emptied.split(',')) {
            if (e == "Combo2")
                combo("Combo2")->setCurrentIndex(-1);
            else if (e == "Combo1")
                combo("Combo1")->setEditText(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
            else if (e == "Combo3")
                combo("Combo3")->setEditText(QStringLiteral("گروه را انتخاب كنيد"));
            else if (e == "Combo1:")
                combo("Combo1")->setEditText(QString());
            else
                box(e.toLatin1().constData())->clear();
        }
        const int before = test::subjectRowTotal(*tmp->dbs().main);
        QTest::mouseClick(child<QPushButton>("Command8"), Qt::LeftButton);
        QCOMPARE(prompts->texts(), QStringList{message});
        // The refusal is shown as a notice, not as an error message.
        QCOMPARE(prompts->shown.first().kind, QStringLiteral("notice"));
        QCOMPARE(focusedName(), focus);
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), before);
        QVERIFY(panel->isVisible());
    }

    // A single space counts as a first name. A marital status typed outside the list is stored
    // exactly as entered.
    void blanksAndTypedValuesAreContent()
    {
        panel->open();
        fillAll();
        typeInto("Text11", "3");
        typeInto("Text6", " ");
        combo("Combo1")->setEditText(QStringLiteral("نامزد"));
        panel->save();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("ذخيره شد")});
        const auto s = tmp->storedSubject("3");
        QVERIFY(s);
        QCOMPARE(s->firstName, QStringLiteral(" "));
        QCOMPARE(s->maritalStatus, QStringLiteral("نامزد"));
    }

    void digitsOnlyBoxes()
    {
        panel->open();
        // The letter is refused with a notice and the key after it is kept. The last digit is then
        // cut off by the three-character limit, which leaves "123".
        typeInto("Text5", "12a34");
        QCOMPARE(box("Text5")->text(), QStringLiteral("123"));
        QVERIFY(prompts->texts().contains(QStringLiteral("شما بايد عدد وارد كنيد")));
        // The code box also drops non-digits, keeping "4".
        typeInto("Text11", "4x");
        QCOMPARE(box("Text11")->text(), QStringLiteral("4"));
    }

    void failedLaterInsertLeavesNoRow()
    {
        tmp->addSubject("5");
        Database& db = *tmp->dbs().main;
        // The trigger makes every insert into Nomkham fail, so a later step of the save breaks
        // after the earlier tables may already have been written.
        test::execSql(db, QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"Nomkham\" BEGIN "
                                "SELECT RAISE(ABORT, 'disk refused the row'); END"));
        QSignalSpy closed(panel, &RegistrationPanel::closeRequested);
        panel->open();
        fillAll();
        const int before = test::subjectRowTotal(db);
        panel->save();
        // No subject table keeps a row with code "6", so the inserts of one save are undone
        // together.
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(db, t, "6"), 0);
        QCOMPARE(test::subjectRowTotal(db), before);
        QCOMPARE(prompts->shown.size(), 1);
        // The failure is shown as one "message" prompt titled Error. Its text starts with a
        // Persian heading and a line break, names the main database file and leaves out the
        // database's own error text.
        QCOMPARE(prompts->shown[0].kind, QStringLiteral("message"));
        QCOMPARE(prompts->shown[0].title, QStringLiteral("Error"));
        // Said in Persian below the heading, naming the file.
        QVERIFY2(prompts->shown[0].text.startsWith(QStringLiteral("آزمودني ثبت نشد\n")), qPrintable(prompts->shown[0].text));
        QVERIFY(prompts->shown[0].text.contains(schema::MainDb));
        QVERIFY(!prompts->shown[0].text.contains("disk refused the row"));
        QVERIFY(!prompts->texts().contains(QStringLiteral("ذخيره شد")));
        QCOMPARE(closed.count(), 0);
        QVERIFY(panel->isVisible());
        // After the failure the panel stays open and keeps the proposed code and the typed values.
        QCOMPARE(box("Text11")->text(), QStringLiteral("6"));
        QCOMPARE(box("Text6")->text(), QStringLiteral("مريم"));

        // Once the cause is gone the same panel saves.
        test::execSql(db, QStringLiteral("DROP TRIGGER refuse"));
        prompts->clear();
        panel->save();
        QCOMPARE(prompts->texts(), QStringList{QStringLiteral("ذخيره شد")});
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(db, t, "6"), 1);
    }

    // Cancelling via Command10 closes the panel without writing. discard hides it as well, and the
    // next opening starts with empty boxes.
    void cancelAndDiscardWriteNothing()
    {
        tmp->addSubject("5");
        QSignalSpy closed(panel, &RegistrationPanel::closeRequested);
        panel->open();
        fillAll();
        const int before = test::subjectRowTotal(*tmp->dbs().main);
        QTest::mouseClick(child<QPushButton>("Command10"), Qt::LeftButton);
        QCOMPARE(closed.count(), 1);
        QVERIFY(panel->isHidden());
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), before);

        panel->open();
        typeInto("Text6", QStringLiteral("نيما"));
        panel->discard();
        QVERIFY(panel->isHidden());
        panel->open();
        QCOMPARE(box("Text6")->text(), QString());
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), before);
    }

    // Runs the panel inside the main window. The window builds its own panel on first use and
    // takes the caption term from the stored settings. Command1 is disabled while the panel is
    // shown.
    void throughTheMainWindow()
    {
        ClinicSettings row = must(tmp->settings().load());
        row.subjectCodeTerm = QStringLiteral("شماره پرونده");
        QVERIFY(tmp->settings().save(row).has_value());
        tmp->addSubject("5");
        MainWindow main(*ctx);
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        auto* command1 = main.findChild<QPushButton*>("Command1");
        QVERIFY(command1);
        QVERIFY(command1->isEnabled());
        // The panel is made when it is first opened.
        auto* made = main.findChild<RegistrationPanel*>("Frame10");
        QVERIFY(!made || made->isHidden());

        QTest::mouseClick(command1, Qt::LeftButton);
        auto* frame = main.findChild<RegistrationPanel*>("Frame10");
        QVERIFY(frame);
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->findChild<QLabel*>("SkinLbl")->text(), QStringLiteral(":شماره پرونده"));
        QVERIFY(!command1->isEnabled());
        QCOMPARE(frame->findChild<QLineEdit*>("Text11")->text(), QStringLiteral("6"));
        frame->findChild<QLineEdit*>("Text6")->insert(QStringLiteral("نيما"));

        // Leaving through another button drops what was typed.
        main.HidePanels();
        QVERIFY(frame->isHidden());
        QVERIFY(command1->isEnabled());
        QTest::mouseClick(command1, Qt::LeftButton);
        QCOMPARE(frame->findChild<QLineEdit*>("Text6")->text(), QString());

        // Repointing the fixture's pointer makes fillAll and the child helpers act on the window's
        // panel rather than the host's.
        panel = frame;
        fillAll();
        QTest::mouseClick(frame->findChild<QPushButton*>("Command8"), Qt::LeftButton);
        QCOMPARE(prompts->lastText(), QStringLiteral("ذخيره شد"));
        QVERIFY(frame->isHidden());
        QVERIFY(command1->isEnabled());
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(*tmp->dbs().main, t, "6"), 1);
        QTest::mouseClick(command1, Qt::LeftButton);
        // After this save, reopening proposes the code after "6".
        QCOMPARE(frame->findChild<QLineEdit*>("Text11")->text(), QStringLiteral("7"));
        main.setHandOverFlag(QStringLiteral("1")); // close without the exit dialog
    }
};

QTEST_MAIN(TstRegistration)
#include "tst_registration.moc"
