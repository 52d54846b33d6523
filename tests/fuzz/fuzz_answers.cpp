// libFuzzer target: any bytes given to the answers-file reader (SQLite or
// Jet) end in a result, never a crash or a hang.
#include "capture/AnswersFile.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

static QString g_path;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_path = QStringLiteral("/tmp/talvex-fuzz-answers-%1.TALVEX240").arg(getpid());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    (void)talvex::answersfile::readAnswersFile(g_path);
    return 0;
}
