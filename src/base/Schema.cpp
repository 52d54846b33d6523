/*
 * Describes the tables of each database file as names with TEXT columns, and turns a Table
 * description into its CREATE statements. Column lists are built from the five domain letters, so
 * the score tables and the norm tables share one naming. createStatements is where these
 * descriptions are quoted and assembled into SQL.
 */
#include "base/Schema.h"

namespace talvex::schema {

QStringList domainColumns() { return {"N", "E", "O", "A", "C"}; }

QStringList facetColumns()
{
    QStringList out;
    for (const QString& d : domainColumns())
        for (int i = 1; i <= 6; ++i)
            out << d + QString::number(i);
    return out;
}

QStringList scoreColumns() { return domainColumns() + facetColumns(); }

QStringList answerColumns(int table)
{
    // Any table number other than 1 or 2 falls to the third range. Table 3 gives 201..243, which
    // is 43 columns, while tables 1 and 2 give 100 each.
    const int first = table == 1 ? 1 : table == 2 ? 101 : 201;
    const int last = table == 1 ? 100 : table == 2 ? 200 : 243;
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QString::number(i);
    return out;
}

QStringList subjectTables() { return {"IDE", "Answer1", "Answer2", "Answer3", "NomreT", "Nomkham"}; }

std::vector<Table> mainTables()
{
    return {
        {"IDE", {"Code", "FName", "LName", "Sen", "Tahsil", "Jens", "Taahol", "Group", "Date", "Time"}, false, true},
        {"QUS", {"code", "QU"}, false, false},
        {"Answer1", QStringList{"Code"} + answerColumns(1), true, true},
        {"Answer2", QStringList{"Code"} + answerColumns(2), true, true},
        {"Answer3", QStringList{"Code"} + answerColumns(3), true, true},
        {"Nomkham", QStringList{"Code"} + scoreColumns(), true, true},
        {"NomreT", QStringList{"Code"} + scoreColumns() + QStringList{"etebar"}, true, true},
    };
}

std::vector<Table> settingsTables()
{
    return {{"Theme", {"Name", "Adress", "T1", "T2", "T3", "T4", "T5", "T6", "T11", "Check1"}, true, false}};
}

std::vector<Table> normsTables()
{
    return {
        {"Tmale", QStringList{"T"} + facetColumns(), false, false},
        {"Tfemale", QStringList{"T"} + facetColumns(), false, false},
        {"type", {"Name"}, true, false},
    };
}

std::vector<Table> importBufferTables()
{
    return {
        {"Answer1", QStringList{"Code"} + answerColumns(1), true, false},
        {"Answer2", QStringList{"Code"} + answerColumns(2), true, false},
        {"Answer3", QStringList{"Code"} + answerColumns(3), true, false},
    };
}

QString quoted(const QString& identifier)
{
    QString s = identifier;
    // Doubling an embedded quote keeps it inside the identifier: a"b becomes "a""b".
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

QStringList createStatements(const Table& t)
{
    QStringList cols;
    if (t.hasId)
        cols << QStringLiteral("\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT");
    for (const QString& c : t.columns)
        cols << quoted(c) + QStringLiteral(" TEXT");
    // The table statement comes first because the index statements below refer to it. A uniqueCode
    // table must list a Code column, or its index statement fails.
    QStringList out{QStringLiteral("CREATE TABLE %1 (%2)").arg(quoted(t.name), cols.join(", "))};
    if (t.uniqueCode)
        out << QStringLiteral("CREATE UNIQUE INDEX %1 ON %2 (\"Code\")")
                   .arg(quoted(t.name + "_Code"), quoted(t.name));

    // The subject lookup narrows the register by group, family name and
    // first name, and lists the distinct names.
    if (t.name == QLatin1String("IDE"))
        for (const QString& c : {QStringLiteral("Group"), QStringLiteral("LName"), QStringLiteral("FName")})
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(quoted(t.name + "_" + c), quoted(t.name), quoted(c));
    return out;
}

} // namespace talvex::schema
