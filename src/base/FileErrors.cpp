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

struct Reason {
    int error;
    const char16_t* text;
};

// The errors a file on a local disk, a memory stick or a network share
// meets in practice, each in words that say what happened and, where there
// is one, what to do.
const Reason kReasons[] = {
    {ENOSPC, u"ديسک پر است و جايي براي نوشتن نمانده است"},
    {EDQUOT, u"ديسک پر است و جايي براي نوشتن نمانده است"},
    {EFBIG, u"فايل از بزرگ ترين اندازه اي که اين ديسک مي پذيرد بزرگ تر است"},
    {EROFS, u"ديسک فقط خواندني است و چيزي روي آن نوشته نمي شود"},
    {EACCES, u"اجازه نوشتن در اين محل يا خواندن اين فايل داده نشده است"},
    {EPERM, u"اجازه نوشتن در اين محل يا خواندن اين فايل داده نشده است"},
    {EIO, u"ديسک در خواندن يا نوشتن خطا داد: ديسک يا حافظه جدا شده است يا آسيب ديده است"},
    {ENOENT, u"فايل يا پوشه پيدا نشد؛ شايد ديسک يا حافظه اي که روي آن بود جدا شده است"},
    {ENODEV, u"ديسک يا حافظه در دسترس نيست؛ شايد جدا شده است"},
    {ENXIO, u"ديسک يا حافظه در دسترس نيست؛ شايد جدا شده است"},
    {ENOTCONN, u"ارتباط با ديسک يا حافظه قطع شده است؛ شايد جدا شده است"},
    {ESTALE, u"ارتباط با فايل روي ديسک شبکه از دست رفته است؛ دوباره امتحان کنيد"},
    {ETIMEDOUT, u"ديسک شبکه به موقع پاسخ نداد؛ دوباره امتحان کنيد"},
    {ENOTDIR, u"بخشي از مسير پوشه نيست"},
    {EISDIR, u"اين مسير پوشه است، نه فايل"},
    {ENOTEMPTY, u"پوشه خالي نيست"},
    {EEXIST, u"فايل يا پوشه اي با اين نام از پيش وجود دارد"},
    {ENAMETOOLONG, u"نام فايل يا مسير آن بيش از اندازه بلند است"},
    {EINVAL, u"اين نام يا اين کار براي اين ديسک پذيرفتني نيست"},
    {ELOOP, u"پيوندهاي مسير بي پايان به يکديگر اشاره مي کنند"},
    {EXDEV, u"فايل را نمي توان از اين ديسک به ديسک ديگري جابجا کرد"},
    {EMFILE, u"فايلهاي باز بيش از اندازه است؛ برنامه هاي ديگر را ببنديد و دوباره امتحان کنيد"},
    {ENFILE, u"فايلهاي باز بيش از اندازه است؛ برنامه هاي ديگر را ببنديد و دوباره امتحان کنيد"},
    {EBUSY, u"فايل يا ديسک در دست برنامه ديگري است"},
    {ETXTBSY, u"فايل در حال اجرا است و در آن نمي توان نوشت"},
    {EAGAIN, u"فايل اکنون در دسترس نيست؛ کمي بعد دوباره امتحان کنيد"},
    {ENOMEM, u"حافظه کافي نيست"},
    {EOPNOTSUPP, u"اين ديسک اين کار را نمي پذيرد"},
};

// The error number whose system text Qt gave a failed file; 0 when the text
// is Qt's own. (Looked up anew each time: the texts follow the locale.)
int errorOfText(const QString& text)
{
    for (int error = 1; error < 256; ++error)
        if (text == qt_error_string(error))
            return error;
    return 0;
}

} // namespace

QString diskErrorReason(int error)
{
    for (const Reason& r : kReasons)
        if (r.error == error)
            return QString::fromUtf16(r.text);
    return {};
}

QString diskErrorReason(const QFileDevice& file, int errorNumber)
{
    if (file.error() != QFileDevice::NoError) {
        if (const QString reason = diskErrorReason(errorOfText(file.errorString())); !reason.isEmpty())
            return reason;
    }
    return diskErrorReason(errorNumber);
}

QString systemErrorText(int error)
{
    if (const QString reason = diskErrorReason(error); !reason.isEmpty())
        return reason;
    if (error == 0)
        return QStringLiteral("خطاي نامشخص سيستم");
    return QStringLiteral("خطاي سيستم شماره %1").arg(error);
}

QString fileErrorText(const QFileDevice& file, int errorNumber)
{
    if (file.error() != QFileDevice::NoError)
        if (const int error = errorOfText(file.errorString()); error != 0)
            return systemErrorText(error);
    if (errorNumber != 0)
        return systemErrorText(errorNumber);
    // Qt's own words for its own errors (a file not open, a position out of
    // range) are English too; the kind of error tells support what failed.
    return QStringLiteral("خطاي نامشخص در کار با فايل (نوع %1)").arg(int(file.error()));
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
