#pragma once
#include <QCoreApplication>
#include <QString>

class QWidget;

namespace talvex {

// The image-box control comes from a library of its own that the program
// loads at run time from its own folder (or from folder), never links, so a
// missing library cannot stop the start. Makes one control under parent,
// restored from the saved properties of a control that has none (so showing
// an empty picture, its context menu on), named name. Null when the library
// or its class is missing: the panel then simply goes without it.
QWidget* createPixolet(QWidget* parent, const QString& name,
                       const QString& folder = QCoreApplication::applicationDirPath());

// The image-box library's file in folder, by its exact name.
QString pixoletLibraryPath(const QString& folder);

} // namespace talvex
