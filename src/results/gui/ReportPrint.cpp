/*
 * Turns a chart window into a print preview. CaptureAndPrintReport tells the window kind apart
 * with qobject_cast. Each kind's helper captures the window's print picture, fills a report page
 * from the window's snapshot and the clinic details, and proposes a PDF name. While this runs, an
 * Hourglass object scoped to an inner block holds the wait cursor. There are three ways to fail: a
 * window kind with no report, a page that cannot be filled, or a printer that is not valid. Each
 * one gives one warning box after the cursor is restored.
 */
#include "results/gui/ReportPrint.h"

#include "gui/Prompts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"
#include "results/gui/ReportPreview.h"

#include <QApplication>
#include <QPrinter>

namespace talvex {

namespace {

// The hourglass for as long as it lives.
struct Hourglass {
    // The override cursor is set in the constructor and restored in the destructor, so every exit
    // from the enclosing scope restores it. Copying is deleted so that the cursor is never
    // restored twice.
    Hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Hourglass() { QApplication::restoreOverrideCursor(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;
};

// The file name a save proposes: the report and the subject's code, with
// nothing of the code but letters and digits.
QString pdfName(const QString& report, const QString& code)
{
    // Only ASCII letters and digits are kept. For example, the code "A-12/x" gives "A12x", and the
    // file name is "Talvex-profile-A12x.pdf".
    QString safe;
    for (QChar c : code)
        if (c.isLetterOrNumber() && c.unicode() < 128)
            safe += c;
    // An empty filtered code drops the dash as well, giving "Talvex-profile.pdf".
    return QStringLiteral("Talvex-%1%2.pdf").arg(report, safe.isEmpty() ? QString() : QStringLiteral("-") + safe);
}

// The filled page, or its error, together with the proposed file name. The error is checked only
// after the window kind is known.
struct Filled {
    Expected<results::report::ReportPage> page;
    QString pdfName;
};

// FillProfileReport on the profile window's snapshot.
Filled profilePage(ProfileChartWindow& w, const results::ClinicDetails& clinic)
{
    const QImage chart = CaptureFormImage(w, CaptureMode::Print);
    return {results::report::FillProfileReport(w.snapshot(), chart, clinic),
            pdfName(QStringLiteral("profile"), w.snapshot().particulars.code)};
}

// CaptureStylePage: the visible style page on the style window's snapshot.
Filled stylePage(StyleChartsWindow& w, const results::ClinicDetails& clinic)
{
    const QImage page = CaptureFormImage(w, CaptureMode::Print);
    return {results::report::FillStyleReport(w.snapshot(), page, clinic),
            pdfName(QStringLiteral("style%1").arg(w.currentPage()), w.snapshot().particulars.code)};
}

// FillCoupleReport on the couple window's two panels.
Filled couplePage(CoupleProfileWindow& w, const results::ClinicDetails& clinic)
{
    const QImage chart = CaptureFormImage(w, CaptureMode::Print);
    const auto& first = w.panel(0).subject;
    const auto& second = w.panel(1).subject;
    // The name uses the first panel's code when that panel has a subject, then the second panel's
    // code, and otherwise no code.
    const QString code = first ? first->code : second ? second->code : QString();
    return {results::report::FillCoupleReport(first, second, w.codeTerm(), chart, clinic),
            pdfName(QStringLiteral("couple"), code)};
}

} // namespace

ReportPreview* CaptureAndPrintReport(ChartWindow& window, Prompts& prompts, const results::ClinicSource& clinic)
{
    QString error;
    ReportPreview* preview = nullptr;
    {
        Hourglass hourglass;
        // The clinic details are read at print time, so the report shows the details as they stand
        // now. When no source is set, empty default details are used.
        const results::ClinicDetails details = clinic ? clinic() : results::ClinicDetails{};
        std::optional<Filled> filled;
        if (auto* profile = qobject_cast<ProfileChartWindow*>(&window))
            filled = profilePage(*profile, details);
        else if (auto* style = qobject_cast<StyleChartsWindow*>(&window))
            filled = stylePage(*style, details);
        else if (auto* couple = qobject_cast<CoupleProfileWindow*>(&window))
            filled = couplePage(*couple, details);

        // An empty optional means none of the three casts matched.
        if (!filled) {
            error = QStringLiteral("اين پنجره گزارش چاپي ندارد");
        } else if (!filled->page) {
            error = filled->page.error();
        } else {
            // The page is moved into the preview. The chart window becomes its parent.
            preview = new ReportPreview(std::move(filled->page).value(), prompts, filled->pdfName, &window);
            if (preview->printer()->isValid()) {
                preview->show(); // the page is drawn into the preview here
            } else {
                // A preview that was never shown is deleted here, because its delete-on-close
                // never fires.
                delete preview;
                preview = nullptr;
                error = QStringLiteral("چاپگري براي نمايش صفحه در دسترس نيست");
            }
        }
    }
    // The box comes once the hourglass has gone.
    if (!preview)
        prompts.message(&window, {QStringLiteral("گزارش نمايش داده نشد: ") + error, QStringLiteral("Error"),
                                  Prompts::Icon::Warning, true});
    // Null in every error case, after the box has been shown.
    return preview;
}

} // namespace talvex
