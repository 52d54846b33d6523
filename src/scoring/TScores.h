#pragma once
#include "scoring/Norms.h"
#include "scoring/ScoreSheet.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace talvex::scoring {

// One fixed raw score (or a range of two, both ends included) with its T.
struct SingleRaw {
    int from;
    int to;
    int t;
};

// The fixed T-scores of one facet for one sex.
struct FacetCorrection {
    int low;                       // raw below this gives T 20
    std::vector<SingleRaw> singles;
    int high;                      // raw above this gives topT
    int topT;
};

// facet 0..29 in the order N1..N6, E1..E6, ..., C1..C6.
const std::array<FacetCorrection, 30>& FacetTCorrections(Sex sex);
// The fixed T-score of a facet raw score, or nothing where the norms decide.
std::optional<int> facetCorrection(Sex sex, int facet, double raw);

struct Band {
    int lo;
    int hi;
    int t;
};
// One domain's bands: below `below` gives 20, above `above` gives 80, the
// bands in between their own T.
struct DomainBands {
    int below;
    int above;
    std::vector<Band> bands;
};
const std::array<DomainBands, 5>& DomainTBands(Sex sex);
// The domain T-score of a raw score (nothing only for a raw score that falls
// between whole-number bands).
std::optional<int> domainT(Sex sex, int domain, double raw);

// The status word of a T-score: up to 35, up to 45, up to 55, up to 65, above.
QString TScoreStatusBands(double t);

// Facet T-scores of the subject's sex from the norms, then the corrections
// and the domain bands of that sex. Does nothing for a sex text other than
// exactly "زن" or "مرد". Returns the facets ("N1 = 17") whose raw score has
// neither a norm row with a T nor a correction; their T boxes are left empty.
QStringList LookupFacetTScores(ScoreSheet& sheet, const Norms& norms);
// The corrections and then the domain bands of one sex.
void CompleteMaleTScores(ScoreSheet& sheet);
void CompleteFemaleTScores(ScoreSheet& sheet);
// The status words of the 35 T boxes.
void ClassifyTScores(ScoreSheet& sheet);

} // namespace talvex::scoring
