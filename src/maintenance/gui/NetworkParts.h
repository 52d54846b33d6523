#pragma once
#include "maintenance/Connection.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QObject;
class QWidget;

namespace talvex {

struct AppContext;
class Prompts;

// The program's network code lives in a library of its own, loaded the first
// time the update corner needs it, so that the program does not map the
// network libraries at start-up. Only the library built with this program is
// loaded: its size and SHA-256, recorded when the program is linked, are
// checked on the file before it is mapped. What crosses between the two is
// this plain interface: virtual calls, std::function, Qt's own types, plain
// values and the Prompts interface; never a struct of ours whose members
// change with the build (AppContext, DataFolder). The library carries its own
// copy of the few classes it uses, and none of the program's state (the
// databases stay on the program's side), so a signal or a pointer to a member
// of one of them would not be the program's: none is used here.

// What the program hands the network windows.
struct NetworkHost {
    QString dataFolder;                 // the data folder's root
    Prompts* prompts = nullptr;         // the program's boxes
    std::function<void()> endProgram;   // ends the program once a new setup runs
};
// The host of a program's context.
NetworkHost networkHost(AppContext& ctx);

// A read of the newest version's number from the update server. The
// finished function given when it was made is called once per read started,
// unless the read is aborted first.
class VersionReading {
public:
    virtual ~VersionReading() = default;
    // False, sending nothing, for an address a transfer may not fetch and
    // while a read runs.
    virtual bool start(const QString& url) = 0;
    virtual void abort() = 0;
    // The whole read's deadline.
    virtual void setDeadline(int ms) = 0;
};

// What the update corner asks of the network code.
struct NetworkParts {
    virtual ~NetworkParts() = default;

    // Whether the system reports a connection (sends nothing).
    virtual bool isInternetConnected() const = 0;
    // A version read owned by the caller, its objects children of owner.
    virtual std::unique_ptr<VersionReading> newVersionRead(
        QObject* owner, std::function<void(std::optional<double>)> finished) const = 0;

    // The update window, loaded and run modal; returns once it has closed.
    // newerVersionFound is called when it has found a newer version and
    // closed. The deadline, when given, replaces the read's own.
    struct UpdateWindowSeams {
        ConnectionProbe isInternetConnected;
        int major = 0;
        int minor = 0;
        std::optional<int> deadlineMs;
    };
    virtual void runUpdateWindow(const NetworkHost& host, QWidget* parent, const UpdateWindowSeams& seams,
                                 std::function<void()> newerVersionFound) const = 0;

    // The download window, loaded, not shown. It deletes itself once it has
    // closed, and never while a box of its own is open; the caller shows it,
    // modal or not, and keeps at most a QPointer to it. mainWindow is
    // disabled while it is active (it is not its parent).
    virtual QDialog* newDownloadWindow(const NetworkHost& host, QWidget* mainWindow) const = 0;
};

// The network parts: those handed over with useNetworkParts() if any, else
// those of the network library beside the program, loaded on the first call
// and kept for the rest of the run. Null when the library cannot be loaded,
// with why (when given) saying so in a sentence for the operator.
const NetworkParts* networkParts(QString* why = nullptr);

// Hands over parts to use instead of the library (a program or test that
// links the network code itself); null goes back to the library.
void useNetworkParts(const NetworkParts* parts);

// Whether the system reports a connection, as the network parts tell it;
// false when they cannot be had.
bool partsSayConnected();

// The network library this program was built with: its size and its
// SHA-256 (hexadecimal), recorded at build time. The program states it once,
// before any question; without it no library is loaded.
struct NetworkLibraryIdentity {
    qint64 size = -1;
    QByteArray sha256;
};
void expectNetworkLibrary(const NetworkLibraryIdentity& identity);

// Tests only: the library's file name looked for beside the program; an
// empty name goes back to the library's own. A library already loaded stays
// in use.
void setNetworkLibraryFileName(const QString& fileName);

// The name of the function the library exports: it takes nothing and returns
// the library's parts.
inline constexpr char kNetworkPartsEntry[] = "talvexNetworkParts";
using NetworkPartsEntryFn = const NetworkParts* (*)();

} // namespace talvex
