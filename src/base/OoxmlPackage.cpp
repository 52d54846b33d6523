#include "base/OoxmlPackage.h"
#include "base/FileErrors.h"
#include "base/ZipLibrary.h"

#include <QSaveFile>

#include <cerrno>
#include <ctime>
#include <memory>

namespace talvex {

namespace {

// 2000-01-01 00:00 UTC: a fixed date for every part.
constexpr time_t PartDate = 946684800;

QString zipReason(const ZipLibrary& libzip, zip_error_t* error)
{
    return QString::fromLocal8Bit(libzip.zip_error_strerror(error));
}

struct SourceFree {
    const ZipLibrary* libzip;
    void operator()(zip_source_t* s) const { libzip->zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

} // namespace

Expected<QByteArray> buildPackage(const std::vector<PackagePart>& parts)
{
    QString missing;
    const ZipLibrary* loaded = zipLibrary(&missing);
    if (!loaded)
        return failure(missing);
    const ZipLibrary& libzip = *loaded;

    zip_error_t error;
    libzip.zip_error_init(&error);
    SourcePtr memory(libzip.zip_source_buffer_create(nullptr, 0, 0, &error), SourceFree{&libzip});
    if (!memory) {
        const QString why = zipReason(libzip, &error);
        libzip.zip_error_fini(&error);
        return failure(why);
    }
    // The archive is written back into the memory source when it closes; the
    // extra reference keeps the source alive past zip_close.
    libzip.zip_source_keep(memory.get());
    zip_t* zip = libzip.zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error);
    if (!zip) {
        libzip.zip_source_free(memory.get()); // the reference zip_open_from_source did not take
        const QString why = zipReason(libzip, &error);
        libzip.zip_error_fini(&error);
        return failure(why);
    }
    libzip.zip_error_fini(&error);

    auto discard = [zip, &libzip](const QString& why) {
        const QString reason = why + QStringLiteral(": ") + QString::fromLocal8Bit(libzip.zip_strerror(zip));
        libzip.zip_discard(zip);
        return failure(reason);
    };
    for (const PackagePart& part : parts) {
        // zip_source_buffer does not copy: the parts outlive zip_close below.
        zip_source_t* src = libzip.zip_source_buffer(zip, part.data.constData(), zip_uint64_t(part.data.size()), 0);
        if (!src)
            return discard(part.name);
        const zip_int64_t index = libzip.zip_file_add(zip, part.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            libzip.zip_source_free(src);
            return discard(part.name);
        }
        const zip_uint64_t i = zip_uint64_t(index);
        if (libzip.zip_set_file_compression(zip, i, part.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0
            || libzip.zip_file_set_mtime(zip, i, PartDate, 0) != 0)
            return discard(part.name);
    }
    if (libzip.zip_close(zip) != 0)
        return discard(QStringLiteral("zip"));

    zip_stat_t st;
    libzip.zip_stat_init(&st);
    if (libzip.zip_source_stat(memory.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return failure(QString::fromLocal8Bit(libzip.zip_error_strerror(libzip.zip_source_error(memory.get()))));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    if (libzip.zip_source_open(memory.get()) != 0)
        return failure(QString::fromLocal8Bit(libzip.zip_error_strerror(libzip.zip_source_error(memory.get()))));
    const zip_int64_t read = libzip.zip_source_read(memory.get(), bytes.data(), zip_uint64_t(bytes.size()));
    libzip.zip_source_close(memory.get());
    if (read != zip_int64_t(bytes.size()))
        return failure(QStringLiteral("zip: short read"));
    return bytes;
}

Result writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Writing over the file directly when no temporary can be made beside it
    // would break the promise of no partial file.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return failure(fileErrorText(file));
    // Flushed before the commit: what still waits in Qt's buffer is written
    // only when the commit closes the file, and a commit does not see that
    // write fail (a full disk would get the file cut short, said as saved).
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = fileErrorText(file, errno);
        file.cancelWriting();
        return failure(why);
    }
    if (!file.commit()) {
        const int error = errno;
        return failure(fileErrorText(file, error));
    }
    return {};
}

} // namespace talvex
