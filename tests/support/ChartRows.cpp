#include "ChartRows.h"

#include "InkRow.h"

#include <QFontMetricsF>
#include <QLabel>

#include <cmath>

namespace talvex::test {

QList<QList<QLabel*>> scoreRows(const QWidget* window)
{
    auto row = [window](const QString& pattern, auto index) {
        QList<QLabel*> labels;
        for (int k = 0; k < 35; ++k)
            if (auto* l = window->findChild<QLabel*>(pattern.arg(index(k))))
                labels << l;
        return labels;
    };
    const QString t = QStringLiteral("LblT(%1)");
    const QString raw = QStringLiteral("Lblkh(%1)");
    QList<QList<QLabel*>> rows{row(t, [](int k) { return k + 1; }), row(raw, [](int k) { return k + 2; })};
    if (window->objectName() == QLatin1String("FrmNemudar2")) {
        rows << row(QStringLiteral("LblT2(%1)"), [](int k) { return k + 1; })
             << row(raw, [](int k) { return k < 33 ? 69 - k : 34 - k; });
    }
    return rows;
}

QStringList scoreRowFaults(const QWidget* window, const QImage& picture, QPointF origin, double scale, double share)
{
    QStringList faults;
    int r = 0;
    for (const QList<QLabel*>& row : scoreRows(window)) {
        ++r;
        QList<QLabel*> shown;
        for (QLabel* l : row)
            if (!l->text().trimmed().isEmpty())
                shown << l;
        if (shown.isEmpty())
            continue;
        const QString name = QStringLiteral("row %1 (%2): ").arg(r).arg(shown.first()->objectName());
        for (QLabel* l : shown)
            if (l->font().pointSizeF() != shown.first()->font().pointSizeF())
                faults << name + QStringLiteral("%1 at %2 pt, %3 at %4 pt")
                                     .arg(l->objectName())
                                     .arg(l->font().pointSizeF())
                                     .arg(shown.first()->objectName())
                                     .arg(shown.first()->font().pointSizeF());
        // The band of the row's letters: the labels' boxes, a few pixels in
        // from top and bottom, where no line of the chart passes.
        QList<double> centres;
        int top = 1 << 20, bottom = 0;
        for (QLabel* l : shown) {
            const QRectF g(l->geometry());
            centres << origin.x() + g.center().x() * scale;
            top = std::min(top, l->geometry().top());
            bottom = std::max(bottom, l->geometry().bottom());
        }
        const QRectF first(shown.first()->geometry()), last(shown.last()->geometry());
        const QRect band(QPoint(int(std::floor(origin.x() + first.left() * scale)),
                                int(std::ceil(origin.y() + (top + 3) * scale))),
                         QPoint(int(std::ceil(origin.x() + last.right() * scale)),
                                int(std::floor(origin.y() + (bottom - 3) * scale))));
        const double digit = QFontMetricsF(shown.first()->font()).horizontalAdvance(QLatin1Char('0')) * scale;
        // A round digit stands over a flat one at its top and at its foot,
        // and a light colour's soft edge may add a pixel at each: two pixels
        // of slack, more where the picture is enlarged. A value set a size
        // smaller (the fault this catches) is several pixels shorter.
        for (const QString& f : rowFaults(inkValues(picture, band, centres), share * digit, std::max(2.0, scale)))
            faults << name + f;
    }
    return faults;
}

} // namespace talvex::test
