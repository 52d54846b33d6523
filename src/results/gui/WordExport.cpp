/*
 * Turns a chart window into a Word file. run picks the export by the window's concrete type, and
 * each Export function hands exportWindow a lambda that makes the window's text. exportWindow asks
 * for a path, builds the document from the captured picture and that text, writes it, opens it
 * through the DocumentOpener and reports the outcome. A failure at any step shows one Critical
 * message with the path and stops there.
 */
#include "results/gui/WordExport.h"

#include "base/OoxmlPackage.h"
#include "gui/Prompts.h"
#include "results/WordDocument.h"
#include "results/WordTexts.h"
#include "results/gui/CaptureFormImage.h"
#include "results/gui/ProfileChartWindow.h"
#include "results/gui/CoupleProfileWindow.h"
#include "results/gui/StyleChartsWindow.h"

#include <QDesktopServices>
#include <QDir>
#include <QStandardPaths>
#include <QUrl>

namespace talvex {

namespace {
// Added below the success message only when the opener reports false, so the user knows to open
// the file from the path shown.
const QString NoOpenerText = QStringLiteral("برنامه اي براي باز کردن فايل هاي Word پيدا نشد؛ فايل را از همين مسير باز کنيد");
} // namespace

DocumentOpener desktopOpener()
{
    // The returned bool is whatever openUrl reports, which exportWindow reads as opened or not.
    return [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
}

WordExport::WordExport(Prompts& prompts, DocumentOpener opener) : m_prompts(prompts), m_open(std::move(opener)) {}

void WordExport::run(ChartWindow& window)
{
    // A window that is none of the three types gets no dialog and no file.
    if (auto* profile = qobject_cast<ProfileChartWindow*>(&window))
        ExportProfileToWord(*profile);
    else if (auto* style = qobject_cast<StyleChartsWindow*>(&window))
        ExportStylePageToWord(*style);
    else if (auto* couple = qobject_cast<CoupleProfileWindow*>(&window))
        ExportCoupleProfileToWord(*couple);
}

void WordExport::ExportProfileToWord(ProfileChartWindow& window)
{
    // The text is a lambda, so it is only computed after a path has been chosen; a cancelled
    // dialog never builds it.
    exportWindow(window, [&window] { return results::ProfileNarrative(window.snapshot()); });
}

void WordExport::ExportStylePageToWord(StyleChartsWindow& window)
{
    exportWindow(window, [&window] { return results::StylePageText(window.snapshot()); });
}

void WordExport::ExportCoupleProfileToWord(CoupleProfileWindow& window)
{
    exportWindow(window, [&window] {
        // A panel without a subject contributes a default Subject, so a half-filled couple window
        // still exports.
        return results::CoupleText(window.panel(0).subject.value_or(Subject{}),
                                   window.panel(1).subject.value_or(Subject{}), window.codeTerm());
    });
}

void WordExport::exportWindow(ChartWindow& window, const std::function<QString()>& text)
{
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("خروجي  Word");
    dialog.filter = QStringLiteral("Word (*.docx)");
    dialog.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    dialog.name = suggestedName();
    // An empty path means the dialog was cancelled, and nothing is written.
    const QString path = m_prompts.newFileName(&window, dialog, QStringLiteral(".docx"));
    if (path.isEmpty())
        return;

    // The message shows the path in native separators, a blank line, then the reason.
    auto fail = [&](const QString& why) {
        m_prompts.message(&window, {QDir::toNativeSeparators(path) + QStringLiteral("\r\n\r\n") + why,
                                    QStringLiteral("Error"), Prompts::Icon::Critical, true});
    };
    const Expected<QByteArray> document =
        results::buildWordDocument(CaptureFormImage(window, CaptureMode::Export), text());
    if (!document) {
        fail(document.error());
        return;
    }
    // Reached only when the document was built, so a build failure never leaves a file at the
    // path.
    const Result written = writeFileAtomically(path, *document);
    if (!written) {
        fail(written.error());
        return;
    }

    // A desktop without a program for .docx leaves the file in place: the
    // export has succeeded all the same, and the user is told where the file
    // is, since nothing shows it. The path then fills the blank lines of the
    // success box, which reads like it: each line in its own direction, the
    // path left to right.
    const bool opened = !m_open || m_open(path);
    // A null opener counts as opened. When opened, four line breaks leave blank lines where the
    // path would go; otherwise the path sits between two blank lines.
    const QString between = opened ? QStringLiteral("\r\n\r\n\r\n\r\n")
                                   : QStringLiteral("\r\n\r\n") + QDir::toNativeSeparators(path) + QStringLiteral("\r\n\r\n");
    QString said = QStringLiteral(": فايل شما") + between + QStringLiteral(". ساخته شد");
    if (!opened)
        said += QStringLiteral("\r\n\r\n") + NoOpenerText;
    m_prompts.message(&window, {said, Prompts::noticeTitle(), Prompts::Icon::Information, false});
}

} // namespace talvex
