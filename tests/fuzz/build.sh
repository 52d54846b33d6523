#!/bin/sh
# Builds the two fuzz targets with clang, libFuzzer, AddressSanitizer and
# UBSan. Not part of the main build or of CTest. Usage:
#   tests/fuzz/build.sh [out-dir]        (default: build-fuzz in the repo root)
#   build-fuzz/fuzz_xlsx -max_total_time=600 -timeout=10 -rss_limit_mb=2048 \
#       build-fuzz/corpus-xlsx tests/fuzz/corpus-xlsx
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz}
mkdir -p "$out/corpus-xlsx" "$out/corpus-answers"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I$root/src"
pkgs="Qt6Core Qt6Sql libzip libmdb"
cflags=$(pkg-config --cflags $pkgs)
libs=$(pkg-config --libs $pkgs)
src="$root/src/capture/ReaderProtocol.cpp $root/src/capture/XlsConversion.cpp $root/src/capture/Workbook.cpp
     $root/src/capture/ExcelImport.cpp $root/src/capture/AnswersFile.cpp $root/src/capture/JetFile.cpp
     $root/src/base/Keying.cpp $root/src/base/TextRules.cpp $root/src/base/Database.cpp $root/src/base/Schema.cpp
     $root/src/base/DataFolder.cpp"
for t in fuzz_xlsx fuzz_answers; do
  # fuzz_xlsx packs part-shaped inputs itself (libzip is already linked)
  clang++ $flags $cflags -DTALVEX_VERSION_MAJOR=2 -DTALVEX_VERSION_MINOR=11 -o "$out/$t" "$here/$t.cpp" $src $libs
done
echo "built $out/fuzz_xlsx and $out/fuzz_answers; seeds in $here/corpus-xlsx and $here/corpus-answers"
