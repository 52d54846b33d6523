#include "TextCompare.h"

#include <QRegularExpression>
#include <QSet>

namespace talvex::test {

QString foldForCompare(const QString& text)
{
    QString s = text.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Bidi marks, embeddings, overrides and isolates carry no letters.
        if (u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        if (u == 0x064A || u == 0x0649)
            out += QChar(0x06CC); // ي ى -> ی
        else if (u == 0x0643)
            out += QChar(0x06A9); // ك -> ک
        else
            out += c;
    }
    // pdftotext turns the lam-alef ligature of right-to-left text round, so
    // "بالا" comes back as "باال": lam before alef is written alef before lam
    // on both sides.
    static const QRegularExpression lamAlef(QStringLiteral("\u0644([\u0622\u0623\u0625\u0627])"));
    out.replace(lamAlef, QStringLiteral("\\1\u0644"));
    return out.simplified();
}

QStringList missingWords(const QString& extracted, const QStringList& expected)
{
    // Words are runs of letters and digits: pdftotext mirrors brackets and
    // moves a colon to the other side of a run of the other direction
    // ("(Neuroticism):" may come back as ":)Neuroticism("), so punctuation
    // separates words as blanks do.
    static const QRegularExpression blanks(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"));
    const QString folded = foldForCompare(extracted);
    QSet<QString> have;
    for (const QString& w : folded.split(blanks, Qt::SkipEmptyParts))
        have.insert(w);
    QStringList missing;
    for (const QString& text : expected)
        for (const QString& w : foldForCompare(text).split(blanks, Qt::SkipEmptyParts))
            if (!have.contains(w) && !folded.contains(w))
                missing << w;
    return missing;
}

} // namespace talvex::test
