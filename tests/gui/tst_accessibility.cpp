// Every window and panel as a user who cannot use a mouse, or cannot see the
// screen, meets it: each input box has a name a screen reader speaks, unique
// in its window; Tab from the first control reaches every control that takes
// the focus and comes back to the first, each key moving the focus on (no box
// keeps it), and Shift+Tab walks the same way back.
//
// The windows are opened as the fit-and-contrast check opens them: one line
// in kWindows for each window and each state that shows other controls.
// Each offender is reported as window / control / problem; with
// TALVEX_A11Y_LIST set, every name and each window's Tab order are listed.
#include "app/gui/About.h"
#include "app/gui/ExitDialog.h"
#include "maintenance/gui/UpdateCheckWindow.h"
#include "maintenance/gui/BackupWindow.h"
#include "maintenance/gui/DownloadWindow.h"
#include "results/ChartSnapshot.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "app/gui/MainWindow.h"
#include "app/gui/SubjectLookup.h"
#include "base/Schema.h"
#include "capture/gui/ImportWindow.h"
#include "capture/gui/OnScreenTest.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/TextFit.h"
#include "scoring/gui/ScoringWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowCases.h"
#include "support/TempDataFolder.h"

#include "gui/Accessibility.h"

#include <QAccessible>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTableView>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTest>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace talvex;
using talvex::test::ScriptedPrompts;
using talvex::test::TempDataFolder;

namespace {

using namespace talvex::test::windows;

// Every window and panel state, one line each in support/WindowCases.
const std::vector<WindowCase>& kWindows = everyWindow();

// A control that is one stop of the Tab chain however many widgets it is made of.
bool isWholeControl(const QWidget* w)
{
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w);
}

// The control of the window a widget is, or is a part of.
QWidget* controlOf(QWidget* w, QWidget* window)
{
    QWidget* control = w;
    for (QWidget* p = w ? w->parentWidget() : nullptr; p && p != window; p = p->parentWidget())
        if (isWholeControl(p))
            control = p;
    return control;
}

bool isInputBox(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w);
}

bool takesTabFocus(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The controls of the window a user meets now: shown, its own (not a part of
// another control), and not a window of their own.
QList<QWidget*> shownControls(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && w->isVisibleTo(window) && controlOf(w, window) == w)
            out << w;
    return out;
}

// Every control that Tab should reach: shown, enabled, taking the focus by Tab.
QList<QWidget*> tabStops(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : shownControls(window))
        if (w->isEnabled() && takesTabFocus(w) && !w->focusProxy())
            out << w;
    return out;
}

// The name a screen reader speaks for the control. A list box gives the entry
// it shows as its name, which tells nothing of what it holds; the reader
// names it by the caption it is labelled by.
QString accessibleName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (!face)
        return {};
    if (qobject_cast<QComboBox*>(w)) {
        for (const auto& [label, relation] : face->relations(QAccessible::Label))
            if (const QString name = label->text(QAccessible::Name).simplified(); !name.isEmpty())
                return name;
        return {};
    }
    return face->text(QAccessible::Name).simplified();
}

// The radio buttons Tab treats as one stop: Tab enters a group of exclusive
// choices at its checked one, and the arrows move within it.
QList<QWidget*> choicesWith(QAbstractButton* b)
{
    QList<QWidget*> out;
    if (!qobject_cast<QRadioButton*>(b))
        return {b};
    if (QButtonGroup* g = b->group(); g && g->exclusive()) {
        for (QAbstractButton* o : g->buttons())
            out << o;
        return out;
    }
    if (!b->autoExclusive())
        return {b};
    for (QRadioButton* o : b->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
        if (o->autoExclusive() && !o->group())
            out << o;
    return out;
}

// Names missing or shared, one line each.
QStringList namingOffenders(const char* window, QWidget* w)
{
    QStringList offenders;
    std::map<QString, QStringList> holders;
    for (QWidget* c : shownControls(w)) {
        const bool focusable = takesTabFocus(c) && c->isEnabled();
        if (!isInputBox(c) && !focusable)
            continue;
        if (isInputBox(c) && c->isEnabled() && !takesTabFocus(c))
            offenders << QStringLiteral("%1 / %2 / is out of the Tab order").arg(QLatin1String(window), describe(c));
        const QString name = accessibleName(c);
        if (qEnvironmentVariableIsSet("TALVEX_A11Y_LIST"))
            qInfo().noquote() << window << "/" << describe(c) << "/" << name;
        if (name.isEmpty())
            offenders << QStringLiteral("%1 / %2 / has no accessible name").arg(QLatin1String(window), describe(c));
        else if (!std::any_of(name.begin(), name.end(), [](QChar ch) { return ch.isLetterOrNumber(); }))
            offenders << QStringLiteral("%1 / %2 / is named \"%3\", which says nothing")
                             .arg(QLatin1String(window), describe(c), name);
        else if (isInputBox(c))
            holders[name] << describe(c);
    }
    for (const auto& [name, boxes] : holders)
        if (boxes.size() > 1)
            offenders << QStringLiteral("%1 / %2 / share the name \"%3\"")
                             .arg(QLatin1String(window), boxes.join(QStringLiteral(", ")), name);
    return offenders;
}

// Presses the key until the focus comes back to where it started; the
// controls it stopped at, in order. Stops early when a key leaves the focus
// where it was.
QList<QWidget*> walk(QWidget* window, QWidget* first, Qt::KeyboardModifiers mods, int limit, QStringList& offenders,
                     const char* name)
{
    QList<QWidget*> seen;
    QWidget* at = first;
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, mods);
        QWidget* now = controlOf(QApplication::focusWidget(), window);
        // A window with one control keeps the focus on it, and rightly.
        if (now == at && limit > 3) {
            offenders << QStringLiteral("%1 / %2 / keeps the focus on %3")
                             .arg(QLatin1String(name), describe(at),
                                  mods == Qt::NoModifier ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab"));
            return seen;
        }
        if (!now || now->window() != window) {
            offenders << QStringLiteral("%1 / %2 / Tab leaves the window").arg(QLatin1String(name), describe(at));
            return seen;
        }
        if (now == first)
            return seen;
        seen << now;
        at = now;
    }
    offenders << QStringLiteral("%1 / %2 / Tab never comes back to it").arg(QLatin1String(name), describe(first));
    return seen;
}

QStringList tabOffenders(const char* name, QWidget* w)
{
    QStringList offenders;
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        return {QStringLiteral("%1 / - / the window does not become active").arg(QLatin1String(name))};
    const QList<QWidget*> stops = tabStops(w);
    if (stops.isEmpty())
        return {};
    // The first stop of the window's chain.
    QWidget* first = nullptr;
    for (QWidget* n = w->nextInFocusChain(); n != w && !first; n = n->nextInFocusChain())
        if (stops.contains(n))
            first = n;
    if (!first)
        return {QStringLiteral("%1 / - / no control of the Tab chain is shown").arg(QLatin1String(name))};
    first->setFocus(Qt::TabFocusReason);
    if (controlOf(QApplication::focusWidget(), w) != first)
        return {QStringLiteral("%1 / %2 / does not take the focus").arg(QLatin1String(name), describe(first))};
    const int limit = int(stops.size()) + 2;
    const QList<QWidget*> forth = walk(w, first, Qt::NoModifier, limit, offenders, name);
    if (qEnvironmentVariableIsSet("TALVEX_A11Y_LIST")) {
        QStringList order{describe(first)};
        for (QWidget* s : forth)
            order << describe(s);
        qInfo().noquote() << name << "/ Tab order /" << order.join(QStringLiteral(" > "));
    }
    for (QWidget* s : stops) {
        bool reached = false;
        for (QWidget* c : qobject_cast<QAbstractButton*>(s) ? choicesWith(static_cast<QAbstractButton*>(s))
                                                             : QList<QWidget*>{s})
            reached = reached || c == first || forth.contains(c);
        if (!reached)
            offenders << QStringLiteral("%1 / %2 / Tab never reaches it").arg(QLatin1String(name), describe(s));
    }
    if (!offenders.isEmpty())
        return offenders;
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> back = walk(w, first, Qt::ShiftModifier, limit, offenders, name);
    std::reverse(back.begin(), back.end());
    if (offenders.isEmpty() && back != forth)
        offenders << QStringLiteral("%1 / - / Shift+Tab does not walk the Tab order back").arg(QLatin1String(name));
    return offenders;
}

const WindowCase& caseNamed(const char* name)
{
    for (const WindowCase& c : kWindows)
        if (qstrcmp(c.name, name) == 0)
            return c;
    qFatal("no window case %s", name);
}

} // namespace

class TstAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }

    void windows_data()
    {
        QTest::addColumn<int>("window");
        for (int i = 0; i < int(kWindows.size()); ++i)
            QTest::addRow("%s", kWindows[i].name) << i;
    }

    // Every input box named and unique; Tab and Shift+Tab go round the window.
    void windows()
    {
        QFETCH(int, window);
        const WindowCase& c = kWindows[window];
        Fixture f(QStringLiteral("1"));
        QWidget* w = openCase(f, c);
        QStringList offenders = namingOffenders(c.name, w);
        offenders << tabOffenders(c.name, w);
        for (const QString& o : offenders)
            qWarning().noquote() << o;
        QVERIFY2(offenders.isEmpty(), qPrintable(QStringLiteral("%1 problems (listed above)").arg(offenders.size())));
    }

    // Tab reads a hand-placed window in rows from the top, each row from the
    // side reading starts from; a frame is read whole where it stands.
    void tabFollowsReadingOrder_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("right to left") << Qt::RightToLeft
                                       << QStringList{"a3", "a2", "a1", "f2", "f1", "b2", "b1", "c1"};
        QTest::newRow("left to right") << Qt::LeftToRight
                                       << QStringList{"a1", "a2", "a3", "b1", "b2", "f1", "f2", "c1"};
    }
    void tabFollowsReadingOrder()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(QStringList, expected);
        QWidget window;
        window.setLayoutDirection(direction);
        window.resize(400, 200);
        // Made in an order of their own; each named for its row and its place
        // from the left. The boxes of a row stand a little out of line.
        auto box = [&](QWidget* parent, const char* name, int x, int y) {
            auto* e = new QLineEdit(parent);
            e->setObjectName(QLatin1String(name));
            e->setGeometry(x, y, 60, 24);
        };
        box(&window, "c1", 10, 150);
        box(&window, "a2", 110, 12);
        box(&window, "b1", 10, 60);
        box(&window, "a1", 10, 10);
        auto* frame = new QFrame(&window);
        frame->setGeometry(300, 55, 95, 80);
        box(frame, "f2", 50, 5);
        box(frame, "f1", 0, 5);
        box(&window, "a3", 210, 14);
        box(&window, "b2", 110, 58);
        setReadingTabOrder(&window);
        QStringList chain;
        for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if (qobject_cast<QLineEdit*>(w))
                chain << w->objectName();
        // The chain is a ring: read it from the first of the reading.
        const qsizetype first = chain.indexOf(expected.first());
        QVERIFY(first >= 0);
        chain = chain.mid(first) + chain.mid(0, first);
        QCOMPARE(chain, expected);
    }

    // A box takes the caption on its line (on the side reading starts from
    // before the other), else the caption just above it; each caption names
    // one box; a tall grid beside small boxes does not take their captions.
    void boxesTakeTheirCaptions()
    {
        QWidget window;
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(600, 400);
        auto label = [&](const QString& text, QRect r) {
            auto* l = new QLabel(text, &window);
            l->setGeometry(r);
            return l;
        };
        auto box = [&](QWidget* w, const char* name, QRect r) {
            w->setParent(&window);
            w->setObjectName(QLatin1String(name));
            w->setGeometry(r);
            return w;
        };
        // Two columns, each caption right of its box.
        label(QStringLiteral(":نام"), {500, 10, 80, 24});
        QWidget* name = box(new QLineEdit, "name", {380, 10, 110, 24});
        label(QStringLiteral(":تاريخ"), {290, 10, 80, 24});
        QWidget* date = box(new QLineEdit, "date", {170, 10, 110, 24});
        // A list with its caption on its left, nothing on its right.
        label(QStringLiteral(":گروه"), {390, 50, 80, 24});
        QWidget* group = box(new QComboBox, "group", {480, 50, 110, 24});
        // A grid at the left, its caption above it, beside the boxes above.
        label(QStringLiteral("مشخصات"), {10, 40, 150, 20});
        QWidget* grid = box(new QTableView, "grid", {10, 62, 150, 300});
        // A multi-line box under its caption.
        label(QStringLiteral("يادداشت"), {420, 228, 160, 20});
        QWidget* note = box(new QPlainTextEdit, "note", {420, 250, 160, 80});
        nameBoxesAfterCaptions(&window);
        QCOMPARE(accessibleName(name), QStringLiteral(":نام"));
        QCOMPARE(accessibleName(date), QStringLiteral(":تاريخ"));
        QCOMPARE(accessibleName(group), QStringLiteral(":گروه"));
        QCOMPARE(accessibleName(grid), QStringLiteral("مشخصات"));
        QCOMPARE(accessibleName(note), QStringLiteral("يادداشت"));
    }

    // A name taken from a caption follows the caption: the subject-code term
    // typed in the clinic details names the code box of the registration.
    void namesFollowTheTerm()
    {
        Fixture f(QStringLiteral("1"));
        QWidget* w = settingsPanel(f, "Command67");
        auto* term = w->findChild<QLineEdit*>(QStringLiteral("Text23"));
        term->setText(QStringLiteral("شماره پرونده"));
        QCOMPARE(accessibleName(term), QStringLiteral("شماره پرونده"));
        click(w, "Command1");
        QCOMPARE(accessibleName(w->findChild<QLineEdit*>(QStringLiteral("Text11"))), QStringLiteral(":شماره پرونده"));
    }

    // Under a skin the box or button with the focus shows a frame; in the
    // plain look the style shows the focus itself and nothing is added.
    void focusShowsUnderASkin()
    {
        for (const char* skin : {"1", "none"}) {
            Fixture f(QString::fromLatin1(skin));
            QWidget* w = openCase(f, caseNamed("ScoringWindow scored"));
            w->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(w));
            auto* box = w->findChild<QLineEdit*>(QStringLiteral("N(7)"));
            auto* other = w->findChild<QPushButton*>(QStringLiteral("Command4"));
            other->setFocus(Qt::TabFocusReason);
            const QImage plain = box->grab().toImage();
            box->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage focused = box->grab().toImage();
            auto* ring = w->findChild<QWidget*>(QStringLiteral("FocusRing"));
            QVERIFY(ring);
            if (QByteArray(skin) == "none") {
                QVERIFY(!ring->isVisible());
                continue;
            }
            QVERIFY(ring->isVisible());
            QCOMPARE(ring->parentWidget(), box);
            QVERIFY(focused != plain);
            // The box's value still shows through.
            QVERIFY(box->grab().toImage() == focused);
            other->setFocus(Qt::TabFocusReason);
            QCOMPARE(ring->parentWidget(), other);
        }
    }

    // The lookup's grid keeps the arrows for moving between its rows while
    // Tab leaves it.
    void lookupGridMovesByArrows()
    {
        Fixture f(QStringLiteral("1"));
        auto* w = f.keep(new SubjectLookup(*f.ctx, kTerm));
        w->load();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto* grid = w->findChild<QTableView*>(QStringLiteral("DataGrid1"));
        grid->setFocus(Qt::TabFocusReason);
        grid->setCurrentIndex(grid->model()->index(0, 0));
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 1);
        QTest::keyClick(grid, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget() != grid);
    }
};

QTEST_MAIN(TstAccessibility)
#include "tst_accessibility.moc"
