#pragma once
#include <QString>

namespace talvex {

// The numeric value of a text: the number it begins with. Blanks before it are
// skipped, reading stops at the first character that cannot continue the
// number, and a text without a leading number (the empty text too) counts 0.
double textToNumber(const QString& text);

// A number written back as text the way counts and scores are stored: whole
// numbers without a decimal point ("3", never "3.0"), others with the shortest
// form that reads back to the same value.
QString numberText(double value);

} // namespace talvex
