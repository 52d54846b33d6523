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

// Reads the first rows of an answers file (*.TALVEX240): a SQLite file or a
// Jet 4 file holding the tables Answer1, Answer2 and Answer3 (names matched
// case-insensitively) with the item columns. The texts come back as the file
// holds them, unchecked, or the reason the file cannot be read. The file is
// opened read-only and nothing is written anywhere; a SQLite file in WAL mode
// needs its folder writable, so this is meant for the reader process, which
// reads a private copy.
Expected<AnswerCodes> readRawAnswers(const QString& path);

// Reads every text as typedNumber does (digits of any script as 0..9, no
// white space around) and checks it as a stored code of its item; the
// failure names the first item at fault.
Expected<AnswerCodes> checkAnswers(const AnswerCodes& raw);

// The first item whose text, read the same way, is not a stored code of it;
// 0 when every item holds one.
int firstInvalidItem(const AnswerCodes& raw);

// Both of the above in this process: the entry of tests and fuzzing.
Expected<AnswerCodes> readAnswersFile(const QString& path);

// The first-row answers of an open import buffer (missing rows or cells read
// as ""). Values are trimmed but not refused: the buffer is ours.
Expected<AnswerCodes> readBuffer(Database& buffer);

// Writes the answers as a fresh buffer file at bufferPath: a new SQLite file
// under a temporary name, renamed into place only when complete. The answers
// must be valid stored codes (checked again here).
Result writeBufferFile(const QString& bufferPath, const AnswerCodes& answers);

// Replaces the program's import buffer with checked answers: closes
// dbs.buffer around the replacement and reopens it afterwards (also after a
// failure), so that dbs.buffer reads the new file's answers.
Result storeInBuffer(const AnswerCodes& answers, const DataFolder& folder, Databases& dbs);

} // namespace answersfile
} // namespace talvex
