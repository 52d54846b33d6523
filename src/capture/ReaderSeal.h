#pragma once
#include <QString>
#include <QStringList>

namespace talvex::reader {

// What the kernel let the reader shut itself in with. Every part is kept by
// the reader for the rest of its life and inherited by whatever it starts
// (LibreOffice included), across exec.
struct Seal {
    // The system-call filter holds, with every capability given up. It
    // allows only the calls the reader and LibreOffice need; among what it
    // refuses: no socket reaches anything (connect() is refused whatever
    // the socket; only a local stream socket can be made, to be listened
    // on, and only a local stream or packet pair; no io_uring); no file's
    // mode, owner, times, extended attributes or inode flags change, and no
    // file is watched; no limit, priority, scheduling or processor set of
    // another process changes; no namespace, mount, trace, BPF, performance
    // counter, SysV IPC, message queue or keyring; no new session.
    bool calls = false;
    // Nothing outside the private folder can be written, nothing read but
    // the system's program, library, font and configuration folders, and
    // nothing run from the private folder.
    bool files = false;
    // The kernel's version of the file-system rules (0: none).
    int landlockAbi = 0;
    // Namespaces of its own: an empty network (not even loopback), no IPC
    // object of outside, and processes of its own (none outside visible, a
    // bounded number of its own).
    bool namespaces = false;
    // In those namespaces, a view of the file system that is read only but
    // for the private folder, a file system of its own of the read's disk
    // budget holding a copy of the folder's files, which is also /tmp and
    // /var/tmp (where LibreOffice keeps its pipe); /run (where the system's
    // local sockets are) is empty and /proc shows the namespace's processes
    // alone. False when a step of it failed.
    bool view = false;
    // Where the private folder is seen from now on.
    QString folder;
    // Why a part is missing, for the record.
    QStringList missing;

    // Without namespaces (a system that refuses them to an unprivileged
    // user, or where a step of the view cannot be made) the filter and the
    // file-system rules hold alone; namespaces entered with a step of the
    // view missing after all are not the seal counted on.
    bool whole() const { return calls && files && (!namespaces || view); }
    // In namespaces whose view failed after its trial had made it whole:
    // the private folder may be hidden, nothing is read in such a view.
    bool broken() const { return namespaces && !view; }
};

// The folders (besides the private one) the reader and LibreOffice may read:
// programs, libraries, fonts, configuration, and the kernel's views of the
// process and the machine. Missing ones are passed over.
QStringList readableSystemFolders();

// Shuts the calling process in: namespaces of its own where the kernel lets
// an unprivileged user have them, no new privileges and no capabilities,
// the call filter, then the file-system rules (only privateDir writable).
// Irreversible. Call it while the process has a single thread, after the
// file to read is copied into privateDir and before anything of it is read
// or any program is started. With namespaces, the caller stays outside and
// waits (it ends as the reader ends, never returning from here): a process
// of the new process namespace returns in its place.
// withNamespaces false leaves the namespaces out, as on a system that
// refuses them to an unprivileged user. Nothing is ever run from privateDir;
// testProgram, given by the tests alone, is one program outside the
// system's folders that may still be run (their probe).
Seal sealIn(const QString& privateDir, bool withNamespaces = true, const QString& testProgram = QString());

// The filter laid over the reader's own once no process is to be started:
// threads alone, each made with exactly the C library's flags (so all of a
// process's threads share its one table of descriptors), no process. The
// converter is put under it before it starts; the reader puts itself under
// it once it has started the converter, or at once when it converts
// nothing. Made once, before the converter is started (what is made here
// may allocate); empty, with the reason in *missing, where it cannot be made.
QByteArray threadsOnlyFilter(QStringList* missing);

// Puts the calling process under a filter made above: the calling thread
// alone (a child between fork and exec), or every thread of the process.
// Only system calls: safe in a child that shares its parent's memory until
// it execs.
bool applyFilter(const QByteArray& program, bool everyThread = false);

} // namespace talvex::reader
