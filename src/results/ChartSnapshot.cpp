#include "results/ChartSnapshot.h"

#include "scoring/ScoreSheet.h"

namespace talvex::results {

ChartSnapshot ChartSnapshot::fromScoreSheet(const scoring::ScoreSheet& sheet, const QString& codeTerm)
{
    using namespace scoring;
    ChartSnapshot s;
    s.particulars = sheet.particulars;
    s.raw = sheet.rawValues();
    s.t = sheet.tValues();
    for (int d = 0; d < DomainCount; ++d) {
        s.status[scaleIndex(d, 0)] = sheet.statusWord(d, DomainTBox);
        for (int f = 1; f <= 6; ++f)
            s.status[scaleIndex(d, f)] = sheet.statusWord(d, FirstFacetT + f - 1);
    }
    s.validityReport = sheet.validityReport;
    s.codeTerm = codeTerm;
    return s;
}

std::array<QString, 5> ChartSnapshot::domainT() const
{
    return {t[0], t[1], t[2], t[3], t[4]};
}

QString IdentityLine(const ChartSnapshot& s)
{
    const QString sep = QStringLiteral(" -  ");
    const Subject& p = s.particulars;
    return s.codeTerm + QStringLiteral(":") + p.code
        + sep + QStringLiteral("نام: ") + p.firstName
        + sep + QStringLiteral("نام خانوادگي:  ") + p.lastName
        + sep + QStringLiteral("جنس:  ") + p.sex
        + sep + QStringLiteral("سن:  ") + p.age
        + sep + QStringLiteral("وضعيت تاهل:   ") + p.maritalStatus
        + sep + QStringLiteral("تحصيلات:  ") + p.education;
}

} // namespace talvex::results
