#pragma once
#include "base/SubjectStore.h"

#include <QString>
#include <array>

namespace talvex::scoring {

// The five domains in the order the score sheet, the tables and the reports
// use them.
enum Domain { DomN = 0, DomE = 1, DomO = 2, DomA = 3, DomC = 4 };
constexpr int DomainCount = 5;
constexpr int FacetCount = 30;

// Indexes of a domain's fourteen score boxes.
constexpr int RawBox = 0;        // domain raw score
constexpr int FirstFacetRaw = 1; // 1..6 facet raw scores
constexpr int FirstFacetT = 7;   // 7..12 facet T-scores
constexpr int DomainTBox = 13;   // domain T-score
constexpr int BoxCount = 14;

// "N", "E", "O", "A", "C".
QString domainLetter(int domain);
// "N1".."C6" for domain 0..4 and facet 1..6.
QString facetName(int domain, int facet);

// Everything one scoring run computes and the scoring window shows: the
// score boxes, status words, answers, counts, run counters and flags and the
// validity report. Every value is text, as shown and stored.
struct ScoreSheet {
    // boxes[d][i]: 0 domain raw, 1..6 facet raw, 7..12 facet T, 13 domain T.
    std::array<std::array<QString, BoxCount>, DomainCount> boxes;
    // status[d][i - 7]: the status word of T box i (7..13); never stored.
    std::array<std::array<QString, 7>, DomainCount> status;

    // Stored answer codes, index 1..243 (items 1..240, then the validity
    // items: 241 honesty, 243 answers in the right place).
    Answers answers;

    // Answer counts (decimal texts), boxes tkh, t0, t1, t32, t3, t4.
    QString blankCount, stronglyDisagreeCount, disagreeCount, neutralCount, agreeCount, stronglyAgreeCount;

    // Run counters (boxes txtkrad, txtghab, txtkghab) and their flags, "1" or
    // empty (txtkrad1, txtghab1, txtkghab1).
    QString stronglyDisagreeRun, agreeRun, stronglyAgreeRun;
    QString stronglyDisagreeRunFlag, agreeRunFlag, stronglyAgreeRunFlag;

    // Agree plus strongly-agree count, written by the validity report (txtkvgh).
    QString agreeTotal;
    // The validity report (etebar), lines ended by CR LF.
    QString validityReport;

    // The subject's particulars (the sex decides the norm table).
    Subject particulars;

    // The scored flag: set once a run has summed the raw scores.
    bool scored = false;

    QString& box(int domain, int index) { return boxes[domain][index]; }
    const QString& box(int domain, int index) const { return boxes[domain][index]; }
    QString& statusWord(int domain, int index) { return status[domain][index - FirstFacetT]; }
    const QString& statusWord(int domain, int index) const { return status[domain][index - FirstFacetT]; }

    // Item 241 (honesty, sedaghat) and item 243 (answers in the right place).
    const QString& honestyAnswer() const { return answers[241]; }
    const QString& placementAnswer() const { return answers[243]; }

    // The 35 raw scores and the 35 T-scores in the stored column order
    // (N E O A C N1..C6).
    ScoreValues rawValues() const;
    ScoreValues tValues() const;
};

} // namespace talvex::scoring
