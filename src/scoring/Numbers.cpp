/*
 * Number-text helpers shared by the scoring code: cached decimal texts for 0..255, a per-item
 * table of direct keying, and valueText.
 */
#include "scoring/Numbers.h"

#include "base/Keying.h"

#include <array>

namespace talvex::scoring {

QString countText(int value)
{
    // Built once on first call; later calls return the shared copies.
    static const std::array<QString, 256> texts = [] {
        std::array<QString, 256> t;
        for (int i = 0; i < 256; ++i)
            t[i] = QString::number(i);
        return t;
    }();
    if (value >= 0 && value < 256)
        return texts[value];
    return QString::number(value);
}

const std::array<bool, 242>& directKeyedTable()
{
    static const std::array<bool, 242> table = [] {
        std::array<bool, 242> t{};
        // Every listed item must be below 242 to index the table.
        for (int item : keying::DirectKeyedItems)
            t[item] = true;
        return t;
    }();
    return table;
}

QString valueText(double value)
{
    // 17.0 gives the cached "17". 17.5, 300 and -1 go to numberText.
    if (value >= 0 && value < 256 && value == static_cast<int>(value))
        return countText(static_cast<int>(value));
    return numberText(value);
}

} // namespace talvex::scoring
