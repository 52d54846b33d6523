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
    // File dialogs; the empty text when cancelled.
    virtual QString openFileName(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual QString saveFileName(QWidget* owner, const QString& title, const QString& suggested,
                                 const QString& filter) = 0;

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
    QString openFileName(QWidget* owner, const QString& title, const QString& filter) override;
    QString saveFileName(QWidget* owner, const QString& title, const QString& suggested,
                         const QString& filter) override;
};

} // namespace talvex
