#pragma once
#include <QObject>
#include <QString>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace talvex {

class Prompts;
class DataFolder;

// The self-closing notice "پيام" (1000 ms unless given).
void TimedNotice(Prompts& prompts, QWidget* owner, const QString& text, int intervalMs = 1000);

// Asks for a subject code: prompt " Plese Insert Code ", title "Enter Code ".
// The empty text when nothing was typed or the box was cancelled.
QString PromptForSubjectCode(Prompts& prompts, QWidget* owner);

// A numeric box: takes Backspace, the digits 0..9 and Enter; any other typed
// character beeps, is dropped and gives the notice "شما بايد عدد وارد كنيد".
// Pasted text that is not all digits is refused too.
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

// The skin number as skin/skin.txt holds it: the first field of the first
// line, blanks around it dropped, double quotes taken off.
QString readSavedSkinName(const DataFolder& folder);
// Applies the saved skin to a window. A number outside 1..48, a missing file
// or an unreadable one gives the default look.
void ApplySavedSkin(QWidget* window, const DataFolder& folder);
// Applies skin n (the default look when it cannot be loaded).
void applySkin(QWidget* window, const DataFolder& folder, const QString& skinName);

// Twips to pixels: 15 twips make one pixel at 96 dpi.
int twips(int t);
// Places a widget by twips (left, top, width, height).
void placeTwips(QWidget* w, int left, int top, int width, int height);

// Maps the font families the windows name (B Nazanin, Tahoma, Arial) to the
// installed ones that carry Persian, and lays the application out right to left.
void setUpApplicationLook();

} // namespace talvex
