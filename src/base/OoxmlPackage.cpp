#include "base/OoxmlPackage.h"
#include "base/FileErrors.h"

#include <QSaveFile>

#include <zip.h>

#include <cerrno>
#include <ctime>
#include <memory>

namespace talvex {

namespace {

// 2000-01-01 00:00 UTC: a fixed date for every part.
constexpr time_t PartDate = 946684800;

QString zipReason(zip_error_t* error) { return QString::fromLocal8Bit(zip_error_strerror(error)); }

struct SourceFree {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

} // namespace

Expected<QByteArray> buildPackage(const std::vector<PackagePart>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    SourcePtr memory(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!memory) {
        const QString why = zipReason(&error);
        zip_error_fini(&error);
        return failure(why);
    }
    // The archive is written back into the memory source when it closes; the
    // extra reference keeps the source alive past zip_close.
    zip_source_keep(memory.get());
    zip_t* zip = zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(memory.get()); // the reference zip_open_from_source did not take
        const QString why = zipReason(&error);
        zip_error_fini(&error);
        return failure(why);
    }
    zip_error_fini(&error);

    auto discard = [zip](const QString& why) {
        const QString reason = why + QStringLiteral(": ") + QString::fromLocal8Bit(zip_strerror(zip));
        zip_discard(zip);
        return failure(reason);
    };
    for (const PackagePart& part : parts) {
        // zip_source_buffer does not copy: the parts outlive zip_close below.
        zip_source_t* src = zip_source_buffer(zip, part.data.constData(), zip_uint64_t(part.data.size()), 0);
        if (!src)
            return discard(part.name);
        const zip_int64_t index = zip_file_add(zip, part.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            return discard(part.name);
        }
        const zip_uint64_t i = zip_uint64_t(index);
        if (zip_set_file_compression(zip, i, part.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0
            || zip_file_set_mtime(zip, i, PartDate, 0) != 0)
            return discard(part.name);
    }
    if (zip_close(zip) != 0)
        return discard(QStringLiteral("zip"));

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(memory.get(), &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return failure(QString::fromLocal8Bit(zip_error_strerror(zip_source_error(memory.get()))));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    if (zip_source_open(memory.get()) != 0)
        return failure(QString::fromLocal8Bit(zip_error_strerror(zip_source_error(memory.get()))));
    const zip_int64_t read = zip_source_read(memory.get(), bytes.data(), zip_uint64_t(bytes.size()));
    zip_source_close(memory.get());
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
    if (file.write(bytes) != bytes.size()) {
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
