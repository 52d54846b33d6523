/*
 * Sorts answers by keyed response into the sheet's four option counts, dropping neutral and
 * malformed codes. Each entry point fills a fresh Tally over an item set the other skips and adds
 * it to the sheet, so the pair covers items 1..240 once each.
 */
#include "scoring/validity/ResponseCounts.h"

#include "base/Keying.h"
#include "scoring/Numbers.h"

#include <array>

namespace talvex::scoring {

namespace {

// These items are counted only by the tail pass. Item 240 is reached only there, because the main
// loop ends at 239.
bool isTailItem(int item)
{
    return item == 232 || item == 233 || item == 235 || item == 237 || item == 239 || item == 240;
}

struct Tally {
    std::array<int, 5> byResponse{};

    // Indexed by item number, so items up to 240 fit.
    const std::array<bool, 242>& direct = directKeyedTable();

    void add(int item, const QString& code)
    {
        // Exact one-character codes only; the response is the code itself on
        // a direct-keyed item and 4 minus it on a reverse-keyed one.
        if (code.size() != 1)
            return;
        const QChar c = code[0];
        if (c < u'0' || c > u'4')
            return;
        const int stored = c.unicode() - u'0';
        // For example, code "1" on a reverse-keyed item becomes 4 - 1 = 3 and lands in
        // byResponse[3].
        ++byResponse[direct[item] ? stored : 4 - stored];
    }

    // The neutral slot is tallied but never moved to the sheet.
    void addTo(ScoreSheet& sheet) const
    {
        raiseCount(sheet.stronglyDisagreeCount, byResponse[keying::StronglyDisagree]);
        raiseCount(sheet.disagreeCount, byResponse[keying::Disagree]);
        raiseCount(sheet.agreeCount, byResponse[keying::Agree]);
        raiseCount(sheet.stronglyAgreeCount, byResponse[keying::StronglyAgree]);
    }
};

} // namespace

void CountResponsesByOption(ScoreSheet& sheet)
{
    Tally tally;
    for (int item = 1; item <= 239; ++item)
        if (!isTailItem(item))
            tally.add(item, sheet.answers[item]);
    tally.addTo(sheet);
}

void CountResponsesByOptionTail(ScoreSheet& sheet)
{
    Tally tally;
    // Starting at 230 is enough because the lowest tail item is 232.
    for (int item = 230; item <= 240; ++item)
        if (isTailItem(item))
            tally.add(item, sheet.answers[item]);
    tally.addTo(sheet);
}

} // namespace talvex::scoring
