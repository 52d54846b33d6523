#pragma once
#include <QFrame>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvex {

struct AppContext;

// Frame10: the main window's panel that registers a new subject. Opening it
// proposes the next free code and fills today's solar date and the time; its
// save button checks the particulars in a fixed order and writes the
// subject's six rows in one go.
class RegistrationPanel : public QFrame {
    Q_OBJECT
public:
    explicit RegistrationPanel(AppContext& ctx, QWidget* parent = nullptr);

    // Shows the panel for a new subject: blank boxes, date and time, focus on
    // the first name, and the proposed code. The selectors keep what the
    // previous registration chose.
    void open();
    // Drops a registration that was started and not saved, and hides the panel.
    void discard();
    // The code label follows the subject-code term: ":" and the term.
    void setCodeTerm(const QString& term);

    // Writes the proposed code into the code box (empty register: left blank).
    void SuggestNextSubjectCode();

    // Command8 and Command10.
    void save();
    void cancel();

signals:
    // Saved or cancelled: the main window closes its panels.
    void closeRequested();

private:
    void copySelectors();
    void copySelector(QComboBox* combo, QLineEdit* box, const QString& prompt);
    void clearBoxes();

    AppContext& m_ctx;
    QLabel* m_codeLabel = nullptr; // SkinLbl
    QLineEdit* m_code = nullptr;   // Text11
    QLineEdit* m_firstName = nullptr;  // Text6
    QLineEdit* m_lastName = nullptr;  // Text4
    QLineEdit* m_age = nullptr;    // Text5
    QLineEdit* m_education = nullptr; // Text7
    QLineEdit* m_date = nullptr;   // Text8
    QLineEdit* m_time = nullptr;   // Text9
    QLineEdit* m_sex = nullptr;   // Text16 (hidden)
    QLineEdit* m_maritalStatus = nullptr; // Text15 (hidden)
    QLineEdit* m_group = nullptr;  // Text17 (hidden)
    QComboBox* m_maritalChoice = nullptr; // Combo1
    QComboBox* m_sexChoice = nullptr;     // Combo2
    QComboBox* m_groupChoice = nullptr;   // Combo3
    QPushButton* m_save = nullptr;   // Command8
    QPushButton* m_cancel = nullptr; // Command10
};

} // namespace talvex
