#pragma once
#include "base/Result.h"
#include "scoring/Norms.h"
#include "scoring/ScoreSheet.h"
#include "scoring/ScoringRun.h"

#include <QString>
#include <QWidget>
#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace talvex {

struct AppContext;

// ScoringWindow: the scoring window, where one subject at a time is scored and its
// score sheet (particulars, raw scores, T-scores, status words, answer counts
// and validity report) is shown. Not modal; it deletes itself when closed.
class ScoringWindow : public QWidget {
    Q_OBJECT
public:
    // codeTerm: the subject-code term of the main window, shown beside the
    // code and used in the notices.
    ScoringWindow(AppContext& ctx, QString codeTerm, QWidget* parent = nullptr);
    ~ScoringWindow() override;

    // Places and skins the window, checks its tables and reads the norms.
    // On failure the error has been shown and the window must not be opened.
    bool load();

    // What the window shows now (the chart windows read it).
    const scoring::ScoreSheet& sheet() const { return m_sheet; }
    // The code of the selected subject; empty before a selection.
    QString currentCode() const { return m_code; }

signals:
    // The window has closed (exit button, Esc or close box).
    void closed();
    // "رسم نمودار" on a scored subject: the charts of this sheet, with the
    // subject-code term. The receiver copies what it keeps.
    void chartRequested(const scoring::ScoreSheet& sheet, const QString& codeTerm);
    // "نمودار زوجي": the couple profile.
    void coupleRequested();

private slots:
    void selectSubject();   // Command1
    void saveParticulars(); // Command8
    void drawCharts();      // Command3

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildParticulars(QWidget* frame);
    void buildScores(QWidget* frame);
    void buildCounts(QWidget* frame);
    void buildButtons(QWidget* frame);

    void clearSheet();
    void showParticulars(const Subject& s);
    void showScores();
    void setScored(bool scored);

    AppContext& m_ctx;
    QString m_term;
    scoring::Norms m_norms;
    scoring::ScoreSheet m_sheet;
    QString m_code;
    QString m_storedSex; // the stored sex text, kept when the list has no match

    QLabel* m_codeCaption = nullptr;
    QLineEdit* m_codeBox = nullptr;
    QLineEdit* m_fname = nullptr;
    QLineEdit* m_lname = nullptr;
    QLineEdit* m_age = nullptr;
    QLineEdit* m_education = nullptr;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_group = nullptr;
    QComboBox* m_marital = nullptr;
    QComboBox* m_sex = nullptr;
    QPushButton* m_save = nullptr;

    std::array<std::array<QLineEdit*, scoring::BoxCount>, scoring::DomainCount> m_boxes{};
    std::array<std::array<QLineEdit*, 7>, scoring::DomainCount> m_status{};

    QLineEdit* m_blankCount = nullptr;
    QLineEdit* m_stronglyDisagreeCount = nullptr;
    QLineEdit* m_disagreeCount = nullptr;
    QLineEdit* m_neutralCount = nullptr;
    QLineEdit* m_agreeCount = nullptr;
    QLineEdit* m_stronglyAgreeCount = nullptr;
    QPlainTextEdit* m_report = nullptr;
    QLineEdit* m_scoredFlag = nullptr;

    QPushButton* m_select = nullptr;
    QPushButton* m_chart = nullptr;
    QPushButton* m_couple = nullptr;
    QPushButton* m_exit = nullptr;
};

} // namespace talvex
