// Every window and panel as a user meets it: each text of a label, button,
// check box, radio button, group-box title or combo box fits its box, and
// reads against its ground at 4.5 : 1 or better (WCAG AA) on every skin.
//
// A window is added with one line in kWindows: a name, and how to open it
// from a data folder with two registered subjects (the saved skin is already
// in place); every state that shows other texts (a panel, a page, a scored
// sheet) gets a line of its own. A window that paints a ground of its own sets
// the colour of the text on it; a panel laid over a window while it is open is
// marked with markAsOverlay, so what it covers is not taken for cut text.
// Each offender is reported as window / control / text / what it needs and has.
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
#include "base/SubjectStore.h"
#include "capture/gui/ImportWindow.h"
#include "capture/gui/OnScreenTest.h"
#include "capture/gui/PaperAnswerSheet.h"
#include "gui/AppContext.h"
#include "gui/AppLook.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "scoring/gui/ScoringWindow.h"
#include "support/ScriptedPrompts.h"
#include "support/WindowCases.h"
#include "support/TempDataFolder.h"

#include <QAbstractButton>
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

// Texts whose colour is an effect of their own: the about box's two lines
// that change colour by the tick, one of them at random.
bool colourIsAnEffect(const QWidget* w)
{
    return w->window()->objectName() == u"About" && (w->objectName() == u"Label1" || w->objectName() == u"Label3");
}

QList<QWidget*> shownTexts(QWidget* window)
{
    QList<QWidget*> out;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window) && w->window() == window && showsFittedText(w))
            out << w;
    return out;
}

double luminance(QColor c)
{
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour the letters are drawn in, as the screen shows it: the pixel of
// their place that stands out most from the ground (the core of a stroke,
// where nothing of the ground shows through).
QColor inkOf(const QImage& shot, const QRect& letters, const QColor& ground)
{
    QColor best = ground;
    double most = 1.0;
    const QRect r = letters.intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = QColor::fromRgb(shot.pixel(x, y) | 0xff000000u);
            if (const double k = contrast(c, ground); k > most) {
                most = k;
                best = c;
            }
        }
    return best;
}

// The ground under a text: the colour that most of a thin ring around its
// letters shows, inside the control's own box.
QColor groundOf(const QImage& shot, const QRect& letters, const QRect& control)
{
    std::map<QRgb, int> counts;
    const QRect ring = letters.adjusted(-3, -3, 3, 3).intersected(control).intersected(shot.rect());
    for (int y = ring.top(); y <= ring.bottom(); ++y)
        for (int x = ring.left(); x <= ring.right(); ++x)
            if (!letters.contains(x, y))
                ++counts[shot.pixel(x, y) | 0xff000000u];
    if (counts.empty()) // letters fill the box: the box itself tells
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x)
                ++counts[shot.pixel(x, y) | 0xff000000u];
    QRgb best = 0xffffffffu;
    int most = -1;
    for (auto [rgb, n] : counts)
        if (n > most) {
            most = n;
            best = rgb;
        }
    return QColor::fromRgb(best);
}

// How the outline of a check box's or radio button's box stands out from the
// ground around it (a control's parts need 3 : 1); none for other controls.
std::optional<double> outlineContrast(const QImage& shot, const QWidget* w, QPoint at, qreal scale)
{
    const auto* b = qobject_cast<const QAbstractButton*>(w);
    const bool radio = qobject_cast<const QRadioButton*>(w) != nullptr;
    if (!b || (!radio && !qobject_cast<const QCheckBox*>(w)))
        return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    const QRect box = w->style()->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator,
                                                 &opt, w);
    const QRect inWindow((at + box.topLeft()) * scale, box.size() * scale);
    const QColor ground = groundOf(shot, inWindow, QRect(at * scale, w->size() * scale));
    // The outline: the box's outer band, clear of the mark inside.
    const QRect inner = inWindow.adjusted(3, 3, -3, -3);
    double most = 1.0;
    for (int y = inWindow.top(); y <= inWindow.bottom(); ++y)
        for (int x = inWindow.left(); x <= inWindow.right(); ++x)
            if (!inner.contains(x, y) && shot.rect().contains(x, y))
                most = std::max(most, contrast(QColor::fromRgb(shot.pixel(x, y) | 0xff000000u), ground));
    return most;
}

// A measure of fit of the test's own, apart from the one the windows are
// fitted by: a control of the same kind, font, text and look is painted at
// the control's size and in a box far larger than it needs, each time with
// its text and with a blank in its place (so that a group box's frame stands
// where it does under a title); the pixels the text changes are its ink. A text cut
// by its box, at a side, the top or the bottom, leaves less ink at the
// control's size than in the large box.
std::unique_ptr<QWidget> twinOf(const QWidget* w, bool withText)
{
    static const QString kBlank = QStringLiteral(" ");
    std::unique_ptr<QWidget> twin;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty())
            return nullptr;
        auto* t = new QLabel;
        t->setTextFormat(l->textFormat());
        t->setText(withText ? l->text() : kBlank);
        t->setAlignment(l->alignment());
        t->setWordWrap(l->wordWrap());
        t->setIndent(l->indent());
        t->setMargin(l->margin());
        t->setFrameShape(l->frameShape());
        t->setFrameShadow(l->frameShadow());
        t->setLineWidth(l->lineWidth());
        twin.reset(t);
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return nullptr;
        QAbstractButton* t = nullptr;
        if (qobject_cast<const QCheckBox*>(w))
            t = new QCheckBox;
        else if (qobject_cast<const QRadioButton*>(w))
            t = new QRadioButton;
        else if (const auto* push = qobject_cast<const QPushButton*>(w)) {
            auto* p = new QPushButton;
            p->setFlat(push->isFlat());
            t = p;
        } else
            return nullptr;
        t->setCheckable(b->isCheckable());
        t->setChecked(b->isChecked());
        t->setIcon(b->icon());
        t->setIconSize(b->iconSize());
        t->setText(withText ? b->text() : kBlank);
        twin.reset(t);
    } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return nullptr;
        auto* t = new QGroupBox;
        t->setFlat(g->isFlat());
        t->setAlignment(g->alignment());
        t->setTitle(withText ? g->title() : kBlank);
        twin.reset(t);
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        if (c->currentText().isEmpty())
            return nullptr;
        auto* t = new QComboBox;
        t->setEditable(c->isEditable());
        t->addItem(withText ? c->currentText() : kBlank);
        twin.reset(t);
    } else {
        return nullptr;
    }
    twin->setObjectName(w->objectName());
    twin->setLayoutDirection(w->layoutDirection());
    twin->setEnabled(w->isEnabled());
    // The look the control has: the style sheets of its window and of every
    // control it stands in, then its palette and its font as fitted.
    QStringList sheets;
    for (const QWidget* p = w; p; p = p->isWindow() ? nullptr : p->parentWidget())
        if (!p->styleSheet().isEmpty())
            sheets.prepend(p->styleSheet());
    if (!sheets.isEmpty())
        twin->setStyleSheet(sheets.join(u'\n'));
    twin->setPalette(w->palette());
    twin->ensurePolished();
    twin->setFont(w->font());
    if (auto* combo = qobject_cast<QComboBox*>(twin.get()); combo && combo->lineEdit())
        combo->lineEdit()->setFont(w->font());
    return twin;
}

// The number of pixels the text changes when the twin is painted at `size`.
int inkAt(const QWidget* w, QSize size)
{
    std::unique_ptr<QWidget> with = twinOf(w, true), without = twinOf(w, false);
    if (!with)
        return -1;
    auto paint = [size](QWidget* t) {
        t->resize(size);
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        t->render(&image);
        return image;
    };
    const QImage a = paint(with.get()), b = paint(without.get());
    int ink = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 60)
                ++ink;
        }
    return ink;
}

// What is missing of the text at the control's own size, as a share of its
// whole ink; none when it shows no such text or it shows whole.
std::optional<double> inkCut(const QWidget* w)
{
    const QSize own = w->size();
    // A wrapped label keeps its width, so its lines break where they do.
    const auto* label = qobject_cast<const QLabel*>(w);
    const QSize large = label && label->wordWrap() ? QSize(own.width(), own.height() * 3 + 200)
                                                   : QSize(own.width() * 3 + 600, own.height() * 3 + 200);
    const int whole = inkAt(w, large);
    if (whole <= 0)
        return std::nullopt;
    const int shown = inkAt(w, own);
    // The text's place moves by a fraction of a pixel between the two boxes,
    // which shades the edges of its strokes a little differently.
    const double missing = double(whole - shown) / whole;
    return missing > 0.04 && whole - shown > 6 ? std::optional<double>(missing) : std::nullopt;
}

// Saves what the check looked at, when TALVEX_SHOTS names a folder.
void keepShot(QWidget* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("TALVEX_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QString file = name;
    file.replace(u' ', u'_');
    window->grab().save(dir + u'/' + file + QStringLiteral(".png"));
}

} // namespace

class TstFitAndContrast : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpApplicationLook(); }

    // The rule the windows are fitted by, on plain controls.
    void longLabelStepsDownInItsBox()
    {
        QWidget window;
        window.resize(400, 200);
        auto* label = new QLabel(QStringLiteral("وضعيت تأهل خود را مشخص کنيد"), &window);
        label->setGeometry(10, 10, 145, 30);
        const QFont own = label->font();
        QVERIFY(textMisfit(label).has_value());
        QVERIFY(inkCut(label).has_value()); // the test's own measure sees it cut too
        fitText(label);
        QVERIFY(!textMisfit(label).has_value());
        QVERIFY(!inkCut(label).has_value());
        QCOMPARE(label->geometry(), QRect(10, 10, 145, 30));
        QVERIFY(label->font().pointSizeF() < own.pointSizeF());
        QVERIFY(label->font().pointSizeF() >= kTextFloorPointSize);
        QVERIFY(!label->wordWrap());
        // A shorter text is fitted afresh from the label's own font.
        label->setText(QStringLiteral("سن"));
        fitText(label);
        QCOMPARE(label->font().pointSizeF(), own.pointSizeF());
    }

    // The test's own measure of a cut text, on texts cut at a side, at the
    // bottom and in a button; and on the same texts with room.
    void inkMeasureSeesCutTexts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("cut");
        QTest::newRow("label, too narrow") << QStringLiteral("label") << QSize(90, 30) << true;
        QTest::newRow("label, too low") << QStringLiteral("label") << QSize(300, 9) << true;
        QTest::newRow("label, room") << QStringLiteral("label") << QSize(300, 40) << false;
        QTest::newRow("button, too narrow") << QStringLiteral("button") << QSize(70, 30) << true;
        QTest::newRow("button, room") << QStringLiteral("button") << QSize(300, 30) << false;
    }
    void inkMeasureSeesCutTexts()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(bool, cut);
        QWidget window;
        window.resize(400, 200);
        const QString text = QStringLiteral("وضعيت تأهل خود را مشخص کنيد");
        QWidget* w = kind == u"label" ? static_cast<QWidget*>(new QLabel(text, &window))
                                      : static_cast<QWidget*>(new QPushButton(text, &window));
        w->setGeometry(QRect(QPoint(10, 10), size));
        QCOMPARE(inkCut(w).has_value(), cut);
    }

    void labelWrapsWhenOneLineCannotHoldIt()
    {
        QWidget window;
        window.resize(400, 200);
        auto* label = new QLabel(QStringLiteral("من سعي كرده ام كه به تمام عبارات با صداقت و درستي جواب بدهم"), &window);
        label->setGeometry(10, 10, 120, 90);
        fitText(label);
        QVERIFY(label->wordWrap());
        QVERIFY(!textMisfit(label).has_value());
        QCOMPARE(label->geometry(), QRect(10, 10, 120, 90));
    }

    void textUnderAnotherControlDoesNotFit()
    {
        QWidget window;
        window.resize(400, 200);
        auto* label = new QLabel(QStringLiteral("آيا به تمام عبارات پاسخ داده ايد"), &window);
        label->setGeometry(10, 10, 300, 40);
        auto* list = new QComboBox(&window);
        list->setObjectName(QStringLiteral("Combo2"));
        list->setGeometry(10, 35, 300, 30); // drawn over the label's lower part
        const std::optional<TextMisfit> m = textMisfit(label);
        QVERIFY(m.has_value());
        QCOMPARE(m->coveredBy, QStringLiteral("Combo2"));
        // Its text kept to the free top, the label reads whole.
        label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
        fitText(label);
        const std::optional<TextMisfit> after = textMisfit(label);
        QVERIFY2(!after.has_value(), qPrintable(after ? after->coveredBy : QString()));
    }

    void textBeyondItsParentIsCut()
    {
        QWidget window;
        window.resize(400, 200);
        auto* panel = new QFrame(&window);
        panel->setObjectName(QStringLiteral("Frame10"));
        panel->setGeometry(0, 0, 100, 100);
        auto* button = new QPushButton(QStringLiteral("ذخيره"), panel);
        button->setGeometry(60, 10, 120, 30);
        const std::optional<TextMisfit> m = textMisfit(button);
        QVERIFY(m.has_value());
        QCOMPARE(m->coveredBy, QStringLiteral("clipped by Frame10"));
    }

    void listEntryWiderThanItsBox()
    {
        QWidget window;
        window.resize(400, 200);
        auto* list = new QComboBox(&window);
        list->addItems({QStringLiteral("مرد"), QStringLiteral("وضعيت تأهل خود را مشخص کنيد")});
        list->setGeometry(10, 10, 80, 26);
        const std::optional<TextMisfit> m = textMisfit(list);
        QVERIFY(m.has_value());
        QCOMPARE(m->text, QStringLiteral("وضعيت تأهل خود را مشخص کنيد"));
        QVERIFY(m->needed.width() > m->available.width());
    }

    // Scores arrive in a chart window that is already on screen, and may
    // have three digits: each label is fitted when its value comes, and shows
    // it whole (both subjects of the couple window).
    void scoresArrivingInAShownWindowFit_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("raw");
        for (const char* window : {"profile", "couple"})
            for (const char* raw : {"100", "106", "112"})
                QTest::addRow("%s, raw %s", window, raw) << QString::fromLatin1(window) << QString::fromLatin1(raw);
    }

    void scoresArrivingInAShownWindowFit()
    {
        QFETCH(QString, window);
        QFETCH(QString, raw);
        Fixture f(QStringLiteral("1"));
        QWidget* w = nullptr;
        if (window == u"profile") {
            auto* profile = f.keep(new ProfileChartWindow);
            profile->load();
            QVERIFY(QTest::qWaitForWindowExposed(profile));
            results::ChartSnapshot s = chartedSubject();
            s.raw.fill(raw);
            profile->setSnapshot(s);
            w = profile;
        } else {
            ScoreValues raws, ts;
            raws.fill(raw);
            ts.fill(QStringLiteral("50"));
            QVERIFY(f.tmp.subjects().storeScores(QStringLiteral("1"), raws, ts, QStringLiteral("ok")).has_value());
            auto* couple = f.keep(new CoupleProfileWindow(*f.ctx));
            couple->load(kTerm);
            QVERIFY(QTest::qWaitForWindowExposed(couple));
            for (const char* button : {"Command1", "Command2"}) {
                f.prompts.inputs.enqueue(QStringLiteral("1"));
                click(couple, button);
            }
            w = couple;
        }
        QApplication::processEvents();
        keepShot(w, QStringLiteral("%1 raw %2").arg(window, raw));
        int shown = 0;
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (l->text() != raw)
                continue;
            ++shown;
            QVERIFY2(!inkCut(l), qPrintable(l->objectName()));
            const std::optional<TextMisfit> m = textMisfit(l);
            QVERIFY2(!m, qPrintable(QStringLiteral("%1 \"%2\" needs %3, has %4 %5")
                                        .arg(l->objectName(), raw)
                                        .arg(m ? m->needed.width() : 0)
                                        .arg(m ? m->available.width() : 0)
                                        .arg(m ? m->coveredBy : QString())));
        }
        QCOMPARE(shown, window == u"profile" ? 35 : 70);
    }

    // The scale captions beside the profile stand clear of the chart frame's
    // side lines, in both windows that draw it.
    void scaleCaptionsStandClearOfTheFrame_data()
    {
        QTest::addColumn<bool>("couple");
        QTest::newRow("profile") << false;
        QTest::newRow("couple") << true;
    }

    void scaleCaptionsStandClearOfTheFrame()
    {
        QFETCH(bool, couple);
        Fixture f(QStringLiteral("1"));
        QWidget* w = nullptr;
        if (couple) {
            auto* c = f.keep(new CoupleProfileWindow(*f.ctx));
            c->load(kTerm);
            w = c;
        } else {
            w = profileChart(f);
        }
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QApplication::processEvents();
        // The frame's side lines, two pixels about twips 495 and 11940.
        const int left = twips(480), right = twips(11955);
        int captions = 0;
        for (int i = 0; i <= 14; ++i) {
            auto* l = w->findChild<QLabel*>(QStringLiteral("Label3(%1)").arg(i));
            if (!l || l->text().isEmpty())
                continue;
            const std::optional<TextPlace> shown = textPlace(l);
            QVERIFY(shown);
            ++captions;
            const QRect letters(l->mapTo(w, shown->rect.topLeft()), shown->rect.size());
            QVERIFY2(letters.right() < left - 1 || letters.left() > right + 1,
                     qPrintable(QStringLiteral("%1 \"%2\" at %3..%4, frame lines at %5 and %6")
                                    .arg(l->objectName(), l->text())
                                    .arg(letters.left())
                                    .arg(letters.right())
                                    .arg(left)
                                    .arg(right)));
            QVERIFY2(!textMisfit(l), qPrintable(l->objectName()));
        }
        QCOMPARE(captions, 15); // with the T row caption, Label3(1)
    }

    void textsFit_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("skin");
        // The seeded skin, a dark one, and the plain look without a skin.
        for (int i = 0; i < int(kWindows.size()); ++i)
            for (const char* skin : {"1", "48", "none"}) {
                if (!kWindows[i].skinned && skin != QByteArray("1"))
                    continue;
                QTest::addRow("%s, skin %s", kWindows[i].name, skin) << i << QString::fromLatin1(skin);
            }
    }

    void textsFit()
    {
        QFETCH(int, window);
        QFETCH(QString, skin);
        const WindowCase& c = kWindows[window];
        Fixture f(skin);
        QWidget* w = openCase(f, c);
        keepShot(w, QStringLiteral("%1 skin %2").arg(QLatin1String(c.name), skin));
        QStringList offenders;
        for (QWidget* t : shownTexts(w))
            if (const std::optional<double> cut = inkCut(t))
                offenders << QStringLiteral("%1 / %2 / \"%3\" / %4% of its ink cut off by its box")
                                 .arg(QLatin1String(c.name), describe(t), textPlace(t) ? textPlace(t)->text : QString())
                                 .arg(*cut * 100, 0, 'f', 0);
        // Covered by another control, or cut by a parent: what the windows'
        // own measure finds besides.
        for (QWidget* t : shownTexts(w))
            if (const std::optional<TextMisfit> m = textMisfit(t))
                offenders << QStringLiteral("%1 / %2 / \"%3\" / needs %4x%5, has %6x%7%8")
                                 .arg(QLatin1String(c.name), describe(t), m->text)
                                 .arg(m->needed.width())
                                 .arg(m->needed.height())
                                 .arg(m->available.width())
                                 .arg(m->available.height())
                                 .arg(m->coveredBy.isEmpty() ? QString() : QStringLiteral(", under ") + m->coveredBy);
        for (const QString& o : offenders)
            qWarning().noquote() << o;
        QVERIFY2(offenders.isEmpty(),
                 qPrintable(QStringLiteral("%1 texts do not fit (listed above)").arg(offenders.size())));
    }

    void textsReadOnEverySkin_data()
    {
        QTest::addColumn<int>("window");
        for (int i = 0; i < int(kWindows.size()); ++i)
            QTest::addRow("%s", kWindows[i].name) << i;
    }

    void textsReadOnEverySkin()
    {
        QFETCH(int, window);
        const WindowCase& c = kWindows[window];
        // Each text that reads too faintly, with the skins it does so on.
        std::map<QString, QStringList> offenders;
        Fixture f(QStringLiteral("1"));
        for (int skin = 1; skin <= (c.skinned ? 48 : 1); ++skin) {
            f.setSkin(QString::number(skin));
            QWidget* w = openCase(f, c);
            // Drawn at twice the size, so that even a thin stroke (a hyphen)
            // has pixels of full ink.
            const qreal scale = 2.0;
            QImage shot(w->size() * scale, QImage::Format_ARGB32_Premultiplied);
            shot.setDevicePixelRatio(scale);
            shot.fill(Qt::transparent);
            w->render(&shot);
            for (QWidget* t : shownTexts(w)) {
                const std::optional<TextPlace> shown = textPlace(t);
                if (!shown || !t->isEnabled() || colourIsAnEffect(t))
                    continue;
                const TextPlace& place = *shown;
                const QPoint at = t->mapTo(w, QPoint(0, 0));
                const QRect letters((at + place.rect.topLeft()) * scale, place.rect.size() * scale);
                const QRect control(at * scale, t->size() * scale);
                const QColor ground = groundOf(shot, letters, control);
                const QColor ink = inkOf(shot, letters, ground);
                const double ratio = contrast(ink, ground);
                if (const std::optional<double> edge = outlineContrast(shot, t, at, scale); edge && *edge < 3.0)
                    offenders[QStringLiteral("%1 / %2 / outline of its box").arg(QLatin1String(c.name), describe(t))]
                        << QStringLiteral("skin %1: %2 : 1").arg(skin).arg(*edge, 0, 'f', 2);
                if (ratio < 4.5)
                    offenders[QStringLiteral("%1 / %2 / \"%3\"").arg(QLatin1String(c.name), describe(t), place.text)]
                        << QStringLiteral("skin %1: %2 on %3, %4 : 1")
                               .arg(skin)
                               .arg(ink.name(), ground.name())
                               .arg(ratio, 0, 'f', 2);
            }
            f.closeWindows();
        }
        for (const auto& [text, skins] : offenders)
            qWarning().noquote() << text << "/" << skins.join(QStringLiteral("; "));
        QVERIFY2(offenders.empty(), qPrintable(QStringLiteral("%1 texts read below 4.5 : 1 (listed above)")
                                                   .arg(offenders.size())));
    }
};

QTEST_MAIN(TstFitAndContrast)
#include "tst_fit_and_contrast.moc"
