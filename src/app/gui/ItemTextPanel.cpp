#include "app/gui/ItemTextPanel.h"
#include "gui/AppContext.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"
#include "base/TextRules.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextOption>

namespace talvex {

ItemTextPanel::ItemTextPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Frame1"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    text20 = new QLineEdit(this);
    text20->setObjectName(QStringLiteral("Text20"));
    text20->setAlignment(Qt::AlignCenter);
    placeTwips(text20, 3000, 180, 960, 375);
    DigitsOnlyKeyFilter::install(text20, ctx.prompts);

    skinLabel7 = new QLabel(QStringLiteral(": شماره سوال  "), this);
    skinLabel7->setObjectName(QStringLiteral("SkinLabel7"));
    skinLabel7->setAlignment(Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute);
    placeTwips(skinLabel7, 4080, 180, 1560, 375);

    text19 = new QPlainTextEdit(this);
    text19->setObjectName(QStringLiteral("Text19"));
    text19->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text19->setLayoutDirection(Qt::RightToLeft);
    QTextOption option = text19->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    text19->document()->setDefaultTextOption(option);
    placeTwips(text19, 180, 660, 6555, 1530);

    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        placeTwips(b, left, 2310, 1455, 465);
        return b;
    };
    command11 = button("Command11", QStringLiteral("<<<قبلي"), 5280);
    command12 = button("Command12", QStringLiteral("بعدي >>>"), 3660);
    command16 = button("Command16", QStringLiteral("ذخيره "), 2040);
    command15 = button("Command15", QStringLiteral("بستن"), 420);

    connect(text20, &QLineEdit::textChanged, this, &ItemTextPanel::onNumberChanged);
    connect(command11, &QPushButton::clicked, this, [this] { step(-1); });
    connect(command12, &QPushButton::clicked, this, [this] { step(+1); });
    connect(command16, &QPushButton::clicked, this, &ItemTextPanel::save);
    connect(command15, &QPushButton::clicked, this, &ItemTextPanel::closeEditor);
}

void ItemTextPanel::open()
{
    show();
    raise();
    if (text20->text() == u"1")
        showItem(QStringLiteral("1"));
    else
        text20->setText(QStringLiteral("1"));
}

void ItemTextPanel::closeEditor()
{
    hide();
    if (text20->text() == u"1")
        showItem(QStringLiteral("1")); // drops an unsaved edit of item 1
    else
        text20->setText(QStringLiteral("1"));
}

void ItemTextPanel::onNumberChanged(const QString& text)
{
    if (text.isEmpty()) {
        text20->setText(QStringLiteral("1"));
        return;
    }
    showItem(text);
}

void ItemTextPanel::showItem(const QString& number)
{
    // The item whose code is exactly this text; any other number shows nothing.
    // Whatever was typed over the previous item and not saved is dropped.
    m_item = 0;
    bool ok = false;
    const int n = number.toInt(&ok);
    std::optional<QString> text;
    if (ok && QString::number(n) == number) {
        const Expected<std::optional<QString>> read = m_ctx.subjects.itemText(n);
        if (!read)
            showReadFailure(m_ctx.prompts, window(), read.error());
        else
            text = *read;
    }
    if (text)
        m_item = n;
    text19->setPlainText(text.value_or(QString()));
}

void ItemTextPanel::step(int delta)
{
    text20->setText(numberText(textToNumber(text20->text()) + delta));
}

void ItemTextPanel::save()
{
    if (m_item == 0) {
        TimedNotice(m_ctx.prompts, window(), QStringLiteral("سوالي براي ذخيره وجود ندارد"));
        return;
    }
    const Result saved = m_ctx.subjects.saveItemText(m_item, text19->toPlainText());
    if (!saved.has_value()) {
        m_ctx.prompts.message(window(), {QStringLiteral("ذخيره سوال انجام نشد: ") + saved.error(),
                                         QStringLiteral("خطا"), Prompts::Icon::Critical, true});
        return;
    }
    TimedNotice(m_ctx.prompts, window(), QStringLiteral("ذخيره شد"));
}

} // namespace talvex
