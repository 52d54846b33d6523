#include "app/gui/SkinPanel.h"
#include "gui/AppContext.h"
#include "gui/Accessibility.h"
#include "app/gui/MainWindow.h"
#include "gui/KeyFilters.h"
#include "gui/Skins.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <algorithm>

namespace talvex {

namespace {

bool isSkinNumberText(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// The number value of a digits-only text, held in range even for a very long run of digits.
int boundedNumber(const QString& text)
{
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok)
        return SkinPanel::kLastSkin + 1; // more digits than a number holds: above the range
    return int(std::clamp<qlonglong>(n, SkinPanel::kFirstSkin - 1, SkinPanel::kLastSkin + 1));
}

} // namespace

SkinPanel::SkinPanel(AppContext& ctx, MainWindow* mainWindow) : QFrame(mainWindow), m_ctx(ctx), m_main(mainWindow)
{
    setObjectName(QStringLiteral("Frame6"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    m_number = new QLineEdit(this);
    m_number->setObjectName(QStringLiteral("Txtthema"));
    m_number->setAlignment(Qt::AlignCenter);
    placeTwips(m_number, 1245, 540, 1200, 405);
    DigitsOnlyKeyFilter::install(m_number, ctx.prompts);

    m_previous = new QPushButton(QStringLiteral("قبلي"), this);
    m_previous->setObjectName(QStringLiteral("Comdtback"));
    placeTwips(m_previous, 2565, 510, 915, 465);
    m_next = new QPushButton(QStringLiteral("بعدي"), this);
    m_next->setObjectName(QStringLiteral("Comdtnext"));
    placeTwips(m_next, 210, 510, 915, 465);
    auto* close = new QPushButton(QStringLiteral("خروج"), this);
    close->setObjectName(QStringLiteral("Command46"));
    placeTwips(close, 1245, 1560, 1200, 465);

    connect(m_number, &QLineEdit::textChanged, this, &SkinPanel::onNumberChanged);
    connect(m_previous, &QPushButton::clicked, this, [this] { step(-1); });
    connect(m_next, &QPushButton::clicked, this, [this] { step(+1); });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    m_number->setAccessibleName(QStringLiteral("شماره تم"));
    makeKeyboardReady(this);
}

void SkinPanel::showCurrent()
{
    // Only shown: the main window already wears this skin and the file holds
    // it, so opening the panel neither applies nor writes anything (and says
    // nothing on a disk that cannot be written before anything was chosen).
    const QSignalBlocker block(m_number);
    m_number->setText(m_main->skinName());
}

void SkinPanel::onNumberChanged(const QString& typed)
{
    // Nothing to apply while the box is empty or holds no number.
    if (!isSkinNumberText(typed))
        return;
    QString name = typed;
    const int n = boundedNumber(typed);
    if (n < kFirstSkin)
        name = QString::number(kFirstSkin);
    else if (n > kLastSkin)
        name = QString::number(kLastSkin);
    if (name != typed) {
        const QSignalBlocker block(m_number);
        m_number->setText(name);
    }
    // The number text is used as it stands: "07" names the file 07.skn.
    m_main->setSkinName(name);
    applySkin(m_main, m_ctx.folder, name);

    // Only a change is written: a number the file already holds (the bound
    // of a step past 48, a choice taken back) leaves it alone.
    if (name == readSavedSkinName(m_ctx.folder))
        return;
    if (Result r = saveSkinName(m_ctx.folder, name); !r.has_value())
        m_ctx.prompts.message(m_main, {QStringLiteral("ذخيره تم برنامه انجام نشد") + QLatin1Char('\n') + r.error(),
                                       QStringLiteral("خطا"), Prompts::Icon::Critical, true});
}

void SkinPanel::step(int delta)
{
    QString text = m_number->text();
    if (!isSkinNumberText(text))
        text = m_main->skinName();
    if (!isSkinNumberText(text))
        return;
    m_number->setText(QString::number(qlonglong(boundedNumber(text)) + delta));
}

} // namespace talvex
