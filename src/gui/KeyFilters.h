#pragma once
#include <QObject>

class QAbstractButton;
class QLineEdit;

namespace talvex {

class Prompts;

// A numeric box: takes Backspace, the digits 0..9 and Enter; any other typed
// character beeps, is dropped and gives the notice "شما بايد عدد وارد كنيد".
// Keys that type nothing (Delete, arrows, Home, End, Tab) pass. Pasted text
// that is not all digits is refused too.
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
