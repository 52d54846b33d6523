#pragma once

namespace talvex {

// The font substitutions, the right-to-left layout and the default font of
// every window.
void setUpApplicationLook();

} // namespace talvex
