#include "scoring/TScores.h"

#include "scoring/StatusTexts.h"
#include "scoring/Numbers.h"

#include <cmath>

namespace talvex::scoring {

namespace {

// Fixed facet T-scores: raw below the low edge gives 20, the single raw
// scores (or the one two-score range) their own T, raw above the high edge
// the top T. Everything else keeps the looked-up T-score.
const std::array<FacetCorrection, 30> MaleCorrections = {{
    {2, {}, 30, 80}, // N1
    {2, {{5, 5, 30}, {11, 11, 40}, {22, 22, 60}}, 32, 80}, // N2
    {3, {{10, 10, 35}, {13, 13, 38}}, 32, 78}, // N3
    {5, {}, 32, 80}, // N4
    {3, {}, 32, 80}, // N5
    {2, {{29, 29, 76}}, 30, 80}, // N6
    {9, {}, 32, 76}, // E1
    {4, {{15, 15, 42}}, 32, 76}, // E2
    {2, {}, 28, 80}, // E3
    {8, {}, 30, 80}, // E4
    {4, {}, 30, 80}, // E5
    {4, {}, 32, 80}, // E6
    {2, {{20, 20, 58}}, 30, 80}, // O1
    {8, {{10, 10, 25}}, 32, 80}, // O2
    {7, {}, 32, 80}, // O3
    {5, {}, 25, 80}, // O4
    {4, {}, 31, 80}, // O5
    {5, {{10, 10, 31}}, 26, 80}, // O6
    {7, {}, 32, 80}, // A1
    {7, {}, 32, 76}, // A2
    {10, {}, 32, 80}, // A3
    {5, {}, 29, 80}, // A4
    {6, {}, 30, 80}, // A5
    {10, {}, 31, 80}, // A6
    {7, {}, 31, 80}, // C1
    {6, {}, 32, 78}, // C2
    {9, {{9, 10, 23}}, 31, 72}, // C3
    {6, {}, 32, 80}, // C4
    {6, {}, 32, 76}, // C5
    {5, {{25, 25, 60}}, 32, 76}, // C6
}};

const std::array<FacetCorrection, 30> FemaleCorrections = {{
    {2, {{3, 3, 23}}, 32, 80}, // N1
    {2, {{14, 14, 49}, {21, 21, 60}, {27, 27, 70}}, 32, 80}, // N2
    {3, {{10, 10, 32}, {14, 14, 40}, {27, 27, 64}}, 32, 76}, // N3
    {6, {}, 32, 80}, // N4
    {4, {}, 27, 80}, // N5
    {2, {}, 31, 80}, // N6
    {9, {}, 32, 72}, // E1
    {5, {{21, 21, 52}}, 32, 76}, // E2
    {2, {}, 27, 80}, // E3
    {9, {}, 31, 80}, // E4
    {4, {}, 31, 80}, // E5
    {3, {{10, 10, 35}}, 31, 78}, // E6
    {2, {{17, 17, 53}}, 31, 80}, // O1
    {9, {{10, 10, 23}}, 32, 72}, // O2
    {9, {}, 32, 80}, // O3
    {7, {}, 25, 80}, // O4
    {5, {{26, 26, 65}}, 32, 78}, // O5
    {7, {}, 27, 80}, // O6
    {7, {}, 32, 80}, // A1
    {7, {{27, 27, 65}}, 32, 76}, // A2
    {10, {}, 32, 76}, // A3
    {5, {}, 30, 80}, // A4
    {6, {}, 30, 80}, // A5
    {10, {}, 30, 80}, // A6
    {8, {}, 32, 80}, // C1
    {7, {}, 32, 78}, // C2
    {12, {}, 32, 74}, // C3
    {7, {}, 32, 76}, // C4
    {6, {}, 32, 76}, // C5
    {5, {}, 32, 78}, // C6
}};


// Domain raw-score bands. Two stretches of the women's bands have no T-score
// of their own; we give them the T of the band just above: Openness raw 140
// gets 72 (between 70 and 72) and Agreeableness raw 157 to 159 gets 78
// (between 76 and 80), so every raw score 0..192 has a domain T-score.
const std::array<DomainBands, 5> MaleBands = {{
    {35, 162, {{35, 38, 22}, {39, 45, 24}, {46, 50, 26}, {51, 51, 28}, {52, 56, 30}, {57, 61, 32}, {62, 66, 34}, {67, 70, 36}, {71, 75, 38}, {76, 79, 40}, {80, 85, 42}, {86, 88, 44}, {89, 92, 46}, {93, 96, 48}, {97, 100, 50}, {101, 105, 52}, {106, 111, 54}, {112, 115, 56}, {116, 118, 58}, {119, 123, 60}, {124, 128, 62}, {129, 131, 64}, {132, 136, 66}, {137, 142, 68}, {143, 146, 70}, {147, 150, 72}, {151, 155, 74}, {156, 159, 76}, {160, 162, 78}}}, // N
    {58, 159, {{58, 63, 22}, {64, 68, 24}, {69, 71, 26}, {72, 75, 28}, {76, 78, 30}, {79, 80, 32}, {81, 84, 34}, {85, 87, 36}, {88, 90, 38}, {91, 94, 40}, {95, 98, 42}, {99, 101, 44}, {102, 103, 46}, {104, 107, 48}, {108, 110, 50}, {111, 116, 52}, {117, 119, 54}, {120, 123, 56}, {124, 126, 58}, {127, 131, 60}, {132, 134, 62}, {135, 137, 64}, {138, 140, 66}, {141, 142, 68}, {143, 145, 70}, {146, 148, 72}, {149, 152, 74}, {153, 156, 76}, {157, 159, 78}}}, // E
    {58, 149, {{58, 60, 22}, {61, 64, 24}, {65, 69, 26}, {70, 73, 28}, {74, 77, 30}, {78, 80, 32}, {81, 82, 34}, {83, 84, 36}, {85, 88, 38}, {89, 91, 40}, {92, 95, 42}, {96, 97, 44}, {98, 99, 46}, {100, 103, 48}, {104, 106, 50}, {107, 109, 52}, {110, 111, 54}, {112, 114, 56}, {115, 118, 58}, {119, 121, 60}, {122, 124, 62}, {125, 126, 64}, {127, 129, 66}, {130, 133, 68}, {134, 135, 70}, {136, 139, 72}, {140, 142, 74}, {143, 147, 76}, {148, 149, 78}}}, // O
    {69, 161, {{69, 72, 22}, {73, 75, 24}, {76, 78, 26}, {79, 81, 28}, {82, 85, 30}, {86, 88, 32}, {89, 91, 34}, {92, 94, 36}, {95, 97, 38}, {98, 100, 40}, {101, 103, 42}, {104, 106, 44}, {107, 109, 46}, {110, 112, 48}, {113, 115, 50}, {116, 119, 52}, {120, 122, 54}, {123, 126, 56}, {127, 129, 58}, {130, 133, 60}, {134, 136, 62}, {137, 140, 64}, {141, 143, 66}, {144, 146, 68}, {147, 149, 70}, {150, 152, 72}, {153, 155, 74}, {156, 158, 76}, {159, 161, 78}}}, // A
    {58, 174, {{58, 61, 22}, {62, 64, 24}, {65, 68, 26}, {69, 72, 28}, {73, 74, 29}, {75, 78, 30}, {79, 82, 32}, {83, 86, 34}, {87, 90, 36}, {91, 94, 38}, {95, 98, 40}, {99, 100, 41}, {101, 104, 42}, {105, 108, 44}, {109, 112, 46}, {113, 116, 48}, {117, 118, 49}, {119, 122, 50}, {123, 125, 52}, {126, 129, 54}, {130, 133, 56}, {134, 137, 58}, {138, 141, 60}, {142, 145, 62}, {146, 149, 64}, {150, 153, 66}, {154, 157, 68}, {158, 161, 70}, {162, 165, 72}, {166, 168, 74}, {169, 171, 76}, {172, 174, 78}}}, // C
}};

const std::array<DomainBands, 5> FemaleBands = {{
    {41, 168, {{41, 42, 22}, {43, 44, 24}, {45, 46, 26}, {47, 48, 28}, {49, 56, 30}, {57, 60, 32}, {61, 64, 34}, {65, 66, 36}, {67, 76, 38}, {77, 80, 40}, {81, 83, 42}, {84, 86, 44}, {87, 89, 46}, {90, 94, 48}, {95, 99, 49}, {100, 103, 50}, {104, 107, 52}, {108, 110, 54}, {111, 116, 56}, {117, 120, 58}, {121, 125, 60}, {126, 129, 62}, {130, 134, 64}, {135, 138, 66}, {139, 143, 68}, {144, 145, 70}, {146, 150, 72}, {151, 154, 74}, {155, 159, 76}, {160, 168, 78}}}, // N
    {58, 158, {{58, 64, 22}, {65, 69, 24}, {70, 71, 26}, {72, 74, 28}, {75, 77, 30}, {78, 81, 32}, {82, 86, 34}, {87, 88, 36}, {89, 91, 38}, {92, 95, 40}, {96, 98, 42}, {99, 102, 44}, {103, 104, 46}, {105, 107, 48}, {108, 112, 50}, {113, 116, 52}, {117, 117, 54}, {118, 121, 56}, {122, 125, 58}, {126, 126, 60}, {127, 130, 62}, {131, 135, 64}, {136, 140, 66}, {141, 144, 68}, {145, 146, 70}, {147, 149, 72}, {150, 152, 74}, {153, 155, 76}, {156, 158, 78}}}, // E
    {69, 150, {{69, 70, 22}, {71, 75, 24}, {76, 78, 26}, {79, 79, 28}, {80, 80, 30}, {81, 82, 32}, {83, 86, 34}, {87, 89, 36}, {90, 92, 38}, {93, 95, 40}, {96, 98, 42}, {99, 101, 44}, {102, 103, 46}, {104, 107, 48}, {108, 110, 50}, {111, 112, 52}, {113, 114, 54}, {115, 117, 56}, {118, 121, 58}, {122, 124, 60}, {125, 127, 62}, {128, 129, 64}, {130, 131, 66}, {132, 135, 68}, {136, 139, 70}, {140, 140, 72}, {141, 142, 72}, {143, 143, 74}, {144, 147, 76}, {148, 150, 78}}}, // O
    {52, 159, {{52, 79, 22}, {80, 80, 24}, {81, 82, 26}, {83, 84, 28}, {85, 87, 30}, {88, 89, 32}, {90, 92, 34}, {93, 96, 36}, {97, 100, 38}, {101, 103, 40}, {104, 106, 42}, {107, 108, 44}, {109, 111, 46}, {112, 115, 48}, {116, 119, 50}, {120, 122, 52}, {123, 124, 54}, {125, 127, 56}, {128, 131, 58}, {132, 134, 60}, {135, 137, 62}, {138, 141, 64}, {142, 143, 66}, {144, 145, 68}, {146, 146, 70}, {147, 150, 72}, {151, 153, 74}, {154, 156, 76}, {157, 159, 78}}}, // A
    {66, 185, {{66, 67, 22}, {68, 70, 24}, {71, 78, 26}, {79, 83, 28}, {84, 85, 30}, {86, 87, 32}, {88, 89, 34}, {90, 93, 36}, {94, 97, 38}, {98, 103, 40}, {104, 107, 42}, {108, 111, 44}, {112, 113, 46}, {114, 117, 48}, {118, 123, 50}, {124, 128, 52}, {129, 131, 54}, {132, 134, 56}, {135, 138, 58}, {139, 143, 60}, {144, 147, 62}, {148, 152, 64}, {153, 154, 66}, {155, 158, 68}, {159, 159, 69}, {160, 163, 70}, {164, 169, 72}, {170, 175, 74}, {176, 180, 76}, {181, 185, 78}}}, // C
}};

} // namespace

const std::array<FacetCorrection, 30>& FacetTCorrections(Sex sex)
{
    return sex == Sex::Male ? MaleCorrections : FemaleCorrections;
}

const std::array<DomainBands, 5>& DomainTBands(Sex sex)
{
    return sex == Sex::Male ? MaleBands : FemaleBands;
}

std::optional<int> facetCorrection(Sex sex, int facet, double raw)
{
    const FacetCorrection& c = FacetTCorrections(sex)[facet];
    if (raw < c.low)
        return 20;
    for (const SingleRaw& s : c.singles)
        if (raw >= s.from && raw <= s.to)
            return s.t;
    if (raw > c.high)
        return c.topT;
    return std::nullopt;
}

std::optional<int> domainT(Sex sex, int domain, double raw)
{
    const DomainBands& b = DomainTBands(sex)[domain];
    if (raw < b.below)
        return 20;
    if (raw > b.above)
        return 80;
    for (const Band& band : b.bands)
        if (raw >= band.lo && raw <= band.hi)
            return band.t;
    return std::nullopt;
}

QString TScoreStatusBands(double t)
{
    // Tested as "not above" each upper end, so a fraction such as 35.5 falls
    // in the next band up instead of matching no band at all.
    if (t <= 35)
        return texts::StatusVeryLow;
    if (t <= 45)
        return texts::StatusLow;
    if (t <= 55)
        return texts::StatusAverage;
    if (t <= 65)
        return texts::StatusHigh;
    return texts::StatusVeryHigh;
}

namespace {

void complete(ScoreSheet& sheet, Sex sex)
{
    for (int d = 0; d < DomainCount; ++d)
        for (int k = 1; k <= 6; ++k) {
            const double raw = sheetNumber(sheet.box(d, k));
            if (const auto t = facetCorrection(sex, d * 6 + k - 1, raw))
                sheet.box(d, k + 6) = countText(*t);
        }
    for (int d = 0; d < DomainCount; ++d)
        if (const auto t = domainT(sex, d, sheetNumber(sheet.box(d, RawBox))))
            sheet.box(d, DomainTBox) = countText(*t);
}

} // namespace

void CompleteMaleTScores(ScoreSheet& sheet)
{
    complete(sheet, Sex::Male);
}

void CompleteFemaleTScores(ScoreSheet& sheet)
{
    complete(sheet, Sex::Female);
}

QStringList LookupFacetTScores(ScoreSheet& sheet, const Norms& norms)
{
    const std::optional<Sex> sex = sexOf(sheet.particulars.sex);
    if (!sex)
        return {};
    std::array<bool, 30> noRow{};
    for (int d = 0; d < DomainCount; ++d)
        for (int k = 1; k <= 6; ++k) {
            const int f = d * 6 + k - 1;
            const auto t = norms.lookup(*sex, f, sheet.box(d, k));
            // A first matching row with an empty T gives no T-score either:
            // it must not be stored as one.
            noRow[f] = !t || t->isEmpty();
            sheet.box(d, k + 6) = t ? *t : QString();
        }
    if (*sex == Sex::Female)
        CompleteFemaleTScores(sheet);
    else
        CompleteMaleTScores(sheet);
    QStringList missing;
    for (int d = 0; d < DomainCount; ++d)
        for (int k = 1; k <= 6; ++k) {
            const int f = d * 6 + k - 1;
            if (noRow[f] && !facetCorrection(*sex, f, sheetNumber(sheet.box(d, k))))
                missing << facetName(d, k) + QStringLiteral(" = ") + sheet.box(d, k);
        }
    return missing;
}

void ClassifyTScores(ScoreSheet& sheet)
{
    for (int i = FirstFacetT; i <= DomainTBox; ++i)
        for (int d = 0; d < DomainCount; ++d)
            sheet.statusWord(d, i) = TScoreStatusBands(sheetNumber(sheet.box(d, i)));
}

} // namespace talvex::scoring
