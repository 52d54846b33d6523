// Writing the skin number, apart from the skin readers in Skins.cpp: the
// network library takes those in, and this writer would bring the file error
// texts in with them.
#include "gui/Skins.h"
#include "base/FileErrors.h"
#include "base/Schema.h"

#include <QSaveFile>

#include <cerrno>

namespace talvex {

Result saveSkinName(const QString& folderRoot, const QString& skinName)
{
    const QString path = folderRoot + u'/' + schema::SkinFile;
    const QByteArray line = skinName.toUtf8() + "\r\n";
    QSaveFile file(path);
    // Never written over in place: a failure leaves the number saved before.
    file.setDirectWriteFallback(false);
    bool written = file.open(QIODevice::WriteOnly);
    // Flushed before the commit: a line this short waits in Qt's buffer, and
    // a commit whose buffer met a full disk still put the empty file in place.
    written = written && file.write(line) == line.size() && file.flush();
    int error = written ? 0 : errno;
    if (written && !file.commit()) {
        written = false;
        error = errno;
    }
    if (written)
        return Result::success();
    file.cancelWriting();
    // A file the disk will not let be replaced is worded by Qt in its own
    // terms ("... is not writable"), in English where it has no catalogue;
    // the file system tells why.
    if (const QString why = diskErrorReason(writeRefusal(path)); !why.isEmpty())
        return failure(why);
    return failure(fileErrorText(file, error));
}

} // namespace talvex
