#include "capture/gui/ImportWindow.h"
#include "base/FileErrors.h"
#include "gui/Accessibility.h"

#include "gui/AppContext.h"
#include "gui/Notices.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"
#include "capture/ExcelImport.h"
#include "base/Keying.h"
#include "base/Schema.h"
#include "maintenance/ServiceAddress.h"

#include <QFile>
#include <QFrame>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>

#include <map>

#include <cerrno>

namespace talvex {

namespace {

const QString NameCaption = QStringLiteral(": نام آزمودني");
const QString LinkCaption = QStringLiteral("لينك دانلود  نرم افزار آزمودني");
const QString SelectCaption = QStringLiteral("انتخاب آزمودني");
const QString SendCaption = QStringLiteral("انتخاب فايل نرم افزار");
const QString SendExcelCaption = QStringLiteral("انتخاب فايل اكسل");
const QString Option1Caption = QStringLiteral(" فايل نرم افزار");
const QString Option2Caption = QStringLiteral("فايل اكسل");
const QString SaveCaption = QStringLiteral("ذخيره");
const QString ExitCaption = QStringLiteral("خروج");
const QString TemplateCaption = QStringLiteral("دانلود فايل خام اكسل");

const QString NoCodeNotice = QStringLiteral("شما بايد شماره آزمودني مورد نظر را وارد كنيد");
const QString NoSubjectNotice = QStringLiteral("فردي با اين مشخصات وجود ندارد");
const QString FileLoadedText = QStringLiteral("فايل با موفقيت بارگذاري شد");
const QString FileBoxTitle = QStringLiteral("انتخاب فايل");
const QString FileFailedText = QStringLiteral("در بارگذاري فايل خطايي رخ داده است");
const QString SavedText = QStringLiteral("اطلاعات با موفقيت ذخيره شد");
const QString MessageTitle = QStringLiteral("پيام");
const QString OperationFailedText = QStringLiteral(" عمليات با مشکل مواجه شده است ");
const QString NotLoadableText = QStringLiteral(" فايل انتخاب شده قابل بارگذاري نيست ");
const QString ImportedText = QStringLiteral("  داده ها با موفقيت وارد سيستم شدند ");

const QString ReadingText = QStringLiteral("در حال خواندن فايل ...");

// Why a file was refused, shown below the refusal's own text.
const QString NotTemplateReason = QStringLiteral("برگه %1 يا نشانه خانه %2 در فايل نيست؛ فايل از روي قالب خام ساخته نشده است");
const QString BadCellsReason = QStringLiteral("اين خانه ها پاسخي از 0 تا 5 ندارند: %1");
const QString BadAnswerReason = QStringLiteral("پاسخ پرسش %1 در فايل معتبر نيست");
const QString BufferReason = QStringLiteral("پاسخ ها در پوشه برنامه نوشته نشد");

// The reason of a read that ended without answers to take: the reader's
// fault, or what it found wrong with the file.
QString readReason(const reader::Outcome& outcome)
{
    if (!outcome.hasReply())
        return reader::faultText(outcome.fault);
    return reader::problemText(outcome.reply.problem == reader::Problem::None ? reader::Problem::Unreadable
                                                                                 : outcome.reply.problem);
}

// Client area of the window: its outer 6525 x 4365 twips less the frame and
// the title bar.
constexpr int ClientWidth = 6435;
constexpr int ClientHeight = 3900;

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

ImportWindow::ImportWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("FrmP"));
    setModal(true);
    buildWidgets();
    load();
}

void ImportWindow::buildWidgets()
{
    setWindowTitle(Prompts::appTitle());
    setFixedSize(twips(ClientWidth), twips(ClientHeight));

    m_nameCaption = makeLabel(this, "SkinLabel2", NameCaption);
    placeTwips(m_nameCaption, 4950, 135, 1410, 480);
    m_name = makeLabel(this, "SkinLblName", QString());
    placeTwips(m_name, 105, 135, 4785, 480);
    m_linkCaption = makeLabel(this, "SkinLabel1", LinkCaption);
    placeTwips(m_linkCaption, 1380, 825, 3270, 375);
    m_linkCaption->setAlignment(Qt::AlignCenter);

    m_programLink = new QLineEdit(this);
    m_programLink->setObjectName(QStringLiteral("Text3"));
    m_programLink->setLayoutDirection(Qt::LeftToRight); // an address reads left to right
    placeTwips(m_programLink, 195, 1215, 5685, 390);

    m_selectBtn = makeButton(this, "Print_Btn", SelectCaption);
    placeTwips(m_selectBtn, 4440, 1755, 1470, 1035);
    m_sendBtn = makeButton(this, "Send_Btn", SendCaption);
    placeTwips(m_sendBtn, 2160, 1755, 2160, 570);
    m_sendExcelBtn = makeButton(this, "Send_BtnExcel", SendExcelCaption);
    placeTwips(m_sendExcelBtn, 2160, 2370, 2160, 435);
    m_saveBtn = makeButton(this, "Save_Btn", SaveCaption);
    placeTwips(m_saveBtn, 1215, 1755, 780, 1050);
    m_exitBtn = makeButton(this, "Exit_Btn", ExitCaption);
    placeTwips(m_exitBtn, 225, 1755, 720, 1050);
    m_templateBtn = makeButton(this, "Down_BtnExcel", TemplateCaption);
    placeTwips(m_templateBtn, 2160, 3315, 2160, 510);

    // The choice of the source; while shown it covers the two load buttons.
    m_sourceFrame = new QFrame(this);
    m_sourceFrame->setObjectName(QStringLiteral("Frame2"));
    m_sourceFrame->setFrameShape(QFrame::Box);
    m_sourceFrame->setAutoFillBackground(true);
    markAsOverlay(m_sourceFrame);
    placeTwips(m_sourceFrame, 2085, 1650, 2295, 1155);
    m_answersFileOption = new QRadioButton(Option1Caption, m_sourceFrame);
    m_answersFileOption->setObjectName(QStringLiteral("Option1"));
    placeTwips(m_answersFileOption, 210, 210, 1860, 285);
    m_workbookOption = new QRadioButton(Option2Caption, m_sourceFrame);
    m_workbookOption->setObjectName(QStringLiteral("Option2"));
    placeTwips(m_workbookOption, 210, 645, 1770, 345);
    m_sourceFrame->raise();

    m_reading = makeLabel(this, "LblReading", ReadingText);
    placeTwips(m_reading, 105, 3315, 1950, 510);
    m_reading->setAlignment(Qt::AlignCenter);
    m_reading->hide();

    // Working boxes the user never sees: the last typed code and the buffer.
    m_typedCode = new QLineEdit(this);
    m_typedCode->setObjectName(QStringLiteral("Text16"));
    m_typedCode->hide();
    m_bufferFrame = new QFrame(this);
    m_bufferFrame->setObjectName(QStringLiteral("Frame1"));
    m_bufferFrame->hide();
    for (int i = 1; i <= keying::ItemCount; ++i) {
        m_boxes[i] = new QLineEdit(m_bufferFrame);
        m_boxes[i]->setObjectName(QStringLiteral("TxtKLID%1").arg(i));
    }

    connect(m_selectBtn, &QPushButton::clicked, this, &ImportWindow::onPrintBtn);
    connect(m_answersFileOption, &QRadioButton::clicked, this, &ImportWindow::onAnswersFileChosen);
    connect(m_workbookOption, &QRadioButton::clicked, this, &ImportWindow::onWorkbookChosen);
    connect(m_sendBtn, &QPushButton::clicked, this, &ImportWindow::onSendBtn);
    connect(m_sendExcelBtn, &QPushButton::clicked, this, &ImportWindow::onSendBtnExcel);
    connect(m_saveBtn, &QPushButton::clicked, this, &ImportWindow::onSaveBtn);
    connect(m_templateBtn, &QPushButton::clicked, this, &ImportWindow::onDownBtnExcel);
    connect(m_exitBtn, &QPushButton::clicked, this, &ImportWindow::onExitBtn);
    makeKeyboardReady(this);
}

bool ImportWindow::isReading() const { return m_reader != nullptr; }

void ImportWindow::setReaderLimits(const reader::Limits& limits) { m_readerLimits = limits; }

void ImportWindow::beginReading(reader::Job job, const QString& file)
{
    m_enabledBeforeReading = {m_selectBtn->isEnabled(), m_sendBtn->isEnabled(), m_sendExcelBtn->isEnabled(),
                              m_saveBtn->isEnabled()};
    for (QPushButton* b : {m_selectBtn, m_sendBtn, m_sendExcelBtn, m_saveBtn})
        b->setEnabled(false);
    m_reading->show();
    m_reading->raise();
    setCursor(Qt::BusyCursor);

    m_reader = new reader::ReaderProcess(this);
    m_reader->setLimits(m_readerLimits);
    connect(m_reader, &reader::ReaderProcess::finished, this, &ImportWindow::onReaderFinished);
    m_reader->start(job, file);
}

void ImportWindow::endReading()
{
    if (m_reader) {
        m_reader->deleteLater(); // ends a reader still running, and all it started
        m_reader = nullptr;
    }
    m_reading->hide();
    unsetCursor();
    m_selectBtn->setEnabled(m_enabledBeforeReading.select);
    m_sendBtn->setEnabled(m_enabledBeforeReading.send);
    m_sendExcelBtn->setEnabled(m_enabledBeforeReading.sendExcel);
    m_saveBtn->setEnabled(m_enabledBeforeReading.save);
}

void ImportWindow::onReaderFinished(const reader::Outcome& outcome)
{
    const reader::Job job = outcome.reply.job;
    endReading();
    if (job == reader::Job::AnswersFile)
        answersFileRead(outcome);
    else
        workbookRead(outcome);
    emit readingDone();
}

void ImportWindow::load()
{
    move(twips(2855), twips(2820));
    ApplySavedSkin(this, m_ctx.folder);

    m_sourceFrame->hide();
    m_sendBtn->setEnabled(false);
    m_sendExcelBtn->setEnabled(false);
    m_saveBtn->setEnabled(false);

    m_programLink->setText(ServiceAddresses::load(m_ctx.folder.path(schema::HostsFile)).answeringProgram());

    // The boxes start with the answers loaded last. A buffer that cannot be
    // read leaves them empty; nothing can be saved before a new load anyway.
    answersfile::AnswerCodes answers{};
    if (m_ctx.dbs.buffer) {
        const Expected<answersfile::AnswerCodes> r = answersfile::readBuffer(*m_ctx.dbs.buffer);
        if (r)
            answers = *r;
    }
    showBuffer(answers);
    fitTexts(this);
}

void ImportWindow::showBuffer(const answersfile::AnswerCodes& answers)
{
    for (int i = 1; i <= keying::ItemCount; ++i)
        m_boxes[i]->setText(answers[i]);
}

QString ImportWindow::boxText(int item) const
{
    if (item < 1 || item > keying::ItemCount)
        return {};
    return m_boxes[item]->text();
}

void ImportWindow::keyPressEvent(QKeyEvent* event)
{
    // This window has no cancel button: Esc does nothing here, and it must
    // not travel on to the main window either.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ImportWindow::onPrintBtn()
{
    const QString code = PromptForSubjectCode(m_ctx.prompts, this);
    if (code.isEmpty()) {
        TimedNotice(m_ctx.prompts, this, NoCodeNotice);
        return;
    }
    m_typedCode->setText(code);

    const Expected<std::optional<Subject>> subject = m_ctx.subjects.findSubject(code);
    if (!subject) {
        showReadFailure(m_ctx.prompts, this, subject.error());
        return;
    }
    if (!subject->has_value()) {
        // A refused code changes nothing: the previous subject stays the
        // one a save writes to, and its name stays on the screen.
        TimedNotice(m_ctx.prompts, this, NoSubjectNotice);
        return;
    }

    if (const Result r = m_ctx.subjects.ensureAnswerRows(code); !r.has_value()) {
        m_ctx.prompts.message(this, {OperationFailedText + u'\n' + r.error(), QStringLiteral("Error"),
                                     Prompts::Icon::Warning, false});
        return;
    }

    m_target = code;
    m_name->setText((*subject)->firstName + u' ' + (*subject)->lastName);
    fitText(m_name);
    m_sourceFrame->show();
    m_sourceFrame->raise();
    m_saveBtn->setEnabled(false);
}

void ImportWindow::onAnswersFileChosen()
{
    m_sourceFrame->hide();
    m_sendBtn->setEnabled(true);
    m_sendExcelBtn->setEnabled(false);
}

void ImportWindow::onWorkbookChosen()
{
    m_sourceFrame->hide();
    m_sendBtn->setEnabled(false);
    m_sendExcelBtn->setEnabled(true);
}

void ImportWindow::onSendBtn()
{
    const QString file = m_ctx.prompts.openFileName(this, QString(), QStringLiteral("File (*.TALVEX240)"));
    if (file.isEmpty())
        return; // cancelled: the boxes keep what a save would write
    beginReading(reader::Job::AnswersFile, file);
}

void ImportWindow::answersFileRead(const reader::Outcome& outcome)
{
    // A file the reader could not read, or whose answers are not stored
    // codes, is refused before anything changes: buffer, boxes and the save
    // button stay as they were. The box says why below its own text.
    const auto refuse = [this](const QString& why) {
        m_ctx.prompts.message(this, {FileFailedText + u'\n' + why, FileBoxTitle, Prompts::Icon::Warning, false});
    };
    if (!outcome.hasReply() || !outcome.reply.refusal.isEmpty()) {
        refuse(readReason(outcome));
        return;
    }
    const Expected<answersfile::AnswerCodes> answers = answersfile::checkAnswers(outcome.reply.answers);
    if (!answers) {
        refuse(BadAnswerReason.arg(answersfile::firstInvalidItem(outcome.reply.answers)));
        return;
    }
    if (const Result stored = answersfile::storeInBuffer(*answers, m_ctx.folder, m_ctx.dbs); !stored) {
        refuse(BufferReason + QStringLiteral(": ") + stored.error()); // a full disk, say, is told
        return;
    }
    showBuffer(*answers);
    m_source = Source::AnswersFile;
    m_ctx.prompts.message(this, {FileLoadedText, FileBoxTitle, Prompts::Icon::Information, false});
    m_saveBtn->setEnabled(!m_target.isEmpty());
}

void ImportWindow::onSendBtnExcel()
{
    const QString file =
        m_ctx.prompts.openFileName(this, QString(), QStringLiteral("xlsx (*.xlsx);;xls (*.xls)"));
    if (file.isEmpty()) {
        m_ctx.prompts.message(this, {OperationFailedText, QStringLiteral("Error A3"), Prompts::Icon::Warning, false});
        return;
    }
    beginReading(reader::Job::Workbook, file);
}

void ImportWindow::workbookRead(const reader::Outcome& outcome)
{
    // Not the template, not a workbook at all, answers outside the scale or
    // formulas without a value, a reader that failed: nothing is taken, and
    // the box says why below its own text (naming the cells at fault).
    const auto refuse = [this](const QString& why) {
        m_ctx.prompts.message(this, {NotLoadableText + u'\n' + why, QStringLiteral("Error A1"),
                                     Prompts::Icon::Information, false});
    };
    if (!outcome.hasReply() || !outcome.reply.refusal.isEmpty()) {
        refuse(readReason(outcome));
        return;
    }
    const auto r = excelimport::checkTemplateCells(outcome.reply.cells);
    if (!r) {
        refuse(r.error().status == excelimport::ImportError::BadCells
                   ? BadCellsReason.arg(r.error().badCells.join(QStringLiteral(", ")))
                   : NotTemplateReason.arg(excelimport::MarkerSheet, excelimport::MarkerCell));
        return;
    }

    for (int i = excelimport::FirstItem; i <= excelimport::LastItem; ++i)
        m_boxes[i]->setText((*r)[i]);
    m_source = Source::Workbook;
    m_ctx.prompts.message(this, {ImportedText, MessageTitle, Prompts::Icon::Information, false});
    m_saveBtn->setEnabled(!m_target.isEmpty());
}

void ImportWindow::onSaveBtn()
{
    if (m_target.isEmpty() || m_source == Source::None)
        return;

    // A workbook carries items 1..241 only; the subject's own 242 and 243
    // are left as stored rather than taking whatever the buffer holds.
    const int last = m_source == Source::Workbook ? excelimport::LastItem : keying::ItemCount;
    std::map<int, QString> values;
    for (int i = 1; i <= last; ++i)
        values[i] = m_boxes[i]->text().trimmed();

    if (const Result r = m_ctx.subjects.saveAnswers(m_target, values); !r.has_value()) {
        // The boxes keep the answers for another try.
        m_ctx.prompts.message(this, {OperationFailedText + u'\n' + r.error(), QStringLiteral("Error"),
                                     Prompts::Icon::Warning, false});
        return;
    }
    m_ctx.prompts.message(this, {SavedText, MessageTitle, Prompts::Icon::Warning, false});
}

void ImportWindow::onDownBtnExcel()
{
    const QString source = m_ctx.folder.path(excelimport::TemplateFileName);
    const QString target = m_ctx.prompts.saveFileName(this, QString(), excelimport::TemplateFileName,
                                                      QStringLiteral("xlsx (*.xlsx)"));
    if (target.isEmpty())
        return;

    QFile in(source);
    QSaveFile out(target);
    bool ok = in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly);
    if (ok) {
        const QByteArray bytes = in.readAll();
        // Flushed first: a commit does not see the last buffered write fail.
        ok = in.error() == QFileDevice::NoError && out.write(bytes) == bytes.size() && out.flush() && out.commit();
    }
    if (!ok) {
        // A full disk, a read-only one or a refused permission is told.
        const int error = errno;
        const QString why = diskErrorReason(in).isEmpty() ? diskErrorReason(out, error) : diskErrorReason(in);
        out.cancelWriting();
        m_ctx.prompts.message(this, {why.isEmpty() ? OperationFailedText : OperationFailedText + u'\n' + why,
                                     QStringLiteral("Error"), Prompts::Icon::Warning, false});
    }
}

void ImportWindow::onExitBtn()
{
    close();
}

void ImportWindow::closeEvent(QCloseEvent* event)
{
    // Leaving while a file is read ends the read; nothing of it is shown.
    if (m_reader)
        endReading();
    QDialog::closeEvent(event);
}

} // namespace talvex
