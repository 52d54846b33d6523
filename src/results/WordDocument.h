#pragma once
#include "base/Result.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace talvex::results {

// A Word document (.docx, Office Open XML) written without a word processor:
// an empty paragraph, the picture inline as PNG fitted to the text width of
// an A4 page with its proportions kept, an empty paragraph, then one
// paragraph per line of the text. Lines end in CR LF and nothing follows the
// last break. Every paragraph reads right to left and is justified; only the
// runs of right-to-left text are marked so, so that Latin words and numbers
// keep their brackets and colons where they belong. An isolated value that
// holds right-to-left letters loses its isolate (LibreOffice lays such an
// isolate's runs out over their neighbours; the paragraph reads the value as
// typed without it); each remaining mark that opens an isolated value
// (U+2068) is followed by a word joiner (U+2060), so that a word processor
// wrapping the line there moves the value down whole.
Expected<QByteArray> buildWordDocument(const QImage& picture, const QString& text);

// Free text as element content of XML 1.0: & < > " ' escaped, characters
// that XML 1.0 cannot hold (controls other than tab, line feed and carriage
// return, lone surrogates, U+FFFE, U+FFFF) dropped.
QString xmlEscaped(const QString& text);

// The paragraphs' lines of a text: split at CR LF, nothing after the last
// break.
QStringList documentLines(const QString& text);

} // namespace talvex::results
