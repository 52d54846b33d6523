/*
 * Records every prompt call in shown, in call order, and answers from queues the test fills
 * beforehand. When a queue is empty it falls back to a default: yes for question, and an empty
 * string for input and both file dialogs. whileAsking runs inside question after the call is
 * recorded and before the answer is taken, so a test can act while the question is open.
 */
#include "ScriptedPrompts.h"

namespace talvex::test {

void ScriptedPrompts::notice(QWidget*, const QString& text, int intervalMs)
{
    // A notice passes no title, icon or direction: its box supplies them.
    shown.push_back({.kind = QStringLiteral("notice"), .text = text, .intervalMs = intervalMs});
}

void ScriptedPrompts::message(QWidget*, const Box& b)
{
    shown.push_back({.kind = QStringLiteral("message"), .text = b.text, .title = b.title, .icon = b.icon,
                     .rightToLeft = b.rightToLeft});
}

bool ScriptedPrompts::question(QWidget*, const Box& b)
{
    shown.push_back({.kind = QStringLiteral("question"), .text = b.text, .title = b.title, .icon = b.icon,
                     .rightToLeft = b.rightToLeft});
    if (whileAsking)
        whileAsking();
    // Answers are taken in the order they were queued; when none are left the answer is yes.
    return answers.isEmpty() ? true : answers.dequeue();
}

QString ScriptedPrompts::input(QWidget*, const QString& prompt, const QString& title, const QString&)
{
    shown.push_back({.kind = QStringLiteral("input"), .text = prompt, .title = title});
    return inputs.isEmpty() ? QString() : inputs.dequeue();
}

QString ScriptedPrompts::openFileName(QWidget*, const FileDialog& d)
{
    shown.push_back({.kind = QStringLiteral("open"), .text = d.name, .title = d.title, .folder = d.folder,
                     .filter = d.filter});
    // Open and save dialogs share the files queue, so their answers are used in call order across
    // both kinds.
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::saveFileName(QWidget*, const FileDialog& d)
{
    shown.push_back({.kind = QStringLiteral("save"), .text = d.name, .title = d.title, .folder = d.folder,
                     .filter = d.filter, .confirmOverwrite = d.confirmOverwrite});
    return files.isEmpty() ? QString() : files.dequeue();
}

// File dialogs contribute the file name they start with.
QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

} // namespace talvex::test
