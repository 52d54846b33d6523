#pragma once
#include "scoring/ScoreSheet.h"

namespace talvex::scoring {

// Writes the validity report into sheet.validityReport, built from empty: the honesty
// line (item 241), the placement line (item 243), the blank-answers line (more
// than 41 blanks), the agree-count line (more than 150 or fewer than 50 agree
// and strongly-agree answers, also written to txtkvgh), then runs the three
// run counters and adds a line for each raised flag. Every line ends in CR LF.
void BuildValidityReport(ScoreSheet& sheet);

} // namespace talvex::scoring
