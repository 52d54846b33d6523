#pragma once
#include <QtGlobal>

#include <string_view>

namespace talvex::reader {

// What one read of an outside file may keep on disk at once, in every file
// it makes together (LibreOffice's profile and a converted workbook take a
// few megabytes). The reader's file system of its own is made of exactly
// this size; without one the program measures what the read keeps.
inline constexpr qint64 DiskBudgetBytes = 512LL * 1024 * 1024;

// Mount options of a tmpfs: "size=<bytes>,nr_inodes=<files>,mode=0700",
// made while compiling so that the size is the budget above and no copy of
// it.
struct TmpfsOptions {
    char text[80]{};
    constexpr operator const char*() const { return text; }
};

constexpr TmpfsOptions tmpfsOptions(qint64 sizeBytes, qint64 files)
{
    TmpfsOptions o;
    int at = 0;
    const auto put = [&](const char* s) {
        while (*s)
            o.text[at++] = *s++;
    };
    const auto number = [&](qint64 n) {
        char digits[20]{};
        int count = 0;
        do {
            digits[count++] = char('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (count > 0)
            o.text[at++] = digits[--count];
    };
    put("size=");
    number(sizeBytes);
    put(",nr_inodes=");
    number(files);
    put(",mode=0700");
    return o;
}

// The options read as the kernel expects them (checked on other figures
// than the budget's, which stays written once, above).
static_assert(std::string_view(tmpfsOptions(1048576, 64)) == "size=1048576,nr_inodes=64,mode=0700");

} // namespace talvex::reader
