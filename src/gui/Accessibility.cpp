#include "gui/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <limits>

namespace talvex {

namespace {

// A control that is one stop of the Tab chain however many widgets it is
// made of (the line edit inside a list box, the scroll bars of a grid).
bool isWholeControl(const QWidget* w)
{
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           (qobject_cast<const QAbstractScrollArea*>(w) && !qobject_cast<const QScrollArea*>(w));
}

bool isInputBox(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// Whether w belongs to root's window as a control of its own, not as a part
// of a whole control or of a window of its own (a list's drop-down).
bool isOwnControl(const QWidget* w, const QWidget* root)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (p == root)
            return true;
        if (isWholeControl(p) || p->isWindow())
            return false;
    }
    return false;
}

QList<QWidget*> ownControls(QWidget* root)
{
    QList<QWidget*> out;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (isOwnControl(w, root))
            out << w;
    return out;
}

QLabel* buddyCaption(const QWidget* box)
{
    if (!box->parentWidget())
        return nullptr;
    for (QObject* o : box->parentWidget()->children())
        if (auto* l = qobject_cast<QLabel*>(o); l && l->buddy() == box)
            return l;
    return nullptr;
}

bool hasName(const QWidget* box)
{
    return !box->accessibleName().isEmpty() || buddyCaption(box) != nullptr;
}

bool isTabStop(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool holdsTabStop(const QWidget* w)
{
    if (isTabStop(w))
        return true;
    if (isWholeControl(w))
        return false;
    for (QObject* o : w->children())
        if (auto* c = qobject_cast<QWidget*>(o); c && !c->isWindow() && holdsTabStop(c))
            return true;
    return false;
}

// The children of container that hold a stop of the Tab chain, read in rows
// from the top, each row from the side reading starts from; a child frame is
// read whole at its place.
void collectInReadingOrder(QWidget* container, bool rightToLeft, QList<QWidget*>& out)
{
    QList<QWidget*> kids;
    for (QObject* o : container->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && holdsTabStop(w))
            kids << w;
    std::stable_sort(kids.begin(), kids.end(),
                     [](QWidget* a, QWidget* b) { return a->geometry().top() < b->geometry().top(); });
    QList<QList<QWidget*>> rows;
    for (QWidget* w : kids) {
        if (!rows.isEmpty()) {
            // A control whose top lies within the upper half of the row's
            // first control (or of itself) stands on that row.
            const QRect first = rows.last().first()->geometry();
            const QRect r = w->geometry();
            if (r.top() < first.top() + std::max(1, std::min(first.height(), r.height()) / 2)) {
                rows.last() << w;
                continue;
            }
        }
        rows << QList<QWidget*>{w};
    }
    for (QList<QWidget*>& row : rows) {
        std::stable_sort(row.begin(), row.end(), [rightToLeft](QWidget* a, QWidget* b) {
            return rightToLeft ? a->geometry().right() > b->geometry().right()
                               : a->geometry().left() < b->geometry().left();
        });
        for (QWidget* w : row) {
            if (isTabStop(w))
                out << w;
            if (!isWholeControl(w))
                collectInReadingOrder(w, rightToLeft, out);
        }
    }
}

// Lays out every managed part of root, so that geometry tells where each
// control will stand before the window is first shown.
void settleLayouts(QWidget* root)
{
    if (root->layout())
        root->layout()->activate();
    for (QWidget* w : root->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->isWindow())
            settleLayouts(w);
}

QString captionText(const QLabel* caption)
{
    return caption->text().simplified();
}

// The frame a focused picture shows: a dark ring with a light edge, seen on
// light and dark grounds alike.
class FocusMark : public QWidget {
public:
    explicit FocusMark(QWidget* picture) : QWidget(picture)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(picture->rect());
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 4));
        p.drawRoundedRect(ring, 4, 4);
        p.setPen(QPen(QColor(0x10, 0x3a, 0x6e), 2));
        p.drawRoundedRect(ring, 4, 4);
    }
};

// Whether the control is drawn by a skin's style sheet, which gives boxes and
// buttons a border of their own and no look for the keyboard focus.
bool drawnBySkin(const QWidget* w)
{
    if (!qApp->styleSheet().isEmpty())
        return true;
    for (; w; w = w->parentWidget())
        if (!w->styleSheet().isEmpty())
            return true;
    return false;
}

bool showsFocusRing(const QWidget* w)
{
    return (isInputBox(w) || qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w)) &&
           drawnBySkin(w);
}

// The frame the control with the keyboard focus shows under a skin: a ring
// along its edge in its own text colour, which the skin keeps readable on the
// control's ground. It lies over the control as a child of it, clear of the
// mouse, and moves to each control that takes the focus in its window.
class FocusRing : public QWidget {
public:
    static void watch(QWidget* window)
    {
        static const char key[] = "talvexFocusRing";
        if (!window || window->property(key).isValid())
            return;
        auto* ring = new FocusRing(window);
        window->setProperty(key, QVariant::fromValue<QObject*>(ring));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QWidget* control = parentWidget();
        p.setPen(QPen(control->palette().color(control->foregroundRole()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        return false;
    }

private:
    explicit FocusRing(QWidget* window) : QWidget(window), m_window(window)
    {
        setObjectName(QStringLiteral("FocusRing"));
        // A skin grounds every plain widget: the ring keeps the control seen.
        setStyleSheet(QStringLiteral("background: transparent; border: none;"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    }

    void follow(QWidget* now)
    {
        if (!m_window)
            return;
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        QWidget* control = now;
        // A list box's entry line hands its focus to the list box.
        for (QWidget* p = now ? now->parentWidget() : nullptr; p && !p->isWindow(); p = p->parentWidget())
            if (isWholeControl(p))
                control = p;
        if (!control || !m_window->isAncestorOf(control) || !showsFocusRing(control)) {
            hide();
            if (parentWidget() != m_window)
                setParent(m_window); // never left on a control that may go
            return;
        }
        setParent(control);
        setGeometry(control->rect());
        control->installEventFilter(this);
        raise();
        show();
    }

    QPointer<QWidget> m_window;
};

const char kPictureButton[] = "talvexPictureButton";

class PictureButton : public QObject {
public:
    PictureButton(QLabel* picture, std::function<void()> press, QLabel* otherFace)
        : QObject(picture), m_picture(picture), m_press(std::move(press)), m_otherFace(otherFace),
          m_mark(new FocusMark(picture))
    {
        picture->installEventFilter(this);
    }

    void press() const
    {
        if (m_press)
            m_press();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_picture)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::NoModifier && !key->isAutoRepeat() &&
                (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
                press();
                return true;
            }
            break;
        }
        case QEvent::FocusIn:
            m_mark->setGeometry(m_picture->rect());
            m_mark->show();
            m_mark->raise();
            break;
        case QEvent::FocusOut:
            m_mark->hide();
            break;
        case QEvent::Resize:
            m_mark->setGeometry(m_picture->rect());
            break;
        case QEvent::Hide:
            // Swapped for its other face: the focus goes with the look, not on
            // to the next control. The other face is shown here already (a
            // hidden widget cannot take the focus); its own show follows.
            if (m_otherFace && m_picture->isHidden() && m_picture->hasFocus()) {
                m_otherFace->show();
                m_otherFace->setFocus(Qt::OtherFocusReason);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QLabel* m_picture;
    std::function<void()> m_press;
    QPointer<QLabel> m_otherFace;
    FocusMark* m_mark;
};

// A picture button as a screen reader meets it: a push button that can be
// pressed.
class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Button) {}

    QStringList actionNames() const override
    {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
    }

    void doAction(const QString& action) override
    {
        if (action == QAccessibleActionInterface::pressAction()) {
            if (auto* b = widget()->property(kPictureButton).value<QObject*>())
                static_cast<PictureButton*>(b)->press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* pictureButtonInterface(const QString&, QObject* object)
{
    auto* w = qobject_cast<QWidget*>(object);
    if (w && w->property(kPictureButton).isValid())
        return new PictureButtonAccessible(w);
    return nullptr;
}

} // namespace

void nameAfterCaption(QWidget* box, QLabel* caption)
{
    // A buddy is what a screen reader finds a list box's caption by, and it
    // keeps a box's name the caption's text; a grid takes only a name of its own.
    const bool sibling = caption->parentWidget() == box->parentWidget();
    if (sibling)
        caption->setBuddy(box);
    if (!sibling || qobject_cast<QAbstractItemView*>(box))
        box->setAccessibleName(captionText(caption));
}

void nameGridBox(QWidget* box, const QString& row, const QString& column)
{
    box->setAccessibleName(row.simplified() + u' ' + column.simplified());
}

void nameBoxesAfterCaptions(QWidget* root)
{
    settleLayouts(root);
    const bool rightToLeft = root->layoutDirection() == Qt::RightToLeft;
    QList<QWidget*> boxes;
    QList<QLabel*> captions;
    for (QWidget* w : ownControls(root)) {
        if (isInputBox(w) && !hasName(w))
            boxes << w;
        else if (auto* l = qobject_cast<QLabel*>(w); l && !l->buddy() && !l->isHidden() && !captionText(l).isEmpty())
            captions << l;
    }
    auto boxBetween = [&](const QWidget* box, const QRect& span) {
        for (QWidget* other : box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != box && isInputBox(other) && !other->isHidden() && other->geometry().intersects(span))
                return true;
        return false;
    };
    // How far a caption lies from a box it could name: beside it on its line
    // (the side reading starts from first); else just above it. None when it
    // could not.
    auto besideGap = [&](const QWidget* box, const QLabel* l) -> int {
        const QRect b = box->geometry(), c = l->geometry();
        // On the box's line: a caption beside a tall box (a grid, a text
        // box) stands by its top line, not anywhere along its height.
        const int line = std::max(c.height(), std::min(b.height(), 2 * c.height()));
        if (std::abs(c.center().y() - b.center().y()) > line / 2)
            return -1;
        const bool onRight = c.center().x() > b.right();
        if (!onRight && c.center().x() >= b.left())
            return -1;
        const int gap = onRight ? c.left() - b.right() : b.left() - c.right();
        if (gap > 4 * b.height() + 40)
            return -1;
        const QRect span = onRight ? QRect(QPoint(b.right() + 1, b.top()), QPoint(c.left() - 1, b.bottom()))
                                   : QRect(QPoint(c.right() + 1, b.top()), QPoint(b.left() - 1, b.bottom()));
        if (span.width() > 0 && boxBetween(box, span))
            return -1;
        // A caption on the side reading starts from comes before one on the
        // other side.
        const bool readingSide = onRight == rightToLeft;
        return std::max(0, gap) + (readingSide ? 0 : 1 << 20);
    };
    auto aboveGap = [&](const QWidget* box, const QLabel* l) -> int {
        const QRect b = box->geometry(), c = l->geometry();
        const int gap = b.top() - c.bottom();
        const int overlap = std::min(b.right(), c.right()) - std::max(b.left(), c.left());
        if (gap < -c.height() / 2 || gap > c.height() + 20 || overlap < std::min(b.width(), c.width()) / 2)
            return -1;
        return std::max(0, gap);
    };
    // Each caption names one box: the closest pairs first, captions beside a
    // box before captions above one.
    for (auto gapOf : {std::function<int(const QWidget*, const QLabel*)>(besideGap),
                       std::function<int(const QWidget*, const QLabel*)>(aboveGap)}) {
        struct Pair {
            int gap;
            QWidget* box;
            QLabel* caption;
        };
        QList<Pair> pairs;
        for (QWidget* box : boxes)
            for (QLabel* l : captions)
                if (l->parentWidget() == box->parentWidget())
                    if (const int gap = gapOf(box, l); gap >= 0)
                        pairs << Pair{gap, box, l};
        std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.gap < b.gap; });
        for (const Pair& p : pairs) {
            if (!boxes.contains(p.box) || !captions.contains(p.caption))
                continue;
            nameAfterCaption(p.box, p.caption);
            boxes.removeOne(p.box);
            captions.removeOne(p.caption);
        }
    }
}

namespace {
// A multi-line box (QPlainTextEdit or QTextEdit): Tab moves the focus on, and
// a read-only one takes the focus and lets the keyboard move through it.
template <class Edit> void letTabLeave(Edit* edit)
{
    edit->setTabChangesFocus(true);
    if (edit->isReadOnly()) {
        edit->setFocusPolicy(Qt::StrongFocus);
        edit->setTextInteractionFlags(edit->textInteractionFlags() | Qt::TextSelectableByKeyboard);
    }
}
} // namespace

void letTabLeaveEveryBox(QWidget* root)
{
    for (QWidget* w : ownControls(root)) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            letTabLeave(edit);
        } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
            letTabLeave(text);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            view->setTabKeyNavigation(false);
        } else if (auto* line = qobject_cast<QLineEdit*>(w); line && line->isReadOnly()) {
            line->setFocusPolicy(Qt::StrongFocus);
        }
    }
}

void setReadingTabOrder(QWidget* root)
{
    settleLayouts(root);
    QList<QWidget*> chain;
    collectInReadingOrder(root, root->layoutDirection() == Qt::RightToLeft, chain);
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void makeKeyboardReady(QWidget* root, bool readingOrder)
{
    FocusRing::watch(root->window());
    letTabLeaveEveryBox(root);
    nameBoxesAfterCaptions(root);
    if (readingOrder)
        setReadingTabOrder(root);
}

void makePictureButton(QLabel* picture, const QString& name, std::function<void()> press, QLabel* otherFace)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(pictureButtonInterface);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    auto* button = new PictureButton(picture, std::move(press), otherFace);
    picture->setProperty(kPictureButton, QVariant::fromValue<QObject*>(button));
    picture->setFocusPolicy(Qt::StrongFocus);
    picture->setAccessibleName(name);
}

} // namespace talvex
