#include "results/gui/ReportPreview.h"

#include "base/FileErrors.h"
#include "gui/Prompts.h"
#include "results/ReportRenderer.h"

#include <QAction>
#include <QPaintEngine>
#include <QDir>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>

#include <cerrno>

namespace talvex {

namespace {

void showError(Prompts& prompts, QWidget* owner, const QString& text)
{
    prompts.message(owner, {text, QStringLiteral("Error"), Prompts::Icon::Warning, true});
}

} // namespace

ReportPreview::ReportPreview(results::report::ReportPage page, Prompts& prompts, QString pdfName, QWidget* parent)
    : QPrintPreviewDialog(parent), m_page(std::move(page)), m_prompts(prompts), m_pdfName(std::move(pdfName))
{
    setObjectName(QStringLiteral("ReportPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("پيش نمايش چاپ"));
    // The whole sheet: the page's own margins place it on the paper.
    printer()->setFullPage(true);
    printer()->setPageLayout(results::report::reportPageLayout());
    printer()->setDocName(QStringLiteral("Talvex ") + m_page.layout().name);
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreview::paintPage);

    m_savePdf = new QAction(QStringLiteral("ذخيره PDF"), this);
    m_savePdf->setObjectName(QStringLiteral("SavePdf"));
    m_savePdf->setToolTip(QStringLiteral("ذخيره گزارش در فايل PDF"));
    connect(m_savePdf, &QAction::triggered, this, &ReportPreview::saveAsPdf);
    if (auto* bar = findChild<QToolBar*>())
        bar->addAction(m_savePdf);
    // Wide enough for the whole toolbar, the save beside the print.
    QSize size(1000, 1000);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size());
    resize(size);
}

void ReportPreview::paintPage(QPrinter* printer)
{
    printer->setFullPage(true);
    // The preview records the page as a picture, which draws text again
    // without its direction and shaping: it gets the letters' outlines
    // instead. Paper and files get the text itself.
    const bool preview = printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Picture;
    const Result painted = results::report::printReport(
        m_page, *printer, preview ? results::report::TextOutput::Outlines : results::report::TextOutput::Text);
    if (!painted)
        showError(m_prompts, this, QStringLiteral("چاپ گزارش انجام نشد: ") + painted.error());
}

bool ReportPreview::saveAsPdf()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("ذخيره گزارش");
    dialog.filter = QStringLiteral("PDF (*.pdf)");
    dialog.name = QDir(folder).filePath(m_pdfName);
    // A name typed without a suffix gets ".pdf", so the box's own question
    // would ask about the wrong file: ours below asks, once.
    dialog.confirmOverwrite = false;
    QString path = m_prompts.saveFileName(this, dialog);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    if (QFileInfo::exists(path)
        && !m_prompts.question(this, {QStringLiteral("اين فايل وجود دارد. جايگزين شود؟"), Prompts::noticeTitle(),
                                      Prompts::Icon::Question, true}))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(m_prompts, this, QStringLiteral("ذخيره PDF انجام نشد: ") + fileErrorText(file));
        return false;
    }
    {
        QPdfWriter writer(&file);
        writer.setCreator(QStringLiteral("Talvex"));
        writer.setTitle(QStringLiteral("Talvex ") + m_page.layout().name);
        const Result written = results::report::printReport(m_page, writer);
        if (!written) {
            file.cancelWriting();
            showError(m_prompts, this, QStringLiteral("ذخيره PDF انجام نشد: ") + written.error());
            return false;
        }
    }
    if (!file.commit()) {
        const int error = errno;
        showError(m_prompts, this, QStringLiteral("ذخيره PDF انجام نشد: ") + fileErrorText(file, error));
        return false;
    }
    return true;
}

} // namespace talvex
