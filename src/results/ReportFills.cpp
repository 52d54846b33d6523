#include "results/ReportFills.h"

namespace talvex::results::report {

namespace {

const QString Detail = QStringLiteral("Section1");
const QString PageFooter = QStringLiteral("Section3");

// Sets controls one after the other and keeps the first failure; the page
// is handed on only when every control took its value.
class Fill {
public:
    explicit Fill(Layout layout) : m_page(std::move(layout)) {}

    void caption(const QString& section, const QString& name, const QString& text)
    {
        if (m_error.isEmpty())
            keep(m_page.setCaption(section, name, text));
    }
    void picture(const QString& section, const QString& name, const QImage& picture)
    {
        if (m_error.isEmpty())
            keep(m_page.setPicture(section, name, picture));
    }

    // The logo only when the clinic's box is ticked at this print; the
    // chart picture; the code caption after the user's term.
    void head(const ClinicDetails& clinic, const QImage& chart, const QString& codeTerm)
    {
        if (clinic.logoFlag != 0)
            picture(Detail, QStringLiteral("Image4"), clinic.logo);
        picture(Detail, QStringLiteral("Image2"), chart);
        caption(Detail, QStringLiteral("Label169"), codeTerm + QStringLiteral(":"));
    }

    // Code, group, names, sex, age, marital status, education.
    void particulars(const Subject& s)
    {
        caption(Detail, QStringLiteral("LblK"), s.code);
        caption(Detail, QStringLiteral("LblG"), s.group);
        caption(Detail, QStringLiteral("LblNA"), s.firstName);
        caption(Detail, QStringLiteral("LblNKH"), s.lastName);
        caption(Detail, QStringLiteral("LblJ"), s.sex);
        caption(Detail, QStringLiteral("LblS"), s.age);
        caption(Detail, QStringLiteral("LblM"), s.maritalStatus);
        caption(Detail, QStringLiteral("LblT"), s.education);
    }

    // Address and contact lines in the page footer, then the clinic's name.
    void clinicLines(const ClinicDetails& clinic)
    {
        caption(PageFooter, QStringLiteral("Label11"), clinic.address);
        caption(PageFooter, QStringLiteral("Label14"), clinic.contacts);
        caption(Detail, QStringLiteral("Label185"), clinic.name);
    }

    Expected<ReportPage> result()
    {
        if (!m_error.isEmpty())
            return failure(m_error);
        return std::move(m_page);
    }

private:
    void keep(const Result& r)
    {
        if (!r)
            m_error = r.error();
    }

    ReportPage m_page;
    QString m_error;
};

} // namespace

Expected<ReportPage> FillProfileReport(const ChartSnapshot& snapshot, const QImage& chart, const ClinicDetails& clinic)
{
    Fill fill(profileLayout());
    fill.head(clinic, chart, snapshot.codeTerm);
    // The 30 facets N1..C6, then the five domains N, E, O, A, C.
    static const char* const Letters[] = {"N", "E", "O", "A", "C"};
    for (int d = 0; d < 5; ++d)
        for (int f = 1; f <= 6; ++f)
            fill.caption(Detail, QStringLiteral("Lbl%1%2").arg(QLatin1String(Letters[d])).arg(f),
                         snapshot.status[scaleIndex(d, f)]);
    for (int d = 0; d < 5; ++d)
        fill.caption(Detail, QStringLiteral("Lbl") + QLatin1String(Letters[d]), snapshot.status[scaleIndex(d, 0)]);
    fill.particulars(snapshot.particulars);
    fill.caption(Detail, QStringLiteral("LblTA"), snapshot.particulars.date);
    fill.caption(Detail, QStringLiteral("Label10"), snapshot.validityReport);
    fill.clinicLines(clinic);
    return fill.result();
}

Expected<ReportPage> FillStyleReport(const ChartSnapshot& snapshot, const QImage& stylePage,
                                     const ClinicDetails& clinic)
{
    Fill fill(styleLayout());
    fill.head(clinic, stylePage, snapshot.codeTerm);
    fill.particulars(snapshot.particulars);
    fill.clinicLines(clinic);
    return fill.result();
}

Expected<ReportPage> FillCoupleReport(const std::optional<Subject>& first, const std::optional<Subject>& second,
                                      const QString& codeTerm, const QImage& chart, const ClinicDetails& clinic)
{
    const Subject named = first ? *first : second ? *second : Subject{};
    Fill fill(coupleLayout());
    fill.head(clinic, chart, codeTerm);
    fill.particulars(named);
    fill.caption(Detail, QStringLiteral("LblTA"), named.date);
    fill.clinicLines(clinic);
    return fill.result();
}

} // namespace talvex::results::report
