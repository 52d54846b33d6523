#include "app/gui/MainWindow.h"
#include "app/ClinicContacts.h"
#include "app/Logo.h"
#include "base/Version.h"
#include "app/gui/About.h"
#include "app/gui/SubjectLookup.h"
#include "gui/AppContext.h"
#include "gui/Accessibility.h"
#include "gui/Notices.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "app/gui/ItemTextPanel.h"
#include "gui/Prompts.h"
#include "app/gui/RegistrationPanel.h"
#include "app/gui/ExitDialog.h"
#include "app/gui/SettingsPanel.h"
#include "app/gui/SkinPanel.h"
#include "app/gui/UpdateLinks.h"
#include "capture/gui/ImportWindow.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "capture/gui/OnScreenTest.h"
#include "base/Schema.h"
#include "base/TextRules.h"
#include "scoring/gui/ScoringWindow.h"
#include "results/gui/ChartWindows.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace talvex {

namespace {

QPushButton* columnButton(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    placeTwips(b, left, top, 2235, 555);
    b->setMouseTracking(true);
    // A button ignores a move without a pressed button, and Qt then hands it to
    // the column behind, whose move clears the hint: keep the move on the button.
    b->setAttribute(Qt::WA_NoMousePropagation);
    return b;
}

QString hintFor(const QString& button)
{
    if (button == u"Command1")
        return QStringLiteral(" شما بايد هر آزمودني را ابتدا ثبت نام کرده و سپس روي دکمه اجراي تست کليک کرده و کد آزمودني را وارد کنيد");
    if (button == u"Command2")
        return QStringLiteral(" جهت جواب دادن به سؤالها روي اين دکمه کليک کنيد و کد آزمودني مورد نظر را وارد کنيد ");
    if (button == u"Command3")
        return QStringLiteral(" جهت کليد گذاري روي اين دکمه کليک مي کنيد بعد روي انتخاب آزمودني کليک کرده و کد آزمودني را وارد کنيد ");
    if (button == u"Command4")
        return QStringLiteral(" درصورتيکه کد آزمودني را فراموش کرده ايد با کليک بر روي  اين قسمت مي توانيد آن را بدست بياوريد. همچنين براي حذف آزمودني به اين قسمت مراجه نمائيد");
    if (button == u"Command9")
        return QStringLiteral("با کليک بر روي اين دکمه شمامي توانيد:- تم برنامه را عوض کنيد - نام و آدرس کلينيک را وارد کنيد - ويرايش سوالات درصورتيكه اشتباه تايپي وجود داشته باشد و غيره");
    if (button == u"Command17")
        return QStringLiteral(" ابتدا سيستم را به اينترنت وصل نموده سپس جهت بروز رساني نرم افزار به اين قسمت مراجعه نماييد");
    return {};
}

} // namespace

MainWindow::MainWindow(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Frm1"));
    setWindowTitle(QStringLiteral("Talvex Talvex"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(twips(10425), twips(8145));
    setMouseTracking(true);
    // The skin comes before the controls, which then take its style as they
    // are made instead of being restyled all together by the load.
    applySkin(this, m_ctx.folder, readSavedSkinName(m_ctx.folder));

    m_handOverFlag = new QLineEdit(QStringLiteral("1"), this);
    m_handOverFlag->setObjectName(QStringLiteral("Text3"));
    m_handOverFlag->hide();

    m_contactBlock = new QPlainTextEdit(this);
    m_contactBlock->setObjectName(QStringLiteral("Txtmosh"));
    m_contactBlock->hide();

    m_clinicLine = new QLabel(this);
    m_clinicLine->setObjectName(QStringLiteral("SkinLabel1"));
    m_clinicLine->setAlignment(Qt::AlignCenter);
    QFont big = m_clinicLine->font();
    big.setFamily(QStringLiteral("B Nazanin"));
    big.setPointSize(16);
    big.setBold(true);
    m_clinicLine->setFont(big);
    placeTwips(m_clinicLine, 1080, 120, 9255, 555);

    m_versionCaption = new QLabel(QStringLiteral("ورژن نرم افزار شما"), this);
    m_versionCaption->setObjectName(QStringLiteral("SkinLabel10"));
    m_versionCaption->setAlignment(Qt::AlignCenter);
    placeTwips(m_versionCaption, 90, 855, 2040, 375);

    m_versionLine = new QLabel(this);
    m_versionLine->setObjectName(QStringLiteral("SkinLabel9"));
    m_versionLine->setAlignment(Qt::AlignCenter);
    m_versionLine->setLayoutDirection(Qt::LeftToRight);
    placeTwips(m_versionLine, 90, 1305, 2040, 375);

    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("SkinLabel2"));
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignTop | Qt::AlignRight | Qt::AlignAbsolute);
    placeTwips(m_hint, 120, 7155, 7455, 930);
    m_hint->hide();

    buildButtonColumn();

    m_updateNotice = new QFrame(this);
    m_updateNotice->setObjectName(QStringLiteral("Frame2"));
    m_updateNotice->hide();
    m_updateLinks = new UpdateLinks(m_ctx, this, m_updateNotice);

    markAsOverlay(m_updateNotice);

    connect(m_registerButton, &QPushButton::clicked, this, &MainWindow::openRegistration);
    connect(m_testButton, &QPushButton::clicked, this, &MainWindow::runTest);
    connect(m_scoringButton, &QPushButton::clicked, this, &MainWindow::openScoring);
    connect(m_lookupButton, &QPushButton::clicked, this, &MainWindow::openSubjectLookup);
    connect(m_answerSheetButton, &QPushButton::clicked, this, &MainWindow::openAnswerSheet);
    connect(m_importButton, &QPushButton::clicked, this, &MainWindow::openAnswerImport);
    connect(m_aboutButton, &QPushButton::clicked, this, &MainWindow::openAbout);
    connect(m_updateButton, &QPushButton::clicked, this, &MainWindow::openUpdate);
    connect(m_exitButton, &QPushButton::clicked, this, [this] {
        HidePanels();
        close();
    });
    connect(m_settingsButton, &QPushButton::clicked, this, &MainWindow::openSettings);
    makeKeyboardReady(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::adoptPanel(QWidget* panel)
{
    panel->hide();
    // The panels lie over the window while they are open.
    markAsOverlay(panel);
    makeKeyboardReady(this);
}

SettingsPanel* MainWindow::settings()
{
    if (m_settingsPanel)
        return m_settingsPanel;
    m_settingsPanel = new SettingsPanel(this);
    m_settingsPanel->setLogoFlag(m_logoFlag);
    if (!logo().isNull())
        m_settingsPanel->setLogo(m_logo);
    connect(m_settingsPanel, &SettingsPanel::closeRequested, this, &MainWindow::HidePanels);
    connect(m_settingsPanel, &SettingsPanel::clinicDetailsRequested, this, &MainWindow::openClinicDetails);
    connect(m_settingsPanel, &SettingsPanel::skinsRequested, this, &MainWindow::openSkins);
    connect(m_settingsPanel, &SettingsPanel::itemTextsRequested, this, [this] { itemTexts()->open(); });
    connect(m_settingsPanel, &SettingsPanel::logoFlagClicked, this, &MainWindow::onLogoFlagClicked);
    connect(m_settingsPanel, &SettingsPanel::chooseLogoRequested, this, &MainWindow::chooseLogo);
    adoptPanel(m_settingsPanel);
    return m_settingsPanel;
}

ClinicDetailsPanel* MainWindow::details()
{
    if (m_detailsPanel)
        return m_detailsPanel;
    m_detailsPanel = new ClinicDetailsPanel(this);
    connect(m_detailsPanel, &ClinicDetailsPanel::subjectCodeTermEdited, this, &MainWindow::onTermChanged);
    connect(m_detailsPanel, &ClinicDetailsPanel::clinicNameEdited, this, &MainWindow::onClinicNameChanged);
    connect(m_detailsPanel, &ClinicDetailsPanel::saveRequested, this, &MainWindow::saveClinicDetails);
    connect(m_detailsPanel, &ClinicDetailsPanel::cancelRequested, this, &MainWindow::cancelClinicDetails);
    // From here on the boxes hold the row.
    m_detailsPanel->showRow(m_row);
    adoptPanel(m_detailsPanel);
    return m_detailsPanel;
}

SkinPanel* MainWindow::skins()
{
    if (!m_skinPanel) {
        m_skinPanel = new SkinPanel(m_ctx, this);
        adoptPanel(m_skinPanel);
    }
    return m_skinPanel;
}

ItemTextPanel* MainWindow::itemTexts()
{
    if (!m_itemTextPanel) {
        m_itemTextPanel = new ItemTextPanel(m_ctx, this);
        placeTwips(m_itemTextPanel, 720, 720, 6915, 2970);
        adoptPanel(m_itemTextPanel);
    }
    return m_itemTextPanel;
}

RegistrationPanel* MainWindow::registration()
{
    if (m_registrationPanel)
        return m_registrationPanel;
    auto* panel = new RegistrationPanel(m_ctx, this);
    m_registrationPanel = panel;
    if (m_codeTerm)
        panel->setCodeTerm(*m_codeTerm);
    // The code label follows the subject-code term; HidePanels drops a
    // registration that was started and not saved; save and cancel close
    // the panels.
    connect(this, &MainWindow::subjectCodeTermChanged, panel, &RegistrationPanel::setCodeTerm);
    connect(this, &MainWindow::panelsHidden, panel, &RegistrationPanel::discard);
    connect(panel, &RegistrationPanel::closeRequested, this, &MainWindow::HidePanels);
    adoptPanel(panel);
    return panel;
}

void MainWindow::takeRow(const ClinicSettings& row)
{
    const ClinicSettings before = m_row;
    m_row = row;
    if (m_detailsPanel) {
        m_detailsPanel->showRow(row);
        return;
    }
    // As the boxes' change handlers would, in the boxes' order.
    if (row.name != before.name)
        onClinicNameChanged(row.name);
    if (row.subjectCodeTerm != before.subjectCodeTerm)
        onTermChanged(row.subjectCodeTerm);
}

void MainWindow::buildButtonColumn()
{
    m_buttonColumn = new QFrame(this);
    m_buttonColumn->setObjectName(QStringLiteral("Frame7"));
    m_buttonColumn->setFrameShape(QFrame::StyledPanel);
    m_buttonColumn->setMouseTracking(true);
    m_buttonColumn->installEventFilter(this);
    placeTwips(m_buttonColumn, 7680, 795, 2685, 6510);

    m_registerButton = columnButton(m_buttonColumn, "Command1", QStringLiteral("ثبت نام آزمودني"), 240, 230);
    m_testButton = columnButton(m_buttonColumn, "Command2", QStringLiteral("اجراي تست"), 240, 810);
    m_scoringButton = columnButton(m_buttonColumn, "Command3", QStringLiteral("کليد گذاري"), 240, 1395);
    m_lookupButton = columnButton(m_buttonColumn, "Command4", QStringLiteral("نمايش کد آزمودني"), 240, 1980);
    m_answerSheetButton = columnButton(m_buttonColumn, "Cmdpasokh", QStringLiteral("پاسخنامه"), 225, 2565);
    m_importButton = columnButton(m_buttonColumn, "Command5", QStringLiteral("فايل آزمودني"), 225, 3165);
    m_settingsButton = columnButton(m_buttonColumn, "Command9", QStringLiteral("تنظيمات"), 240, 3765);
    m_aboutButton = columnButton(m_buttonColumn, "Command14", QStringLiteral("درباره ما"), 240, 4365);
    m_updateButton = columnButton(m_buttonColumn, "Command17", QStringLiteral("بروز رساني"), 240, 4950);
    m_exitButton = columnButton(m_buttonColumn, "Command6", QStringLiteral("خروج"), 240, 5760);
    for (QPushButton* b : {m_registerButton, m_testButton, m_scoringButton, m_lookupButton, m_settingsButton, m_updateButton})
        b->installEventFilter(this);
}

void MainWindow::load()
{
    move(twips(2085), twips(745));
    if (m_itemTextPanel)
        placeTwips(m_itemTextPanel, 720, 720, 6915, 2970);
    placeTwips(m_updateNotice, 1755, 1725, 5340, 3585);
    m_versionLine->setText(Prompts::appTitle() + u' ' + versionText());

    reapplySavedSkin();

    const Expected<ClinicSettings> read = m_ctx.settings.load();
    if (!read)
        m_ctx.prompts.message(this, {read.error(), QStringLiteral("Error"), Prompts::Icon::Critical, false});
    const ClinicSettings row = read.value_or(ClinicSettings{});
    takeRow(row);
    m_logoFlag = row.logoFlag == u"1" ? 1 : 0;
    if (m_settingsPanel)
        m_settingsPanel->setLogoFlag(m_logoFlag);

    m_handOverFlag->setText(QStringLiteral("2"));

    loadLogo();
    ComposeClinicContacts();
    m_updateLinks->load();
    // Fitted with the skin above; the texts set since are fitted as they
    // change, before they are painted.
}

void MainWindow::reapplySavedSkin()
{
    m_skinName = readSavedSkinName(m_ctx.folder);
    applySkin(this, m_ctx.folder, m_skinName);
    // Each skin pads the controls its own way.
    fitTexts(this);
}

void MainWindow::loadLogo()
{
    m_logoDue = true;
    if (m_settingsPanel && !logo().isNull())
        m_settingsPanel->setLogo(m_logo);
}

const QPixmap& MainWindow::logo() const
{
    if (m_logoDue) {
        m_logoDue = false;
        const QImage picture = boundedLogo(readPicture(m_ctx.folder.path(schema::LogoFile)));
        if (!picture.isNull())
            m_logo = QPixmap::fromImage(picture);
    }
    return m_logo;
}

void MainWindow::ComposeClinicContacts()
{
    // The block keeps its CR LF line ends for the reports; the hidden box only mirrors it.
    m_contacts = talvex::ComposeClinicContacts(m_detailsPanel ? m_detailsPanel->contactLines() : m_row.contacts);
    m_contactBlock->setPlainText(m_contacts);
}

void MainWindow::HidePanels()
{
    for (QWidget* panel : std::initializer_list<QWidget*>{m_itemTextPanel, m_skinPanel, m_registrationPanel,
                                                          m_settingsPanel, m_detailsPanel})
        if (panel)
            panel->hide();
    m_registerButton->setEnabled(true);
    emit panelsHidden();
}

QString MainWindow::handOverFlag() const { return m_handOverFlag->text(); }
void MainWindow::setHandOverFlag(const QString& value) { m_handOverFlag->setText(value); }
QString MainWindow::subjectCodeTerm() const
{
    return m_detailsPanel ? m_detailsPanel->subjectCodeTerm() : m_row.subjectCodeTerm;
}
QString MainWindow::clinicName() const { return m_detailsPanel ? m_detailsPanel->clinicName() : m_row.name; }
QString MainWindow::clinicAddress() const { return m_detailsPanel ? m_detailsPanel->clinicAddress() : m_row.address; }
QString MainWindow::clinicContacts() const { return m_contacts; }
int MainWindow::logoFlag() const { return m_settingsPanel ? m_settingsPanel->logoFlag() : m_logoFlag; }
QPixmap MainWindow::logoPicture() const { return logo(); }

void MainWindow::onTermChanged(const QString& term)
{
    if (m_detailsPanel)
        m_detailsPanel->setTermCaption(term);
    m_codeTerm = term;
    emit subjectCodeTermChanged(term); // the registration panel's code label
    m_lookupButton->setText(QStringLiteral("نمايش ") + term);
    fitText(m_lookupButton);
}

void MainWindow::onClinicNameChanged(const QString& name)
{
    m_clinicLine->setText(name);
    fitText(m_clinicLine);
}

// ---------------------------------------------------------------------------
// Paths to the other windows.

void MainWindow::openRegistration()
{
    // Opened by Command1: shows the registration panel.
    HidePanels();
    registration()->open();
    fitTexts(m_registrationPanel);
    m_registerButton->setEnabled(false);
}

bool MainWindow::registerHolds(const Expected<bool>& rows)
{
    if (!rows)
        showReadFailure(m_ctx.prompts, this, rows.error());
    return rows && *rows;
}

void MainWindow::runTest()
{
    // Opened by Command2: the on-screen test (OnScreenTest). Nothing happens while
    // no subject holds an answer row.
    if (!registerHolds(m_ctx.subjects.anyAnswerRow()))
        return;
    HidePanels();
    auto test = std::make_unique<OnScreenTest>(m_ctx);
    test->setSubjectCodeTerm(subjectCodeTerm());
    const QString code = PromptForSubjectCode(m_ctx.prompts, this);
    if (code.isEmpty()) {
        TimedNotice(m_ctx.prompts, this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }
    const Expected<bool> found = test->selectSubject(code);
    if (!found) {
        showReadFailure(m_ctx.prompts, this, found.error());
        return;
    }
    if (!*found) {
        TimedNotice(m_ctx.prompts, this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    OnScreenTest* shown = test.release();
    AppContext& ctx = m_ctx;
    shown->returnToMainWindow = [&ctx] { showMainWindow(ctx); };
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->show();
    shown->prepareForSubject();
    // Unloaded for the test: the close below must not end the program. The
    // test window brings back a freshly loaded main window when it closes.
    setHandOverFlag(QStringLiteral("1"));
    close();
}

void MainWindow::openScoring()
{
    // Opened by Command3: the scoring window (ScoringWindow). Nothing happens while
    // no subject is registered. This window only hides meanwhile and comes
    // back with its state when the scoring window closes.
    if (!registerHolds(m_ctx.lookup.hasSubjects()))
        return;
    HidePanels();
    auto* scoring = new ScoringWindow(m_ctx, subjectCodeTerm());
    if (!scoring->load()) {
        delete scoring;
        return;
    }
    connect(scoring, &ScoringWindow::closed, this, &QWidget::show);
    // The chart windows outlive the scoring window: their owner is this one.
    if (!m_charts) {
        // The printed pages take the clinic as this window shows it at each print.
        auto clinic = [this] {
            return results::ClinicDetails{clinicName(), clinicAddress(), clinicContacts(), logoFlag(),
                                          logoPicture().toImage()};
        };
        m_charts = new ChartWindows(m_ctx, clinic, this);
    }
    connect(scoring, &ScoringWindow::chartRequested, m_charts, &ChartWindows::showCharts);
    connect(scoring, &ScoringWindow::coupleRequested, m_charts,
            [charts = m_charts, scoring, term = subjectCodeTerm()] { charts->openCouple(scoring, term); });
    scoring->show();
    hide();
}

void MainWindow::openSubjectLookup()
{
    // Opened by Command4: the subject lookup (SubjectLookup), modal. Nothing
    // happens while no subject holds an answer row.
    if (!registerHolds(m_ctx.subjects.anyAnswerRow()))
        return;
    HidePanels();
    SubjectLookup window(m_ctx, subjectCodeTerm(), this);
    window.load();
    window.exec();
}

void MainWindow::openAnswerSheet()
{
    // Opened by Cmdpasokh: the paper answer-sheet window (PaperAnswerSheet), modal.
    // The panels stay as they are.
    PaperAnswerSheet window(m_ctx, this);
    window.setSubjectCodeTerm(subjectCodeTerm());
    window.exec();
}

void MainWindow::openAnswerImport()
{
    // Opened by Command5: the answer import window (ImportWindow), modal.
    HidePanels();
    ImportWindow window(m_ctx, this);
    window.exec();
}

void MainWindow::openUpdate()
{
    // Opened by Command17: the update window (UpdateCheckWindow), modal. The panels
    // stay as they are.
    m_updateLinks->openUpdateWindow();
}

void MainWindow::openAbout()
{
    HidePanels();
    // No parent: a child window would take on the main window's skin, whose
    // colours hide the box's own colour effects. exec() keeps it modal.
    About box;
    box.exec();
}

// ---------------------------------------------------------------------------
// Settings, clinic details, logo, skins.

void MainWindow::openSettings()
{
    HidePanels();
    showSettingsPanel();
    m_settingsPanel->raise();
}

void MainWindow::showSettingsPanel()
{
    placeTwips(settings(), 2445, 3675, 5190, 3375);
    m_settingsPanel->show();
    fitTexts(m_settingsPanel);
}

void MainWindow::openClinicDetails()
{
    HidePanels();
    showSettingsPanel();
    placeTwips(details(), 990, 640, 6680, 4935);
    m_detailsPanel->show();
    m_detailsPanel->raise();
    fitTexts(m_detailsPanel);
    // Shows the stored row: an edit that was not saved is dropped.
    showStoredRow();
}

bool MainWindow::showStoredRow()
{
    const Expected<ClinicSettings> read = m_ctx.settings.load();
    if (!read) {
        m_ctx.prompts.message(this, {read.error(), QStringLiteral("Error"), Prompts::Icon::Critical, false});
        return false;
    }
    takeRow(*read);
    return true;
}

ClinicSettings MainWindow::rowFromBoxes() const
{
    const QString check1 = QString::number(logoFlag());
    if (m_detailsPanel)
        return m_detailsPanel->rowFromBoxes(check1);
    ClinicSettings row = m_row;
    row.logoFlag = check1;
    return row;
}

void MainWindow::saveClinicDetails()
{
    const Result saved = m_ctx.settings.save(rowFromBoxes());
    if (!saved.has_value()) {
        // The panel stays open with what was typed, so nothing is lost.
        m_ctx.prompts.message(this, {QStringLiteral("ذخيره تغييرات انجام نشد") + u'\n' + saved.error(),
                                     QStringLiteral("خطا"), Prompts::Icon::Critical, true});
        return;
    }
    showStoredRow();
    m_detailsPanel->hide();
    ComposeClinicContacts();
    TimedNotice(m_ctx.prompts, this, QStringLiteral("تغييرات با موفقيت ذخيره شد"));
    reapplySavedSkin();
}

void MainWindow::cancelClinicDetails()
{
    m_detailsPanel->hide();
    // The boxes go back to the stored row, so a later commit of the row (the
    // logo flag commits it) cannot store the cancelled edit.
    showStoredRow();
    reapplySavedSkin();
}

void MainWindow::onLogoFlagClicked()
{
    const int value = m_settingsPanel->logoFlag();
    m_logoFlag = value;
    m_settingsPanel->setLogoFlag(value);
    const Result saved = m_ctx.settings.save(rowFromBoxes());
    if (!saved.has_value())
        m_ctx.prompts.message(this, {QStringLiteral("ذخيره وضعيت نمايش آرم انجام نشد: ") + saved.error(),
                                     QStringLiteral("خطا"), Prompts::Icon::Critical, true});
}

void MainWindow::chooseLogo()
{
    openSettings();

    const QString chosen = m_ctx.prompts.openFileName(this, QString(), QString());
    QImage picture;
    if (!chosen.isEmpty()) {
        QString tooLarge;
        picture = boundedLogo(readPicture(chosen, &tooLarge));
        if (picture.isNull()) {
            // Not a whole picture the gate takes, or one too large for it:
            // the current logo and its file stay as they were.
            const QString text = tooLarge.isEmpty() ? QStringLiteral("فايل انتخاب شده تصوير نيست و آرم تغيير نكرد")
                                                    : tooLarge + QStringLiteral(" و آرم تغيير نكرد");
            m_ctx.prompts.message(this, {text, QStringLiteral("توجه"), Prompts::Icon::Warning, true});
            return;
        }
    } else {
        // No file chosen: the logo shown (if any) is stored again.
        picture = logo().toImage();
        if (picture.isNull())
            return;
    }
    const Result stored = storeLogo(picture, m_ctx.folder.path(schema::LogoFile));
    if (!stored.has_value()) {
        m_ctx.prompts.message(this, {QStringLiteral("ذخيره آرم انجام نشد: ") + stored.error(),
                                     QStringLiteral("خطا"), Prompts::Icon::Critical, true});
        return;
    }
    m_logo = QPixmap::fromImage(picture);
    m_logoDue = false;
    m_settingsPanel->setLogo(m_logo);
    m_ctx.prompts.message(this, {QStringLiteral(" آرم ذخيره شد"), QStringLiteral("توجه"),
                                 Prompts::Icon::Information, false});
}

void MainWindow::openSkins()
{
    HidePanels();
    showSettingsPanel();
    placeTwips(skins(), 3015, 1080, 3690, 2415);
    m_skinPanel->show();
    m_skinPanel->raise();
    fitTexts(m_skinPanel);
    m_skinPanel->showCurrent();
}

// ---------------------------------------------------------------------------
// Hints, keys and closing.

void MainWindow::showHint(const QString& hint)
{
    m_hint->show();
    m_hint->setText(hint);
    fitText(m_hint);
}

void MainWindow::clearHint()
{
    m_hint->setText(QString());
    m_hint->hide();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    clearHint();
    QWidget::mouseMoveEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        if (watched == m_buttonColumn) {
            if (event->type() == QEvent::MouseMove)
                clearHint();
        } else if (auto* w = qobject_cast<QWidget*>(watched)) {
            const QString hint = hintFor(w->objectName());
            if (!hint.isEmpty())
                showHint(hint);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // The exit button is the window's cancel button.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_exitButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Unloaded to open the on-screen test: the program goes on.
    if (textToNumber(m_handOverFlag->text()) == 1)
        return;
    HidePanels();
    showExitDialog(m_ctx);
}

MainWindow* showMainWindow(AppContext& ctx)
{
    auto* w = new MainWindow(ctx);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->load();
    w->show();
    return w;
}

} // namespace talvex
