#pragma once

namespace talvex {

// The font substitutions, the right-to-left layout, the default font and
// style of every window, and Qt's own Persian texts for the standard dialogs
// (their buttons, file, print and colour dialogs).
void setUpApplicationLook();

// Reads the system's font configuration (fontconfig's, where Qt draws text
// through it) ahead of the first text, which otherwise waits several
// milliseconds for it. Safe on any thread, and before the application object
// exists; nothing happens where there is no fontconfig.
void readFontConfigurationAhead();

} // namespace talvex
