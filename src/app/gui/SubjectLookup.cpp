#include "app/gui/SubjectLookup.h"
#include "gui/AppContext.h"
#include "gui/Accessibility.h"
#include "gui/Notices.h"
#include "gui/KeyFilters.h"
#include "base/TextRules.h"
#include "gui/Skins.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"
#include "gui/Prompts.h"
#include "base/LookupQueries.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>

namespace talvex {

namespace {
const QString kGroupPrompt = QStringLiteral("گروه را انتخاب كنيد");

QLabel* makeLabel(QWidget* parent, const QString& text, int left, int top, int width)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    placeTwips(label, left, top, width, 345);
    return label;
}

QComboBox* makeCombo(QWidget* parent, const char* name, int left, int top, int width)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Lists may be long: never size the box by its items, and no completer
    // that would read the whole list.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setCompleter(nullptr);
    combo->setMaxVisibleItems(15);
    placeTwips(combo, left, top, width, 345);
    return combo;
}
} // namespace

SubjectLookup::SubjectLookup(AppContext& ctx, const QString& term, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_term(term)
{
    setObjectName(QStringLiteral("FrmCode"));
    setWindowTitle(QStringLiteral("کد آزمودني"));
    setModal(true);
    setFixedSize(twips(9000), twips(6150));

    Database& db = ctx.subjects.database();
    m_model = new SubjectPageModel(db, this);
    m_model->setHeaders({QStringLiteral("کد"), QStringLiteral("نام"), QStringLiteral("نام خانوادگي"),
                         QStringLiteral("گروه")});

    m_gridCaption = new QLabel(QStringLiteral("مشخصات آزمودني"), this);
    m_gridCaption->setObjectName(QStringLiteral("DataGrid1Caption"));
    m_gridCaption->setAlignment(Qt::AlignCenter);
    m_gridCaption->setFrameShape(QFrame::Panel);
    placeTwips(m_gridCaption, 120, 120, 5400, 330);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DataGrid1"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_grid->verticalHeader()->setDefaultSectionSize(twips(300));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    placeTwips(m_grid, 120, 450, 5400, 5460);

    // Selectors, right of the grid in reading order.
    const int labelLeft = 5700, boxLeft = 7020, boxWidth = 1860, labelWidth = 1260;
    makeLabel(this, QStringLiteral(" :گروه"), labelLeft, 240, labelWidth);
    m_groupBox = makeCombo(this, "Combo3", boxLeft, 240, boxWidth);
    m_groupBox->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                          QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    m_groupBox->setCurrentIndex(-1);
    m_groupBox->setEditText(kGroupPrompt);

    makeLabel(this, QStringLiteral(" :نام خانوادگي"), labelLeft, 780, labelWidth);
    m_lnames = new DistinctValuesModel(db, LookupColumn::LName, this);
    m_lnameBox = makeCombo(this, "DataCombo1", boxLeft, 780, boxWidth);
    m_lnameBox->setModel(m_lnames);
    m_lnameBox->setCurrentIndex(-1);

    makeLabel(this, QStringLiteral(" :نام "), labelLeft, 1320, labelWidth);
    m_fnames = new DistinctValuesModel(db, LookupColumn::FName, this);
    m_fnameBox = makeCombo(this, "DataCombo6", boxLeft, 1320, boxWidth);
    m_fnameBox->setModel(m_fnames);
    m_fnameBox->setCurrentIndex(-1);

    auto* frame1 = new QGroupBox(QStringLiteral("حذف کردن آزمودني"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    placeTwips(frame1, 5700, 2100, 3180, 2220);
    m_prompt = new QLabel(QStringLiteral("کد آزمودني را وارد کنيد"), frame1);
    m_prompt->setObjectName(QStringLiteral("SkinLabel1"));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setWordWrap(true);
    placeTwips(m_prompt, 120, 360, 2940, 600);
    m_codeBox = new QLineEdit(frame1);
    m_codeBox->setObjectName(QStringLiteral("Text3"));
    // Any text is a code to look for; its digits are kept as 0..9.
    LatinDigitsValidator::install(m_codeBox);
    placeTwips(m_codeBox, 420, 1020, 2340, 345);
    m_delete = new QPushButton(QStringLiteral("حذف "), frame1);
    m_delete->setObjectName(QStringLiteral("Command2"));
    placeTwips(m_delete, 720, 1560, 1740, 435);

    m_exit = new QPushButton(QStringLiteral("خروج"), this);
    m_exit->setObjectName(QStringLiteral("Command6"));
    placeTwips(m_exit, 6420, 5340, 1740, 495);

    // Enter belongs to the code box alone (it deletes, with the question);
    // no button of the window is a default button.
    for (QPushButton* b : {m_delete, m_exit}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    EnterRunsButton::install(m_codeBox, m_delete);

    connect(m_groupBox, &QComboBox::editTextChanged, this, &SubjectLookup::filterByGroup);
    connect(m_lnameBox, &QComboBox::editTextChanged, this, &SubjectLookup::filterByFamilyName);
    connect(m_fnameBox, &QComboBox::editTextChanged, this, &SubjectLookup::filterByFirstName);
    connect(m_delete, &QPushButton::clicked, this, &SubjectLookup::deleteSubject);
    // The exit button is the window's cancel button: Esc closes the window.
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    makeKeyboardReady(this);
}

void SubjectLookup::load()
{
    move(twips(2085), twips(745));
    ApplySavedSkin(this, m_ctx.folder);
    rereadAll();
    if (m_model->rowCount() > 0) {
        const QModelIndex last = m_model->index(m_model->rowCount() - 1, 0);
        m_grid->setCurrentIndex(last);
        m_grid->scrollTo(last);
        m_prompt->setText(m_term + QStringLiteral(" ") + QStringLiteral("را وارد کنيد"));
        QStringList headers;
        for (int c = 0; c < m_model->columnCount(); ++c)
            headers << m_model->headerData(c, Qt::Horizontal).toString();
        headers[0] = m_term;
        m_model->setHeaders(headers);
    }
    fitTexts(this);
}

void SubjectLookup::rereadAll()
{
    m_model->reload();
    // A list that fills from empty would select its first name by itself and
    // so filter; the selectors keep the text they showed.
    for (auto [combo, model] : {std::pair{m_lnameBox, m_lnames}, std::pair{m_fnameBox, m_fnames}}) {
        const QSignalBlocker block(combo);
        const QString shown = combo->currentText();
        model->reload();
        if (model->canFetchMore({}))
            model->fetchMore({});
        combo->setCurrentIndex(-1);
        combo->setEditText(shown);
    }
}

void SubjectLookup::clearSelector(QComboBox* combo)
{
    // Emptied from another selector's handling: no filtering of its own.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
    combo->setEditText(QString());
}

void SubjectLookup::filterByGroup(const QString& text)
{
    clearSelector(m_lnameBox);
    clearSelector(m_fnameBox);
    m_model->setFilter(LookupColumn::Group, text);
}

void SubjectLookup::filterByFamilyName(const QString& text)
{
    clearSelector(m_fnameBox);
    clearSelector(m_groupBox);
    m_model->setFilter(LookupColumn::LName, text);
}

void SubjectLookup::filterByFirstName(const QString& text)
{
    m_model->setFilter(LookupColumn::FName, text);
    clearSelector(m_lnameBox);
    clearSelector(m_groupBox);
}

void SubjectLookup::deleteSubject()
{
    const QString emptyCode = QStringLiteral("شما بايد ") + m_term + QStringLiteral("  مورد نظر را وارد كنيد ");
    // A code pasted with blanks around it is the code.
    const QString code = typedCode(m_codeBox->text());
    if (code.isEmpty()) {
        TimedNotice(m_ctx.prompts, this, emptyCode);
        return;
    }
    const Expected<bool> exists = m_ctx.lookup.subjectExists(code);
    if (!exists) {
        showReadFailure(m_ctx.prompts, this, exists.error());
        return;
    }
    if (!*exists) {
        TimedNotice(m_ctx.prompts, this, QStringLiteral("فردي با اين کد وجود ندارد"));
        m_model->reload();
        return;
    }
    // While the question is open the list shows the subject it is about.
    m_model->setFilter(LookupColumn::Code, code);
    const bool yes = m_ctx.prompts.question(
        this, {QStringLiteral("آيا براي حذف کردن مطمئن هستيد؟"), Prompts::appTitle(), Prompts::Icon::None, false});
    if (yes) {
        // One transaction over the six tables: on failure nothing is removed.
        const Result r = m_ctx.subjects.deleteSubject(code);
        if (!r.has_value()) {
            // Nothing is read again: the list stays on the subject not deleted.
            m_ctx.prompts.message(this, {r.error(), QStringLiteral("Error"), Prompts::Icon::Warning, true});
            return;
        }
        TimedNotice(m_ctx.prompts, this, QStringLiteral("حذف با موفقيت انجام گرفت"));
    }
    // After a deletion or a no, the list shows every subject again.
    rereadAll();
}

} // namespace talvex
