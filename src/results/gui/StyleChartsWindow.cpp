/*
 * Builds a fixed-size window that holds several style pages. Each page is a StylePage widget that
 * paints circles, axes and a dotted grid in twips, with labels and a red point square as children.
 * Only one page is visible at a time. The visible page is chosen from the text of a hidden line
 * edit, which nextPage and previousPage rewrite before ShowStylePage reads it back. setSnapshot
 * writes the five domain values into the side column labels, and plot then places the point on
 * every page from those label texts. The labels are therefore the single source for the points.
 * applyLook hides the buttons, and in the Print look the bar too.
 */
#include "results/gui/StyleChartsWindow.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"

#include "gui/Twips.h"
#include "gui/WindowTitle.h"
#include "results/ProfileChart.h"
#include "results/StyleCharts.h"
#include "results/gui/ChartParts.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace talvex {

namespace {

constexpr int ClientWidth = 12585;
constexpr int ClientHeight = 7305;
// The picture ends before the column of domain values.
constexpr int PictureWidth = 11640;
const QRgb ButtonGround = results::fromBgr(0x98E794);

// One page: the circles, axes and dotted grid are painted; the texts and the
// point are child widgets.
class StylePage : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        chartparts::scaleToTwips(p);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        // Twips are 1/1440 inch, so at 96 pixels per inch one pixel is 15 twips.
        const double px = 15; // one pixel, in twips
        p.setPen(QPen(Qt::black, px));
        // The outer circle: its box is wider than high, so the circle takes
        // the height and stands in the middle of the box.
        p.drawEllipse(QRectF(3960 + (4335 - 3615) / 2.0, 1200, 3615, 3615));
        p.drawEllipse(QRectF(5220, 2115, 1815, 1815));
        p.drawEllipse(QRectF(5805, 2685, 615, 615));

        // The axes and the dotted grid are drawn without antialiasing; only the circles are
        // smoothed.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawLine(QLineF(4320, 3000, 7920, 3000));
        p.drawLine(QLineF(6100, 1200, 6100, 4800));

        p.setPen(QPen(Qt::black, px, Qt::DotLine, Qt::FlatCap));
        // The dotted lines come in pairs placed about the axis crossing at (6100, 3000). The pairs
        // nearer the centre are the longer lines.
        for (int y : {1800, 4200})
            p.drawLine(QLineF(4800, y, 7440, y));
        for (int y : {2400, 3600})
            p.drawLine(QLineF(4440, y, 7800, y));
        for (int x : {4895, 7320})
            p.drawLine(QLineF(x, 1680, x, 4320));
        for (int x : {5485, 6685})
            p.drawLine(QLineF(x, 1320, x, 4680));
    }
};

} // namespace

StyleChartsWindow::StyleChartsWindow(QWidget* parent) : ChartWindow(parent)
{
    using namespace chartparts;
    setObjectName(QStringLiteral("Frmn"));
    setAttribute(Qt::WA_DeleteOnClose);
    setEmptyTitle(this);
    setFixedSize(twips(ClientWidth), twips(ClientHeight));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Pages are numbered from 1 and stored at index p - 1 in m_pages and m_points.
    for (int p = 1; p <= results::style::PageCount; ++p)
        buildPage(p);

    // The column of domain letters and values, on the button-face grey.
    const QStringList letters = {"N", "E", "O", "A", "C"};
    const int tops[5] = {2730, 3030, 3345, 3690, 4020};
    for (int i = 0; i < 5; ++i) {
        QLabel* letter = label(this, QStringLiteral("Label4(%1)").arg(i), letters[i], 11745, tops[i], 240, 240,
                               plainFont(8.25, true));
        // Each value starts as "1" until setSnapshot writes the subject's values, and plot reads
        // these texts.
        m_values[i] = label(this, QStringLiteral("Label9(%1)").arg(i), QStringLiteral("1"), 12015, tops[i], 465, 285,
                            plainFont(8.25, true));
        for (QLabel* l : {letter, m_values[i]}) {
            l->setAutoFillBackground(true);
            QPalette lp = l->palette();
            lp.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
            lp.setColor(QPalette::WindowText, Qt::black);
            l->setPalette(lp);
        }
    }

    // The hidden edit holds the current page number as text. It starts as "0", which chooses no
    // page until load sets "1".
    m_pageText = new QLineEdit(QStringLiteral("0"), this);
    m_pageText->setObjectName(QStringLiteral("Text1"));
    m_pageText->hide();

    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(QStringLiteral("Frame88"));
    m_buttonBar->setFrameShape(QFrame::NoFrame);
    placeTwips(m_buttonBar, 45, 6570, 11715, 645);
    const QFont nazanin = typeface(QStringLiteral("B Nazanin"), 12, true);
    auto* exit = button(m_buttonBar, QStringLiteral("Command2"), QStringLiteral("خروج"), 990, 90, 930, 480,
                        ButtonGround, nazanin);
    auto* back = button(m_buttonBar, QStringLiteral("cmdback"), QStringLiteral(" قبلي"), 4680, 90, 930, 480,
                        ButtonGround, nazanin);
    auto* next = button(m_buttonBar, QStringLiteral("cmdnext"), QStringLiteral(" بعدي"), 5670, 90, 930, 480,
                        ButtonGround, nazanin);
    auto* print = button(m_buttonBar, QStringLiteral("Cmdprint"), QStringLiteral("پرينت"), 6975, 90, 930, 480,
                         ButtonGround, nazanin);
    auto* word = button(m_buttonBar, QStringLiteral("Cmdword"), QStringLiteral("Word"), 7965, 90, 930, 480,
                        ButtonGround, typeface(QStringLiteral("Tahoma"), 8.25, true));
    // Only the buttons are listed here; applyLook handles the bar itself separately.
    m_buttons = {exit, back, next, print, word};
    attachActionButtons(print, word);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    connect(next, &QPushButton::clicked, this, &StyleChartsWindow::nextPage);
    connect(back, &QPushButton::clicked, this, &StyleChartsWindow::previousPage);
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, exit, &QPushButton::click);
    makeKeyboardReady(this);

    // Places every point from the initial "1" values, so each page's point has a geometry before
    // any subject is set.
    plot();
}

void StyleChartsWindow::buildPage(int p)
{
    using namespace chartparts;
    namespace style = results::style;
    const style::Page& pg = style::page(p);

    auto* page = new StylePage(this);
    page->setObjectName(QStringLiteral("Frame%1").arg(p));
    // Every page takes the same rectangle and starts hidden; ShowStylePage shows one at a time.
    placeTwips(page, 90, 90, 11535, 6360);
    page->hide();
    m_pages[p - 1] = page;

    const QFont heading = typeface(QStringLiteral("Tahoma"), 9.75, true);
    label(page, QStringLiteral("Label2"), style::pageTitle(), 4320, 0, 3255, 375, heading);
    label(page, QStringLiteral("Label2"), pg.styleCaption, 2600, 360, 7000, 285, heading);
    label(page, QStringLiteral("Label2"), pg.horizontalCaption, 2600, 630, 7000, 285, heading);

    // Tick labels: 80..20 up the vertical axis, 20..80 along the horizontal.
    const QFont ticks = plainFont(8.25, true);
    // The vertical tick labels run from 80 at top 1080 down to 20 at top 4680, in 600-twip steps.
    for (int i = 0; i < 7; ++i)
        label(page, QStringLiteral("Label1"), QString::number(80 - 10 * i), 6000, 1080 + 600 * i, 255, 255, ticks);
    // For i == 3 the label 50 is skipped on the horizontal axis, because the vertical axis already
    // labels that point. The horizontal labels run from 20 at left 4200 to 80 at left 7800.
    for (int i = 0; i < 7; ++i)
        if (i != 3)
            label(page, QStringLiteral("Label1"), QString::number(20 + 10 * i), 4200 + 600 * i, 2880, 255, 255, ticks);

    // Codes, names and descriptions, quadrant by quadrant: top left, top
    // right, bottom right, bottom left.
    struct Place {
        int codeLeft, codeTop, nameLeft, nameTop, textLeft, textTop, textWidth, textHeight;
    };
    const Place places[4] = {
        {2160, 480, 360, 480, 150, 960, 3600, 1900},
        {10320, 480, 8640, 480, 8040, 960, 3450, 1900},
        {10320, 3360, 8640, 3360, 8055, 3840, 3450, 2100},
        {2160, 3240, 360, 3240, 150, 3720, 3600, 2100},
    };
    // Page 4 uses a smaller description face than the other pages.
    const QFont text = typeface(QStringLiteral("Tahoma"), p == 4 ? 8.25 : 9, true);
    for (int q = 0; q < 4; ++q) {
        const Place& pl = places[q];
        label(page, QStringLiteral("Label3"), pg.codes[q], pl.codeLeft, pl.codeTop, 900, 285, heading,
              Qt::AlignLeft | Qt::AlignVCenter);
        // A long name may reach a little further left of its box before its
        // face is made smaller.
        fitText(label(page, QStringLiteral("Label2"), pg.names[q], pl.nameLeft - 300, pl.nameTop, 1515, 285, heading,
                      Qt::AlignRight | Qt::AlignVCenter));
        // Rich text, so that the lines stand closer than the substitute
        // face's own line height would put them.
        QLabel* d = label(page, QStringLiteral("lbldescrip"), QString(), pl.textLeft, pl.textTop, pl.textWidth,
                          pl.textHeight, text, Qt::AlignRight | Qt::AlignTop);
        d->setWordWrap(true);
        d->setTextFormat(Qt::RichText);
        // The description is HTML-escaped before it goes into the rich-text paragraph, so
        // characters such as < or & show as written.
        d->setText(QStringLiteral("<p dir=\"rtl\" align=\"right\" style=\"line-height: 75%; margin: 0\">%1</p>")
                       .arg(style::descriptions(p)[q].toHtmlEscaped()));
    }

    // The subject's point: a small red square.
    auto* point = new QLabel(page);
    point->setObjectName(QStringLiteral("Lbl6(%1)").arg(p - 1));
    point->setAutoFillBackground(true);
    QPalette pp = point->palette();
    pp.setColor(QPalette::Window, Qt::red);
    point->setPalette(pp);
    // The point has no geometry here; plot sets its position and size.
    m_points[p - 1] = point;
}

void StyleChartsWindow::load()
{
    move(twips(885), twips(745));
    // Setting the text to "1" before ShowStylePage makes page 1 the page shown when the window is
    // loaded.
    m_pageText->setText(QStringLiteral("1"));
    ShowStylePage();
    fitTexts(this);
}

void StyleChartsWindow::setSnapshot(const results::ChartSnapshot& snapshot)
{
    m_snapshot = snapshot;
    // Value i goes into the label beside letter i, in the order N, E, O, A, C of the side column.
    const auto values = snapshot.domainT();
    for (int i = 0; i < 5; ++i)
        m_values[i]->setText(values[i]);
    // The points are placed again from the labels that were just written.
    plot();
}

void StyleChartsWindow::plot()
{
    // Every point from the value labels, whichever page is visible.
    const double f = pixelsPerTwip();
    for (int p = 1; p <= results::style::PageCount; ++p) {
        const results::style::Page& pg = results::style::page(p);
        // The page's vertical and horizontal members choose which two domain labels place its
        // point.
        const QPointF topLeft = results::style::pointTopLeft(m_values[pg.vertical]->text(),
                                                             m_values[pg.horizontal]->text());
        m_points[p - 1]->setGeometry(qRound(topLeft.x() * f), qRound(topLeft.y() * f), twips(60), twips(60));
    }
}

void StyleChartsWindow::ShowStylePage()
{
    // showStylePage turns the edit's text into a normalized text and a page number, and the text
    // is written back either way. A page of 0 returns early, so the page already visible stays
    // visible.
    const results::style::PageChoice choice = results::style::showStylePage(m_pageText->text());
    m_pageText->setText(choice.text);
    if (choice.page == 0)
        return;
    // All pages are hidden first, so that only the chosen page is visible.
    HideAllStylePages();
    m_pages[choice.page - 1]->show();
    m_page = choice.page;
}

void StyleChartsWindow::HideAllStylePages()
{
    for (QWidget* page : m_pages)
        page->hide();
}

void StyleChartsWindow::nextPage()
{
    // The page number is stepped through the text alone; ShowStylePage then checks the new text
    // and shows the page.
    m_pageText->setText(results::style::nextPageText(m_pageText->text()));
    ShowStylePage();
}

void StyleChartsWindow::previousPage()
{
    m_pageText->setText(results::style::previousPageText(m_pageText->text()));
    ShowStylePage();
}

QSize StyleChartsWindow::pictureSizeTwips(Look) const
{
    // The same size is returned for every look.
    return QSize(PictureWidth, ClientHeight);
}

void StyleChartsWindow::applyLook(Look look)
{
    // Paper shows the page alone: no buttons; the print picture also drops
    // the (then empty) button bar, the document keeps it.
    for (QPushButton* b : m_buttons)
        b->setVisible(look == Look::Screen);
    // The Print look drops the whole bar. The other paper look keeps the bar empty, because its
    // buttons are already hidden above.
    m_buttonBar->setVisible(look != Look::Print);
}

} // namespace talvex
