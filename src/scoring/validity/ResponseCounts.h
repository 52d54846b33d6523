#pragma once
#include "scoring/ScoreSheet.h"

namespace talvex::scoring {

// Adds each answer of items 1..240, read back through its keying, to t0
// (strongly disagree), t1 (disagree), t3 (agree) or t4 (strongly agree);
// neutral, blank and any other text count nowhere. The counts are added to
// what the fields hold, so the run sets them to "0" first. The first call
// counts every item but the direct-keyed 232, 233, 235, 237, 239 and 240,
// which the second counts.
void CountResponsesByOption(ScoreSheet& sheet);
void CountResponsesByOptionTail(ScoreSheet& sheet);

} // namespace talvex::scoring
