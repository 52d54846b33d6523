#pragma once
#include "base/Database.h"
#include "base/Result.h"

#include <QHash>
#include <QString>
#include <array>
#include <optional>

namespace talvex::scoring {

enum class Sex { Female = 0, Male = 1 };

// The norm table a sex text chooses: exactly "زن" or "مرد", nothing else.
std::optional<Sex> sexOf(const QString& sexText);

// The facet norm tables Tmale and Tfemale, read into memory once. A facet's
// T-score for a raw score is the T of the first row (lowest rowid) whose
// facet column equals the raw score as text.
class Norms {
public:
    Norms() = default;

    // Reads both tables; fails when the database cannot be read.
    static Expected<Norms> load(const Database& norms);

    // What the scoring window needs before it opens: the main database with
    // the six per-subject tables and the norms database with both norm
    // tables, still in place, and the norms read. Either may be missing
    // (nullptr) when its file was lost.
    static Expected<Norms> loadForScoring(const Database* main, const Database* norms);

    // facet: 0..29 in the order N1..N6, E1..E6, ..., C1..C6. Nothing when no
    // row holds the raw text in the facet's column.
    std::optional<QString> lookup(Sex sex, int facet, const QString& rawText) const;

    // Adds a row as the table would hold it (for reading and for tests).
    void addRow(Sex sex, const QString& t, const std::array<QString, 30>& facetCells);

private:
    struct Facet {
        // Fast path for the texts "0".."32".
        std::array<std::optional<QString>, 33> small;
        QHash<QString, QString> other;
    };
    std::array<std::array<Facet, 30>, 2> m_tables;
};

} // namespace talvex::scoring
