#include "capture/XlsConversion.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace talvex::xls {

namespace {

// LibreOffice's exit code that asks its launcher to start it again.
constexpr int RestartRequested = 81;

// The converter's profile starts with these settings: no macro of the
// document may run, and no link of it is followed. The profile also counts
// as made by a newer version than any installed, so that the converter does
// not run its start-up rendering checks (seconds of work) each time.
const char ProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>999.9</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>1</value></prop></item>
</oor:items>
)";

} // namespace

QString converterProgram()
{
    // The program binary itself, when the launcher script stands beside it:
    // it starts quicker and leaves no launcher process behind.
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (launcher.isEmpty())
        return {};
    const QFileInfo real(QFileInfo(launcher).canonicalFilePath());
    const QString binary = real.absolutePath() + QStringLiteral("/soffice.bin");
    return QFileInfo(binary).isExecutable() ? binary : launcher;
}

Expected<QString, ConversionError> convertToXlsx(const QString& xlsPath, const QString& workDir, int deadlineMs)
{
    const auto fail = [](ConversionError::Kind kind, const QString& reason) {
        return unexpected(ConversionError{kind, reason});
    };
    const QString program = converterProgram();
    if (program.isEmpty())
        return fail(ConversionError::NoConverter, QStringLiteral("LibreOffice is not installed"));

    const QDir dir(workDir);
    const QString profile = dir.filePath(QStringLiteral("converter-profile"));
    const QString outDir = dir.filePath(QStringLiteral("converted"));
    if (!QDir().mkpath(profile + QStringLiteral("/user")) || !QDir().mkpath(outDir))
        return fail(ConversionError::Failed, QStringLiteral("the private folder cannot be written"));
    {
        QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(ProfileSettings) != qint64(sizeof ProfileSettings - 1))
            return fail(ConversionError::Failed, QStringLiteral("the converter's profile cannot be written"));
    }

    QElapsedTimer clock;
    clock.start();
    // A fresh profile makes LibreOffice ask once to be started again (its
    // launcher would do so); the second start converts.
    for (int attempt = 0;; ++attempt) {
        QProcess p;
        p.setProgram(program);
        p.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded),
                        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
                        QStringLiteral("--nodefault"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                        QStringLiteral("--infilter=MS Excel 97"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                        QStringLiteral("--outdir"), outDir, xlsPath});
        p.setWorkingDirectory(workDir);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // Its own process group, so that whatever it starts ends with it.
        p.setChildProcessModifier([] { ::setpgid(0, 0); });
        p.start();
        if (!p.waitForStarted(10000))
            return fail(ConversionError::NoConverter, QStringLiteral("LibreOffice cannot be started"));
        const qint64 pid = p.processId();
        const bool finished = p.waitForFinished(int(std::max<qint64>(1, deadlineMs - clock.elapsed())));
        ::kill(-pid_t(pid), SIGKILL); // nothing of the converter outlives it
        if (!finished) {
            p.kill();
            p.waitForFinished(2000);
            return fail(ConversionError::TimedOut, QStringLiteral("the conversion ran past its deadline"));
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == RestartRequested && attempt == 0)
            continue;
        if (p.exitStatus() != QProcess::NormalExit)
            return fail(ConversionError::Failed, QStringLiteral("LibreOffice ended abnormally"));
        break;
    }
    const QString converted = QDir(outDir).filePath(QFileInfo(xlsPath).completeBaseName() + QStringLiteral(".xlsx"));
    if (!QFileInfo::exists(converted))
        return fail(ConversionError::Failed, QStringLiteral("LibreOffice did not convert the workbook"));
    return converted;
}

} // namespace talvex::xls
