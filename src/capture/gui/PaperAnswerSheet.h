#pragma once
#include "base/Result.h"
#include "base/SubjectStore.h"

#include <QDialog>
#include <array>
#include <map>
#include <optional>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace talvex {

struct AppContext;

// The paper answer-sheet window: the operator copies one subject's completed
// paper sheet into the answer tables, one typed digit per item, plus the three
// validity items. Each digit is keyed into its stored code at once; the codes
// are written every 20 typed changes, on "ذخيره", before another subject is
// selected and before the window closes.
class PaperAnswerSheet : public QDialog {
    Q_OBJECT
public:
    PaperAnswerSheet(AppContext& ctx, QWidget* parent = nullptr);

    // The subject the boxes belong to; empty until a selection succeeded. Kept
    // apart from the code box, so a refused code never redirects any write.
    QString selectedCode() const { return m_selected; }
    // The subject-code term of the empty-code message, as the main window
    // shows it; without one, the saved setting's.
    void setSubjectCodeTerm(const QString& term);

    // Typed changes since the last save (the automatic save runs at 20).
    int changeCount() const { return m_changeCount; }
    // 0 before any page was asked for, then 1 or 2. Advancing from box 140 to
    // 141 shows the second page without changing it.
    int pageNumber() const { return m_page; }
    // Answers converted but not written yet.
    const std::map<int, QString>& pendingAnswers() const { return m_pending; }
    // What the window says, in its own status line, about an automatic save
    // that failed; empty while the answers typed are saved.
    QString saveStatus() const;

    // The sheet's scale: typed 1 strongly agree .. 5 strongly disagree, 0 no
    // answer. The stored code of a typed digit on an item (the empty text for
    // "0" and the empty box), and the digit a stored code shows as (empty for
    // an empty or unknown code).
    static QString storedCodeFor(int item, const QString& typedDigit);
    static QString typedDigitFor(int item, const QString& storedCode);

public slots:
    // Esc, the exit button and the close box all end here; pending answers
    // are written first.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void placeAnswerBox(int item, QWidget* page, int left, int top, int labelOffset, int labelWidth);

    void selectSubject();
    void showStoredAnswers(const Answers& stored);
    void showValidityChoices(const Answers& stored);
    void typedBoxEdited(int item, const QString& text);
    void countChange();
    void stepPage(int delta);
    void setPage(int page);
    void showPage(int page);
    void chooseItem241(int entry);
    void answerYesNo(int item, bool yes);
    void save();

    bool requireSelection();
    Result writePending();
    void showWriteFailure(const Result& r);
    void showSaveStatus(const Result& r);
    QString subjectCodeTerm() const;

    AppContext& m_ctx;
    std::optional<QString> m_term;
    QString m_selected;
    std::map<int, QString> m_pending; // converted, not yet written
    int m_changeCount = 0;
    int m_page = 0;

    QFrame* m_page1 = nullptr;
    QFrame* m_page2 = nullptr;
    std::array<QLineEdit*, 241> m_typed{}; // index 1..240
    QLineEdit* m_codeBox = nullptr;
    QLineEdit* m_nameBox = nullptr;
    QPushButton* m_selectButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_saveStatus = nullptr; // the last automatic save failed
    QComboBox* m_item241 = nullptr;
    QRadioButton* m_yes242 = nullptr;
    QRadioButton* m_no242 = nullptr;
    QRadioButton* m_yes243 = nullptr;
    QRadioButton* m_no243 = nullptr;
};

} // namespace talvex
