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

namespace {

// Whether a value reads right to left whole: right-to-left letters, their
// marks and spaces only. In a right-to-left line nothing can move such a
// value, so it needs no isolation.
bool readsRightToLeftWhole(const QString& value)
{
    for (const QChar c : value) {
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirNSM:
        case QChar::DirWS:
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

QString valueText(const QString& value, Values values)
{
    // A value of right-to-left letters alone is left bare: LibreOffice
    // closes up the space after such a value when it ends an isolate, and
    // draws the separator over its last letter.
    if (values == Values::Plain || value.isEmpty() || readsRightToLeftWhole(value))
        return value;
    return QChar(0x2068) + value + QChar(0x2069);
}

QString IdentityLine(const ChartSnapshot& s, Values values)
{
    const QString sep = QStringLiteral(" -  ");
    const Subject& p = s.particulars;
    auto v = [values](const QString& value) { return valueText(value, values); };
    return v(s.codeTerm) + QStringLiteral(":") + v(p.code)
        + sep + QStringLiteral("نام: ") + v(p.firstName)
        + sep + QStringLiteral("نام خانوادگي:  ") + v(p.lastName)
        + sep + QStringLiteral("جنس:  ") + v(p.sex)
        + sep + QStringLiteral("سن:  ") + v(p.age)
        + sep + QStringLiteral("وضعيت تاهل:   ") + v(p.maritalStatus)
        + sep + QStringLiteral("تحصيلات:  ") + v(p.education);
}

} // namespace talvex::results
