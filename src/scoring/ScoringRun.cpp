#include "scoring/ScoringRun.h"

#include "base/Keying.h"
#include "scoring/Numbers.h"
#include "scoring/StatusTexts.h"
#include "scoring/TScores.h"
#include "scoring/validity/ResponseCounts.h"
#include "scoring/validity/ValidityReport.h"

namespace talvex::scoring {

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Our own refusal texts (the operator's language, with the detail that lets a
// clinic find the cause).
QString unknownSexMessage(const QString& jens)
{
    return QStringLiteral("جنس آزمودني \"%1\" نه \"زن\" است و نه \"مرد\"؛ نمره گذاري انجام نشد و چيزي ذخيره نشد.")
        .arg(jens);
}

QString invalidAnswersMessage(const QList<int>& items)
{
    QStringList numbers;
    for (int i : items)
        numbers << QString::number(i);
    return QStringLiteral("پاسخ ذخيره شده سوالات زير نامعتبر است؛ نمره گذاري انجام نشد و چيزي ذخيره نشد: ")
        + numbers.join(QStringLiteral(", "));
}

QString normsIncompleteMessage(const QStringList& facets)
{
    return QStringLiteral("جدول هنجارها ناقص است (norms incomplete)؛ نمره گذاري انجام نشد و چيزي ذخيره نشد: ")
        + facets.join(QStringLiteral(", "));
}

const QString NoSubjectText = QStringLiteral("فردي با اين مشخصات وجود ندارد");

} // namespace

QString unansweredList(const Answers& answers)
{
    QString list;
    for (int item = 1; item <= keying::PersonalityItems; ++item)
        if (answers[item].isEmpty())
            list += QLatin1Char(' ') + QString::number(item) + QStringLiteral("  ");
    return list;
}

QString unansweredMessage(const QString& list)
{
    if (list.isEmpty())
        return {};
    return texts::UnansweredHead + CrLf + CrLf + list;
}

RunResult computeScores(const Answers& answers, const QString& jens, const Norms& norms)
{
    RunResult result;
    ScoreSheet& sheet = result.sheet;
    sheet.answers = answers;
    sheet.particulars.sex = jens;

    // Refusals come first, before anything is counted or reported: an
    // unknown sex would leave the T-scores of an earlier run beside new raw
    // scores, and a code outside the valid ones would give sums outside the
    // norms.
    if (!sexOf(jens)) {
        result.status = RunStatus::UnknownSex;
        result.message = unknownSexMessage(jens);
        return result;
    }
    for (int item = 1; item <= keying::ItemCount; ++item)
        if (!keying::isValidStoredCode(item, answers[item]))
            result.invalidItems << item;
    if (!result.invalidItems.isEmpty()) {
        result.status = RunStatus::InvalidAnswers;
        result.message = invalidAnswersMessage(result.invalidItems);
        return result;
    }

    // The state of one run: counts at "0", run flags empty.
    const QString zero = QStringLiteral("0");
    sheet.blankCount = sheet.stronglyDisagreeCount = sheet.disagreeCount = sheet.neutralCount = sheet.agreeCount = sheet.stronglyAgreeCount = zero;
    sheet.stronglyDisagreeRunFlag.clear();
    sheet.agreeRunFlag.clear();
    sheet.stronglyAgreeRunFlag.clear();

    // Blank and neutral answers.
    int blanks = 0, neutrals = 0;
    for (int item = 1; item <= keying::PersonalityItems; ++item) {
        const QString& a = answers[item];
        if (a.isEmpty())
            ++blanks;
        else if (a.size() == 1 && a[0] == u'2')
            ++neutrals;
    }
    raiseCount(sheet.blankCount, blanks);
    raiseCount(sheet.neutralCount, neutrals);
    result.unansweredMessage = unansweredMessage(blanks ? unansweredList(answers) : QString());

    // Facet raw scores: item i belongs to domain (i-1) mod 5 and facet
    // ((i-1) div 5) mod 6 + 1. A blank counts 0.
    std::array<std::array<int, 7>, DomainCount> sums{};
    for (int item = 1; item <= keying::PersonalityItems; ++item) {
        const QString& a = answers[item];
        if (a.isEmpty())
            continue;
        const int d = (item - 1) % 5;
        const int k = ((item - 1) / 5) % 6 + 1;
        sums[d][k] += a[0].unicode() - u'0';
    }
    for (int k = 1; k <= 6; ++k)
        for (int d = 0; d < DomainCount; ++d)
            sheet.box(d, k) = countText(sums[d][k]);
    for (int d = 0; d < DomainCount; ++d) {
        int total = 0;
        for (int k = 1; k <= 6; ++k)
            total += sums[d][k];
        sheet.box(d, RawBox) = countText(total);
    }
    sheet.scored = true;

    const QStringList missing = LookupFacetTScores(sheet, norms);
    if (!missing.isEmpty()) {
        result.status = RunStatus::NormsIncomplete;
        result.message = normsIncompleteMessage(missing);
        result.unansweredMessage.clear();
        sheet.scored = false;
        return result;
    }
    CountResponsesByOption(sheet);
    CountResponsesByOptionTail(sheet);
    ClassifyTScores(sheet);
    BuildValidityReport(sheet);
    result.status = RunStatus::Scored;
    return result;
}

RunResult scoreSubject(SubjectStore& store, const Norms& norms, const QString& code)
{
    const std::optional<Subject> subject = code.isEmpty() ? std::nullopt : store.findSubject(code);
    if (!subject) {
        RunResult none;
        none.status = RunStatus::NoSubject;
        none.message = NoSubjectText;
        return none;
    }
    RunResult result = computeScores(store.loadAnswers(code), subject->sex, norms);
    result.sheet.particulars = *subject;
    if (!result.scored())
        return result;
    // Raw scores, T-scores and the report together, or none of them.
    const Result stored = store.storeScores(code, result.sheet.rawValues(), result.sheet.tValues(), result.sheet.validityReport);
    if (!stored.has_value()) {
        result.status = RunStatus::StoreFailed;
        result.message = QStringLiteral("ذخيره نمره ها انجام نشد و چيزي تغيير نکرد: ") + stored.error();
        // The chart reads the stored rows: a run that did not store is not a
        // scored subject.
        result.sheet.scored = false;
    }
    return result;
}

} // namespace talvex::scoring
