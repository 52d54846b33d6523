#pragma once
#include "capture/AnswersFile.h"
#include "capture/ReaderProcess.h"

#include <QDialog>
#include <QString>
#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace talvex {

struct AppContext;

// ImportWindow: the answer import window. One subject's answers captured elsewhere (an
// answers file of the subject's own program, or a workbook filled in on the
// shipped template) land in the import buffer and are then saved into the
// answer rows of the subject chosen here. Shown modal by the main window.
class ImportWindow : public QDialog {
    Q_OBJECT
public:
    ImportWindow(AppContext& ctx, QWidget* parent = nullptr);

    // The hidden buffer boxes TxtKLID(1..243): what a save would write.
    QString boxText(int item) const;
    // The code of the subject a save writes to; empty before a selection.
    QString saveTarget() const { return m_target; }

    // True while a chosen file is being read (in the reader process).
    bool isReading() const;
    // The bounds of each read; tests shorten them.
    void setReaderLimits(const reader::Limits& limits);

signals:
    // A read ended and its outcome has been shown.
    void readingDone();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onPrintBtn();        // select the subject
    void onAnswersFileChosen();         // source: answers file
    void onWorkbookChosen();         // source: workbook
    void onSendBtn();         // load an answers file
    void onSendBtnExcel();    // import a workbook
    void onSaveBtn();         // save the boxes into the subject's rows
    void onDownBtnExcel();    // save a copy of the blank template
    void onExitBtn();
    void onReaderFinished(const talvex::reader::Outcome& outcome);

private:
    // Where the boxes came from last, which decides what the save writes.
    enum class Source { None, AnswersFile, Workbook };

    void buildWidgets();
    void load();
    void showBuffer(const answersfile::AnswerCodes& answers);
    // Reads the chosen file in the reader process; the window stays usable
    // for its other buttons' painting and shows that it is reading.
    void beginReading(reader::Job job, const QString& file);
    void endReading();
    void answersFileRead(const reader::Outcome& outcome);
    void workbookRead(const reader::Outcome& outcome);

    AppContext& m_ctx;
    QString m_target;             // the selected subject's code
    Source m_source = Source::None;

    QLabel* m_nameCaption = nullptr;   // SkinLabel2
    QLabel* m_name = nullptr;          // SkinLblName
    QLabel* m_linkCaption = nullptr;   // SkinLabel1
    QLineEdit* m_programLink = nullptr; // Text3
    QPushButton* m_selectBtn = nullptr; // Print_Btn
    QPushButton* m_sendBtn = nullptr;   // Send_Btn
    QPushButton* m_sendExcelBtn = nullptr; // Send_BtnExcel
    QFrame* m_sourceFrame = nullptr;    // Frame2
    QRadioButton* m_answersFileOption = nullptr;
    QRadioButton* m_workbookOption = nullptr;
    QPushButton* m_saveBtn = nullptr;   // Save_Btn
    QPushButton* m_exitBtn = nullptr;   // Exit_Btn
    QPushButton* m_templateBtn = nullptr; // Down_BtnExcel
    QLineEdit* m_typedCode = nullptr;   // Text16: the last code typed, found or not
    QFrame* m_bufferFrame = nullptr;    // Frame1, never shown
    std::array<QLineEdit*, 244> m_boxes{}; // TxtKLID(1..243)

    reader::ReaderProcess* m_reader = nullptr;
    reader::Limits m_readerLimits;
    QLabel* m_reading = nullptr;        // shown while a file is read
    struct Enabled {
        bool select, send, sendExcel, save;
    } m_enabledBeforeReading{};
};

} // namespace talvex
