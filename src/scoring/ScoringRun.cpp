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
QString unknownSexMessage(const QString& sex)
{
    return QStringLiteral("جنس آزمودني \"%1\" نه \"زن\" است و نه \"مرد\"؛ نمره گذاري انجام نشد و چيزي ذخيره نشد.")
        .arg(sex);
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

QString readFailedMessage(const QString& why)
{
    return QStringLiteral("اطلاعات آزمودني خوانده نشد؛ نمره گذاري انجام نشد و چيزي ذخيره نشد: ") + why;
}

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

RunOutcome computeScores(const Answers& answers, const QString& sex, const Norms& norms,
                         const UnansweredNotice& onUnanswered)
{
    ScoreSheet sheet;
    sheet.answers = answers;
    sheet.particulars.sex = sex;
    const auto refuse = [&sheet](RunStatus status, const QString& message, const QList<int>& items = {}) {
        return unexpected(RunRefusal{status, message, items, sheet.particulars});
    };

    // Refusals come first, before anything is counted or reported: an
    // unknown sex would leave the T-scores of an earlier run beside new raw
    // scores, and a code outside the valid ones would give sums outside the
    // norms.
    if (!sexOf(sex))
        return refuse(RunStatus::UnknownSex, unknownSexMessage(sex));
    QList<int> invalidItems;
    for (int item = 1; item <= keying::ItemCount; ++item)
        if (!keying::isValidStoredCode(item, answers[item]))
            invalidItems << item;
    if (!invalidItems.isEmpty())
        return refuse(RunStatus::InvalidAnswers, invalidAnswersMessage(invalidItems), invalidItems);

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
    // The operator hears of the unanswered items here, before the T-scores
    // and before anything is stored.
    if (blanks && onUnanswered)
        onUnanswered(unansweredMessage(unansweredList(answers)));

    const QStringList missing = LookupFacetTScores(sheet, norms);
    if (!missing.isEmpty()) {
        sheet.scored = false;
        return refuse(RunStatus::NormsIncomplete, normsIncompleteMessage(missing));
    }
    CountResponsesByOption(sheet);
    CountResponsesByOptionTail(sheet);
    ClassifyTScores(sheet);
    BuildValidityReport(sheet);
    return sheet;
}

RunOutcome scoreSubject(SubjectStore& store, const Norms& norms, const QString& code,
                        const UnansweredNotice& onUnanswered)
{
    const auto refuse = [](RunStatus status, const QString& message, const Subject& particulars = {}) {
        return unexpected(RunRefusal{status, message, {}, particulars});
    };
    if (code.isEmpty())
        return refuse(RunStatus::NoSubject, NoSubjectText);
    const Expected<std::optional<Subject>> subject = store.findSubject(code);
    if (!subject)
        return refuse(RunStatus::ReadFailed, readFailedMessage(subject.error()));
    if (!subject->has_value())
        return refuse(RunStatus::NoSubject, NoSubjectText);
    const Subject& particulars = **subject;
    const Expected<Answers> answers = store.loadAnswers(code);
    if (!answers)
        return refuse(RunStatus::ReadFailed, readFailedMessage(answers.error()), particulars);
    RunOutcome run = computeScores(*answers, particulars.sex, norms, onUnanswered);
    if (!run) {
        RunRefusal refusal = run.error();
        refusal.particulars = particulars;
        return unexpected(refusal);
    }
    ScoreSheet& sheet = *run;
    sheet.particulars = particulars;
    // Raw scores, T-scores and the report together, or none of them. The
    // chart reads the stored rows: a run that did not store is not a scored
    // subject.
    const Result stored = store.storeScores(code, sheet.rawValues(), sheet.tValues(), sheet.validityReport);
    if (!stored)
        return refuse(RunStatus::StoreFailed,
                      QStringLiteral("ذخيره نمره ها انجام نشد و چيزي تغيير نکرد") + u'\n' + stored.error(), particulars);
    return run;
}

} // namespace talvex::scoring
