// Text as a Persian user types it: digits of the Persian keyboard and of
// Arabic text read as 0..9, and a name found whichever yeh and kaf it was
// typed with, on a real main database.
#include "base/LookupQueries.h"
#include "base/TextRules.h"
#include "support/TempDataFolder.h"

#include <QSqlQuery>
#include <QtTest>

using namespace talvex;
using talvex::test::must;
using talvex::test::TempDataFolder;

namespace {
// The names of the table below, letter by letter: Arabic yeh ي, alef maksura
// ى, Persian yeh ی, Arabic kaf ك, Persian kaf ک.
const QString kArabicKarimi = QStringLiteral("كريمي");
const QString kPersianKarimi = QStringLiteral("کریمی");
const QString kMaksuraKarimi = QStringLiteral("کریمى");
const QString kArabicAli = QStringLiteral("علي");
const QString kPersianAli = QStringLiteral("علی");
} // namespace

class TestPersianText : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataFolder> tmp;

    void add(const QString& code, const QString& fname, const QString& lname)
    {
        Subject s;
        s.code = code;
        s.firstName = fname;
        s.lastName = lname;
        s.group = QStringLiteral("A");
        QVERIFY(tmp->subjects().registerSubject(s).has_value());
    }

    QStringList codes(LookupColumn column, const QString& value)
    {
        const LookupQueries lookup(*tmp->dbs().main);
        QStringList out;
        for (const SubjectListRow& r : lookup.page(column, value, 0, 100))
            out << r.code;
        return out;
    }

    QStringList listed(LookupColumn column)
    {
        DistinctValuesModel model(*tmp->dbs().main, column);
        // Every fetch adds names until the list ends: a view asks again only
        // when rows came.
        while (model.canFetchMore({})) {
            const int before = model.rowCount();
            model.fetchMore({});
            if (model.rowCount() == before && model.canFetchMore({}))
                qFatal("a fetch added nothing before the end of the list");
        }
        QStringList out;
        for (int r = 0; r < model.rowCount(); ++r)
            out << model.data(model.index(r)).toString();
        return out;
    }

private slots:
    void init()
    {
        tmp = std::make_unique<TempDataFolder>();
        QVERIFY2(tmp->ok(), qPrintable(tmp->error()));
    }
    void cleanup() { tmp.reset(); }

    void latinDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("latin");
        QTest::newRow("Latin") << "0123456789" << "0123456789";
        QTest::newRow("Persian") << QStringLiteral("۰۱۲۳۴۵۶۷۸۹") << "0123456789";
        QTest::newRow("Arabic-Indic") << QStringLiteral("٠١٢٣٤٥٦٧٨٩") << "0123456789";
        QTest::newRow("mixed") << QStringLiteral("1۰٥") << "105";
        // Only digits change: letters, blanks and the look-alike Persian
        // letters stay as they were typed.
        QTest::newRow("with text") << QStringLiteral(" کد ۱۲ الف") << QStringLiteral(" کد 12 الف");
        QTest::newRow("empty") << QString() << QString();
        // The neighbours of the two ranges are not digits.
        QTest::newRow("edges") << QStringLiteral("\u06EF\u06FA\u065F\u066A") << QStringLiteral("\u06EF\u06FA\u065F\u066A");
    }
    void latinDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, latin);
        QCOMPARE(talvex::latinDigits(typed), latin);
    }

    // A number or code as typed or pasted: white space and the invisible
    // marks a Persian chat or document carries around it go (a no-break
    // space, direction marks, joiners too), what is inside stays; for a
    // code, blanks or marks alone stay as typed, something typed that no
    // subject has.
    void typedNumbersAndCodes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("code");
        QTest::newRow("Latin") << "101" << "101" << "101";
        QTest::newRow("Persian, blanks") << QStringLiteral(" ۱۰۱ ") << "101" << "101";
        QTest::newRow("Arabic-Indic, tab, no-break space") << QStringLiteral("\t١٠١\u00A0") << "101" << "101";
        QTest::newRow("blank inside") << QStringLiteral(" ۱ ۲ ") << "1 2" << "1 2";
        QTest::newRow("right-to-left marks around") << QStringLiteral("\u200F۱۲\u200F") << "12" << "12";
        QTest::newRow("left-to-right mark and a blank") << QStringLiteral(" \u200E101\u200E ") << "101" << "101";
        QTest::newRow("Arabic letter mark") << QStringLiteral("\u061C١٠١") << "101" << "101";
        QTest::newRow("joiners") << QStringLiteral("\u200C۱۰۱\u200D") << "101" << "101";
        QTest::newRow("embedding and isolate") << QStringLiteral("\u202B\u2067۱۰۱\u2069\u202C") << "101" << "101";
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFF101") << "101" << "101";
        // Inside, a mark is no blank to drop: "1\u200F01" is no code 101.
        QTest::newRow("mark inside") << QStringLiteral("\u200F۱\u200F۰۱\u200F") << QStringLiteral("1\u200F01")
                                     << QStringLiteral("1\u200F01");
        QTest::newRow("marks alone") << QStringLiteral("\u200F\u200F") << "" << QStringLiteral("\u200F\u200F");
        QTest::newRow("blanks alone") << "  " << "" << "  ";
        QTest::newRow("empty") << QString() << QString() << QString();
    }
    void typedNumbersAndCodes()
    {
        QFETCH(QString, typed);
        QFETCH(QString, number);
        QFETCH(QString, code);
        QCOMPARE(talvex::typedNumber(typed), number);
        QCOMPARE(talvex::typedCode(typed), code);
    }

    // A date as typed or pasted into a date box: what typedNumber drops
    // around it goes, the separators a Persian or Arabic keyboard types
    // become "/"; what is left is a date only when it is digits and "/".
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("onlyDate");
        QTest::newRow("as the panel writes it") << "1404/09/26" << "1404/09/26" << true;
        QTest::newRow("blanks") << " 1404/09/26 " << "1404/09/26" << true;
        QTest::newRow("no-break space") << QStringLiteral("1404/09/26\u00A0") << "1404/09/26" << true;
        QTest::newRow("right-to-left marks") << QStringLiteral("\u200F1404/09/26\u200F") << "1404/09/26" << true;
        QTest::newRow("Persian digits, Persian separator") << QStringLiteral("۱۴۰۴٫۰۹٫۲۶") << "1404/09/26" << true;
        QTest::newRow("Latin digits, Persian separator") << QStringLiteral("1404٫09٫26") << "1404/09/26" << true;
        QTest::newRow("Arabic-Indic, date separator") << QStringLiteral("١٤٠٤؍٠٩؍٢٦") << "1404/09/26" << true;
        QTest::newRow("empty") << QString() << QString() << true;
        QTest::newRow("blank inside") << "1404/ 09/26" << "1404/ 09/26" << false;
        QTest::newRow("mark inside") << QStringLiteral("1404/\u200F09/26") << QStringLiteral("1404/\u200F09/26") << false;
        QTest::newRow("hyphens") << "1404-09-26" << "1404-09-26" << false;
        QTest::newRow("words") << QStringLiteral("ديروز") << QStringLiteral("ديروز") << false;
    }
    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QString, date);
        QFETCH(bool, onlyDate);
        QCOMPARE(talvex::typedDate(typed), date);
        QCOMPARE(talvex::holdsOnlyDate(talvex::typedDate(typed)), onlyDate);
    }

    void nameKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("yeh and kaf") << kArabicKarimi << kPersianKarimi << true;
        QTest::newRow("alef maksura") << kMaksuraKarimi << kPersianKarimi << true;
        QTest::newRow("first name") << kArabicAli << kPersianAli << true;
        QTest::newRow("other letters differ") << QStringLiteral("کریم") << QStringLiteral("کريمه") << false;
        QTest::newRow("zero-width non-joiner kept") << QStringLiteral("می‌کند") << QStringLiteral("میکند") << false;
    }
    void nameKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(nameKey(a) == nameKey(b), same);
    }

    // Each spelling in the register is found by each spelling typed, and
    // the register keeps every name as it was typed.
    void nameFoundByEverySpelling_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("Arabic yeh and kaf") << kArabicKarimi;
        QTest::newRow("Persian yeh and kaf") << kPersianKarimi;
        QTest::newRow("alef maksura") << kMaksuraKarimi;
        QTest::newRow("mixed") << QStringLiteral("کريمی");
    }
    void nameFoundByEverySpelling()
    {
        QFETCH(QString, typed);
        add("1", kArabicAli, kArabicKarimi);
        add("2", kPersianAli, kPersianKarimi);
        add("3", QStringLiteral("رضا"), QStringLiteral("كريم"));
        const LookupQueries lookup(*tmp->dbs().main);
        QCOMPARE(lookup.count(LookupColumn::LName, typed), 2);
        QCOMPARE(codes(LookupColumn::LName, typed), (QStringList{"1", "2"}));
        QCOMPARE(codes(LookupColumn::FName, nameKey(typed) == nameKey(kArabicKarimi) ? kArabicAli : kPersianAli),
                 (QStringList{"1", "2"}));
        QCOMPARE(tmp->storedSubject("1")->lastName, kArabicKarimi);
        QCOMPARE(tmp->storedSubject("2")->lastName, kPersianKarimi);
    }

    // A list shows names that differ only in these letters as one entry, in
    // the spelling it read first; it reads on past whole pages of names
    // already listed under another spelling.
    void listShowsOneEntryPerName()
    {
        add("1", kArabicAli, kArabicKarimi);
        add("2", kPersianAli, kPersianKarimi);
        add("3", QStringLiteral("رضا"), kMaksuraKarimi);
        QCOMPARE(listed(LookupColumn::FName), (QStringList{QStringLiteral("رضا"), kArabicAli}));
        QCOMPARE(listed(LookupColumn::LName), QStringList{kArabicKarimi});

        // Over two pages of Arabic spellings, the same names in Persian (in
        // the list's order, after them) and one more name after those: the
        // Persian ones add nothing.
        QSqlDatabase db = tmp->dbs().main->db();
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO \"IDE\" (\"Code\", \"FName\") VALUES (?, ?)")));
        const int n = 2 * DistinctValuesModel::PageSize + 50;
        for (int i = 0; i < n; ++i)
            for (const QString& yeh : {QStringLiteral("ي"), QStringLiteral("ی")}) {
                q.addBindValue(QStringLiteral("x%1%2").arg(i).arg(yeh));
                q.addBindValue(QStringLiteral("%1%2").arg(yeh).arg(i, 4, 10, QLatin1Char('0')));
                QVERIFY(q.exec());
            }
        const QString yehBarree = QStringLiteral("ے");
        q.addBindValue(QStringLiteral("z"));
        q.addBindValue(yehBarree);
        QVERIFY(q.exec());
        QVERIFY(db.commit());
        const QStringList names = listed(LookupColumn::FName);
        QCOMPARE(names.size(), 2 + n + 1);
        QCOMPARE(names.last(), yehBarree);
        QSet<QString> keys;
        for (const QString& name : names)
            keys.insert(nameKey(name));
        QCOMPARE(keys.size(), names.size());
    }

    // A name with more such letters than a list of spellings would hold is
    // still found either way.
    void longNameFoundEitherWay()
    {
        const QString arabic = QStringLiteral("يييييييك كيكي");
        const QString persian = QStringLiteral("ییییییيک کیکی");
        add("1", QStringLiteral("الف"), arabic);
        const LookupQueries lookup(*tmp->dbs().main);
        QCOMPARE(lookup.count(LookupColumn::LName, persian), 1);
        QCOMPARE(codes(LookupColumn::LName, persian), QStringList{"1"});
        QCOMPARE(lookup.count(LookupColumn::LName, QStringLiteral("يييييييك كيك")), 0);
    }

    // A quote in a name is a letter like any other, on both roads.
    void quotesStayLetters()
    {
        add("1", QStringLiteral("O'Brien"), QStringLiteral("ي' OR '1'='1"));
        add("2", QStringLiteral("يييييييي'"), QStringLiteral("y"));
        const LookupQueries lookup(*tmp->dbs().main);
        QCOMPARE(lookup.count(LookupColumn::FName, QStringLiteral("O'Brien")), 1);
        QCOMPARE(lookup.count(LookupColumn::LName, QStringLiteral("ی' OR '1'='1")), 1);
        QCOMPARE(lookup.count(LookupColumn::LName, QStringLiteral("' OR '1'='1")), 0);
        QCOMPARE(lookup.count(LookupColumn::FName, QStringLiteral("یییییییی'")), 1);
        QCOMPARE(lookup.count(LookupColumn::FName, QStringLiteral("' OR 1=1 OR 'یییییییی")), 0);
    }
};

QTEST_GUILESS_MAIN(TestPersianText)
#include "tst_persian_text.moc"
