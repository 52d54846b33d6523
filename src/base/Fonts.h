#pragma once
#include <QStringList>

namespace talvex {

// Maps the font families the windows and printed pages name (B Nazanin,
// Tahoma, Arial, ...) to installed families that carry Persian. Needs only a
// QGuiApplication, so printed pages and their tests use the same mapping.
void installFontSubstitutions();

// The families, in order of preference, a printed page sets a family of its
// layout in. A page saved as PDF must give its words back letter for letter:
// Noto Naskh Arabic draws lam-alef as a ligature glyph the PDF cannot map
// back to its two letters, so "B Nazanin" is printed in Nazli, the free face
// of the same design (and close to its widths), before the screen's mapping.
QStringList printedFamilies(const QString& family);

} // namespace talvex
