#include "results/gui/ChartWindows.h"

#include "gui/AppContext.h"
#include "results/gui/FrmNemudar1.h"
#include "results/gui/FrmNemudar2.h"
#include "results/gui/Frmn.h"
#include "scoring/ScoreSheet.h"

namespace talvex {

ChartWindows::ChartWindows(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx), m_word(ctx.prompts) {}

ChartWindows::~ChartWindows()
{
    delete m_profile.data();
    delete m_style.data();
    delete m_couple.data();
}

FrmNemudar1* ChartWindows::profile() const { return m_profile; }
Frmn* ChartWindows::styleCharts() const { return m_style; }
FrmNemudar2* ChartWindows::couple() const { return m_couple; }

void ChartWindows::equip(ChartWindow& window)
{
    // The printed reports set their action here (setPrintAction); until
    // then the print button stays off.
    window.setWordAction([this](ChartWindow& w) { m_word.run(w); });
}

Frmn* ChartWindows::ensureStyleCharts()
{
    if (!m_style) {
        m_style = new Frmn;
        equip(*m_style);
        m_style->load();
    }
    return m_style;
}

void ChartWindows::showCharts(const scoring::ScoreSheet& sheet, const QString& codeTerm)
{
    const results::ChartSnapshot snapshot = results::ChartSnapshot::fromScoreSheet(sheet, codeTerm);
    ensureStyleCharts()->setSnapshot(snapshot);

    if (!m_profile) {
        m_profile = new FrmNemudar1;
        equip(*m_profile);
        m_profile->load();
        connect(m_profile, &FrmNemudar1::styleChartsRequested, this, &ChartWindows::showStyleCharts);
    }
    m_profile->setSnapshot(snapshot);
    m_profile->show();
    m_profile->raise();
    m_profile->activateWindow();
}

void ChartWindows::showStyleCharts(const results::ChartSnapshot& snapshot)
{
    Frmn* style = ensureStyleCharts();
    style->setSnapshot(snapshot);
    style->show();
    style->raise();
    style->activateWindow();
}

void ChartWindows::openCouple(QWidget* hiddenMeanwhile, const QString& codeTerm)
{
    m_coupleReturn = hiddenMeanwhile;
    if (!m_couple) {
        m_couple = new FrmNemudar2(m_ctx);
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
