#pragma once
#include "base/SettingsStore.h"

#include <QFrame>
#include <QPixmap>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace talvex {

// Frame8: the settings panel of the main window. The logo picture, the
// show-logo flag and the buttons to the clinic details, the skins, the item
// texts and the logo choice.
class SettingsPanel : public QFrame {
    Q_OBJECT
public:
    explicit SettingsPanel(QWidget* parent);

    // Check1: 0 or 1.
    int logoFlag() const;
    // Sets the flag and its caption without counting as a click.
    void setLogoFlag(int value);
    // Caption of the flag for its value; the empty text leaves it as it is.
    static QString logoFlagCaption(int value);

    QPixmap logo() const { return m_logo; }
    // Picture2: the picture, drawn stretched over the whole box.
    void setLogo(const QPixmap& picture);

signals:
    void chooseLogoRequested();     // Command65
    void clinicDetailsRequested();  // Command67
    void skinsRequested();          // Command68
    void itemTextsRequested();      // Cmndedit
    void closeRequested();          // Command69
    // The user clicked the logo flag (Check1), not a change made by setLogoFlag.
    void logoFlagClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPixmap m_logo;
    bool m_pixoletTried = false; // Pixolet1 is made when the panel first shows
    QLabel* m_picture = nullptr;   // Picture2
    QCheckBox* m_logoFlag = nullptr; // Check1
};

// Frame9: the clinic's particulars, its six contact lines and the word the
// interface uses for the subject code.
class ClinicDetailsPanel : public QFrame {
    Q_OBJECT
public:
    explicit ClinicDetailsPanel(QWidget* parent);

    // Puts a stored row into the boxes (the term and name captions follow).
    void showRow(const ClinicSettings& row);
    // The row as the boxes hold it; the logo flag is not on this panel.
    ClinicSettings rowFromBoxes(const QString& check1) const;
    std::array<QString, 6> contactLines() const;

    // What the boxes hold now (the main window shows them as they are typed).
    QString subjectCodeTerm() const;
    QString clinicName() const;
    QString clinicAddress() const;
    // The label beside the term box shows the term itself.
    void setTermCaption(const QString& term);

signals:
    void subjectCodeTermEdited(const QString& term); // Text23 changed
    void clinicNameEdited(const QString& name);      // Text31 changed
    void saveRequested();                            // Command64
    void cancelRequested();                          // Command7

private:
    QLineEdit* m_name = nullptr;     // Text31: Name
    QLineEdit* m_address = nullptr;  // Text30: Adress
    std::array<QLineEdit*, 6> m_contacts{}; // Text24, Text29, Text2, Text14, Text27, Text28: T1..T6
    QLineEdit* m_term = nullptr;     // Text23: T11, the subject-code term
    QLabel* m_termCaption = nullptr; // SkinLabel5
};

} // namespace talvex
