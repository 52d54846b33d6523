#pragma once
#include <QString>
#include <QStringList>

namespace talvex::test {

// Text as an outside tool gives it back (pdftotext, a converted .docx), made
// comparable with what the program wrote: NFKC (presentation forms become
// letters), bidi marks dropped, Arabic ي/ك folded to Persian ی/ک and
// Arabic-Indic digits to Persian ones, lam-alef written alef-lam (as
// pdftotext gives the ligature back), every run of white space one blank,
// trimmed.
QString foldForCompare(const QString& text);

// The words of each expected text that the extracted text lacks, after both
// are folded: a tool may move punctuation next to a blank or reorder the
// runs of a mixed line, so texts are compared word by word, a word being a
// run of letters and digits; a word whose punctuation was moved away, or that
// the tool broke with a blank, is found by its letters. Empty when every word
// of every expected text is there.
QStringList missingWords(const QString& extracted, const QStringList& expected);

// A line of text as a Word document of the program holds it: the marks
// around an isolated value that holds right-to-left letters left out, a word
// joiner (U+2060) after each other mark that opens an isolated value
// (U+2068).
QString asInDocument(QString line);

} // namespace talvex::test
