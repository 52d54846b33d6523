/*
 * Shared helpers for the windows: wrappers over Prompts for a timed notice and a code prompt, two
 * key filters for line edits, reading and applying the saved skin's style sheet, twips-to-pixel
 * placement by the primary screen's logical DPI, and the application-wide fonts and direction.
 * Each filter is made only through its static install. The filter is a child of the box it
 * watches, so it goes away with that box. Beyond the filters' own members, nothing here keeps
 * state between calls.
 */
#include "app/gui/Helpers.h"
#include "app/gui/Prompts.h"
#include "data/DataFolder.h"
#include "data/Schema.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QWidget>

namespace talvex {

void TimedNotice(Prompts& prompts, QWidget* owner, const QString& text, int intervalMs)
{
    prompts.notice(owner, text, intervalMs);
}

QString PromptForSubjectCode(Prompts& prompts, QWidget* owner)
{
    return prompts.input(owner, QStringLiteral(" Plese Insert Code "), QStringLiteral("Enter Code "));
}

DigitsOnlyKeyFilter::DigitsOnlyKeyFilter(QLineEdit* box, Prompts& prompts) : QObject(box), m_prompts(prompts) {}

void DigitsOnlyKeyFilter::install(QLineEdit* box, Prompts& prompts)
{
    // The validator is installed beside the filter because the filter lets clipboard keys through.
    // The validator is what keeps pasted non-digits out of the box.
    box->installEventFilter(new DigitsOnlyKeyFilter(box, prompts));
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), box));
}

bool DigitsOnlyKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses are judged; returning false lets every other event reach the box unchanged.
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Clipboard and undo shortcuts are not filtered here, since their text is not what ends up
    // typed.
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Undo))
        return false; // the validator refuses pasted non-digits
    const QString text = key->text();
    // Keys that type nothing (arrows, Tab, Delete, ...) pass as they are.
    if (text.isEmpty() || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Escape)
        return false;
    const QChar c = text[0];
    // Only Backspace, Return, Enter and a single digit pass. For example, "5" goes through, while
    // "a" or a multi-character composed text falls to the beep below.
    if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
        (text.size() == 1 && c >= u'0' && c <= u'9'))
        return false;
    QApplication::beep();
    // The notice is owned by the box's top-level window when the watched object is a widget, and
    // by nothing otherwise. Returning true swallows the key.
    m_prompts.notice(qobject_cast<QWidget*>(watched) ? static_cast<QWidget*>(watched)->window() : nullptr,
                     QStringLiteral("شما بايد عدد وارد كنيد"));
    return true;
}

EnterRunsButton::EnterRunsButton(QLineEdit* box, QAbstractButton* button) : QObject(box), m_button(button) {}

void EnterRunsButton::install(QLineEdit* box, QAbstractButton* button)
{
    box->installEventFilter(new EnterRunsButton(box, button));
}

bool EnterRunsButton::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The button is clicked only when it exists and is enabled. The filter always returns
        // false, so the box still gets the key.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_button && m_button->isEnabled())
            m_button->click();
    }
    return false;
}

QString readSavedSkinName(const DataFolder& folder)
{
    QFile f(folder.path(schema::SkinFile));
    // A missing or unopenable skin file gives the empty name, which applySkin turns into the
    // default look.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString line = QString::fromUtf8(f.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    QString field = line.trimmed();
    // A quoted field ends at the next quote, or at the line's end when there is none. For example,
    // "12",x gives 12, and an unquoted 7, a gives 7.
    if (field.startsWith(u'"')) {
        const qsizetype end = field.indexOf(u'"', 1);
        field = end < 0 ? field.mid(1) : field.mid(1, end - 1);
    } else {
        field = field.section(u',', 0, 0).trimmed();
    }
    return field;
}

void applySkin(QWidget* window, const DataFolder& folder, const QString& skinName)
{
    bool ok = false;
    const int n = skinName.toInt(&ok);
    QString sheet;
    // Only names that parse to 1..48 are looked up. Any other name, or a file that cannot be
    // opened, leaves the sheet empty, which also clears any skin set earlier.
    if (ok && n >= 1 && n <= 48) {
        QFile f(folder.path(QStringLiteral("%1/%2.skn").arg(schema::SkinFolder, skinName)));
        if (f.open(QIODevice::ReadOnly))
            sheet = QString::fromUtf8(f.readAll());
    }
    window->setStyleSheet(sheet);
}

void ApplySavedSkin(QWidget* window, const DataFolder& folder)
{
    applySkin(window, folder, readSavedSkinName(folder));
}

int twips(int t)
{
    qreal dpi = 96.0;
    if (const QScreen* s = QGuiApplication::primaryScreen())
        dpi = s->logicalDotsPerInch();
    // For example, 1440 twips at 96 dpi give 1440 / 15 = 96 pixels, and at 144 dpi they give 144.
    // Without a primary screen, 96 dpi is assumed.
    return qRound(t / 15.0 * dpi / 96.0);
}

void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void setUpApplicationLook()
{
    // When a named family is not installed, Qt tries the listed substitutes in order.
    QFont::insertSubstitutions(QStringLiteral("B Nazanin"), {QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Arabic")});
    QFont::insertSubstitutions(QStringLiteral("Tahoma"), {QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Arabic")});
    QApplication::setLayoutDirection(Qt::RightToLeft);
    QFont f(QStringLiteral("Tahoma"), 9);
    QApplication::setFont(f);
}

} // namespace talvex
