#!/bin/sh
# Builds the three fuzz targets with clang, libFuzzer and AddressSanitizer.
# Not part of the main build or of CTest. Usage:
#   tests/fuzz/build.sh [out-dir]        (default: build-fuzz in the repo root)
#   build-fuzz/fuzz_xlsx -max_total_time=120 build-fuzz/corpus-xlsx
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/build-fuzz}
mkdir -p "$out"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -I$root/src"
pkgs="Qt6Core Qt6Sql libzip freexl libmdb"
cflags=$(pkg-config --cflags $pkgs)
libs=$(pkg-config --libs $pkgs)
src="$root/src/capture/Workbook.cpp $root/src/capture/ExcelImport.cpp $root/src/base/Keying.cpp
     $root/src/capture/AnswersFile.cpp $root/src/capture/JetFile.cpp $root/src/base/TextRules.cpp
     $root/src/base/Database.cpp $root/src/base/Schema.cpp $root/src/base/DataFolder.cpp"
for t in fuzz_xlsx fuzz_answers; do
  clang++ $flags $cflags -o "$out/$t" "$here/$t.cpp" $src $libs
done
unzip_src="$root/src/maintenance/CodeModule.cpp $root/src/maintenance/ZipExtraction.cpp $root/src/maintenance/ZipDirectory.cpp"
clang++ $flags $(pkg-config --cflags Qt6Core libzip) -o "$out/fuzz_unzip" "$here/fuzz_unzip.cpp" $unzip_src \
  $(pkg-config --libs Qt6Core libzip)
# Seeds: the shipped template, a small workbook, the Jet fixture, an answers
# file and a few small archives.
mkdir -p "$out/corpus-xlsx" "$out/corpus-answers" "$out/corpus-unzip"
/usr/bin/python3 - "$out" "$root" <<'PY'
import sys, shutil, sqlite3, glob, os
out, root = sys.argv[1], sys.argv[2]
for f in glob.glob(os.path.join(root, 'build*', 'seed', 'extra', '*.xlsx'))[:1]:
    shutil.copy(f, os.path.join(out, 'corpus-xlsx', 'template.xlsx'))
import openpyxl
wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Talvex'
ws['Z3'] = 'Talvex 240'; ws['C2'] = 3; ws['C3'] = '4'
wb.save(os.path.join(out, 'corpus-xlsx', 'small.xlsx'))
# The same parts stored without compression, so that mutations reach the XML.
import zipfile
src = zipfile.ZipFile(os.path.join(out, 'corpus-xlsx', 'small.xlsx'))
with zipfile.ZipFile(os.path.join(out, 'corpus-xlsx', 'stored.xlsx'), 'w', zipfile.ZIP_STORED) as z:
    for n in src.namelist():
        z.writestr(n, src.read(n))
shutil.copy(os.path.join(root, 'tests', 'fixtures', 'jet4-sample.mdb'), os.path.join(out, 'corpus-answers', 'jet.mdb'))
p = os.path.join(out, 'corpus-answers', 'good.TALVEX240')
if os.path.exists(p): os.remove(p)
db = sqlite3.connect(p)
for t, lo, hi in ((1, 1, 100), (2, 101, 200), (3, 201, 243)):
    cols = [str(i) for i in range(lo, hi + 1)]
    db.execute('CREATE TABLE Answer%d (ID INTEGER PRIMARY KEY, Code TEXT, %s)' % (t, ','.join('"%s" TEXT' % c for c in cols)))
    db.execute('INSERT INTO Answer%d (Code, %s) VALUES (?, %s)' % (t, ','.join('"%s"' % c for c in cols), ','.join('?' * len(cols))),
               ['1'] + ['1' if int(c) >= 242 else '3' for c in cols])
db.commit(); db.close()
# Archives: folders, a Persian name, stored and deflated entries, a duplicate
# name, an empty file; and one of each kind of trouble the extraction refuses.
import warnings
warnings.simplefilter('ignore')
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
echo "built $out/fuzz_xlsx, $out/fuzz_answers and $out/fuzz_unzip"
