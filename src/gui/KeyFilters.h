#pragma once
#include <QObject>
#include <QRegularExpressionValidator>

class QAbstractButton;
class QLineEdit;

namespace talvex {

class Prompts;

// A box that holds its digits as 0..9 whichever keyboard typed them: the
// Persian and Arabic-Indic digits typed, pasted or committed by an input
// method become 0..9 as they arrive (latinDigits), and the text must then
// match the pattern (an empty pattern takes any text). Text reaches a box's
// contents only through its validator, so no road in is missed. With
// `dropSpaceAround` white space and invisible marks around the whole text
// are dropped first (typedNumber): a number pasted from a list or a chat
// comes with blanks or direction marks around it, and is taken rather than
// refused whole.
class LatinDigitsValidator : public QRegularExpressionValidator {
    Q_OBJECT
public:
    static void install(QLineEdit* box, const QString& pattern = {}, bool dropSpaceAround = false);
    // A date box: typedDate as text arrives (digits 0..9, nothing around
    // the date, the Persian and Arabic separators as "/"). Any other text
    // stays, for the window's save to refuse with words (holdsOnlyDate).
    static void installForDate(QLineEdit* box);

    State validate(QString& input, int& pos) const override;

private:
    enum class Rule { Digits, Number, Date };
    LatinDigitsValidator(const QString& pattern, Rule rule, QObject* parent);
    Rule m_rule = Rule::Digits;
};

// Whether a key types one digit, of any of the scripts above, in the range
// first..last (digits '0'..'9').
bool typesDigit(const QString& keyText, char16_t first = u'0', char16_t last = u'9');

// A numeric box: takes Backspace, the digits and Enter; any other typed
// character beeps, is dropped and gives the notice "شما بايد عدد وارد كنيد".
// A Persian or Arabic-Indic digit is a digit, kept as 0..9. Keys that type
// nothing (Delete, arrows, Home, End, Tab) pass. Pasted text that is not all
// digits is refused too; white space around pasted digits is dropped.
class DigitsOnlyKeyFilter : public QObject {
    Q_OBJECT
public:
    static void install(QLineEdit* box, Prompts& prompts);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DigitsOnlyKeyFilter(QLineEdit* box, Prompts& prompts);
    Prompts& m_prompts;
};

// Enter in a code box clicks the window's button; the key still reaches the box.
class EnterRunsButton : public QObject {
    Q_OBJECT
public:
    static void install(QLineEdit* box, QAbstractButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    EnterRunsButton(QLineEdit* box, QAbstractButton* button);
    QAbstractButton* m_button;
};

} // namespace talvex
