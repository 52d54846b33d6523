// The subject lookup: the list and its selectors, and deletion by code.
#include "base/Schema.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "app/gui/SubjectLookup.h"
#include "gui/AppLook.h"
#include "base/LookupQueries.h"
#include "support/ScriptedPrompts.h"
#include "support/TempDataFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace talvex;
using talvex::test::must;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {
const QString kTerm = QStringLiteral("شماره پرونده");

} // namespace

class TstLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataFolder> tmp;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<SubjectLookup> win;

    // Looks up a control of the lookup window by object name; qFatal stops the whole test run
    // rather than the current test, so a renamed control is reported at once instead of crashing
    // on a null pointer.
    template <typename T> T* child(const char* name)
    {
        T* w = win->findChild<T*>(QLatin1String(name));
        if (!w)
            qFatal("missing control %s", name);
        return w;
    }

    // Registers one subject straight through the data folder, bypassing the window; the tests
    // below rely on each registered subject accounting for six rows in the subject tables, so the
    // five in init give the total of 30 they check.
    void add(const QString& code, const QString& fname, const QString& lname, const QString& group)
    {
        Subject s;
        s.code = code;
        s.firstName = fname;
        s.lastName = lname;
        s.group = group;
        s.sex = QStringLiteral("مرد");
        QVERIFY(tmp->subjects().registerSubject(s).has_value());
    }

    // The window must be loaded before it is shown, and it must be active before the tests send
    // key events, or they would not reach it.
    void openWindow()
    {
        win = std::make_unique<SubjectLookup>(*ctx, kTerm);
        win->load();
        win->show();
        QVERIFY(QTest::qWaitForWindowActive(win.get()));
    }

    // Codes of the rows the grid's model currently holds, in row order, so comparisons also check
    // ordering.
    QStringList listedCodes()
    {
        SubjectPageModel* m = win->subjectModel();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->row(r).code;
        return out;
    }

private slots:
    // Done once for the whole run, before any window is built.
    void initTestCase() { setUpApplicationLook(); }

    // Every test gets a fresh folder and context. Subjects 2 and 4 carry quotes and text shaped
    // like a filter expression. The selector tests expect these to match only as literal text.
    void init()
    {
        tmp = std::make_unique<TempDataFolder>();
        QVERIFY2(tmp->ok(), qPrintable(tmp->error()));
        prompts = std::make_unique<ScriptedPrompts>();
        ctx = std::make_unique<AppContext>(tmp->folder(), tmp->dbs(), *prompts);
        add("1", QStringLiteral("علي"), QStringLiteral("احمدي"), "A");
        add("2", QStringLiteral("سارا"), QStringLiteral("O'Brien"), "B");
        add("3", QStringLiteral("علي"), QStringLiteral("O"), "A");
        add("4", QStringLiteral("O' OR '1'='1"), QStringLiteral("Brien"), "C");
        add("5", QStringLiteral("رضا"), QStringLiteral("احمدي"), "B");
    }

    // Torn down in reverse of construction: the window holds the context, and the context holds
    // the prompts and the folder's databases, so each is released before what it refers to.
    void cleanup()
    {
        win.reset();
        ctx.reset();
        prompts.reset();
        tmp.reset();
    }

    void loadGoesToLastRowAndShowsTerm()
    {
        openWindow();
        QCOMPARE(win->windowTitle(), QStringLiteral("کد آزمودني"));
        auto* grid = child<QTableView>("DataGrid1");
        QCOMPARE(grid->model()->rowCount(), 5);
        // Row 4 is the last of the five registered subjects.
        QCOMPARE(grid->currentIndex().row(), 4);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), kTerm);
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("نام خانوادگي"));
        QCOMPARE(child<QLabel>("SkinLabel1")->text(), kTerm + QStringLiteral(" را وارد کنيد"));
        QCOMPARE(listedCodes(), (QStringList{"1", "2", "3", "4", "5"}));
        // The family name selector may not be editable, so the test only requires that it starts
        // with no text.
        QVERIFY(!child<QComboBox>("DataCombo1")->isEditable() || child<QComboBox>("DataCombo1")->currentText().isEmpty());
        QCOMPARE(child<QComboBox>("Combo3")->currentText(), QStringLiteral("گروه را انتخاب كنيد"));
    }

    // With no subjects left, the label and the first column heading fall back to their design
    // captions instead of the term passed to the window.
    void emptyRegisterKeepsDesignCaptions()
    {
        for (const char* c : {"1", "2", "3", "4", "5"})
            QVERIFY(tmp->subjects().deleteSubject(c).has_value());
        openWindow();
        QCOMPARE(child<QLabel>("SkinLabel1")->text(), QStringLiteral("کد آزمودني را وارد کنيد"));
        QCOMPARE(child<QTableView>("DataGrid1")->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("کد"));
    }

    void familyNameListOffersDistinctValues()
    {
        openWindow();
        auto* box = child<QComboBox>("DataCombo1");
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        // The repeated family name appears once, and Latin names sort before Persian ones, which
        // matches code point order.
        QCOMPARE(items, (QStringList{"Brien", "O", "O'Brien", QStringLiteral("احمدي")}));
    }

    void selectorsNarrow_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("family name with a quote") << "DataCombo1" << "O'Brien" << QStringList{"2"};
        QTest::newRow("family name without") << "DataCombo1" << "O" << QStringList{"3"};
        QTest::newRow("family name repeated") << "DataCombo1" << QStringLiteral("احمدي") << QStringList{"1", "5"};
        QTest::newRow("first name shaped like a filter") << "DataCombo6" << "O' OR '1'='1" << QStringList{"4"};
        QTest::newRow("first name") << "DataCombo6" << QStringLiteral("علي") << QStringList{"1", "3"};
        QTest::newRow("group") << "Combo3" << "A" << QStringList{"1", "3"};
        QTest::newRow("group nobody") << "Combo3" << "G" << QStringList{};
    }

    void selectorsNarrow()
    {
        QFETCH(QString, selector);
        QFETCH(QString, value);
        QFETCH(QStringList, codes);
        openWindow();
        // A value found in the list is picked by index; one that is absent, like group G, is typed
        // as edit text, and both must trigger the narrowing.
        auto* box = child<QComboBox>(selector.toLatin1().constData());
        const int i = box->findText(value);
        if (i >= 0)
            box->setCurrentIndex(i); // picked from the list
        else
            box->setEditText(value);
        QCOMPARE(listedCodes(), codes);
        // The other two selectors are emptied.
        for (const char* other : {"Combo3", "DataCombo1", "DataCombo6"})
            if (selector != QLatin1String(other))
                QCOMPARE(child<QComboBox>(other)->currentText(), QString());
        // Narrowing the list only reads; the table total is still 5 × 6 = 30.
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), 30);
    }

    // Choosing a first name does not intersect with the group filter: group B lists 2 and 5, but
    // the first name then lists 1 and 3, both in group A.
    void laterChoiceReplacesEarlierFilter()
    {
        openWindow();
        child<QComboBox>("Combo3")->setEditText("B");
        QCOMPARE(listedCodes(), (QStringList{"2", "5"}));
        auto* fname = child<QComboBox>("DataCombo6");
        fname->setCurrentIndex(fname->findText(QStringLiteral("علي")));
        QCOMPARE(listedCodes(), (QStringList{"1", "3"}));
        QCOMPARE(child<QComboBox>("Combo3")->currentText(), QString());
        QCOMPARE(fname->currentText(), QStringLiteral("علي"));
    }

    // The group filter lists 1 and 3 while code 2 is typed. No answer is queued, and the deletion
    // goes ahead.
    void deleteAsksAndRemovesSixRows()
    {
        openWindow();
        Database& db = *tmp->dbs().main;
        const int before = test::subjectRowTotal(db);
        child<QComboBox>("Combo3")->setEditText("A");
        QTest::keyClicks(child<QLineEdit>("Text3"), "2");
        QStringList listedWhileAsking;
        prompts->whileAsking = [&] { listedWhileAsking = listedCodes(); };
        QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);

        // The question shows the subject it is about, whatever the list showed.
        QCOMPARE(listedWhileAsking, QStringList{"2"});
        // Exactly two prompts are recorded in order: the confirmation, then the success notice.
        QCOMPARE(prompts->shown.size(), 2);
        const auto& q = prompts->shown[0];
        QCOMPARE(q.kind, QStringLiteral("question"));
        QCOMPARE(q.text, QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟"));
        QCOMPARE(q.title, QStringLiteral("Talvex V:"));
        QCOMPARE(q.icon, Prompts::Icon::None);
        QVERIFY(!q.rightToLeft);
        QCOMPARE(prompts->shown[1].kind, QStringLiteral("notice"));
        QCOMPARE(prompts->shown[1].text, QStringLiteral("حذف با موفقيت انجام گرفت"));

        // Every subject table loses its row for code 2, six rows in all, and each other subject
        // keeps exactly one row per table.
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(db, t, "2"), 0);
        QCOMPARE(test::subjectRowTotal(db), before - 6);
        for (const char* other : {"1", "3", "4", "5"})
            for (const QString& t : schema::subjectTables())
                QCOMPARE(test::rowsWithCode(db, t, other), 1);
        // Re-read: every remaining subject is listed again.
        QCOMPARE(listedCodes(), (QStringList{"1", "3", "4", "5"}));
        // The family name list is rebuilt too, so the deleted subject's name is no longer offered.
        auto* lnames = child<QComboBox>("DataCombo1");
        QCOMPARE(lnames->findText("O'Brien"), -1);
    }

    // A queued false answers the confirmation; no success notice follows, so only one prompt is
    // recorded.
    void answeringNoDeletesNothing()
    {
        openWindow();
        prompts->answers.enqueue(false);
        child<QComboBox>("Combo3")->setEditText("A");
        QTest::keyClicks(child<QLineEdit>("Text3"), "3");
        QStringList listedWhileAsking;
        prompts->whileAsking = [&] { listedWhileAsking = listedCodes(); };
        QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(listedWhileAsking, QStringList{"3"});
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), 30);
        // After the no, every subject is listed again.
        QCOMPARE(listedCodes(), (QStringList{"1", "2", "3", "4", "5"}));
    }

    // Return in the code box starts the same deletion as the button, and the window stays open
    // afterwards rather than being accepted.
    void enterInCodeBoxDeletes()
    {
        openWindow();
        auto* box = child<QLineEdit>("Text3");
        box->setFocus();
        QTest::keyClicks(box, "5");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(prompts->shown.size(), 2);
        QCOMPARE(prompts->shown[0].kind, QStringLiteral("question"));
        QCOMPARE(test::rowsWithCode(*tmp->dbs().main, "IDE", "5"), 0);
        QVERIFY(win->isVisible());
    }

    // An empty code gets a message naming the term, with its double space kept. A single space
    // counts as a code and is simply not found. So does a value shaped like a filter.
    void refusedCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QString() << QStringLiteral("شما بايد ") + kTerm + QStringLiteral("  مورد نظر را وارد كنيد ");
        QTest::newRow("unknown") << "77" << QStringLiteral("فردي با اين کد وجود ندارد");
        QTest::newRow("quote") << "1' OR '1'='1" << QStringLiteral("فردي با اين کد وجود ندارد");
        QTest::newRow("blank") << " " << QStringLiteral("فردي با اين کد وجود ندارد");
    }

    void refusedCodes()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        openWindow();
        child<QLineEdit>("Text3")->setText(code);
        QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(prompts->shown.size(), 1);
        QCOMPARE(prompts->shown[0].kind, QStringLiteral("notice"));
        QCOMPARE(prompts->shown[0].text, message);
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), 30);
    }

    // A trigger makes any delete on this one table abort. The test checks that the other tables
    // keep their rows too, so the removal across tables must be all or nothing.
    void failedDeletionRemovesNothing()
    {
        Database& db = *tmp->dbs().main;
        test::execSql(db, QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON \"NomreT\" BEGIN "
                                "SELECT RAISE(ABORT, 'row is locked'); END"));
        openWindow();
        child<QLineEdit>("Text3")->setText("4");
        QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(prompts->shown.size(), 2);
        const auto& e = prompts->shown[1];
        QCOMPARE(e.kind, QStringLiteral("message"));
        QCOMPARE(e.title, QStringLiteral("Error"));
        QCOMPARE(e.icon, Prompts::Icon::Warning);
        QVERIFY(e.rightToLeft);
        // The user sees the database file named and not the database engine's own error text.
        QVERIFY2(e.text.contains(schema::MainDb), qPrintable(e.text)); // said in Persian, naming the file
        QVERIFY(!e.text.contains("row is locked"));
        QVERIFY(!prompts->texts().contains(QStringLiteral("حذف با موفقيت انجام گرفت")));
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(db, t, "4"), 1);
        // Nothing is read again: the list stays on the subject.
        QCOMPARE(listedCodes(), QStringList{"4"});
    }

    // Removing the Answer2 row first leaves subject 1 with five rows, 29 in total. Deleting it
    // must still succeed and reach 24, the same as a complete subject.
    void incompleteRowSetIsRemoved()
    {
        Database& db = *tmp->dbs().main;
        test::execSql(db, QStringLiteral("DELETE FROM \"Answer2\" WHERE \"Code\" = '1'"));
        openWindow();
        child<QLineEdit>("Text3")->setText("1");
        QTest::mouseClick(child<QPushButton>("Command2"), Qt::LeftButton);
        QCOMPARE(prompts->texts().last(), QStringLiteral("حذف با موفقيت انجام گرفت"));
        for (const QString& t : schema::subjectTables())
            QCOMPARE(test::rowsWithCode(db, t, "1"), 0);
        QCOMPARE(test::subjectRowTotal(db), 30 - 6);
    }

    void escCloses()
    {
        openWindow();
        QTest::keyClick(win.get(), Qt::Key_Escape);
        QVERIFY(!win->isVisible());
        // Escape rejects the dialog rather than only hiding it.
        QCOMPARE(win->result(), int(QDialog::Rejected));
    }

    void throughTheMainWindow()
    {
        // The term is saved in the settings, so the main window passes it on and the label in the
        // opened lookup shows it.
        ClinicSettings row = must(tmp->settings().load());
        row.subjectCodeTerm = kTerm;
        QVERIFY(tmp->settings().save(row).has_value());
        MainWindow main(*ctx);
        main.load();
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        auto* command4 = main.findChild<QPushButton*>("Command4");
        QVERIFY(command4->isEnabled());
        bool seen = false;
        // The click below blocks while the modal lookup runs, so this zero-delay timer fires
        // inside that modal loop. It finds the active dialog, deletes code 3 with Return and
        // closes it with Escape.
        QTimer::singleShot(0, this, [&] {
            auto* w = qobject_cast<SubjectLookup*>(QApplication::activeModalWidget());
            QVERIFY(w);
            seen = true;
            QVERIFY(w->isModal());
            QCOMPARE(w->findChild<QLabel*>("SkinLabel1")->text(), kTerm + QStringLiteral(" را وارد کنيد"));
            auto* box = w->findChild<QLineEdit*>("Text3");
            box->setText("3");
            QTest::keyClick(box, Qt::Key_Return);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        QTest::mouseClick(command4, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(test::rowsWithCode(*tmp->dbs().main, "IDE", "3"), 0);
        // One subject of six rows gone: 30 − 6 = 24.
        QCOMPARE(test::subjectRowTotal(*tmp->dbs().main), 24);
        QVERIFY(!QApplication::activeModalWidget());

        // With no answer row at all the button does nothing.
        for (const char* c : {"1", "2", "4", "5"})
            QVERIFY(tmp->subjects().deleteSubject(c).has_value());
        // Prompts from the first round are cleared so the second click can be shown to produce
        // none.
        prompts->clear();
        QTest::mouseClick(command4, Qt::LeftButton);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(prompts->shown.isEmpty());
        main.setHandOverFlag(QStringLiteral("1")); // close without the exit dialog
    }
};

QTEST_MAIN(TstLookup)
#include "tst_lookup.moc"
