#pragma once

namespace talvex {

// Maps the font families the windows and printed pages name (B Nazanin,
// Tahoma, Arial, ...) to installed families that carry Persian. Needs only a
// QGuiApplication, so printed pages and their tests use the same mapping.
void installFontSubstitutions();

} // namespace talvex
