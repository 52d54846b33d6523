#include "scoring/ScoringRun.h"

namespace talvex::scoring {

QString unansweredList(const Answers&) { return {}; }
QString unansweredMessage(const QString&) { return {}; }
RunResult computeScores(const Answers&, const QString&, const Norms&) { return {}; }
RunResult scoreSubject(SubjectStore&, const Norms&, const QString&) { return {}; }

} // namespace talvex::scoring
