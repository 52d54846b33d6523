#include "gui/KeyFilters.h"
#include "gui/Prompts.h"
#include "base/TextRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace talvex {

LatinDigitsValidator::LatinDigitsValidator(const QString& pattern, Rule rule, QObject* parent)
    : QRegularExpressionValidator(QRegularExpression(pattern), parent), m_rule(rule)
{
}

void LatinDigitsValidator::install(QLineEdit* box, const QString& pattern, bool dropSpaceAround)
{
    box->setValidator(new LatinDigitsValidator(pattern, dropSpaceAround ? Rule::Number : Rule::Digits, box));
}

void LatinDigitsValidator::installForDate(QLineEdit* box)
{
    box->setValidator(new LatinDigitsValidator(QString(), Rule::Date, box));
}

QValidator::State LatinDigitsValidator::validate(QString& input, int& pos) const
{
    // The box takes the changed text as its own (the digits keep the length,
    // so the cursor stays where it was).
    input = latinDigits(std::move(input));
    if (m_rule != Rule::Digits) {
        const QString kept = m_rule == Rule::Date ? typedDate(input) : typedNumber(input);
        if (kept != input) {
            qsizetype before = 0; // dropped in front of the text
            while (before < input.size() && isBlankOrMark(input.at(before)))
                ++before;
            pos = int(std::clamp<qsizetype>(pos - before, 0, kept.size()));
            input = kept;
        }
    }
    return QRegularExpressionValidator::validate(input, pos);
}

bool typesDigit(const QString& keyText, char16_t first, char16_t last)
{
    if (keyText.size() != 1)
        return false;
    const char16_t c = latinDigits(keyText).at(0).unicode();
    return c >= first && c <= last;
}

DigitsOnlyKeyFilter::DigitsOnlyKeyFilter(QLineEdit* box, Prompts& prompts) : QObject(box), m_prompts(prompts) {}

void DigitsOnlyKeyFilter::install(QLineEdit* box, Prompts& prompts)
{
    box->installEventFilter(new DigitsOnlyKeyFilter(box, prompts));
    LatinDigitsValidator::install(box, QStringLiteral("[0-9]*"), true);
}

bool DigitsOnlyKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Undo))
        return false; // the validator refuses pasted non-digits
    // The rule is about what a key types: Backspace, Enter and the digits
    // (a Persian layout's digit row types U+06F0..U+06F9) go
    // through, any other character is refused. A key that types nothing
    // passes as it is: arrows, Home, End, Tab, Esc, and Delete, which Qt
    // reports with the control character U+007F (Backspace and Enter carry
    // control characters too).
    const QString text = key->text();
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    if (typesDigit(text))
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
