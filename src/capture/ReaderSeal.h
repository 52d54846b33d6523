#pragma once
#include <QString>
#include <QStringList>

namespace talvex::reader {

// What the kernel let the reader shut itself in with. Every part is kept by
// the reader for the rest of its life and inherited by whatever it starts
// (LibreOffice included), across exec.
struct Seal {
    // No socket reaches anything: connect() is refused whatever the socket
    // (so no socket path and no abstract name outside is reached), only a
    // local stream socket can be made (to be listened on) and only a local
    // stream or packet pair; no TCP, UDP, DNS or raw packets, and no
    // io_uring to go round the refusal.
    bool network = false;
    // Nothing outside the private folder can be written, and nothing read
    // but the system's program, library, font and configuration folders.
    bool files = false;
    // The kernel's version of the file-system rules (0: none).
    int landlockAbi = 0;
    // Namespaces of its own: an empty network (not even loopback).
    bool namespaces = false;
    // In those namespaces, a view of the file system in which the private
    // folder is also /tmp and /var/tmp, where LibreOffice keeps its pipe,
    // and /run (where the system's local sockets are) is empty; false when
    // a mount of it failed.
    bool view = false;
    // Where the private folder is seen from now on.
    QString folder;
    // Why a part is missing, for the record.
    QStringList missing;

    // Without namespaces (a system that refuses them to an unprivileged
    // user) the filter and the file-system rules hold alone; namespaces
    // entered with a mount missing are not the seal counted on.
    bool whole() const { return network && files && (!namespaces || view); }
};

// The folders (besides the private one) the reader and LibreOffice may read:
// programs, libraries, fonts, configuration, and the kernel's views of the
// process and the machine. Missing ones are passed over.
QStringList readableSystemFolders();

// Shuts the calling process in: namespaces of its own where the kernel lets
// an unprivileged user have them, no new privileges, the socket filter, then
// the file-system rules (only privateDir writable). Irreversible. Call it
// while the process has a single thread, after the file to read is copied
// into privateDir and before anything of it is read or any program is
// started.
// withNamespaces false leaves the namespaces out, as on a system that
// refuses them to an unprivileged user.
Seal sealIn(const QString& privateDir, bool withNamespaces = true);

} // namespace talvex::reader
