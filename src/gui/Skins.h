#pragma once
#include <QString>

class QWidget;

namespace talvex {

class DataFolder;

// The skin number as skin/skin.txt holds it: the first field of the first
// line, blanks around it dropped, double quotes taken off.
QString readSavedSkinName(const DataFolder& folder);
// Applies the saved skin to a window. A number outside 1..48, a missing file
// or an unreadable one gives the default look.
void ApplySavedSkin(QWidget* window, const DataFolder& folder);
// Applies skin n (the default look when it cannot be loaded).
void applySkin(QWidget* window, const DataFolder& folder, const QString& skinName);

} // namespace talvex
