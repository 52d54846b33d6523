#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace talvex::schema {

// File names inside the data folder.
inline const QString MainDb = QStringLiteral("TALVEX-LDB.mdb");
inline const QString SettingsDb = QStringLiteral("Theme.adz");
inline const QString NormsDb = QStringLiteral("adea.skn");
inline const QString ImportBufferDb = QStringLiteral("Logo.skn");
inline const QString SkinFolder = QStringLiteral("skin");
inline const QString SkinFile = QStringLiteral("skin/skin.txt");
inline const QString LogoFile = QStringLiteral("talvex.jpg");
inline const QString BackupFolder = QStringLiteral("Back");
inline const QString HostsFile = QStringLiteral("hosts.ini");

struct Table {
    QString name;
    QStringList columns;   // value columns, all TEXT, in order
    bool hasId = false;    // leading "ID" row number
    bool uniqueCode = false;
};

// The five domains and thirty facets, in the order N, E, O, A, C.
QStringList domainColumns();          // N E O A C
QStringList facetColumns();           // N1..N6, E1..E6, ...
QStringList scoreColumns();           // N E O A C N1..C6 (35)

QStringList answerColumns(int table); // table 1..3: "1".."100", "101".."200", "201".."243"

// The per-subject tables in the order a subject's rows are written.
QStringList subjectTables();          // IDE Answer1 Answer2 Answer3 NomreT Nomkham

std::vector<Table> mainTables();
std::vector<Table> settingsTables();
std::vector<Table> normsTables();
std::vector<Table> importBufferTables();

// The CREATE statements of a table (and its unique index where it has one).
QStringList createStatements(const Table& t);

QString quoted(const QString& identifier); // "Group"

} // namespace talvex::schema
