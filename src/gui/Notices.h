#pragma once
#include <QString>

class QLineEdit;
class QWidget;

namespace talvex {

class Prompts;

// The self-closing notice "پيام" (1000 ms unless given).
void TimedNotice(Prompts& prompts, QWidget* owner, const QString& text, int intervalMs = 1000);

// Asks for a subject code: prompt " Plese Insert Code ", title "Enter Code ".
// The empty text when nothing was typed or the box was cancelled. Digits
// typed on a Persian keyboard (or Arabic-Indic ones pasted) come back as
// 0..9, the digits codes are stored with, and white space around the code
// and invisible marks (a code pasted from a list or a chat comes with them)
// are dropped: typedCode. Blanks
// alone come back as typed, a code no subject has.
QString PromptForSubjectCode(Prompts& prompts, QWidget* owner);

// A read of the databases that failed (a locked or damaged file): an "Error"
// box, right to left, with the reason. Never passed off as "no such subject".
void showReadFailure(Prompts& prompts, QWidget* owner, const QString& why);

// A date box at a save. True when it holds only what a date holds (digits
// and "/", holdsOnlyDate), or still the text it was loaded with
// (`loaded`: a date stored before is not judged again). Otherwise the notice
// dateRefusalText(), the focus on the box, and false: nothing is saved.
bool acceptDateBox(Prompts& prompts, QWidget* owner, QLineEdit* box, const QString& loaded = QString());
QString dateRefusalText();

} // namespace talvex
