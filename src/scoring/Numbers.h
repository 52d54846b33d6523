#pragma once
#include "base/TextRules.h"

#include <QString>
#include <array>

namespace talvex::scoring {

// The number value of a score-sheet text, as textToNumber reads it, with a
// quick path for the plain digit texts that a run writes.
inline double sheetNumber(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return 0;
    if (n <= 9) {
        int v = 0;
        qsizetype i = 0;
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                break;
            v = v * 10 + (c - u'0');
        }
        if (i == n)
            return v;
    }
    return textToNumber(text);
}

// The value of a canonical decimal text ("0", "17"; no sign, blank or leading
// zero), or -1 for any other text.
inline int canonicalInt(const QString& text)
{
    const qsizetype n = text.size();
    if (n == 0 || n > 9 || (n > 1 && text[0] == u'0'))
        return -1;
    int v = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

// Which items 0..241 are direct-keyed, as one table read in the counting loops.
const std::array<bool, 242>& directKeyedTable();

// The decimal text of a whole number; those of 0..255 are made once and shared.
QString countText(int value);
// A number as a run writes it back: countText for small whole numbers,
// numberText otherwise.
QString valueText(double value);

// Adds n to a count field: its number value plus n, written back as a run
// writes numbers.
inline void raiseCount(QString& field, int by)
{
    field = valueText(sheetNumber(field) + by);
}

} // namespace talvex::scoring
