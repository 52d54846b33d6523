#pragma once
#include "base/SubjectStore.h"
#include "results/ChartSnapshot.h"

#include <QString>

namespace talvex::results {

// The texts that follow the picture in each chart window's Word document.
// Lines end in CR LF; each text ends with one. The subjects' values in them
// are isolated (Values::Isolated) where they hold anything but right-to-left
// letters, so that the document shows them as typed (the document keeps the
// isolates of values without right-to-left letters only: buildWordDocument).

// The profile window's narrative: the identity line, the validity report,
// the five domains with their status words, then per domain its heading and
// its six facets with theirs. Labels and separators never depend on the
// values: an empty status word leaves its label before the separator.
QString ProfileNarrative(const ChartSnapshot& snapshot);

// The style charts window's text: the identity line alone (no line break),
// whichever page is shown.
QString StylePageText(const ChartSnapshot& snapshot);

// The couple window's text: the heading, then each panel's line of seven
// captioned particulars (the code's caption is the term and ":"). A panel
// without a subject gives its captions with nothing after them.
QString CoupleText(const Subject& first, const Subject& second, const QString& codeTerm);

} // namespace talvex::results
