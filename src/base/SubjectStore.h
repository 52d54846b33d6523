#pragma once
#include "base/Database.h"
#include "base/Result.h"

#include <QString>
#include <array>
#include <map>
#include <optional>

namespace talvex {

// A subject's particulars (one IDE row: Code, FName, LName, Sen, Tahsil,
// Jens, Taahol, Group, Date, Time).
struct Subject {
    QString code, firstName, lastName, age, education, sex, maritalStatus, group, date, time;
    bool operator==(const Subject&) const = default;
};

// Stored answer codes, index 1..243 (index 0 unused).
using Answers = std::array<QString, 244>;

// The 35 scores in the order N E O A C N1..C6 (schema::scoreColumns()).
using ScoreValues = std::array<QString, 35>;

// A subject's stored score row: raw scores (Nomkham) or T-scores with the
// validity report (NomreT; the report is empty for raw scores).
struct StoredScores {
    ScoreValues scores;
    QString validityReport;
};

// Everything the windows read and write of the main database, on bound
// parameters only. "The first matching row" is the lowest rowid; a unique
// index on Code keeps it the only one.
class SubjectStore {
public:
    explicit SubjectStore(Database& main) : m_db(main) {}

    Database& database() const { return m_db; }

    // Every read tells a failed read (the error) apart from an absent row
    // (an empty optional or false).

    // Registered subjects: IDE rows.
    Expected<qint64> subjectCount() const;
    // Whether any subject holds an answer row (the main window's test before
    // running a test or opening the lookup).
    Expected<bool> anyAnswerRow() const;

    // Whether any of the six per-subject tables holds the code.
    Expected<bool> codeTaken(const QString& code) const;
    // One more than the code of the last IDE row, raised while taken: plain
    // digits of any length, no leading zeros.
    Expected<QString> proposeCode() const;

    // Writes the six rows of a new subject in one transaction. Refuses a code
    // held in any of the six tables.
    Result registerSubject(const Subject& s);
    // Removes the subject's rows from the six tables in one transaction.
    Result deleteSubject(const QString& code);

    Expected<std::optional<Subject>> findSubject(const QString& code) const;
    // Rewrites the particulars (not the code) of the subject's IDE row.
    Result saveParticulars(const Subject& s);

    // Creates whichever of the three answer rows is missing, in one transaction.
    Result ensureAnswerRows(const QString& code);
    // The stored answers; items of a missing row read as empty.
    Expected<Answers> loadAnswers(const QString& code) const;
    // One answer (checked with keying::isValidStoredCode).
    Result saveAnswer(const QString& code, int item, const QString& value);
    // Several answers in one transaction; every value is checked first.
    Result saveAnswers(const QString& code, const std::map<int, QString>& values);

    Expected<std::optional<StoredScores>> loadRawScores(const QString& code) const;
    Expected<std::optional<StoredScores>> loadTScores(const QString& code) const;
    // Raw scores, T-scores and the validity report of one scoring run, in one
    // transaction; missing Nomkham/NomreT rows are created in it.
    Result storeScores(const QString& code, const ScoreValues& raw, const ScoreValues& t, const QString& validityReport);

    // Item texts (QUS).
    Expected<std::optional<QString>> itemText(int item) const;
    Result saveItemText(int item, const QString& text);

private:
    Database& m_db;
};

} // namespace talvex
