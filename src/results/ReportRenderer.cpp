#include "results/ReportRenderer.h"

#include "base/Fonts.h"

#include <QPagedPaintDevice>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace talvex::results::report {

namespace {

constexpr double TwipsPerPoint = 20.0;
constexpr double TwipsPerInch = 1440.0;
// Rules and frames: three quarters of a point, as a one-pixel line of the
// screen shows on paper.
constexpr double PenTwips = 15.0;
// How far a text that does not fit is set smaller, and in what steps.
constexpr double SmallestShare = 0.6;
constexpr double ShrinkStep = 0.92;
// A value beside a caption is set no smaller than this share of the
// caption's size: what does not fit then is cut.
constexpr double ValueShare = 0.8;
// The least air between a caption's letters and its value's, as a share of
// the caption's size.
constexpr double CaptionAir = 0.3;
// The white a label's letters keep from a rule of its cell: a point and a
// half. Beside a frame's side that crosses the label's box the box ends that
// far from the pen; above and below, where a row is too low for it, the
// letters stand in the row's middle, and are set smaller only when less
// than a point of white would be left.
constexpr double RuleAir = 1.5 * TwipsPerPoint;
constexpr double LeastRuleAir = TwipsPerPoint;
// How far a label's box ends from the middle of a frame's side.
constexpr double CellAir = PenTwips / 2 + RuleAir;

QFont fontFor(const TextStyle& style, double pixelSize)
{
    QFont f;
    f.setFamilies(printedFamilies(style.family));
    f.setPixelSize(std::max(1, qRound(pixelSize)));
    f.setBold(style.bold);
    return f;
}

// Marks that set a run of text apart for the bidirectional algorithm: the
// run takes the direction of its own first strong letter, and its neutral
// characters (quotes, apostrophes, a closing colon) stay where they were
// typed, whatever the label's direction.
constexpr QChar FirstStrongIsolate(0x2068);
constexpr QChar PopDirectionalIsolate(0x2069);
constexpr QChar Ellipsis(0x2026);

// The caption with every kind of line break made a forced break of the
// layout, and each of its lines set as an isolated run, so that a line
// reads as it was typed (O'Neil "Q" keeps its quotes at its end in a
// right-to-left label); breaks at the end show nothing and take no room.
QString laidOutText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QChar(u'\r'), QChar::LineSeparator);
    text.replace(QChar(u'\n'), QChar::LineSeparator);
    while (text.endsWith(QChar::LineSeparator))
        text.chop(1);
    QStringList lines = text.split(QChar::LineSeparator);
    for (QString& line : lines)
        line = FirstStrongIsolate + line + PopDirectionalIsolate;
    return lines.join(QChar::LineSeparator);
}

Qt::Alignment alignmentOf(Align a)
{
    switch (a) {
    case Align::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case Align::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case Align::Centre: return Qt::AlignHCenter;
    }
    return Qt::AlignLeft | Qt::AlignAbsolute;
}

// Lays the text out at one size; the layout is left ready to draw.
void layOut(QTextLayout& layout, const Item& label, double pixelSize)
{
    layout.setFont(fontFor(label.style, pixelSize));
    QTextOption option(alignmentOf(label.align));
    option.setTextDirection(label.style.direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(label.box.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

int forcedLines(const QString& text)
{
    return int(text.count(QChar::LineSeparator)) + 1;
}

struct Laid {
    double pixelSize = 0;
    int shown = 0;   // lines drawn, from the first
    double drop = 0; // how far the lines stand below the box's top
};

// The lines that fit the box's height, from the first; the first line is
// always shown.
int linesShown(const QTextLayout& layout, const Item& label)
{
    int shown = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        if (i > 0 && line.y() + line.height() > label.box.height() + 0.5)
            break;
        shown = i + 1;
    }
    return shown;
}

// Whether the text is set whole: every line inside the box, and, in a box
// of one line, no break but its own.
bool fits(const QTextLayout& layout, const Item& label, int naturalLines)
{
    if (linesShown(layout, label) < layout.lineCount())
        return false;
    const bool severalLines = layout.lineCount() > 0 && layout.lineAt(0).height() * 2 <= label.box.height();
    return severalLines || layout.lineCount() <= naturalLines;
}

// The text cut after the given length with "…" put at its end, inside the
// isolated run it was cut in, so that the mark stands where the text stops.
QString cutWithEllipsis(const QString& text, qsizetype length)
{
    QString out = text.left(length);
    while (!out.isEmpty() && (out.back().isSpace() || out.back() == QChar::LineSeparator))
        out.chop(1);
    if (!out.isEmpty() && out.back().isHighSurrogate())
        out.chop(1);
    const bool open = out.count(FirstStrongIsolate) > out.count(PopDirectionalIsolate);
    out += Ellipsis;
    if (open)
        out += PopDirectionalIsolate;
    return out;
}

// A label as the page sets it: the box its text may take (a value's box
// kept clear of the captions beside it) and the sizes it is set between.
struct Settled {
    Item item;
    double largest = 0;  // twips
    double smallest = 0; // twips
    // The pens' edges of the rules nearest above and below the label that
    // run across its box, in twips of its section (none: infinite).
    double ceiling = -std::numeric_limits<double>::infinity();
    double floor = std::numeric_limits<double>::infinity();
};

// The shaped letters of a line as outlines, where the line draws them.
QPainterPath letterOutlines(const QTextLine& line, QPointF origin)
{
    QPainterPath path;
    // Glyphs are drawn to the non-zero rule: overlapping strokes, as at the
    // joins of Persian letters, stay filled.
    path.setFillRule(Qt::WindingFill);
    for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            path.addPath(font.pathForGlyph(glyphs[i]).translated(origin + at[i]));
    }
    return path;
}

// Where the shown lines leave ink, descenders, dots and marks included
// (their lines' boxes leave these out), in the layout's own coordinates.
QRectF inkOf(const QTextLayout& layout, int shown)
{
    QRectF ink;
    for (int i = 0; i < shown; ++i)
        ink |= letterOutlines(layout.lineAt(i), QPointF()).boundingRect();
    return ink;
}

// Whether the shown lines' ink fits between the rules above and below the
// label with the least air each side.
bool clearsRules(const QTextLayout& layout, const Settled& settled)
{
    if (std::isinf(settled.ceiling) && std::isinf(settled.floor))
        return true;
    const QRectF ink = inkOf(layout, linesShown(layout, settled.item));
    return ink.height() <= settled.floor - settled.ceiling - 2 * LeastRuleAir;
}

// How far the lines move down (up, when negative) so that their ink keeps
// RuleAir from the rules above and below the label, or, in a row too low
// for that, stands in the row's middle; as little as that needs, so that a
// text already clear stays where it was designed.
double offRules(const QTextLayout& layout, const Settled& settled, const Laid& laid)
{
    if (std::isinf(settled.ceiling) && std::isinf(settled.floor))
        return 0;
    const QRectF ink = inkOf(layout, laid.shown);
    if (ink.isNull())
        return 0;
    const double top = settled.item.box.top() + laid.drop + ink.top();
    const double bottom = top + ink.height();
    const double air = std::min(RuleAir, (settled.floor - settled.ceiling - ink.height()) / 2);
    if (top < settled.ceiling + air)
        return settled.ceiling + air - top;
    if (bottom > settled.floor - air)
        return settled.floor - air - bottom;
    return 0;
}

// Lays the text out in the box: at the largest size when it fits, and its
// ink between the rules above and below, else set smaller step by step;
// when even the smallest size cannot hold it all, the last line shown ends
// in "…" so that the cut shows on the page. The lines then stand clear of
// those rules.
Laid fit(QTextLayout& layout, const Settled& settled)
{
    const Item& label = settled.item;
    const QString text = layout.text();
    const int natural = forcedLines(text);
    // The baseline a single line has at the label's own size.
    layOut(layout, label, label.style.pointSize * TwipsPerPoint);
    const double ownAscent = layout.lineCount() > 0 ? layout.lineAt(0).ascent() : 0;
    double size = settled.largest;
    layOut(layout, label, size);
    while ((!fits(layout, label, natural) || !clearsRules(layout, settled)) && size > settled.smallest + 0.01) {
        size = std::max(size * ShrinkStep, settled.smallest);
        layOut(layout, label, size);
    }
    int shown = linesShown(layout, label);
    if (!fits(layout, label, natural) && shown > 0) {
        // Keep the shown lines and fill the last of them with as much of the
        // text as it holds with the mark, up to the letter (not back to the
        // word where the line would wrap, which left room of the line blank).
        const qsizetype start = layout.lineAt(shown - 1).textStart();
        qsizetype lineEnd = text.indexOf(QChar::LineSeparator, start);
        if (lineEnd < 0)
            lineEnd = text.size();
        auto holds = [&](qsizetype keep) {
            layout.setText(cutWithEllipsis(text, keep));
            layOut(layout, label, size);
            return layout.lineCount() <= shown;
        };
        qsizetype lo = start, hi = lineEnd; // the longest cut that holds lies in [lo, hi]
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo + 1) / 2;
            if (holds(mid))
                lo = mid;
            else
                hi = mid - 1;
        }
        holds(lo);
        shown = std::min(shown, int(layout.lineCount()));
    }
    Laid laid{size, shown, 0};
    // A single line set smaller keeps the baseline it has at its own size,
    // in line with its neighbours.
    if (layout.lineCount() == 1)
        laid.drop = std::max(0.0, ownAscent - layout.lineAt(0).ascent());
    laid.drop += offRules(layout, settled, laid);
    return laid;
}

// Whether the label's text is whole in its box at the given size.
bool wholeAt(const Item& label, double pixelSize)
{
    QTextLayout layout(laidOutText(label.caption));
    layOut(layout, label, pixelSize);
    return fits(layout, label, forcedLines(layout.text()));
}

// The width the label's text takes on one line at the given size (its widest
// line when it holds several).
double naturalWidth(const Item& label, double pixelSize)
{
    Item wide = label;
    wide.box.setWidth(1 << 24); // wider than any page
    QTextLayout layout(laidOutText(label.caption));
    layOut(layout, wide, pixelSize);
    double width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    return width;
}

// The size at which a label's text is whole in its box, from its own size
// down to the smallest share; the smallest when it is whole at none.
double wholeSize(const Item& label)
{
    QTextLayout layout(laidOutText(label.caption));
    const double own = label.style.pointSize * TwipsPerPoint;
    const Laid laid = fit(layout, Settled{label, own, own * SmallestShare});
    return laid.pixelSize;
}

// Where a label's letters stand across its section when set at the settled
// size: left and right, in twips.
std::pair<double, double> inkAcross(const Settled& settled)
{
    QTextLayout layout(laidOutText(settled.item.caption));
    const Laid laid = fit(layout, settled);
    double left = settled.item.box.right(), right = settled.item.box.left();
    for (int i = 0; i < laid.shown; ++i) {
        const QRectF r = layout.lineAt(i).naturalTextRect();
        left = std::min(left, settled.item.box.left() + r.left());
        right = std::max(right, settled.item.box.left() + r.right());
    }
    return {left, right};
}

bool sameRow(const QRect& a, const QRect& b)
{
    return a.top() < b.bottom() && b.top() < a.bottom();
}

// The section with each label's box ending clear of the sides of the frames
// that cross it or run close beside it: a table's caption designed wider
// than its cell (the N4 and E6 names) is set inside its cell, smaller where
// it must be, rather than over the rule.
Section keptInCells(Section section)
{
    QList<QRect> frames;
    for (const Item& it : std::as_const(section.items))
        if (it.kind == ItemKind::Frame)
            frames << it.box;
    for (Item& it : section.items) {
        if (it.kind != ItemKind::Label)
            continue;
        const double middle = QRectF(it.box).center().x();
        const double down = QRectF(it.box).center().y();
        for (const QRect& frame : std::as_const(frames)) {
            if (down <= frame.top() || down >= frame.top() + frame.height())
                continue;
            for (const int side : {frame.left(), frame.left() + frame.width()}) {
                if (side <= it.box.left() - CellAir || side >= it.box.left() + it.box.width() + CellAir)
                    continue;
                if (side < middle)
                    it.box.setLeft(std::max(it.box.left(), int(std::ceil(side + CellAir))));
                else
                    it.box.setRight(std::min(it.box.right(), int(std::floor(side - CellAir))));
            }
        }
    }
    return section;
}

// A value too long for its box even at its smallest size takes the room its
// row leaves free before it is cut: the blank between its box and the next
// letters beyond it, then the blanks between the letters of the labels
// beyond it and at the row's end (those labels move along the row, each just
// enough to keep the air it had, up to an air of CaptionAir, from the letters
// before it), and last the same room on the other side, where its caption and
// the labels past it move toward the row's other end. Labels keep their
// order and size; only a value that the whole row cannot hold is cut.
void giveRowRoom(QList<Settled>& labels, int sectionWidth)
{
    for (qsizetype v = 0; v < labels.size(); ++v) {
        Settled& value = labels[v];
        const Item& item = value.item;
        if (item.kind != ItemKind::Label || item.captionName.isEmpty() || item.caption.trimmed().isEmpty()
            || wholeAt(item, value.smallest))
            continue;
        // (Lines of its own that its box cannot hold down it, no width helps.)
        Item unlimited = item;
        unlimited.box.setWidth(1 << 24);
        if (!wholeAt(unlimited, value.smallest))
            continue;
        double missing = std::ceil(naturalWidth(item, value.smallest)) + 1 - item.box.width();
        qsizetype captionAt = -1;
        for (qsizetype i = 0; i < labels.size(); ++i)
            if (labels[i].item.name == item.captionName)
                captionAt = i;
        if (missing <= 0 || captionAt < 0)
            continue;
        const double air = labels[captionAt].largest * CaptionAir;
        const double middle = QRectF(item.box).center().x();
        const bool captionOnRight = QRectF(labels[captionAt].item.box).center().x() > middle;

        // Moves the value's edge on one side outward by as much of what is
        // missing as that side has room for, moving the labels there.
        auto spread = [&](bool leftward) {
            // Along the side, outward: t = -x leftward, x rightward.
            const double sign = leftward ? -1.0 : 1.0;
            struct Along {
                qsizetype index;
                double centre;
                double nearest = 0, farthest = 0; // its letters
                bool ink = false;
            };
            QList<Along> side;
            for (qsizetype i = 0; i < labels.size(); ++i) {
                const Item& it = labels[i].item;
                const double centre = sign * QRectF(it.box).center().x();
                if (i == v || it.kind != ItemKind::Label || !sameRow(it.box, item.box) || centre <= sign * middle)
                    continue;
                Along a{i, centre};
                if (!it.caption.trimmed().isEmpty()) {
                    // A value that is not whole in its box fills it (it is
                    // cut there, or takes room of its own later).
                    auto [l, r] = inkAcross(labels[i]);
                    if (!it.captionName.isEmpty() && !wholeAt(it, labels[i].smallest))
                        l = it.box.left(), r = it.box.left() + it.box.width();
                    a.nearest = std::min(sign * l, sign * r);
                    a.farthest = std::max(sign * l, sign * r);
                    a.centre = (a.nearest + a.farthest) / 2;
                    a.ink = true;
                }
                side << a;
            }
            std::sort(side.begin(), side.end(), [](const Along& a, const Along& b) { return a.centre < b.centre; });
            QRect& box = value.item.box;
            const double edge = leftward ? -double(box.left()) : double(box.left() + box.width());
            // The room: each blank beyond what its air needs, and the blank
            // between the last letters and the section's edge.
            // (A blank already narrower than the air keeps its width.)
            auto needs = [air](double gap) { return std::min(air, std::max(gap, 0.0)); };
            double room = 0, reached = edge;
            for (const Along& a : std::as_const(side)) {
                if (!a.ink)
                    continue;
                room += std::max(0.0, a.nearest - reached - needs(a.nearest - reached));
                reached = a.farthest;
            }
            room += std::max(0.0, (leftward ? 0.0 : double(sectionWidth)) - reached);
            const int by = int(std::floor(std::min(missing, room)));
            if (by <= 0)
                return;
            // Each label moves just enough to keep its air from the letters
            // before it; one without text goes with the label before it.
            double before = edge + by, shift = 0;
            reached = edge;
            for (const Along& a : std::as_const(side)) {
                if (a.ink) {
                    shift = std::max(0.0, before + needs(a.nearest - reached) - a.nearest);
                    reached = a.farthest;
                    before = a.farthest + shift;
                }
                labels[a.index].item.box.translate(int(sign * std::ceil(shift)), 0);
            }
            if (leftward)
                box.setLeft(box.left() - by);
            else
                box.setRight(box.right() + by);
            missing -= by;
        };
        // Beyond the value first, so that its caption stays where it stood.
        spread(captionOnRight);
        if (missing > 0)
            spread(!captionOnRight);
    }
}

// Each label's rules above and below: the lines, and the frames' top and
// bottom sides, that run across its box, nearest its middle on either side.
void findRules(QList<Settled>& labels, const Section& section)
{
    struct Rule {
        double y, left, right;
    };
    QList<Rule> rules;
    for (const Item& it : section.items) {
        const double left = it.box.left(), right = it.box.left() + it.box.width();
        if (it.kind == ItemKind::Line)
            rules << Rule{double(it.box.top()), left, right};
        else if (it.kind == ItemKind::Frame)
            rules << Rule{double(it.box.top()), left, right} << Rule{double(it.box.top() + it.box.height()), left, right};
    }
    for (Settled& s : labels) {
        const QRect& box = s.item.box;
        if (s.item.kind != ItemKind::Label)
            continue;
        const double middle = QRectF(box).center().y();
        for (const Rule& r : std::as_const(rules)) {
            if (r.right <= box.left() || r.left >= box.left() + box.width())
                continue;
            if (r.y <= middle)
                s.ceiling = std::max(s.ceiling, r.y + PenTwips / 2);
            else
                s.floor = std::min(s.floor, r.y - PenTwips / 2);
        }
    }
}

// The box a caption may take when its own is too narrow for the size its
// page gives the captions: widened toward its value, up to the middle of the
// value's box, its letters set against its far side, where it stood. The
// value's box then ends short of the caption's letters (settleSection), so
// a value gives up room it rarely fills rather than every caption of the
// page shrinking to the narrowest one's box.
Item widenedCaption(const Item& caption, const Section& section)
{
    Item wide = caption;
    for (const Item& v : section.items) {
        if (v.kind != ItemKind::Label || v.captionName != caption.name)
            continue;
        const int middle = v.box.center().x();
        if (middle < caption.box.center().x()) {
            wide.box.setLeft(std::min(caption.box.left(), middle));
            wide.align = Align::Right;
        } else {
            wide.box.setRight(std::max(caption.box.right(), middle));
            wide.align = Align::Left;
        }
        break;
    }
    return wide;
}

// Every label of a section as the page sets it. The labels of a size group
// share the largest size at which each is whole, a caption in its box
// widened toward its value where its own is too narrow; a value beside a
// caption is set no larger than the caption and no smaller than ValueShare
// of it (nor than the smallest share of its own), and its box ends an air's
// width short of the letters of each caption in its row.
QList<Settled> settleSection(const Section& designed, int sectionWidth)
{
    const Section section = keptInCells(designed);
    QHash<QString, double> groupSize;
    for (const Item& it : section.items) {
        if (it.kind != ItemKind::Label || it.sizeGroup.isEmpty() || it.caption.trimmed().isEmpty())
            continue;
        const double size = wholeSize(widenedCaption(it, section));
        auto at = groupSize.find(it.sizeGroup);
        if (at == groupSize.end())
            groupSize.insert(it.sizeGroup, size);
        else
            *at = std::min(*at, size);
    }

    QList<Settled> out;
    QHash<QString, qsizetype> byName;
    for (const Item& it : section.items) {
        const double own = it.style.pointSize * TwipsPerPoint;
        Settled s{it, own, own * SmallestShare};
        if (it.kind == ItemKind::Label && !it.sizeGroup.isEmpty()) {
            s.largest = s.smallest = groupSize.value(it.sizeGroup, own);
            // In its own box where it is whole there.
            if (!it.caption.trimmed().isEmpty() && wholeSize(it) < s.largest - 0.01)
                s.item = widenedCaption(it, section);
        }
        byName.insert(it.name, out.size());
        out << s;
    }

    for (Settled& v : out) {
        if (v.item.kind != ItemKind::Label || v.item.captionName.isEmpty())
            continue;
        const auto caption = byName.constFind(v.item.captionName);
        if (caption != byName.constEnd()) {
            const Settled& c = out[*caption];
            v.largest = std::min(v.largest, c.largest);
            v.smallest = std::min(v.largest, std::max(v.smallest, c.largest * ValueShare));
        }
        for (const Settled& c : std::as_const(out)) {
            if (c.item.kind != ItemKind::Label || c.item.sizeGroup.isEmpty() || c.item.caption.trimmed().isEmpty()
                || !sameRow(c.item.box, v.item.box))
                continue;
            const auto [left, right] = inkAcross(c);
            const double air = c.largest * CaptionAir;
            QRect& box = v.item.box;
            if (box.center().x() < (left + right) / 2)
                box.setRight(std::min(box.right(), int(std::floor(left - air))));
            else
                box.setLeft(std::max(box.left(), int(std::ceil(right + air))));
        }
    }
    giveRowRoom(out, sectionWidth);
    findRules(out, section);
    return out;
}

void drawLabel(QPainter& painter, const Settled& settled, TextOutput output)
{
    const Item& label = settled.item;
    if (label.caption.trimmed().isEmpty())
        return;
    QTextLayout layout(laidOutText(label.caption));
    const Laid laid = fit(layout, settled);
    if (laid.shown == 0)
        return;
    // The box, and the lines shown where they reach past it (a single line
    // taller than its box, lines moved clear of a rule).
    QRectF clip(label.box);
    const QTextLine first = layout.lineAt(0), last = layout.lineAt(laid.shown - 1);
    clip.setTop(std::min(clip.top(), label.box.top() + laid.drop + first.y()));
    clip.setBottom(std::max(clip.bottom(), label.box.top() + laid.drop + last.y() + last.height()));
    painter.save();
    painter.setClipRect(clip, Qt::IntersectClip);
    painter.setPen(label.style.colour);
    const QPointF origin = QPointF(label.box.topLeft()) + QPointF(0, laid.drop);
    for (int i = 0; i < laid.shown; ++i) {
        if (output == TextOutput::Outlines)
            painter.fillPath(letterOutlines(layout.lineAt(i), origin), label.style.colour);
        else
            layout.lineAt(i).draw(&painter, origin);
    }
    painter.restore();
}

void drawImage(QPainter& painter, const Item& box)
{
    if (box.picture.isNull() || box.box.isEmpty())
        return;
    // The whole picture, as large as the box allows, keeping its
    // proportions, centred.
    const QSizeF size = QSizeF(box.picture.size()).scaled(QSizeF(box.box.size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(), size);
    target.moveCenter(QRectF(box.box).center());
    painter.drawImage(target, box.picture);
}

void drawItem(QPainter& painter, const Settled& settled, TextOutput text)
{
    const Item& it = settled.item;
    switch (it.kind) {
    case ItemKind::Label: drawLabel(painter, settled, text); break;
    case ItemKind::Line:
        painter.drawLine(QPointF(it.box.left(), it.box.top()), QPointF(it.box.left() + it.box.width(), it.box.top()));
        break;
    case ItemKind::Frame: painter.drawRect(QRectF(it.box)); break;
    case ItemKind::Image: drawImage(painter, it); break;
    }
}

} // namespace

QPageLayout reportPageLayout()
{
    QPageLayout layout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    layout.setMode(QPageLayout::FullPageMode);
    return layout;
}

Placement placeSections(const Layout& layout, QSizeF paperTwips)
{
    const QMargins m = layout.margins;
    const auto height = [&](SectionRole role) {
        const Section* s = layout.section(role);
        return s ? s->height : 0;
    };
    const double across = m.left() + layout.width + m.right();
    const double down = m.top() + height(SectionRole::ReportHeader) + height(SectionRole::PageHeader)
                        + height(SectionRole::Detail) + height(SectionRole::ReportFooter)
                        + height(SectionRole::PageFooter) + m.bottom();
    Placement p;
    p.scale = std::min({1.0, paperTwips.width() / across, paperTwips.height() / down});

    // Down the page from the top margin; the page footer stands on the
    // bottom margin.
    double y = m.top();
    for (int i = 0; i < layout.sections.size(); ++i) {
        if (SectionRole(i) == SectionRole::PageFooter) {
            p.sectionOrigins << QPointF(m.left() * p.scale,
                                        paperTwips.height() - (m.bottom() + layout.sections[i].height) * p.scale);
            continue;
        }
        p.sectionOrigins << QPointF(m.left() * p.scale, y * p.scale);
        y += layout.sections[i].height;
    }
    return p;
}

SetText setLabelText(const Layout& page, const QString& sectionName, const QString& name)
{
    SetText out;
    for (const Section& section : page.sections) {
        if (section.name != sectionName)
            continue;
        for (const Settled& settled : settleSection(section, page.width)) {
            const Item& label = settled.item;
            if (label.name != name || label.kind != ItemKind::Label)
                continue;
            if (label.caption.trimmed().isEmpty())
                return out;
            QTextLayout layout(laidOutText(label.caption));
            const Laid laid = fit(layout, settled);
            out.pixelSize = laid.pixelSize;
            out.box = label.box;
            for (int i = 0; i < laid.shown; ++i) {
                const QTextLine line = layout.lineAt(i);
                const QRectF ink = line.naturalTextRect();
                out.lines << QRectF(label.box.left() + ink.left(), label.box.top() + laid.drop + ink.top(),
                                    ink.width(), ink.height());
            }
            return out;
        }
    }
    return out;
}

void paintReport(QPainter& painter, const ReportPage& page, QSizeF paperTwips, TextOutput text)
{
    const Layout& layout = page.layout();
    const Placement placement = placeSections(layout, paperTwips);
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QPen pen(Qt::black, PenTwips, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    for (int i = 0; i < layout.sections.size(); ++i) {
        painter.save();
        painter.translate(placement.sectionOrigins[i]);
        painter.scale(placement.scale, placement.scale);
        for (const Settled& it : settleSection(layout.sections[i], layout.width)) {
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            drawItem(painter, it, text);
        }
        painter.restore();
    }
    painter.restore();
}

Result printReport(const ReportPage& page, QPagedPaintDevice& device, TextOutput text)
{
    if (!device.setPageLayout(reportPageLayout()))
        return failure(QStringLiteral("صفحه A4 براي چاپ پذيرفته نشد"));
    QPainter painter;
    if (!painter.begin(&device))
        return failure(QStringLiteral("صفحه گزارش براي چاپ باز نشد"));
    // One twip a unit, the origin on the paper's corner whatever margins the
    // device keeps.
    const QPageLayout pl = device.pageLayout();
    const QRectF full = pl.fullRect(QPageLayout::Point);
    const QRectF paint = pl.paintRect(QPageLayout::Point);
    painter.scale(device.logicalDpiX() / TwipsPerInch, device.logicalDpiY() / TwipsPerInch);
    painter.translate((full.left() - paint.left()) * TwipsPerPoint, (full.top() - paint.top()) * TwipsPerPoint);
    paintReport(painter, page, full.size() * TwipsPerPoint, text);
    if (!painter.end())
        return failure(QStringLiteral("صفحه گزارش چاپ نشد"));
    return {};
}

} // namespace talvex::results::report
