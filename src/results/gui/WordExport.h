#pragma once
#include <QString>

#include <functional>

namespace talvex {

class ChartWindow;
class ProfileChartWindow;
class CoupleProfileWindow;
class StyleChartsWindow;
class Prompts;

// Hands a finished document to the desktop's program for it. False when
// none could be started; the document is in place all the same.
using DocumentOpener = std::function<bool(const QString& path)>;
// The real opener: QDesktopServices::openUrl on the file's address.
DocumentOpener desktopOpener();

// WordExport: the Word button of the three chart windows. The window's
// picture (CaptureFormImage for export) and its text become a .docx the
// program writes itself, at a place the user chooses; the document is then
// opened and the user told; where nothing opens it, the user is told where
// it is. Nothing else is touched: no file in the program
// folder, not the clipboard, not the window's look.
class WordExport {
public:
    explicit WordExport(Prompts& prompts, DocumentOpener opener = desktopOpener());

    void setOpener(DocumentOpener opener) { m_open = std::move(opener); }

    // The button's action for any of the three windows.
    void run(ChartWindow& window);

    // The profile window: its snapshot's narrative.
    void ExportProfileToWord(ProfileChartWindow& window);
    // The style charts window: the identity line, whichever page is shown.
    void ExportStylePageToWord(StyleChartsWindow& window);
    // The couple window: the particulars of its two panels.
    void ExportCoupleProfileToWord(CoupleProfileWindow& window);

    // The name the save dialog suggests.
    static QString suggestedName() { return QStringLiteral("talvex240.docx"); }

private:
    // The sequence the three share: the file first (Cancel changes
    // nothing), an existing file replaced only after a yes, then the
    // picture, the document written whole or not at all, opened, announced.
    void exportWindow(ChartWindow& window, const std::function<QString()>& text);

    Prompts& m_prompts;
    DocumentOpener m_open;
};

} // namespace talvex
