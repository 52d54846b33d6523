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

// The text as it is stored: every UTF-16 surrogate that is not one half of a
// pair becomes U+FFFD. SQLite takes a high surrogate as the start of a pair
// whatever follows it, so a lone one would swallow the next character and
// the row would no longer read back as it was typed.
QString storableText(const QString& text);

// The text with the digits a Persian keyboard types (U+06F0..U+06F9) and
// the Arabic-Indic digits that text from other programs carries
// (U+0660..U+0669) written as 0..9; every other character stays as it is.
// Codes, ages, item numbers and answers are stored and looked up with the
// digits 0..9, whichever of the three a user typed them with.
QString latinDigits(QString text);

// Whether a character shows nothing around a number and is dropped there
// like white space: white space itself, and the marks that text copied from
// a Persian chat, document or web page carries around what it quotes: the
// direction marks (U+200E, U+200F, U+061C), the joiners (U+200C, U+200D),
// the direction embeddings and isolates (U+202A..U+202E, U+2066..U+2069)
// and U+FEFF.
bool isBlankOrMark(QChar c);

// The text without blanks or marks (isBlankOrMark) at either end.
QString trimmedOfMarks(const QString& text);

// A number or a code as a user typed or pasted it, or as a cell or another
// program holds it: latinDigits, and no white space or invisible mark around
// it (a pasted " ۱۰۱ " or "\u200F۱۰۱\u200F", or a cell "3 ", is 101 or 3).
// What is inside stays, so "1 2" and "1\u200F2" are still no number.
QString typedNumber(const QString& text);

// A subject code as typed or pasted into a code box or the code prompt:
// typedNumber, except that white space alone stays as it was typed. That is
// something typed, never taken for an empty box, and no subject has it.
QString typedCode(const QString& text);

// A date as typed or pasted into a date box: typedNumber, with the
// separators a Persian or Arabic keyboard types between its parts (U+066B,
// the Persian decimal separator, and U+060D, the Arabic date separator)
// written as "/". " ۱۴۰۴٫۰۹٫۲۶ " is 1404/09/26.
QString typedDate(const QString& text);

// Whether a text holds only what a stored date holds: the digits 0..9 and
// "/" (the empty text too: a date box may be left empty).
bool holdsOnlyDate(const QString& text);

} // namespace talvex
