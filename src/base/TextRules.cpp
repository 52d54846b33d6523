/*
 * Normalizes text as typed, stored or read back. It parses leading numbers, writes numbers back as
 * text, replaces lone surrogates, maps Persian and Arabic-Indic digits to 0..9, and strips blanks
 * and invisible marks. typedNumber applies latinDigits and then trimmedOfMarks, and typedCode and
 * typedDate build on typedNumber.
 */
#include "base/TextRules.h"

#include <algorithm>
#include <cmath>

namespace talvex {

double textToNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        qsizetype frac = 0;
        while (j < n && text[j] >= u'0' && text[j] <= u'9') {
            ++j;
            ++frac;
        }
        // A point needs digits on at least one side: ".5" gives 0.5 and "3." gives 3, while "-."
        // gives 0.
        if (digits + frac > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0)
        return 0.0;
    bool ok = false;
    // Only the scanned span is parsed: " -12.5kg" reads "-12.5".
    const double v = text.mid(start, i - start).toDouble(&ok);
    return ok ? v : 0.0;
}

QString numberText(double value)
{
    // Whole values below 1e15 fit a long long exactly, so 3.0 gives "3". 2.5 falls through to 'g'
    // with 15 digits and gives "2.5".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return QString::number(value, 'g', 15);
}

QString storableText(const QString& text)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out.at(i);
        // A valid pair skips both halves, so only unpaired halves get replaced.
        if (c.isHighSurrogate() && i + 1 < n && out.at(i + 1).isLowSurrogate())
            ++i; // a whole pair
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

QString latinDigits(QString text)
{
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        // For example, U+06F5 becomes '5', since it sits 5 above U+06F0.
        if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
    }
    return text;
}

bool isBlankOrMark(QChar c)
{
    switch (c.unicode()) {
    case 0x200E: case 0x200F: case 0x061C: // direction marks
    case 0x200C: case 0x200D:               // joiners
    case 0x202A: case 0x202B: case 0x202C: case 0x202D: case 0x202E: // embeddings
    case 0x2066: case 0x2067: case 0x2068: case 0x2069:              // isolates
    case 0xFEFF:
        return true;
    default:
        return c.isSpace();
    }
}

QString trimmedOfMarks(const QString& text)
{
    qsizetype first = 0;
    qsizetype end = text.size();
    while (first < end && isBlankOrMark(text.at(first)))
        ++first;
    while (end > first && isBlankOrMark(text.at(end - 1)))
        --end;
    return text.mid(first, end - first);
}

QString typedNumber(const QString& text)
{
    return trimmedOfMarks(latinDigits(text));
}

QString typedCode(const QString& text)
{
    const QString code = typedNumber(text);
    // Text that was only blanks or marks comes back empty from typedNumber, so the original is
    // returned instead.
    return code.isEmpty() ? text : code;
}

QString typedDate(const QString& text)
{
    QString date = typedNumber(text);
    for (QChar& c : date)
        if (c == QChar(0x066B) || c == QChar(0x060D))
            c = u'/';
    return date;
}

bool holdsOnlyDate(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'/'; });
}

} // namespace talvex
