#pragma once
#include <QString>

#include <zip.h>

namespace talvex {

// The libzip entry points this program calls, one list: the table below is
// built from it and so is the lookup that fills it. Each member has the type
// of the function <zip.h> declares.
#define TALVEX_ZIP_ENTRY_POINTS(X)                                                                             \
    X(zip_close) X(zip_compression_method_supported) X(zip_discard) X(zip_encryption_method_supported)         \
    X(zip_error_clear) X(zip_error_code_zip) X(zip_error_fini) X(zip_error_init) X(zip_error_init_with_code)   \
    X(zip_error_strerror) X(zip_fclose) X(zip_file_add) X(zip_file_get_error)                                  \
    X(zip_file_get_external_attributes) X(zip_file_set_mtime) X(zip_fopen_index) X(zip_fopen_index_encrypted)  \
    X(zip_fread) X(zip_get_archive_comment) X(zip_get_error) X(zip_get_name) X(zip_get_num_entries)            \
    X(zip_name_locate) X(zip_open) X(zip_open_from_source) X(zip_set_file_compression) X(zip_source_buffer)    \
    X(zip_source_buffer_create) X(zip_source_close) X(zip_source_error) X(zip_source_free) X(zip_source_keep)  \
    X(zip_source_open) X(zip_source_read) X(zip_source_stat) X(zip_stat_index) X(zip_stat_init) X(zip_strerror)

// libzip is loaded when the first archive is opened, not when the program
// starts: most runs never open one, and mapping the library (and the
// libraries it pulls in) would slow every start.
struct ZipLibrary {
#define TALVEX_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
    TALVEX_ZIP_ENTRY_POINTS(TALVEX_ZIP_MEMBER)
#undef TALVEX_ZIP_MEMBER
};

// The table, loaded on the first call (the shared object whose header the
// program was built with) and kept for the
// life of the process; safe from any thread. Null when the library or any
// entry point is missing, never partly filled; then `why`, when given, gets
// the text to show the user, saying what is missing.
const ZipLibrary* zipLibrary(QString* why = nullptr);

// Tests only: the next zipLibrary() loads this file instead (a name or path
// as QLibrary takes it); an empty name goes back to the built-against one. Call it
// while no archive is open: the table loaded before is forgotten.
void setZipLibraryFileName(const QString& fileName);

} // namespace talvex
