/*
 * Loads the Tmale and Tfemale norm tables into per-sex, per-facet lookups. load reads each table
 * in rowid order and passes every row to addRow. addRow files raw texts "0".."32" in a fixed array
 * and all other texts in a hash. lookup splits the same way, so a raw text always finds the T of
 * the first row that held it. loadForScoring checks both databases and their tables before calling
 * load.
 */
#include "scoring/Norms.h"
#include "base/TableCheck.h"

#include "base/Schema.h"
#include "scoring/Numbers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace talvex::scoring {

std::optional<Sex> sexOf(const QString& sexText)
{
    // Compared character for character: no trimming, no folding of letters.
    if (sexText == QStringLiteral("زن"))
        return Sex::Female;
    if (sexText == QStringLiteral("مرد"))
        return Sex::Male;
    return std::nullopt;
}

void Norms::addRow(Sex sex, const QString& t, const std::array<QString, 30>& cells)
{
    // Female is 0 and Male is 1, so the enum value indexes the table directly.
    auto& table = m_tables[static_cast<int>(sex)];
    for (int f = 0; f < 30; ++f) {
        const QString& raw = cells[f];
        // Empty cells are never stored, so an empty raw text finds nothing: canonicalInt gives -1
        // and the hash has no empty key.
        if (raw.isEmpty())
            continue;
        Facet& facet = table[f];
        // Only the canonical digits of 0..32 take the fast path; "017" or
        // " 17" are different texts and never equal a raw score written
        // by a run.
        const int n = canonicalInt(raw);
        if (n >= 0 && n <= 32) {
            // First row wins: with rowid 1 holding "17" with T 40 and rowid 2 holding "17" with T
            // 42, the lookup gives 40.
            if (!facet.small[n])
                facet.small[n] = t;
        } else if (!facet.other.contains(raw)) {
            facet.other.insert(raw, t);
        }
    }
}

std::optional<QString> Norms::lookup(Sex sex, int facet, const QString& rawText) const
{
    if (facet < 0 || facet >= 30)
        return std::nullopt;
    const Facet& f = m_tables[static_cast<int>(sex)][facet];
    const int n = canonicalInt(rawText);
    // small[n] may itself be empty when no row held n, which gives the same "no T" result as a
    // hash miss.
    if (n >= 0 && n <= 32)
        return f.small[n];
    const auto it = f.other.constFind(rawText);
    if (it == f.other.constEnd())
        return std::nullopt;
    return *it;
}

Expected<Norms> Norms::loadForScoring(const Database* main, const Database* norms)
{
    if (!main)
        return failure(QStringLiteral("فايل %1 پيدا نشد").arg(schema::MainDb));
    // The main database is checked first, so its error is the one reported when both are unusable.
    if (Result r = checkTables(*main, schema::mainTables(), schema::subjectTables()); !r)
        return failure(r.error());
    if (!norms)
        return failure(QStringLiteral("فايل %1 پيدا نشد").arg(schema::NormsDb));
    if (Result r = checkTables(*norms, schema::normsTables(), {QStringLiteral("Tmale"), QStringLiteral("Tfemale")}); !r)
        return failure(r.error());
    return load(*norms);
}

Expected<Norms> Norms::load(const Database& db)
{
    Norms norms;
    const QStringList facets = schema::facetColumns();
    // Column 0 is T and the facet columns follow, which is why the cells are read from value(f +
    // 1).
    QStringList cols{QStringLiteral("\"T\"")};
    for (const QString& f : facets)
        cols << schema::quoted(f);
    for (const auto& [sex, table] : {std::pair{Sex::Male, QStringLiteral("Tmale")},
                                     std::pair{Sex::Female, QStringLiteral("Tfemale")}}) {
        QSqlQuery q(db.db());
        q.setForwardOnly(true);
        // The lowest rowid is the first row read: it wins where a raw score
        // appears twice in one column.
        if (!q.exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(','), schema::quoted(table))))
            return failure(db.errorText(q.lastError()));
        while (q.next()) {
            std::array<QString, 30> cells;
            for (int f = 0; f < 30; ++f)
                cells[f] = q.value(f + 1).toString();
            norms.addRow(sex, q.value(0).toString(), cells);
        }
    }
    return norms;
}

} // namespace talvex::scoring
