/*
 * Builds the panel that registers a new subject: labelled boxes in two columns, three selectors
 * whose choice is copied into hidden boxes, and save and cancel buttons. open clears the boxes,
 * fills the current time and today's solar date, then asks the register for a code through
 * SuggestNextSubjectCode. save copies the selectors, checks the required boxes and the date in a
 * fixed order, refuses a code already taken, and only then hands a Subject to the register. Saving
 * and cancelling both end in discard and closeRequested. A failed register read is shown and stops
 * the step in hand.
 */
#include "app/gui/RegistrationPanel.h"
#include "base/SolarDate.h"
#include "gui/AppContext.h"
#include "gui/Accessibility.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"

#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTime>

namespace talvex {

namespace {
// The prompts also mark a selector's blank state: copySelector turns a text equal to its prompt
// into an empty string, so a selector left on its prompt fails save's check just as an empty box
// does.
const QString kMaritalPrompt = QStringLiteral("وضعيت تأهل خود را مشخص کنيد");
const QString kSexPrompt = QStringLiteral("جنسيت را انتخاب كنيد");
const QString kGroupPrompt = QStringLiteral("گروه را انتخاب كنيد");

// Every box and label shares the row height of 345 twips, so each label lines up with its box on
// the same row.
QLineEdit* makeBox(QWidget* parent, const char* name, int left, int top, int width)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    placeTwips(box, left, top, width, 345);
    return box;
}

// Only the code label needs an object name; the other labels are made with a null name and are
// never read back.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    placeTwips(label, left, top, width, 345);
    return label;
}

// An editable list that shows its prompt until something is chosen or typed.
QComboBox* makeSelector(QWidget* parent, const char* name, const QStringList& items, const QString& prompt,
                        bool editable, int left, int top, int width)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(editable);
    combo->addItems(items);
    // Index -1 means nothing is chosen yet, so the prompt shows instead of the first item.
    combo->setCurrentIndex(-1);
    // An editable list shows its prompt as edit text the user can type over, and NoInsert keeps
    // typed text out of the item list; a fixed list shows the prompt as placeholder text, seen
    // only while the index is -1.
    if (editable) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setEditText(prompt);
    } else {
        combo->setPlaceholderText(prompt);
    }
    placeTwips(combo, left, top, width, 345);
    return combo;
}
} // namespace

RegistrationPanel::RegistrationPanel(AppContext& ctx, QWidget* parent) : QFrame(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Frame10"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    // open sets this same place again each time the panel is shown.
    placeTwips(this, 755, 780, 6925, 2895);

    // Two columns read from the right: each label stands right of its box.
    const int labelA = 5580, boxA = 3690, labelB = 2520, boxB = 90;
    const int widthA = 1830, widthB = 2370, labelWidthA = 1290, labelWidthB = 1080;
    // Rows are 450 twips apart, leaving 105 between 345-high boxes: 150, then 150+450=600, then
    // 1050, and so on.
    const int rows[] = {150, 600, 1050, 1500, 1950};

    m_codeLabel = makeLabel(this, "SkinLbl", QStringLiteral(":کد"), labelA, rows[0], labelWidthA);
    m_code = makeBox(this, "Text11", boxA, rows[0], widthA);
    makeLabel(this, nullptr, QStringLiteral(" :نام"), labelA, rows[1], labelWidthA);
    m_firstName = makeBox(this, "Text6", boxA, rows[1], widthA);
    makeLabel(this, nullptr, QStringLiteral(":نام خانوادگي"), labelA, rows[2], labelWidthA);
    m_lastName = makeBox(this, "Text4", boxA, rows[2], widthA);
    makeLabel(this, nullptr, QStringLiteral(" :سن"), labelA, rows[3], labelWidthA);
    m_age = makeBox(this, "Text5", boxA, rows[3], widthA);
    // At most three characters; the digits-only filter below limits what they can be.
    m_age->setMaxLength(3);
    makeLabel(this, nullptr, QStringLiteral(":تحصيلات"), labelA, rows[4], labelWidthA);
    m_education = makeBox(this, "Text7", boxA, rows[4], widthA);

    makeLabel(this, nullptr, QStringLiteral(":تاريخ"), labelB, rows[0], labelWidthB);
    m_date = makeBox(this, "Text8", boxB, rows[0], widthB);
    makeLabel(this, nullptr, QStringLiteral(" :ساعت"), labelB, rows[1], labelWidthB);
    m_time = makeBox(this, "Text9", boxB, rows[1], widthB);
    makeLabel(this, nullptr, QStringLiteral(":جنس"), labelB, rows[2], labelWidthB);
    // Sex comes from its list only: the scoring reads nothing but these two.
    m_sexChoice = makeSelector(this, "Combo2", {QStringLiteral("مرد"), QStringLiteral("زن")}, kSexPrompt, false,
                            boxB, rows[2], widthB);
    makeLabel(this, nullptr, QStringLiteral(":تاهل"), labelB, rows[3], labelWidthB);
    m_maritalChoice = makeSelector(this, "Combo1",
                            {QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"),
                             QStringLiteral("بيوه")},
                            kMaritalPrompt, true, boxB, rows[3], widthB);
    makeLabel(this, nullptr, QStringLiteral(" :گروه"), labelB, rows[4], labelWidthB);
    m_groupChoice = makeSelector(this, "Combo3",
                            {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                             QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")},
                            kGroupPrompt, true, boxB, rows[4], widthB);

    // The hidden boxes the selectors are copied into.
    m_sex = makeBox(this, "Text16", 0, 0, 100);
    m_maritalStatus = makeBox(this, "Text15", 0, 0, 100);
    m_group = makeBox(this, "Text17", 0, 0, 100);
    for (QLineEdit* hidden : {m_sex, m_maritalStatus, m_group})
        hidden->hide();

    m_save = new QPushButton(QStringLiteral("ذخيره"), this);
    m_save->setObjectName(QStringLiteral("Command8"));
    placeTwips(m_save, 5010, 2430, 1620, 375);
    m_cancel = new QPushButton(QStringLiteral("انصراف"), this);
    m_cancel->setObjectName(QStringLiteral("Command10"));
    placeTwips(m_cancel, 3210, 2430, 1620, 375);

    DigitsOnlyKeyFilter::install(m_code, ctx.prompts);
    DigitsOnlyKeyFilter::install(m_age, ctx.prompts);
    // The date is stored as the panel writes it itself: digits 0..9 and "/",
    // whichever keyboard changed it and whatever a paste brought around it.
    LatinDigitsValidator::installForDate(m_date);

    // The editable lists follow editTextChanged so typed text is copied as well as a pick; the
    // fixed sex list follows currentIndexChanged. Each copy blanks a text that equals its prompt.
    connect(m_maritalChoice, &QComboBox::editTextChanged, this, [this] { copySelector(m_maritalChoice, m_maritalStatus, kMaritalPrompt); });
    connect(m_sexChoice, &QComboBox::currentIndexChanged, this, [this] { copySelector(m_sexChoice, m_sex, kSexPrompt); });
    connect(m_groupChoice, &QComboBox::editTextChanged, this, [this] { copySelector(m_groupChoice, m_group, kGroupPrompt); });
    connect(m_save, &QPushButton::clicked, this, &RegistrationPanel::save);
    connect(m_cancel, &QPushButton::clicked, this, &RegistrationPanel::cancel);

    makeKeyboardReady(this);
    // The panel starts hidden; open is what shows it.
    hide();
}

void RegistrationPanel::setCodeTerm(const QString& term)
{
    // For a term T the label reads ":T", the colon first as in the panel's other captions.
    m_codeLabel->setText(QStringLiteral(":") + term);
    fitText(m_codeLabel);
}

void RegistrationPanel::clearBoxes()
{
    // The selectors are left alone, so they keep the previous registration's choices while their
    // hidden copies are emptied.
    for (QLineEdit* box : {m_code, m_firstName, m_lastName, m_age, m_education, m_date, m_time, m_sex, m_maritalStatus, m_group})
        box->clear();
}

void RegistrationPanel::open()
{
    // Shown and raised first so the panel lies above the other panels laid over the main window
    // before it is placed and filled.
    show();
    raise();
    placeTwips(this, 755, 780, 6925, 2895);
    clearBoxes();
    // Time in the system locale's short format; the date is today's date passed to SolarDate with
    // 0 as its second argument.
    m_time->setText(QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
    m_date->setText(SolarDate(QDate::currentDate(), 0));
    m_firstName->setFocus();
    // The code comes last, so a read-failure notice appears over a panel already filled and
    // focused.
    SuggestNextSubjectCode();
}

void RegistrationPanel::discard()
{
    clearBoxes();
    hide();
}

void RegistrationPanel::SuggestNextSubjectCode()
{
    // Taken over the whole register, whatever a lookup window has narrowed.
    const Expected<bool> any = m_ctx.lookup.hasSubjects();
    // A failed read leaves the code box empty, as open cleared it.
    if (!any) {
        showReadFailure(m_ctx.prompts, window(), any.error());
        return;
    }
    // An empty register leaves the code box blank; proposeCode is only asked when at least one
    // subject exists.
    if (!*any)
        return;
    const Expected<QString> code = m_ctx.subjects.proposeCode();
    if (!code) {
        showReadFailure(m_ctx.prompts, window(), code.error());
        return;
    }
    m_code->setText(*code);
}

void RegistrationPanel::copySelector(QComboBox* combo, QLineEdit* box, const QString& prompt)
{
    // A fixed list with no item chosen counts as empty; an editable list gives whatever was picked
    // or typed. Example: the marital list still showing its prompt copies "" into Text15, and save
    // then asks for the marital status.
    QString text = combo->isEditable() ? combo->currentText() : (combo->currentIndex() < 0 ? QString() : combo->currentText());
    if (text == prompt)
        text.clear();
    box->setText(text);
}

void RegistrationPanel::copySelectors()
{
    // Needed at the start of save: clearBoxes empties the hidden copies, but a selector that keeps
    // its earlier choice fires no change signal, so without this its copy would stay empty.
    copySelector(m_maritalChoice, m_maritalStatus, kMaritalPrompt);
    copySelector(m_sexChoice, m_sex, kSexPrompt);
    copySelector(m_groupChoice, m_group, kGroupPrompt);
}

void RegistrationPanel::save()
{
    copySelectors();

    // Each check names the box read, its notice, and where focus goes; for the selectors that is
    // the visible list, not its hidden copy.
    struct Check {
        QLineEdit* box;
        QString message;
        QWidget* focus;
    };
    // The first empty box in this order stops the save: code, first name, last name, sex, age,
    // marital status, group, education.
    const Check checks[] = {
        {m_code, QStringLiteral("کد آزمودني را وارد کنيد"), m_code},
        {m_firstName, QStringLiteral("نام آزمودني را وارد کنيد"), m_firstName},
        {m_lastName, QStringLiteral("نام خانوادگي آزمودني را وارد کنيد"), m_lastName},
        {m_sex, QStringLiteral("جنسيت آزمودني را مشخص کنيد"), m_sexChoice},
        {m_age, QStringLiteral("سن آزمودني را وارد کنيد"), m_age},
        {m_maritalStatus, QStringLiteral("وضعيت تاهل آزمودني را مشخص کنيد"), m_maritalChoice},
        {m_group, QStringLiteral("گروه را مشخص کنيد"), m_groupChoice},
        {m_education, QStringLiteral("ميزان تحصيلات آزمودني را وارد کنيد"), m_education},
    };
    // Only an empty text fails; blanks count as content.
    for (const Check& c : checks) {
        // isEmpty, not a trimmed test: a box of spaces passes.
        if (c.box->text().isEmpty()) {
            TimedNotice(m_ctx.prompts, window(), c.message);
            c.focus->setFocus();
            return;
        }
    }

    // A date holds digits and "/" only; anything else is said, not stored.
    if (!acceptDateBox(m_ctx.prompts, window(), m_date))
        return;

    const QString code = m_code->text();
    // A stray row of the code in any of the six tables would attach someone
    // else's answers or scores to the new subject.
    const Expected<bool> taken = m_ctx.subjects.codeTaken(code);
    // A failed read is shown and nothing is written.
    if (!taken) {
        showReadFailure(m_ctx.prompts, window(), taken.error());
        return;
    }
    // A code already taken is reported and the panel stays open with everything typed.
    if (*taken) {
        TimedNotice(m_ctx.prompts, window(), QStringLiteral("فردديگري با اين کد ثبت شده"));
        return;
    }

    // The sex, marital status and group come from the hidden copies filled by copySelectors, not
    // from the lists.
    Subject s;
    s.code = code;
    s.firstName = m_firstName->text();
    s.lastName = m_lastName->text();
    s.age = m_age->text();
    s.education = m_education->text();
    s.sex = m_sex->text();
    s.maritalStatus = m_maritalStatus->text();
    s.group = m_group->text();
    s.date = m_date->text();
    s.time = m_time->text();
    // All six rows or none; on failure the panel stays open with what was typed.
    const Result r = m_ctx.subjects.registerSubject(s);
    // On failure the register's error text follows the notice on a new line, with a warning icon.
    if (!r.has_value()) {
        m_ctx.prompts.message(window(), {QStringLiteral("آزمودني ثبت نشد") + QLatin1Char('\n') + r.error(),
                                         QStringLiteral("Error"), Prompts::Icon::Warning, true});
        return;
    }
    // Only a successful write reaches this point: the notice, then discard clears and hides the
    // panel, then the main window is told to close its panels.
    TimedNotice(m_ctx.prompts, window(), QStringLiteral("ذخيره شد"));
    discard();
    emit closeRequested();
}

// Cancelling checks and writes nothing; what was typed is cleared.
void RegistrationPanel::cancel()
{
    discard();
    emit closeRequested();
}

} // namespace talvex
