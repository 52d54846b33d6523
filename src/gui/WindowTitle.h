#pragma once

class QWidget;

namespace talvex {

// Gives a window a title that shows as empty. An empty title is not enough:
// the window system then shows the program's name in its place.
void setEmptyTitle(QWidget* window);

} // namespace talvex
