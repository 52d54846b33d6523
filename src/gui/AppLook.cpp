#include "gui/AppLook.h"
#include "base/Fonts.h"

#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTranslator>

#include <dlfcn.h>

namespace talvex {

namespace {

// What the skins cannot reach: the outline of a check box or radio button
// is drawn in the text colour (the style's own is a shade of the window
// colour, which vanishes on a dark skin), and a list's prompt is written
// like any text rather than at half strength.
class ReadableStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(option->palette.color(QPalette::WindowText), 1));
        painter->setBrush(Qt::NoBrush);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -1.5, -1.5);
        if (element == PE_IndicatorCheckBox)
            painter->drawRect(r);
        else
            painter->drawEllipse(r);
        painter->restore();
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // Text reads in its control's direction; a painter starts out in the
        // program's, which would turn a path like "/home/user" in a
        // left-to-right file dialog into "home/user/".
        const Qt::LayoutDirection before = painter->layoutDirection();
        painter->setLayoutDirection(option->direction);
        drawControlInOwnDirection(element, option, painter, widget);
        painter->setLayoutDirection(before);
    }

private:
    void drawControlInOwnDirection(ControlElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
    {
        const auto* combo = qobject_cast<const QComboBox*>(widget);
        const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
        if (element == CE_ComboBoxLabel && combo && box && combo->currentIndex() < 0 &&
            !combo->placeholderText().isEmpty()) {
            QStyleOptionComboBox prompt(*box);
            prompt.palette.setColor(QPalette::ButtonText, combo->palette().color(QPalette::ButtonText));
            QProxyStyle::drawControl(element, &prompt, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

void installQtTranslation()
{
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::Persian, QLocale::Iran), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator; // the dialogs stay in English; nothing else depends on it
}

} // namespace

void setUpApplicationLook()
{
    installFontSubstitutions();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QApplication::setFont(QFont(QStringLiteral("Tahoma"), 9));
    QApplication::setStyle(new ReadableStyle);
    installQtTranslation();
}

void readFontConfigurationAhead()
{
    // Qt has loaded fontconfig already (it is not loaded here if not); its
    // own first call then finds the configuration read. FcInit is
    // thread-safe in fontconfig, and no Qt call is made.
    void* fontconfig = ::dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (!fontconfig)
        return;
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(::dlsym(fontconfig, "FcInit")))
        init();
    ::dlclose(fontconfig);
}

} // namespace talvex
