#pragma once

class QWidget;

namespace talvex {

// Gives a window that has no title a title that shows as empty. An empty
// title is not enough: under X11 Qt then shows the application's name in its
// place; a title of one blank shows as nothing.
void setEmptyTitle(QWidget* window);

} // namespace talvex
