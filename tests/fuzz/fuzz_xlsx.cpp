// libFuzzer target: any bytes given to the workbook reader and the Excel
// import end in a result, never a crash or a hang.
#include "capture/ExcelImport.h"
#include "capture/Workbook.h"

#include <QCoreApplication>
#include <QFile>

#include <unistd.h>

static QString g_path;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    g_path = QStringLiteral("/tmp/talvex-fuzz-xlsx-%1.xlsx").arg(getpid());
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
    if (auto wb = talvex::Workbook::open(g_path)) {
        for (const QString& s : (*wb)->sheetNames()) {
            (void)(*wb)->cellText(s, QStringLiteral("A1"));
            (void)(*wb)->cellText(s, QStringLiteral("Z3"));
        }
    }
    (void)talvex::excelimport::importWorkbook(g_path);
    return 0;
}
