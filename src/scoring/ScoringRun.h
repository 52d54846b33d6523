#pragma once
#include "base/SubjectStore.h"
#include "scoring/Norms.h"
#include "scoring/ScoreSheet.h"

#include <QString>
#include <QStringList>

namespace talvex::scoring {

// Why a scoring run did not produce stored scores.
enum class RunStatus {
    Scored,          // computed (and, for scoreSubject, stored)
    UnknownSex,      // the sex text is neither "زن" nor "مرد"
    InvalidAnswers,  // stored answers outside the valid codes
    NormsIncomplete, // a facet raw score has no norm row and no correction
    NoSubject,       // scoreSubject: no registered subject with the code
    StoreFailed,     // scoreSubject: the scores could not be stored
};

struct RunResult {
    RunStatus status = RunStatus::Scored;
    // For every status but Scored: what to tell the operator.
    QString message;
    // The computed sheet (Scored, and StoreFailed where it was computed but
    // not stored). On refusal it holds what the run had read.
    ScoreSheet sheet;
    // The unanswered-items message ("" when every item 1..240 is answered).
    QString unansweredMessage;
    // The items of InvalidAnswers, ascending.
    QList<int> invalidItems;

    bool scored() const { return status == RunStatus::Scored; }
};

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
RunResult computeScores(const Answers& answers, const QString& jens, const Norms& norms);

// Loads the subject, runs computeScores on its stored answers and sex, and
// stores raw scores, T-scores and the validity report in one transaction.
// Nothing is stored unless the run scored.
RunResult scoreSubject(SubjectStore& store, const Norms& norms, const QString& code);

} // namespace talvex::scoring
