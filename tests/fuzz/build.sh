#!/bin/sh
# Builds the two fuzz targets with clang, libFuzzer and AddressSanitizer.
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
src="$root/src/capture/Workbook.cpp $root/src/capture/ExcelImport.cpp $root/src/capture/Keying.cpp
     $root/src/capture/AnswersFile.cpp $root/src/capture/JetFile.cpp $root/src/data/TextRules.cpp
     $root/src/data/Database.cpp $root/src/data/Schema.cpp $root/src/data/DataFolder.cpp"
for t in fuzz_xlsx fuzz_answers; do
  clang++ $flags $cflags -o "$out/$t" "$here/$t.cpp" $src $libs
done
# Seeds: the shipped template, a small workbook, the Jet fixture and an answers file.
mkdir -p "$out/corpus-xlsx" "$out/corpus-answers"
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
PY
echo "built $out/fuzz_xlsx and $out/fuzz_answers"
