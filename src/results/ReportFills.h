#pragma once
#include "base/Result.h"
#include "base/SubjectStore.h"
#include "results/ChartSnapshot.h"
#include "results/ReportLayout.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace talvex::results {

// The clinic as the main window shows it at the moment of a print: its name,
// address, contact block, whether the pages carry the logo, and the logo.
struct ClinicDetails {
    QString name;
    QString address;
    QString contacts;
    int logoFlag = 0; // not 0: the pages carry the logo
    QImage logo;      // null when the main window holds none
};

// Asked once at each print; the shell hands one to the chart windows, which
// never reach the main window themselves.
using ClinicSource = std::function<ClinicDetails()>;

namespace report {

// Each fill builds its page anew from the layout and sets every control by
// section and name; the first control the layout lacks fails the fill.
// Texts go in as they are, untrimmed; an empty one prints as nothing.

// The profile page (DR2): the chart picture, the subject's particulars, the
// 35 status words and the validity report of the snapshot.
Expected<ReportPage> FillProfileReport(const ChartSnapshot& snapshot, const QImage& chart, const ClinicDetails& clinic);

// The style page (DR1): the picture of the visible style page and the
// snapshot's particulars.
Expected<ReportPage> FillStyleReport(const ChartSnapshot& snapshot, const QImage& stylePage,
                                     const ClinicDetails& clinic);

// The couple page (DR3): the chart picture and one subject's particulars and
// date: the first subject of the chart, the second when only it is chosen,
// nobody (empty labels) when neither is.
Expected<ReportPage> FillCoupleReport(const std::optional<Subject>& first, const std::optional<Subject>& second,
                                      const QString& codeTerm, const QImage& chart, const ClinicDetails& clinic);

} // namespace report
} // namespace talvex::results
