#include "TextCompare.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace talvex::test {

QString foldForCompare(const QString& text)
{
    QString s = text.normalized(QString::NormalizationForm_KC);
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        // Bidi marks, embeddings, overrides, isolates and word joiners carry
        // no letters.
        if (u == 0x200E || u == 0x200F || u == 0x061C || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)
            || u == 0x2060)
            continue;
        if (u >= 0x0660 && u <= 0x0669)
            out += QChar(u + (0x06F0 - 0x0660)); // ١ -> ۱: faces that draw both with one glyph give back the first
        else if (u == 0x064A || u == 0x0649)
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

namespace {

// A word without the punctuation at its ends.
QString lettersOf(const QString& word)
{
    qsizetype from = 0, to = word.size();
    while (from < to && !word[from].isLetterOrNumber())
        ++from;
    while (to > from && !word[to - 1].isLetterOrNumber())
        --to;
    return word.mid(from, to - from);
}

} // namespace

QStringList missingWords(const QString& extracted, const QStringList& expected)
{
    // Words are runs of letters and digits: pdftotext mirrors brackets and
    // moves a colon to the other side of a run of the other direction
    // ("(Neuroticism):" may come back as ":)Neuroticism("), so punctuation
    // separates words as blanks do.
    static const QRegularExpression blanks(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"));
    const QString folded = foldForCompare(extracted);
    const QString unbroken = QString(folded).remove(QChar(u' '));
    QSet<QString> have;
    for (const QString& w : folded.split(blanks, Qt::SkipEmptyParts))
        have.insert(w);
    QStringList missing;
    for (const QString& text : expected)
        for (const QString& w : foldForCompare(text).split(blanks, Qt::SkipEmptyParts))
            // A tool may set a word's punctuation apart from it (past a blank or
            // a number), or break a short right-to-left word with a blank, so a
            // word is also found by its letters alone, blanks aside.
            if (!have.contains(w) && !folded.contains(w) && !unbroken.contains(lettersOf(w)))
                missing << w;
    return missing;
}

QString asInDocument(QString line)
{
    // The values the program isolates hold no isolate of their own.
    QString out;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const qsizetype close = line.at(i) == QChar(0x2068) ? line.indexOf(QChar(0x2069), i) : -1;
        if (close < 0) {
            out += line.at(i);
            continue;
        }
        const QString value = line.mid(i + 1, close - i - 1);
        const bool rightToLeft = std::any_of(value.begin(), value.end(), [](QChar c) {
            return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
        });
        out += rightToLeft ? value : QStringLiteral("\u2068\u2060") + value + QChar(0x2069);
        i = close;
    }
    return out;
}

} // namespace talvex::test
