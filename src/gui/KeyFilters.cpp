#include "gui/KeyFilters.h"
#include "gui/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace talvex {

DigitsOnlyKeyFilter::DigitsOnlyKeyFilter(QLineEdit* box, Prompts& prompts) : QObject(box), m_prompts(prompts) {}

void DigitsOnlyKeyFilter::install(QLineEdit* box, Prompts& prompts)
{
    box->installEventFilter(new DigitsOnlyKeyFilter(box, prompts));
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
}

bool DigitsOnlyKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Undo))
        return false; // the validator refuses pasted non-digits
    // The rule is about what a key types: Backspace, Enter and the digits go
    // through, any other character is refused. A key that types nothing
    // passes as it is: arrows, Home, End, Tab, Esc, and Delete, which Qt
    // reports with the control character U+007F (Backspace and Enter carry
    // control characters too).
    const QString text = key->text();
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    if (text.size() == 1 && text[0] >= u'0' && text[0] <= u'9')
        return false;
    QApplication::beep();
    m_prompts.notice(qobject_cast<QWidget*>(watched) ? static_cast<QWidget*>(watched)->window() : nullptr,
                     QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}

EnterRunsButton::EnterRunsButton(QLineEdit* box, QAbstractButton* button) : QObject(box), m_button(button) {}

void EnterRunsButton::install(QLineEdit* box, QAbstractButton* button)
{
    box->installEventFilter(new EnterRunsButton(box, button));
}

bool EnterRunsButton::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_button && m_button->isEnabled())
            m_button->click();
    }
    return false;
}

} // namespace talvex
