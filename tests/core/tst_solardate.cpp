/*
 * Checks that SolarDate writes a QDate as a solar calendar date in text styles 0 to 4, and that
 * toSolar splits the same date into year, month and day. Fixed rows pin known days at year turns,
 * at leap days and at the step from 31-day to 30-day months, from 1900 to 2100. A day-by-day walk
 * over that span then checks that dates never skip, repeat or break the month lengths.
 */
#include "base/SolarDate.h"

#include <QtTest>

using namespace talvex;

class TestSolarDate : public QObject {
    Q_OBJECT
private slots:
    void styles_data();
    void styles();
    void fixedDays_data();
    void fixedDays();
    void everyDayIsContinuous();
};

void TestSolarDate::styles_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "1399/04/05";
    QTest::newRow("1") << 1 << "5 تير 1399";
    QTest::newRow("2") << 2 << "پنجشنبه 1399/4/5";
    QTest::newRow("3") << 3 << "پنجشنبه 5 تير 1399";
    QTest::newRow("4") << 4 << "1399.4.5";
    // Both values past the ends of the range, 5 and -1, give empty text instead of falling back to
    // some other style.
    QTest::newRow("5 is empty") << 5 << "";
    QTest::newRow("negative is empty") << -1 << "";
}

// 25 June 2020, a Thursday, in every style.
void TestSolarDate::styles()
{
    QFETCH(int, style);
    QFETCH(QString, text);
    QCOMPARE(SolarDate(QDate(2020, 6, 25), style), text);
}

void TestSolarDate::fixedDays_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("style0");
    QTest::newRow("base day") << QDate(1953, 3, 21) << "1332/01/01";
    QTest::newRow("1399 new year") << QDate(2020, 3, 20) << "1399/01/01";
    QTest::newRow("1398 last day") << QDate(2020, 3, 19) << "1398/12/29";
    // 1399 ends on a 30th day, so 1400 begins on 21 March, while 1399 began on 20 March.
    QTest::newRow("1399 leap day") << QDate(2021, 3, 20) << "1399/12/30";
    QTest::newRow("1400 new year") << QDate(2021, 3, 21) << "1400/01/01";
    QTest::newRow("1403 new year") << QDate(2024, 3, 20) << "1403/01/01";
    QTest::newRow("1403 leap day") << QDate(2025, 3, 20) << "1403/12/30";
    QTest::newRow("1404 last day") << QDate(2026, 3, 20) << "1404/12/29";
    QTest::newRow("2000-01-01") << QDate(2000, 1, 1) << "1378/10/11";
    QTest::newRow("31 Shahrivar") << QDate(2020, 9, 21) << "1399/06/31";
    // The sixth month is the last with 31 days: 21 September 2020 is its 31st, and the next day
    // opens month seven.
    QTest::newRow("1 Mehr") << QDate(2020, 9, 22) << "1399/07/01";
    QTest::newRow("1438 new year") << QDate(2059, 3, 21) << "1438/01/01";
    QTest::newRow("1900") << QDate(1900, 3, 21) << "1279/01/01";
    QTest::newRow("2100") << QDate(2100, 3, 21) << "1479/01/01";
}

void TestSolarDate::fixedDays()
{
    QFETCH(QDate, date);
    QFETCH(QString, style0);
    QCOMPARE(SolarDate(date, 0), style0);
    // The one-argument form must give the same text as style 0.
    QCOMPARE(SolarDate(date), style0);
}

// From 1900 to 2100 each day follows the one before: the day, or the month, or
// the year moves by exactly one, months have 29..31 days, and the first six
// months have 31.
void TestSolarDate::everyDayIsContinuous()
{
    // Seeded with the day before the loop's first date, so every day in the loop has a predecessor
    // to compare with.
    SolarYmd prev = toSolar(QDate(1900, 1, 1));
    QCOMPARE(SolarDate(QDate(1953, 3, 21), 3), QString("شنبه 1 فروردين 1332"));
    for (QDate d = QDate(1900, 1, 2); d <= QDate(2100, 12, 31); d = d.addDays(1)) {
        const SolarYmd s = toSolar(d);
        // Only three steps pass. For example, 1399/06/31 to 1399/07/01 takes the second branch and
        // passes because month 6 ends on 31; a seventh month reaching day 31 would pass the first
        // branch but fail at the step into month eight.
        if (s.day == prev.day + 1 && s.month == prev.month && s.year == prev.year)
            ; // next day
        else if (s.day == 1 && s.month == prev.month + 1 && s.year == prev.year)
            QVERIFY2(prev.month <= 6 ? prev.day == 31 : prev.day == 30, qPrintable(d.toString()));
        else if (s.day == 1 && s.month == 1 && s.year == prev.year + 1)
            QVERIFY2(prev.month == 12 && (prev.day == 29 || prev.day == 30), qPrintable(d.toString()));
        else
            QFAIL(qPrintable(QStringLiteral("break at %1").arg(d.toString(Qt::ISODate))));
        prev = s;
    }
}

QTEST_GUILESS_MAIN(TestSolarDate)
#include "tst_solardate.moc"
