/*
 * Builds a data folder under a temporary or given parent, opens its databases and wraps them in
 * subject and settings stores. It then offers typed reads over those stores, plus loose SQL and
 * process helpers for tests. prepareIn runs once from either constructor, and the store pointers
 * stay null unless both preparing and opening succeed, so tests check ok() before calling
 * subjects() or settings(). Each stored* read goes through must, which ends the run on a failed
 * read instead of returning an empty result.
 */
#include "TempDataFolder.h"

#include "base/Schema.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTest>

namespace talvex::test {

// m_dir is constructed before this body runs, so its path is a fresh temporary folder; the other
// constructor still creates m_dir but puts the data under the given parent.
TempDataFolder::TempDataFolder() { prepareIn(m_dir.path()); }

TempDataFolder::TempDataFolder(const QString& parent) { prepareIn(parent); }

void TempDataFolder::prepareIn(const QString& parent)
{
    m_folder = std::make_unique<DataFolder>(parent + QStringLiteral("/data"));
    Result r = m_folder->prepare();
    // The databases are opened only when the folder was prepared, so ok() and error() report the
    // first step that failed.
    if (r.has_value())
        r = m_dbs.openAll(*m_folder);
    m_ok = r.has_value();
    m_error = r.error();
    if (m_ok) {
        m_subjects = std::make_unique<SubjectStore>(*m_dbs.main);
        m_settings = std::make_unique<SettingsStore>(*m_dbs.settings);
    }
}

Subject TempDataFolder::addSubject(const QString& code, const QString& jens)
{
    Subject s;
    s.code = code;
    s.firstName = QStringLiteral("علي");
    s.lastName = QStringLiteral("احمدي");
    s.age = QStringLiteral("30");
    s.education = QStringLiteral("ليسانس");
    s.sex = jens;
    s.maritalStatus = QStringLiteral("مجرد");
    s.group = QStringLiteral("A");
    s.date = QStringLiteral("1405/09/25");
    s.time = QStringLiteral("10:00:00");
    // A failed registration only warns and the subject is returned anyway, so a later
    // storedSubject shows whether it really reached the database.
    if (const Result r = m_subjects->registerSubject(s); !r)
        qWarning("the test subject %s was not registered: %s", qPrintable(code), qPrintable(r.error()));
    return s;
}

std::optional<Subject> TempDataFolder::storedSubject(const QString& code)
{
    return must(m_subjects->findSubject(code));
}

Answers TempDataFolder::storedAnswers(const QString& code)
{
    return must(m_subjects->loadAnswers(code));
}

std::optional<ScoreValues> TempDataFolder::storedRaw(const QString& code)
{
    const std::optional<StoredScores> row = must(m_subjects->loadRawScores(code));
    return row ? std::optional<ScoreValues>(row->scores) : std::nullopt;
}

std::optional<ScoreValues> TempDataFolder::storedT(const QString& code, QString* validityReport)
{
    const std::optional<StoredScores> row = must(m_subjects->loadTScores(code));
    // The report is written even when no row exists, as an empty string, so the caller never keeps
    // an earlier value.
    if (validityReport)
        *validityReport = row ? row->validityReport : QString();
    return row ? std::optional<ScoreValues>(row->scores) : std::nullopt;
}

std::optional<QString> TempDataFolder::storedItemText(int item)
{
    return must(m_subjects->itemText(item));
}

qint64 TempDataFolder::storedSubjectCount()
{
    return must(m_subjects->subjectCount());
}

QString TempDataFolder::proposedCode()
{
    return must(m_subjects->proposeCode());
}

int rowsWithCode(Database& db, const QString& table, const QString& code)
{
    QSqlQuery q(db.db());
    // The table name is quoted into the statement while the code is bound, since an identifier
    // cannot be a bound parameter.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"Code\" = ?").arg(schema::quoted(table)));
    q.addBindValue(code);
    // -1 tells a failed query apart from a true count of zero.
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

int subjectRowTotal(Database& db)
{
    int n = 0;
    for (const QString& t : schema::subjectTables()) {
        QSqlQuery q(db.db());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(schema::quoted(t)));
        q.next();
        n += q.value(0).toInt();
    }
    return n;
}

void execSql(Database& db, const QString& sql)
{
    QSqlQuery q(db.db());
    QVERIFY2(q.exec(sql), qPrintable(sql));
}

QByteArray runTool(const QString& program, const QStringList& args, int* exitCode)
{
    QProcess p;
    p.start(program, args);
    // A tool that starts LibreOffice may take minutes on a loaded machine;
    // the test's own time limit is the bound.
    p.waitForFinished(600000);
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

} // namespace talvex::test
