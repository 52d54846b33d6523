#pragma once
#include "scoring/ScoreSheet.h"

namespace talvex::scoring {

// Run detection over items 1..240. Each counter follows the length of the
// current run of one response (read back through the item's keying) and
// raises its flag when a run reaches its limit: strongly disagree 6, agree
// 14, strongly agree 9. The first resets all three counters and flags; run
// them in this order.
void CountStronglyDisagreeRun(ScoreSheet& sheet);
void CountAgreeRun(ScoreSheet& sheet);
void CountStronglyAgreeRun(ScoreSheet& sheet);

constexpr int StronglyDisagreeRunLimit = 6;
constexpr int AgreeRunLimit = 14;
constexpr int StronglyAgreeRunLimit = 9;

} // namespace talvex::scoring
