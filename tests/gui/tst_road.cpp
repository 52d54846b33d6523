// One subject's whole road through the real windows: registered on the main
// window, answers typed from a paper sheet, scored in the scoring window, and
// the stored rows read back from the database.
#include "ScriptedPrompts.h"
#include "TempDataFolder.h"
#include "gui/AppContext.h"
#include "app/gui/MainWindow.h"
#include "gui/AppLook.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "base/Schema.h"
#include "scoring/gui/ScoringWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace talvex;

class TestRoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }
    void registerTypeScore();
};

template <typename T> static T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    if (!c)
        qFatal("missing control %s", name);
    return c;
}

void TestRoad::registerTypeScore()
{
    test::TempDataFolder tmp;
    QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
    test::ScriptedPrompts prompts;
    AppContext ctx(tmp.folder(), tmp.dbs(), prompts);
    QPointer<MainWindow> main = showMainWindow(ctx);
    QVERIFY(QTest::qWaitForWindowExposed(main));

    // 1. Register subject 41 on the registration panel.
    child<QPushButton>(main, "Command1")->click();
    QWidget* panel = child<QWidget>(main, "Frame10");
    QVERIFY(panel->isVisible());
    child<QLineEdit>(panel, "Text11")->setText("41");
    child<QLineEdit>(panel, "Text6")->setText(QStringLiteral("سارا"));
    child<QLineEdit>(panel, "Text4")->setText(QStringLiteral("كريمي"));
    child<QLineEdit>(panel, "Text5")->setText("27");
    child<QLineEdit>(panel, "Text7")->setText(QStringLiteral("ليسانس"));
    child<QComboBox>(panel, "Combo2")->setCurrentText(QStringLiteral("زن"));
    child<QComboBox>(panel, "Combo1")->setCurrentIndex(0);
    child<QComboBox>(panel, "Combo3")->setCurrentIndex(0);
    child<QPushButton>(panel, "Command8")->click();
    QVERIFY2(prompts.texts().contains(QStringLiteral("ذخيره شد")), qPrintable(prompts.texts().join(" | ")));
    const auto subject = tmp.storedSubject("41");
    QVERIFY(subject);
    QCOMPARE(subject->sex, QStringLiteral("زن"));

    // 2. Type the paper sheet: "3" (no opinion) on every item, item 241 "موافق",
    //    242 yes and 243 yes; Esc closes the sheet and keeps what was typed.
    bool typed = false;
    QTimer::singleShot(0, [&] {
        auto* sheet = qobject_cast<PaperAnswerSheet*>(QApplication::activeModalWidget());
        if (!sheet)
            return;
        QLineEdit* code = child<QLineEdit>(sheet, "Text4");
        QTest::keyClicks(code, "41");
        QTest::keyClick(code, Qt::Key_Return);
        for (int item = 1; item <= 240; ++item) {
            QLineEdit* box = child<QLineEdit>(sheet, QStringLiteral("Txt1_%1").arg(item).toLatin1().constData());
            box->selectAll();
            QTest::keyClick(box, '3');
        }
        QComboBox* item241 = child<QComboBox>(sheet, "Combo2");
        item241->setCurrentIndex(1);
        emit item241->activated(1);
        child<QRadioButton>(sheet, "Option1")->click();
        child<QRadioButton>(sheet, "Option4")->click();
        typed = true;
        QTest::keyClick(sheet, Qt::Key_Escape);
    });
    child<QPushButton>(main, "Cmdpasokh")->click();
    QVERIFY(typed);
    const Answers a = tmp.storedAnswers("41");
    for (int item = 1; item <= 240; ++item)
        QCOMPARE(a[item], QStringLiteral("2"));
    QCOMPARE(a[241], QStringLiteral("3"));
    QCOMPARE(a[242], QStringLiteral("1"));
    QCOMPARE(a[243], QStringLiteral("1"));

    // 3. Score it in the scoring window; the main window hides meanwhile.
    child<QPushButton>(main, "Command3")->click();
    ScoringWindow* scoring = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* k = qobject_cast<ScoringWindow*>(w); k && k->isVisible())
            scoring = k;
    QVERIFY(scoring);
    QVERIFY(!main->isVisible());
    prompts.inputs.enqueue("41");
    child<QPushButton>(scoring, "Command1")->click();
    QCOMPARE(child<QLineEdit>(scoring, "tkh")->text(), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>(scoring, "t32")->text(), QStringLiteral("240"));

    // Every facet has eight items: eight neutral answers sum to 16, a domain to 96.
    const auto raw = tmp.storedRaw("41");
    QVERIFY(raw);
    const QStringList cols = schema::scoreColumns();
    for (int i = 0; i < 35; ++i)
        QCOMPARE((*raw)[i], QString(i < 5 ? "96" : "16"));
    QString etebar;
    const auto t = tmp.storedT("41", &etebar);
    QVERIFY(t);
    for (int i = 0; i < 35; ++i)
        QVERIFY2(!(*t)[i].isEmpty(), qPrintable(cols[i]));
    QVERIFY(etebar.endsWith("\r\n"));
    QCOMPARE(child<QPlainTextEdit>(scoring, "Txtetebar")->toPlainText(), QString(etebar).replace("\r\n", "\n"));

    // 4. Closing the scoring window brings the main window back.
    scoring->close();
    QTRY_VERIFY(main && main->isVisible());
    main->close();
}

QTEST_MAIN(TestRoad)
#include "tst_road.moc"
