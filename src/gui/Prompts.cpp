/*
 * Turns the Prompts seam into real Qt boxes: each call builds a QMessageBox, QInputDialog or
 * QFileDialog on the stack, runs it modally and returns once it closes. The message boxes share
 * setup for title, icon and direction, and the file dialogs share startPath and chosenFile.
 * newFileName, defined on the base class, goes through the virtual saveFileName and question, so
 * any Prompts gets the same suffix and overwrite handling.
 */
#include "gui/Prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace talvex {

namespace {
QMessageBox::Icon toQt(Prompts::Icon i)
{
    switch (i) {
    case Prompts::Icon::Information: return QMessageBox::Information;
    case Prompts::Icon::Warning: return QMessageBox::Warning;
    case Prompts::Icon::Critical: return QMessageBox::Critical;
    case Prompts::Icon::Question: return QMessageBox::Question;
    case Prompts::Icon::None: break;
    }
    // Icon::None, and any value outside the enum, fall through to NoIcon.
    return QMessageBox::NoIcon;
}

void setup(QMessageBox& box, const Prompts::Box& b)
{
    box.setText(b.text);
    // An empty title falls back to appTitle, so no box shows a blank title bar.
    box.setWindowTitle(b.title.isEmpty() ? Prompts::appTitle() : b.title);
    box.setIcon(toQt(b.icon));
    box.setLayoutDirection(b.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

// The folder and the file name a file dialog opens on.
QString startPath(const Prompts::FileDialog& d)
{
    // Example: folder "C:/out" and name "a.pdf" give "C:/out/a.pdf"; no folder gives the bare
    // name, and both empty give the empty text, leaving the start to the dialog.
    if (d.folder.isEmpty())
        return d.name;
    return d.name.isEmpty() ? d.folder : QDir(d.folder).filePath(d.name);
}
} // namespace

void GuiPrompts::notice(QWidget* owner, const QString& text, int intervalMs)
{
    QMessageBox box(owner);
    box.setWindowTitle(noticeTitle());
    box.setText(text);
    box.setIcon(QMessageBox::NoIcon);
    box.setStandardButtons(QMessageBox::Ok);
    // The timer belongs to this box alone: a box closed by hand takes its timer
    // with it, so it can never press a later box.
    auto* timer = new QTimer(&box);
    timer->setSingleShot(true);
    // Clicking OK, rather than hiding the box, ends exec the same way a press by hand does.
    QObject::connect(timer, &QTimer::timeout, &box, [&box] {
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->click();
    });
    timer->start(intervalMs);
    box.exec();
}

void GuiPrompts::message(QWidget* owner, const Box& b)
{
    QMessageBox box(owner);
    setup(box, b);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

bool GuiPrompts::question(QWidget* owner, const Box& b)
{
    QMessageBox box(owner);
    setup(box, b);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Anything but Yes, closing the box included, is false.
    return box.exec() == QMessageBox::Yes;
}

QString GuiPrompts::input(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultText)
{
    bool ok = false;
    const QString s = QInputDialog::getText(owner, title, prompt, QLineEdit::Normal, defaultText, &ok);
    // A cancelled dialog returns the empty text even when a default was shown, so callers see
    // cancel and an empty answer alike.
    return ok ? s : QString();
}

namespace {
// Paths, sizes and times read left to right. Qt has no direction per field,
// so the whole file dialog is laid out left to right; its words stay Persian.
QString chosenFile(QFileDialog& dialog)
{
    dialog.setLayoutDirection(Qt::LeftToRight);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}
} // namespace

QString Prompts::newFileName(QWidget* owner, FileDialog dialog, const QString& suffix)
{
    dialog.confirmOverwrite = false;
    QString path = saveFileName(owner, dialog);
    if (path.isEmpty())
        return {};
    // Example: typing "report" with suffix ".pdf" gives "report.pdf"; when that file exists, the
    // question below asks about it, and a No returns the empty text.
    if (QFileInfo(path).suffix().isEmpty())
        path += suffix;
    if (QFileInfo::exists(path)
        && !question(owner, {QStringLiteral("اين فايل وجود دارد. جايگزين شود؟"), noticeTitle(), Icon::Question, true}))
        return {};
    return path;
}

QString GuiPrompts::openFileName(QWidget* owner, const FileDialog& d)
{
    QFileDialog dialog(owner, d.title, startPath(d), d.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosenFile(dialog);
}

QString GuiPrompts::saveFileName(QWidget* owner, const FileDialog& d)
{
    QFileDialog dialog(owner, d.title, startPath(d), d.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!d.confirmOverwrite)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return chosenFile(dialog);
}

} // namespace talvex
