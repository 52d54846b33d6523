#pragma once
#include "results/ChartSnapshot.h"
#include "results/ReportFills.h"
#include "results/gui/WordExport.h"

#include <QObject>
#include <QPointer>

namespace talvex {

struct AppContext;
class ChartWindow;
class ProfileChartWindow;
class CoupleProfileWindow;
class StyleChartsWindow;

namespace scoring {
struct ScoreSheet;
}

// Holds the one profile window, the one style charts window and the one
// couple window, and opens them when the scoring window asks. It outlives
// the scoring window (the chart windows stay open when it closes) and keeps
// no pointer to it. Each window deletes itself when closed; the next request
// builds and loads it anew.
class ChartWindows : public QObject {
    Q_OBJECT
public:
    // clinic: the clinic's details as the main window shows them, asked at
    // each print.
    ChartWindows(AppContext& ctx, results::ClinicSource clinic = {}, QObject* parent = nullptr);
    ~ChartWindows() override;

    // The open windows (null when closed).
    ProfileChartWindow* profile() const;
    StyleChartsWindow* styleCharts() const;
    CoupleProfileWindow* couple() const;

    // The Word button's work in all three windows (tests give it their opener).
    WordExport& wordExport() { return m_word; }

public slots:
    // "رسم نمودار" of a scored subject: a style charts window already built
    // takes the subject's domain values first, then the profile shows it.
    void showCharts(const scoring::ScoreSheet& sheet, const QString& codeTerm);
    // "ساير نمودار": the style charts of the profile's subject, shown; a window
    // already open keeps the page it shows.
    void showStyleCharts(const results::ChartSnapshot& snapshot);
    // "نمودار زوجي": the couple window; the given window (the scoring window)
    // is hidden until the couple window closes.
    void openCouple(QWidget* hiddenMeanwhile, const QString& codeTerm);

private:
    StyleChartsWindow* ensureStyleCharts();
    // Where the print and Word actions are handed to each new window.
    void equip(ChartWindow& window);

    AppContext& m_ctx;
    results::ClinicSource m_clinic;
    QPointer<ProfileChartWindow> m_profile;
    QPointer<StyleChartsWindow> m_style;
    QPointer<CoupleProfileWindow> m_couple;
    QPointer<QWidget> m_coupleReturn; // shown again when the couple window closes
    WordExport m_word;
};

} // namespace talvex
