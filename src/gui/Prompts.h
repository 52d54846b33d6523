#pragma once
#include <QString>

class QWidget;

namespace talvex {

// Every box the program shows goes through this seam, so tests can answer
// boxes from a script instead of blocking on a modal window.
class Prompts {
public:
    enum class Icon { None, Information, Warning, Critical, Question };

    struct Box {
        QString text;
        QString title;
        Icon icon = Icon::None;
        bool rightToLeft = false;
    };

    virtual ~Prompts() = default;

    // The self-closing notice: title "پيام", one OK button, no icon; closes
    // itself after the interval. Returns when it has closed.
    virtual void notice(QWidget* owner, const QString& text, int intervalMs = 1000) = 0;
    // A message that waits for the user.
    virtual void message(QWidget* owner, const Box& box) = 0;
    // A yes/no question; true for yes.
    virtual bool question(QWidget* owner, const Box& box) = 0;
    // An input box; the empty text when cancelled.
    virtual QString input(QWidget* owner, const QString& prompt, const QString& title,
                          const QString& defaultText = {}) = 0;
    // What a file dialog starts with.
    struct FileDialog {
        QString title;
        QString filter;                // Qt's form: "Description (*.ext)"
        QString folder;                // where it opens; empty: where the dialog likes
        QString name;                  // the file name it starts with
        bool confirmOverwrite = true;  // the save dialog asks before naming an existing file
    };
    // File dialogs; the empty text when cancelled.
    virtual QString openFileName(QWidget* owner, const FileDialog& dialog) = 0;
    virtual QString saveFileName(QWidget* owner, const FileDialog& dialog) = 0;
    QString openFileName(QWidget* owner, const QString& title, const QString& filter)
    {
        return openFileName(owner, FileDialog{title, filter, {}, {}});
    }
    QString saveFileName(QWidget* owner, const QString& title, const QString& suggested, const QString& filter)
    {
        return saveFileName(owner, FileDialog{title, filter, {}, suggested});
    }
    // The name of a file to write: the save dialog's answer with `suffix`
    // (".pdf") added when the name has none, and, when that file exists, our
    // own question whether to replace it (the dialog's own question would ask
    // about the name without the suffix). Empty when cancelled or not to be
    // replaced.
    QString newFileName(QWidget* owner, FileDialog dialog, const QString& suffix);

    // Title of a box without a title of its own.
    static QString appTitle() { return QStringLiteral("Talvex V:"); }
    static QString noticeTitle() { return QStringLiteral("پيام"); }
};

// The real boxes: QMessageBox, QInputDialog and QFileDialog.
class GuiPrompts : public Prompts {
public:
    void notice(QWidget* owner, const QString& text, int intervalMs = 1000) override;
    void message(QWidget* owner, const Box& box) override;
    bool question(QWidget* owner, const Box& box) override;
    QString input(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultText) override;
    using Prompts::openFileName;
    using Prompts::saveFileName;
    QString openFileName(QWidget* owner, const FileDialog& dialog) override;
    QString saveFileName(QWidget* owner, const FileDialog& dialog) override;
};

} // namespace talvex
