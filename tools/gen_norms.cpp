// Writes the provisional norms database (Tmale, Tfemale). Per sex and facet
// the T-score rises with the raw score 0..32, piecewise linear through the
// fixed points of the facet corrections: T 20 below the low edge, each fixed
// single raw score, and the top T above the high edge (at 32 when the high
// edge is 32), rounded half up. Every raw score 0..32 of every facet is held
// by exactly one row; a T that several raw scores share repeats over as many
// rows as needed, with the unused cells empty. A clinic replaces this file
// with its own norms.
#include "base/Database.h"
#include "base/Schema.h"
#include "scoring/TScores.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <algorithm>
#include <array>
#include <map>
#include <vector>

using namespace talvex;
using namespace talvex::scoring;

namespace {

using Curve = std::array<int, 33>; // T for raw 0..32

Curve facetCurve(const FacetCorrection& c)
{
    std::map<int, int> anchors; // raw -> T
    for (int r = 0; r < c.low && r <= 32; ++r)
        anchors[r] = 20;
    for (const SingleRaw& s : c.singles)
        for (int r = s.from; r <= s.to; ++r)
            anchors[r] = s.t;
    for (int r = c.high + 1; r <= 32; ++r)
        anchors[r] = c.topT;
    if (c.high >= 32)
        anchors[32] = c.topT;

    Curve curve{};
    for (int r = 0; r <= 32; ++r) {
        auto hi = anchors.lower_bound(r);
        if (hi != anchors.end() && hi->first == r) {
            curve[r] = hi->second;
            continue;
        }
        if (hi == anchors.begin()) { // before the first anchor
            curve[r] = hi->second;
            continue;
        }
        auto lo = std::prev(hi);
        if (hi == anchors.end()) { // after the last anchor
            curve[r] = lo->second;
            continue;
        }
        // t = t0 + (t1 - t0)(r - r0)/(r1 - r0), rounded half up, in integers.
        const int den = hi->first - lo->first;
        const int num = lo->second * den + (hi->second - lo->second) * (r - lo->first);
        curve[r] = (2 * num + den) / (2 * den);
    }
    return curve;
}

bool writeTable(QSqlDatabase db, const QString& table, Sex sex)
{
    const QStringList facets = schema::facetColumns();
    std::array<Curve, 30> curves;
    for (int f = 0; f < 30; ++f)
        curves[f] = facetCurve(FacetTCorrections(sex)[f]);

    // For each T, in rising order, the raw scores of each facet that map to it.
    std::map<int, std::array<std::vector<int>, 30>> byT;
    for (int f = 0; f < 30; ++f)
        for (int r = 0; r <= 32; ++r)
            byT[curves[f][r]][f].push_back(r);

    QStringList cols{QStringLiteral("\"T\"")}, marks{QStringLiteral("?")};
    for (const QString& f : facets) {
        cols << schema::quoted(f);
        marks << QStringLiteral("?");
    }
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                       .arg(schema::quoted(table), cols.join(','), marks.join(','))))
        return false;
    for (const auto& [t, raws] : byT) {
        size_t rows = 0;
        for (const auto& list : raws)
            rows = std::max(rows, list.size());
        for (size_t row = 0; row < rows; ++row) {
            q.addBindValue(QString::number(t));
            for (int f = 0; f < 30; ++f)
                q.addBindValue(row < raws[f].size() ? QString::number(raws[f][row]) : QString());
            if (!q.exec())
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!createDatabaseFile(path, schema::normsTables()).has_value())
        return 1;
    auto opened = Database::open(path, schema::normsTables(), false);
    if (!opened)
        return 1;
    Database& db = **opened;
    SqlTransaction tx(db.db());
    if (!writeTable(db.db(), QStringLiteral("Tmale"), Sex::Male)
        || !writeTable(db.db(), QStringLiteral("Tfemale"), Sex::Female))
        return 1;
    return tx.commit().has_value() ? 0 : 1;
}
