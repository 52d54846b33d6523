/*
 * Builds a fixed-size profile chart window from twip positions: a row of T-score labels and a row
 * of raw-score labels under a painted chart, plus a button bar. setSnapshot stores the subject,
 * fits both label rows to its values and asks for a repaint. paintEvent draws the ground in
 * pixels, then switches to twips and draws the polylines from the stored T-scores. applyLook and
 * pictureSizeTwips let the base window produce a print picture without the button bar and shorter
 * than the screen window. The style button only emits the stored snapshot for another window to
 * show.
 */
#include "results/gui/ProfileChartWindow.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"

#include "gui/Twips.h"
#include "gui/WindowTitle.h"
#include "results/ProfileChart.h"
#include "results/gui/ChartParts.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace talvex {

namespace {

constexpr int ClientWidth = 13065;
constexpr int ClientHeight = 7695;
// The print picture is 225 twips shorter than the client area (7470 against 7695), so a printed
// chart leaves off the bottom strip of the window.
constexpr int PrintHeight = 7470;
// Used only for the Screen look; every other look paints a white ground.
const QRgb Ground = results::fromBgr(0xB8F32E);
const QRgb ButtonGround = results::fromBgr(0xFCE3AB);

// Lefts of the score rows, in point order (the raw row's fifth label stands
// at 1890).
constexpr int RowLefts[results::ScaleCount] = {
    540,  855,  1215, 1530, 1845, 2205, 2565, 2880, 3240,  3555,  3870,  4185,  4500,  4815,  5130, 5445, 5760, 6075,
    6390, 6705, 7020, 7335, 7650, 7965, 8325, 8640, 8955,  9315,  9630,  9945,  10260, 10575, 10890, 11250, 11610};

} // namespace

ProfileChartWindow::ProfileChartWindow(QWidget* parent) : ChartWindow(parent)
{
    using namespace chartparts;
    setObjectName(QStringLiteral("FrmNemudar1"));
    setAttribute(Qt::WA_DeleteOnClose);
    setEmptyTitle(this);
    setFixedSize(twips(ClientWidth), twips(ClientHeight));

    buildProfileLabels(this, false);

    for (int k = 0; k < results::ScaleCount; ++k) {
        // Each label's width comes from columnRoom over the whole RowLefts table, so the T row and
        // the raw row give each column the same room.
        m_tRow[k] = scoreLabel(this, QStringLiteral("LblT(%1)").arg(k + 1), RowLefts[k], 6345,
                              columnRoom(RowLefts, results::ScaleCount, k), plainFont());
        // The raw row's fifth label (k == 4) stands at 1890 instead of RowLefts[4] = 1845, but
        // keeps that column's width.
        m_rawRow[k] = scoreLabel(this, QStringLiteral("Lblkh(%1)").arg(k + 2), k == 4 ? 1890 : RowLefts[k], 6660,
                                 columnRoom(RowLefts, results::ScaleCount, k), plainFont());
    }
    label(this, QStringLiteral("Label3(1)"), QStringLiteral("نمره T"), 12105, 6345, 540, 390, plainFont(8.25, true));
    label(this, QStringLiteral("Label3(15)"), QStringLiteral("نمره خام"), 12015, 6660, 585, 315,
          typeface(QStringLiteral("B Nazanin"), 9, true), Qt::AlignRight | Qt::AlignVCenter);

    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(QStringLiteral("Frame2"));
    m_buttonBar->setFrameShape(QFrame::NoFrame);
    placeTwips(m_buttonBar, 4275, 7020, 7275, 585);
    const QFont nazanin = typeface(QStringLiteral("B Nazanin"), 12, true);
    auto* styles = button(m_buttonBar, QStringLiteral("Command2"), QStringLiteral("ساير نمودار"), 90, 90, 1155, 435,
                          ButtonGround, nazanin);
    auto* print = button(m_buttonBar, QStringLiteral("Cmdprint"), QStringLiteral("پرينت"), 1485, 90, 735, 435,
                         ButtonGround, nazanin);
    auto* word = button(m_buttonBar, QStringLiteral("Cmdword"), QStringLiteral("خروجي  Word"), 2475, 90, 1635, 420,
                        ButtonGround, typeface(QStringLiteral("Arial"), 11.25, true));
    auto* exit = button(m_buttonBar, QStringLiteral("Command4"), QStringLiteral("خروج"), 5085, 90, 975, 435,
                        ButtonGround, nazanin);
    // The print and Word buttons are handed to attachActionButtons; only the style and exit
    // buttons are connected here.
    attachActionButtons(print, word);
    connect(styles, &QPushButton::clicked, this, &ProfileChartWindow::openStyleCharts);
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Esc presses the exit button.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Esc clicks the exit button instead of closing directly, so both go through the same clicked
    // connection.
    connect(esc, &QShortcut::activated, exit, &QPushButton::click);
    makeKeyboardReady(this);

    // Fits both rows to a default snapshot, so the labels have defined contents before any subject
    // is shown.
    setSnapshot({});
}

void ProfileChartWindow::load()
{
    // The position is given in twips and converted to pixels, the same as every other placement in
    // this window.
    move(twips(885), twips(545));
    fitTexts(this);
}

void ProfileChartWindow::setSnapshot(const results::ChartSnapshot& snapshot)
{
    m_snapshot = snapshot;
    chartparts::fitScoreRow(m_tRow, snapshot.t, chartparts::plainFont());
    chartparts::fitScoreRow(m_rawRow, snapshot.raw, chartparts::plainFont());
    update();
}

QSize ProfileChartWindow::pictureSizeTwips(Look look) const
{
    // For example, the Print look gives 13065 x 7470 and any other look gives 13065 x 7695.
    return QSize(ClientWidth, look == Look::Print ? PrintHeight : ClientHeight);
}

void ProfileChartWindow::applyLook(Look look)
{
    // The bar shows only in the Screen look, so every other look hides all four buttons at once.
    m_buttonBar->setVisible(look == Look::Screen);
    update();
}

void ProfileChartWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Any look other than Screen counts as paper and gets a white ground.
    const bool paper = look() != Look::Screen;
    chartparts::paintProfileGround(p, size(), paper ? QColor(Qt::white) : QColor(Ground), false, paper);
    // The ground is painted at the widget's pixel size; after this call the profile lines are
    // given in twips.
    chartparts::scaleToTwips(p);
    chartparts::paintProfileLine(p, results::profile::lines(m_snapshot.t), Qt::black);
}

void ProfileChartWindow::openStyleCharts()
{
    emit styleChartsRequested(m_snapshot);
}

} // namespace talvex
