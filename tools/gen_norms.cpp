// Writes the provisional norms database: a linear raw-to-T mapping for every
// facet and both sexes, so that every raw score 0..32 has a row.
#include "data/Database.h"
#include "data/Schema.h"

#include <QCoreApplication>
#include <QSqlQuery>

using namespace talvex;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    if (!createDatabaseFile(path, schema::normsTables()).ok)
        return 1;
    Result err;
    auto db = Database::open(path, schema::normsTables(), false, &err);
    if (!db)
        return 1;
    SqlTransaction tx(db->db());
    QSqlQuery q(db->db());
    const QStringList facets = schema::facetColumns();
    for (const QString table : {QStringLiteral("Tmale"), QStringLiteral("Tfemale")}) {
        for (int raw = 0; raw <= 32; ++raw) {
            QStringList cols{"\"T\""}, marks{"?"};
            for (const QString& f : facets) {
                cols << schema::quoted(f);
                marks << "?";
            }
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(schema::quoted(table), cols.join(","), marks.join(",")));
            q.addBindValue(QString::number(20 + raw * 2));
            for (int i = 0; i < facets.size(); ++i)
                q.addBindValue(QString::number(raw));
            if (!q.exec())
                return 1;
        }
    }
    return tx.commit().ok ? 0 : 1;
}
