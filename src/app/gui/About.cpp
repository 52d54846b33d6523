/*
 * Runs an about dialog with scrolling, recolouring and self-assembling text, each driven by its
 * own timer. Four right-aligned labels move up 15 twips every 55 ms. When one reaches 1000 twips
 * it jumps back near the bottom and takes the next entry of m_lines, chosen by m_counter. Every
 * 700 ms the first label steps through the even entries of the 16-colour palette and the third
 * takes a random colour. A 1 ms timer rebuilds the spread-out credit line one character at a time
 * into its plain words.
 */
#include "app/gui/About.h"
#include "gui/Accessibility.h"
#include "gui/Twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <cmath>

namespace talvex {

namespace {

// The classic 16-colour palette.
QColor paletteColour(int i)
{
    static const QRgb colours[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                     0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                     0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    // i & 15 keeps any index inside the table.
    return QColor(colours[i & 15]);
}

// Halves to the even one, as the colour rule asks.
int roundHalfEven(double v)
{
    // Under the default rounding mode nearbyint sends ties to the even integer: 127.5 gives 128
    // and 128.5 gives 128.
    return int(std::nearbyint(v));
}

const QString kCreditWords[] = {QStringLiteral("طراحي"), QStringLiteral("و"), QStringLiteral("برنامه"),
                                QStringLiteral("نويسي:"), QStringLiteral("گروه"), QStringLiteral("توسعه"),
                                QStringLiteral("تالوکس")};

} // namespace

QString About::spreadCredit()
{
    QStringList words;
    for (const QString& w : kCreditWords)
        words << w;
    // The words are joined by dots, and every character, dots included, is then preceded by three
    // spaces, so "و" becomes "   و". creditTick later undoes both steps.
    const QString joined = words.join(u'.');
    QString spread;
    for (const QChar c : joined)
        spread += QStringLiteral("   ") + c;
    return spread;
}

About::About(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("about"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(twips(8430), twips(7200));

    // Design positions in twips; each right edge is the left plus 1005, so the first label's right
    // edge is 7605.
    const int lefts[4] = {6600, 6630, 6645, 6630};
    const int tops[4] = {1920, 2640, 3240, 3840};
    QFont arial(QStringLiteral("Arial"), 11);
    arial.setBold(true);
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        l->setFont(arial);
        l->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setAutoFillBackground(false);
        // The box paints its own light ground, so its lines carry their own
        // dark ink rather than whatever the desktop's palette holds.
        QPalette ink = l->palette();
        ink.setColor(QPalette::WindowText, QColor(0x14, 0x21, 0x3d));
        l->setPalette(ink);
        m_labels[i] = l;
        m_top[i] = tops[i];
        m_right[i] = lefts[i] + 1005; // grows leftwards from the design's right edge
    }

    m_credit = new QLineEdit(this);
    m_credit->setObjectName(QStringLiteral("Text1"));
    m_credit->setFrame(false);
    m_credit->setReadOnly(true);
    m_credit->setAlignment(Qt::AlignCenter);
    m_credit->setStyleSheet(QStringLiteral("background: transparent; color: #1d3a5f;"));
    placeTwips(m_credit, 2040, 6600, 4095, 285);

    m_exitButton = new QPushButton(QStringLiteral("خروج"), this);
    m_exitButton->setObjectName(QStringLiteral("Command1"));
    placeTwips(m_exitButton, 6720, 6360, 915, 675);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::reject); // Esc rejects too

    m_colourTimer = new QTimer(this);
    m_colourTimer->setInterval(700);
    connect(m_colourTimer, &QTimer::timeout, this, &About::colourTick);
    m_scrollTimer = new QTimer(this);
    m_scrollTimer->setInterval(55);
    connect(m_scrollTimer, &QTimer::timeout, this, &About::scrollTick);
    m_creditTimer = new QTimer(this);
    // Each 1 ms tick makes a single replacement, so the credit assembles visibly rather than at
    // once.
    m_creditTimer->setInterval(1);
    connect(m_creditTimer, &QTimer::timeout, this, &About::creditTick);

    // The load.
    m_creditTimer->start();
    m_credit->setText(spreadCredit());
    // First stage: each tick removes one space, until only the dot-joined words remain.
    m_search = QStringLiteral(" ");
    m_replacement = QString();
    move(twips(2085), twips(1200));
    // Eleven entries; the empty ones leave blank gaps when they scroll in.
    m_lines = QStringList{
        QStringLiteral("نام نرم افزار:"),
        QStringLiteral(" نرم افزار پرسشنامه تالوکس فرم بلند 240 سوالي"),
        QStringLiteral("طراحي و برنامه نويسي: گروه توسعه تالوکس"),
        QStringLiteral("ساخته شده با Qt و SQLite"),
        QStringLiteral("تقويم شمسي با کتابخانه ICU"),
        QStringLiteral("قلم ها: Noto و DejaVu"),
        QStringLiteral("با سپاس از همه مراکز مشاوره و روان شناسي"),
        QString(), QString(), QString(), QString()};
    for (int i = 0; i < 4; ++i) {
        m_labels[i]->setText(m_lines[i]);
        placeLabel(i);
    }
    // The first four lines are already showing, so the next wrap takes index 4.
    m_counter = 4;
    m_colourTimer->start();
    m_scrollTimer->start();

    // The credit line spreads its letters apart; a screen reader reads its words.
    QStringList creditWords;
    for (const QString& w : kCreditWords)
        creditWords << w;
    m_credit->setAccessibleName(creditWords.join(u' '));
    makeKeyboardReady(this);
}

void About::placeLabel(int i)
{
    QLabel* l = m_labels[i];
    // An empty label keeps a width of 1005 twips, and every label is at least 360 twips tall.
    const int width = l->text().isEmpty() ? twips(1005) : l->sizeHint().width();
    const int height = qMax(twips(360), l->sizeHint().height());
    // x is the right edge minus the width, so the text grows leftwards.
    l->setGeometry(twips(m_right[i]) - width, twips(m_top[i]), width, height);
}

int About::outerHeightTwips() const
{
    // The design height of 7200 plus the window frame's decoration, converted to twips.
    return 7200 + toTwips(frameGeometry().height() - geometry().height());
}

void About::scrollTick()
{
    for (int i = 0; i < 4; ++i) {
        // Only the first label whose top has reached 1000 twips wraps in each tick, because of the
        // break. QStringList::value gives an empty string past the end.
        if (m_top[i] <= 1000) {
            m_top[i] = outerHeightTwips() - 1500;
            ++m_counter;
            m_labels[i]->setText(m_lines.value(m_counter - 1));
            break;
        }
    }
    // The wrap after the one showing index 8 resets the counter, so the next wrap shows index 0;
    // entries 9 and 10 are never shown.
    if (m_counter == 9)
        m_counter = 0;
    for (int i = 0; i < 4; ++i) {
        m_top[i] -= 15;
        placeLabel(i);
    }
}

void About::colourTick()
{
    // Steps of 2 reach 16 after 14 and reset, so only entries 0, 2, …, 14 appear.
    if (m_colourIndex > 15)
        m_colourIndex = 0;
    QPalette p1 = m_labels[0]->palette();
    p1.setColor(QPalette::WindowText, paletteColour(m_colourIndex));
    m_labels[0]->setPalette(p1);
    m_colourIndex += 2;
    auto* rng = QRandomGenerator::global();
    // Each channel is a random double in [0, 1) scaled by 255 and rounded, giving 0 to 255.
    const QColor c(roundHalfEven(rng->generateDouble() * 255), roundHalfEven(rng->generateDouble() * 255),
                   roundHalfEven(rng->generateDouble() * 255));
    QPalette p3 = m_labels[2]->palette();
    p3.setColor(QPalette::WindowText, c);
    m_labels[2]->setPalette(p3);
}

void About::creditTick()
{
    // The guard stops work when there is nothing to find or a replacement would change nothing.
    if (m_search.isEmpty() || m_search == m_replacement)
        return;
    QString text = m_credit->text();
    const qsizetype at = text.indexOf(m_search);
    if (at >= 0) {
        text.replace(at, m_search.size(), m_replacement);
        m_credit->setText(text);
    } else {
        // Once no space is left, the dots are turned into spaces one per tick, so "   a   .   b"
        // ends as "a.b" and then as "a b". After that, indexOf finds nothing and each tick only
        // resets the same pair.
        m_search = QStringLiteral(".");
        m_replacement = QStringLiteral(" ");
    }
}

void About::paintEvent(QPaintEvent*)
{
    // The background artwork: a dark band behind the title, and below it,
    // where the lines scroll (their tops stay below 1000 twips), a light
    // ground that their dark text reads on.
    QPainter p(this);
    // The band's height matches the 1000-twip line at which scrollTick wraps a label.
    const int band = twips(1000);
    p.fillRect(QRect(0, 0, width(), band), QColor(0x1d, 0x3a, 0x5f));
    QLinearGradient g(0, band, 0, height());
    g.setColorAt(0.0, QColor(0xc9, 0xd8, 0xe8));
    g.setColorAt(1.0, QColor(0xf4, 0xf1, 0xe8));
    p.fillRect(QRect(0, band, width(), height() - band), g);
    QFont title(QStringLiteral("B Nazanin"), 26, QFont::Bold);
    p.setFont(title);
    p.setPen(QColor(0xf4, 0xf1, 0xe8));
    p.drawText(QRect(0, twips(240), width(), twips(900)), Qt::AlignCenter, QStringLiteral("Talvex"));
}

} // namespace talvex
