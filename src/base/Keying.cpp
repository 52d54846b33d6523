/*
 * Converts answers to items 1..241 into stored digit codes "0".."4" and back, reversing the scale
 * for any item missing from the sorted direct-keyed table. Items 242 and 243 store "1" or "2" for
 * yes or no. Each item lives in one of three answer tables, chosen from its number.
 */
#include "base/Keying.h"

#include <algorithm>

namespace talvex::keying {

// Must stay in ascending order, because isDirectKeyed binary-searches it.
const std::array<int, 135> DirectKeyedItems{
    2,   3,   5,   6,   9,   12,  13,  15,  16,  19,  22,  23,  25,  26,  29,  31,  34,  37,  38,  40,  41,  44,  47,
    48,  50,  51,  54,  57,  58,  60,  62,  63,  65,  66,  69,  72,  73,  75,  76,  79,  82,  83,  85,  86,  89,  91,
    94,  97,  98,  100, 101, 104, 107, 108, 110, 111, 114, 117, 118, 120, 122, 123, 125, 126, 129, 131, 132, 133, 135,
    136, 139, 142, 143, 145, 146, 149, 151, 152, 154, 157, 158, 160, 161, 164, 165, 167, 168, 170, 171, 172, 174, 177,
    178, 179, 180, 182, 184, 185, 186, 188, 191, 192, 193, 194, 195, 196, 197, 200, 201, 202, 203, 204, 209, 210, 211,
    212, 214, 215, 216, 217, 218, 221, 223, 224, 225, 226, 227, 230, 232, 233, 235, 237, 239, 240, 241};

bool isDirectKeyed(int item)
{
    return std::binary_search(DirectKeyedItems.begin(), DirectKeyedItems.end(), item);
}

QString keyResponse(int item, int response)
{
    if (response < 0 || response > 4 || item < 1 || item > 241)
        return {};
    // Item 1 is absent from the list, so response 3 is stored as "1"; item 2 is listed, so
    // response 3 is stored as "3".
    return QString::number(isDirectKeyed(item) ? response : 4 - response);
}

std::optional<int> readBack(int item, const QString& code)
{
    if (code.size() != 1 || code[0] < u'0' || code[0] > u'4')
        return std::nullopt;
    const int c = code[0].unicode() - u'0';
    // Reversing twice gives back the start, since 4 - (4 - r) = r, so this undoes keyResponse.
    return isDirectKeyed(item) ? c : 4 - c;
}

QString yesNoCode(bool yes) { return yes ? QStringLiteral("1") : QStringLiteral("2"); }

bool isValidStoredCode(int item, const QString& code)
{
    // An empty code means no answer, which is allowed for every item 1..243.
    if (code.isEmpty())
        return item >= 1 && item <= ItemCount;
    if (code.size() != 1)
        return false;
    const QChar c = code[0];
    if (item >= 1 && item <= 241)
        return c >= u'0' && c <= u'4';
    if (item == 242 || item == 243)
        return c == u'1' || c == u'2';
    return false;
}

Column columnOf(int item)
{
    // Item 100 falls in Answer1, 101 in Answer2 and 243 in Answer3; the column is named by the
    // item's own number, not its place within the table.
    const int table = item <= 100 ? 1 : item <= 200 ? 2 : 3;
    return {table, QStringLiteral("Answer%1").arg(table), QString::number(item)};
}

} // namespace talvex::keying
