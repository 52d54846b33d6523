#pragma once
#include "base/SubjectStore.h"

#include <QWidget>
#include <array>
#include <functional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace talvex {

struct AppContext;

// OnScreenTest: the on-screen test. A registered subject answers the 243 items one
// at a time; every choice is keyed and written to the subject's answer row the
// moment it is clicked, so an interrupted test loses nothing that was chosen.
// The subject may also correct the particulars shown at the top.
class OnScreenTest : public QWidget {
    Q_OBJECT
public:
    OnScreenTest(AppContext& ctx, QWidget* parent = nullptr);

    // The load: placement, skin, title and instructions visible, the item
    // buttons and the answer box hidden, the term beside the code box.
    void load();

    // The word the clinic uses for the subject code, shown beside the code box.
    void setSubjectCodeTerm(const QString& term);

    // Puts the window on one subject. False, with nothing changed, when the
    // code has no row in Answer1; a failed read is an error.
    Expected<bool> selectSubject(const QString& code);
    QString subjectCode() const { return m_code; }

    // The instruction state in which the subject first sees the window:
    // instructions, "شروع" and the particulars; no item yet (Text6 = "0").
    void prepareForSubject();

    // The item shown and answered now; 0 when there is none.
    int currentItem() const { return m_item; }

    // Runs once when the window closes, after the particulars were saved. The
    // shell sets it to hand the screen back to a freshly loaded main window.
    std::function<void()> returnToMainWindow;

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildWindow();
    void buildParticulars();

    void start();
    void itemBoxChanged(const QString& text);
    void showItem(int item);
    void fitItemText();
    void stepItem(int delta);
    void saveAndExit();
    // False when the particulars were not taken (a date that is no date,
    // said in a notice): the window stays open for the correction.
    bool saveParticularsOnce();
    void handBack();

    void ShowCurrentAnswer();
    void ShowYesNoAnswer();
    void SaveCurrentAnswer(int response);
    void saveYesNo(bool yes);
    // Writes the answer to the item shown; when that fails, the stored answer
    // is shown again and the user is told.
    void storeAnswer(int item, const QString& code);
    void checkResponse(int response);
    void checkYesNo(int choice);

    Subject particularsFromBoxes() const;
    void showParticulars(const Subject& s);

    AppContext& m_ctx;
    QString m_code;
    bool m_hasParticulars = false;
    Subject m_subject;
    Answers m_answers;
    int m_item = 0;
    bool m_particularsSaved = false;
    bool m_handedBack = false;

    QLabel* m_title = nullptr;        // SkinLabel3
    QLabel* m_instructions = nullptr; // SkinLabel4
    QPushButton* m_start = nullptr;   // Command1
    QGroupBox* m_particulars = nullptr; // Frame1
    QLabel* m_itemText = nullptr;     // SkinLbl5
    QLabel* m_itemTextSource = nullptr; // Label1
    QLineEdit* m_itemBox = nullptr;   // Text6
    QGroupBox* m_scaleFrame = nullptr; // Frame2
    std::array<QRadioButton*, 5> m_scale{}; // Option1..Option5
    QButtonGroup* m_scaleGroup = nullptr;
    QGroupBox* m_yesNoFrame = nullptr; // Frame3
    QRadioButton* m_yes = nullptr;    // Option6
    QRadioButton* m_no = nullptr;     // Option7
    QButtonGroup* m_yesNoGroup = nullptr;
    QLineEdit* m_answerBox = nullptr; // Text12
    QPushButton* m_next = nullptr;    // cmdnext
    QPushButton* m_back = nullptr;    // cmdback
    QPushButton* m_exit = nullptr;    // CmdExit

    QLabel* m_termLabel = nullptr;    // SkinLbl
    QLineEdit* m_codeBox = nullptr;   // Text11
    QLineEdit* m_fname = nullptr;     // Text3
    QLineEdit* m_lname = nullptr;     // Text4
    QComboBox* m_group = nullptr;     // Combo3
    QComboBox* m_sex = nullptr;       // Combo2
    QLineEdit* m_age = nullptr;       // Text5
    QComboBox* m_marital = nullptr;   // Combo1
    QLineEdit* m_education = nullptr; // Text7
    QLineEdit* m_date = nullptr;      // Text8
    QLineEdit* m_time = nullptr;      // Text9
};

} // namespace talvex
