#pragma once
#include "base/Result.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

namespace talvex::results::report {

// A printed page described as a banded report: sections stacked down the
// page, each holding items placed in twips from the section's top left
// corner. The positions are those of the page as printed, already right to
// left (a caption stands right of its value); nothing is mirrored.

enum class ItemKind { Label, Line, Frame, Image };

// Where a label's text sits across its box; always meant on the page, never
// swapped by the text's direction.
enum class Align { Left, Right, Centre };

struct TextStyle {
    QString family;
    double pointSize = 8.25;
    bool bold = false;
    QColor colour = Qt::black;
    // Persian labels read right to left; a label of Western text (the
    // contact lines) left to right.
    Qt::LayoutDirection direction = Qt::RightToLeft;
};

struct Item {
    ItemKind kind = ItemKind::Label;
    QString name;
    // Left, top, width, height in twips. A line runs from (left, top) to
    // (left + width, top); its height is 0.
    QRect box;
    QString caption;   // labels; a fill may replace it
    Align align = Align::Left;
    TextStyle style;
    QImage picture;    // image boxes; null until a fill puts a picture in
    // Labels of one group print at one size: the largest at which each of
    // them is whole in its box (the captions of the particulars).
    QString sizeGroup;
    // A value beside a caption (a label of a size group), by name: it is set
    // no smaller than 80 % of the caption's size, and its letters keep clear
    // of the letters of every caption in its row.
    QString captionName;
};

struct Section {
    QString name;
    int height = 0; // twips
    QList<Item> items;
};

// Which part of the page a section is.
enum class SectionRole { ReportHeader, PageHeader, Detail, PageFooter, ReportFooter };

struct Layout {
    QString name;
    int width = 0;        // twips, the widest item's right edge lies within it
    // Left, top, right, bottom in twips.
    QMargins margins;
    // In the order report header, page header, detail, page footer, report
    // footer.
    QList<Section> sections;

    const Section* section(SectionRole role) const;
    const Item* find(const QString& section, const QString& name) const;
};

// A layout with what a fill put into it. Every print builds one anew, so
// nothing of an earlier print (a logo, a caption) carries over.
class ReportPage {
public:
    explicit ReportPage(Layout layout) : m_layout(std::move(layout)) {}

    // Sets the caption of a label or the picture of an image box, found by
    // section and control name. A name the layout lacks, or a control of
    // another kind, fails: a fill never writes into nothing.
    Result setCaption(const QString& section, const QString& name, const QString& text);
    Result setPicture(const QString& section, const QString& name, const QImage& picture);

    const Layout& layout() const { return m_layout; }
    // What the page shows in a control (null item when there is none).
    QString caption(const QString& section, const QString& name) const;
    QImage picture(const QString& section, const QString& name) const;

private:
    Expected<Item*> item(const QString& section, const QString& name, ItemKind kind);

    Layout m_layout;
};

// The three pages: the profile (DR2), the style page (DR1) and the couple
// profile (DR3), empty as designed.
Layout profileLayout();
Layout styleLayout();
Layout coupleLayout();

} // namespace talvex::results::report
