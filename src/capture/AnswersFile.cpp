#include "capture/AnswersFile.h"

#include "data/DataFolder.h"
#include "data/Database.h"

namespace talvex::answersfile {

ReadResult readAnswersFile(const QString&) { return {false, QStringLiteral("not implemented"), {}}; }
ReadResult readBuffer(Database&) { return {false, QStringLiteral("not implemented"), {}}; }
Result writeBufferFile(const QString&, const AnswerCodes&) { return Result::failure(QStringLiteral("not implemented")); }
Result loadIntoBuffer(const QString&, const QString&) { return Result::failure(QStringLiteral("not implemented")); }
Result loadIntoBuffer(const QString&, const DataFolder&, Databases&, AnswerCodes*)
{
    return Result::failure(QStringLiteral("not implemented"));
}

} // namespace talvex::answersfile
