/*
 * Registers fallback families with QFont for four family names the program uses, so text set in
 * them is drawn in installed faces that carry Persian.
 */
#include "base/Fonts.h"

#include <QFont>
#include <QStringList>

namespace talvex {

void installFontSubstitutions()
{
    // Each name gets two candidates, tried in the order listed.
    QFont::insertSubstitutions(QStringLiteral("B Nazanin"), {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
}

} // namespace talvex
