#pragma once
#include "capture/ReaderProtocol.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

namespace talvex::reader {

// Bounds on one read of an outside file.
struct Limits {
    qint64 addressSpaceBytes = 512LL * 1024 * 1024;
    int cpuSeconds = 15;
    int deadlineMs = 30000;
    // An .xls is converted by LibreOffice first, which needs longer.
    int conversionCpuSeconds = 40;
    int conversionDeadlineMs = 60000;
    qint64 maxReplyBytes = 1024 * 1024;
    qint64 maxFileBytes = 64LL * 1024 * 1024;
};

// How one read ended: a fault, or the reader's reply (which may itself be a
// refusal of the file).
struct Outcome {
    Fault fault = Fault::None;
    QString detail; // for the record: what exactly happened
    Reply reply;
    bool hasReply() const { return fault == Fault::None; }
};

// Reads a file the user chose in the reader program (talvex-reader, beside
// this program): a private copy of the file in a private temporary folder,
// an address-space and a processor-time limit set in the child, a
// wall-clock deadline kept here, standard error discarded and standard
// output capped. The window's event loop keeps running meanwhile; the
// outcome comes by the signal finished(). Destroying the object ends a
// read in progress and everything it started.
class ReaderProcess : public QObject {
    Q_OBJECT
public:
    explicit ReaderProcess(QObject* parent = nullptr);
    ~ReaderProcess() override;

    // The reader program beside this program.
    static QString defaultProgram();
    void setProgram(const QString& program) { m_program = program; }
    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    bool isRunning() const;
    // Starts a read; finished() follows once, also when it could not start.
    void start(Job job, const QString& file);

signals:
    void finished(const talvex::reader::Outcome& outcome);

private:
    void onOutput();
    void onFinished(int exitCode, int exitStatus);
    void onDeadline();
    void endGroup();
    void finish(Outcome outcome);

    QString m_program;
    Limits m_limits;
    Job m_job = Job::AnswersFile;
    std::unique_ptr<QTemporaryDir> m_dir;
    QPointer<QProcess> m_process;
    QTimer* m_deadline = nullptr;
    qint64 m_pid = 0;
    QByteArray m_output;
    Fault m_endedFor = Fault::None; // set when this side ended the reader
};

// One read, waited for: for tests, benchmarks and tools without a window.
Outcome readFile(Job job, const QString& file, const Limits& limits = {}, const QString& program = {});

} // namespace talvex::reader
