#include "scoring/runs/RunFlags.h"

#include "base/Keying.h"
#include "scoring/Numbers.h"

namespace talvex::scoring {

namespace {

// One counter over items 1..240. The counter text is the run length ending
// at the current item; the flag is raised the moment it equals the limit.
void countRun(ScoreSheet& sheet, int response, int limit, QString& counter, QString& flag)
{
    const char16_t directCode = u'0' + response;
    const char16_t reverseCode = u'0' + (4 - response);
    const auto& direct = directKeyedTable();
    int run = static_cast<int>(sheetNumber(counter));
    for (int item = 1; item <= keying::PersonalityItems; ++item) {
        const char16_t code = direct[item] ? directCode : reverseCode;
        // Exact text equality with the one-character code: " 4" or "04" is
        // not the code "4".
        const QString& answer = sheet.answers[item];
        if (answer.size() == 1 && answer[0].unicode() == code) {
            if (++run == limit)
                flag = QStringLiteral("1");
        } else {
            run = 0;
        }
    }
    counter = countText(run);
}

} // namespace

void CountStronglyDisagreeRun(ScoreSheet& sheet)
{
    sheet.stronglyDisagreeRunFlag.clear();
    sheet.agreeRunFlag.clear();
    sheet.stronglyAgreeRunFlag.clear();
    sheet.stronglyDisagreeRun = sheet.agreeRun = sheet.stronglyAgreeRun = QStringLiteral("0");
    countRun(sheet, keying::StronglyDisagree, StronglyDisagreeRunLimit, sheet.stronglyDisagreeRun, sheet.stronglyDisagreeRunFlag);
}

void CountAgreeRun(ScoreSheet& sheet)
{
    countRun(sheet, keying::Agree, AgreeRunLimit, sheet.agreeRun, sheet.agreeRunFlag);
}

void CountStronglyAgreeRun(ScoreSheet& sheet)
{
    countRun(sheet, keying::StronglyAgree, StronglyAgreeRunLimit, sheet.stronglyAgreeRun, sheet.stronglyAgreeRunFlag);
}

} // namespace talvex::scoring
