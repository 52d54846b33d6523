#include "results/gui/ReportPreview.h"

#include "base/FileErrors.h"
#include "gui/Prompts.h"
#include "results/ReportRenderer.h"

#include <QAction>
#include <QPaintEngine>
#include <QPainter>
#include <QDir>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPrintPreviewWidget>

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
    m_savePdf->setShortcut(QKeySequence::Save);
    connect(m_savePdf, &QAction::triggered, this, &ReportPreview::saveAsPdf);
    m_close = new QAction(QStringLiteral("بستن"), this);
    m_close->setObjectName(QStringLiteral("ClosePreview"));
    m_close->setToolTip(QStringLiteral("بستن پيش نمايش (Esc)"));
    connect(m_close, &QAction::triggered, this, &QWidget::close);
    // On a row of their own under the toolkit's bar, so that a narrow
    // screen never folds them away.
    if (auto* main = findChild<QMainWindow*>()) {
        auto* bar = new QToolBar(main);
        bar->setObjectName(QStringLiteral("ReportBar"));
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        main->addToolBarBreak();
        main->addToolBar(bar);
        bar->addAction(m_savePdf);
        bar->addAction(m_close);
    }
    makeKeyboardReady();
    // Wide enough for the toolkit's whole bar, where the screen allows.
    QSize size(1000, 1000);
    if (const QScreen* s = screen())
        size = size.boundedTo(s->availableGeometry().size());
    resize(size);
}

void ReportPreview::makeKeyboardReady()
{
    // The toolkit's tool bar takes no focus: each of its buttons is made a
    // stop of the Tab chain, named after its action for a screen reader,
    // with the action's own shortcut (where the toolkit gives one) in its
    // tip.
    for (QToolBar* bar : findChildren<QToolBar*>()) {
        bar->setFocusPolicy(Qt::NoFocus);
        // The button that opens what a narrow window folds away.
        for (QToolButton* more : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            if (more->inherits("QToolBarExtension")) {
                more->setFocusPolicy(Qt::TabFocus);
                more->setAccessibleName(QStringLiteral("ابزارهاي ديگر"));
            }
        for (QAction* action : bar->actions()) {
            QWidget* w = bar->widgetForAction(action);
            if (!w || action->isSeparator())
                continue;
            if (auto* button = qobject_cast<QToolButton*>(w)) {
                button->setFocusPolicy(Qt::TabFocus);
                QString name = action->text();
                name.remove(QLatin1Char('&'));
                button->setAccessibleName(name);
                if (!action->shortcut().isEmpty())
                    button->setAccessibleDescription(action->shortcut().toString(QKeySequence::NativeText));
            }
        }
        // The zoom box and the page number box.
        for (QComboBox* zoom : bar->findChildren<QComboBox*>()) {
            zoom->setAccessibleName(QStringLiteral("بزرگنمايي"));
            if (zoom->lineEdit())
                zoom->lineEdit()->setAccessibleName(QStringLiteral("بزرگنمايي"));
        }
        for (QLineEdit* edit : bar->findChildren<QLineEdit*>())
            if (edit->accessibleName().isEmpty())
                edit->setAccessibleName(QStringLiteral("شماره صفحه"));
    }
    // The page, and the view inside it that takes the focus for it.
    if (auto* page = findChild<QPrintPreviewWidget*>()) {
        page->setAccessibleName(QStringLiteral("صفحه گزارش"));
        for (QWidget* inner : page->findChildren<QWidget*>())
            if (inner->focusPolicy() != Qt::NoFocus)
                inner->setAccessibleName(QStringLiteral("صفحه گزارش"));
    }
}

void ReportPreview::paintPage(QPrinter* printer)
{
    printer->setFullPage(true);
    // The preview records what is drawn as a picture and replays it at every
    // zoom and repaint. A picture draws text again without its direction and
    // shaping, and the letters' outlines are slow to replay: the page is drawn
    // once, as text, into an image, and the preview shows that image. Paper
    // and files get the text itself.
    const bool preview = printer->paintEngine() && printer->paintEngine()->type() == QPaintEngine::Picture;
    Result painted;
    if (preview) {
        if (m_sheet.isNull())
            painted = drawSheet(printer->resolution());
        if (painted) {
            if (!printer->setPageLayout(results::report::reportPageLayout())) {
                painted = failure(QStringLiteral("صفحه A4 براي چاپ پذيرفته نشد"));
            } else {
                QPainter p;
                if (!p.begin(printer)) {
                    painted = failure(QStringLiteral("صفحه گزارش براي چاپ باز نشد"));
                } else {
                    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
                    p.drawImage(QRectF(printer->pageLayout().fullRectPixels(printer->resolution())), m_sheet);
                    p.end();
                }
            }
        }
    } else {
        painted = results::report::printReport(m_page, *printer);
    }
    if (!painted)
        showError(m_prompts, this, QStringLiteral("چاپ گزارش انجام نشد: ") + painted.error());
}

Result ReportPreview::drawSheet(int printerDpi)
{
    // Half as fine again as the preview's own resolution, so that a closer
    // look stays sharp.
    const double dpi = std::max(printerDpi * 3 / 2, 150);
    const QPageLayout layout = results::report::reportPageLayout();
    const QSizeF inches = layout.fullRect(QPageLayout::Inch).size();
    QImage sheet(qRound(inches.width() * dpi), qRound(inches.height() * dpi), QImage::Format_RGB32);
    if (sheet.isNull())
        return failure(QStringLiteral("حافظه براي صفحه پيش نمايش كافي نيست"));
    sheet.setDotsPerMeterX(qRound(dpi / 0.0254));
    sheet.setDotsPerMeterY(qRound(dpi / 0.0254));
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    constexpr double TwipsPerInch = 1440;
    p.scale(dpi / TwipsPerInch, dpi / TwipsPerInch);
    results::report::paintReport(p, m_page, layout.fullRect(QPageLayout::Inch).size() * TwipsPerInch);
    p.end();
    m_sheet = std::move(sheet);
    return {};
}

bool ReportPreview::saveAsPdf()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    Prompts::FileDialog dialog;
    dialog.title = QStringLiteral("ذخيره گزارش");
    dialog.filter = QStringLiteral("PDF (*.pdf)");
    dialog.name = QDir(folder).filePath(m_pdfName);
    const QString path = m_prompts.newFileName(this, dialog, QStringLiteral(".pdf"));
    if (path.isEmpty())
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
    // Flushed first: a commit does not see the last buffered write fail.
    if (!file.flush() || !file.commit()) {
        const int error = errno;
        file.cancelWriting();
        showError(m_prompts, this, QStringLiteral("ذخيره PDF انجام نشد: ") + fileErrorText(file, error));
        return false;
    }
    return true;
}

} // namespace talvex
