#pragma once
#include "results/ChartSnapshot.h"
#include "results/gui/ChartWindow.h"

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvex {

// StyleChartsWindow: the style charts window. Ten pages, each crossing two domain
// T-scores on a circular quadrant chart with the subject's point, one page
// visible at a time; the five domain values stand in a column at the right.
class StyleChartsWindow : public ChartWindow {
    Q_OBJECT
public:
    explicit StyleChartsWindow(QWidget* parent = nullptr);

    // Places the window (top 745, left 885) and shows page 1.
    void load();

    // Takes a subject: the five value labels Label9(0..4) receive its domain
    // T-scores and the ten points are placed from them at once. The visible
    // page stays.
    void setSnapshot(const results::ChartSnapshot& snapshot);
    const results::ChartSnapshot& snapshot() const { return m_snapshot; }
    QString identityLine() const { return results::IdentityLine(m_snapshot); }

    // The visible page, 1..10.
    int currentPage() const { return m_page; }

    QSize pictureSizeTwips(Look look) const override;

protected:
    void applyLook(Look look) override;

private:
    void buildPage(int p);
    void ShowStylePage();
    void HideAllStylePages();
    void plot();
    void nextPage();     // cmdnext
    void previousPage(); // cmdback

    results::ChartSnapshot m_snapshot;
    int m_page = 0;
    std::array<QWidget*, 10> m_pages{};   // Frame1..Frame10
    std::array<QLabel*, 10> m_points{};   // Lbl6(0..9)
    std::array<QLabel*, 5> m_values{};    // Label9(0..4)
    QLineEdit* m_pageText = nullptr;      // Text1, hidden
    QFrame* m_buttonBar = nullptr;        // Frame88
    std::array<QPushButton*, 5> m_buttons{};
};

} // namespace talvex
