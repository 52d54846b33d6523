#include "ScriptedPrompts.h"

namespace talvex::test {

void ScriptedPrompts::notice(QWidget*, const QString& text, int intervalMs)
{
    shown.push_back({QStringLiteral("notice"), text, noticeTitle(), Icon::None, false, intervalMs});
}

void ScriptedPrompts::message(QWidget*, const Box& b)
{
    shown.push_back({QStringLiteral("message"), b.text, b.title, b.icon, b.rightToLeft, 0});
}

bool ScriptedPrompts::question(QWidget*, const Box& b)
{
    shown.push_back({QStringLiteral("question"), b.text, b.title, b.icon, b.rightToLeft, 0});
    if (whileAsking)
        whileAsking();
    return answers.isEmpty() ? true : answers.dequeue();
}

QString ScriptedPrompts::input(QWidget*, const QString& prompt, const QString& title, const QString&)
{
    shown.push_back({QStringLiteral("input"), prompt, title, Icon::None, false, 0});
    return inputs.isEmpty() ? QString() : inputs.dequeue();
}

QString ScriptedPrompts::openFileName(QWidget*, const QString& title, const QString&)
{
    shown.push_back({QStringLiteral("open"), QString(), title, Icon::None, false, 0});
    return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompts::saveFileName(QWidget*, const QString& title, const QString& suggested, const QString&)
{
    shown.push_back({QStringLiteral("save"), suggested, title, Icon::None, false, 0});
    return files.isEmpty() ? QString() : files.dequeue();
}

QStringList ScriptedPrompts::texts() const
{
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

} // namespace talvex::test
