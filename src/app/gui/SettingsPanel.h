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

    QLabel* picture2 = nullptr;
    QCheckBox* check1 = nullptr;
    QLabel* label1 = nullptr;
    QPushButton* command65 = nullptr; // choose the logo
    QPushButton* command67 = nullptr; // clinic details
    QPushButton* command68 = nullptr; // skins
    QPushButton* cmndedit = nullptr;  // item texts
    QPushButton* command69 = nullptr; // close

private:
    QPixmap m_logo;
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

    QLineEdit* text31 = nullptr; // Name
    QLineEdit* text30 = nullptr; // Adress
    QLineEdit* text24 = nullptr; // T1 e-mail
    QLineEdit* text29 = nullptr; // T2 Telegram
    QLineEdit* text2 = nullptr;  // T3 Instagram
    QLineEdit* text14 = nullptr; // T4 web site
    QLineEdit* text27 = nullptr; // T5 Twitter
    QLineEdit* text28 = nullptr; // T6 phone
    QLineEdit* text23 = nullptr; // T11 subject-code term
    QLabel* skinLabel5 = nullptr; // the label beside Text23: the term itself
    QPushButton* command64 = nullptr; // save
    QPushButton* command7 = nullptr;  // cancel
};

} // namespace talvex
