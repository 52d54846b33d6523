/*
 * Tests the questionnaire's keying rules. A hand-written set of direct-keyed items is checked
 * against the program's own table. Every response from 0 to 4 on items 1..241 is keyed to a stored
 * digit and read back. Fixed rows pin single codes, the check of stored codes includes the yes/no
 * items 242 and 243, and item numbers are mapped to answer tables and columns.
 */
#include "base/Keying.h"

#include <QtTest>
#include <set>

using namespace talvex;

namespace {
// The direct-keyed items, written out here from the questionnaire's key,
// apart from the program's own table: the 134 among 1..240, then item 241.
const std::set<int> kDirectKeyed{
    2, 3, 5, 6, 9, 12, 13, 15, 16, 19, 22, 23, 25, 26, 29, 31, 34, 37, 38, 40,
    41, 44, 47, 48, 50, 51, 54, 57, 58, 60, 62, 63, 65, 66, 69, 72, 73, 75, 76, 79,
    82, 83, 85, 86, 89, 91, 94, 97, 98, 100, 101, 104, 107, 108, 110, 111, 114, 117, 118, 120,
    122, 123, 125, 126, 129, 131, 132, 133, 135, 136, 139, 142, 143, 145, 146, 149, 151, 152, 154, 157,
    158, 160, 161, 164, 165, 167, 168, 170, 171, 172, 174, 177, 178, 179, 180, 182, 184, 185, 186, 188,
    191, 192, 193, 194, 195, 196, 197, 200, 201, 202, 203, 204, 209, 210, 211, 212, 214, 215, 216, 217,
    218, 221, 223, 224, 225, 226, 227, 230, 232, 233, 235, 237, 239, 240, 241,
};
} // namespace

class TestKeying : public QObject {
    Q_OBJECT
private slots:
    void keyingTableMatchesTheKey();
    void roundTripEveryItem();
    void fixedCases_data();
    void fixedCases();
    void storedCodeCheck_data();
    void storedCodeCheck();
    void columns();
};

// Item by item, the program's table says what the key says: 1..240 and 241.
void TestKeying::keyingTableMatchesTheKey()
{
    // Comparing as sets ignores order and repeats, so the ascending order of the table is checked
    // on its own below.
    QCOMPARE(std::set<int>(keying::DirectKeyedItems.begin(), keying::DirectKeyedItems.end()), kDirectKeyed);
    // Each item must agree with the set both ways; the failure message names the item.
    for (int item = 1; item <= 241; ++item)
        QVERIFY2(keying::isDirectKeyed(item) == (kDirectKeyed.count(item) == 1), qPrintable(QString::number(item)));
    QVERIFY(std::is_sorted(keying::DirectKeyedItems.begin(), keying::DirectKeyedItems.end()));
}

// Every response on every item 1..241 keys to one digit and reads back to itself.
void TestKeying::roundTripEveryItem()
{
    for (int item = 1; item <= 241; ++item) {
        // A direct-keyed item stores the response itself, and a reverse-keyed one stores 4 - r.
        // For example, response 4 on reverse-keyed item 1 stores "0" and reads back as 4.
        for (int r = 0; r <= 4; ++r) {
            const QString code = keying::keyResponse(item, r);
            QCOMPARE(code.size(), 1);
            QVERIFY(keying::isValidStoredCode(item, code));
            QCOMPARE(keying::readBack(item, code), std::optional<int>(r));
            QCOMPARE(code.toInt(), keying::isDirectKeyed(item) ? r : 4 - r);
        }
        // An empty stored code reads back as no answer, not as a response.
        QCOMPARE(keying::readBack(item, QString()), std::nullopt);
    }
}

void TestKeying::fixedCases_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("response");
    QTest::addColumn<QString>("code");
    // Neutral (2) keys to "2" on any item, since 4 - 2 = 2.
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
    // Empty means unanswered and is valid on items 1..243. Items 242 and 243 take only "1" or "2",
    // while items 0 and 244 are refused whatever the code. Only a single Latin digit in range
    // passes, so a blank, "00" or a Persian digit fails.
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
    // The boundaries of each table: items 1..100 go to Answer1, 101..200 to Answer2, and 201
    // onwards to Answer3. The column is the item number as text.
    QCOMPARE(keying::columnOf(1).tableName, QString("Answer1"));
    QCOMPARE(keying::columnOf(100).tableName, QString("Answer1"));
    QCOMPARE(keying::columnOf(101).tableName, QString("Answer2"));
    QCOMPARE(keying::columnOf(200).tableName, QString("Answer2"));
    QCOMPARE(keying::columnOf(201).tableName, QString("Answer3"));
    QCOMPARE(keying::columnOf(243).column, QString("243"));
    // Yes is stored as "1" and no as "2", the same codes accepted above for items 242 and 243.
    QCOMPARE(keying::yesNoCode(true), QString("1"));
    QCOMPARE(keying::yesNoCode(false), QString("2"));
}

QTEST_GUILESS_MAIN(TestKeying)
#include "tst_keying.moc"
