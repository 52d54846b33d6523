#pragma once

namespace talvex {

// The font substitutions, the right-to-left layout, the default font and
// style of every window, and Qt's own Persian texts for the standard dialogs
// (their buttons, file, print and colour dialogs).
void setUpApplicationLook();

} // namespace talvex
