#pragma once
#include "base/Result.h"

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
// regard to case, or says why the file or the table cannot be read. Texts
// are UTF-8 decoded.
Expected<TableRows> readTable(const QString& path, const QString& tableName, int maxRows);

// The same, from a file already in memory (the whole file).
Expected<TableRows> readTableFromBuffer(const QByteArray& file, const QString& tableName, int maxRows);

// Several tables of a file in memory, read in one pass over the file, in the
// order asked for; the failure names the first table that cannot be read.
Expected<QList<TableRows>> readTablesFromBuffer(const QByteArray& file, const QStringList& tableNames, int maxRows);

// Names of the user tables of the file.
Expected<QStringList> tableNames(const QString& path);

} // namespace talvex::jet
