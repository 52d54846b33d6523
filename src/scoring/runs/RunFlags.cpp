#include "scoring/runs/RunFlags.h"

#include "capture/Keying.h"
#include "data/TextRules.h"

namespace talvex::scoring {

namespace {

// One counter over items 1..240. The counter text is the run length ending
// at the current item; the flag is raised the moment it equals the limit.
void countRun(ScoreSheet& sheet, int response, int limit, QString& counter, QString& flag)
{
    const QString directCode = QString::number(response);
    const QString reverseCode = QString::number(4 - response);
    int run = static_cast<int>(textToNumber(counter));
    for (int item = 1; item <= keying::PersonalityItems; ++item) {
        const QString& code = keying::isDirectKeyed(item) ? directCode : reverseCode;
        // Exact text equality: " 4" or "04" is not the code "4".
        if (sheet.answers[item] == code) {
            if (++run == limit)
                flag = QStringLiteral("1");
        } else {
            run = 0;
        }
    }
    counter = QString::number(run);
}

} // namespace

void CountStronglyDisagreeRun(ScoreSheet& sheet)
{
    sheet.txtkrad1.clear();
    sheet.txtghab1.clear();
    sheet.txtkghab1.clear();
    sheet.txtkrad = sheet.txtghab = sheet.txtkghab = QStringLiteral("0");
    countRun(sheet, keying::StronglyDisagree, StronglyDisagreeRunLimit, sheet.txtkrad, sheet.txtkrad1);
}

void CountAgreeRun(ScoreSheet& sheet)
{
    countRun(sheet, keying::Agree, AgreeRunLimit, sheet.txtghab, sheet.txtghab1);
}

void CountStronglyAgreeRun(ScoreSheet& sheet)
{
    countRun(sheet, keying::StronglyAgree, StronglyAgreeRunLimit, sheet.txtkghab, sheet.txtkghab1);
}

} // namespace talvex::scoring
