#pragma once
#include <QByteArray>
#include <QString>

// Whether the displays named in the environment answer, asked the way the
// window system's own libraries reach them, without loading any of them.
// The start asks only once the toolkit has given up, to tell "no display"
// from "the toolkit could not start" in its words.
namespace talvex::display {

// Whether an X server accepts a connection at the address an X11 `DISPLAY`
// names: ":79", "unix:0", "localhost:10.0" (a forwarded ssh display),
// "host:0", "[::1]:0", a socket path before ":0". Nothing is said to the
// server; a connection it takes is enough. A remote address gets a few
// seconds at most.
bool x11Answers(const QByteArray& display);

// Whether a Wayland compositor accepts a connection at `waylandDisplay`
// (a socket name in `runtimeDir`, or an absolute path).
bool waylandAnswers(const QByteArray& waylandDisplay, const QByteArray& runtimeDir);

// Whether the toolkit's Wayland platform plugin lies where the toolkit
// looks for platform plugins (its own plugin folder, QT_PLUGIN_PATH,
// QT_QPA_PLATFORM_PLUGIN_PATH).
bool waylandPluginInstalled();

// The platform chosen for the toolkit by `-platform` or QT_QPA_PLATFORM,
// without its options ("xcb", "wayland;xcb", "eglfs"); empty when the
// toolkit picks one itself.
QString chosenPlatform(int argc, char** argv);

} // namespace talvex::display
