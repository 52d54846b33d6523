#pragma once
#include "base/SubjectStore.h"

#include <QString>
#include <array>

namespace talvex::scoring {
struct ScoreSheet;
}

namespace talvex::results {

// The 35 scales in chart order: N E O A C, then N1..N6, E1..E6, O1..O6,
// A1..A6, C1..C6 (the stored column order).
constexpr int ScaleCount = 35;
using ScaleTexts = std::array<QString, ScaleCount>;

// One scored subject as the scoring window held it when its chart button was
// pressed. The chart windows, their printed pages and their Word documents
// all read this value and never a window's boxes, so what they show always
// belongs to one subject, whatever the scoring window selects afterwards.
struct ChartSnapshot {
    Subject particulars;          // code, names, age, education, sex, marital status, group, date
    ScaleTexts raw;               // raw scores, chart order
    ScaleTexts t;                 // T-scores, chart order
    ScaleTexts status;            // status words of the 35 T-scores, chart order
    QString validityReport;       // lines ended by CR LF
    QString codeTerm;             // the user's word for the subject code (may be empty)

    bool operator==(const ChartSnapshot&) const = default;

    static ChartSnapshot fromScoreSheet(const scoring::ScoreSheet& sheet, const QString& codeTerm);

    // The five domain T-scores N, E, O, A, C as text (the style window's
    // value labels).
    std::array<QString, 5> domainT() const;
};

// How the values inside a line of text stand. Plain: as typed, nothing
// added. Isolated: each value (the term, the code and the particulars)
// between U+2068 and U+2069, invisible marks that set it apart for the
// bidirectional algorithm, so that a Latin value keeps its quotes and
// brackets where they were typed in a right-to-left line, whatever reads the
// line (a word processor lays the line out itself).
enum class Values { Plain, Isolated };

// One value as the given kind of line holds it; an empty value, and one of
// right-to-left letters alone, stays as it is.
QString valueText(const QString& value, Values values);

// The identity line: term and ":", the code, then the six labelled
// particulars joined by " -  ". The Word export puts it at the head of its
// text, with its values isolated.
QString IdentityLine(const ChartSnapshot& s, Values values = Values::Plain);

// The chart index (0..34) of domain d (0..4) and facet f (1..6; 0 for the
// domain itself).
constexpr int scaleIndex(int domain, int facet) { return facet == 0 ? domain : 5 + domain * 6 + facet - 1; }

} // namespace talvex::results
