#pragma once
#include "base/Result.h"
#include "base/SettingsStore.h"

#include <QPixmap>
#include <QWidget>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace talvex {

struct AppContext;
struct ClinicSettings;
class SettingsPanel;
class ClinicDetailsPanel;
class SkinPanel;
class ItemTextPanel;
class RegistrationPanel;
class ChartWindows;
class UpdateLinks;

// MainWindow: the main window, the hub from which every other window is opened.
// It owns the settings row while it is loaded; other windows read the clinic
// particulars and the subject-code term from it. Its panels are made when they
// are first opened: until then the row, the logo flag and the logo are kept
// here as values.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppContext& context() const { return m_ctx; }

    // The load: geometry, version line, saved skin, settings row, the
    // hand-over flag, the logo and the contact block, in this order.
    void load();

    // Hides the registration, settings, clinic-details, skin and item-text
    // panels (never the update notice), enables the register button and
    // lets the registration panel drop a subject it started and did not save.
    void HidePanels();

    // Hand-over flag Text3: "1" before the load and while the window is
    // unloaded to open the on-screen test (its close then does not end the
    // program); "2" in normal use.
    QString handOverFlag() const;
    void setHandOverFlag(const QString& value);

    // What other windows read of the settings row (never write).
    QString subjectCodeTerm() const;   // Text23
    QString clinicName() const;        // Text31
    QString clinicAddress() const;     // Text30
    QString clinicContacts() const;    // Txtmosh
    int logoFlag() const;              // Check1: 0 or 1
    QPixmap logoPicture() const;       // Picture2's picture (null when none)

    // The saved skin number as the main window holds it (SkinName).
    QString skinName() const { return m_skinName; }
    void setSkinName(const QString& name) { m_skinName = name; }

    // ---- Paths to the other windows. Each hook's owner fills its body and
    // enables its button; until then the button is present and disabled. ----

    // Command1 "register": shows the registration panel.
    void openRegistration();
    // Command2: the on-screen test.
    void runTest();
    // Command3: the scoring window.
    void openScoring();
    // Command4: the subject lookup.
    void openSubjectLookup();
    // Cmdpasokh: the paper answer-sheet window.
    void openAnswerSheet();
    // Command5: the answer import window.
    void openAnswerImport();
    // Command14: the about box.
    void openAbout();
    // Command17: the update window.
    void openUpdate();

    // Rebuilds Txtmosh from the contact boxes.
    void ComposeClinicContacts();

    // The settings panels, for the windows' own wiring and for tests; each is
    // null until it is first opened.
    SettingsPanel* settingsPanel() const { return m_settingsPanel; }
    ClinicDetailsPanel* clinicDetailsPanel() const { return m_detailsPanel; }
    SkinPanel* skinPanel() const { return m_skinPanel; }
    ItemTextPanel* itemTextPanel() const { return m_itemTextPanel; }

    // Has the logo file read again, into the settings panel's picture; a
    // missing or unreadable file leaves the picture as it was. The main
    // window does not show the logo, so the file is decoded when the
    // picture is first needed, not before the window's first paint.
    void loadLogo();

signals:
    // The subject-code term changed (each edit of Text23 and each read of the
    // settings row that changes it); the registration panel's code label
    // follows it.
    void subjectCodeTermChanged(const QString& term);
    // HidePanels ran: a registration started and not saved is dropped.
    void panelsHidden();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Each panel is made on this window the first time it is needed.
    RegistrationPanel* registration();
    SettingsPanel* settings();
    ClinicDetailsPanel* details();
    SkinPanel* skins();
    ItemTextPanel* itemTexts();
    // Lays a panel just made over the window and puts it in the window's
    // Tab chain in reading order, as if it had been there from the start.
    void adoptPanel(QWidget* panel);
    // Takes a settings row as the boxes would: the clinic line and the term
    // captions follow a changed name and term.
    void takeRow(const ClinicSettings& row);
    void buildButtonColumn();
    void showHint(const QString& hint);
    void clearHint();
    void onTermChanged(const QString& term);
    void onClinicNameChanged(const QString& name);
    void openSettings();
    // Places and shows the settings panel (Frame8).
    void showSettingsPanel();
    // Reads the skin number from the skin file and applies it to this window.
    void reapplySavedSkin();
    void openClinicDetails();
    void saveClinicDetails();
    void cancelClinicDetails();
    void onLogoFlagClicked();
    void chooseLogo();
    void openSkins();
    ClinicSettings rowFromBoxes() const;
    // Whether the register holds the rows a path needs; a failed read is
    // shown and counts as no.
    bool registerHolds(const Expected<bool>& rows);
    // Puts the stored settings row into the boxes; a failed read is reported
    // and leaves the boxes as they are.
    bool showStoredRow();

    AppContext& m_ctx;
    QString m_skinName;
    // What the clinic-details boxes hold while that panel is not made yet.
    ClinicSettings m_row;
    int m_logoFlag = 0;  // Check1 while the settings panel is not made yet
    const QPixmap& logo() const; // m_logo, the file read first if it is due
    mutable QPixmap m_logo;      // Picture2's picture
    mutable bool m_logoDue = false; // the logo file is to be read at the next use
    // The code term the registration panel's label shows once the term has
    // been set (the label keeps its design caption until then).
    std::optional<QString> m_codeTerm;
    QString m_contacts;                 // the contact block Txtmosh shows
    QLineEdit* m_handOverFlag = nullptr;      // Text3
    QPlainTextEdit* m_contactBlock = nullptr; // Txtmosh (hidden)
    QFrame* m_buttonColumn = nullptr;         // Frame7
    QLabel* m_hint = nullptr;           // SkinLabel2
    QLabel* m_clinicLine = nullptr;     // SkinLabel1
    QLabel* m_versionCaption = nullptr; // SkinLabel10
    QLabel* m_versionLine = nullptr;    // SkinLabel9
    QFrame* m_updateNotice = nullptr;         // Frame2
    UpdateLinks* m_updateLinks = nullptr;     // Frame2's contents and the web links
    QPushButton* m_registerButton = nullptr;    // Command1
    QPushButton* m_testButton = nullptr;        // Command2
    QPushButton* m_scoringButton = nullptr;     // Command3
    QPushButton* m_lookupButton = nullptr;      // Command4
    QPushButton* m_answerSheetButton = nullptr; // Cmdpasokh
    QPushButton* m_importButton = nullptr;      // Command5
    QPushButton* m_settingsButton = nullptr;    // Command9
    QPushButton* m_aboutButton = nullptr;       // Command14
    QPushButton* m_updateButton = nullptr;      // Command17
    QPushButton* m_exitButton = nullptr;        // Command6
    RegistrationPanel* m_registrationPanel = nullptr; // Frame10
    SettingsPanel* m_settingsPanel = nullptr;       // Frame8
    ClinicDetailsPanel* m_detailsPanel = nullptr;   // Frame9
    SkinPanel* m_skinPanel = nullptr;               // Frame6
    ItemTextPanel* m_itemTextPanel = nullptr;       // Frame1
    ChartWindows* m_charts = nullptr; // the chart windows the scoring window opens
};

// Makes a new main window (deleted when it closes), runs its load and shows
// it. The windows that hand the screen back to the main window after it was
// unloaded (the on-screen test, the exit dialog) call this.
MainWindow* showMainWindow(AppContext& ctx);

} // namespace talvex
