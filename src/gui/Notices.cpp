/*
 * Hands each notice, input and message to a Prompts object rather than to Qt boxes directly;
 * acceptDateBox is meant to run at a save, before anything is written, and leaves the focus on a
 * refused box.
 */
#include "gui/Notices.h"
#include "gui/Prompts.h"
#include "base/TextRules.h"

#include <QLineEdit>

namespace talvex {

void TimedNotice(Prompts& prompts, QWidget* owner, const QString& text, int intervalMs)
{
    prompts.notice(owner, text, intervalMs);
}

QString PromptForSubjectCode(Prompts& prompts, QWidget* owner)
{
    return typedCode(prompts.input(owner, QStringLiteral(" Plese Insert Code "), QStringLiteral("Enter Code ")));
}

void showReadFailure(Prompts& prompts, QWidget* owner, const QString& why)
{
    prompts.message(owner, {QStringLiteral("خواندن اطلاعات انجام نشد: ") + why, QStringLiteral("Error"),
                            Prompts::Icon::Warning, true});
}

QString dateRefusalText()
{
    return QStringLiteral("تاريخ را فقط با رقم و / به صورت سال/ماه/روز وارد کنيد");
}

bool acceptDateBox(Prompts& prompts, QWidget* owner, QLineEdit* box, const QString& loaded)
{
    const QString date = box->text();
    // The loaded text is compared first, so an unchanged stored date is never judged again; an
    // empty box loaded empty passes too.
    if (date == loaded || holdsOnlyDate(date))
        return true;
    TimedNotice(prompts, owner, dateRefusalText());
    box->setFocus();
    return false;
}

} // namespace talvex
