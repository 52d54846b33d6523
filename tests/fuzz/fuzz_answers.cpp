// libFuzzer target: any bytes given to the reader process's entry point as
// an answers file (SQLite or Jet), and its reply checked as the program
// checks it, end in a result, never a crash or a hang.
#include "capture/ReaderProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

static QString g_dir;
static QString g_path;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Made once and never destroyed: a function-local static application
    // would be destroyed at exit after Qt's own clean-up of its plug-ins
    // (QtSql's drivers among them), which Qt 6.8 does not survive. Held by a
    // pointer, it stays reachable, so no leak is reported either.
    static QCoreApplication* const app = new QCoreApplication(*argc, *argv);
    (void)app;
    g_dir = QDir::tempPath() + QStringLiteral("/talvex-fuzz-answers-%1").arg(getpid());
    QDir().mkpath(g_dir);
    g_path = g_dir + QStringLiteral("/file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile::remove(g_path + QStringLiteral("-wal"));
        QFile::remove(g_path + QStringLiteral("-shm"));
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    using namespace talvex;
    const QByteArray reply = reader::serve(reader::Job::AnswersFile, g_path, g_dir);
    if (const Expected<reader::Reply> r = reader::decodeReply(reply, reader::Job::AnswersFile); !r)
        __builtin_trap(); // the reader's own reply must always decode
    else if (r->refusal.isEmpty())
        (void)answersfile::checkAnswers(r->answers);
    return 0;
}
