/*
 * Runs one extraction from the options an object keeps. Unzip stores any non-empty archive or
 * folder argument, narrows the three 32-bit options to the 16-bit range CallUnzipLibrary takes,
 * and passes everything on with the object's questions and limits. Any error that comes back gets
 * this class's source. The last message is read from the state CodeModule shares among every
 * object.
 */
#include "maintenance/CGUnzipFiles.h"

#include <limits>
#include <optional>

namespace talvex {

namespace {

const QString Source = QStringLiteral("CGUnZipFiles::Unzip");

// Gives no value outside -32768 to 32767, so Unzip reports an overflow instead of letting the
// value wrap.
std::optional<qint16> toInt16(qint32 value)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(value);
}

} // namespace

CGUnzipFiles::CGUnzipFiles(CodeModule::UnzipQuestions* questions) : m_questions(questions) {}

CodeModule::UnzipOutcome CGUnzipFiles::Unzip(const QString& sZipFileName, const QString& sExtractDir)
{
    using CodeModule::UnzipOutcome;
    // Both names are stored before the options are checked, so they stay set even when an overflow
    // below ends this call.
    if (!sZipFileName.isEmpty())
        m_zipFileName = sZipFileName;
    if (!sExtractDir.isEmpty())
        m_extractDir = sExtractDir;

    // Only these three options are 32-bit, and the first one out of range ends the call. For
    // example, Privilege 40000 gives ErrOverflow with "Overflow: Privilege is 40000, outside
    // -32768 to 32767".
    const std::pair<const char*, qint32> numbers[] = {
        {"Privilege", m_privilege}, {"ExtractList", m_extractList}, {"MessageLevel", m_messageLevel}};
    qint16 narrowed[3] = {};
    for (int i = 0; i < 3; ++i) {
        const auto value = toInt16(numbers[i].second);
        if (!value)
            return UnzipOutcome::ofError({CodeModule::ErrOverflow,
                                          QStringLiteral("Overflow: %1 is %2, outside -32768 to 32767")
                                              .arg(QLatin1String(numbers[i].first))
                                              .arg(numbers[i].second),
                                          Source});
        narrowed[i] = *value;
    }
    const qint16 privilege = narrowed[0];
    const qint16 extractList = narrowed[1];
    const qint16 messageLevel = narrowed[2];

    UnzipOutcome outcome = CodeModule::CallUnzipLibrary(
        m_zipFileName, m_extractDir, m_extractNewer, m_spaceToUnderScore, m_promptOverwrite, messageLevel,
        m_writeToStdOut, m_testZip, extractList, m_extractOnlyNewer, m_displayComment, m_honorDirectories,
        m_overWriteFiles, m_convertCRtoCRLF, m_verbose, m_caseSensitive, privilege, m_questions, m_limits);
    // The error keeps its number and description but takes this class's source.
    if (!outcome.hasResult()) {
        CodeModule::UnzipError error = outcome.error();
        error.source = Source;
        return UnzipOutcome::ofError(error);
    }
    return outcome;
}

QString CGUnzipFiles::GetLastMessage() const
{
    return CodeModule::LastMessage();
}

} // namespace talvex
