// The scoring procedures on a score sheet: run flags, response counts, facet
// corrections, domain bands, status words and the validity report.
#include "base/Keying.h"
#include "scoring/ScoreSheet.h"
#include "scoring/TScores.h"
#include "scoring/runs/RunFlags.h"
#include "scoring/validity/ResponseCounts.h"
#include "scoring/validity/ValidityReport.h"

#include <QtTest>

using namespace talvex;
using namespace talvex::scoring;

namespace {

// Fixed texts the operator sees, copied from the program's own wording.
const QString kVeryLow = QStringLiteral("بسيار پايين");
// Each band word below is the exact text the expected status words are compared against, so even a
// change of spacing fails statusWords.
const QString kLow = QStringLiteral("پايين");
const QString kAverage = QStringLiteral("متوسط");
const QString kHigh = QStringLiteral("بالا");
const QString kVeryHigh = QStringLiteral("بسيار بالا");
const QString kUnansweredHead = QStringLiteral("شما به سوالات زير پاسخ نداده ايد ");
const QString kHonesty = QStringLiteral("- من سعي كرده ام به تمام عبارات با صداقت و درستي جواب بدهم؟ ");
const QString kPlacement = QStringLiteral("- آيا پاسخ خود را در محل صحيح ثبت كرده ايد؟ ");
// The five answer words stand for item 241's codes 4 down to 0, and kWNone stands for a blank item
// 241. Each starts with a space and is joined to the honesty question by h() in
// validityReport_data.
const QString kW4 = QStringLiteral(" كاملاً قبول");
const QString kW3 = QStringLiteral(" قبول");
const QString kW2 = QStringLiteral(" خنثي");
const QString kW1 = QStringLiteral(" رد");
const QString kW0 = QStringLiteral(" كاملاً رد");
const QString kWNone = QStringLiteral(" بدون پاسخ");
// kNoLine and kYesLine are whole report lines, ending in CRLF, that are expected for item 243
// codes 2 and 1. The extra spaces inside them are part of the compared text.
const QString kNoLine = QStringLiteral("- آيا پاسخ خود را در محل صحيح ثبت كرده ايد؟    خير - آزمون نا معتبر است\r\n");
const QString kYesLine = QStringLiteral("- آيا پاسخ خود را در محل صحيح ثبت كرده ايد؟   بلي - آزمون معتبر است\r\n");
// The blank count is written between kBlankHead and kBlankTail. For 42 blanks the expected line is
// kBlankHead + "42" + kBlankTail.
const QString kBlankHead = QStringLiteral("- تعداد عبارتهاي بدون پاسخ  ");
const QString kBlankTail = QStringLiteral("   مي باشد و به همين دليل آزمون نا معتبر است\r\n");
// The agree total (agree plus strongly agree) is written after kAgreeHead. It is followed by
// kManyTail for a total of 151 and by kFewTail for 49 or for empty counts.
const QString kAgreeHead = QStringLiteral("- تعداد عبارتهاي قبول و كاملاً قبول  ");
const QString kManyTail = QStringLiteral("   مي باشد و چون بيشتر از 150 است به دليل تمايل به پاسخ مثبت دادن به عبارتها تفسير بايد با احتياط صورت گيرد\r\n");
const QString kFewTail = QStringLiteral("   مي باشد و چون کمتر از 50 تا است به دليل تمايل به نه گفتن به عبارتها تفسير بايد با احتياط صورت گيرد\r\n");
// There is one fixed line per run flag. The expected report appends them in the order strongly
// disagree, agree, strongly agree.
const QString kRun0 = QStringLiteral(" - تعداد پاسخ پي در پي به گزينه كاملا رد بيشتر از 6 عبارت مي باشد \r\n");
const QString kRun3 = QStringLiteral(" - تعداد پاسخ پي در پي به گزينه قبول بيشتر از 14 عبارت مي باشد \r\n");
const QString kRun4 = QStringLiteral(" - تعداد پاسخ پي در پي به گزينه كاملاً قبول بيشتر از 9 عبارت مي باشد \r\n");
const QString kNoSubject = QStringLiteral("فردي با اين مشخصات وجود ندارد");

// An answer sheet where every item 1..240 carries `response` (-1: blank).
Answers sheetOf(int response)
{
    // Only items 1..240 are filled, so validity items 241 and above are left as the Answers
    // default. keyResponse turns the wanted response into each item's stored code, so a
    // reverse-keyed item stores a different code for the same response.
    Answers a;
    for (int i = 1; i <= 240; ++i)
        a[i] = response < 0 ? QString() : keying::keyResponse(i, response);
    return a;
}

// Neutral everywhere, with `response` on items first..first+length-1 (items
// above 240 are the validity item 241 and beyond).
Answers runOf(int response, int first, int length)
{
    // A neutral background never adds to any run, so the planted stretch is the only run on the
    // sheet.
    Answers a = sheetOf(keying::Neutral);
    // The stretch may reach past 240. For example, first 236 and length 6 writes items 236..241,
    // but item 241 is not part of the run count, so only 5 of them count.
    for (int i = first; i < first + length; ++i)
        a[i] = keying::keyResponse(i, response);
    return a;
}

// Each detector writes its own flag and counter, so calling all three lets any test read every
// flag, whichever response it planted.
void runAllThree(ScoreSheet& s)
{
    CountStronglyDisagreeRun(s);
    CountAgreeRun(s);
    CountStronglyAgreeRun(s);
}

} // namespace

class TestScoring : public QObject {
    Q_OBJECT

private slots:
    // Thresholds are 6 in a row for strongly disagree, 14 for agree and 9 for strongly agree. Each
    // row one below a threshold expects no flag, and a flag is the text "1" or empty.
    void runFlags_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("krad1");
        QTest::addColumn<QString>("ghab1");
        QTest::addColumn<QString>("kghab1");
        QTest::addColumn<QString>("endCounter"); // counter of `response` after item 240
        // Items 1..5 make a run of 5, one short of 6, so there is no flag. Items 1..6 reach 6 and
        // set the strongly disagree flag.
        QTest::newRow("strongly disagree 5") << 0 << 1 << 5 << "" << "" << "" << "0";
        QTest::newRow("strongly disagree 6") << 0 << 1 << 6 << "1" << "" << "" << "0";
        QTest::newRow("agree 13") << 3 << 100 << 13 << "" << "" << "" << "0";
        QTest::newRow("agree 14") << 3 << 100 << 14 << "" << "1" << "" << "0";
        // A run longer than the threshold (20 against 14) still gives the same single flag "1".
        QTest::newRow("agree 20") << 3 << 100 << 20 << "" << "1" << "" << "0";
        QTest::newRow("strongly agree 8") << 4 << 50 << 8 << "" << "" << "" << "0";
        QTest::newRow("strongly agree 9") << 4 << 50 << 9 << "" << "" << "1" << "0";
        // Items 232..240 form a run that ends at the last item with no item after it, and it still
        // flags with 9. The counter stays at 9 because nothing reset it.
        QTest::newRow("strongly agree 232-240") << 4 << 232 << 9 << "" << "" << "1" << "9";
        QTest::newRow("strongly agree 233-240") << 4 << 233 << 8 << "" << "" << "" << "8";
        // Items 236..241 are planted, but only 236..240 count, so the counter ends at 5 and there
        // is no flag. The next row shifts the run one item earlier, to 235..240, reaching 6 and
        // flagging.
        QTest::newRow("strongly disagree 236-241") << 0 << 236 << 6 << "" << "" << "" << "5";
        QTest::newRow("strongly disagree 235-240") << 0 << 235 << 6 << "1" << "" << "" << "6";
    }
    void runFlags()
    {
        QFETCH(int, response);
        QFETCH(int, first);
        QFETCH(int, length);
        ScoreSheet s;
        // The sheet replaces the whole answer map, so no answer survives from an earlier row.
        s.answers = runOf(response, first, length);
        runAllThree(s);
        QTEST(s.stronglyDisagreeRunFlag, "krad1");
        QTEST(s.agreeRunFlag, "ghab1");
        QTEST(s.stronglyAgreeRunFlag, "kghab1");
        // Only the counter of the planted response is checked, since the other counters depend on
        // the neutral background.
        const QString& counter = response == 0 ? s.stronglyDisagreeRun : response == 3 ? s.agreeRun : s.stronglyAgreeRun;
        QTEST(counter, "endCounter");
    }

    // Each breaker is text other than the run's stored code: a blank, the neutral code, or a code
    // with a leading space. The last row expects codes to be matched exactly, not trimmed.
    void runBrokenByBlankOrOtherText_data()
    {
        QTest::addColumn<QString>("breaker");
        QTest::newRow("blank") << "";
        QTest::newRow("neutral") << "2";
        QTest::newRow("code with a blank") << " 4";
    }
    void runBrokenByBlankOrOtherText()
    {
        QFETCH(QString, breaker);
        ScoreSheet s;
        s.answers = runOf(keying::StronglyDisagree, 1, 11);
        // Replacing item 6 in an 11-item run leaves 5 + breaker + 5. Neither half reaches 6, so
        // the flag must stay empty.
        s.answers[6] = breaker; // 5 + break + 5
        runAllThree(s);
        QCOMPARE(s.stronglyDisagreeRunFlag, QString());
    }

    // Scores two sheets on the same ScoreSheet. The detectors must reset flag and counter on each
    // call, or the "1" from the first sheet would remain.
    void flagsStartEmptyEachRun()
    {
        ScoreSheet s;
        s.answers = runOf(keying::StronglyDisagree, 1, 6);
        runAllThree(s);
        QCOMPARE(s.stronglyDisagreeRunFlag, QStringLiteral("1"));
        s.answers = sheetOf(keying::Neutral);
        runAllThree(s);
        QCOMPARE(s.stronglyDisagreeRunFlag, QString());
        QCOMPARE(s.stronglyDisagreeRun, QStringLiteral("0"));
    }

    // Each row expects 240 in exactly one counter, except neutral, which has no counter among
    // these four, and blank. Both of those rows expect all zero.
    void countsOfAllSameSheets_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<QStringList>("counts"); // t0 t1 t3 t4
        QTest::newRow("blank") << -1 << QStringList{"0", "0", "0", "0"};
        QTest::newRow("strongly disagree") << 0 << QStringList{"240", "0", "0", "0"};
        QTest::newRow("disagree") << 1 << QStringList{"0", "240", "0", "0"};
        QTest::newRow("neutral") << 2 << QStringList{"0", "0", "0", "0"};
        QTest::newRow("agree") << 3 << QStringList{"0", "0", "240", "0"};
        QTest::newRow("strongly agree") << 4 << QStringList{"0", "0", "0", "240"};
    }
    void countsOfAllSameSheets()
    {
        QFETCH(int, response);
        ScoreSheet s;
        s.answers = sheetOf(response);
        // Validity items 241 and 243 carry countable codes here. The blank row expects all zeros,
        // which shows they are never counted.
        s.answers[241] = QStringLiteral("4");
        s.answers[243] = QStringLiteral("1");
        // Both procedures add to these fields, so they start at "0". tailItemsCountedBySecondCall
        // shows that the second call continues from the first call's totals.
        s.stronglyDisagreeCount = s.disagreeCount = s.agreeCount = s.stronglyAgreeCount = QStringLiteral("0");
        CountResponsesByOption(s);
        CountResponsesByOptionTail(s);
        QTEST((QStringList{s.stronglyDisagreeCount, s.disagreeCount, s.agreeCount, s.stronglyAgreeCount}), "counts");
    }

    // On an all strongly agree sheet, the first procedure alone reaches 234 and the second adds
    // the last 6, giving 240.
    void tailItemsCountedBySecondCall()
    {
        ScoreSheet s;
        s.answers = sheetOf(keying::StronglyAgree);
        s.stronglyDisagreeCount = s.disagreeCount = s.agreeCount = s.stronglyAgreeCount = QStringLiteral("0");
        CountResponsesByOption(s);
        QCOMPARE(s.stronglyAgreeCount, QStringLiteral("234"));
        CountResponsesByOptionTail(s);
        QCOMPARE(s.stronglyAgreeCount, QStringLiteral("240"));
        // Item 1 is reverse-keyed: stored "4" is strongly disagree.
        ScoreSheet one;
        // Item 2 stored "0" also counts as strongly disagree, giving 2. Item 3's "04" counts as
        // nothing, so codes are matched as exact text. The counters here start empty, not "0", and
        // still reach "2".
        one.answers[1] = QStringLiteral("4");
        one.answers[2] = QStringLiteral("0");
        one.answers[3] = QStringLiteral("04");
        CountResponsesByOption(one);
        CountResponsesByOptionTail(one);
        QCOMPARE(one.stronglyDisagreeCount, QStringLiteral("2"));
        QCOMPARE(one.stronglyAgreeCount, QStringLiteral("0"));
    }

    // A t of 0 means no correction applies at that raw score, so the looked-up norm T must be left
    // alone. The other rows show which raw scores the correction tables replace.
    void facetCorrections_data()
    {
        QTest::addColumn<int>("sex");
        QTest::addColumn<QString>("facet");
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("t"); // 0: the norms decide
        // Sex travels as int through the data table and is cast back in facetCorrections.
        const int M = int(Sex::Male), F = int(Sex::Female);
        // For man N1, raw 1 becomes T 20 and raw 31 or more becomes 80. Raw 2 and raw 30, inside
        // that range, keep the norm value.
        QTest::newRow("man N1 1") << M << "N1" << 1 << 20;
        QTest::newRow("man N1 2") << M << "N1" << 2 << 0;
        QTest::newRow("man N1 30") << M << "N1" << 30 << 0;
        QTest::newRow("man N1 31") << M << "N1" << 31 << 80;
        QTest::newRow("man N1 32") << M << "N1" << 32 << 80;
        // Man N2 corrections hit single raw scores: 5, 11 and 22 are corrected, while 6 in between
        // is not.
        QTest::newRow("man N2 5") << M << "N2" << 5 << 30;
        QTest::newRow("man N2 6") << M << "N2" << 6 << 0;
        QTest::newRow("man N2 11") << M << "N2" << 11 << 40;
        QTest::newRow("man N2 22") << M << "N2" << 22 << 60;
        // For man C3, raw 9 and 10 share T 23. Raw 11 is uncorrected for a man, but the last woman
        // row expects woman C3 raw 11 to give 20, so sex picks the table.
        QTest::newRow("man C3 8") << M << "C3" << 8 << 20;
        QTest::newRow("man C3 9") << M << "C3" << 9 << 23;
        QTest::newRow("man C3 10") << M << "C3" << 10 << 23;
        QTest::newRow("man C3 11") << M << "C3" << 11 << 0;
        QTest::newRow("man C3 32") << M << "C3" << 32 << 72;
        QTest::newRow("man N6 29") << M << "N6" << 29 << 76;
        QTest::newRow("man N6 30") << M << "N6" << 30 << 0;
        QTest::newRow("man N6 31") << M << "N6" << 31 << 80;
        QTest::newRow("man O5 32") << M << "O5" << 32 << 80;
        QTest::newRow("man E1 32") << M << "E1" << 32 << 0;
        QTest::newRow("man N4 12") << M << "N4" << 12 << 0;
        // Woman rows check that the female table has its own edges: C1 is corrected at 7 but not
        // at 8.
        QTest::newRow("woman C1 7") << F << "C1" << 7 << 20;
        QTest::newRow("woman C1 8") << F << "C1" << 8 << 0;
        QTest::newRow("woman N2 14") << F << "N2" << 14 << 49;
        QTest::newRow("woman N2 21") << F << "N2" << 21 << 60;
        QTest::newRow("woman N2 27") << F << "N2" << 27 << 70;
        QTest::newRow("woman E6 32") << F << "E6" << 32 << 78;
        QTest::newRow("woman N1 3") << F << "N1" << 3 << 23;
        QTest::newRow("woman C3 11") << F << "C3" << 11 << 20;
    }
    void facetCorrections()
    {
        QFETCH(int, sex);
        QFETCH(QString, facet);
        QFETCH(int, raw);
        QFETCH(int, t);
        // The domain letter's position in "NEOAC" gives the domain index. "C3" gives d 4 and k 3,
        // and "E1" gives d 1 and k 1.
        const int d = QStringLiteral("NEOAC").indexOf(facet[0]);
        const int k = facet.mid(1).toInt();
        // Through the procedure: a looked-up text stays where nothing applies.
        ScoreSheet s;
        // Every facet gets raw 16 in boxes 1..6 and a marker T in boxes 7..12. This shows whether
        // the procedure overwrote a T or left the looked-up one.
        for (int dd = 0; dd < 5; ++dd)
            for (int kk = 1; kk <= 6; ++kk) {
                s.box(dd, kk) = QStringLiteral("16");
                s.box(dd, kk + 6) = QStringLiteral("looked-up");
            }
        // Only the tested facet gets the row's raw score, and its T box k + 6 is the one compared.
        s.box(d, k) = QString::number(raw);
        // The male and female procedures are separate. The sex column decides which correction
        // table is applied.
        Sex(sex) == Sex::Male ? CompleteMaleTScores(s) : CompleteFemaleTScores(s);
        QCOMPARE(s.box(d, k + 6), t ? QString::number(t) : QStringLiteral("looked-up"));
    }

    void domainBands_data()
    {
        QTest::addColumn<int>("sex");
        QTest::addColumn<int>("domain");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("t");
        const int M = int(Sex::Male), F = int(Sex::Female);
        // For man N, raw 34 gives T 20, raw 35..38 give 22, and raw 39 and 40 give 24. Raw 163 up
        // to the top, 192, all give 80.
        QTest::newRow("man N 34") << M << int(DomN) << 34 << "20";
        QTest::newRow("man N 35") << M << int(DomN) << 35 << "22";
        QTest::newRow("man N 38") << M << int(DomN) << 38 << "22";
        QTest::newRow("man N 39") << M << int(DomN) << 39 << "24";
        QTest::newRow("man N 51") << M << int(DomN) << 51 << "28";
        QTest::newRow("man N 162") << M << int(DomN) << 162 << "78";
        QTest::newRow("man N 163") << M << int(DomN) << 163 << "80";
        QTest::newRow("man N 192") << M << int(DomN) << 192 << "80";
        QTest::newRow("man N 40") << M << int(DomN) << 40 << "24";
        // Adjacent raw scores, such as 73 and 74 or 99 and 100, can share one T.
        QTest::newRow("man C 73") << M << int(DomC) << 73 << "29";
        QTest::newRow("man C 74") << M << int(DomC) << 74 << "29";
        QTest::newRow("man C 99") << M << int(DomC) << 99 << "41";
        QTest::newRow("man C 100") << M << int(DomC) << 100 << "41";
        QTest::newRow("man C 117") << M << int(DomC) << 117 << "49";
        QTest::newRow("man C 118") << M << int(DomC) << 118 << "49";
        QTest::newRow("woman N 40") << F << int(DomN) << 40 << "20";
        QTest::newRow("woman N 95") << F << int(DomN) << 95 << "49";
        QTest::newRow("woman N 99") << F << int(DomN) << 99 << "49";
        QTest::newRow("woman C 159") << F << int(DomC) << 159 << "69";
        QTest::newRow("woman A 52") << F << int(DomA) << 52 << "22";
        QTest::newRow("woman A 79") << F << int(DomA) << 79 << "22";
        QTest::newRow("woman A 80") << F << int(DomA) << 80 << "24";
        QTest::newRow("woman E 117") << F << int(DomE) << 117 << "54";
        QTest::newRow("woman E 126") << F << int(DomE) << 126 << "60";
        QTest::newRow("woman O 79") << F << int(DomO) << 79 << "28";
        QTest::newRow("woman O 80") << F << int(DomO) << 80 << "30";
        QTest::newRow("woman O 143") << F << int(DomO) << 143 << "74";
        // The two stretches without a band of their own.
        QTest::newRow("woman O 139") << F << int(DomO) << 139 << "70";
        QTest::newRow("woman O 140") << F << int(DomO) << 140 << "72";
        QTest::newRow("woman O 141") << F << int(DomO) << 141 << "72";
        QTest::newRow("woman A 156") << F << int(DomA) << 156 << "76";
        QTest::newRow("woman A 157") << F << int(DomA) << 157 << "78";
        QTest::newRow("woman A 159") << F << int(DomA) << 159 << "78";
        QTest::newRow("woman A 160") << F << int(DomA) << 160 << "80";
    }
    // Every domain's raw box is first set to "0", so each domain has a raw score. Only the tested
    // domain's DomainTBox is compared.
    void domainBands()
    {
        QFETCH(int, sex);
        QFETCH(int, domain);
        QFETCH(int, raw);
        ScoreSheet s;
        for (int d = 0; d < 5; ++d)
            s.box(d, RawBox) = QStringLiteral("0");
        s.box(domain, RawBox) = QString::number(raw);
        Sex(sex) == Sex::Male ? CompleteMaleTScores(s) : CompleteFemaleTScores(s);
        QTEST(s.box(domain, DomainTBox), "t");
    }

    // domainT returns an optional. For every sex, domain and raw score 0..192 it must give a value
    // that never falls as raw rises, from 20 at raw 0 to 80 at raw 192. 192 is 6 facets times the
    // top facet raw of 32.
    void everyDomainRawScoreHasABand()
    {
        for (Sex sex : {Sex::Male, Sex::Female})
            for (int d = 0; d < 5; ++d) {
                // last starts at 0, below the lowest T of 20, so the first comparison always
                // passes.
                int last = 0;
                for (int r = 0; r <= 192; ++r) {
                    const auto t = domainT(sex, d, r);
                    QVERIFY2(t, qPrintable(QStringLiteral("domain %1 raw %2").arg(d).arg(r)));
                    QVERIFY(*t >= last);
                    last = *t;
                }
                QCOMPARE(*domainT(sex, d, 0), 20);
                QCOMPARE(*domainT(sex, d, 192), 80);
            }
    }

    // Upper edges are inclusive: 35 and below is very low, then up to 45 low, up to 55 average, up
    // to 65 high, and above 65 very high. Fractions such as 35.5 or 65.2 move into the next word.
    // Empty text is expected to give very low.
    void statusWords_data()
    {
        QTest::addColumn<QString>("t");
        QTest::addColumn<QString>("word");
        QTest::newRow("empty") << "" << kVeryLow;
        QTest::newRow("20") << "20" << kVeryLow;
        QTest::newRow("34") << "34" << kVeryLow;
        QTest::newRow("35") << "35" << kVeryLow;
        QTest::newRow("35.5") << "35.5" << kLow;
        QTest::newRow("36") << "36" << kLow;
        QTest::newRow("45") << "45" << kLow;
        QTest::newRow("45.5") << "45.5" << kAverage;
        QTest::newRow("46") << "46" << kAverage;
        QTest::newRow("55") << "55" << kAverage;
        QTest::newRow("55.5") << "55.5" << kHigh;
        QTest::newRow("56") << "56" << kHigh;
        QTest::newRow("65") << "65" << kHigh;
        QTest::newRow("65.2") << "65.2" << kVeryHigh;
        QTest::newRow("66") << "66" << kVeryHigh;
        QTest::newRow("80") << "80" << kVeryHigh;
    }
    void statusWords()
    {
        QFETCH(QString, t);
        QFETCH(QString, word);
        ScoreSheet s;
        // Every facet T and domain T box from FirstFacetT through DomainTBox gets the same T. Each
        // word starts as "stale", so any box the procedure skips fails the comparison.
        for (int d = 0; d < 5; ++d)
            for (int i = FirstFacetT; i <= DomainTBox; ++i) {
                s.box(d, i) = t;
                s.statusWord(d, i) = QStringLiteral("stale");
            }
        ClassifyTScores(s);
        for (int d = 0; d < 5; ++d)
            for (int i = FirstFacetT; i <= DomainTBox; ++i)
                QCOMPARE(s.statusWord(d, i), word);
    }

    // Expected line order is: honesty word (item 241), placement (item 243), blank count, agree
    // total, then run lines. A line appears only when its case applies, as in the every-line row.
    void validityReport_data()
    {
        QTest::addColumn<QString>("a241");
        QTest::addColumn<QString>("a243");
        QTest::addColumn<QString>("tkh");
        QTest::addColumn<QString>("t3");
        QTest::addColumn<QString>("t4");
        QTest::addColumn<int>("run"); // -1 none, 0/3/4 a run of that response, 9: all three
        QTest::addColumn<QString>("report");
        const QString crlf = QStringLiteral("\r\n");
        // Builds the honesty line: question, two spaces, the answer word with its own leading
        // space, and CRLF.
        auto h = [&](const QString& w) { return kHonesty + QStringLiteral("  ") + w + crlf; };
        QTest::newRow("241 blank") << "" << "" << "0" << "50" << "50" << -1 << h(kWNone);
        QTest::newRow("241 0") << "0" << "" << "0" << "50" << "50" << -1 << h(kW0);
        QTest::newRow("241 1") << "1" << "" << "0" << "50" << "50" << -1 << h(kW1);
        QTest::newRow("241 2") << "2" << "" << "0" << "50" << "50" << -1 << h(kW2);
        QTest::newRow("241 3") << "3" << "" << "0" << "50" << "50" << -1 << h(kW3);
        QTest::newRow("241 4") << "4" << "" << "0" << "50" << "50" << -1 << h(kW4);
        // For a code outside 0..4, the expected honesty line is reduced to a bare CRLF.
        QTest::newRow("241 other value") << "7" << "" << "0" << "50" << "50" << -1 << crlf;
        // Item 243 code 1 adds the yes line and code 2 the no line. A blank item 243 adds neither.
        QTest::newRow("243 yes") << "4" << "1" << "0" << "50" << "50" << -1 << h(kW4) + kYesLine;
        QTest::newRow("243 no") << "4" << "2" << "0" << "50" << "50" << -1 << h(kW4) + kNoLine;
        // 41 blanks add no line and 42 do, so the blank line starts above 41.
        QTest::newRow("41 blanks") << "4" << "" << "41" << "50" << "50" << -1 << h(kW4);
        QTest::newRow("42 blanks") << "4" << "" << "42" << "50" << "50" << -1
                                   << h(kW4) + kBlankHead + QStringLiteral("42") + kBlankTail;
        // The agree total is t3 + t4: 20 + 29 = 49 gives the few line, 25 + 25 = 50 and 100 + 50 =
        // 150 give none, and 100 + 51 = 151 gives the many line.
        QTest::newRow("agree 49") << "4" << "" << "0" << "20" << "29" << -1
                                  << h(kW4) + kAgreeHead + QStringLiteral("49") + kFewTail;
        QTest::newRow("agree 50") << "4" << "" << "0" << "25" << "25" << -1 << h(kW4);
        QTest::newRow("agree 150") << "4" << "" << "0" << "100" << "50" << -1 << h(kW4);
        QTest::newRow("agree 151") << "4" << "" << "0" << "100" << "51" << -1
                                   << h(kW4) + kAgreeHead + QStringLiteral("151") + kManyTail;
        // Empty counts are expected to total 0, which is below 50, so the few line is written with
        // "0".
        QTest::newRow("agree counts empty") << "4" << "" << "0" << "" << "" << -1
                                            << h(kW4) + kAgreeHead + QStringLiteral("0") + kFewTail;
        QTest::newRow("run strongly disagree") << "4" << "" << "0" << "50" << "50" << 0 << h(kW4) + kRun0;
        QTest::newRow("run agree") << "4" << "" << "0" << "50" << "50" << 3 << h(kW4) + kRun3;
        QTest::newRow("run strongly agree") << "4" << "" << "0" << "50" << "50" << 4 << h(kW4) + kRun4;
        QTest::newRow("all runs") << "4" << "" << "0" << "50" << "50" << 9 << h(kW4) + kRun0 + kRun3 + kRun4;
        QTest::newRow("every line") << "" << "2" << "42" << "100" << "51" << 9
                                    << h(kWNone) + kNoLine + kBlankHead + QStringLiteral("42") + kBlankTail
                                           + kAgreeHead + QStringLiteral("151") + kManyTail + kRun0 + kRun3 + kRun4;
    }
    void validityReport()
    {
        QFETCH(QString, a241);
        QFETCH(QString, a243);
        QFETCH(int, run);
        ScoreSheet s;
        // Runs are planted at exactly their thresholds: items 1..6 (6 strongly disagree), 20..33
        // (14 agree) and 50..58 (9 strongly agree). Neutral items separate them.
        s.answers = sheetOf(keying::Neutral);
        if (run == 0 || run == 9)
            for (int i = 1; i <= 6; ++i)
                s.answers[i] = keying::keyResponse(i, keying::StronglyDisagree);
        if (run == 3 || run == 9)
            for (int i = 20; i < 34; ++i)
                s.answers[i] = keying::keyResponse(i, keying::Agree);
        if (run == 4 || run == 9)
            for (int i = 50; i < 59; ++i)
                s.answers[i] = keying::keyResponse(i, keying::StronglyAgree);
        s.answers[241] = a241;
        s.answers[243] = a243;
        QFETCH(QString, tkh);
        QFETCH(QString, t3);
        QFETCH(QString, t4);
        s.blankCount = tkh;
        s.agreeCount = t3;
        s.stronglyAgreeCount = t4;
        s.validityReport = QStringLiteral("old report\r\n"); // never carried over
        // No run detector is called first, yet run lines are expected, so the report must take the
        // runs from the answers itself.
        BuildValidityReport(s);
        QTEST(s.validityReport, "report");
        // agreeTotal is the text sum of the two counts. For example, "20" and "29" give "49", and
        // empty counts read as 0.
        QCOMPARE(s.agreeTotal, QString::number(t3.toInt() + t4.toInt()));
        const QString first = s.validityReport;
        // Calling it again on the same sheet must give the same report, so the report is rebuilt
        // from scratch, not appended.
        BuildValidityReport(s);
        QCOMPARE(s.validityReport, first); // a second run rebuilds, never doubles
    }
};

// Runs every private slot with a core application, without a GUI.
QTEST_GUILESS_MAIN(TestScoring)
#include "tst_scoring.moc"
