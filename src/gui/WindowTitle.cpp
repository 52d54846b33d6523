/*
 * Gives a window a one-space title so it shows as empty.
 */
#include "gui/WindowTitle.h"

#include <QWidget>

namespace talvex {

void setEmptyTitle(QWidget* window)
{
    window->setWindowTitle(QStringLiteral(" "));
}

} // namespace talvex
