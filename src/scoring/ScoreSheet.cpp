/*
 * Gives domain letters and facet names, and flattens a sheet's boxes into the 35-value stored
 * order.
 */
#include "scoring/ScoreSheet.h"

namespace talvex::scoring {

QString domainLetter(int domain)
{
    static const char* letters[DomainCount] = {"N", "E", "O", "A", "C"};
    // domain must be 0..4; it is not range-checked.
    return QString::fromLatin1(letters[domain]);
}

QString facetName(int domain, int facet)
{
    // The facet number is appended unchanged: domain 1 with facet 3 gives "E3".
    return domainLetter(domain) + QString::number(facet);
}

// Stored order: the five domains, then the thirty facets domain by domain.
ScoreValues ScoreSheet::rawValues() const
{
    ScoreValues v;
    for (int d = 0; d < DomainCount; ++d) {
        v[d] = boxes[d][RawBox];
        // Facet k of domain d lands at 5 + d*6 + k - 1; for example A (3) facet 2 goes to index
        // 24.
        for (int k = 1; k <= 6; ++k)
            v[DomainCount + d * 6 + k - 1] = boxes[d][k];
    }
    return v;
}

ScoreValues ScoreSheet::tValues() const
{
    ScoreValues v;
    for (int d = 0; d < DomainCount; ++d) {
        v[d] = boxes[d][DomainTBox];
        // k + 6 picks the facet T boxes 7..12 in the same slots rawValues uses for raw scores.
        for (int k = 1; k <= 6; ++k)
            v[DomainCount + d * 6 + k - 1] = boxes[d][k + 6];
    }
    return v;
}

} // namespace talvex::scoring
