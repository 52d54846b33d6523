#include "gui/TextFit.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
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

// The skins' padding beside a group box's title.
constexpr int kTitlePadding = 2;

// A combo box's list may be long; its first entries stand for the rest.
constexpr int kEntriesMeasured = 200;

// What a text measures in a font, kept once measured: a text is shaped
// once per font and size, however often its control is fitted or checked.
// Keyed by the font's key, the kind of measure, a width (wrapped texts) and
// the text.
enum class Measure : char { Size = 's', Mnemonic = 'm', Wrapped = 'w', Tight = 't', Bounding = 'b', Rich = 'r' };

struct MeasureKey {
    QFont font;
    Measure kind;
    int width;
    QString text;
    bool operator==(const MeasureKey& o) const
    {
        return kind == o.kind && width == o.width && text == o.text && font == o.font;
    }
};

size_t qHash(const MeasureKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, char(k.kind), k.width, k.text);
}

QRect measured(const QFont& font, Measure kind, const QString& text, int width = 0)
{
    static QHash<MeasureKey, QRect> cache;
    MeasureKey key{font, kind, width, text};
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    const QFontMetrics fm(font);
    QRect r;
    switch (kind) {
    case Measure::Size:
        r = QRect(QPoint(0, 0), fm.size(0, text));
        break;
    case Measure::Mnemonic:
        r = QRect(QPoint(0, 0), fm.size(Qt::TextShowMnemonic, text));
        break;
    case Measure::Wrapped:
        r = QRect(QPoint(0, 0), fm.boundingRect(QRect(0, 0, std::max(width, 1), 1 << 20),
                                                int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), text)
                                    .size());
        break;
    case Measure::Tight:
        r = fm.tightBoundingRect(text);
        break;
    case Measure::Bounding:
        r = fm.boundingRect(text);
        break;
    case Measure::Rich: {
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        doc.setHtml(text);
        if (width >= 0)
            doc.setTextWidth(width);
        r = QRect(0, 0, int(std::ceil(doc.idealWidth())), int(std::ceil(doc.size().height())));
        break;
    }
    }
    if (cache.size() > 50000)
        cache.clear();
    cache.insert(std::move(key), r);
    return r;
}

QRect aligned(Qt::LayoutDirection direction, Qt::Alignment alignment, QSize size, const QRect& box)
{
    return QStyle::alignedRect(direction, alignment, size, box);
}

// The letters' extent within lines of text laid out at t.drawn: from the
// first line's baseline up to the highest mark, and from the last line's
// baseline down to the lowest.
void placeInk(ShownText& t, const QFont& font, const QFontMetrics& fm)
{
    const QRect tight = measured(font, Measure::Tight, t.text);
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
    if (rich)
        t.needed = measured(l->font(), Measure::Rich, t.text, l->wordWrap() ? box.width() : -1).size();
    else if (l->wordWrap())
        t.needed = measured(l->font(), Measure::Wrapped, t.text, box.width()).size();
    else
        t.needed = measured(l->font(), Measure::Size, t.text).size();
    t.drawn = aligned(Qt::LeftToRight, align, t.needed, box);
    if (rich)
        t.ink = t.drawn;
    else
        placeInk(t, l->font(), fm);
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
    t.needed = measured(b->font(), Measure::Mnemonic, t.text).size();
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
    placeInk(t, b->font(), fm);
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
    // what the frame's width leaves of that place: inside its side lines and
    // a pixel of air beside them.
    t.needed = QSize(measured(g->font(), Measure::Bounding, t.text).width(), g->fontMetrics().height());
    QRect within = g->rect();
    // A style sheet draws the frame's side lines up through the title's
    // height (the native look draws the frame below the title).
    const bool sidesReachTitle = !g->isFlat() && g->style()->inherits("QStyleSheetStyle");
    QRect place = label;
    if (sidesReachTitle) {
        const QRect frame = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxFrame, g);
        within.setLeft(std::max(within.left(), frame.left() + 2));
        within.setRight(std::min(within.right(), frame.right() - 2));
        // The style sheet's title place is the letters' advance; the skins
        // pad it by two pixels aside, where the letters' overhang may go.
        place.adjust(-kTitlePadding, 0, kTitlePadding, 0);
    }
    t.box = place.intersected(within);
    t.drawn = aligned(Qt::LeftToRight, Qt::AlignCenter, t.needed, label);
    placeInk(t, g->font(), g->fontMetrics());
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
    const QFont font = c->isEditable() && c->lineEdit() ? c->lineEdit()->font() : c->font();
    const QFontMetrics fm(font);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& s = texts[i];
        if (s.isEmpty())
            continue;
        ShownText t;
        t.text = s;
        t.onShow = i < onShow;
        t.box = field;
        t.needed = measured(font, Measure::Size, s).size();
        // An entry box lays its text out in the text's own direction.
        const Qt::LayoutDirection direction =
            c->isEditable() ? (s.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight) : c->layoutDirection();
        t.drawn = aligned(direction, Qt::AlignLeft | Qt::AlignVCenter, t.needed, field);
        placeInk(t, font, fm);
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
        if (other == w || other->isWindow())
            continue;
        const QPoint at = other->parentWidget() == scope ? other->pos() : other->mapTo(scope, QPoint(0, 0));
        if (!QRect(at, other->size()).intersects(drawn) || other->window() != w->window())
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
    // A title the style places past its box's side (a group title over the
    // frame's corner) is out of it however narrow.
    const bool beside = !tooWide && (t.drawn.left() < t.box.left() || t.drawn.right() > t.box.right());
    const bool outside = beside || t.ink.top() < t.box.top() || t.ink.bottom() > t.box.bottom();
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

namespace {

const char* const kFitted = "talvexFitted";
const char* const kWatched = "talvexFitWatched";
const char* const kFloor = "talvexTextFloor";

// The controls whose texts are fitted, whether or not they hold a text yet:
// a value may arrive later.
bool isTextControl(const QWidget* w)
{
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QPushButton*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QComboBox*>(w);
}

// What a fit depends on besides the look: the text, the box and, for a
// list, its entries.
QString fitSignature(const QWidget* w)
{
    QString s;
    if (const auto* l = qobject_cast<const QLabel*>(w))
        s = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        s = b->text();
    else if (const auto* g = qobject_cast<const QGroupBox*>(w))
        s = g->title();
    else if (const auto* c = qobject_cast<const QComboBox*>(w))
        s = c->currentText() + QChar(u'\x1f') + QString::number(c->count()) + QChar(u'\x1f') + c->placeholderText();
    s += QChar(u'\x1f') + QString::number(w->width()) + QChar(u'x') + QString::number(w->height());
    return s;
}

void takeOwnFont(QWidget* w)
{
    if (w->property(kOwnFont).isValid())
        return;
    w->setProperty(kOwnFont, w->font());
    auto* label = qobject_cast<QLabel*>(w);
    w->setProperty(kOwnWrap, label && label->wordWrap());
}

// Whether the control holds a text to fit (cheaper than measuring it).
bool holdsText(const QWidget* w)
{
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return !l->text().isEmpty();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        return !b->text().isEmpty();
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return !g->title().isEmpty();
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return c->count() > 0 || !c->currentText().isEmpty() || !c->placeholderText().isEmpty();
    return false;
}

void fitNow(QWidget* w)
{
    if (holdsText(w)) {
        // A control in a layout is measured in the place the layout gives it.
        w->ensurePolished();
        for (QWidget* p = w->parentWidget(); p; p = p->isWindow() ? nullptr : p->parentWidget())
            if (p->layout())
                p->layout()->activate();
        takeOwnFont(w);
        auto* label = qobject_cast<QLabel*>(w);
        const QFont own = w->property(kOwnFont).value<QFont>();
        const bool ownWrap = w->property(kOwnWrap).toBool();
        if (label)
            label->setWordWrap(ownWrap);
        setOwnFont(w, own);
        std::optional<TextMisfit> misfit = textMisfit(w);
        const double floorSize = w->property(kFloor).isValid() ? w->property(kFloor).toDouble() : kTextFloorPointSize;
        if (misfit && own.pointSizeF() > 0) {
            // A text too wide starts where its width says it fits, a little
            // above, and steps down from there: the size found is the one
            // stepping down from the own font finds, in fewer fonts.
            double start = own.pointSizeF() - 0.5;
            if (misfit->coveredBy.isEmpty() && misfit->needed.width() > misfit->available.width() &&
                misfit->available.width() > 0) {
                const double estimate = own.pointSizeF() * misfit->available.width() / misfit->needed.width();
                start = std::min(start, std::floor(estimate * 2) / 2 + 1.0);
            }
            auto stepDown = [&](double from) {
                QFont f = own;
                for (double size = from; size >= floorSize - 1e-9; size -= 0.5) {
                    f.setPointSizeF(size);
                    setOwnFont(w, f);
                    if (fits(w))
                        return true;
                }
                return false;
            };
            if (!stepDown(start) && label && !ownWrap) {
                // Still too long at the floor: a label whose box has room for
                // more than one line wraps, from its own font down again.
                QFont floor = own;
                floor.setPointSizeF(std::min(own.pointSizeF(), floorSize));
                if (label->contentsRect().height() >= 2 * QFontMetrics(floor).lineSpacing()) {
                    label->setWordWrap(true);
                    setOwnFont(w, own);
                    if (!fits(w))
                        stepDown(own.pointSizeF() - 0.5);
                }
                // Otherwise it stays at the floor, as stepping down left it.
            }
        }
    }
    w->setProperty(kFitted, fitSignature(w));
}

// Fits a watched control when it is shown and, once shown, whenever what it
// shows has changed since its last fit (checked as it is painted: a value
// set into a label is fitted before it is first drawn).
class FitWhenShown : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Paint) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->property(kFitted).toString() != fitSignature(w))
                fitNow(w);
        }
        return false;
    }
};

void watch(QWidget* w)
{
    static QPointer<FitWhenShown> watcher;
    if (w->property(kWatched).toBool())
        return;
    if (!watcher)
        watcher = new FitWhenShown(QCoreApplication::instance());
    w->installEventFilter(watcher);
    w->setProperty(kWatched, true);
}

} // namespace

void setTextFloor(QWidget* w, double points)
{
    w->setProperty(kFloor, points);
    w->setProperty(kFitted, QVariant());
}

void setFitFont(QWidget* w, const QFont& font)
{
    w->setProperty(kOwnFont, font);
    setOwnFont(w, font);
    w->setProperty(kFitted, QVariant());
}

void fitText(QWidget* w)
{
    if (!isTextControl(w))
        return;
    watch(w);
    // A control hidden by its window is fitted when it is shown.
    if (!w->isWindow() && !w->isVisibleTo(w->window())) {
        w->setProperty(kFitted, QVariant());
        return;
    }
    fitNow(w);
}

void fitTexts(QWidget* root)
{
    QList<QWidget*> all = root->findChildren<QWidget*>();
    all.prepend(root);
    // What shows now is fitted now; the rest as it is shown. (A group box's
    // smaller title does not pass on to the controls inside it: setOwnFont
    // keeps theirs.)
    for (QWidget* w : all) {
        if ((w->isWindow() && w != root) || !isTextControl(w))
            continue;
        watch(w);
        if (w->property(kFitted).isValid())
            w->setProperty(kFitted, QVariant());
        if (w->isVisible())
            fitNow(w);
    }
}

} // namespace talvex
