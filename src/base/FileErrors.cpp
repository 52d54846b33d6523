#include "base/FileErrors.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <cerrno>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace talvex {

namespace {
const int kKnownErrors[] = {ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM};
} // namespace

QString diskErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("ديسک پر است و جايي براي نوشتن نمانده است");
    case EFBIG:
        return QStringLiteral("فايل از بزرگ ترين اندازه اي که اين ديسک مي پذيرد بزرگ تر است");
    case EROFS:
        return QStringLiteral("ديسک فقط خواندني است و چيزي روي آن نوشته نمي شود");
    case EACCES:
    case EPERM:
        return QStringLiteral("اجازه نوشتن در اين محل يا خواندن اين فايل داده نشده است");
    default:
        return {};
    }
}

QString diskErrorReason(const QFileDevice& file, int errorNumber)
{
    if (file.error() != QFileDevice::NoError) {
        const QString text = file.errorString();
        for (const int error : kKnownErrors)
            if (text == qt_error_string(error))
                return diskErrorReason(error);
    }
    return diskErrorReason(errorNumber);
}

QString systemErrorText(int error)
{
    const QString reason = diskErrorReason(error);
    return reason.isEmpty() ? qt_error_string(error) : reason;
}

QString fileErrorText(const QFileDevice& file, int errorNumber)
{
    if (const QString reason = diskErrorReason(file, errorNumber); !reason.isEmpty())
        return reason;
    if (file.error() == QFileDevice::NoError && errorNumber != 0)
        return qt_error_string(errorNumber);
    return file.errorString();
}

int writeRefusal(const QString& path)
{
    const auto refusal = [](const QString& p) {
        // AT_EACCESS: asked as the program's own user, which root passes
        // unless the disk is read only or the entry is unchangeable.
        return ::faccessat(AT_FDCWD, QFile::encodeName(p).constData(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
    };
    const QFileInfo info(path);
    if (info.exists() && !info.isDir()) {
        if (const int error = refusal(path); error != 0)
            return error;
    }
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (const int error = refusal(folder); error != 0)
        return error;
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && disk.f_bavail == 0)
        return ENOSPC;
    return 0;
}

} // namespace talvex
