#include "gui/AppLook.h"
#include "base/Fonts.h"

#include <QApplication>
#include <QFont>

namespace talvex {

void setUpApplicationLook()
{
    installFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 9));
}

} // namespace talvex
