#pragma once
#include "gui/Prompts.h"

#include <QQueue>
#include <QStringList>
#include <QVector>
#include <functional>

namespace talvex::test {

// Records every box and answers from queues, so no test blocks on a modal box.
class ScriptedPrompts : public Prompts {
public:
    struct Shown {
        QString kind; // notice, message, question, input, open, save
        QString text{};
        QString title{};
        Icon icon = Icon::None;
        bool rightToLeft = false;
        int intervalMs = 0;
        // File dialogs (text holds the file name they start with).
        QString folder{};
        QString filter{};
        bool confirmOverwrite = true;
    };

    QVector<Shown> shown;
    QQueue<bool> answers;     // for question(); default yes
    QQueue<QString> inputs;   // for input(); default empty (cancelled)
    QQueue<QString> files;    // for openFileName()/saveFileName(); default empty (cancelled)
    // Runs while a question is open, before it is answered.
    std::function<void()> whileAsking;

    void notice(QWidget* owner, const QString& text, int intervalMs = 1000) override;
    void message(QWidget* owner, const Box& box) override;
    bool question(QWidget* owner, const Box& box) override;
    QString input(QWidget* owner, const QString& prompt, const QString& title, const QString& defaultText) override;
    using Prompts::openFileName;
    using Prompts::saveFileName;
    QString openFileName(QWidget* owner, const FileDialog& dialog) override;
    QString saveFileName(QWidget* owner, const FileDialog& dialog) override;

    // Texts shown so far, in order, of any kind.
    QStringList texts() const;
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
    void clear() { shown.clear(); }
};

} // namespace talvex::test
