#pragma once
#include "base/Result.h"
#include "base/SubjectStore.h"
#include "results/ChartSnapshot.h"
#include "results/gui/ChartWindow.h"

#include <array>
#include <optional>

class QFrame;
class QLabel;

namespace talvex {

struct AppContext;

// CoupleProfileWindow: the couple profile window. Two subjects chosen by code, each
// with its own button, drawn over the same bands: the first as a coloured
// line, the second as a black one in front; four rows of T-scores and raw
// scores beneath. The only chart window that reads the database.
class CoupleProfileWindow : public ChartWindow {
    Q_OBJECT
public:
    // What one panel shows: no subject after load or after an unknown code;
    // a subject with empty rows when it has not been scored.
    struct Panel {
        std::optional<Subject> subject;
        results::ScaleTexts raw;
        results::ScaleTexts t;
        bool operator==(const Panel&) const = default;
    };

    CoupleProfileWindow(AppContext& ctx, QWidget* parent = nullptr);

    // Places the window (top 545, left 885) and keeps the subject-code term
    // (the Word text's code captions). Both panels start empty.
    void load(const QString& codeTerm);

    // Panel 0 is the first subject ("آزمودني اول"), 1 the second.
    const Panel& panel(int which) const { return m_panels[which]; }
    QString codeTerm() const { return m_term; }

    QSize pictureSizeTwips(Look look) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void applyLook(Look look) override;

private:
    // What a code finds in the database.
    enum class Found { NoSubject, Unscored, Scored };
    struct Read {
        Found found = Found::NoSubject;
        Panel panel;
    };
    // The one place that reads the store; a failed read is an error, told
    // apart from a subject or a score row that is not there.
    Expected<Read> readPanel(const QString& code, int which) const;

    void selectSubject(int which); // Command1, Command2
    void showPanel(int which, const Panel& panel);

    AppContext& m_ctx;
    QString m_term;
    std::array<Panel, 2> m_panels;
    std::array<std::array<QLabel*, results::ScaleCount>, 2> m_tRows{};   // LblT, LblT2
    std::array<std::array<QLabel*, results::ScaleCount>, 2> m_rawRows{}; // Lblkh
    QFrame* m_buttonBar = nullptr; // Frame2
};

} // namespace talvex
