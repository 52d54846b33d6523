#!/usr/bin/env python3
# Seeds for the extractor's fuzz target, written into the folder named by the
# first argument.
import sys, os, zipfile, warnings
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
warnings.simplefilter('ignore')
# Archives: folders, a Persian name, stored and deflated entries, a duplicate
# name, an empty file; and one of each kind of trouble the extraction refuses.
def archive(name, entries):
    with zipfile.ZipFile(os.path.join(out, name), 'w') as z:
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
    open(os.path.join(out, 'names%d' % i), 'wb').write(b'\x01' + names)
