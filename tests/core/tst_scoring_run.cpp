// The whole scoring run: from a subject's stored answers and sex to the
// stored raw scores, T-scores and validity report.
#include "TempDataFolder.h"

#include "base/Keying.h"
#include "scoring/ScoringRun.h"
#include "scoring/TScores.h"

#include <QSqlQuery>
#include <QtTest>

using namespace talvex;
using namespace talvex::scoring;

namespace {

const QString kVeryHigh = QStringLiteral("بسيار بالا");
const QString kUnansweredHead = QStringLiteral("شما به سوالات زير پاسخ نداده ايد ");
const QString kHonesty = QStringLiteral("- من سعي كرده ام به تمام عبارات با صداقت و درستي جواب بدهم؟ ");
const QString kW4 = QStringLiteral(" كاملاً قبول");
const QString kWNone = QStringLiteral(" بدون پاسخ");
const QString kNoSubject = QStringLiteral("فردي با اين مشخصات وجود ندارد");
// Sex is given as these exact words. The refusal rows show that a trailing space or another word
// is refused.
const QString Man = QStringLiteral("مرد");
const QString Woman = QStringLiteral("زن");

// Items 241 and above are left unset. keyResponse stores each item's code for the wanted response.
Answers sheetOf(int response)
{
    Answers a;
    for (int i = 1; i <= 240; ++i)
        a[i] = response < 0 ? QString() : keying::keyResponse(i, response);
    return a;
}

// Every item stored with the same code (not the same response).
Answers sameCode(const QString& code)
{
    // The same code means different responses on reverse-keyed items. With all "4", wholeSheets
    // expects 134 strongly agree and 106 strongly disagree.
    Answers a;
    for (int i = 1; i <= 240; ++i)
        a[i] = code;
    return a;
}

Norms seededNorms(test::TempDataFolder& tmp)
{
    // The norms are read from the temp folder's seeded norms database. The result is dereferenced
    // without a check, so the load must succeed there.
    return *Norms::load(*tmp.dbs().norms);
}

// Writes answers straight into the answer tables (also codes that the store
// would refuse).
void writeRaw(test::TempDataFolder& tmp, const QString& code, int item, const QString& value)
{
    // columnOf gives the table and column holding the item. The update goes around saveAnswers, so
    // codes it would refuse, such as "5" or "04", can be planted.
    const keying::Column c = keying::columnOf(item);
    QSqlQuery q(tmp.dbs().main->db());
    // Table and column names go through schema::quoted, while the value and subject code are bound
    // as parameters.
    QVERIFY(q.prepare(QStringLiteral("UPDATE %1 SET %2 = ? WHERE \"Code\" = ?")
                          .arg(schema::quoted(c.tableName), schema::quoted(c.column))));
    q.addBindValue(value);
    q.addBindValue(code);
    QVERIFY(q.exec());
}

void storeAll(test::TempDataFolder& tmp, const QString& code, const Answers& a)
{
    // Items 1..243 are all written, including validity items, so a blank or unset entry also
    // replaces what was stored before.
    std::map<int, QString> values;
    for (int i = 1; i <= 243; ++i)
        values[i] = a[i];
    QVERIFY(tmp.subjects().saveAnswers(code, values).has_value());
}

// The refusal's message, for failing checks; empty when the run scored.
QString messageOf(const RunOutcome& r)
{
    // An empty text means success, so QVERIFY2 shows the refusal text only when a run fails.
    return r ? QString() : r.error().message;
}

} // namespace

class TestScoringRun : public QObject {
    Q_OBJECT

private slots:
    // Items 5 and 17 are blank and item 241 is blank too. The message must list only 5 and 17, in
    // the exact spacing shown, and blankCount must be 2.
    void unansweredItemsMessage()
    {
        test::TempDataFolder tmp;
        Answers a = sameCode(QStringLiteral("3"));
        a[5].clear();
        a[17].clear();
        a[241].clear(); // validity items are never listed
        QStringList told;
        // The callback gathers every message, so the comparison also checks that exactly one was
        // sent.
        const RunOutcome r = computeScores(a, Man, seededNorms(tmp), [&told](const QString& m) { told << m; });
        QVERIFY(r);
        QCOMPARE(told, QStringList{kUnansweredHead + QStringLiteral("\r\n\r\n 5   17  ")});
        QCOMPARE(r->blankCount, QStringLiteral("2"));
    }

    void answeredSheetHasNoMessage()
    {
        test::TempDataFolder tmp;
        bool told = false;
        // A fully answered sheet must never call the callback.
        const RunOutcome r = computeScores(sameCode(QStringLiteral("1")), Woman, seededNorms(tmp), [&told](const QString&) { told = true; });
        QVERIFY(r);
        QVERIFY(!told);
        QCOMPARE(r->blankCount, QStringLiteral("0"));
    }

    // Raw facet scores sum the stored codes of a facet's 8 items. All "4" gives 32 per facet and
    // 192 per domain, and all "2" gives 16 and 96. The counts split by keying: all "0" mirrors all
    // "4" (134 against 106).
    void wholeSheets_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("facetRaw");
        QTest::addColumn<QString>("domainRaw");
        QTest::addColumn<QStringList>("counts"); // tkh t0 t1 t32 t3 t4
        QTest::newRow("blank") << "" << "0" << "0" << QStringList{"240", "0", "0", "0", "0", "0"};
        QTest::newRow("all 4") << "4" << "32" << "192" << QStringList{"0", "106", "0", "0", "0", "134"};
        QTest::newRow("all 2") << "2" << "16" << "96" << QStringList{"0", "0", "0", "240", "0", "0"};
        QTest::newRow("all 0") << "0" << "0" << "0" << QStringList{"0", "134", "0", "0", "0", "106"};
    }
    void wholeSheets()
    {
        QFETCH(QString, code);
        QFETCH(QString, facetRaw);
        QFETCH(QString, domainRaw);
        test::TempDataFolder tmp;
        const RunOutcome r = computeScores(sameCode(code), Man, seededNorms(tmp));
        QVERIFY2(r, qPrintable(messageOf(r)));
        for (int d = 0; d < 5; ++d) {
            QCOMPARE(r->box(d, RawBox), domainRaw);
            for (int k = 1; k <= 6; ++k)
                QCOMPARE(r->box(d, k), facetRaw);
        }
        const ScoreSheet& s = *r;
        QTEST((QStringList{s.blankCount, s.stronglyDisagreeCount, s.disagreeCount, s.neutralCount, s.agreeCount, s.stronglyAgreeCount}), "counts");
        // scored is set only by a run that completes.
        QVERIFY(s.scored);
    }

    // Items 1 and 211 both feed N1, so 4 + 3 = 7. With N2 at 2, domain N is 9. Unset items add
    // nothing, so domain E stays 0.
    void itemsSumIntoTheirFacets()
    {
        test::TempDataFolder tmp;
        Answers a;
        a[1] = QStringLiteral("4");   // N1
        a[211] = QStringLiteral("3"); // N1
        a[6] = QStringLiteral("2");   // N2
        a[29] = QStringLiteral("1");  // A6
        a[240] = QStringLiteral("3"); // C6
        const RunOutcome r = computeScores(a, Man, seededNorms(tmp));
        QVERIFY(r);
        QCOMPARE(r->box(DomN, 1), QStringLiteral("7"));
        QCOMPARE(r->box(DomN, 2), QStringLiteral("2"));
        QCOMPARE(r->box(DomN, RawBox), QStringLiteral("9"));
        QCOMPARE(r->box(DomA, 6), QStringLiteral("1"));
        QCOMPARE(r->box(DomC, 6), QStringLiteral("3"));
        QCOMPARE(r->box(DomE, RawBox), QStringLiteral("0"));
    }

    // All "4" puts every facet at raw 32 and every domain at 192, so each domain T is 80. Each
    // facet T must equal its correction's topT. f counts facets 0..29 in domain order, so E1 is f
    // 6.
    void tScoresOfAFullRun()
    {
        test::TempDataFolder tmp;
        const Norms norms = seededNorms(tmp);
        const RunOutcome r = computeScores(sameCode(QStringLiteral("4")), Woman, norms);
        QVERIFY(r);
        for (int d = 0; d < 5; ++d) {
            QCOMPARE(r->box(d, DomainTBox), QStringLiteral("80"));
            QCOMPARE(r->statusWord(d, DomainTBox), kVeryHigh);
            for (int k = 1; k <= 6; ++k) {
                const int f = d * 6 + k - 1;
                // Raw 32: the top T of the facet, through the norms or the correction.
                QCOMPARE(r->box(d, k + 6), QString::number(FacetTCorrections(Sex::Female)[f].topT));
            }
        }
        // Sex decides the table: man E1 at 32 keeps the norm T (76 in both).
        const RunOutcome m = computeScores(sameCode(QStringLiteral("4")), Man, norms);
        // Box 7 of DomE is E1's T. A man's E1 at 32 has no correction, so the norm value 76 shows.
        QCOMPARE(m->box(DomE, 7), QStringLiteral("76"));
        QCOMPARE(m->box(DomC, 9), QStringLiteral("72")); // man C3
    }

    // The first three rows fail on sex and the rest on one bad stored code. The item 243 row shows
    // that "3" is refused there even though "3" is valid on items 1..240.
    void refusals_data()
    {
        QTest::addColumn<QString>("jens");
        QTest::addColumn<int>("badItem"); // 0: none
        QTest::addColumn<QString>("badCode");
        QTest::addColumn<int>("status");
        QTest::newRow("empty sex") << "" << 0 << "" << int(RunStatus::UnknownSex);
        QTest::newRow("woman with a blank") << QStringLiteral("زن ") << 0 << "" << int(RunStatus::UnknownSex);
        QTest::newRow("other word") << "male" << 0 << "" << int(RunStatus::UnknownSex);
        QTest::newRow("code 5") << Man << 17 << "5" << int(RunStatus::InvalidAnswers);
        QTest::newRow("code 04") << Woman << 3 << "04" << int(RunStatus::InvalidAnswers);
        QTest::newRow("item 241 code 7") << Woman << 241 << "7" << int(RunStatus::InvalidAnswers);
        QTest::newRow("item 243 code 3") << Man << 243 << "3" << int(RunStatus::InvalidAnswers);
    }
    // Subject "5" has item 9 blank, so a run that got as far as the blank check would call the
    // callback. told staying false shows the refusal comes first.
    void refusals()
    {
        QFETCH(QString, jens);
        QFETCH(int, badItem);
        QFETCH(QString, badCode);
        QFETCH(int, status);
        test::TempDataFolder tmp;
        tmp.addSubject(QStringLiteral("5"), jens);
        Answers a = sameCode(QStringLiteral("3"));
        a[9].clear(); // an unanswered item: the refusal comes before its message
        storeAll(tmp, QStringLiteral("5"), a);
        // Overwrites one cell after storeAll, so the bad code is the only fault on the sheet.
        if (badItem)
            writeRaw(tmp, QStringLiteral("5"), badItem, badCode);

        bool told = false;
        const RunOutcome r = scoreSubject(tmp.subjects(), seededNorms(tmp), QStringLiteral("5"), [&told](const QString&) { told = true; });
        QVERIFY(!r);
        QCOMPARE(int(r.error().status), status);
        QVERIFY(!r.error().message.isEmpty());
        QVERIFY(!told);
        if (badItem) {
            // invalidItems must list exactly the planted item, and the message must name its
            // number.
            QCOMPARE(r.error().invalidItems, QList<int>{badItem});
            QVERIFY(r.error().message.contains(QString::number(badItem)));
        }
        // Nothing stored.
        const auto raw = tmp.storedRaw(QStringLiteral("5"));
        QVERIFY(raw);
        for (const QString& v : *raw)
            QCOMPARE(v, QString());
    }

    void normsIncompleteRefuses()
    {
        // Every facet at raw 16 (all "2") needs a norm row. With no rows, N1 = 16 has no T, and
        // the message names it.
        Norms partial; // no rows at all: raw 16 of most facets has no T
        const RunOutcome r = computeScores(sameCode(QStringLiteral("2")), Man, partial);
        QCOMPARE(r.error().status, RunStatus::NormsIncomplete);
        QVERIFY(r.error().message.contains(QStringLiteral("norms incomplete")));
        QVERIFY(r.error().message.contains(QStringLiteral("N1 = 16")));
        
        // Raw scores that every correction covers need no norm row: all
        // blank gives 0 everywhere, below every low edge.
        const RunOutcome low = computeScores(sheetOf(-1), Woman, partial);
        QVERIFY2(low, qPrintable(messageOf(low)));
        QCOMPARE(low->box(DomN, 7), QStringLiteral("20"));

        // A first matching row whose T is empty gives no T-score: the row
        // below it is not consulted and the run refuses.
        Norms emptyT;
        // Each row maps one T to a raw score for all 30 facets. Raw 16's row has an empty T. The
        // extra row with T "51" also matches 16, but it is checked only after the first match.
        std::array<QString, 30> cells;
        for (int raw = 0; raw <= 32; ++raw) {
            cells.fill(QString::number(raw));
            emptyT.addRow(Sex::Male, raw == 16 ? QString() : QStringLiteral("50"), cells);
        }
        cells.fill(QStringLiteral("16"));
        emptyT.addRow(Sex::Male, QStringLiteral("51"), cells);
        const RunOutcome holed = computeScores(sameCode(QStringLiteral("2")), Man, emptyT);
        QCOMPARE(holed.error().status, RunStatus::NormsIncomplete);
        QVERIFY(holed.error().message.contains(QStringLiteral("N1 = 16")));
                // All "1" gives raw 8 per facet, which is matched by a row with T "50", so this
                // run succeeds on the same norms.
                const RunOutcome whole = computeScores(sameCode(QStringLiteral("1")), Man, emptyT);
        QVERIFY2(whole, qPrintable(messageOf(whole)));
    }

    void noSubject()
    {
        test::TempDataFolder tmp;
        // Subject "99" was never added. The refusal text must equal kNoSubject exactly.
        const RunOutcome r = scoreSubject(tmp.subjects(), seededNorms(tmp), QStringLiteral("99"));
        QCOMPARE(r.error().status, RunStatus::NoSubject);
        QCOMPARE(r.error().message, kNoSubject);
    }

    void storesRawTAndReport()
    {
        test::TempDataFolder tmp;
        // A woman answering agree on every item, with 241 at "4" and 243 at "1", should produce a
        // full report and every T.
        tmp.addSubject(QStringLiteral("5"), Woman);
        Answers a = sheetOf(keying::Agree);
        a[241] = QStringLiteral("4");
        a[243] = QStringLiteral("1");
        storeAll(tmp, QStringLiteral("5"), a);
        const RunOutcome r = scoreSubject(tmp.subjects(), seededNorms(tmp), QStringLiteral("5"));
        QVERIFY2(r, qPrintable(messageOf(r)));
        QCOMPARE(r->particulars.sex, Woman);
        QCOMPARE(r->particulars.code, QStringLiteral("5"));
        // Stored raw values must equal the run's rawValues. storedT also hands back the stored
        // report through etebar, which must equal validityReport.
        QCOMPARE(*tmp.storedRaw(QStringLiteral("5")), r->rawValues());
        QString etebar;
        QCOMPARE(*tmp.storedT(QStringLiteral("5"), &etebar), r->tValues());
        QCOMPARE(etebar, r->validityReport);
        QVERIFY(etebar.startsWith(kHonesty + QStringLiteral("  ") + kW4 + QStringLiteral("\r\n")));
        // 240 agree answers in a row pass the 14 threshold, and the agree total is 240 + 0.
        QCOMPARE(r->agreeRunFlag, QStringLiteral("1")); // 240 agree answers in a row
        QCOMPARE(r->agreeTotal, QStringLiteral("240"));
        for (const QString& v : r->tValues())
            QVERIFY(!v.isEmpty());

        // Scoring again gives the same report, not a longer one.
        const RunOutcome again = scoreSubject(tmp.subjects(), seededNorms(tmp), QStringLiteral("5"));
        QCOMPARE(again->validityReport, etebar);
    }

    void unansweredItemsAreToldBeforeAnythingIsStored()
    {
        test::TempDataFolder tmp;
        tmp.addSubject(QStringLiteral("5"), Man);
        Answers a = sameCode(QStringLiteral("3"));
        a[12].clear();
        storeAll(tmp, QStringLiteral("5"), a);
        // The callback reads the stored raw values at the moment it is called. They must still be
        // empty, so the message comes before the results are written.
        std::optional<ScoreValues> rawWhenTold;
        const RunOutcome r = scoreSubject(tmp.subjects(), seededNorms(tmp), QStringLiteral("5"),
                                          [&](const QString&) { rawWhenTold = tmp.storedRaw(QStringLiteral("5")); });
        QVERIFY2(r, qPrintable(messageOf(r)));
        QVERIFY(rawWhenTold);
        for (const QString& v : *rawWhenTold)
            QCOMPARE(v, QString()); // told at its step, before the commit
        QCOMPARE(*tmp.storedRaw(QStringLiteral("5")), r->rawValues());
    }

    void missingScoreRowsAreCreated()
    {
        test::TempDataFolder tmp;
        tmp.addSubject(QStringLiteral("5"), Man);
        QSqlQuery q(tmp.dbs().main->db());
        // Every row of both tables is deleted. After the run, the raw values are found stored, so
        // the run adds the subject's rows when they are missing.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM \"Nomkham\"")));
        QVERIFY(q.exec(QStringLiteral("DELETE FROM \"NomreT\"")));
        const RunOutcome r = scoreSubject(tmp.subjects(), seededNorms(tmp), QStringLiteral("5"));
        QVERIFY2(r, qPrintable(messageOf(r)));
        QCOMPARE(*tmp.storedRaw(QStringLiteral("5")), r->rawValues());
    }

    void failedStoreChangesNothing()
    {
        test::TempDataFolder tmp;
        tmp.addSubject(QStringLiteral("5"), Man);
        // A first successful run with all "1" sets the stored values that the failed run must
        // leave alone.
        storeAll(tmp, QStringLiteral("5"), sameCode(QStringLiteral("1")));
        const Norms norms = seededNorms(tmp);
        const RunOutcome first = scoreSubject(tmp.subjects(), norms, QStringLiteral("5"));
        QVERIFY(first);
        QString etebarBefore;
        const ScoreValues tBefore = *tmp.storedT(QStringLiteral("5"), &etebarBefore);

        // The T-score row cannot be written; the raw scores of the same run
        // must not be written either.
        QSqlQuery q(tmp.dbs().main->db());
        // The trigger aborts any update of NomreT, so only the T-score write fails.
        QVERIFY(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON \"NomreT\" "
                                      "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")));
        // New answers (all "3") would give different raw values. An unchanged raw row therefore
        // shows that the raw write of the failed run was undone.
        storeAll(tmp, QStringLiteral("5"), sameCode(QStringLiteral("3")));
        const RunOutcome failed = scoreSubject(tmp.subjects(), norms, QStringLiteral("5"));
        QCOMPARE(failed.error().status, RunStatus::StoreFailed);
        // Said in Persian, naming the file; SQLite's English stays out.
        QVERIFY2(failed.error().message.contains(schema::MainDb), qPrintable(failed.error().message));
        QVERIFY(!failed.error().message.contains(QStringLiteral("disk says no")));
                // Raw values, T values and the report must all still be those of the first run.
                QCOMPARE(*tmp.storedRaw(QStringLiteral("5")), first->rawValues());
        QString etebarAfter;
        QCOMPARE(*tmp.storedT(QStringLiteral("5"), &etebarAfter), tBefore);
        QCOMPARE(etebarAfter, etebarBefore);
    }
};

// Runs every private slot with a core application, without a GUI.
QTEST_GUILESS_MAIN(TestScoringRun)
#include "tst_scoring_run.moc"
