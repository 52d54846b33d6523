#include "capture/gui/OnScreenTest.h"
#include "gui/Accessibility.h"
#include "gui/AppContext.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"
#include "base/Keying.h"
#include "base/TextRules.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace talvex {

namespace {
const QString kCaption = QStringLiteral("صفحه اجراي تست");
const QString kStart = QStringLiteral("شروع");
const QString kEnd = QStringLiteral("پايان");
const QString kInstructions = QStringLiteral("در پاسخ دادن به هر سوال بايد احساسات و رفتار عادي و عمومي خود را در نظر بگيريد . لطفا به تمام سوالها پاسخ دهيد و وقت خود را روي سوال خاصي تلف نکنيد. در اين پرسشنامه پاسخ صحيح و غلط وجود ندارد بلکه پاسخ شما به هر سوال بايد نماينده اولين عکس العمل شما در برابر سوال باشد");
// Responses 0..4: strongly disagree .. strongly agree.
const std::array<QString, 5> kScaleCaptions{QStringLiteral("كاملاً مخالف"), QStringLiteral("مخالف"),
                                            QStringLiteral("نظري ندارم"), QStringLiteral("موافق"),
                                            QStringLiteral("كاملاً موافق")};

constexpr int kItemTextPointSize = 15;
constexpr int kItemTextMinPointSize = 10;

QLabel* particularsLabel(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    return l;
}

QLineEdit* particularsBox(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMinimumWidth(twips(600));
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // A button with the focus answers Enter itself, the way the other
    // windows' buttons do; elsewhere Enter goes to "بعدي".
    b->setAutoDefault(true);
    return b;
}

// The item number a text of the item box stands for, or 0 for none.
int wholeItemNumber(double n)
{
    return n >= 1 && n <= keying::ItemCount ? int(std::floor(n)) : 0;
}
} // namespace

OnScreenTest::OnScreenTest(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmTest"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    buildWindow();
    nameAfterCaption(m_codeBox, m_termLabel); // its text, the term, comes at load
    m_itemBox->setAccessibleName(QStringLiteral("شماره سوال"));
    m_answerBox->setAccessibleName(QStringLiteral("پاسخ"));
    makeKeyboardReady(this);
    load();
}

void OnScreenTest::buildWindow()
{
    setFixedSize(twips(9915), twips(7860));

    // The item text, in a large reading face; it wraps within its box.
    m_itemText = new QLabel(this);
    m_itemText->setObjectName(QStringLiteral("SkinLbl5"));
    m_itemText->setWordWrap(true);
    m_itemText->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_itemText->setTextFormat(Qt::PlainText);
    QFont itemFont(QStringLiteral("B Nazanin"), kItemTextPointSize);
    itemFont.setBold(true);
    m_itemText->setFont(itemFont);
    m_itemText->setMargin(twips(60));
    placeTwips(m_itemText, 225, 1560, 9465, 2430);

    // Receives the item text from the item-text table; its text is copied to
    // the item-text label above.
    m_itemTextSource = new QLabel(QStringLiteral("سوال"), this);
    m_itemTextSource->setObjectName(QStringLiteral("Label1"));
    m_itemTextSource->hide();

    m_title = new QLabel(QStringLiteral("Talvex"), this);
    m_title->setObjectName(QStringLiteral("SkinLabel3"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont(QStringLiteral("Arial"), 36);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_instructions = new QLabel(kInstructions, this);
    m_instructions->setObjectName(QStringLiteral("SkinLabel4"));
    m_instructions->setWordWrap(true);
    m_instructions->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    m_instructions->setTextFormat(Qt::PlainText);
    m_instructions->setFont(QFont(QStringLiteral("B Nazanin"), 14));
    m_instructions->setMargin(twips(60));

    m_start = button(this, "Command1", kStart);
    placeTwips(m_start, 3960, 4560, 1995, 555);

    buildParticulars();

    // Item number box.
    m_itemBox = new QLineEdit(QStringLiteral("1"), this);
    m_itemBox->setObjectName(QStringLiteral("Text6"));
    m_itemBox->setAlignment(Qt::AlignCenter);
    m_itemBox->setFont(QFont(QStringLiteral("Tahoma"), 11));
    placeTwips(m_itemBox, 7470, 4350, 1000, 420);
    DigitsOnlyKeyFilter::install(m_itemBox, m_ctx.prompts);

    // The five agreement options, strongly agree at the top.
    m_scaleFrame = new QGroupBox(this);
    m_scaleFrame->setObjectName(QStringLiteral("Frame2"));
    m_scaleFrame->setAlignment(Qt::AlignHCenter);
    placeTwips(m_scaleFrame, 2835, 4080, 4245, 2700);
    m_scaleGroup = new QButtonGroup(this);
    auto* scaleLayout = new QVBoxLayout(m_scaleFrame);
    scaleLayout->setContentsMargins(twips(450), twips(240), twips(300), twips(120));
    const QFont optionFont(QStringLiteral("Tahoma"), 11);
    for (int r = 0; r < 5; ++r) {
        auto* o = new QRadioButton(kScaleCaptions[r], m_scaleFrame);
        o->setObjectName(QStringLiteral("Option%1").arg(r + 1));
        o->setFont(optionFont);
        m_scale[r] = o;
        m_scaleGroup->addButton(o, r);
        connect(o, &QRadioButton::clicked, this, [this, r] { SaveCurrentAnswer(r); });
    }
    for (int r = 4; r >= 0; --r)
        scaleLayout->addWidget(m_scale[r]);

    // Yes and no of items 242 and 243.
    m_yesNoFrame = new QGroupBox(this);
    m_yesNoFrame->setObjectName(QStringLiteral("Frame3"));
    placeTwips(m_yesNoFrame, 2835, 4080, 4245, 1500);
    m_yesNoGroup = new QButtonGroup(this);
    auto* yesNoLayout = new QVBoxLayout(m_yesNoFrame);
    yesNoLayout->setContentsMargins(twips(450), twips(240), twips(300), twips(120));
    m_yes = new QRadioButton(QStringLiteral("بلي"), m_yesNoFrame);
    m_yes->setObjectName(QStringLiteral("Option6"));
    m_no = new QRadioButton(QStringLiteral("خير"), m_yesNoFrame);
    m_no->setObjectName(QStringLiteral("Option7"));
    for (QRadioButton* o : {m_yes, m_no}) {
        o->setFont(optionFont);
        yesNoLayout->addWidget(o);
    }
    m_yesNoGroup->addButton(m_yes, 1);
    m_yesNoGroup->addButton(m_no, 2);
    connect(m_yes, &QRadioButton::clicked, this, [this] { saveYesNo(true); });
    connect(m_no, &QRadioButton::clicked, this, [this] { saveYesNo(false); });
    m_yesNoFrame->hide();

    // The answer box: the stored code of the item shown.
    m_answerBox = new QLineEdit(this);
    m_answerBox->setObjectName(QStringLiteral("Text12"));
    m_answerBox->setReadOnly(true);

    // Positions are on screen, read from the right: "قبلي" where reading
    // starts, "بعدي" to its left, the exit at the far left.
    m_back = button(this, "cmdback", QStringLiteral("قبلي"));
    placeTwips(m_back, 5130, 7050, 1950, 555);
    m_next = button(this, "cmdnext", QStringLiteral("بعدي"));
    placeTwips(m_next, 2835, 7050, 1950, 555);
    m_next->setDefault(true);
    m_exit = button(this, "CmdExit", QStringLiteral("ذخيره و خروج"));
    placeTwips(m_exit, 225, 7050, 2130, 555);
    m_exit->hide();

    // The instructions lie over the (empty) item-text label until the start.
    m_instructions->raise();

    connect(m_start, &QPushButton::clicked, this, &OnScreenTest::start);
    connect(m_itemBox, &QLineEdit::textChanged, this, &OnScreenTest::itemBoxChanged);
    connect(m_next, &QPushButton::clicked, this, [this] { stepItem(+1); });
    connect(m_back, &QPushButton::clicked, this, [this] { stepItem(-1); });
    connect(m_exit, &QPushButton::clicked, this, &OnScreenTest::saveAndExit);

    m_itemBox->hide();
    m_particulars->hide();
    m_scaleFrame->hide();
}

void OnScreenTest::buildParticulars()
{
    m_particulars = new QGroupBox(this);
    m_particulars->setObjectName(QStringLiteral("Frame1"));
    placeTwips(m_particulars, 120, 60, 9675, 1440);
    auto* grid = new QGridLayout(m_particulars);
    grid->setContentsMargins(twips(120), twips(150), twips(120), twips(90));
    grid->setHorizontalSpacing(twips(60));
    grid->setVerticalSpacing(twips(120));

    m_termLabel = particularsLabel(m_particulars, QString());
    m_termLabel->setObjectName(QStringLiteral("SkinLbl"));
    m_codeBox = particularsBox(m_particulars, "Text11");
    // The code ties the subject's rows together: it is shown, never edited here.
    m_codeBox->setReadOnly(true);
    m_fname = particularsBox(m_particulars, "Text3");
    m_lname = particularsBox(m_particulars, "Text4");
    m_group = new QComboBox(m_particulars);
    m_group->setObjectName(QStringLiteral("Combo3"));
    m_group->setEditable(true);
    m_group->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                       QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    // Sex is picked from its two entries only, as at registration.
    m_sex = new QComboBox(m_particulars);
    m_sex->setObjectName(QStringLiteral("Combo2"));
    m_sex->addItems({QStringLiteral("مرد"), QStringLiteral("زن")});
    m_age = particularsBox(m_particulars, "Text5");
    m_age->setMaxLength(3);
    DigitsOnlyKeyFilter::install(m_age, m_ctx.prompts);
    m_marital = new QComboBox(m_particulars);
    m_marital->setObjectName(QStringLiteral("Combo1"));
    m_marital->setEditable(true);
    m_marital->addItems({QStringLiteral("مجرد"), QStringLiteral("متأهل"), QStringLiteral("مطلقه"),
                         QStringLiteral("بيوه")});
    m_education = particularsBox(m_particulars, "Text7");
    m_date = particularsBox(m_particulars, "Text8");
    // Digits 0..9 and "/" only, as registration stores the date.
    LatinDigitsValidator::installForDate(m_date);
    m_time = particularsBox(m_particulars, "Text9");

    // Room for a whole date and time.
    for (QLineEdit* e : {m_date, m_time})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + twips(180));
    for (QComboBox* c : {m_group, m_sex, m_marital}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(3);
    }

    // Two rows read from the right: code, names, group and sex; then age,
    // marital status, education, date and time.
    const std::array<std::pair<QLabel*, QWidget*>, 5> first{{
        {m_termLabel, m_codeBox},
        {particularsLabel(m_particulars, QStringLiteral(":نام")), m_fname},
        {particularsLabel(m_particulars, QStringLiteral(":نام خانوادگي")), m_lname},
        {particularsLabel(m_particulars, QStringLiteral(":گروه")), m_group},
        {particularsLabel(m_particulars, QStringLiteral(" :جنس")), m_sex},
    }};
    const std::array<std::pair<QLabel*, QWidget*>, 5> second{{
        {particularsLabel(m_particulars, QStringLiteral(":سن")), m_age},
        {particularsLabel(m_particulars, QStringLiteral(":وضعيت تاهل")), m_marital},
        {particularsLabel(m_particulars, QStringLiteral(":ميزان تحصيلات")), m_education},
        {particularsLabel(m_particulars, QStringLiteral(":تاريخ")), m_date},
        {particularsLabel(m_particulars, QStringLiteral(":ساعت")), m_time},
    }};
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(first[i].first, 0, 2 * i);
        grid->addWidget(first[i].second, 0, 2 * i + 1);
        grid->addWidget(second[i].first, 1, 2 * i);
        grid->addWidget(second[i].second, 1, 2 * i + 1);
        grid->setColumnStretch(2 * i + 1, 1);
    }
}

void OnScreenTest::load()
{
    move(twips(2085), twips(745));
    ApplySavedSkin(this, m_ctx.folder);
    m_instructions->show();
    placeTwips(m_instructions, 225, 2070, 9465, 2250);
    m_title->show();
    placeTwips(m_title, 1890, 45, 6510, 2040);
    m_next->hide();
    m_back->hide();
    m_answerBox->hide();
    setSubjectCodeTerm(m_ctx.settings.load().value_or(ClinicSettings{}).subjectCodeTerm);
    fitTexts(this);
}

void OnScreenTest::setSubjectCodeTerm(const QString& term)
{
    m_termLabel->setText(term);
    fitText(m_termLabel);
}

Expected<bool> OnScreenTest::selectSubject(const QString& code)
{
    // The subject is found by its first answer row. A row set that lacks a
    // later answer row still opens; answers to that row's items are refused
    // with a message when they are chosen.
    const Expected<bool> exists = m_ctx.lookup.firstAnswerRowExists(code);
    if (!exists || !*exists)
        return exists;
    const Expected<Answers> answers = m_ctx.subjects.loadAnswers(code);
    if (!answers)
        return failure(answers.error());
    const Expected<std::optional<Subject>> s = m_ctx.subjects.findSubject(code);
    if (!s)
        return failure(s.error());
    m_code = code;
    m_answers = *answers;
    m_hasParticulars = s->has_value();
    m_subject = s->value_or(Subject{});
    showParticulars(m_subject);
    m_particulars->setEnabled(m_hasParticulars);
    m_item = 0;
    m_particularsSaved = false;
    return true;
}

void OnScreenTest::prepareForSubject()
{
    m_instructions->show();
    m_start->show();
    m_back->hide();
    m_title->hide();
    m_next->hide();
    m_particulars->show();
    m_itemText->show();
    m_itemBox->setText(QStringLiteral("0"));
}

void OnScreenTest::showParticulars(const Subject& s)
{
    m_codeBox->setText(s.code);
    m_fname->setText(s.firstName);
    m_lname->setText(s.lastName);
    m_group->setCurrentText(s.group);
    m_sex->setCurrentIndex(m_sex->findText(s.sex));
    m_age->setText(s.age);
    m_marital->setCurrentText(s.maritalStatus);
    m_education->setText(s.education);
    m_date->setText(s.date);
    m_time->setText(s.time);
}

Subject OnScreenTest::particularsFromBoxes() const
{
    Subject s = m_subject;
    s.firstName = m_fname->text();
    s.lastName = m_lname->text();
    s.group = m_group->currentText();
    // A stored sex outside the list stays as it is until one is picked.
    if (m_sex->currentIndex() >= 0)
        s.sex = m_sex->currentText();
    s.age = m_age->text();
    s.maritalStatus = m_marital->currentText();
    s.education = m_education->text();
    s.date = m_date->text();
    s.time = m_time->text();
    return s;
}

void OnScreenTest::start()
{
    m_title->hide();
    m_instructions->hide();
    m_particulars->show();
    m_scaleFrame->show();
    m_itemText->show();
    m_itemBox->show();
    m_next->show();
    m_itemBox->setText(QStringLiteral("0"));
    m_back->show();
    m_fname->setFocus();
    m_start->hide();
    m_exit->show();
    m_itemBox->setText(QStringLiteral("1"));
}

void OnScreenTest::itemBoxChanged(const QString& text)
{
    // A correction below changes the box again, which runs this anew for the
    // corrected text; the outer run then has nothing left to do.
    if (text.isEmpty()) {
        m_itemText->clear();
        m_itemBox->setText(QStringLiteral("1"));
        return;
    }
    const double n = textToNumber(text);
    if (n > keying::ItemCount) {
        TimedNotice(m_ctx.prompts, this, kEnd);
        m_itemBox->setText(QString::number(keying::ItemCount));
        return;
    }
    if (n < 0) {
        TimedNotice(m_ctx.prompts, this, kStart);
        m_itemBox->setText(QStringLiteral("1"));
        return;
    }
    const int item = wholeItemNumber(n);
    if (item == 0) {
        // No current item: the screen keeps the last item, but nothing can
        // be answered under a number the box does not show.
        m_item = 0;
        m_scaleFrame->setEnabled(false);
        m_yesNoFrame->setEnabled(false);
        return;
    }
    // Only the plain decimal form names an item ("07" and "7abc" become "7"),
    // so no answer ever lands under another item than the one shown.
    const QString plain = QString::number(item);
    if (text != plain) {
        m_itemBox->setText(plain);
        return;
    }
    showItem(item);
}

void OnScreenTest::showItem(int item)
{
    m_item = item;
    m_answerBox->setText(m_answers[item]);
    m_scaleFrame->setEnabled(true);
    m_yesNoFrame->setEnabled(true);
    if (item <= 241) {
        m_scaleFrame->show();
        m_yesNoFrame->hide();
        ShowCurrentAnswer();
    } else {
        m_yesNoFrame->show();
        m_scaleFrame->hide();
        ShowYesNoAnswer();
    }
    m_scaleFrame->setTitle(QString::number(item));
    // The title takes room from the options below it.
    fitTexts(m_scaleFrame);
    // A text that cannot be read shows as empty: the item can still be
    // answered by its number, and the failure is told once per item.
    const Expected<std::optional<QString>> text = m_ctx.subjects.itemText(item);
    if (!text)
        showReadFailure(m_ctx.prompts, this, text.error());
    m_itemTextSource->setText(text ? text->value_or(QString()) : QString());
    m_itemText->setText(m_itemTextSource->text());
    fitItemText();
}

void OnScreenTest::fitItemText()
{
    // A long item is set a little smaller rather than cut off at the bottom.
    QFont f = m_itemText->font();
    for (int size = kItemTextPointSize; size >= kItemTextMinPointSize; --size) {
        f.setPointSize(size);
        m_itemText->setFont(f);
        if (m_itemText->heightForWidth(m_itemText->width()) <= m_itemText->height())
            break;
    }
}

void OnScreenTest::stepItem(int delta)
{
    const double n = textToNumber(m_itemBox->text());
    // Stepping back from the first item keeps it, with the notice of the
    // start, instead of leaving an item on screen that no click can answer.
    if (delta < 0 && n <= 1) {
        TimedNotice(m_ctx.prompts, this, kStart);
        m_itemBox->setText(QStringLiteral("1"));
        if (m_item != 1)
            showItem(1);
        return;
    }
    m_itemBox->setText(numberText(n + delta));
}

void OnScreenTest::ShowCurrentAnswer()
{
    // readBack undoes the keying, reverse-keyed items included.
    checkResponse(keying::readBack(m_item, m_answerBox->text()).value_or(-1));
}

void OnScreenTest::ShowYesNoAnswer()
{
    const QString code = m_answerBox->text();
    checkYesNo(code == keying::yesNoCode(true) ? 1 : code == keying::yesNoCode(false) ? 2 : 0);
}

void OnScreenTest::checkResponse(int response)
{
    // An exclusive group keeps one option checked; unchecking all needs it off.
    m_scaleGroup->setExclusive(false);
    for (int r = 0; r < 5; ++r)
        m_scale[r]->setChecked(r == response);
    m_scaleGroup->setExclusive(true);
}

void OnScreenTest::checkYesNo(int choice)
{
    m_yesNoGroup->setExclusive(false);
    m_yes->setChecked(choice == 1);
    m_no->setChecked(choice == 2);
    m_yesNoGroup->setExclusive(true);
}

void OnScreenTest::SaveCurrentAnswer(int response)
{
    const int item = m_item;
    if (item < 1 || item > 241 || m_code.isEmpty()) {
        ShowCurrentAnswer();
        return;
    }
    storeAnswer(item, keying::keyResponse(item, response));
}

void OnScreenTest::saveYesNo(bool yes)
{
    const int item = m_item;
    if ((item != 242 && item != 243) || m_code.isEmpty()) {
        ShowYesNoAnswer();
        return;
    }
    storeAnswer(item, keying::yesNoCode(yes));
}

void OnScreenTest::storeAnswer(int item, const QString& code)
{
    const Result r = m_ctx.subjects.saveAnswer(m_code, item, code);
    if (!r.has_value()) {
        // What is checked must be what is stored.
        if (item <= 241)
            ShowCurrentAnswer();
        else
            ShowYesNoAnswer();
        m_ctx.prompts.message(this, {QStringLiteral("پاسخ ذخيره نشد") + QLatin1Char('\n') + r.error(),
                                     QStringLiteral("Error"), Prompts::Icon::Warning, true});
        return;
    }
    m_answers[item] = code;
    m_answerBox->setText(code);
}

bool OnScreenTest::saveParticularsOnce()
{
    if (m_particularsSaved || m_code.isEmpty() || !m_hasParticulars)
        return true;
    if (!acceptDateBox(m_ctx.prompts, this, m_date, m_subject.date))
        return false;
    m_particularsSaved = true;
    const Subject s = particularsFromBoxes();
    if (s == m_subject)
        return true;
    const Result r = m_ctx.subjects.saveParticulars(s);
    if (!r.has_value()) {
        m_ctx.prompts.message(this, {QStringLiteral("مشخصات آزمودني ذخيره نشد") + QLatin1Char('\n') + r.error(),
                                     QStringLiteral("Error"), Prompts::Icon::Warning, true});
        return true;
    }
    m_subject = s;
    return true;
}

void OnScreenTest::saveAndExit()
{
    // The answers are stored already; what is left are the particulars.
    if (saveParticularsOnce())
        close();
}

void OnScreenTest::closeEvent(QCloseEvent* event)
{
    // The close box saves the particulars just as "ذخيره و خروج" does, and
    // like it stays for a date to be corrected.
    if (!saveParticularsOnce()) {
        event->ignore();
        return;
    }
    event->accept();
    handBack();
}

void OnScreenTest::handBack()
{
    if (m_handedBack)
        return;
    m_handedBack = true;
    if (returnToMainWindow)
        returnToMainWindow();
    emit closed();
}

void OnScreenTest::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_next->isVisible() && m_next->isEnabled()) {
            m_next->click();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (m_exit->isVisible() && m_exit->isEnabled()) {
            m_exit->click();
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace talvex
