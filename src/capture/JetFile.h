#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace talvex::jet {

// True when the bytes start like a Jet database ("Standard Jet DB").
bool looksLikeJet(const QByteArray& head);

// One table of a Jet (Access) file read as text, the way mdb-export shows it.
struct TableRows {
    QString name;           // as the file spells it
    QStringList columns;    // as the file spells them
    QList<QStringList> rows;
};

// Reads up to maxRows rows of the table whose name matches tableName without
// regard to case. False, with the reason in *error, when the file cannot be
// read or has no such table. Texts are UTF-8 decoded.
bool readTable(const QString& path, const QString& tableName, int maxRows, TableRows* out, QString* error);

// The same, from a file already in memory (the whole file).
bool readTableFromBuffer(const QByteArray& file, const QString& tableName, int maxRows, TableRows* out,
                         QString* error);

// Several tables of a file in memory, read in one pass over the file; *out
// holds them in the order asked for. False at the first table that cannot be
// read.
bool readTablesFromBuffer(const QByteArray& file, const QStringList& tableNames, int maxRows,
                          QList<TableRows>* out, QString* error);

// Names of the user tables of the file.
bool tableNames(const QString& path, QStringList* names, QString* error);

} // namespace talvex::jet
