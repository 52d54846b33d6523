#include "results/gui/ChartParts.h"

#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "results/ProfileChart.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <optional>

namespace talvex::chartparts {

namespace {

bool isLatin(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x0590)
            return false;
    return true;
}

// One pixel at the screen's density, in twips.
constexpr double Px = 15;

QPen pen(const QColor& colour, double pixels, Qt::PenStyle style = Qt::SolidLine)
{
    QPen p(colour, pixels * Px, style, Qt::FlatCap);
    return p;
}

} // namespace

QFont typeface(const QString& family, double points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QFont plainFont(double points, bool bold)
{
    return typeface(QStringLiteral("MS Sans Serif"), points, bold);
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width, int height,
              const QFont& f, Qt::Alignment align)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(f);
    l->setLayoutDirection(isLatin(text) ? Qt::LeftToRight : Qt::RightToLeft);
    l->setAlignment(align | Qt::AlignAbsolute);
    l->setContentsMargins(0, 0, 0, 0);
    l->setMargin(0);
    placeTwips(l, left, top, width, height);
    return l;
}

namespace {

// Where a score label's column stands: the middle of its designed box, in
// pixels of its parent.
const char* const ColumnMiddle = "talvexColumnMiddle";

} // namespace

QLabel* scoreLabel(QWidget* parent, const QString& name, int left, int top, int room, const QFont& f)
{
    constexpr int designWidth = 270;
    const int width = std::max(designWidth, room);
    QLabel* l = label(parent, name, QString(), left - (width - designWidth) / 2, top, width, 255, f);
    l->setProperty(ColumnMiddle, l->x() + l->width() / 2.0);
    return l;
}

void fitScoreRow(const std::array<QLabel*, results::ScaleCount>& row, const results::ScaleTexts& values,
                 const QFont& face)
{
    // The smallest face tried; below it a row of values too long for their
    // columns is left as close as it is, still whole.
    constexpr double smallest = 4.0;
    constexpr double step = 0.25;
    // Antialiased letters grey a pixel beyond their outlines.
    constexpr double softEdge = 1.0;
    // How far a value may stand aside from the middle of its column, as a
    // share of the room to its nearer neighbour: still plainly under it.
    constexpr double aside = 0.2;

    struct Value {
        QLabel* label;
        double middle;     // of its column
        double inkLeft;    // its letters, from the middle of its label
        double inkRight;
        double leeway;     // how far it may stand aside
        int left = 0;      // where its label is put
    };
    auto column = [](QLabel* l) { return l->property(ColumnMiddle).toDouble(); };

    // The values at one face, placed under their columns with a digit's
    // advance of air between their letters; none when they cannot be.
    auto place = [&](const QFont& f) -> std::optional<QList<Value>> {
        const QFontMetricsF m(f);
        const double air = m.horizontalAdvance(QLatin1Char('0')) + softEdge;
        QList<Value> shown;
        for (int k = 0; k < results::ScaleCount; ++k) {
            const QString& text = values[k];
            if (text.trimmed().isEmpty())
                continue;
            const double advance = m.horizontalAdvance(text);
            if (advance > row[k]->width())
                return std::nullopt;
            const QRectF tight = m.tightBoundingRect(text);
            shown.append(Value{row[k], column(row[k]), -advance / 2 + tight.left(), -advance / 2 + tight.right(), 0});
        }
        for (qsizetype i = 0; i < shown.size(); ++i) {
            double room = 1e9;
            if (i > 0)
                room = std::min(room, shown[i].middle - shown[i - 1].middle);
            if (i + 1 < shown.size())
                room = std::min(room, shown[i + 1].middle - shown[i].middle);
            shown[i].leeway = room < 1e9 ? room * aside : 0;
        }
        // The least step from each value's middle to the next one's.
        auto gap = [&](qsizetype i) { return air + shown[i].inkRight - shown[i + 1].inkLeft; };
        // The leftmost and rightmost middles each value can take.
        const qsizetype n = shown.size();
        QList<double> low(n), high(n);
        for (qsizetype i = 0; i < n; ++i) {
            low[i] = shown[i].middle - shown[i].leeway;
            if (i > 0)
                low[i] = std::max(low[i], low[i - 1] + gap(i - 1));
            if (low[i] > shown[i].middle + shown[i].leeway)
                return std::nullopt;
        }
        for (qsizetype i = n - 1; i >= 0; --i) {
            high[i] = shown[i].middle + shown[i].leeway;
            if (i + 1 < n)
                high[i] = std::min(high[i], high[i + 1] - gap(i));
        }
        // As near its column as its neighbours let it, in whole pixels.
        double previous = 0;
        for (qsizetype i = 0; i < n; ++i) {
            double middle = std::clamp(shown[i].middle, low[i], std::max(low[i], high[i]));
            if (i > 0)
                middle = std::max(middle, previous + gap(i - 1));
            const int width = shown[i].label->width();
            shown[i].left = int(std::ceil(middle - width / 2.0));
            previous = shown[i].left + width / 2.0;
            if (previous > shown[i].middle + shown[i].leeway + 1)
                return std::nullopt;
        }
        return shown;
    };

    QFont f = face;
    std::optional<QList<Value>> placed;
    for (double size = face.pointSizeF(); size >= smallest - 1e-9; size -= step) {
        f.setPointSizeF(size);
        placed = place(f);
        if (placed)
            break;
    }
    for (int k = 0; k < results::ScaleCount; ++k) {
        QLabel* l = row[k];
        l->move(int(std::round(column(l) - l->width() / 2.0)), l->y());
        l->setText(values[k]);
        setFitFont(l, f);
    }
    if (placed)
        for (const Value& v : *placed)
            v.label->move(v.left, v.label->y());
}

int columnRoom(const int* lefts, int count, int k)
{
    int room = 1 << 20;
    if (k > 0)
        room = std::min(room, lefts[k] - lefts[k - 1]);
    if (k + 1 < count)
        room = std::min(room, lefts[k + 1] - lefts[k]);
    return room;
}

void fitText(QLabel* l, double minPoints)
{
    // Every chart window fits the same captions in the same boxes: what was
    // found once is kept.
    struct Fit {
        QFont font;
        int height;
    };
    static QHash<QString, Fit> found;
    const QString key = l->font().key() + QChar(u'\x1f') + QString::number(l->width()) + QChar(u'\x1f') +
                        QString::number(minPoints) + QChar(l->wordWrap() ? u'w' : u'-') + l->text();
    auto it = found.constFind(key);
    if (it == found.constEnd()) {
        QFont f = l->font();
        const QStringList pieces =
            l->wordWrap() ? l->text().split(u' ', Qt::SkipEmptyParts) : QStringList{l->text()};
        auto widest = [&] {
            const QFontMetricsF m(f);
            qreal w = 0;
            for (const QString& piece : pieces)
                w = qMax(w, m.horizontalAdvance(piece));
            return w;
        };
        while (widest() > l->width() && f.pointSizeF() - 0.25 >= minPoints)
            f.setPointSizeF(f.pointSizeF() - 0.25);
        const int height = QFontMetrics(f)
                               .boundingRect(QRect(0, 0, l->width(), 10000),
                                             Qt::AlignCenter | (l->wordWrap() ? Qt::TextWordWrap : 0), l->text())
                               .height();
        it = found.insert(key, Fit{f, height});
    }
    l->setFont(it->font);
    // Taller lines than the design's grow the box about its middle.
    const int needed = it->height;
    if (needed > l->height()) {
        const int grow = needed - l->height();
        l->setGeometry(l->x(), l->y() - grow / 2, l->width(), needed);
    }
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                    int height, QRgb ground, const QFont& f)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setFont(f);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: black; border: 2px outset #e8e8e8;"
                                    " padding: 0px; }"
                                    "QPushButton:pressed { border-style: inset; }"
                                    "QPushButton:disabled { color: #8a8a8a; }")
                         .arg(QColor(ground).name()));
    placeTwips(b, left, top, width, height);
    return b;
}

void buildProfileLabels(QWidget* w, bool couple)
{
    const QFont nazanin12 = typeface(QStringLiteral("B Nazanin"), 12, true);
    label(w, QStringLiteral("Label6"), QStringLiteral(" Talvex (Talvex)  "), 495, 45, 11445, 330, plainFont(12, true));

    // Band captions at the right edge, top to bottom.
    struct Caption {
        int index;
        const char16_t* text;
        int left, top, width, height;
    };
    const Caption profileCaptions[] = {
        {0, u"بسيار بالا", 12375, 855, 510, 735},
        {1, u"بالا", 12465, 2205, 330, 510},
        {2, u"متوسط", 12375, 3060, 600, 390},
        {3, u"پايين", 12420, 3915, 465, 390},
        {4, u"بسيار پايين", 12375, 4905, 510, 915},
    };
    for (Caption c : profileCaptions) {
        if (couple) {
            if (c.index == 2)
                c.width = 555, c.height = 375;
            else if (c.index == 3)
                c.left = 12465, c.width = 375, c.height = 330;
            else if (c.index == 4)
                c.height = 555;
        }
        QLabel* l = label(w, QStringLiteral("Label5(%1)").arg(c.index), QString::fromUtf16(c.text), c.left, c.top,
                          c.width, c.height, couple ? typeface(QStringLiteral("Tahoma"), 8.25, true) : nazanin12);
        l->setWordWrap(true);
        fitText(l);
    }

    // Scale captions on both sides at T 20, 30, ..., 80.
    struct Scale {
        int index;
        const char* text;
        int left, top, width;
    };
    const Scale scales[] = {
        {0, "<=20", 45, 5925, 495},   {2, "30", 150, 4905, 255},    {3, "40", 150, 4020, 255},
        {4, "50", 105, 3090, 255},    {5, "60", 135, 2205, 255},    {6, "70", 150, 1320, 255},
        {7, ">=80", 30, 405, 615},    {14, "<=20", 12150, 5805, 495}, {13, "30", 12120, 4905, 255},
        {12, "40", 12165, 4020, 255}, {11, "50", 12120, 3090, 255}, {10, "60", 12105, 2205, 255},
        {9, "70", 12120, 1320, 255},  {8, ">=80", 12150, 405, 615},
    };
    // A caption left of the chart ends a pixel short of the frame's side line
    // (two pixels about twip 495: the stand-in face's ">=80" and "<=20" are
    // wider than the design's and would run into it); the text steps down in
    // that box instead, as far as the chart's numbers under the columns may.
    constexpr int frameOuter = 495 - 15, air = 15;
    for (const Scale& s : scales) {
        const bool cut = s.left < frameOuter && s.left + s.width > frameOuter - air;
        QLabel* l = label(w, QStringLiteral("Label3(%1)").arg(s.index), QString::fromLatin1(s.text), s.left, s.top,
                          cut ? frameOuter - air - s.left : s.width, 255, plainFont(), Qt::AlignLeft | Qt::AlignVCenter);
        if (cut)
            setTextFloor(l, 6.5);
    }

    // Column captions under the points.
    static const int lefts[results::ScaleCount] = {585,  900,  1215, 1575, 1890, 2250, 2565, 2895, 3210,  3585,  3900, 4230,
                                          4500, 4830, 5100, 5430, 5760, 6120, 6390, 6675, 6990,  7320,  7680, 8010,
                                          8325, 8610, 8970, 9300, 9615, 9945, 10260, 10575, 10890, 11250, 11550};
    const auto& names = results::profile::columnNames();
    for (int k = 0; k < results::ScaleCount; ++k) {
        const bool bold = k < 5 || (k - 5) % 6 == 0;
        const bool openness = k >= 17 && k <= 22;
        label(w, QStringLiteral("Label2(%1)").arg(k), names[k], lefts[k], openness ? 6030 : 5985, 255, 255,
              plainFont(8.25, bold));
    }
}

void scaleToTwips(QPainter& p)
{
    const double f = pixelsPerTwip();
    p.scale(f, f);
}

void paintProfileFrame(QPainter& p, bool couple, bool printColours)
{
    using namespace results;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);

    // The level bands lie behind everything else.
    for (const profile::Band& b : profile::bands(couple))
        p.fillRect(QRect(b.left, b.top, b.width, b.height), QColor(printColours ? b.print : b.screen));

    // Dotted grid at every even T, drawn by inverting what lies beneath; the
    // T 32 line is plain grey.
    const bool invert = p.paintEngine() && p.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
    for (int y : profile::gridY()) {
        if (y == profile::PlainGridY) {
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setPen(pen(fromBgr(0x808080), 1, Qt::DotLine));
        } else {
            p.setCompositionMode(invert ? QPainter::RasterOp_NotDestination : QPainter::CompositionMode_SourceOver);
            p.setPen(pen(fromBgr(0xC0C0C0), 1, Qt::DotLine));
        }
        p.drawLine(QLineF(495, y, 11925, y));
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // Ticks on both edges.
    p.setPen(pen(Qt::black, 1));
    for (const profile::Tick& t : profile::ticks()) {
        p.drawLine(QLineF(540 - t.length, t.y, 540, t.y));
        p.drawLine(QLineF(11880, t.y, 11880 + t.length, t.y));
    }

    // Dotted guides at every point; those of the C facets grey.
    const auto& x = profile::pointX();
    for (int k = 0; k < results::ScaleCount; ++k) {
        p.setPen(pen(k >= 29 ? QColor(fromBgr(0x808080)) : QColor(Qt::black), 1, Qt::DotLine));
        p.drawLine(QLineF(x[k], profile::FloorY, x[k], 450));
    }

    // Group separators.
    p.setPen(pen(couple ? QColor(fromBgr(0xC0C0C0)) : QColor(Qt::black), 2));
    for (const profile::Separator& s : profile::separators())
        p.drawLine(QLineF(s.x, s.bottom, s.x, s.top));

    // Band boundaries: black in the profile (drawn whatever lies beneath),
    // grey in the couple window.
    if (couple) {
        p.setPen(pen(fromBgr(0x808080), 2));
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setPen(pen(Qt::black, 2));
    }
    for (int y : profile::BoundaryY)
        p.drawLine(QLineF(315, y, 12400, y));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);

    // The chart frame.
    p.setPen(pen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(couple ? QRectF(495, 450, 11445, 5835) : QRectF(495, 485, 11445, 5790));
    p.restore();
}

void paintProfileGround(QPainter& p, const QSize& size, const QColor& ground, bool couple, bool printColours)
{
    auto paint = [&](QPainter& q) {
        q.fillRect(QRect(QPoint(), size), ground);
        q.save();
        scaleToTwips(q);
        paintProfileFrame(q, couple, printColours);
        q.restore();
    };
    // The frame holds no subject: on an image device (the screen's backing
    // store, a captured picture) it is drawn once per size, density, ground
    // and look, and copied from then on.
    QPaintEngine* engine = p.paintEngine();
    QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    if (!target || target->devType() != QInternal::Image || engine->type() != QPaintEngine::Raster ||
        !p.worldTransform().isIdentity()) {
        paint(p);
        return;
    }
    const QImage::Format format = static_cast<QImage*>(target)->format();
    const qreal density = p.device()->devicePixelRatio();
    const QString key = QStringLiteral("%1x%2@%3/%4/%5%6/%7")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(density)
                            .arg(ground.rgba())
                            .arg(int(couple))
                            .arg(int(printColours))
                            .arg(int(format));
    static QHash<QString, QImage> made;
    auto it = made.constFind(key);
    if (it == made.constEnd()) {
        QImage image(size * density, format);
        image.setDevicePixelRatio(density);
        QPainter q(&image);
        paint(q);
        q.end();
        if (made.size() > 16)
            made.clear();
        it = made.insert(key, image);
    }
    p.drawImage(QPoint(0, 0), *it);
}

void paintProfileLine(QPainter& p, const std::array<QLineF, 29>& lines, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen linePen = pen(colour, 3);
    linePen.setCapStyle(Qt::RoundCap);
    linePen.setJoinStyle(Qt::RoundJoin);
    p.setPen(linePen);
    p.setBrush(Qt::NoBrush);
    // Each group's segments join end to end: one path per group is stroked
    // once, instead of every segment on its own.
    QPainterPath group;
    for (const QLineF& l : lines) {
        if (group.elementCount() == 0 || group.currentPosition() != l.p1()) {
            if (group.elementCount() > 0)
                p.drawPath(group);
            group = QPainterPath(l.p1());
        }
        group.lineTo(l.p2());
    }
    if (group.elementCount() > 0)
        p.drawPath(group);
    p.restore();
}

} // namespace talvex::chartparts
