#pragma once
#include "base/Result.h"
#include "results/ReportLayout.h"

#include <QImage>
#include <QPrintPreviewDialog>

class QAction;
class QPrinter;

namespace talvex {

class Prompts;

// The preview of one printed page: not modal, one per print, holding its own
// filled page. The user prints it from here, or saves it as a PDF file.
// It deletes itself when closed. Every action of its tool bar is a stop of
// the Tab chain, named for a screen reader; Esc closes it.
class ReportPreview : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // pdfName: the file name the save proposes.
    ReportPreview(results::report::ReportPage page, Prompts& prompts, QString pdfName, QWidget* parent = nullptr);

    const results::report::ReportPage& page() const { return m_page; }
    // The toolbar's "save as PDF" (objectName "SavePdf", Ctrl+S) and its
    // close (objectName "ClosePreview"; Esc closes as well).
    QAction* savePdfAction() const { return m_savePdf; }
    QAction* closeAction() const { return m_close; }

    // Writes the page to a PDF file the user names, under a temporary name
    // renamed in place; an error box when it cannot. True once written.
    bool saveAsPdf();

private:
    // Every button of the tool bar in the Tab chain and named, the zoom and
    // page boxes named.
    void makeKeyboardReady();
    void paintPage(QPrinter* printer);
    // Draws the page, once, into the image the preview shows.
    Result drawSheet(int printerDpi);

    results::report::ReportPage m_page;
    Prompts& m_prompts;
    QString m_pdfName;
    QAction* m_savePdf = nullptr;
    QAction* m_close = nullptr;
    QImage m_sheet; // the page as the preview shows it
};

} // namespace talvex
