/*
 * A frame for correcting one item text at a time, driven entirely by its number box. Every change
 * of that box's text goes through onNumberChanged to showItem, which asks the subjects store for
 * the text and records the shown item in m_item. A change can come from typing, from the previous
 * and next buttons, or from open and closeEditor. Save writes the edit back only while m_item
 * names a found item. Any move to another number throws away an unsaved edit.
 */
#include "app/gui/ItemTextPanel.h"
#include "gui/AppContext.h"
#include "gui/Accessibility.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "gui/TextFit.h"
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

    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Text20"));
    m_number->setAlignment(Qt::AlignCenter);
    placeTwips(m_number, 3000, 180, 960, 375);
    // The number box takes digits only; other keys beep and give a notice.
    DigitsOnlyKeyFilter::install(m_number, ctx.prompts);

    m_numberCaption = new QLabel(QStringLiteral(": شماره سوال  "), this);
    m_numberCaption->setObjectName(QStringLiteral("SkinLabel7"));
    m_numberCaption->setAlignment(Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute);
    placeTwips(m_numberCaption, 4080, 180, 1560, 375);

    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("Text19"));
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_text->setLayoutDirection(Qt::RightToLeft);
    // The document's own option is set as well, so lines keep to the right edge whatever the
    // direction of their text.
    QTextOption option = m_text->document()->defaultTextOption();
    option.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    option.setTextDirection(Qt::RightToLeft);
    m_text->document()->setDefaultTextOption(option);
    placeTwips(m_text, 180, 660, 6555, 1530);

    // All four buttons share one row at the same size, told apart only by their left edge.
    auto button = [this](const char* name, const QString& caption, int left) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        placeTwips(b, left, 2310, 1455, 465);
        return b;
    };
    m_previous = button("Command11", QStringLiteral("<<<قبلي"), 5280);
    m_next = button("Command12", QStringLiteral("بعدي >>>"), 3660);
    m_save = button("Command16", QStringLiteral("ذخيره "), 2040);
    m_close = button("Command15", QStringLiteral("بستن"), 420);

    connect(m_number, &QLineEdit::textChanged, this, &ItemTextPanel::onNumberChanged);
    connect(m_previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { step(+1); });
    connect(m_save, &QPushButton::clicked, this, &ItemTextPanel::save);
    connect(m_close, &QPushButton::clicked, this, &ItemTextPanel::closeEditor);

    m_text->setAccessibleName(QStringLiteral("متن سوال"));
    makeKeyboardReady(this);
}

void ItemTextPanel::open()
{
    show();
    raise();
    fitTexts(this);
    // Setting the text the box already holds emits no textChanged. So when the box says 1, the
    // item is reloaded directly instead.
    if (m_number->text() == u"1")
        showItem(QStringLiteral("1"));
    else
        m_number->setText(QStringLiteral("1"));
}

void ItemTextPanel::closeEditor()
{
    hide();
    if (m_number->text() == u"1")
        showItem(QStringLiteral("1")); // drops an unsaved edit of item 1
    else
        m_number->setText(QStringLiteral("1"));
}

void ItemTextPanel::onNumberChanged(const QString& text)
{
    // An emptied box is put back to 1. That change re-enters this slot with "1" and shows item 1.
    if (text.isEmpty()) {
        m_number->setText(QStringLiteral("1"));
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
    // The text must be exactly the number's plain form. For example, "07" or "+7" parse to 7 but
    // show nothing. A failed read is reported and leaves the text empty with m_item at 0.
    if (ok && QString::number(n) == number) {
        const Expected<std::optional<QString>> read = m_ctx.subjects.itemText(n);
        if (!read)
            showReadFailure(m_ctx.prompts, window(), read.error());
        else
            text = *read;
    }
    // A read that gives no value means there is no such item, so m_item stays 0 and save will
    // refuse.
    if (text)
        m_item = n;
    m_text->setPlainText(text.value_or(QString()));
}

void ItemTextPanel::step(int delta)
{
    // The shifted number goes back into the box, and the resulting textChanged shows that item
    // through onNumberChanged.
    m_number->setText(numberText(textToNumber(m_number->text()) + delta));
}

void ItemTextPanel::save()
{
    // With no item shown, nothing is written and only a short notice appears.
    if (m_item == 0) {
        TimedNotice(m_ctx.prompts, window(), QStringLiteral("سوالي براي ذخيره وجود ندارد"));
        return;
    }
    const Result saved = m_ctx.subjects.saveItemText(m_item, m_text->toPlainText());
    // A failed write keeps the edit in the box and shows the store's error in a critical message.
    if (!saved.has_value()) {
        m_ctx.prompts.message(window(), {QStringLiteral("ذخيره سوال انجام نشد") + u'\n' + saved.error(),
                                         QStringLiteral("خطا"), Prompts::Icon::Critical, true});
        return;
    }
    TimedNotice(m_ctx.prompts, window(), QStringLiteral("ذخيره شد"));
}

} // namespace talvex
