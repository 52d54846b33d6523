#pragma once

namespace talvex {

// The font substitutions, the right-to-left layout, the default font and
// style of every window, and Qt's own Persian texts for the standard dialogs
// (their buttons, file, print and colour dialogs).
void setUpApplicationLook();

// Reads the system's font configuration (fontconfig's, where Qt draws text
// through it) ahead of the first text, which otherwise waits several
// milliseconds for it. It makes no Qt call, so it may run on another thread
// while the application object is being made; nothing happens where Qt does
// not draw text through fontconfig.
void readFontConfigurationAhead();

} // namespace talvex
