/*
 * Reads and writes a subject's rows in the IDE, answer and score tables, plus the item texts in
 * QUS. Every value passes through bindText, and table and column names pass through
 * schema::quoted. A write that spans several tables opens an SqlTransaction and returns its
 * commit, so any failure returns before the commit happens. Reads return Expected, which keeps a
 * failed query apart from an absent row. Codes are digit texts: proposeCode steps nextCode until
 * codeTaken finds no table holding the candidate.
 */
#include "base/SubjectStore.h"
#include "base/Keying.h"
#include "base/Schema.h"
#include "base/TextRules.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace talvex {

using schema::quoted;

namespace {
// Code comes first here, which saveParticulars relies on by starting at index 1. This order must
// match particulars() and the field array in findSubject.
const QStringList kIdeColumns{"Code", "FName", "LName", "Sen", "Tahsil", "Jens", "Taahol", "Group", "Date", "Time"};

QStringList particulars(const Subject& s)
{
    // Same order as kIdeColumns, so value i binds to column i.
    return {s.code, s.firstName, s.lastName, s.age, s.education, s.sex, s.maritalStatus, s.group, s.date, s.time};
}


// Takes the connection itself, so it runs inside whatever transaction the caller holds on it.
Expected<bool> rowExists(QSqlDatabase db, const QString& table, const QString& code)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE \"Code\" = ? LIMIT 1").arg(quoted(table)));
    bindText(q, code);
    if (!q.exec())
        return failure(databaseErrorText(q.lastError(), db));
    // next() is true only when a row matched.
    return q.next();
}

// A code's digits plus one, in any length: "999" gives "1000", "007" gives
// "8". Codes are digit texts; only the leading run of digits counts (after
// blanks), and a text without one counts 0.
QString nextCode(const QString& code)
{
    // Trace: " 0129x" skips the blank, reads "0129", strips the zero to "129", then turns the
    // trailing 9 into 0 and raises the 2, giving "130".
    qsizetype i = 0;
    while (i < code.size() && code.at(i).isSpace())
        ++i;
    qsizetype end = i;
    while (end < code.size() && code.at(end) >= u'0' && code.at(end) <= u'9')
        ++end;
    QString digits = code.mid(i, end - i);
    // Stops at one character, so "000" becomes "0" and the result is "1".
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.isEmpty())
        digits = QStringLiteral("0");
    for (qsizetype k = digits.size() - 1; k >= 0; --k) {
        if (digits[k] != u'9') {
            digits[k] = QChar(digits[k].unicode() + 1);
            return digits;
        }
        digits[k] = u'0';
    }
    // Reached only when every digit was 9 and became 0: "99" becomes "00" and then "100".
    return u'1' + digits;
}

Result insertCodeRow(QSqlDatabase db, const QString& table, const QString& code)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO %1 (\"Code\") VALUES (?)").arg(quoted(table)));
    bindText(q, code);
    return q.exec() ? Result::success() : failure(databaseErrorText(q.lastError(), db));
}

// A NULL cell reads as an empty QString.
QString value(const QSqlQuery& q, int i)
{
    const QVariant v = q.value(i);
    return v.isNull() ? QString() : v.toString();
}
} // namespace

Expected<qint64> SubjectStore::subjectCount() const
{
    QSqlQuery q(m_db.db());
    // COUNT(*) always yields one row, so having none counts as a failure.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"IDE\"")) || !q.next())
        return failure(m_db.errorText(q.lastError()));
    return q.value(0).toLongLong();
}

Expected<bool> SubjectStore::anyAnswerRow() const
{
    QSqlQuery q(m_db.db());
    if (!q.exec(QStringLiteral("SELECT 1 FROM \"Answer3\" LIMIT 1")))
        return failure(m_db.errorText(q.lastError()));
    return q.next();
}

Expected<bool> SubjectStore::codeTaken(const QString& code) const
{
    // Stops at the first table that holds the code or fails. held is passed through unchanged, so
    // an error reaches the caller.
    for (const QString& t : schema::subjectTables()) {
        const Expected<bool> held = rowExists(m_db.db(), t, code);
        if (!held || *held)
            return held;
    }
    return false;
}

Expected<QString> SubjectStore::proposeCode() const
{
    QSqlQuery q(m_db.db());
    // Takes the last row by rowid, which is not necessarily the highest code. An empty table gives
    // nextCode("") = "1".
    if (!q.exec(QStringLiteral("SELECT \"Code\" FROM \"IDE\" ORDER BY rowid DESC LIMIT 1")))
        return failure(m_db.errorText(q.lastError()));
    QString next = nextCode(q.next() ? value(q, 0) : QString());
    // Releases the result set before codeTaken runs further queries on the same connection.
    q.finish();
    // Each step strictly raises the number ("41" is taken, so "42" is tried), so the loop ends at
    // the first free code or on a query error.
    for (;;) {
        const Expected<bool> taken = codeTaken(next);
        if (!taken)
            return failure(taken.error());
        if (!*taken)
            return next;
        next = nextCode(next);
    }
}

Result SubjectStore::registerSubject(const Subject& s)
{
    QSqlDatabase db = m_db.db();
    // The transaction covers the taken-check as well as the inserts, so nothing is written under a
    // code found taken.
    SqlTransaction tx(db);
    if (!tx.active())
        return failure(m_db.errorText(db.lastError()));
    const Expected<bool> taken = codeTaken(s.code);
    if (!taken)
        return failure(taken.error());
    if (*taken)
        return failure(QStringLiteral("فردديگري با اين کد ثبت شده"));
    QStringList cols, marks;
    for (const QString& c : kIdeColumns) {
        cols << quoted(c);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO \"IDE\" (%1) VALUES (%2)").arg(cols.join(", "), marks.join(", ")));
    for (const QString& v : particulars(s))
        bindText(q, v);
    if (!q.exec())
        return failure(m_db.errorText(q.lastError()));
    // Each of these five tables gets a row holding only the code; together with IDE that makes six
    // rows. Any failure returns before the commit.
    for (const QString& t : {QStringLiteral("Answer1"), QStringLiteral("Answer2"), QStringLiteral("Answer3"),
                             QStringLiteral("NomreT"), QStringLiteral("Nomkham")})
        if (Result r = insertCodeRow(db, t, s.code); !r.has_value())
            return r;
    return tx.commit();
}

Result SubjectStore::deleteSubject(const QString& code)
{
    QSqlDatabase db = m_db.db();
    SqlTransaction tx(db);
    if (!tx.active())
        return failure(m_db.errorText(db.lastError()));
    QSqlQuery q(db);
    // Every subject table is tried. A table with no matching row is not an error, since only exec
    // failure counts.
    for (const QString& t : schema::subjectTables()) {
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE \"Code\" = ?").arg(quoted(t)));
        bindText(q, code);
        if (!q.exec())
            return failure(m_db.errorText(q.lastError()));
    }
    return tx.commit();
}

Expected<std::optional<Subject>> SubjectStore::findSubject(const QString& code) const
{
    QStringList cols;
    for (const QString& c : kIdeColumns)
        cols << quoted(c);
    QSqlQuery q(m_db.db());
    // The lowest rowid wins if the code were ever duplicated.
    q.prepare(QStringLiteral("SELECT %1 FROM \"IDE\" WHERE \"Code\" = ? ORDER BY rowid LIMIT 1").arg(cols.join(", ")));
    bindText(q, code);
    if (!q.exec())
        return failure(m_db.errorText(q.lastError()));
    // No row gives an empty optional rather than a failure.
    if (!q.next())
        return std::optional<Subject>();
    Subject s;
    // The pointers follow kIdeColumns order, so column i lands in its field.
    QString* fields[] = {&s.code, &s.firstName, &s.lastName, &s.age, &s.education, &s.sex, &s.maritalStatus, &s.group, &s.date, &s.time};
    for (int i = 0; i < 10; ++i)
        *fields[i] = value(q, i);
    return std::optional<Subject>(s);
}

Result SubjectStore::saveParticulars(const Subject& s)
{
    QStringList sets;
    // Index 0, Code, is the WHERE key. It is bound last, after the nine SET values.
    for (int i = 1; i < kIdeColumns.size(); ++i)
        sets << quoted(kIdeColumns[i]) + QStringLiteral(" = ?");
    QSqlQuery q(m_db.db());
    q.prepare(QStringLiteral("UPDATE \"IDE\" SET %1 WHERE \"Code\" = ?").arg(sets.join(", ")));
    const QStringList vals = particulars(s);
    for (int i = 1; i < vals.size(); ++i)
        bindText(q, vals[i]);
    bindText(q, s.code);
    if (!q.exec())
        return failure(m_db.errorText(q.lastError()));
    // No row updated means no IDE row holds this code.
    if (q.numRowsAffected() < 1)
        return failure(QStringLiteral("فردي با اين مشخصات وجود ندارد"));
    return Result::success();
}

Result SubjectStore::ensureAnswerRows(const QString& code)
{
    QSqlDatabase db = m_db.db();
    SqlTransaction tx(db);
    if (!tx.active())
        return failure(m_db.errorText(db.lastError()));
    // Only missing rows are inserted, so repeated calls leave existing answers untouched.
    for (int t = 1; t <= 3; ++t) {
        const QString table = QStringLiteral("Answer%1").arg(t);
        const Expected<bool> held = rowExists(db, table, code);
        if (!held)
            return failure(held.error());
        if (!*held)
            if (Result r = insertCodeRow(db, table, code); !r)
                return r;
    }
    return tx.commit();
}

Expected<Answers> SubjectStore::loadAnswers(const QString& code) const
{
    Answers out;
    for (int t = 1; t <= 3; ++t) {
        const QStringList cols = schema::answerColumns(t);
        QStringList quotedCols;
        for (const QString& c : cols)
            quotedCols << quoted(c);
        QSqlQuery q(m_db.db());
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"Code\" = ? ORDER BY rowid LIMIT 1")
                      .arg(quotedCols.join(", "), quoted(QStringLiteral("Answer%1").arg(t))));
        bindText(q, code);
        if (!q.exec())
            return failure(m_db.errorText(q.lastError()));
        // Answer column names are item numbers as text, and toInt turns each into an index into
        // Answers. A missing row leaves its items empty.
        if (q.next())
            for (int i = 0; i < cols.size(); ++i)
                out[cols[i].toInt()] = value(q, i);
    }
    return out;
}

Result SubjectStore::saveAnswer(const QString& code, int item, const QString& v)
{
    return saveAnswers(code, {{item, v}});
}

Result SubjectStore::saveAnswers(const QString& code, const std::map<int, QString>& values)
{
    // Every value is checked before any write, so one invalid value means nothing is written.
    for (const auto& [item, v] : values)
        if (!keying::isValidStoredCode(item, v))
            return failure(QStringLiteral("پاسخ نامعتبر براي سؤال %1").arg(item));
    // Groups cells by answer table, so each table gets a single UPDATE. std::map visits the tables
    // in ascending order.
    std::map<int, std::vector<std::pair<QString, QString>>> perTable;
    for (const auto& [item, v] : values) {
        const keying::Column c = keying::columnOf(item);
        perTable[c.table].push_back({c.column, v});
    }
    QSqlDatabase db = m_db.db();
    SqlTransaction tx(db);
    if (!tx.active())
        return failure(m_db.errorText(db.lastError()));
    QSqlQuery q(db);
    for (const auto& [table, cells] : perTable) {
        QStringList sets;
        for (const auto& cell : cells)
            sets << quoted(cell.first) + QStringLiteral(" = ?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"Code\" = ?")
                      .arg(quoted(QStringLiteral("Answer%1").arg(table)), sets.join(", ")));
        for (const auto& cell : cells)
            bindText(q, cell.second);
        bindText(q, code);
        if (!q.exec())
            return failure(m_db.errorText(q.lastError()));
        // The answer row must already exist, for example through ensureAnswerRows. A missing row
        // fails the whole transaction.
        if (q.numRowsAffected() < 1)
            return failure(QStringLiteral("رديف پاسخ آزمودني %1 پيدا نشد").arg(code));
    }
    return tx.commit();
}

namespace {
// The 35 score columns of the subject's row, and the validity report when
// asked for (the T-score table only).
Expected<std::optional<StoredScores>> loadScoreRow(QSqlDatabase db, const QString& table, const QString& code,
                                                   bool withReport)
{
    // The 35 score columns come first, so the report, when selected, is column 35.
    QStringList cols;
    for (const QString& c : schema::scoreColumns())
        cols << quoted(c);
    if (withReport)
        cols << quoted(QStringLiteral("etebar"));
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"Code\" = ? ORDER BY rowid LIMIT 1")
                  .arg(cols.join(", "), quoted(table)));
    bindText(q, code);
    if (!q.exec())
        return failure(databaseErrorText(q.lastError(), db));
    if (!q.next())
        return std::optional<StoredScores>();
    StoredScores out;
    for (int i = 0; i < 35; ++i)
        out.scores[i] = value(q, i);
    if (withReport)
        out.validityReport = value(q, 35);
    return std::optional<StoredScores>(out);
}
} // namespace

Expected<std::optional<StoredScores>> SubjectStore::loadRawScores(const QString& code) const
{
    return loadScoreRow(m_db.db(), QStringLiteral("Nomkham"), code, false);
}

Expected<std::optional<StoredScores>> SubjectStore::loadTScores(const QString& code) const
{
    return loadScoreRow(m_db.db(), QStringLiteral("NomreT"), code, true);
}

Result SubjectStore::storeScores(const QString& code, const ScoreValues& raw, const ScoreValues& t,
                                 const QString& validityReport)
{
    QSqlDatabase db = m_db.db();
    SqlTransaction tx(db);
    if (!tx.active())
        return failure(m_db.errorText(db.lastError()));
    QSqlQuery q(db);
    const QStringList cols = schema::scoreColumns();
    // raw goes to Nomkham, and t plus the validity report go to NomreT under etebar.
    for (const QString& table : {QStringLiteral("Nomkham"), QStringLiteral("NomreT")}) {
        // A missing row is created inside this transaction so the UPDATE below has a row to hit.
        const Expected<bool> held = rowExists(db, table, code);
        if (!held)
            return failure(held.error());
        if (!*held)
            if (Result r = insertCodeRow(db, table, code); !r)
                return r;
        const bool isT = table == QLatin1String("NomreT");
        QStringList sets;
        for (const QString& c : cols)
            sets << quoted(c) + QStringLiteral(" = ?");
        if (isT)
            sets << QStringLiteral("\"etebar\" = ?");
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"Code\" = ?").arg(quoted(table), sets.join(", ")));
        // Binds 35 values in scoreColumns order, matching the SET list built just above.
        for (const QString& v : isT ? t : raw)
            bindText(q, v);
        if (isT)
            bindText(q, validityReport);
        bindText(q, code);
        if (!q.exec())
            return failure(m_db.errorText(q.lastError()));
    }
    return tx.commit();
}

Expected<std::optional<QString>> SubjectStore::itemText(int item) const
{
    QSqlQuery q(m_db.db());
    // The code column is matched as text, so the item is bound as its decimal text.
    q.prepare(QStringLiteral("SELECT \"QU\" FROM \"QUS\" WHERE \"code\" = ? ORDER BY rowid LIMIT 1"));
    bindText(q, QString::number(item));
    if (!q.exec())
        return failure(m_db.errorText(q.lastError()));
    if (!q.next())
        return std::optional<QString>();
    return std::optional<QString>(value(q, 0));
}

Result SubjectStore::saveItemText(int item, const QString& text)
{
    QSqlQuery q(m_db.db());
    // The subquery limits the update to the first matching rowid, so only one QUS row changes.
    q.prepare(QStringLiteral("UPDATE \"QUS\" SET \"QU\" = ? WHERE rowid = "
                             "(SELECT rowid FROM \"QUS\" WHERE \"code\" = ? ORDER BY rowid LIMIT 1)"));
    bindText(q, text);
    bindText(q, QString::number(item));
    if (!q.exec())
        return failure(m_db.errorText(q.lastError()));
    // No row updated means QUS has no text for this item.
    if (q.numRowsAffected() < 1)
        return failure(QStringLiteral("سؤال %1 پيدا نشد").arg(item));
    return Result::success();
}

} // namespace talvex
