#pragma once
#include "maintenance/CodeModule.h"

#include <QString>

namespace talvex {

// Extracts a ZIP archive into a folder. The object keeps its options across
// extractions; the last message is shared by every object and tells of the
// latest extraction of any of them.
class CGUnzipFiles {
public:
    explicit CGUnzipFiles(CodeModule::UnzipQuestions* questions = nullptr);

    // Yes/no options are kept as 1 or 0 and read true only for 1.
    bool ExtractNewer() const { return m_extractNewer == 1; }
    void setExtractNewer(bool on) { m_extractNewer = on ? 1 : 0; }
    bool SpaceToUnderScore() const { return m_spaceToUnderScore == 1; }
    void setSpaceToUnderScore(bool on) { m_spaceToUnderScore = on ? 1 : 0; }
    bool PromptOverwrite() const { return m_promptOverwrite == 1; }
    void setPromptOverwrite(bool on) { m_promptOverwrite = on ? 1 : 0; }
    qint32 MessageLevel() const { return m_messageLevel; }
    void setMessageLevel(qint32 level) { m_messageLevel = level; }
    bool WriteToStdOut() const { return m_writeToStdOut == 1; }
    void setWriteToStdOut(bool on) { m_writeToStdOut = on ? 1 : 0; }
    bool TestZip() const { return m_testZip == 1; }
    void setTestZip(bool on) { m_testZip = on ? 1 : 0; }
    qint32 ExtractList() const { return m_extractList; }
    void setExtractList(qint32 list) { m_extractList = list; }
    bool ExtractOnlyNewer() const { return m_extractOnlyNewer == 1; }
    void setExtractOnlyNewer(bool on) { m_extractOnlyNewer = on ? 1 : 0; }
    bool DisplayComment() const { return m_displayComment == 1; }
    void setDisplayComment(bool on) { m_displayComment = on ? 1 : 0; }
    bool HonorDirectories() const { return m_honorDirectories == 1; }
    void setHonorDirectories(bool on) { m_honorDirectories = on ? 1 : 0; }
    bool OverWriteFiles() const { return m_overWriteFiles == 1; }
    void setOverWriteFiles(bool on) { m_overWriteFiles = on ? 1 : 0; }
    bool ConvertCRtoCRLF() const { return m_convertCRtoCRLF == 1; }
    void setConvertCRtoCRLF(bool on) { m_convertCRtoCRLF = on ? 1 : 0; }
    bool Verbose() const { return m_verbose == 1; }
    void setVerbose(bool on) { m_verbose = on ? 1 : 0; }
    bool CaseSensitive() const { return m_caseSensitive == 1; }
    void setCaseSensitive(bool on) { m_caseSensitive = on ? 1 : 0; }
    qint32 Privilege() const { return m_privilege; }
    void setPrivilege(qint32 privilege) { m_privilege = privilege; }
    QString ZipFileName() const { return m_zipFileName; }
    void setZipFileName(const QString& path) { m_zipFileName = path; }
    QString ExtractDir() const { return m_extractDir; }
    void setExtractDir(const QString& path) { m_extractDir = path; }

    // Who answers the replace and password questions; none keeps existing
    // files where it would ask and skips encrypted entries.
    void setQuestions(CodeModule::UnzipQuestions* questions) { m_questions = questions; }
    const CodeModule::UnzipLimits& limits() const { return m_limits; }
    void setLimits(const CodeModule::UnzipLimits& limits) { m_limits = limits; }

    // Extracts (or lists, or tests) the archive. A non-empty argument is
    // stored first as ZipFileName or ExtractDir; an empty one keeps the stored
    // value. Gives the extraction's result (0 success), or the error raised
    // instead, with the source "CGUnZipFiles::Unzip".
    CodeModule::UnzipOutcome Unzip(const QString& sZipFileName, const QString& sExtractDir);
    // What the latest extraction printed.
    QString GetLastMessage() const;

private:
    qint16 m_extractNewer = 0;
    qint16 m_spaceToUnderScore = 0;
    qint16 m_promptOverwrite = 0;
    qint32 m_messageLevel = 2;
    qint16 m_writeToStdOut = 0;
    qint16 m_testZip = 0;
    qint32 m_extractList = 0;
    qint16 m_extractOnlyNewer = 0;
    qint16 m_displayComment = 0;
    qint16 m_honorDirectories = 1;
    qint16 m_overWriteFiles = 1;
    qint16 m_convertCRtoCRLF = 0;
    qint16 m_verbose = 0;
    qint16 m_caseSensitive = 1;
    qint32 m_privilege = 0;
    QString m_zipFileName;
    QString m_extractDir;

    CodeModule::UnzipQuestions* m_questions = nullptr;
    CodeModule::UnzipLimits m_limits;
};

} // namespace talvex
