/*
 * Builds the Persian texts that follow the picture in the chart windows' Word documents. Fixed
 * labels are paired with the snapshot's status words or a subject's values, and the pairs are
 * joined with one separator. Each line ends in CR LF. The domain and caption tables are built
 * once, on first use, and shared by every call.
 */
#include "results/WordTexts.h"

#include <QStringList>

#include <array>

namespace talvex::results {

namespace {

// Every line of every text ends in this pair, which is what buildWordDocument splits paragraphs
// at.
const QString LineBreak = QStringLiteral("\r\n");
// Two blanks on each side of the hyphen, so the pairs on one line stay apart even after a label's
// own trailing blanks.
const QString PairSeparator = QStringLiteral("  -  ");

struct DomainTexts {
    QString label;                // the domain line: label and status word
    QString heading;              // above the facet line
    std::array<QString, 6> facets; // facets 1..6: label and status word
};

// Domains in the order N, E, O, A, C. Every blank belongs to the text: the N
// label ends in two blanks, every other label in one, the headings in none.
const DomainTexts& domainTexts(int d)
{
    // Built on the first call and reused afterwards; the five entries must stay in the same domain
    // order that scaleIndex is given.
    static const std::array<DomainTexts, 5> texts = {{
        {QStringLiteral("روان نژندي (Neuroticism):  "),
         QStringLiteral("مقياس روان نژندي:"),
         {QStringLiteral("اضطراب N1: "),
          QStringLiteral("خشم-کينه N2: "),
          QStringLiteral("افسردگي N3: "),
          QStringLiteral("هشياري به خويشتن N4: "),
          QStringLiteral("تکانشوري N5: "),
          QStringLiteral("آسيب پذيري N6: ")}},
        {QStringLiteral("برونگرايي (Extraversion): "),
         QStringLiteral("مقياس برونگرايي:"),
         {QStringLiteral("صميميت E1: "),
          QStringLiteral("جمع گرايي E2: "),
          QStringLiteral("قاطعيت E3: "),
          QStringLiteral("جنب و جوش E4: "),
          QStringLiteral("هيجان خواهي E5: "),
          QStringLiteral("هيجانهاي مثبت E6: ")}},
        {QStringLiteral("باز بودن (Openness): "),
         QStringLiteral("مقياس باز بودن:"),
         {QStringLiteral("تخيل O1: "),
          QStringLiteral("زيبايي شناسي O2: "),
          QStringLiteral("عواطف O3: "),
          QStringLiteral("كنشها O4: "),
          QStringLiteral("ديدگاه ها O5: "),
          QStringLiteral("ارزش ها O6: ")}},
        {QStringLiteral("توافق (Agreeableness): "),
         QStringLiteral("مقياس توافق:"),
         {QStringLiteral("اعتماد A1: "),
          QStringLiteral("سادگي A2: "),
          QStringLiteral("نوعدوستي A3: "),
          QStringLiteral("تبعيت A4: "),
          QStringLiteral("تواضع A5: "),
          QStringLiteral("نرمش A6: ")}},
        {QStringLiteral("وجداني بودن (Conscientiousness): "),
         QStringLiteral("مقياس وجداني بودن:"),
         {QStringLiteral("شايستگي C1: "),
          QStringLiteral("نظم C2: "),
          QStringLiteral("وظيفه شناسي C3: "),
          QStringLiteral("تلاش براي موفقيت C4: "),
          QStringLiteral("نظم دروني C5: "),
          QStringLiteral("انعطاف ناپذيري C6: ")}},
    }};
    // d must lie in 0..4, because std::array's operator[] does not check its bounds.
    return texts[d];
}

// The couple panels' captions beside the six particulars after the code:
// first name, last name, sex, age, marital status, education. The first
// panel's last-name and education captions begin without the blank that the
// others have.
struct Caption {
    QString first, second;
};
const std::array<Caption, 6>& particularCaptions()
{
    static const std::array<Caption, 6> captions = {{
        {QStringLiteral(" نام : "), QStringLiteral(" نام : ")},
        {QStringLiteral("نام خانوادگي : "), QStringLiteral(" نام خانوادگي : ")},
        {QStringLiteral(" جنس : "), QStringLiteral(" جنس : ")},
        {QStringLiteral(" سن : "), QStringLiteral(" سن : ")},
        {QStringLiteral(" وضعيت تاهل : "), QStringLiteral(" وضعيت تاهل : ")},
        {QStringLiteral("تحصيلات : "), QStringLiteral(" تحصيلات : ")},
    }};
    return captions;
}

QString particularsLine(const Subject& p, const QString& codeTerm, int panel)
{
    const std::array<Caption, 6>& c = particularCaptions();
    // Panel 0 takes the first column of captions; any other panel number takes the second.
    auto caption = [&](int i) { return panel == 0 ? c[i].first : c[i].second; };
    // Every value is isolated here; buildWordDocument later drops the isolate from any value that
    // holds right-to-left letters.
    auto v = [](const QString& value) { return valueText(value, Values::Isolated); };
    // Seven pairs, the code first: its caption is the term followed by a bare ":", without the
    // blanks the other captions carry.
    const QStringList pairs = {
        v(codeTerm) + QStringLiteral(":") + v(p.code),
        caption(0) + v(p.firstName),
        caption(1) + v(p.lastName),
        caption(2) + v(p.sex),
        caption(3) + v(p.age),
        caption(4) + v(p.maritalStatus),
        caption(5) + v(p.education),
    };
    // Seven pairs give six separators on one line; empty values still keep their captions.
    return pairs.join(PairSeparator);
}

} // namespace

QString ProfileNarrative(const ChartSnapshot& s)
{
    // The identity line is followed by an empty line, so the narrative opens with two breaks.
    QString text = IdentityLine(s, Values::Isolated) + LineBreak + LineBreak;
    text += QStringLiteral("اعتبار آزمون:") + LineBreak;
    text += s.validityReport + LineBreak;
    text += QStringLiteral("پنج عامل اصلي:") + LineBreak;

    QStringList domainPairs;
    for (int d = 0; d < 5; ++d)
        domainPairs << domainTexts(d).label + s.status[scaleIndex(d, 0)];
    // The extra break leaves an empty line before the first domain heading.
    text += domainPairs.join(PairSeparator) + LineBreak + LineBreak;

    for (int d = 0; d < 5; ++d) {
        const DomainTexts& dt = domainTexts(d);
        text += dt.heading + LineBreak;
        QStringList facetPairs;
        for (int f = 1; f <= 6; ++f)
            facetPairs << dt.facets[f - 1] + s.status[scaleIndex(d, f)];
        text += facetPairs.join(PairSeparator) + LineBreak;
    }
    return text;
}

// Unlike the other texts, this one ends without a line break.
QString StylePageText(const ChartSnapshot& s) { return IdentityLine(s, Values::Isolated); }

QString CoupleText(const Subject& first, const Subject& second, const QString& codeTerm)
{
    // The heading, an empty line, then for each subject a heading line and a particulars line,
    // with an empty line between the two subjects.
    return QStringLiteral("پروفايل زوجي: Talvex") + LineBreak + LineBreak
        + QStringLiteral("مشخصات آزمودني شماره 1:") + LineBreak
        + particularsLine(first, codeTerm, 0) + LineBreak + LineBreak
        + QStringLiteral("مشخصات آزمودني شماره 2:") + LineBreak
        + particularsLine(second, codeTerm, 1) + LineBreak;
}

} // namespace talvex::results
