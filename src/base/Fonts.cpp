#include "base/Fonts.h"

#include <QFont>
#include <QStringList>

namespace talvex {

void installFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("B Nazanin"), {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    // The printed pages' footer: the address in Titr, the contact lines in a
    // Latin face.
    QFont::insertSubstitutions(QStringLiteral("B Titr"), {QStringLiteral("Titr"), QStringLiteral("Noto Naskh Arabic")});
    QFont::insertSubstitutions(QStringLiteral("Calibri"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
}

QStringList printedFamilies(const QString& family)
{
    if (family == u"B Nazanin")
        return {QStringLiteral("Nazli"), family};
    if (family == u"Arial")
        return {QStringLiteral("Noto Sans Arabic"), family};
    return {family};
}

} // namespace talvex
