#pragma once
#include "results/ChartSnapshot.h"
#include "results/gui/ChartWindow.h"

#include <array>

class QFrame;
class QLabel;
class QPushButton;

namespace talvex {

// ProfileChartWindow: the profile chart window. The subject's 35 T-scores as six
// polylines over five level bands, with the T-score and raw-score rows
// beneath. It draws the snapshot it was last given and nothing else.
class ProfileChartWindow : public ChartWindow {
    Q_OBJECT
public:
    explicit ProfileChartWindow(QWidget* parent = nullptr);

    // Places the window (top 545, left 885).
    void load();

    // Shows a subject; the chart repaints at once.
    void setSnapshot(const results::ChartSnapshot& snapshot);
    const results::ChartSnapshot& snapshot() const { return m_snapshot; }
    // The snapshot's identity line (the Word export's first line).
    QString identityLine() const { return results::IdentityLine(m_snapshot); }

    QSize pictureSizeTwips(Look look) const override;

signals:
    // "ساير نمودار": the style charts of this window's subject.
    void styleChartsRequested(const results::ChartSnapshot& snapshot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void applyLook(Look look) override;

private:
    void openStyleCharts(); // Command2

    results::ChartSnapshot m_snapshot;
    std::array<QLabel*, results::ScaleCount> m_tRow{};   // LblT(1..35)
    std::array<QLabel*, results::ScaleCount> m_rawRow{}; // Lblkh(2..36)
    QFrame* m_buttonBar = nullptr;                        // Frame2
};

} // namespace talvex
