/*
 * Holds the Persian fragments that BuildValidityReport joins into the validity report with its own
 * blanks, dash and CR LF. Leading and trailing spaces inside each string are part of that layout,
 * so trimming them runs words together.
 */
#pragma once
#include <QString>

// The fixed pieces of the validity report, blanks included.
namespace talvex::scoring::report {

// Followed by two blanks and one of the six Word* texts. Answers 4 down to 0 pick strongly agree
// through strongly disagree, and an empty answer picks WordNoAnswer.
inline const QString HonestyQuestion = QStringLiteral("- من سعي كرده ام به تمام عبارات با صداقت و درستي جواب بدهم؟ ");
inline const QString PlacementQuestion = QStringLiteral("- آيا پاسخ خود را در محل صحيح ثبت كرده ايد؟ ");
inline const QString WordStronglyAgree = QStringLiteral(" كاملاً قبول");
inline const QString WordAgree = QStringLiteral(" قبول");
inline const QString WordNeutral = QStringLiteral(" خنثي");
inline const QString WordDisagree = QStringLiteral(" رد");
inline const QString WordStronglyDisagree = QStringLiteral(" كاملاً رد");
inline const QString WordNoAnswer = QStringLiteral(" بدون پاسخ");
// Placement answer 2 joins AnswerNo to TestNotValid, and answer 1 joins AnswerYes to TestValid.
inline const QString AnswerNo = QStringLiteral(" خير");
inline const QString TestNotValid = QStringLiteral("آزمون نا معتبر است");
inline const QString AnswerYes = QStringLiteral("بلي");
inline const QString TestValid = QStringLiteral("آزمون معتبر است");
// Head and tail enclose the blank count. The line is written only when that count exceeds 41.
inline const QString BlankLineHead = QStringLiteral("- تعداد عبارتهاي بدون پاسخ ");
inline const QString BlankLineTail = QStringLiteral(" مي باشد و به همين دليل آزمون نا معتبر است");
inline const QString AgreeLineHead = QStringLiteral("- تعداد عبارتهاي قبول و كاملاً قبول ");
// The 150 and 50 written in these tails must stay in step with the strict bounds tested in
// BuildValidityReport.
inline const QString AgreeManyTail = QStringLiteral(" مي باشد و چون بيشتر از 150 است به دليل تمايل به پاسخ مثبت دادن به عبارتها تفسير بايد با احتياط صورت گيرد");
inline const QString AgreeFewTail = QStringLiteral(" مي باشد و چون کمتر از 50 تا است به دليل تمايل به نه گفتن به عبارتها تفسير بايد با احتياط صورت گيرد");
// The 6, 14 and 9 in these texts must match StronglyDisagreeRunLimit, AgreeRunLimit and
// StronglyAgreeRunLimit.
inline const QString RunStronglyDisagree = QStringLiteral("- تعداد پاسخ پي در پي به گزينه كاملا رد بيشتر از 6 عبارت مي باشد ");
inline const QString RunAgree = QStringLiteral("- تعداد پاسخ پي در پي به گزينه قبول بيشتر از 14 عبارت مي باشد ");
inline const QString RunStronglyAgree = QStringLiteral("- تعداد پاسخ پي در پي به گزينه كاملاً قبول بيشتر از 9 عبارت مي باشد ");

} // namespace talvex::scoring::report
