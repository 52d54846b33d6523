/*
 * Shows and keeps one subject's score sheet. The constructor lays out every widget by twips and
 * leaves an empty, unscored sheet; load() then skins the window and reads the norms.
 * selectSubject() runs the scoring for a typed code and, depending on the outcome, shows the full
 * sheet, only the particulars, or nothing. saveParticulars() writes the edited particulars back
 * for the selected code. drawCharts() passes the sheet on only while it counts as scored. m_sheet,
 * m_code, m_storedSex and the hidden scored flag are the state these methods share and keep in
 * step.
 */
#include "scoring/gui/ScoringWindow.h"

#include "gui/Accessibility.h"
#include "gui/AppContext.h"
#include "gui/KeyFilters.h"
#include "gui/Notices.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"
#include "base/Schema.h"
#include "base/TableCheck.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace talvex {

namespace {

// The marital combo is editable, so a stored status outside this list can still be shown as edit
// text.
const QStringList kMaritalList = {QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"),
                                  QStringLiteral("بيوه")};
// The sex combo is not editable, so a stored sex outside this list leaves no entry selected;
// m_storedSex keeps the stored text for saving.
const QStringList kSexList = {QStringLiteral("مرد"), QStringLiteral("زن")};

// Score, count and code boxes are filled by the code only, so they are read-only and centred.
QLineEdit* displayBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    return box;
}

QLineEdit* editBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

QLabel* caption(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    // The captions end in a colon on the side of their box, as written.
    l->setLayoutDirection(Qt::LeftToRight);
    // AlignAbsolute keeps AlignRight on the physical right edge even if the layout direction is
    // right-to-left.
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter | Qt::AlignAbsolute);
    return l;
}

QGroupBox* frame(QWidget* parent, const QString& title, int left, int top, int width, int height)
{
    auto* f = new QGroupBox(title, parent);
    // Positions are in twips relative to the parent frame, so each frame's contents are placed
    // from its own top-left corner.
    placeTwips(f, left, top, width, height);
    return f;
}

// Selects the list entry that equals the text; none when the list lacks it.
void selectEntry(QComboBox* combo, const QString& text)
{
    // findText gives -1 when no entry matches exactly.
    const int i = combo->findText(text, Qt::MatchExactly);
    // For an editable combo, the selection is cleared first and the text is then written as edit
    // text. For example, a marital status not in kMaritalList is shown as typed instead of being
    // replaced.
    if (combo->isEditable() && i < 0) {
        combo->setCurrentIndex(-1);
        combo->setEditText(text);
        return;
    }
    // For a non-editable combo, i may be -1, which shows no entry; an empty text therefore clears
    // the sex combo.
    combo->setCurrentIndex(i);
}

} // namespace

ScoringWindow::ScoringWindow(AppContext& ctx, QString codeTerm, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_term(std::move(codeTerm))
{
    setObjectName(QStringLiteral("FrmkLID"));
    // The window is deleted after it closes, so holders of the pointer must drop it on the
    // closed() signal.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("کليد گذاري"));
    setFixedSize(twips(10695), twips(6945));

    buildParticulars(frame(this, QStringLiteral("اطلاعات فردي"), 90, 135, 10530, 1155));
    // The scores frame spans top 1320 to 4755, just above the answer-status frame at 4800.
    buildScores(frame(this, QStringLiteral("نمره خام ، نمره تراز شده ، وضعيت"), 90, 1320, 10530, 3435));
    buildCounts(frame(this, QStringLiteral("وضعيت پاسخ به سوالات"), 90, 4800, 10530, 1320));
    QGroupBox* buttons = frame(this, QString(), 90, 5985, 10530, 870);
    buildButtons(buttons);
    // The button frame's top edge runs under the answer-status frame's bottom.
    buttons->lower();

    // The scored flag: "1" once the selected subject's scores are stored.
    m_scoredFlag = new QLineEdit(this);
    m_scoredFlag->setObjectName(QStringLiteral("Text5"));
    m_scoredFlag->hide();

    // Esc clicks the exit button.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // m_exit exists here only because buildButtons ran above; Esc therefore goes through the same
    // close path as the exit button.
    connect(esc, &QShortcut::activated, m_exit, &QPushButton::click);

    makeKeyboardReady(this);
    // The save button stands across both rows of particulars: read after both.
    setTabOrder(m_date, m_save);
    // Every box must exist before this point, because clearSheet fills all of them and disables
    // saving until a subject is selected.
    clearSheet();
}

ScoringWindow::~ScoringWindow() = default;

void ScoringWindow::buildParticulars(QWidget* f)
{
    // Two rows read from the right, each caption right of its box, and the
    // save button across both rows at the left. Placed by twips, so the
    // frame's title keeps its own room whatever the skin.
    const int rows[2] = {330, 750};
    // A row spans 345 twips, so row 0 covers 330..675 and row 1 covers 750..1095.
    const int height = 345;
    struct Column {
        int captionLeft, captionWidth, boxLeft;
    };
    // Column 0 places its caption at 9375..10410 and its box at 8100..9315, which puts each
    // caption just to the right of its box.
    const Column columns[4] = {{9375, 1035, 8100}, {6855, 1170, 5580}, {4515, 990, 3270}, {2715, 480, 1470}};
    const int boxWidth = 1215;
    auto place = [&](int row, int column, QLabel* label, QWidget* box) {
        const Column& c = columns[column];
        placeTwips(label, c.captionLeft, rows[row], c.captionWidth, height);
        placeTwips(box, c.boxLeft, rows[row], boxWidth, height);
    };

    m_codeCaption = caption(f, QString());
    m_codeCaption->setObjectName(QStringLiteral("SkinLbl"));
    m_codeBox = displayBox(f, QStringLiteral("Text14"));
    nameAfterCaption(m_codeBox, m_codeCaption); // its text, the term, comes at load
    place(0, 0, m_codeCaption, m_codeBox);
    m_fname = editBox(f, QStringLiteral("Text12"));
    place(0, 1, caption(f, QStringLiteral(" :نام")), m_fname);
    m_lname = editBox(f, QStringLiteral("Text6"));
    place(0, 2, caption(f, QStringLiteral(":نام خانوادگي")), m_lname);
    m_sex = new QComboBox(f);
    m_sex->setObjectName(QStringLiteral("Combo2"));
    m_sex->addItems(kSexList); // chosen from the list only
    place(0, 3, caption(f, QStringLiteral(":جنس")), m_sex);

    m_age = editBox(f, QStringLiteral("Text3"));
    m_age->setMaxLength(3);
    // Any text may be typed here, but an age typed on a Persian keyboard is
    // stored with the digits 0..9, and without the blanks or marks a paste
    // brings around it, as registration stores it.
    LatinDigitsValidator::install(m_age, QString(), true);
    place(1, 0, caption(f, QStringLiteral(":سن")), m_age);
    m_marital = new QComboBox(f);
    m_marital->setObjectName(QStringLiteral("Combo1"));
    m_marital->setEditable(true);
    m_marital->addItems(kMaritalList);
    place(1, 1, caption(f, QStringLiteral(" :وضعيت تاهل")), m_marital);
    m_education = editBox(f, QStringLiteral("Text7"));
    place(1, 2, caption(f, QStringLiteral(":تحصيلات")), m_education);
    m_date = editBox(f, QStringLiteral("Text9"));
    // Digits 0..9 and "/" only, as registration stores the date.
    LatinDigitsValidator::installForDate(m_date);
    place(1, 3, caption(f, QStringLiteral(":تاريخ")), m_date);
    m_group = editBox(f, QStringLiteral("Text10"));
    m_group->hide();

    m_save = new QPushButton(QStringLiteral("ذخيره تغييرات"), f);
    m_save->setObjectName(QStringLiteral("Command8"));
    // The height is 750 + 345 - 330 = 765 twips, running from the top of row 0 to the bottom of
    // row 1.
    placeTwips(m_save, 120, rows[0], 1290, rows[1] + height - rows[0]);
    connect(m_save, &QPushButton::clicked, this, &ScoringWindow::saveParticulars);

    // Reading order: each row from the right, then the save button.
    QWidget* previous = m_codeBox;
    // Each call puts w right after the previous widget, which chains the tab order code, first
    // name, ..., date, save.
    for (QWidget* w : std::initializer_list<QWidget*>{m_fname, m_lname, m_sex, m_age, m_marital, m_education, m_date,
                                                       m_save}) {
        setTabOrder(previous, w);
        previous = w;
    }
}

void ScoringWindow::buildScores(QWidget* f)
{
    using namespace scoring;
    // Five domain frames, N to C from left to right.
    for (int d = 0; d < DomainCount; ++d) {
        const QString letter = domainLetter(d);
        // Below the scores frame's own title.
        auto* df = frame(f, letter, 105 + d * 2070, 330, 2040, 3060);
        auto* grid = new QGridLayout(df);
        grid->setContentsMargins(twips(30), twips(30), twips(30), twips(45));
        grid->setColumnMinimumWidth(0, twips(300));
        grid->setHorizontalSpacing(twips(20));
        grid->setVerticalSpacing(twips(30));

        const QStringList heads = {QStringLiteral("نمره خام"), QStringLiteral("T"), QStringLiteral("وضعيت")};
        for (int c = 0; c < heads.size(); ++c) {
            auto* h = new QLabel(heads[c], df);
            h->setAlignment(Qt::AlignCenter);
            QFont small = h->font();
            small.setPointSizeF(small.pointSizeF() * 0.85);
            h->setFont(small);
            grid->addWidget(h, 0, c + 1);
        }
        // Puts one labelled row into the grid: the raw box in column 1, the T box in column 2 and
        // the status word in column 3.
        auto addRow = [&](int row, const QString& head, int rawIndex, int tIndex) {
            auto* h = new QLabel(head, df);
            h->setAlignment(Qt::AlignCenter);
            grid->addWidget(h, row, 0);
            m_boxes[d][rawIndex] = displayBox(df, QStringLiteral("%1(%2)").arg(letter).arg(rawIndex));
            m_boxes[d][tIndex] = displayBox(df, QStringLiteral("%1(%2)").arg(letter).arg(tIndex));
            // Each domain holds seven status words indexed from FirstFacetT, matching the
            // showScores loop from FirstFacetT through DomainTBox.
            m_status[d][tIndex - FirstFacetT] = displayBox(df, QStringLiteral("Txtv%1(%2)").arg(letter).arg(tIndex));
            // Narrow number boxes leave the status word its room.
            m_boxes[d][rawIndex]->setFixedWidth(twips(420));
            m_boxes[d][tIndex]->setFixedWidth(twips(360));
            QLineEdit* word = m_status[d][tIndex - FirstFacetT];
            QFont wordFont = word->font();
            wordFont.setPointSizeF(wordFont.pointSizeF() * 0.85);
            word->setFont(wordFont);
            word->setTextMargins(0, 0, 0, 0);
            nameGridBox(m_boxes[d][rawIndex], head, QStringLiteral("نمره خام"));
            nameGridBox(m_boxes[d][tIndex], head, QStringLiteral("نمره T"));
            nameGridBox(word, head, QStringLiteral("وضعيت"));
            grid->addWidget(m_boxes[d][rawIndex], row, 1);
            grid->addWidget(m_boxes[d][tIndex], row, 2);
            grid->addWidget(word, row, 3);
        };
        // Facet r keeps its raw score in box r and its T in box r + 6; for example, facet 3 uses
        // boxes 3 and 9.
        for (int r = 1; r <= 6; ++r)
            addRow(r, facetName(d, r), r, r + 6);
        // Row 7 holds the domain's own raw score and T.
        addRow(7, letter, RawBox, DomainTBox);
        // Only the status column stretches, so the number boxes keep their fixed widths.
        grid->setColumnStretch(3, 1);
    }
}

void ScoringWindow::buildCounts(QWidget* f)
{
    auto* countsArea = new QWidget(f);
    placeTwips(countsArea, 5700, 300, 4740, 990);
    auto* grid = new QGridLayout(countsArea);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(twips(60));
    grid->setVerticalSpacing(twips(30));
    // Pair 0 fills grid columns 0 and 1, and pair 1 fills columns 2 and 3; each caption sits left
    // of its box in the grid.
    auto add = [&](QLineEdit*& box, const QString& name, const QString& text, int row, int pair) {
        box = displayBox(countsArea, name);
        box->setFixedWidth(twips(750));
        grid->addWidget(caption(countsArea, text), row, pair * 2);
        grid->addWidget(box, row, pair * 2 + 1);
    };
    add(m_blankCount, QStringLiteral("tkh"), QStringLiteral(" :تعداد بدون جواب"), 0, 0);
    add(m_neutralCount, QStringLiteral("t32"), QStringLiteral(" :تعداد خنثي"), 0, 1);
    add(m_stronglyDisagreeCount, QStringLiteral("t0"), QStringLiteral(" :تعداد كاملاً رد"), 1, 0);
    add(m_disagreeCount, QStringLiteral("t1"), QStringLiteral(" :تعداد رد"), 1, 1);
    add(m_stronglyAgreeCount, QStringLiteral("t4"), QStringLiteral(" :تعداد كاملاً قبول"), 2, 0);
    add(m_agreeCount, QStringLiteral("t3"), QStringLiteral(" :تعداد قبول"), 2, 1);

    // The validity report with its caption on its right, as the counts have theirs.
    auto* reportCaption = caption(f, QStringLiteral(" :اعتبار آزمون"));
    reportCaption->setAlignment(Qt::AlignRight | Qt::AlignTop | Qt::AlignAbsolute);
    placeTwips(reportCaption, 4560, 300, 1080, 345);
    m_report = new QPlainTextEdit(f);
    m_report->setObjectName(QStringLiteral("Txtetebar"));
    m_report->setReadOnly(true);
    m_report->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont reportFont = m_report->font();
    reportFont.setPointSizeF(reportFont.pointSizeF() * 0.85);
    m_report->setFont(reportFont);
    // The report spans 120..4500 and its caption 4560..5640, so both end before the counts area
    // starting at 5700.
    placeTwips(m_report, 120, 300, 4380, 990);
}

void ScoringWindow::buildButtons(QWidget* f)
{
    auto button = [&](const QString& name, const QString& text, int left, int width) {
        auto* b = new QPushButton(text, f);
        b->setObjectName(name);
        // Every button shares the same top (225) and height (450); only left and width differ.
        placeTwips(b, left, 225, width, 450);
        return b;
    };
    m_select = button(QStringLiteral("Command1"), QStringLiteral("انتخاب آزمودني"), 7200, 1515);
    m_chart = button(QStringLiteral("Command3"), QStringLiteral("رسم نمودار"), 5265, 1515);
    m_couple = button(QStringLiteral("CmdRT"), QStringLiteral("نمودار زوجي"), 3330, 1515);
    m_exit = button(QStringLiteral("Command4"), QStringLiteral(" خروج"), 1620, 735);
    connect(m_select, &QPushButton::clicked, this, &ScoringWindow::selectSubject);
    connect(m_chart, &QPushButton::clicked, this, &ScoringWindow::drawCharts);
    // The couple profile is requested without checking whether the current sheet is scored.
    connect(m_couple, &QPushButton::clicked, this, &ScoringWindow::coupleRequested);
    connect(m_exit, &QPushButton::clicked, this, &QWidget::close);
}

bool ScoringWindow::load()
{
    move(twips(2085), twips(745));
    ApplySavedSkin(this, m_ctx.folder);

    // On failure the window keeps default norms and load returns false, so it must not be shown.
    Expected<scoring::Norms> norms = scoring::Norms::loadForScoring(m_ctx.dbs.main.get(), m_ctx.dbs.norms.get());
    if (!norms) {
        m_ctx.prompts.message(parentWidget(), {norms.error(), QStringLiteral("Error"), Prompts::Icon::Critical, true});
        return false;
    }
    m_norms = std::move(*norms);

    // The leading colon places the term's colon beside its box, as the fixed captions do.
    m_codeCaption->setText(QStringLiteral(":") + m_term);
    setScored(false);
    // Runs after the caption text is set so the fitting sees the final texts.
    fitTexts(this);
    return true;
}

void ScoringWindow::clearSheet()
{
    // Clearing m_code makes saveParticulars return at once until another subject is selected.
    m_sheet = scoring::ScoreSheet{};
    m_code.clear();
    m_storedSex.clear();
    // An empty Subject empties every box and, through selectEntry, leaves no sex entry selected.
    showParticulars(Subject{});
    showScores();
    m_save->setEnabled(false);
}

void ScoringWindow::showParticulars(const Subject& s)
{
    m_codeBox->setText(s.code);
    m_fname->setText(s.firstName);
    m_lname->setText(s.lastName);
    m_age->setText(s.age);
    m_education->setText(s.education);
    m_date->setText(s.date);
    m_group->setText(s.group);
    selectEntry(m_marital, s.maritalStatus);
    selectEntry(m_sex, s.sex);
    // Kept separately because the sex combo cannot show a value outside its list.
    m_storedSex = s.sex;
}

void ScoringWindow::showScores()
{
    using namespace scoring;
    for (int d = 0; d < DomainCount; ++d) {
        for (int i = 0; i < BoxCount; ++i)
            m_boxes[d][i]->setText(m_sheet.box(d, i));
        for (int i = FirstFacetT; i <= DomainTBox; ++i)
            m_status[d][i - FirstFacetT]->setText(m_sheet.statusWord(d, i));
    }
    m_blankCount->setText(m_sheet.blankCount);
    m_stronglyDisagreeCount->setText(m_sheet.stronglyDisagreeCount);
    m_disagreeCount->setText(m_sheet.disagreeCount);
    m_neutralCount->setText(m_sheet.neutralCount);
    m_agreeCount->setText(m_sheet.agreeCount);
    m_stronglyAgreeCount->setText(m_sheet.stronglyAgreeCount);
    QString report = m_sheet.validityReport;
    // A stored report with CR LF line ends is shown with single newlines.
    report.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_report->setPlainText(report);
}

void ScoringWindow::setScored(bool scored)
{
    m_sheet.scored = scored;
    // The hidden box mirrors the flag as "1" or empty text.
    m_scoredFlag->setText(scored ? QStringLiteral("1") : QString());
}

void ScoringWindow::selectSubject()
{
    const QString code = PromptForSubjectCode(m_ctx.prompts, this);
    // An empty code, whether cancelled or left blank, changes nothing on the sheet.
    if (code.isEmpty()) {
        TimedNotice(m_ctx.prompts, this,
                    QStringLiteral("شما بايد ") + m_term + QStringLiteral("  مورد نظر را وارد كنيد "));
        return;
    }

    // The unanswered items are listed in a box that waits for the user, at
    // the run's own step: before the T-scores and before anything is stored.
    const auto showUnanswered = [this](const QString& message) {
        m_ctx.prompts.message(this, {message, Prompts::noticeTitle(), Prompts::Icon::Warning, false});
    };
    // showUnanswered is handed to the run so the warning appears during scoring rather than after
    // it.
    const scoring::RunOutcome run = scoring::scoreSubject(m_ctx.subjects, m_norms, code, showUnanswered);

    // An unknown code clears the previous subject so its data never sits beside the new code.
    if (!run && run.error().status == scoring::RunStatus::NoSubject) {
        // Nothing of the previous subject stays beside an unknown code.
        clearSheet();
        setScored(false);
        TimedNotice(m_ctx.prompts, this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    // A read failure without particulars means no subject was read; a read failure that carries
    // particulars falls through to the partial path below.
    if (!run && run.error().status == scoring::RunStatus::ReadFailed && run.error().particulars.code.isEmpty()) {
        // The database could not be read: no subject is taken.
        clearSheet();
        setScored(false);
        m_ctx.prompts.message(this, {run.error().message, QStringLiteral("Error"), Prompts::Icon::Warning, true});
        return;
    }

    // Every remaining outcome has a subject, so its particulars can be edited and saved.
    m_code = code;
    m_save->setEnabled(true);
    // Success: the whole sheet, including its particulars, replaces the old one and counts as
    // scored.
    if (run) {
        m_sheet = *run;
        showParticulars(m_sheet.particulars);
        showScores();
        setScored(true);
        return;
    }

    // Refused or not stored: the subject's particulars stay for correcting,
    // no scores are shown and the sheet does not count as scored.
    const Subject particulars = run.error().particulars;
    m_sheet = scoring::ScoreSheet{};
    m_sheet.particulars = particulars;
    showParticulars(particulars);
    showScores();
    setScored(false);
    m_ctx.prompts.message(this, {run.error().message, QStringLiteral("Error"), Prompts::Icon::Warning, false});
}

void ScoringWindow::drawCharts()
{
    // An unscored sheet, whether cleared, refused or not stored, never reaches the charts.
    if (!m_sheet.scored) {
        TimedNotice(m_ctx.prompts, this,
                    QStringLiteral("ابتدا روي دكمه انتخاب آزمودني کليک کرده سپس ") + m_term
                        + QStringLiteral(" را وارد کنيد  "),
                    2000);
        return;
    }
    emit chartRequested(m_sheet, m_term);
}

void ScoringWindow::saveParticulars()
{
    // No code is selected after clearSheet or a failed lookup.
    if (m_code.isEmpty())
        return;
    if (!acceptDateBox(m_ctx.prompts, this, m_date, m_sheet.particulars.date))
        return;
    // Starts from the stored particulars, so fields without an editable box, such as the hidden
    // group, keep their stored values.
    Subject s = m_sheet.particulars;
    s.code = m_code;
    s.firstName = m_fname->text();
    s.lastName = m_lname->text();
    s.age = m_age->text();
    s.education = m_education->text();
    s.date = m_date->text();
    s.maritalStatus = m_marital->currentText();
    // A stored sex outside the list stays as it is until one is chosen.
    s.sex = m_sex->currentIndex() >= 0 ? m_sex->currentText() : m_storedSex;
    const Result r = m_ctx.subjects.saveParticulars(s);
    if (!r.has_value()) {
        // The boxes keep the edits for another try.
        m_ctx.prompts.message(this, {QStringLiteral("مشخصات آزمودني ذخيره نشد") + QLatin1Char('\n') + r.error(),
                                     QStringLiteral("Error"), Prompts::Icon::Warning, false});
        return;
    }
    // Updated only after a successful store, so a failed save leaves the sheet as it was read.
    m_sheet.particulars = s;
    m_storedSex = s.sex;
}

void ScoringWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // closed() is emitted only when the close is accepted, so receivers never see a window that
    // stayed open.
    if (event->isAccepted())
        emit closed();
}

} // namespace talvex
