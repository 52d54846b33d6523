#pragma once
#include "base/DataFolder.h"
#include "base/SettingsStore.h"
#include "base/SubjectStore.h"

#include <QTemporaryDir>
#include <memory>

namespace talvex::test {

// A seeded data folder in a temporary directory with its four databases open.
class TempDataFolder {
public:
    TempDataFolder();
    // The data folder in `parent` (a disk a test mounted, say) instead of a
    // temporary folder of its own.
    explicit TempDataFolder(const QString& parent);
    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    DataFolder& folder() { return *m_folder; }
    Databases& dbs() { return m_dbs; }
    SubjectStore& subjects() { return *m_subjects; }
    SettingsStore& settings() { return *m_settings; }
    QString path(const QString& rel) const { return m_folder->path(rel); }

    // Registers a subject with the given code and sex and plain particulars.
    Subject addSubject(const QString& code, const QString& jens = QStringLiteral("مرد"));

    // The store's reads, for checking what a test left in the database. A
    // read that fails ends the test run loudly: it never passes for absent.
    std::optional<Subject> storedSubject(const QString& code);
    Answers storedAnswers(const QString& code);
    std::optional<ScoreValues> storedRaw(const QString& code);
    std::optional<ScoreValues> storedT(const QString& code, QString* validityReport = nullptr);
    std::optional<QString> storedItemText(int item);
    qint64 storedSubjectCount();
    QString proposedCode();

private:
    void prepareIn(const QString& parent);
    QTemporaryDir m_dir;
    std::unique_ptr<DataFolder> m_folder;
    Databases m_dbs;
    std::unique_ptr<SubjectStore> m_subjects;
    std::unique_ptr<SettingsStore> m_settings;
    bool m_ok = false;
    QString m_error;
};

// The value of a read that must succeed in a test; a failure ends the run.
template <class T>
T must(Expected<T> read)
{
    if (!read)
        qFatal("a read failed: %s", qPrintable(read.error()));
    return std::move(*read);
}

// Rows of a per-subject table that hold the code (-1 when the query fails).
int rowsWithCode(Database& db, const QString& table, const QString& code);
// All rows of the six per-subject tables together.
int subjectRowTotal(Database& db);
// Runs one statement that a test sets up its case with; fails the test on error.
void execSql(Database& db, const QString& sql);

// Runs a program and returns its standard output; fails the test on error.
QByteArray runTool(const QString& program, const QStringList& args, int* exitCode = nullptr);

} // namespace talvex::test
