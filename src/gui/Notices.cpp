#include "gui/Notices.h"
#include "gui/Prompts.h"
#include "base/TextRules.h"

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

} // namespace talvex
