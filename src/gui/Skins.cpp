/*
 * Reads the saved skin number from the skin file and applies the matching style sheet from the
 * skin folder to a window; ApplySavedSkin chains the two. A missing or unreadable file, or a
 * number that does not qualify, yields an empty sheet, which restores the default look.
 */
#include "gui/Skins.h"
#include "base/Schema.h"

#include <QFile>
#include <QWidget>

namespace talvex {

namespace {
// A file of the data folder, as DataFolder::path names it.
QString inFolder(const QString& root, const QString& relative)
{
    return root + u'/' + relative;
}
} // namespace

QString readSavedSkinName(const QString& folderRoot)
{
    QFile f(inFolder(folderRoot, schema::SkinFile));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString line = QString::fromUtf8(f.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    QString field = line.trimmed();
    if (field.startsWith(u'"')) {
        const qsizetype end = field.indexOf(u'"', 1);
        // Example: "\"12\",x" gives 12; an unclosed quote, as in "\"12", keeps everything after
        // it.
        field = end < 0 ? field.mid(1) : field.mid(1, end - 1);
    } else {
        field = field.section(u',', 0, 0).trimmed();
    }
    return field;
}

void applySkin(QWidget* window, const QString& folderRoot, const QString& skinName)
{
    bool ok = false;
    const int n = skinName.toInt(&ok);
    QString sheet;
    // Only a name that reads as a number from 1 to 48 is put into the path; anything else leaves
    // the sheet empty.
    if (ok && n >= 1 && n <= 48) {
        QFile f(inFolder(folderRoot, QStringLiteral("%1/%2.skn").arg(schema::SkinFolder, skinName)));
        if (f.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(f.readAll());
    }
    // The same sheet again would only restyle every control once more.
    if (window->styleSheet() != sheet)
        window->setStyleSheet(sheet);
}

void ApplySavedSkin(QWidget* window, const QString& folderRoot)
{
    applySkin(window, folderRoot, readSavedSkinName(folderRoot));
}

} // namespace talvex
