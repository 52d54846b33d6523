/*
 * Builds each chart window on its first request, hands it the print and Word actions, loads it and
 * brings it to the front; later requests reuse the window while it lives. The QPointer members
 * turn null when a window deletes itself on close, so the next request builds a fresh one. Showing
 * charts gives one snapshot to an open style window and to the profile, and the profile's own
 * request opens the style window with its snapshot.
 */
#include "results/gui/ChartWindows.h"

#include "gui/AppContext.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "results/gui/ReportPrint.h"
#include "scoring/ScoreSheet.h"

namespace talvex {

ChartWindows::ChartWindows(AppContext& ctx, results::ClinicSource clinic, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_clinic(std::move(clinic)), m_word(ctx.prompts)
{
}

ChartWindows::~ChartWindows()
{
    // Windows still open are deleted with this object, so their actions, which capture this, never
    // outlive it; deleting a null pointer does nothing.
    delete m_profile.data();
    delete m_style.data();
    delete m_couple.data();
}

ProfileChartWindow* ChartWindows::profile() const { return m_profile; }
StyleChartsWindow* ChartWindows::styleCharts() const { return m_style; }
CoupleProfileWindow* ChartWindows::couple() const { return m_couple; }

void ChartWindows::equip(ChartWindow& window)
{
    // The printed reports and the Word export act through the window's
    // print and Word buttons.
    window.setPrintAction(
        [this](ChartWindow& w) { CaptureAndPrintReport(w, m_ctx.prompts, m_clinic); });
    window.setWordAction([this](ChartWindow& w) { m_word.run(w); });
}

StyleChartsWindow* ChartWindows::ensureStyleCharts()
{
    if (!m_style) {
        m_style = new StyleChartsWindow;
        equip(*m_style);
        m_style->load();
    }
    return m_style;
}

void ChartWindows::showCharts(const scoring::ScoreSheet& sheet, const QString& codeTerm)
{
    // Built once per click, so both windows show the same values.
    const results::ChartSnapshot snapshot = results::ChartSnapshot::fromScoreSheet(sheet, codeTerm);
    // An open style window takes the subject's domain values at once; one not
    // built yet is built with them when "ساير نمودار" asks for it (the
    // profile keeps them), not on this click.
    if (m_style)
        m_style->setSnapshot(snapshot);

    if (!m_profile) {
        m_profile = new ProfileChartWindow;
        equip(*m_profile);
        m_profile->load();
        // Connected only when the window is built; a rebuilt profile window is connected anew.
        connect(m_profile, &ProfileChartWindow::styleChartsRequested, this, &ChartWindows::showStyleCharts);
    }
    m_profile->setSnapshot(snapshot);
    m_profile->show();
    m_profile->raise();
    m_profile->activateWindow();
}

void ChartWindows::showStyleCharts(const results::ChartSnapshot& snapshot)
{
    StyleChartsWindow* style = ensureStyleCharts();
    style->setSnapshot(snapshot);
    style->show();
    style->raise();
    style->activateWindow();
}

void ChartWindows::openCouple(QWidget* hiddenMeanwhile, const QString& codeTerm)
{
    // Stored even when the couple window already exists, so the most recently hidden window is the
    // one shown again; codeTerm reaches only a newly built window.
    m_coupleReturn = hiddenMeanwhile;
    if (!m_couple) {
        m_couple = new CoupleProfileWindow(m_ctx);
        equip(*m_couple);
        m_couple->load(codeTerm);
        connect(m_couple, &ChartWindow::closed, this, [this] {
            if (m_coupleReturn)
                m_coupleReturn->show();
            m_coupleReturn = nullptr;
        });
    }
    m_couple->show();
    m_couple->raise();
    m_couple->activateWindow();
    if (hiddenMeanwhile)
        hiddenMeanwhile->hide();
}

} // namespace talvex
