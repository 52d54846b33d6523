/*
 * Shows two subjects' profiles over one set of bands, each picked by code with its own button and
 * read from the subject store. The constructor builds the frame labels, four rows of score labels
 * and the button bar, and load empties both panels. selectSubject asks for a code, readPanel sorts
 * the outcome into an error, no subject, unscored or scored, and showPanel stores the panel, fits
 * its two label rows and repaints. The paint draws the ground and bands, then the first line in
 * colour and the second in black over it.
 */
#include "results/gui/CoupleProfileWindow.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"

#include "gui/AppContext.h"
#include "gui/Notices.h"
#include "gui/Prompts.h"
#include "gui/Twips.h"
#include "gui/WindowTitle.h"
#include "results/ProfileChart.h"
#include "results/gui/ChartParts.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace talvex {

namespace {

constexpr int ClientWidth = 13920;
constexpr int ClientHeight = 8760;
// In Print the picture leaves out the bottom 270 twips of the 8760-twip client area; Export keeps
// the full height.
constexpr int PrintHeight = 8490;
const QRgb Ground = results::fromBgr(0xE0E0E0);
const QRgb ButtonGround = results::fromBgr(0xFCE3AB);
const QRgb FirstColour = results::fromBgr(0xCC66E1);

// Left edges of the score columns, in twips. A column's room is its distance to its nearer
// neighbour, so column 0 gets 870 - 585 = 285.
constexpr int RowLefts[results::ScaleCount] = {
    585,  870,  1230, 1545, 1860, 2220, 2580, 2895, 3255,  3570,  3885,  4200,  4515,  4830,  5145, 5460, 5775, 6090,
    6405, 6720, 7035, 7350, 7665, 7980, 8340, 8655, 8970,  9330,  9645,  9960,  10275, 10590, 10905, 11265, 11625};

// The raw-score label of point k (0..34) of each subject: the first
// subject's run Lblkh(2..36), the second's Lblkh(69) down to Lblkh(37), then
// Lblkh(1) and Lblkh(0) for C5 and C6.
int rawLabelIndex(int which, int k)
{
    // For the second subject, k = 0 gives point 1 and Lblkh(69), and k = 32 gives point 33 and
    // Lblkh(37). k = 33 and k = 34 give points 34 and 35, so Lblkh(1) and Lblkh(0).
    if (which == 0)
        return k + 2;
    const int point = k + 1;
    return point <= 33 ? 70 - point : 35 - point;
}

// The scored test reads one raw score: N5 for the first subject, O5 for the
// second.
int scoredTestScale(int which) { return which == 0 ? results::scaleIndex(0, 5) : results::scaleIndex(2, 5); }

// A label's text colour, set in its palette (a style sheet per label costs a
// style of its own for each of the seventy).
void setTextColour(QLabel* l, const QColor& colour)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
}

} // namespace

CoupleProfileWindow::CoupleProfileWindow(AppContext& ctx, QWidget* parent) : ChartWindow(parent), m_ctx(ctx)
{
    using namespace chartparts;
    setObjectName(QStringLiteral("FrmNemudar2"));
    // Deleted on close, which nulls the owner's QPointer so that the next request builds and loads
    // a new window.
    setAttribute(Qt::WA_DeleteOnClose);
    setEmptyTitle(this);
    setFixedSize(twips(ClientWidth), twips(ClientHeight));

    buildProfileLabels(this, true);

    const QFont firstFont = plainFont(8.25, true);
    const QFont secondFont = plainFont(8.25, false);
    // Row 0 is the first subject, bold and coloured, with T-scores at top 6300 and raw scores 315
    // twips below at 6615. Row 1 is the second subject, plain, at 7200 and 7515.
    for (int which = 0; which < 2; ++which) {
        const int tTop = which == 0 ? 6300 : 7200;
        for (int k = 0; k < results::ScaleCount; ++k) {
            const int room = columnRoom(RowLefts, results::ScaleCount, k);
            // The labels start empty; showPanel later gives them their text and one size per row.
            QLabel* t = scoreLabel(this, QStringLiteral("%1(%2)").arg(which == 0 ? "LblT" : "LblT2").arg(k + 1),
                                   RowLefts[k], tTop, room, which == 0 ? firstFont : secondFont);
            QLabel* raw = scoreLabel(this, QStringLiteral("Lblkh(%1)").arg(rawLabelIndex(which, k)), RowLefts[k],
                                     tTop + 315, room, which == 0 ? firstFont : secondFont);
            if (which == 0)
                for (QLabel* l : {t, raw})
                    setTextColour(l, QColor(FirstColour));
            m_tRows[which][k] = t;
            m_rawRows[which][k] = raw;
        }
    }

    // Row captions and the legend.
    const QFont caption = typeface(QStringLiteral("B Nazanin"), 9.75, true);
    // The first subject's captions take the hue of its line, darkened so the
    // text reads on the grey ground (the line's own shade is too light for
    // text there).
    const QColor first = QColor(FirstColour).darker(190);
    setTextColour(label(this, QStringLiteral("Label3(1)"), QStringLiteral("نمره T"), 12120, 6300, 600, 285, caption),
                  first);
    setTextColour(
        label(this, QStringLiteral("Label3(15)"), QStringLiteral("نمره خام"), 12030, 6615, 700, 285, caption), first);
    label(this, QStringLiteral("Label3(17)"), QStringLiteral("نمره T"), 12150, 7200, 600, 285, caption);
    label(this, QStringLiteral("Label3(16)"), QStringLiteral("نمره خام"), 12060, 7515, 700, 285, caption);
    setTextColour(
        label(this, QStringLiteral("Label3(19)"), QStringLiteral("آزمودني اول"), 12735, 6435, 1110, 330, caption),
        first);
    label(this, QStringLiteral("Label3(18)"), QStringLiteral("آزمودني دوم"), 12780, 7335, 1110, 330, caption);

    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(QStringLiteral("Frame2"));
    m_buttonBar->setFrameShape(QFrame::NoFrame);
    placeTwips(m_buttonBar, 1305, 7920, 10275, 645);
    const QFont nazanin = typeface(QStringLiteral("B Nazanin"), 12, true);
    auto* select1 = button(m_buttonBar, QStringLiteral("Command1"), QStringLiteral("انتخاب آزمودني اول"), 7875, 90,
                           1815, 465, ButtonGround, nazanin);
    auto* select2 = button(m_buttonBar, QStringLiteral("Command2"), QStringLiteral("انتخاب آزمودني دوم"), 5490, 90,
                           1815, 465, ButtonGround, nazanin);
    auto* word = button(m_buttonBar, QStringLiteral("Cmdword"), QStringLiteral("خروجي  Word"), 3600, 90, 1635, 465,
                        ButtonGround, nazanin);
    auto* print = button(m_buttonBar, QStringLiteral("Cmdprint"), QStringLiteral("پرينت"), 1980, 90, 1455, 465,
                         ButtonGround, nazanin);
    auto* exit = button(m_buttonBar, QStringLiteral("Command3"), QStringLiteral("خروج"), 135, 90, 1455, 465,
                        ButtonGround, nazanin);
    // Enables print and Word only if their actions were already handed in; otherwise the later
    // setters enable them.
    attachActionButtons(print, word);
    connect(select1, &QPushButton::clicked, this, [this] { selectSubject(0); });
    connect(select2, &QPushButton::clicked, this, [this] { selectSubject(1); });
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    // Esc clicks the exit button, so it closes the window by the same path and the closed signal
    // follows.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, exit, &QPushButton::click);
    makeKeyboardReady(this);
}

void CoupleProfileWindow::load(const QString& codeTerm)
{
    move(twips(885), twips(545));
    m_term = codeTerm;
    showPanel(0, {});
    showPanel(1, {});
    fitTexts(this);
}

Expected<CoupleProfileWindow::Read> CoupleProfileWindow::readPanel(const QString& code, int which) const
{
    const SubjectStore& store = m_ctx.subjects;
    Expected<std::optional<Subject>> subject = store.findSubject(code);
    // A failed lookup is passed on as an error. A lookup that finds nothing returns a Read with
    // Found::NoSubject and an empty panel.
    if (!subject)
        return failure(subject.error());
    if (!*subject)
        return Read{};

    Read read;
    read.found = Found::Unscored;
    read.panel.subject = **subject;
    Expected<std::optional<StoredScores>> raw = store.loadRawScores(code);
    if (!raw)
        return failure(raw.error());
    // The subject counts as unscored when it has no raw row, or when that row's value for its
    // scored test (N5 for panel 0, O5 for panel 1) is empty. The panel then carries the subject
    // with empty score rows.
    if (!*raw || (*raw)->scores[scoredTestScale(which)].isEmpty())
        return read;
    Expected<std::optional<StoredScores>> t = store.loadTScores(code);
    if (!t)
        return failure(t.error());
    // A missing T row leaves t empty while raw is filled; a failed T read still fails the whole
    // read.
    read.found = Found::Scored;
    read.panel.raw = (*raw)->scores;
    if (*t)
        read.panel.t = (*t)->scores;
    return read;
}

void CoupleProfileWindow::selectSubject(int which)
{
    const QString code = PromptForSubjectCode(m_ctx.prompts, this);
    // An empty code leaves the panel as it was and only shows a notice.
    if (code.isEmpty()) {
        TimedNotice(m_ctx.prompts, this, QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد"));
        return;
    }

    const Expected<Read> read = readPanel(code, which);
    if (!read) {
        // A store error clears the panel, so no earlier subject stays beside a code that could not
        // be read.
        m_ctx.prompts.message(this, {read.error(), QStringLiteral("Error"), Prompts::Icon::Warning, true});
        showPanel(which, {});
        return;
    }
    switch (read->found) {
    case Found::NoSubject:
        // Nothing of an earlier subject stays beside a code that names nobody.
        TimedNotice(m_ctx.prompts, this, QStringLiteral("فردي با اين مشخصات وجود ندارد"));
        showPanel(which, {});
        return;
    case Found::Unscored:
        m_ctx.prompts.message(
            this, {QStringLiteral(": كليدگذاري براي اين كيس انجام نگرفته است") + QStringLiteral("\r\n\r\n")
                       + QStringLiteral(". مجددا به قسمت كليدگذاري مراجعه نموده روي دكمه انتخاب آزمودني كليك كرده "
                                        "كدآزمودني را وارد كنيد"),
                   Prompts::noticeTitle(), Prompts::Icon::Information, false});
        // An unscored subject is still shown, with empty rows, after the message.
        showPanel(which, read->panel);
        return;
    case Found::Scored:
        showPanel(which, read->panel);
        return;
    }
}

void CoupleProfileWindow::showPanel(int which, const Panel& panel)
{
    m_panels[which] = panel;
    // Bold for panel 0 and plain for panel 1, the same faces the constructor gave each row, so
    // fitScoreRow shrinks from the row's own size.
    const QFont face = chartparts::plainFont(8.25, which == 0);
    chartparts::fitScoreRow(m_tRows[which], panel.t, face);
    chartparts::fitScoreRow(m_rawRows[which], panel.raw, face);
    update();
}

QSize CoupleProfileWindow::pictureSizeTwips(Look look) const
{
    return QSize(ClientWidth, look == Look::Print ? PrintHeight : ClientHeight);
}

void CoupleProfileWindow::applyLook(Look look)
{
    // Print and Export hide the button bar so that it stays out of the picture.
    m_buttonBar->setVisible(look == Look::Screen);
    update();
}

void CoupleProfileWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool paper = look() != Look::Screen;
    // The ground and bands are painted in pixels before the twips scale is set; any look but
    // Screen gets a white ground and grey bands.
    chartparts::paintProfileGround(p, size(), paper ? QColor(Qt::white) : QColor(Ground), true, paper);
    chartparts::scaleToTwips(p);
    chartparts::paintProfileLine(p, results::profile::lines(m_panels[0].t), QColor(FirstColour));
    // Painted second, so the second subject's black line lies in front of the first subject's
    // coloured one.
    chartparts::paintProfileLine(p, results::profile::lines(m_panels[1].t), Qt::black);
}

} // namespace talvex
