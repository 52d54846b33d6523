#include "capture/XlsConversion.h"

#include "capture/ReaderSeal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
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

QString profileFolder(const QString& workDir) { return QDir(workDir).filePath(QStringLiteral("converter-profile")); }

QString converterPipe(const QString& profileDir, const QString& tempDir)
{
    const QString url = QUrl::fromLocalFile(profileDir).toString(QUrl::FullyEncoded);
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray(reinterpret_cast<const char*>(url.utf16()), url.size() * 2), QCryptographicHash::Md5);
    QString hex;
    for (const char byte : digest)
        hex += QString::number(uchar(byte), 16);
    return QStringLiteral("%1/OSL_PIPE_%2_SingleOfficeIPC_%3").arg(tempDir).arg(::getuid()).arg(hex);
}

namespace {

// The build id of the installed LibreOffice, from its version file beside
// the program. A profile that already carries it is not "new" to the
// converter, which then converts at its first start instead of asking to be
// started again.
QByteArray converterBuildId(const QString& program)
{
    QFile rc(QFileInfo(program).absolutePath() + QStringLiteral("/versionrc"));
    if (!rc.open(QIODevice::ReadOnly))
        return {};
    while (!rc.atEnd()) {
        const QByteArray line = rc.readLine(4096).trimmed();
        if (line.startsWith("buildid="))
            return line.mid(8);
    }
    return {};
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Largest resident size of the finished children, in bytes.
qint64 childrenPeakBytes()
{
    rusage usage{};
    return ::getrusage(RUSAGE_CHILDREN, &usage) == 0 ? qint64(usage.ru_maxrss) * 1024 : 0;
}

// Processor time of the finished children, in seconds.
double childrenCpuSeconds()
{
    rusage usage{};
    if (::getrusage(RUSAGE_CHILDREN, &usage) != 0)
        return 0;
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

ConversionError::Kind judgeSignalEnd(const SignalEnd& end)
{
    const bool timeUsed = end.cpuLimit > 0 && end.cpuSeconds >= 0;
    if (end.signal == SIGXCPU)
        return ConversionError::CpuLimit;
    if (end.signal == SIGKILL) {
        // The kernel's own kill at the processor time's hard limit comes a
        // second after the soft one; a tick's slack.
        if (timeUsed && end.cpuSeconds + 0.1 >= end.cpuLimit + 1)
            return ConversionError::CpuLimit;
        return end.outOfMemoryKill ? ConversionError::SystemOutOfMemory : ConversionError::Killed;
    }
    // LibreOffice turns the processor-time signal into an abort of its own;
    // the time it used tells.
    if (timeUsed && end.cpuSeconds + 1 >= end.cpuLimit)
        return ConversionError::CpuLimit;
    // Under the address-space limit a failed allocation ends the process
    // abnormally; its peak size tells that apart from a crash.
    if (end.addressSpace > 0 && end.peakBytes > end.addressSpace / 2)
        return ConversionError::OutOfMemory;
    return ConversionError::Failed;
}

quint64 outOfMemoryKills()
{
    QFile vmstat(QStringLiteral("/proc/vmstat"));
    if (!vmstat.open(QIODevice::ReadOnly))
        return 0;
    while (!vmstat.atEnd()) {
        const QByteArray line = vmstat.readLine(256).trimmed();
        if (line.startsWith("oom_kill "))
            return line.mid(9).toULongLong();
    }
    return 0;
}

Expected<QString, ConversionError> convertToXlsx(const QString& xlsPath, const QString& workDir, int deadlineMs,
                                                 Source source, const QStringList& converter, const QByteArray& filter)
{
    const auto fail = [](ConversionError::Kind kind, const QString& reason) {
        return unexpected(ConversionError{kind, reason});
    };
    const QString program = converter.isEmpty() ? converterProgram() : converter.first();
    if (program.isEmpty())
        return fail(ConversionError::NoConverter, QStringLiteral("LibreOffice is not installed"));

    const QDir dir(workDir);
    const QString profile = profileFolder(workDir);
    const QString home = dir.filePath(QStringLiteral("converter-home"));
    const QString temp = dir.filePath(QStringLiteral("converter-temp"));
    const QString outDir = dir.filePath(QStringLiteral("converted"));
    for (const QString& d : {profile + QStringLiteral("/user/extensions"), home, temp, outDir})
        if (!QDir().mkpath(d))
            return fail(ConversionError::Failed, QStringLiteral("the private folder cannot be written"));
    if (!writeFile(profile + QStringLiteral("/user/registrymodifications.xcu"), QByteArray(ProfileSettings)))
        return fail(ConversionError::Failed, QStringLiteral("the converter's profile cannot be written"));
    // A stand-in (a test's program put in front of LibreOffice) still starts
    // the installed LibreOffice, whose build id the profile carries.
    const QByteArray buildId = converterBuildId(converter.isEmpty() ? program : converterProgram());
    if (!buildId.isEmpty())
        (void)writeFile(profile + QStringLiteral("/user/extensions/buildid"), buildId);

    // Everything the converter keeps (home, caches, temporary files, its
    // pipe) lies in the private folder; no display, no session bus.
    QProcessEnvironment env;
    const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
    for (const char* keep : {"PATH", "LANG", "LC_ALL", "LC_CTYPE"})
        if (outer.contains(QString::fromLatin1(keep)))
            env.insert(QString::fromLatin1(keep), outer.value(QString::fromLatin1(keep)));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), temp);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp);
    env.insert(QStringLiteral("SAL_USE_VCLPLUGIN"), QStringLiteral("svp"));
    // Each thread's own allocation arena reserves 64 MB of address space;
    // LibreOffice's threads (many while it decrypts a workbook) would spend
    // the address-space limit on reservations alone, and its allocations
    // then fail at random (it hangs or refuses the file).
    env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("2"));

    QElapsedTimer clock;
    clock.start();
    const pid_t caller = ::getpid();
    // A profile the converter does not know asks once to be started again
    // (exit 81); the build id above prevents that, and a second start is
    // kept only for a converter whose version file could not be read.
    for (int attempt = 0;; ++attempt) {
        QProcess p;
        p.setProgram(program);
        QStringList arguments = converter.mid(1);
        arguments << QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(QUrl::FullyEncoded)
                  << QStringLiteral("--headless") << QStringLiteral("--invisible") << QStringLiteral("--nologo")
                  << QStringLiteral("--nodefault") << QStringLiteral("--norestore") << QStringLiteral("--nolockcheck");
        // An encrypted package is left to LibreOffice's detection, which
        // opens it with the default key.
        if (source == Source::LegacyWorkbook)
            arguments << QStringLiteral("--infilter=MS Excel 97");
        arguments << QStringLiteral("--convert-to") << QStringLiteral("xlsx") << QStringLiteral("--outdir") << outDir
                  << xlsPath;
        p.setArguments(arguments);
        p.setWorkingDirectory(workDir);
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // It stays in the caller's process group (the program ends the
        // whole group), ends at once should the caller end first, and is put
        // under its own filter before it becomes the converter.
        p.setChildProcessModifier([caller, &filter] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != caller)
                ::_exit(127);
            if (!filter.isEmpty() && !reader::applyFilter(filter))
                ::_exit(127);
        });
        const double cpuBefore = childrenCpuSeconds();
        const quint64 oomKillsBefore = outOfMemoryKills();
        p.start();
        if (!p.waitForStarted(5000))
            return fail(ConversionError::NoConverter, QStringLiteral("LibreOffice cannot be started"));
        // The caller starts no process after this one, the last it may need
        // (LibreOffice asks to be started again only on a profile it does
        // not know): it goes under the converter's filter itself.
        if (!filter.isEmpty() && (!buildId.isEmpty() || attempt > 0) && !reader::applyFilter(filter, true)) {
            p.kill();
            p.waitForFinished(2000);
            return fail(ConversionError::Failed, QStringLiteral("the reader cannot give up starting processes"));
        }
        const bool finished = p.waitForFinished(int(std::max<qint64>(1, deadlineMs - clock.elapsed())));
        if (!finished) {
            p.kill();
            p.waitForFinished(2000);
            return fail(ConversionError::TimedOut, QStringLiteral("the conversion ran past its deadline"));
        }
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == RestartRequested && attempt == 0)
            continue;
        if (p.exitStatus() != QProcess::NormalExit) {
            rlimit cpu{};
            rlimit as{};
            SignalEnd end;
            end.signal = p.exitCode();
            end.cpuSeconds = childrenCpuSeconds() - cpuBefore;
            if (::getrlimit(RLIMIT_CPU, &cpu) == 0 && cpu.rlim_cur != RLIM_INFINITY)
                end.cpuLimit = double(cpu.rlim_cur);
            end.peakBytes = childrenPeakBytes();
            if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
                end.addressSpace = qint64(as.rlim_cur);
            end.outOfMemoryKill = outOfMemoryKills() != oomKillsBefore;
            switch (const ConversionError::Kind kind = judgeSignalEnd(end)) {
            case ConversionError::CpuLimit:
                return fail(kind, QStringLiteral("LibreOffice used up its processor time"));
            case ConversionError::OutOfMemory:
                return fail(kind, QStringLiteral("LibreOffice ran out of the memory it is allowed"));
            case ConversionError::SystemOutOfMemory:
                return fail(kind, QStringLiteral("the system ran out of memory and LibreOffice was killed"));
            case ConversionError::Killed:
                return fail(kind, QStringLiteral("LibreOffice was killed from outside"));
            default:
                return fail(ConversionError::Failed, QStringLiteral("LibreOffice ended abnormally (%1)").arg(p.exitCode()));
            }
        }
        break;
    }
    // A first start that asked for a second and did not get one: nothing
    // is started any more either way.
    if (!filter.isEmpty() && buildId.isEmpty() && !reader::applyFilter(filter, true))
        return fail(ConversionError::Failed, QStringLiteral("the reader cannot give up starting processes"));
    const QString converted = QDir(outDir).filePath(QFileInfo(xlsPath).completeBaseName() + QStringLiteral(".xlsx"));
    if (!QFileInfo::exists(converted))
        return fail(ConversionError::Failed, QStringLiteral("LibreOffice did not convert the workbook"));
    return converted;
}

} // namespace talvex::xls
