#include "scoring/validity/ValidityReport.h"

#include "scoring/Numbers.h"
#include "scoring/runs/RunFlags.h"
#include "scoring/validity/ReportTexts.h"

namespace talvex::scoring {

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString TwoBlanks = QStringLiteral("  ");
const QString Blank = QStringLiteral(" ");
const QString Dash = QStringLiteral(" - ");
} // namespace

void BuildValidityReport(ScoreSheet& sheet)
{
    using namespace report;
    // Always from empty: a report of an earlier run never leaks into this one.
    QString text;
    text.reserve(640);

    // Honesty line. An empty answer reads as 0 but is reported as no answer; a
    // text of another value gives the line ending alone.
    const QString& sedaghat = sheet.honestyAnswer();
    const double h = sheetNumber(sedaghat);
    const QString* word = nullptr;
    if (sedaghat.isEmpty())
        word = &WordNoAnswer;
    else if (h == 4)
        word = &WordStronglyAgree;
    else if (h == 3)
        word = &WordAgree;
    else if (h == 2)
        word = &WordNeutral;
    else if (h == 1)
        word = &WordDisagree;
    else if (h == 0)
        word = &WordStronglyDisagree;
    if (word)
        text += HonestyQuestion + TwoBlanks + *word;
    text += CrLf;

    // Placement line.
    const double p = sheetNumber(sheet.placementAnswer());
    if (p == 2)
        text += PlacementQuestion + TwoBlanks + AnswerNo + Dash + TestNotValid + CrLf;
    else if (p == 1)
        text += PlacementQuestion + TwoBlanks + AnswerYes + Dash + TestValid + CrLf;

    // Blank-answers line.
    if (sheetNumber(sheet.blankCount) > 41)
        text += BlankLineHead + Blank + sheet.blankCount + TwoBlanks + BlankLineTail + CrLf;

    // Agree count and its line; both bounds strict.
    sheet.agreeTotal = valueText(sheetNumber(sheet.stronglyAgreeCount) + sheetNumber(sheet.agreeCount));
    const double agree = sheetNumber(sheet.agreeTotal);
    if (agree > 150)
        text += AgreeLineHead + Blank + sheet.agreeTotal + TwoBlanks + AgreeManyTail + CrLf;
    if (agree < 50)
        text += AgreeLineHead + Blank + sheet.agreeTotal + TwoBlanks + AgreeFewTail + CrLf;

    CountStronglyDisagreeRun(sheet);
    CountAgreeRun(sheet);
    CountStronglyAgreeRun(sheet);

    if (sheetNumber(sheet.stronglyDisagreeRunFlag) == 1)
        text += Blank + RunStronglyDisagree + CrLf;
    if (sheetNumber(sheet.agreeRunFlag) == 1)
        text += Blank + RunAgree + CrLf;
    if (sheetNumber(sheet.stronglyAgreeRunFlag) == 1)
        text += Blank + RunStronglyAgree + CrLf;

    sheet.validityReport = text;
}

} // namespace talvex::scoring
