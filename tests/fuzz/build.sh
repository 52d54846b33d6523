#!/bin/sh
# Builds the three fuzz targets with clang, libFuzzer, AddressSanitizer and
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
     $root/src/base/DataFolder.cpp $root/src/base/SettingsStore.cpp $root/src/capture/ReaderSeal.cpp
     $root/src/base/ZipLibrary.cpp $root/src/base/FileErrors.cpp"
for t in fuzz_xlsx fuzz_answers; do
  # fuzz_xlsx packs part-shaped inputs itself (libzip is already linked)
  clang++ $flags $cflags -DTALVEX_VERSION_MAJOR=2 -DTALVEX_VERSION_MINOR=11 -o "$out/$t" "$here/$t.cpp" $src $libs
done
unzip_src="$root/src/maintenance/CodeModule.cpp $root/src/maintenance/ZipExtraction.cpp $root/src/maintenance/ZipDirectory.cpp
           $root/src/base/ZipLibrary.cpp"
clang++ $flags $(pkg-config --cflags Qt6Core libzip) -o "$out/fuzz_unzip" "$here/fuzz_unzip.cpp" $unzip_src \
  $(pkg-config --libs Qt6Core libzip)
# Seeds for the extractor: a few small archives.
mkdir -p "$out/corpus-unzip"
/usr/bin/python3 - "$out" <<'PY'
import sys, os, zipfile, warnings
out = sys.argv[1]
warnings.simplefilter('ignore')
# Archives: folders, a Persian name, stored and deflated entries, a duplicate
# name, an empty file; and one of each kind of trouble the extraction refuses.
def archive(name, entries):
    with zipfile.ZipFile(os.path.join(out, 'corpus-unzip', name), 'w') as z:
        for n, data, stored, mode in entries:
            info = zipfile.ZipInfo(n, (2004, 1, 3, 9, 5, 0))
            info.create_system = 3
            info.external_attr = mode << 16
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
archive('good.zip', [('docs/', b'', True, 0o40755), ('docs/a.txt', b'hello ' * 50, False, 0o100644),
                     ('\u067e\u0631\u0648\u0646\u062f\u0647/b.txt', b'persian', True, 0o100644),
                     ('docs/a.txt', b'again', True, 0o100644), ('empty', b'', True, 0o100644)])
archive('dotdot.zip', [('a/../../x', b'x', True, 0o100644)])
archive('link.zip', [('l', b'/etc', True, 0o120777), ('l/x', b'x', True, 0o100644)])
archive('clash.zip', [('a', b'file', True, 0o100644), ('a/b', b'x', True, 0o100644)])
# Entry lists (first byte odd): a flag byte and a name a line.
for i, names in enumerate([b'\x00docs/\n\x02docs/a.txt\n\x00\xd9\xbe.txt\n\x00docs/a.txt',
                           b'\x00a b/c d.txt\n\x04secret.txt\n\x00x/y/z\n\x00x/y',
                           b'\x00ok\n\x01link\n\x00../up\n\x00C:x']):
    open(os.path.join(out, 'corpus-unzip', 'names%d' % i), 'wb').write(b'\x01' + names)
PY
echo "built $out/fuzz_xlsx, $out/fuzz_answers and $out/fuzz_unzip; seeds in $here/corpus-xlsx and $here/corpus-answers"
