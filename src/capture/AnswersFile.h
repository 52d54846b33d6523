#pragma once
#include "base/Result.h"

#include <QString>
#include <array>

namespace talvex {

class Database;
class DataFolder;
struct Databases;

namespace answersfile {

// Index 1..243 holds the stored code of that item; index 0 is unused.
using AnswerCodes = std::array<QString, 244>;

// Files larger than this are refused before they are opened.
constexpr qint64 MaxAnswersFileBytes = 64LL * 1024 * 1024;

// Reads an answers file (*.TALVEX240): a SQLite file or a Jet 4 file holding
// the tables Answer1, Answer2 and Answer3 (names matched case-insensitively)
// with the Code column and the item columns. The first row of each table
// gives the answers; every value is trimmed and checked as a stored code
// before anything is returned (trimmed and checked stored codes), or the
// reason the file was refused. Nothing is written anywhere.
Expected<AnswerCodes> readAnswersFile(const QString& path);

// The first-row answers of an open import buffer (missing rows or cells read
// as ""). Values are trimmed but not refused: the buffer is ours.
Expected<AnswerCodes> readBuffer(Database& buffer);

// Writes the answers as a fresh buffer file at bufferPath: a new SQLite file
// under a temporary name, renamed into place only when complete. The answers
// must be valid stored codes (checked again here).
Result writeBufferFile(const QString& bufferPath, const AnswerCodes& answers);

// Reads and checks an answers file and, only when it is good, replaces the
// buffer file at bufferPath with its answers. On refusal the buffer is left
// exactly as it was. The buffer file must not be held open by a connection
// that would be confused by the replacement (see the overload below).
Result loadIntoBuffer(const QString& answersFile, const QString& bufferPath);

// Same, for the program's open databases: closes dbs.buffer around the
// replacement and reopens it afterwards (also after a refusal), so that
// dbs.buffer reads the new file's answers. `answersOut`, when given, receives
// the loaded answers on success.
Result loadIntoBuffer(const QString& answersFile, const DataFolder& folder, Databases& dbs,
                      AnswerCodes* answersOut = nullptr);

} // namespace answersfile
} // namespace talvex
