#include "gui/TextFit.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace talvex {

namespace {

const char* const kOwnFont = "talvexOwnFont";
const char* const kOwnWrap = "talvexOwnWrap";
const char* const kOverlay = "talvexOverlay";

// One text as a control shows it, in the control's coordinates.
struct ShownText {
    QString text;
    QRect box;   // where the control lays the text out
    QSize needed; // the text's advance and its line boxes
    QRect drawn;  // where its line boxes land
    QRect ink;    // where its letters land: the line box keeps room above
                  // and below them that nothing is drawn in
    bool onShow = true; // a list's other entries are not on show
};

// A combo box's list may be long; its first entries stand for the rest.
constexpr int kEntriesMeasured = 200;

QRect aligned(Qt::LayoutDirection direction, Qt::Alignment alignment, QSize size, const QRect& box)
{
    return QStyle::alignedRect(direction, alignment, size, box);
}

// The letters' extent within lines of text laid out at t.drawn: from the
// first line's baseline up to the highest mark, and from the last line's
// baseline down to the lowest.
void placeInk(ShownText& t, const QFontMetrics& fm)
{
    const QRect tight = fm.tightBoundingRect(t.text);
    const int top = t.drawn.top() + fm.ascent() + tight.top();
    const int bottom = t.drawn.bottom() + 1 - fm.descent() + tight.bottom();
    t.ink = QRect(t.drawn.left(), top, t.drawn.width(), std::max(1, bottom - top + 1));
}

ShownText labelText(const QLabel* l)
{
    ShownText t;
    t.text = l->text();
    const QFontMetrics fm = l->fontMetrics();
    const int m = l->margin();
    QRect box = l->contentsRect().adjusted(m, m, -m, -m);
    int indent = l->indent();
    if (indent < 0 && l->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    const bool rich = l->textFormat() == Qt::RichText ||
                      (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(t.text));
    // A plain label aligns its text by the text's own direction, not the
    // label's: "5.31" in a right-to-left window stands at the left.
    const Qt::LayoutDirection direction =
        rich ? l->layoutDirection() : (t.text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const Qt::Alignment align = QStyle::visualAlignment(direction, l->alignment());
    if (indent > 0) {
        if (align & Qt::AlignLeft)
            box.setLeft(box.left() + indent);
        if (align & Qt::AlignRight)
            box.setRight(box.right() - indent);
        if (align & Qt::AlignTop)
            box.setTop(box.top() + indent);
        if (align & Qt::AlignBottom)
            box.setBottom(box.bottom() - indent);
    }
    t.box = box;
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(l->font());
        doc.setDocumentMargin(0);
        doc.setHtml(t.text);
        if (l->wordWrap())
            doc.setTextWidth(box.width());
        t.needed = QSize(int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
    } else if (l->wordWrap()) {
        t.needed = fm.boundingRect(QRect(0, 0, std::max(box.width(), 1), 1 << 20),
                                   int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), t.text)
                       .size();
    } else {
        t.needed = fm.size(0, t.text);
    }
    t.drawn = aligned(Qt::LeftToRight, align, t.needed, box);
    if (rich)
        t.ink = t.drawn;
    else
        placeInk(t, fm);
    return t;
}

QStyleOptionButton buttonOption(const QAbstractButton* b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (const auto* pb = qobject_cast<const QPushButton*>(b)) {
        if (pb->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        if (pb->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        if (pb->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
    }
    return opt;
}

ShownText buttonText(const QAbstractButton* b)
{
    ShownText t;
    t.text = b->text();
    const QStyleOptionButton opt = buttonOption(b);
    const QFontMetrics fm = b->fontMetrics();
    t.needed = fm.size(Qt::TextShowMnemonic, t.text);
    if (qobject_cast<const QPushButton*>(b)) {
        t.box = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        if (!b->icon().isNull())
            t.box.setLeft(t.box.left() + b->iconSize().width() + 4);
        t.drawn = aligned(Qt::LeftToRight, Qt::AlignCenter, t.needed, t.box);
    } else {
        const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
        t.box = b->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt,
                                           b);
        t.drawn = aligned(b->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, t.needed, t.box);
    }
    placeInk(t, fm);
    return t;
}

ShownText groupTitle(const QGroupBox* g)
{
    ShownText t;
    t.text = g->title();
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = t.text;
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        opt.features |= QStyleOptionFrame::Flat;
    const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    // The style sizes the title's place by the letters' own width; the box is
    // what the frame's width leaves of that place.
    t.needed = QSize(g->fontMetrics().boundingRect(t.text).width(), g->fontMetrics().height());
    t.box = label.intersected(g->rect());
    t.drawn = aligned(Qt::LeftToRight, Qt::AlignCenter, t.needed, label);
    placeInk(t, g->fontMetrics());
    return t;
}

QVector<ShownText> comboTexts(const QComboBox* c)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = c->currentText();
    opt.subControls = QStyle::SC_All;
    QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    if (const QLineEdit* le = c->isEditable() ? c->lineEdit() : nullptr) {
        // The entry box's own inner margins: two pixels aside, one above and below.
        const QMargins tm = le->textMargins();
        field = le->geometry().adjusted(2 + tm.left(), 1 + tm.top(), -2 - tm.right(), -1 - tm.bottom());
    }
    QStringList texts;
    if (!c->currentText().isEmpty())
        texts << c->currentText();
    else if (c->currentIndex() < 0 && !c->placeholderText().isEmpty())
        texts << c->placeholderText();
    const qsizetype onShow = texts.size();
    for (int i = 0; i < std::min(c->count(), kEntriesMeasured); ++i)
        texts << c->itemText(i);
    QVector<ShownText> out;
    // An editable list shows its text in its entry box, in that box's font.
    const QFontMetrics fm = c->isEditable() && c->lineEdit() ? c->lineEdit()->fontMetrics() : c->fontMetrics();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& s = texts[i];
        if (s.isEmpty())
            continue;
        ShownText t;
        t.text = s;
        t.onShow = i < onShow;
        t.box = field;
        t.needed = fm.size(0, s);
        // An entry box lays its text out in the text's own direction.
        const Qt::LayoutDirection direction =
            c->isEditable() ? (s.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight) : c->layoutDirection();
        t.drawn = aligned(direction, Qt::AlignLeft | Qt::AlignVCenter, t.needed, field);
        placeInk(t, fm);
        out << t;
    }
    return out;
}

QVector<ShownText> shownTexts(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return l->text().isEmpty() ? QVector<ShownText>{} : QVector<ShownText>{labelText(l)};
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (!qobject_cast<const QPushButton*>(w) && !qobject_cast<const QCheckBox*>(w) &&
            !qobject_cast<const QRadioButton*>(w))
            return {};
        return b->text().isEmpty() ? QVector<ShownText>{} : QVector<ShownText>{buttonText(b)};
    }
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title().isEmpty() ? QVector<ShownText>{} : QVector<ShownText>{groupTitle(g)};
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return comboTexts(c);
    return {};
}

// Hidden by the window itself, not merely because the window is not shown yet.
bool hiddenOnPurpose(const QWidget* w)
{
    return !w->isWindow() && !w->isVisibleTo(w->parentWidget());
}

// Whether `other` shows whenever `w` does: nothing on its way up to the
// window is hidden, apart from the parents the two share.
bool showsWith(const QWidget* other, const QWidget* w)
{
    for (const QWidget* p = other; p && !p->isWindow(); p = p->parentWidget())
        if (hiddenOnPurpose(p) && !p->isAncestorOf(w))
            return false;
    return true;
}

// Whether `above` is painted over `below`: it lies inside `below`, or its
// branch comes later among the children of the parent the two share. An
// ancestor of `below` is painted under it.
bool paintedOver(const QWidget* above, const QWidget* below)
{
    QVector<const QWidget*> chain;
    for (const QWidget* p = below; p; p = p->parentWidget())
        chain << p;
    const QWidget* childOfCommon = above;
    for (const QWidget* p = above; p; p = p->parentWidget()) {
        const qsizetype at = chain.indexOf(p);
        if (at >= 0) {
            if (at == 0)
                return true; // inside `below`
            const QWidget* common = p;
            const QWidget* belowBranch = chain[at - 1];
            if (childOfCommon == common)
                return false; // an ancestor of `below`
            const QObjectList& kids = common->children();
            return kids.indexOf(const_cast<QWidget*>(childOfCommon)) >
                   kids.indexOf(const_cast<QWidget*>(belowBranch));
        }
        childOfCommon = p;
    }
    return false;
}

bool fillsItsBox(const QWidget* w)
{
    if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
        qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    if (!w->autoFillBackground() && !w->testAttribute(Qt::WA_StyledBackground))
        return false;
    return w->palette().brush(w->backgroundRole()).color().alpha() > 0;
}

// The parts of `w` (in its own coordinates) that hide what lies beneath.
QVector<QRect> coverOf(const QWidget* w)
{
    if (fillsItsBox(w) || qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w))
        return {w->rect()};
    QVector<QRect> parts;
    const auto* frame = qobject_cast<const QFrame*>(w);
    const auto* group = qobject_cast<const QGroupBox*>(w);
    if ((frame && frame->frameShape() != QFrame::NoFrame) || (group && !group->isFlat())) {
        // The frame's lines.
        const QRect r = w->rect();
        const int line = std::max(1, frame ? frame->frameWidth() : 1);
        QRect inner = r;
        if (group) {
            QStyleOptionGroupBox opt;
            opt.initFrom(group);
            opt.text = group->title();
            opt.lineWidth = 1;
            opt.subControls = QStyle::SC_GroupBoxFrame;
            inner = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, group);
        }
        parts << QRect(inner.left(), inner.top(), inner.width(), line)
              << QRect(inner.left(), inner.bottom() - line + 1, inner.width(), line)
              << QRect(inner.left(), inner.top(), line, inner.height())
              << QRect(inner.right() - line + 1, inner.top(), line, inner.height());
    }
    for (const ShownText& t : shownTexts(w))
        if (t.onShow)
            parts << t.ink;
    return parts;
}

// Whether `other` lies in a panel laid over the window that `w` is not part of.
bool insideOverlay(const QWidget* other, const QWidget* w)
{
    for (const QWidget* p = other; p && !p->isWindow(); p = p->parentWidget())
        if (p->property(kOverlay).toBool())
            return p != w && !p->isAncestorOf(w);
    return false;
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// What is drawn over the text's place, or clips it; empty when nothing. A
// text inside a hidden panel is judged within the panel alone: the panel is
// placed when it is opened.
QString coverOver(const QWidget* w, const QRect& drawnLocal)
{
    const QWidget* scope = w->window();
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        if (hiddenOnPurpose(p))
            scope = p;
    const QRect drawn(w->mapTo(scope, drawnLocal.topLeft()), drawnLocal.size());
    // A parent shows its children only inside its own box.
    for (const QWidget* p = w == scope ? nullptr : w->parentWidget(); p; p = p->parentWidget()) {
        if (p == scope && hiddenOnPurpose(p))
            break;
        const QRect pr(p == scope ? QPoint(0, 0) : p->mapTo(scope, QPoint(0, 0)), p->size());
        if (!pr.contains(drawn))
            return QStringLiteral("clipped by %1").arg(nameOf(p));
        if (p == scope)
            break;
    }
    const QList<QWidget*> all = scope->findChildren<QWidget*>();
    for (const QWidget* other : all) {
        if (other == w || other->isWindow() || other->window() != w->window())
            continue;
        const QPoint at = other->mapTo(scope, QPoint(0, 0));
        if (!QRect(at, other->size()).intersects(drawn))
            continue;
        // A combo box's own entry box is where its text is shown.
        if ((qobject_cast<const QComboBox*>(w) && w->isAncestorOf(other)) || insideOverlay(other, w) ||
            !showsWith(other, w) || !paintedOver(other, w))
            continue;
        for (const QRect& part : coverOf(other))
            if (part.translated(at).intersects(drawn))
                return nameOf(other);
    }
    return {};
}

std::optional<TextMisfit> misfitOf(const QWidget* w, const ShownText& t)
{
    // Too wide for its box, or letters out of it at the top or the bottom.
    const bool tooWide = t.needed.width() > t.box.width();
    const bool outside = t.ink.top() < t.box.top() || t.ink.bottom() > t.box.bottom();
    const QString cover = tooWide || outside ? QString() : coverOver(w, t.ink);
    if (!tooWide && !outside && cover.isEmpty())
        return std::nullopt;
    const int height = outside ? std::max(t.ink.bottom(), t.box.bottom()) - std::min(t.ink.top(), t.box.top()) + 1
                               : t.ink.height();
    return TextMisfit{t.text, QSize(t.needed.width(), height), t.box.size(), cover};
}

bool fits(const QWidget* w) { return !textMisfit(w).has_value(); }

void setOwnFont(QWidget* w, const QFont& f)
{
    const auto* combo = qobject_cast<QComboBox*>(w);
    if (w->font() == f && !(combo && combo->lineEdit() && combo->lineEdit()->font() != f))
        return;
    // A group box hands its font to the controls inside it; they keep theirs.
    if (qobject_cast<QGroupBox*>(w))
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_SetFont))
                child->setFont(child->font());
    w->setFont(f);
    // An editable list's entry box keeps a font of its own.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->setFont(f);
}

} // namespace

bool showsFittedText(const QWidget* w) { return !shownTexts(w).isEmpty(); }

void markAsOverlay(QWidget* panel) { panel->setProperty(kOverlay, true); }

std::optional<TextPlace> textPlace(const QWidget* w)
{
    const QVector<ShownText> texts = shownTexts(w);
    if (texts.isEmpty() || !texts.first().onShow)
        return std::nullopt;
    const ShownText& t = texts.first();
    if (!w->isVisible())
        return std::nullopt;
    // Under a panel laid over the window, the text is out of sight.
    const QWidget* window = w->window();
    const QRect ink(w->mapTo(window, t.ink.topLeft()), t.ink.size());
    for (const QWidget* other : window->findChildren<QWidget*>()) {
        if (!other->property(kOverlay).toBool() || !other->isVisible() || other->isAncestorOf(w) ||
            !paintedOver(other, w))
            continue;
        if (QRect(other->mapTo(window, QPoint(0, 0)), other->size()).intersects(ink))
            return std::nullopt;
    }
    return TextPlace{t.text, t.ink.intersected(t.box)};
}

std::optional<TextMisfit> textMisfit(const QWidget* w)
{
    for (const ShownText& t : shownTexts(w))
        if (std::optional<TextMisfit> m = misfitOf(w, t))
            return m;
    return std::nullopt;
}

void fitText(QWidget* w)
{
    if (!showsFittedText(w))
        return;
    // A control in a layout is measured in the place the layout gives it.
    w->ensurePolished();
    for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (p->layout())
            p->layout()->activate();
    auto* label = qobject_cast<QLabel*>(w);
    if (!w->property(kOwnFont).isValid()) {
        w->setProperty(kOwnFont, w->font());
        w->setProperty(kOwnWrap, label && label->wordWrap());
    }
    const QFont own = w->property(kOwnFont).value<QFont>();
    const bool ownWrap = w->property(kOwnWrap).toBool();
    if (label)
        label->setWordWrap(ownWrap);
    setOwnFont(w, own);
    if (fits(w) || own.pointSizeF() <= 0)
        return;

    auto stepDown = [&]() {
        QFont f = own;
        for (double size = own.pointSizeF() - 0.5; size >= kTextFloorPointSize - 1e-9; size -= 0.5) {
            f.setPointSizeF(size);
            setOwnFont(w, f);
            if (fits(w))
                return true;
        }
        return false;
    };
    if (stepDown())
        return;
    if (!label || ownWrap)
        return;
    // Still too long at the floor: a label whose box has room for more than
    // one line wraps, from its own font down again.
    QFont floor = own;
    floor.setPointSizeF(std::min(own.pointSizeF(), kTextFloorPointSize));
    if (label->contentsRect().height() < 2 * QFontMetrics(floor).lineSpacing())
        return;
    label->setWordWrap(true);
    setOwnFont(w, own);
    if (!fits(w))
        stepDown();
}

void fitTexts(QWidget* root)
{
    // Measured as they will be shown: styled, and placed by their layouts.
    root->ensurePolished();
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    for (QWidget* w : all)
        if (w->layout())
            w->layout()->activate();
    // Own fonts are taken before any is changed: a group box's smaller title
    // must not pass on to the controls inside it.
    for (QWidget* w : all)
        if (showsFittedText(w) && !w->property(kOwnFont).isValid()) {
            w->setProperty(kOwnFont, w->font());
            auto* label = qobject_cast<QLabel*>(w);
            w->setProperty(kOwnWrap, label && label->wordWrap());
        }
    for (QWidget* w : all)
        if (!w->isWindow() || w == root)
            fitText(w);
}

} // namespace talvex
