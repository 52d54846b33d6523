#pragma once
#include "base/DataFolder.h"
#include "base/Result.h"

#include <QString>

class QWidget;

namespace talvex {

// The skin functions take the data folder's root as a plain path, so that
// code without the data folder's database side (the network library) can
// use them; the DataFolder forms below only hand its root on.

// The skin number as skin/skin.txt holds it: the first field of the first
// line, blanks around it dropped, double quotes taken off.
QString readSavedSkinName(const QString& folderRoot);
// Writes skin n to skin/skin.txt (one line, ended by CR LF), whole or not at
// all. A failure says why in Persian, as the file system tells it. (Defined
// in SkinSaving.cpp.)
Result saveSkinName(const QString& folderRoot, const QString& skinName);
// Applies the saved skin to a window. A number outside 1..48, a missing file
// or an unreadable one gives the default look.
void ApplySavedSkin(QWidget* window, const QString& folderRoot);
// Applies skin n (the default look when it cannot be loaded).
void applySkin(QWidget* window, const QString& folderRoot, const QString& skinName);

inline QString readSavedSkinName(const DataFolder& folder) { return readSavedSkinName(folder.root()); }
inline Result saveSkinName(const DataFolder& folder, const QString& skinName)
{
    return saveSkinName(folder.root(), skinName);
}
inline void ApplySavedSkin(QWidget* window, const DataFolder& folder) { ApplySavedSkin(window, folder.root()); }
inline void applySkin(QWidget* window, const DataFolder& folder, const QString& skinName)
{
    applySkin(window, folder.root(), skinName);
}

} // namespace talvex
