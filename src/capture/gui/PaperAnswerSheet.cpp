#include "capture/gui/PaperAnswerSheet.h"
#include "gui/Accessibility.h"
#include "gui/AppContext.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "base/TextRules.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "gui/WindowTitle.h"
#include "gui/Prompts.h"
#include "base/Keying.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <tuple>

namespace talvex {

namespace {

// The text colour on the sheet's two fixed page colours.
constexpr char kInkOnPage[] = "#1a1a2e";

const QString kNotSaved = QStringLiteral("تغييرات ذخيره نشد");

const QString kPickSubjectFirst = QStringLiteral("ابتدا کدآزمودني مورد نظر را وارد نموده سپس روي انتخاب آزمودني کليک كنيد");

// Item 241's list runs from strongly agree to strongly disagree: entry e is
// the response 4 - e.
constexpr int kItem241Entries = 5;

QString item241CodeOf(int entry) { return keying::keyResponse(241, 4 - entry); }

int item241EntryOf(const QString& code)
{
    const std::optional<int> response = keying::readBack(241, code);
    return response ? 4 - *response : -1;
}

QString questionName(int item) { return QStringLiteral("پرسش %1").arg(item); }

// Unchecks a radio button of an exclusive pair.
void clearOption(QRadioButton* b)
{
    b->setAutoExclusive(false);
    b->setChecked(false);
    b->setAutoExclusive(true);
}

} // namespace

QString PaperAnswerSheet::storedCodeFor(int item, const QString& typedDigit)
{
    if (typedDigit.size() != 1 || typedDigit[0] < u'1' || typedDigit[0] > u'5')
        return {};
    const int typed = typedDigit[0].unicode() - u'0';
    return keying::keyResponse(item, 5 - typed);
}

QString PaperAnswerSheet::typedDigitFor(int item, const QString& storedCode)
{
    const std::optional<int> response = keying::readBack(item, storedCode);
    return response ? QString::number(5 - *response) : QString();
}

PaperAnswerSheet::PaperAnswerSheet(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("Frmpas2"));
    setModal(true);
    buildWindow();
    ApplySavedSkin(this, m_ctx.folder);
    fitTexts(this);
    m_codeBox->setFocus();
}

void PaperAnswerSheet::buildWindow()
{
    setEmptyTitle(this);
    setFixedSize(twips(11715), twips(10065));
    move(twips(2085), twips(25));

    auto* strip = new QFrame(this);
    strip->setObjectName(QStringLiteral("Frame3"));
    strip->setFrameShape(QFrame::Box);
    placeTwips(strip, 60, -135, 11490, 930);
    auto* instruction = new QLabel(QStringLiteral("جهت گزينه کاملاً موافق عدد1 ، گزينه موافق عدد 2 ، گزينه نظري ندارم عدد 3 ، گزينه مخالف عدد 4 ، و گزينه کاملاً مخالف عدد 5 و گزينه هاي بدون پاسخ عدد 0 را وارد نماييد"), strip);
    instruction->setObjectName(QStringLiteral("SkinLabel1"));
    QFont nazanin(QStringLiteral("B Nazanin"), 12);
    nazanin.setBold(true);
    instruction->setFont(nazanin);
    // The pages cover the strip's lower part: the text keeps to its top.
    instruction->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    placeTwips(instruction, 90, 165, 11280, 795);

    // The pages keep their own colours under every skin, and so set the
    // colour of what is written on them: the skin's text colour may be a
    // light one for a dark window.
    const QString onPage = QStringLiteral(" QLabel, QGroupBox, QRadioButton { background-color: transparent; color: %1; }")
                               .arg(QLatin1String(kInkOnPage));
    m_page1 = new QFrame(this);
    m_page1->setObjectName(QStringLiteral("Frame1"));
    m_page1->setStyleSheet(QStringLiteral("QFrame#Frame1 { background-color: rgb(192, 192, 255); }") + onPage);
    m_page2 = new QFrame(this);
    m_page2->setObjectName(QStringLiteral("Frame2"));
    m_page2->setStyleSheet(QStringLiteral("QFrame#Frame2 { background-color: rgb(255, 224, 192); }") + onPage);
    for (QFrame* page : {m_page2, m_page1}) {
        page->setFrameShape(QFrame::Box);
        placeTwips(page, 675, 525, 10680, 8250);
        page->hide();
        // Nothing can be typed before a subject has been selected.
        page->setEnabled(false);
    }

    // Bottom bar: the code box comes first in the tab order, so it has the
    // focus when the window opens.
    m_nameBox = new QLineEdit(this);
    m_nameBox->setObjectName(QStringLiteral("Text10"));
    m_nameBox->setReadOnly(true);
    placeTwips(m_nameBox, 990, 8865, 2235, 465);
    m_codeBox = new QLineEdit(this);
    m_codeBox->setObjectName(QStringLiteral("Text4"));
    m_codeBox->setAlignment(Qt::AlignCenter);
    // Any text is a code to look for; its digits are kept as 0..9.
    LatinDigitsValidator::install(m_codeBox);
    placeTwips(m_codeBox, 3315, 8865, 855, 465);

    auto button = [this](const char* name, const QString& text, int left) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        placeTwips(b, left, 8910, 1215, 555);
        return b;
    };
    m_selectButton = button("Command3", QStringLiteral("انتخاب آزمودني"), 4260);
    m_backButton = button("Cmdback", QStringLiteral("<<<< قبلي"), 5715);
    m_nextButton = button("Cmdnext", QStringLiteral("بعدي >>>>"), 7245);
    m_saveButton = button("Command1", QStringLiteral("ذخيره"), 8775);
    m_exitButton = button("Command2", QStringLiteral("خروج"), 10095);

    // Under the buttons: why the last automatic save failed. A box would take
    // the keyboard in the middle of typing and swallow the digits typed while
    // it is up, so the window says it here and goes on taking digits. Its own
    // colours, legible on every skin, set it apart from the window's texts.
    m_saveStatus = new QLabel(this);
    m_saveStatus->setObjectName(QStringLiteral("SaveStatus"));
    m_saveStatus->setStyleSheet(QStringLiteral(
        "QLabel#SaveStatus { background-color: #fff3d1; color: #3d2800; border: 1px solid #b07800; padding: 0 4px; }"));
    m_saveStatus->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_saveStatus->setWordWrap(true);
    placeTwips(m_saveStatus, 60, 9510, 11595, 525);
    m_saveStatus->hide();

    EnterRunsButton::install(m_codeBox, m_selectButton);
    connect(m_selectButton, &QPushButton::clicked, this, &PaperAnswerSheet::selectSubject);
    connect(m_backButton, &QPushButton::clicked, this, [this] { stepPage(-1); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { stepPage(+1); });
    connect(m_saveButton, &QPushButton::clicked, this, &PaperAnswerSheet::save);
    connect(m_exitButton, &QPushButton::clicked, this, &PaperAnswerSheet::reject);

    // The answer boxes: items 1..140 on the first page, 20 to a column; the
    // rest on the second page.
    for (int item = 1; item <= 140; ++item) {
        const int column = (item - 1) / 20, row = (item - 1) % 20;
        placeAnswerBox(item, m_page1, 720 + 1440 * column, 495 + 360 * row, 405, 420);
    }
    struct Column {
        int first, last, left, top;
    };
    for (const Column c : {Column{141, 160, 630, 495}, Column{161, 180, 2115, 495}, Column{181, 200, 3600, 495},
                           Column{201, 210, 5130, 495}, Column{211, 220, 5175, 4365},
                           Column{221, 230, 6615, 495}, Column{231, 240, 8100, 540}})
        for (int item = c.first; item <= c.last; ++item)
            placeAnswerBox(item, m_page2, c.left, c.top + 360 * (item - c.first), 495, 465);

    // The validity items 241..243.
    // The control below each question covers the lower part of its label:
    // the text keeps to the label's top.
    auto label = [this](const char* name, const QString& text, int left, int top, int width, int height) {
        auto* l = new QLabel(text, m_page2);
        l->setObjectName(QLatin1String(name));
        // The text starts at the control's left edge, like the list below it.
        l->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
        placeTwips(l, left, top, width, height);
    };
    // The honesty question does not go into its label's width even at the
    // smallest font; the page is free to its edge at this row, so the label
    // runs on to it.
    label("SkinLabel2", QStringLiteral("من سعي كرده ام كه به تمام عبارات با صداقت و درستي جواب بدهم"), 6345, 4365,
          10680 - 60 - 6345, 465);
    m_item241 = new QComboBox(m_page2);
    m_item241->setObjectName(QStringLiteral("Combo2"));
    // The third entry's caption is given its intended spelling; the list maps
    // by position, so the stored codes are unaffected.
    m_item241->addItems({QStringLiteral("کاملاً موافق"), QStringLiteral("موافق"), QStringLiteral("نظري ندارم"),
                         QStringLiteral("مخالف"), QStringLiteral("کاملاً مخالف")});
    m_item241->setCurrentIndex(-1);
    placeTwips(m_item241, 6345, 4680, 1935, 405);
    connect(m_item241, &QComboBox::activated, this, &PaperAnswerSheet::chooseItem241);

    auto pair = [this](const char* frameName, int left, int top, const char* noName, int noLeft,
                       const char* yesName, int yesLeft, int item) {
        auto* frame = new QGroupBox(m_page2);
        frame->setObjectName(QLatin1String(frameName));
        placeTwips(frame, left, top, 1635, 420);
        auto* no = new QRadioButton(QStringLiteral("خير"), frame);
        no->setObjectName(QLatin1String(noName));
        placeTwips(no, noLeft, 75, 750, 300);
        auto* yes = new QRadioButton(QStringLiteral("بلي"), frame);
        yes->setObjectName(QLatin1String(yesName));
        placeTwips(yes, yesLeft, 75, 690, 300);
        connect(yes, &QRadioButton::clicked, this, [this, item] { answerYesNo(item, true); });
        connect(no, &QRadioButton::clicked, this, [this, item] { answerYesNo(item, false); });
        return std::pair{yes, no};
    };
    label("SkinLabel3", QStringLiteral("آيا به تمام عبارات پاسخ داده ايد"), 6345, 5175, 3210, 375);
    std::tie(m_yes242, m_no242) = pair("Frame4", 6930, 5535, "Option2", 45, "Option1", 855, 242);
    label("SkinLabel4", QStringLiteral("آيا پاسخ خود را در محل صحيح ثبت كرده ايد"), 6390, 6030, 3210, 375);
    std::tie(m_yes243, m_no243) = pair("Frame5", 6930, 6435, "Option3", 45, "Option4", 900, 243);

    QWidget* previous = m_codeBox;
    for (QWidget* w : std::initializer_list<QWidget*>{m_selectButton, m_backButton, m_nextButton, m_exitButton,
                                                       m_saveButton}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (int item = 1; item <= 240; ++item) {
        setTabOrder(previous, m_typed[item]);
        previous = m_typed[item];
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_item241, m_no242, m_yes242, m_no243, m_yes243}) {
        setTabOrder(previous, w);
        previous = w;
    }
    // The subject's name, read only, closes the round.
    setTabOrder(previous, m_nameBox);

    // The answer boxes are named by their question, as the numbers beside
    // them show it; the yes and no of a question carry its number too. The
    // list of item 241 takes the question above it as its caption.
    for (int item = 1; item <= 240; ++item)
        m_typed[item]->setAccessibleName(questionName(item));
    for (auto [item, yes, no] : {std::tuple{242, m_yes242, m_no242}, std::tuple{243, m_yes243, m_no243}}) {
        yes->setAccessibleName(questionName(item) + u' ' + yes->text());
        no->setAccessibleName(questionName(item) + u' ' + no->text());
    }
    m_nameBox->setAccessibleName(QStringLiteral("نام آزمودني"));
    m_codeBox->setAccessibleName(subjectCodeTerm());
    makeKeyboardReady(this, false);
}

void PaperAnswerSheet::placeAnswerBox(int item, QWidget* page, int left, int top, int labelOffset, int labelWidth)
{
    auto* number = new QLabel(QString::number(item), page);
    number->setObjectName(QStringLiteral("SkinLbl1_%1").arg(item));
    number->setAlignment(Qt::AlignCenter);
    placeTwips(number, left - labelOffset, top, labelWidth, 330);

    auto* box = new QLineEdit(page);
    box->setObjectName(QStringLiteral("Txt1_%1").arg(item));
    QFont f(QStringLiteral("MS Sans Serif"), 12);
    f.setBold(true);
    box->setFont(f);
    box->setAlignment(Qt::AlignCenter);
    box->setTextMargins(0, 0, 0, 0);
    // One digit 0..5 or nothing, typed on any keyboard (a Persian layout's
    // digits are kept as 0..5). Without a length limit, the validator refuses
    // a pasted "35" as a whole instead of keeping its first digit.
    LatinDigitsValidator::install(box, QStringLiteral("[0-5]?"));
    box->installEventFilter(this);
    placeTwips(box, left, top, 465, 375);
    // Only edits by the operator (typing, Backspace, pasting) are converted;
    // the stored answers shown when a subject is selected are not.
    connect(box, &QLineEdit::textEdited, this, [this, item](const QString& text) { typedBoxEdited(item, text); });
    m_typed[item] = box;
}

bool PaperAnswerSheet::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (!box || event->type() != QEvent::KeyPress || !box->isEnabled())
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // Editing shortcuts go through; a paste is checked by the box's validator.
    if (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) ||
        key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Undo) ||
        key->matches(QKeySequence::Redo))
        return false;
    const int k = key->key();
    if (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_Escape || k == Qt::Key_Backspace ||
        k == Qt::Key_Delete)
        return false;
    const QString text = key->text();
    const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (!enter && text.isEmpty())
        return false; // arrows, Home, End and the like type nothing
    if (!enter && typesDigit(text, u'0', u'5'))
        return false;
    QApplication::beep();
    return true;
}

void PaperAnswerSheet::setSubjectCodeTerm(const QString& term)
{
    m_term = term;
    m_codeBox->setAccessibleName(term);
}

QString PaperAnswerSheet::subjectCodeTerm() const
{
    return m_term ? *m_term : m_ctx.settings.load().value_or(ClinicSettings{}).subjectCodeTerm;
}

bool PaperAnswerSheet::requireSelection()
{
    // An empty code box refuses like no selection at all.
    if (!m_selected.isEmpty() && !m_codeBox->text().isEmpty())
        return true;
    TimedNotice(m_ctx.prompts, this, kPickSubjectFirst);
    return false;
}

Result PaperAnswerSheet::writePending()
{
    if (m_selected.isEmpty() || m_pending.empty())
        return Result::success();
    Result r = m_ctx.subjects.saveAnswers(m_selected, m_pending);
    if (r.has_value())
        m_pending.clear();
    return r;
}

void PaperAnswerSheet::showWriteFailure(const Result& r)
{
    m_ctx.prompts.message(this, {kNotSaved + QLatin1Char('\n') + r.error(), QStringLiteral("Error"),
                                 Prompts::Icon::Critical, true});
}

QString PaperAnswerSheet::saveStatus() const
{
    return m_saveStatus->isHidden() ? QString() : m_saveStatus->text();
}

void PaperAnswerSheet::showSaveStatus(const Result& r)
{
    if (r.has_value()) {
        m_saveStatus->hide();
        m_saveStatus->clear();
        m_saveStatus->setAccessibleName(QString());
        return;
    }
    const QString text = kNotSaved + QStringLiteral(": ") + r.error() + QLatin1Char('\n') +
                         QStringLiteral("پاسخ هاي وارد شده در پنجره مانده است و در ذخيره بعدي دوباره ذخيره مي شود");
    m_saveStatus->setText(text);
    m_saveStatus->setAccessibleName(text);
    m_saveStatus->show();
    // A screen reader says it at once, without the focus leaving the boxes.
    QAccessibleEvent alert(m_saveStatus, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void PaperAnswerSheet::selectSubject()
{
    // A code pasted with blanks around it is the code.
    const QString code = typedCode(m_codeBox->text());
    if (code.isEmpty()) {
        TimedNotice(m_ctx.prompts, this, QStringLiteral("شما بايد ") + subjectCodeTerm() + QStringLiteral("  مورد نظر را وارد كنيد "));
        return;
    }
    const Expected<std::optional<Subject>> found = m_ctx.subjects.findSubject(code);
    if (!found) {
        showReadFailure(m_ctx.prompts, this, found.error());
        return;
    }
    const std::optional<Subject>& subject = *found;
    if (!subject) {
        // The boxes, the name and the selected subject stay as they were.
        TimedNotice(m_ctx.prompts, this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        return;
    }
    // What was typed for the subject shown so far is written before its
    // boxes are replaced; when that fails, the subject stays selected.
    if (Result r = writePending(); !r.has_value()) {
        showWriteFailure(r);
        return;
    }
    const Expected<Answers> read = m_ctx.subjects.loadAnswers(subject->code);
    if (!read) {
        showReadFailure(m_ctx.prompts, this, read.error());
        return;
    }
    const Answers& stored = *read;
    m_selected = subject->code;
    m_pending.clear();
    m_changeCount = 0;
    showSaveStatus(Result::success()); // nothing waits to be saved any more
    showStoredAnswers(stored);
    m_nameBox->setText(subject->firstName + QLatin1Char(' ') + subject->lastName);
    m_page1->setEnabled(true);
    m_page2->setEnabled(true);
    setPage(1);
    showValidityChoices(stored);
}

void PaperAnswerSheet::showStoredAnswers(const Answers& stored)
{
    for (int item = 1; item <= 240; ++item)
        m_typed[item]->setText(typedDigitFor(item, stored[item]));
}

void PaperAnswerSheet::showValidityChoices(const Answers& stored)
{
    // Setting these from code raises no click, so nothing is written back; a
    // subject without an answer shows no choice rather than the last one's.
    m_item241->setCurrentIndex(item241EntryOf(stored[241]));
    for (auto [item, yes, no] : {std::tuple{242, m_yes242, m_no242}, std::tuple{243, m_yes243, m_no243}}) {
        const QString& code = stored[item];
        clearOption(yes);
        clearOption(no);
        if (code == keying::yesNoCode(true))
            yes->setChecked(true);
        else if (code == keying::yesNoCode(false))
            no->setChecked(true);
    }
}

void PaperAnswerSheet::typedBoxEdited(int item, const QString& text)
{
    if (m_selected.isEmpty())
        return;
    m_pending[item] = storedCodeFor(item, text);

    // Advance to the next box, showing its page; every change but one in the
    // last box counts towards the automatic save, which thus includes it.
    if (item >= 240)
        return;
    const int next = item + 1;
    showPage(next <= 140 ? 1 : 2);
    countChange();
    QLineEdit* box = m_typed[next];
    box->setFocus();
    box->selectAll();
}

void PaperAnswerSheet::countChange()
{
    if (++m_changeCount < 20)
        return;
    m_changeCount = 0;
    // Said in the window, never in a box: the operator goes on typing, every
    // digit stays in its box and waiting, and the next automatic save (or
    // "ذخيره", which does show a box) tries again.
    showSaveStatus(writePending());
}

void PaperAnswerSheet::stepPage(int delta)
{
    if (!requireSelection())
        return;
    setPage(m_page + delta);
}

void PaperAnswerSheet::setPage(int page)
{
    m_page = std::clamp(page, 1, 2);
    showPage(m_page);
}

void PaperAnswerSheet::showPage(int page)
{
    m_page1->setVisible(page == 1);
    m_page2->setVisible(page == 2);
}

void PaperAnswerSheet::chooseItem241(int entry)
{
    if (m_selected.isEmpty() || entry < 0 || entry >= kItem241Entries)
        return;
    m_pending[241] = item241CodeOf(entry);
}

void PaperAnswerSheet::answerYesNo(int item, bool yes)
{
    if (m_selected.isEmpty())
        return;
    m_pending[item] = keying::yesNoCode(yes);
}

void PaperAnswerSheet::save()
{
    if (!requireSelection())
        return;
    m_changeCount = 0;
    if (Result r = writePending(); !r.has_value()) {
        showWriteFailure(r);
        return;
    }
    showSaveStatus(Result::success());
    TimedNotice(m_ctx.prompts, this, QStringLiteral("تغييرات با موفقيت ذخيره گرديد"));
}

void PaperAnswerSheet::reject()
{
    if (Result r = writePending(); !r.has_value()) {
        Prompts::Box box{kNotSaved + QLatin1Char('\n') + r.error() + QLatin1Char('\n') +
                             QStringLiteral("خروج") + QChar(0x061F),
                         QStringLiteral("Error"), Prompts::Icon::Warning, true};
        if (!m_ctx.prompts.question(this, box))
            return;
    }
    QDialog::reject();
}

} // namespace talvex
