#include "capture/ReaderProcess.h"

#include "capture/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace talvex::reader {

namespace {

constexpr int ExitOutOfMemory = 3;

// Copies at most maxBytes of the user's file into the private folder; the
// user's file is only ever opened for reading.
Result copyPrivately(const QString& from, const QString& to, qint64 maxBytes)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("the file cannot be opened"));
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return failure(QStringLiteral("the private copy cannot be written"));
    qint64 total = 0;
    char buf[65536];
    for (;;) {
        const qint64 got = in.read(buf, sizeof buf);
        if (got < 0)
            return failure(QStringLiteral("the file cannot be read"));
        if (got == 0)
            break;
        total += got;
        if (total > maxBytes)
            return failure(QStringLiteral("the file is too large"));
        if (out.write(buf, got) != got)
            return failure(QStringLiteral("the private copy cannot be written"));
    }
    return out.flush() ? Result::success() : failure(QStringLiteral("the private copy cannot be written"));
}

} // namespace

ReaderProcess::ReaderProcess(QObject* parent) : QObject(parent), m_program(defaultProgram())
{
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, &ReaderProcess::onDeadline);
}

ReaderProcess::~ReaderProcess()
{
    if (m_process) {
        m_process->disconnect(this);
        endGroup();
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

QString ReaderProcess::defaultProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/talvex-reader");
}

bool ReaderProcess::isRunning() const { return m_process != nullptr; }

void ReaderProcess::start(Job job, const QString& file)
{
    if (m_process)
        return;
    m_job = job;
    m_output.clear();
    m_endedFor = Fault::None;
    m_pid = 0;

    m_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/talvex-reader-XXXXXX"));
    if (!m_dir->isValid()) {
        finish({Fault::NotStarted, QStringLiteral("no private folder can be made"), {}});
        return;
    }
    const QString copy = m_dir->filePath(QStringLiteral("file"));
    if (const Result copied = copyPrivately(file, copy, m_limits.maxFileBytes); !copied) {
        // Not read at all: the same refusal as a file the reader cannot read.
        Outcome o;
        o.reply.job = job;
        o.reply.refusal = copied.error();
        finish(o);
        return;
    }
    // A SQLite file in WAL mode may hold its latest rows in its log.
    if (job == Job::AnswersFile && QFileInfo::exists(file + QStringLiteral("-wal")))
        (void)copyPrivately(file + QStringLiteral("-wal"), copy + QStringLiteral("-wal"), m_limits.maxFileBytes);

    QFile head(copy);
    const bool isXls = job == Job::Workbook && head.open(QIODevice::ReadOnly) && Workbook::looksLikeXls(head.read(8));
    head.close();
    const int cpu = isXls ? m_limits.conversionCpuSeconds : m_limits.cpuSeconds;
    const int deadline = isXls ? m_limits.conversionDeadlineMs : m_limits.deadlineMs;
    const rlim_t addressSpace = rlim_t(m_limits.addressSpaceBytes);

    auto* p = new QProcess(this);
    m_process = p;
    p->setProgram(m_program);
    p->setArguments({job == Job::AnswersFile ? QStringLiteral("--answers") : QStringLiteral("--workbook"), copy,
                     QStringLiteral("--conversion-deadline-ms"), QString::number(std::max(1000, deadline - 5000))});
    p->setWorkingDirectory(m_dir->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), m_dir->path());
    p->setProcessEnvironment(env);
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    // In the child, before the reader runs: a process group of its own (so
    // that the deadline ends whatever it started too) and its limits.
    p->setChildProcessModifier([addressSpace, cpu] {
        ::setpgid(0, 0);
        const rlimit as{addressSpace, addressSpace};
        ::setrlimit(RLIMIT_AS, &as);
        const rlimit cpuTime{rlim_t(cpu), rlim_t(cpu) + 2};
        ::setrlimit(RLIMIT_CPU, &cpuTime);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit fileSize{rlim_t(256) * 1024 * 1024, rlim_t(256) * 1024 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    connect(p, &QProcess::readyReadStandardOutput, this, &ReaderProcess::onOutput);
    connect(p, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) { onFinished(code, int(status)); });
    connect(p, &QProcess::errorOccurred, this, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart && m_process == p) {
            m_process = nullptr;
            p->deleteLater();
            finish({Fault::NotStarted, QStringLiteral("%1 cannot be started").arg(m_program), {}});
        }
    });
    m_deadline->start(deadline);
    p->start(QIODevice::ReadOnly);
    m_pid = p->processId();
}

void ReaderProcess::onOutput()
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    if (m_output.size() > m_limits.maxReplyBytes && m_endedFor == Fault::None) {
        m_endedFor = Fault::BadReply;
        endGroup();
        m_process->kill();
    }
}

void ReaderProcess::onDeadline()
{
    if (!m_process || m_endedFor != Fault::None)
        return;
    m_endedFor = Fault::DeadlinePassed;
    endGroup();
    m_process->kill();
}

void ReaderProcess::endGroup()
{
    if (m_pid > 0)
        ::kill(-pid_t(m_pid), SIGKILL);
}

void ReaderProcess::onFinished(int exitCode, int exitStatus)
{
    if (!m_process)
        return;
    m_output += m_process->readAllStandardOutput();
    endGroup(); // a converter the reader left behind ends too
    m_process->deleteLater();
    m_process = nullptr;
    m_deadline->stop();

    Outcome o;
    o.reply.job = m_job;
    if (m_endedFor != Fault::None) {
        o.fault = m_endedFor;
        o.detail = m_endedFor == Fault::DeadlinePassed ? QStringLiteral("the reader ran past its deadline")
                                                       : QStringLiteral("the reader's output passed its limit");
    } else if (exitStatus == QProcess::CrashExit) {
        // A crash exit's code is the signal that ended the reader.
        o.fault = exitCode == SIGXCPU || exitCode == SIGKILL ? Fault::CpuLimit : Fault::Crashed;
        o.detail = QStringLiteral("the reader ended on signal %1").arg(exitCode);
    } else if (exitCode == ExitOutOfMemory) {
        o.fault = Fault::MemoryLimit;
        o.detail = QStringLiteral("the reader ran out of the memory it is allowed");
    } else if (exitCode != 0) {
        o.fault = Fault::Crashed;
        o.detail = QStringLiteral("the reader ended with code %1").arg(exitCode);
    } else if (Expected<Reply> reply = decodeReply(m_output, m_job); !reply) {
        o.fault = Fault::BadReply;
        o.detail = reply.error();
    } else {
        o.reply = std::move(*reply);
        if (o.reply.fault != Fault::None) {
            o.fault = o.reply.fault;
            o.detail = o.reply.refusal;
        }
    }
    finish(o);
}

void ReaderProcess::finish(Outcome outcome)
{
    outcome.reply.job = m_job; // every outcome says which read it ends
    m_deadline->stop();
    m_dir.reset(); // the private copy and all the reader made go with it
    // Always delivered from the event loop, never from inside start().
    QMetaObject::invokeMethod(this, [this, outcome] { emit finished(outcome); }, Qt::QueuedConnection);
}

Outcome readFile(Job job, const QString& file, const Limits& limits, const QString& program)
{
    ReaderProcess reader;
    if (!program.isEmpty())
        reader.setProgram(program);
    reader.setLimits(limits);
    Outcome result;
    QEventLoop loop;
    QObject::connect(&reader, &ReaderProcess::finished, &loop, [&](const Outcome& o) {
        result = o;
        loop.quit();
    });
    reader.start(job, file);
    loop.exec();
    return result;
}

} // namespace talvex::reader
