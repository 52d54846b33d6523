#include "base/Keying.h"

#include <QtTest>

using namespace talvex;

class TestKeying : public QObject {
    Q_OBJECT
private slots:
    void roundTripEveryItem();
    void fixedCases_data();
    void fixedCases();
    void storedCodeCheck_data();
    void storedCodeCheck();
    void columns();
};

// Every response on every item 1..241 keys to one digit and reads back to itself.
void TestKeying::roundTripEveryItem()
{
    int direct = 0;
    for (int item = 1; item <= 241; ++item) {
        if (keying::isDirectKeyed(item))
            ++direct;
        for (int r = 0; r <= 4; ++r) {
            const QString code = keying::keyResponse(item, r);
            QCOMPARE(code.size(), 1);
            QVERIFY(keying::isValidStoredCode(item, code));
            QCOMPARE(keying::readBack(item, code), std::optional<int>(r));
            QCOMPARE(code.toInt(), keying::isDirectKeyed(item) ? r : 4 - r);
        }
        QCOMPARE(keying::readBack(item, QString()), std::nullopt);
    }
    QCOMPARE(direct, 135);
    QVERIFY(std::is_sorted(keying::DirectKeyedItems.begin(), keying::DirectKeyedItems.end()));
}

void TestKeying::fixedCases_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("response");
    QTest::addColumn<QString>("code");
    QTest::newRow("1 reverse, strongly agree") << 1 << 4 << "0";
    QTest::newRow("1 reverse, strongly disagree") << 1 << 0 << "4";
    QTest::newRow("2 direct, strongly agree") << 2 << 4 << "4";
    QTest::newRow("2 direct, strongly disagree") << 2 << 0 << "0";
    QTest::newRow("240 direct") << 240 << 3 << "3";
    QTest::newRow("238 reverse") << 238 << 3 << "1";
    QTest::newRow("241 strongly agree") << 241 << 4 << "4";
    QTest::newRow("241 disagree") << 241 << 1 << "1";
    QTest::newRow("neutral on 1") << 1 << 2 << "2";
    QTest::newRow("neutral on 2") << 2 << 2 << "2";
    QTest::newRow("neutral on 241") << 241 << 2 << "2";
}

void TestKeying::fixedCases()
{
    QFETCH(int, item);
    QFETCH(int, response);
    QFETCH(QString, code);
    QCOMPARE(keying::keyResponse(item, response), code);
}

void TestKeying::storedCodeCheck_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty 1") << 1 << "" << true;
    QTest::newRow("0 on 1") << 1 << "0" << true;
    QTest::newRow("4 on 241") << 241 << "4" << true;
    QTest::newRow("5 on 1") << 1 << "5" << false;
    QTest::newRow("blank on 1") << 1 << " " << false;
    QTest::newRow("two digits") << 1 << "00" << false;
    QTest::newRow("Persian digit") << 1 << QString::fromUtf8("۲") << false;
    QTest::newRow("yes 242") << 242 << "1" << true;
    QTest::newRow("no 243") << 243 << "2" << true;
    QTest::newRow("0 on 243") << 243 << "0" << false;
    QTest::newRow("3 on 242") << 242 << "3" << false;
    QTest::newRow("empty 243") << 243 << "" << true;
    QTest::newRow("item 244") << 244 << "" << false;
    QTest::newRow("item 0") << 0 << "1" << false;
}

void TestKeying::storedCodeCheck()
{
    QFETCH(int, item);
    QFETCH(QString, code);
    QFETCH(bool, valid);
    QCOMPARE(keying::isValidStoredCode(item, code), valid);
}

void TestKeying::columns()
{
    QCOMPARE(keying::columnOf(1).tableName, QString("Answer1"));
    QCOMPARE(keying::columnOf(100).tableName, QString("Answer1"));
    QCOMPARE(keying::columnOf(101).tableName, QString("Answer2"));
    QCOMPARE(keying::columnOf(200).tableName, QString("Answer2"));
    QCOMPARE(keying::columnOf(201).tableName, QString("Answer3"));
    QCOMPARE(keying::columnOf(243).column, QString("243"));
    QCOMPARE(keying::yesNoCode(true), QString("1"));
    QCOMPARE(keying::yesNoCode(false), QString("2"));
}

QTEST_GUILESS_MAIN(TestKeying)
#include "tst_keying.moc"
