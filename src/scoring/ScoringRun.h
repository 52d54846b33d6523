#pragma once
#include "base/SubjectStore.h"
#include "scoring/Norms.h"
#include "scoring/ScoreSheet.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace talvex::scoring {

// Why a scoring run did not produce stored scores.
enum class RunStatus {
    UnknownSex,      // the sex text is neither "زن" nor "مرد"
    InvalidAnswers,  // stored answers outside the valid codes
    NormsIncomplete, // a facet raw score has no norm row and no correction
    NoSubject,       // scoreSubject: no registered subject with the code
    ReadFailed,      // scoreSubject: the subject's rows could not be read
    StoreFailed,     // scoreSubject: the scores could not be stored
};

struct RunRefusal {
    RunStatus status = RunStatus::NoSubject;
    // What to tell the operator.
    QString message;
    // The items of InvalidAnswers, ascending.
    QList<int> invalidItems;
    // The particulars the run read (empty for NoSubject and ReadFailed), so
    // the window can keep them for correcting.
    Subject particulars;
};

// A scored sheet, or why the run refused.
using RunOutcome = Expected<ScoreSheet, RunRefusal>;

// Told the unanswered-items message at the step where the blanks are known,
// before the T-scores are looked up and anything is stored; not called when
// every item 1..240 is answered.
using UnansweredNotice = std::function<void(const QString& message)>;

// The text listing the unanswered items: for each one a blank, the number and
// two blanks; empty when none.
QString unansweredList(const Answers& answers);
// The message shown for them (empty when the list is).
QString unansweredMessage(const QString& list);

// One whole scoring run for stored answers and a sex text, in the fixed
// order: blank and neutral counts, raw sums, facet T-scores with the
// corrections and domain bands, response counts, status words, validity
// report. Refuses an unknown sex text, invalid stored codes and incomplete
// norms before anything is reported as scored.
RunOutcome computeScores(const Answers& answers, const QString& sex, const Norms& norms,
                         const UnansweredNotice& onUnanswered = {});

// Loads the subject, runs computeScores on its stored answers and sex, and
// stores raw scores, T-scores and the validity report in one transaction.
// Nothing is stored unless the run scored.
RunOutcome scoreSubject(SubjectStore& store, const Norms& norms, const QString& code,
                        const UnansweredNotice& onUnanswered = {});

} // namespace talvex::scoring
