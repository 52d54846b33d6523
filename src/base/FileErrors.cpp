#include "base/FileErrors.h"

#include <QFileDevice>
#include <cerrno>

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

} // namespace talvex
