#pragma once
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace talvex {

struct AppContext;
class SubjectPageModel;
class DistinctValuesModel;

// SubjectLookup: the subject lookup. Lists the registered subjects (narrowed by
// group, family name or first name) so the operator can find a code, and
// deletes a subject given by code from all of its tables.
class SubjectLookup : public QDialog {
    Q_OBJECT
public:
    // term: the subject-code term the main window holds.
    SubjectLookup(AppContext& ctx, const QString& term, QWidget* parent = nullptr);

    // The load: place, skin, read the register, go to its last row and put
    // the term into the prompt and the grid's first column.
    void load();

    // Change of the three selectors (the user's; clearing one from another's
    // handling does not filter).
    void filterByGroup(const QString& text);      // Combo3
    void filterByFamilyName(const QString& text); // DataCombo1
    void filterByFirstName(const QString& text);  // DataCombo6

    // Command2: deletes the subject whose code is in Text3, after asking.
    void deleteSubject();

    SubjectPageModel* subjectModel() const { return m_model; }

private:
    void rereadAll();
    void clearSelector(QComboBox* combo);

    AppContext& m_ctx;
    QString m_term;
    SubjectPageModel* m_model = nullptr;
    DistinctValuesModel* m_lnames = nullptr;
    DistinctValuesModel* m_fnames = nullptr;
    QLabel* m_gridCaption = nullptr;
    QTableView* m_grid = nullptr;       // DataGrid1
    QComboBox* m_groupBox = nullptr;    // Combo3
    QComboBox* m_lnameBox = nullptr;    // DataCombo1
    QComboBox* m_fnameBox = nullptr;    // DataCombo6
    QLabel* m_prompt = nullptr;         // SkinLabel1
    QLineEdit* m_codeBox = nullptr;     // Text3
    QPushButton* m_delete = nullptr;    // Command2
    QPushButton* m_exit = nullptr;      // Command6
};

} // namespace talvex
