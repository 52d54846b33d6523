// The provisional norms that a new data folder is seeded with, and how the
// norm tables are read.
#include "TempDataFolder.h"

#include "base/Database.h"
#include "base/Schema.h"
#include "scoring/Norms.h"
#include "scoring/TScores.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace talvex;
using namespace talvex::scoring;

class TestNorms : public QObject {
    Q_OBJECT

private:
    // Loads the norm tables from the temporary folder's norms database. On failure it logs the
    // reason and returns nothing, so the caller's QVERIFY fails instead of dereferencing.
    static std::optional<Norms> seeded(test::TempDataFolder& tmp)
    {
        auto norms = Norms::load(*tmp.dbs().norms);
        if (!norms) {
            qWarning() << norms.error();
            return std::nullopt;
        }
        return std::move(*norms);
    }

private slots:
    void everyRawScoreHasOneRow_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("men") << "Tmale";
        QTest::newRow("women") << "Tfemale";
    }
    // In each facet column of the given table, the non-empty cells, read as integers and sorted,
    // must be exactly 0..32. That means each raw score appears once, with none missing and none
    // repeated.
    void everyRawScoreHasOneRow()
    {
        QFETCH(QString, table);
        test::TempDataFolder tmp;
        QVERIFY2(tmp.ok(), qPrintable(tmp.error()));
        for (const QString& facet : schema::facetColumns()) {
            QSqlQuery q(tmp.dbs().norms->db());
            // Rows with no raw score for this facet hold an empty cell and are skipped.
            QVERIFY(q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %1 <> ''")
                               .arg(schema::quoted(facet), schema::quoted(table))));
            QList<int> raws;
            while (q.next())
                raws << q.value(0).toString().toInt();
            std::sort(raws.begin(), raws.end());
            QList<int> expected;
            for (int r = 0; r <= 32; ++r)
                expected << r;
            QCOMPARE(raws, expected); // each raw score 0..32 exactly once
        }
    }

    void tRisesWithTheRawScore_data()
    {
        QTest::addColumn<int>("sex");
        QTest::newRow("men") << int(Sex::Male);
        QTest::newRow("women") << int(Sex::Female);
    }
    // For each of the 30 facets and each raw score from 0 to 32, the T must exist, be a plain
    // integer from 20 to 80, and never fall as the raw score rises. Starting last at 0 makes the
    // first comparison always pass.
    void tRisesWithTheRawScore()
    {
        QFETCH(int, sex);
        test::TempDataFolder tmp;
        QVERIFY(tmp.ok());
        const auto norms = seeded(tmp);
        QVERIFY(norms);
        for (int f = 0; f < 30; ++f) {
            int last = 0;
            for (int r = 0; r <= 32; ++r) {
                const auto t = norms->lookup(Sex(sex), f, QString::number(r));
                QVERIFY2(t, qPrintable(QStringLiteral("facet %1 raw %2").arg(f).arg(r)));
                bool ok = false;
                const int v = t->toInt(&ok);
                QVERIFY(ok);
                // Comparing the text with the number written back refuses forms such as "050" or
                // "+50", which toInt would accept.
                QCOMPARE(*t, QString::number(v)); // plain digits
                QVERIFY2(v >= last, qPrintable(QStringLiteral("facet %1 raw %2").arg(f).arg(r)));
                QVERIFY(v >= 20 && v <= 80);
                last = v;
            }
        }
    }

    void normsAgreeWithTheFixedTScores_data() { tRisesWithTheRawScore_data(); }
    // Wherever the fixed corrections give a T for a raw score, the seeded table must hold that
    // same T.
    void normsAgreeWithTheFixedTScores()
    {
        QFETCH(int, sex);
        test::TempDataFolder tmp;
        QVERIFY(tmp.ok());
        const auto norms = seeded(tmp);
        QVERIFY(norms);
        for (int f = 0; f < 30; ++f) {
            const FacetCorrection& c = FacetTCorrections(Sex(sex))[f];
            for (int r = 0; r <= 32; ++r)
                if (const auto fixed = facetCorrection(Sex(sex), f, r))
                    QCOMPARE(*norms->lookup(Sex(sex), f, QString::number(r)), QString::number(*fixed));
            // When the correction's upper edge reaches 32, raw score 32 must carry the
            // correction's top T.
            if (c.high >= 32) // top T at 32 when no raw score lies above the edge
                QCOMPARE(*norms->lookup(Sex(sex), f, QStringLiteral("32")), QString::number(c.topT));
        }
    }

    void interpolatesBetweenAnchors_data()
    {
        QTest::addColumn<int>("sex");
        QTest::addColumn<int>("facet");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("t");
        // Man N1: 20 at raw 1, 80 at raw 31: 2 points per raw score.
        QTest::newRow("man N1 2") << int(Sex::Male) << 0 << 2 << "22";
        // Traced: 20 + 2 × (16 - 1) = 50.
        QTest::newRow("man N1 16") << int(Sex::Male) << 0 << 16 << "50";
        // Man N6: 76 at 29, 80 at 31: 78 between.
        QTest::newRow("man N6 30") << int(Sex::Male) << 5 << 30 << "78";
        // Woman N1: 23 at 3, 80 at 32: 23 + 57/29 = 24.97 -> 25.
        QTest::newRow("woman N1 4") << int(Sex::Female) << 0 << 4 << "25";
        // Man N2: 20 at 1, 30 at 5: 22.5 rounds half up to 23.
        QTest::newRow("man N2 2") << int(Sex::Male) << 1 << 2 << "23";
    }
    void interpolatesBetweenAnchors()
    {
        QFETCH(int, sex);
        QFETCH(int, facet);
        QFETCH(int, raw);
        QFETCH(QString, t);
        test::TempDataFolder tmp;
        QVERIFY(tmp.ok());
        const auto norms = seeded(tmp);
        QVERIFY(norms);
        QCOMPARE(*norms->lookup(Sex(sex), facet, QString::number(raw)), t);
    }

    // Builds a norms database by hand. Rows T 40 and T 41 both give N1 the raw score "17", and T
    // 42 gives it "018".
    void firstRowWinsAndTextMustMatch()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("n.skn"));
        // The file must exist with the norms tables before Database::open is called on it.
        QVERIFY(createDatabaseFile(path, schema::normsTables()).has_value());
        auto opened = Database::open(path, schema::normsTables(), false);
        QVERIFY2(opened, qPrintable(opened.error()));
        Database& db = **opened;
        QSqlQuery q(db.db());
        for (const auto& [t, n1] : {std::pair{"40", "17"}, std::pair{"41", "17"}, std::pair{"42", "018"}}) {
            q.prepare(QStringLiteral("INSERT INTO \"Tmale\" (\"T\", \"N1\") VALUES (?, ?)"));
            q.addBindValue(QString::fromLatin1(t));
            q.addBindValue(QString::fromLatin1(n1));
            QVERIFY(q.exec());
        }
        const auto norms = Norms::load(db);
        QVERIFY(norms);
        // Of two rows with the same raw text, the lookup returns the first one inserted, T 40.
        QCOMPARE(*norms->lookup(Sex::Male, 0, QStringLiteral("17")), QStringLiteral("40"));
        // The lookup matches text exactly, so "18" does not find the row stored as "018".
        QVERIFY(!norms->lookup(Sex::Male, 0, QStringLiteral("18"))); // "018" is another text
        QCOMPARE(*norms->lookup(Sex::Male, 0, QStringLiteral("018")), QStringLiteral("42"));
        // Only the men's table and facet N1 were filled, so the other sex and the other facet find
        // nothing.
        QVERIFY(!norms->lookup(Sex::Female, 0, QStringLiteral("17")));
        QVERIFY(!norms->lookup(Sex::Male, 1, QStringLiteral("17")));
    }
};

QTEST_GUILESS_MAIN(TestNorms)
#include "tst_norms.moc"
