/*
 * Holds the fixed data of the ten style-chart pages and the paging logic for the page-number box.
 * A table built once inside pages() backs page(). descriptions() reads its paragraphs from a JSON
 * resource on first use and keeps them for every later call. Both take 1-based page numbers and
 * index with at(), so a number outside 1..10 throws std::out_of_range. pointTopLeft turns two
 * value texts into the subject's point on a chart, and showStylePage, nextPageText and
 * previousPageText step and clamp the page text.
 */
#include "results/StyleCharts.h"

#include "base/TextRules.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace talvex::results::style {

namespace {

// A function-local static, built on the first call and shared by every later page() call; its
// entries run in page order and cover each pair of the five domains once, with the lower index
// always on the vertical axis.
const std::array<Page, PageCount>& pages()
{
    // Within each entry, the codes and names follow the Quadrant order: top left, top right,
    // bottom right, bottom left.
    static const std::array<Page, PageCount> p = {{
        {0, 1, QStringLiteral("    شيوه سلامت - محور عمودي: عصبيت"), QStringLiteral(" محور افقي : برون گرايي"),
         {QStringLiteral("N+ E-"), QStringLiteral("N+ E+"), QStringLiteral("N- E+"), QStringLiteral("N- E-")},
         {QStringLiteral(" افسرده بدبين"), QStringLiteral("بيش هيجاني"), QStringLiteral("شاد خوشبين"), QStringLiteral("بي تفاوت")}},
        {0, 2, QStringLiteral("شيوه دفاعي - محور عمودي:عصبيت"), QStringLiteral("محور افقي : باز بودن"),
         {QStringLiteral("N+ O-"), QStringLiteral("N+ O+"), QStringLiteral("N- O+"), QStringLiteral("N-O-")},
         {QStringLiteral("ناسازگار"), QStringLiteral("بيش حساس"), QStringLiteral("سازگار"), QStringLiteral("غيرحساس")}},
        {0, 3, QStringLiteral(" شيوه کنترل خشم - محور عمودي:عصبيت"), QStringLiteral(" محور افقي : توافق"),
         {QStringLiteral("N+A-"), QStringLiteral("N+ A+"), QStringLiteral("N-A+"), QStringLiteral("N-A-")},
         {QStringLiteral("دمدمي"), QStringLiteral("محجوب"), QStringLiteral("آسان گير"), QStringLiteral("خونسرد")}},
        {0, 4, QStringLiteral("شيوه کنترل خويشتن - محور عمودي:عصبيت"), QStringLiteral(" محور افقي :  وجداني بودن   "),
         {QStringLiteral("N+C-"), QStringLiteral("N+ C+"), QStringLiteral("N- C+"), QStringLiteral("N-C-")},
         {QStringLiteral("کنترل ضعيف"), QStringLiteral("کنترل بيش از حد"), QStringLiteral("هدفمند"), QStringLiteral("آرام و رها")}},
        {1, 2, QStringLiteral("    شيوه علاقه ها - محور عمودي: برونگرايي"), QStringLiteral(" محور افقي : بازبودن"),
         {QStringLiteral("E+O-"), QStringLiteral("E+O+"), QStringLiteral("E-O+"), QStringLiteral("E-O-")},
         {QStringLiteral("  عاميانه"), QStringLiteral("تعامل خلاق"), QStringLiteral("درون نگر"), QStringLiteral("خانگي")}},
        {1, 3, QStringLiteral("    شيوه تعاملها - محور عمودي: برونگرايي"), QStringLiteral(" محور افقي : توافق"),
         {QStringLiteral("E+A-"), QStringLiteral("E+ A+"), QStringLiteral("E- A+"), QStringLiteral("E-A-")},
         {QStringLiteral("رهبر"), QStringLiteral("ارادتمند"), QStringLiteral("درون نگر"), QStringLiteral("خانگي")}},
        {1, 4, QStringLiteral("    شيوه  فعاليت - محور عمودي: برونگرايي  "), QStringLiteral(" محور افقي : وجداني بودن"),
         {QStringLiteral("E+C-"), QStringLiteral("E+ C+"), QStringLiteral("E-C+"), QStringLiteral("E-C-")},
         {QStringLiteral("خوشگذران"), QStringLiteral("پرکار"), QStringLiteral("زحمتکش"), QStringLiteral("بيحال")}},
        {2, 3, QStringLiteral("    شيوه نگرشها- محور عمودي:بازبودن به تجربه ها"), QStringLiteral(" محور افقي : توافق  "),
         {QStringLiteral("O+A-"), QStringLiteral("O+ A+"), QStringLiteral("O- A+"), QStringLiteral("O-A-")},
         {QStringLiteral("آزادانديش"), QStringLiteral("پيشرو"), QStringLiteral("سنتي"), QStringLiteral("باايمان")}},
        {2, 4, QStringLiteral("    شيوه يادگيري - محور عمودي: بازبودن به تجربه ها"), QStringLiteral(" محور افقي : وجداني بودن"),
         {QStringLiteral("O+C-"), QStringLiteral("O+ C+"), QStringLiteral("O-C+"), QStringLiteral("O-C-")},
         {QStringLiteral("رويايي"), QStringLiteral("دانشجوي خوب"), QStringLiteral("باکتاب"), QStringLiteral("بي علاقه به تحصيل")}},
        {3, 4, QStringLiteral(" شيوه منش - محور عمودي: توافق"), QStringLiteral(" محور افقي : وجداني بودن"),
         {QStringLiteral("A+C-"), QStringLiteral("A+C+"), QStringLiteral("A-C+"), QStringLiteral("A-C-")},
         {QStringLiteral("خوش نيت"), QStringLiteral("نوع دوست موثر"), QStringLiteral("خودپيش برنده"), QStringLiteral("نامتمايز")}},
    }};
    return p;
}

} // namespace

QString pageTitle() { return QStringLiteral("نمودار  شيوه شخصيتي آزمون تالوکس"); }

// std::array::at throws for p outside 1..10 rather than reading past the table.
const Page& page(int p) { return pages().at(p - 1); }

const std::array<QString, 4>& descriptions(int p)
{
    // One JSON array of ten pages, each an array of four paragraphs in the
    // quadrant order. A resource that cannot be read leaves the paragraphs
    // empty; the charts themselves do not depend on them.
    static const std::array<std::array<QString, 4>, PageCount> texts = [] {
        std::array<std::array<QString, 4>, PageCount> out;
        QFile f(QStringLiteral(":/texts/style_descriptions.json"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        // A document whose top level is not an array gives an empty array here, so every paragraph
        // stays empty.
        const QJsonArray all = QJsonDocument::fromJson(f.readAll()).array();
        // Both bounds let a shorter file leave the missing paragraphs empty, and entries past ten
        // pages or four paragraphs are ignored; a non-string entry reads as an empty string.
        for (int i = 0; i < PageCount && i < all.size(); ++i) {
            const QJsonArray four = all.at(i).toArray();
            for (int q = 0; q < 4 && q < four.size(); ++q)
                out[i][q] = four.at(q).toString();
        }
        return out;
    }();
    return texts.at(p - 1);
}

QPointF pointTopLeft(const QString& verticalText, const QString& horizontalText)
{
    const double v = textToNumber(verticalText) - 20;
    const double h = textToNumber(horizontalText) - 20;
    // For example, a vertical "50" and a horizontal "65" give v = 30 and h = 45, so the point lies
    // at left 4280 + 2700 = 6980 and top 4770 - 1800 = 2970.
    return {4280 + 60 * h, 4770 - 60 * v};
}

PageChoice showStylePage(const QString& text)
{
    // Compared code by code, as texts: "2".."9" sort after "10", so the
    // equality tests come first.
    if (QString::compare(text, QStringLiteral("1"), Qt::CaseSensitive) < 0)
        return {QStringLiteral("1"), 0};
    for (int p = 1; p <= PageCount; ++p)
        if (text == QString::number(p))
            return {text, p};
    // A text such as "2a" is not equal to any page but sorts after "10", because '2' > '1', so it
    // becomes "10"; "1a" and "10x" land here too.
    if (QString::compare(text, QStringLiteral("10"), Qt::CaseSensitive) > 0)
        return {QStringLiteral("10"), 0};
    // The texts left over sort between "1" and "10" without equalling a page, for example "1.5"
    // ('.' sorts before '0'); the box keeps the text and the visible page stays as it is.
    return {text, 0};
}

// No bounds are applied here: a step past either end is left to showStylePage, which sets the text
// back to "1" or "10".
QString nextPageText(const QString& text) { return numberText(textToNumber(text) + 1); }
QString previousPageText(const QString& text) { return numberText(textToNumber(text) - 1); }

} // namespace talvex::results::style
