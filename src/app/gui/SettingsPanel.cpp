/*
 * Builds two of the main window's panels: the settings panel, with the logo picture, the logo-flag
 * check box and buttons that only emit request signals, and the clinic-details panel, with one box
 * per clinic value and the subject-code term. Neither panel reads or writes stored settings: the
 * owner pushes values in with setLogoFlag, setLogo and showRow and takes them out with logoFlag,
 * the getters and rowFromBoxes, acting on the signals the buttons and edits emit. The image-box
 * control is made on the settings panel's first show.
 */
#include "app/gui/SettingsPanel.h"
#include "app/gui/PixoletHost.h"
#include "gui/Accessibility.h"
#include "gui/TextFit.h"
#include "gui/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace talvex {

namespace {

// Default heights in twips: 435 for buttons, 315 for labels, 345 for boxes.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                    int height = 435)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    placeTwips(b, left, top, width, height);
    return b;
}

QLabel* label(QWidget* parent, const QString& caption, int left, int top, int width, int height = 315)
{
    auto* l = new QLabel(caption, parent);
    // AlignAbsolute makes AlignRight mean the right edge even in a right-to-left layout.
    l->setAlignment(Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute);
    placeTwips(l, left, top, width, height);
    return l;
}

QLineEdit* box(QWidget* parent, const char* name, int left, int top, int width, int height = 345)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    placeTwips(e, left, top, width, height);
    return e;
}

} // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame8"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Picture2"));
    m_picture->setFrameShape(QFrame::Box);
    // The logo is stretched to fill the box whatever its own size.
    m_picture->setScaledContents(true);
    placeTwips(m_picture, 180, 180, 2835, 2280);


    auto* label1 = new QLabel(QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setAlignment(Qt::AlignCenter);
    placeTwips(label1, 180, 2520, 2835, 315);

    // This starting caption is replaced by setLogoFlag whenever it is given 0 or 1.
    m_logoFlag = new QCheckBox(QStringLiteral("آرم را نمايش ندهد"), this);
    m_logoFlag->setObjectName(QStringLiteral("Check1"));
    placeTwips(m_logoFlag, 180, 2880, 2835, 345);
    // clicked fires only on a user's click, not on setChecked, so setLogoFlag never emits
    // logoFlagClicked.
    connect(m_logoFlag, &QCheckBox::clicked, this, &SettingsPanel::logoFlagClicked);

    // The buttons keep no pointer here: each only forwards its click as a signal for the owner to
    // act on.
    connect(button(this, "Command65", QStringLiteral("انتخاب آرم کلينيک"), 3135, 180, 1935), &QPushButton::clicked,
            this, &SettingsPanel::chooseLogoRequested);
    connect(button(this, "Command67", QStringLiteral(" مشخصات کلينيک"), 3135, 690, 1935), &QPushButton::clicked,
            this, &SettingsPanel::clinicDetailsRequested);
    connect(button(this, "Command68", QStringLiteral("تغيير تم برنامه"), 3135, 1200, 1935), &QPushButton::clicked,
            this, &SettingsPanel::skinsRequested);
    connect(button(this, "Cmndedit", QStringLiteral(" ويرايش سوالات"), 3135, 1710, 1935), &QPushButton::clicked,
            this, &SettingsPanel::itemTextsRequested);
    connect(button(this, "Command69", QStringLiteral("خروج"), 3135, 2790, 1935), &QPushButton::clicked, this,
            &SettingsPanel::closeRequested);
    makeKeyboardReady(this);
}

void SettingsPanel::showEvent(QShowEvent* event)
{
    // An image box of the image-box library, used by nothing; it lies inside
    // the logo box, beneath it, so the logo is always seen whole. The library
    // is loaded when the panel is first opened, not at start-up.
    if (!m_pixoletTried) {
        // Set before the attempt, so a missing library is tried once per panel, not on every show.
        m_pixoletTried = true;
        if (QWidget* pixolet1 = createPixolet(this, QStringLiteral("Pixolet1"))) {
            // This place lies inside the logo box (180..3015 by 180..2460 twips); stackUnder keeps
            // it behind the logo.
            placeTwips(pixolet1, 1920, 360, 1035, 735);
            pixolet1->stackUnder(m_picture);
            pixolet1->show();
        }
    }
    QFrame::showEvent(event);
}

int SettingsPanel::logoFlag() const
{
    return m_logoFlag->isChecked() ? 1 : 0;
}

QString SettingsPanel::logoFlagCaption(int value)
{
    // Only 0 and 1 have captions; any other value gives an empty string, which setLogoFlag takes
    // as keeping the caption as it is.
    if (value == 0)
        return QStringLiteral("آرم را نمايش نمي دهد");
    if (value == 1)
        return QStringLiteral("آرم را نمايش مي دهد");
    return {};
}

void SettingsPanel::setLogoFlag(int value)
{
    // Any value but 1 leaves the box unchecked: setLogoFlag(2) unchecks it and keeps the old
    // caption.
    m_logoFlag->setChecked(value == 1);
    const QString caption = logoFlagCaption(value);
    if (!caption.isEmpty()) {
        m_logoFlag->setText(caption);
        fitText(m_logoFlag);
    }
}

void SettingsPanel::setLogo(const QPixmap& picture)
{
    // Kept in m_logo as well as shown in Picture2.
    m_logo = picture;
    m_picture->setPixmap(picture);
}

ClinicDetailsPanel::ClinicDetailsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame9"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    // One row per value: the box on the left, its label on the right.
    constexpr int boxLeft = 240, boxWidth = 4560, labelLeft = 4920, labelWidth = 1560;
    int top = 240;
    // top is taken by reference and grows 450 per row: the name at 240, the address at 690, the
    // six contacts from 1140 to 3390, leaving 3840 for the term row.
    auto row = [&](const char* name, const QString& caption) {
        QLineEdit* e = box(this, name, boxLeft, top, boxWidth);
        label(this, caption, labelLeft, top, labelWidth, 345);
        top += 450;
        return e;
    };
    m_name = row("Text31", QStringLiteral(":نام كلينيك "));
    m_address = row("Text30", QStringLiteral(" :آدرس"));
    m_contacts[0] = row("Text24", QStringLiteral(":ايميل"));
    m_contacts[1] = row("Text29", QStringLiteral(" :تلگرام"));
    m_contacts[2] = row("Text2", QStringLiteral(":اينستاگرام"));
    m_contacts[3] = row("Text14", QStringLiteral(" :سايت"));
    m_contacts[4] = row("Text27", QStringLiteral(":تويتر"));
    m_contacts[5] = row("Text28", QStringLiteral(" :تلفن"));
    m_term = box(this, "Text23", boxLeft, top, boxWidth);
    m_termCaption = label(this, QStringLiteral(" :كد آزمودني"), labelLeft, top, labelWidth, 345);
    // Named and kept so setTermCaption can change it later.
    m_termCaption->setObjectName(QStringLiteral("SkinLabel5"));
    // E-mail and web site are Latin: they read left to right.
    for (QLineEdit* e : {m_contacts[0], m_contacts[3]})
        e->setLayoutDirection(Qt::LeftToRight);
    // textChanged fires on setText as well, so showRow emits these signals whenever it changes the
    // term or the name.
    connect(m_term, &QLineEdit::textChanged, this, &ClinicDetailsPanel::subjectCodeTermEdited);
    connect(m_name, &QLineEdit::textChanged, this, &ClinicDetailsPanel::clinicNameEdited);

    connect(button(this, "Command64", QStringLiteral("ذخيره "), 3720, 4380, 1275), &QPushButton::clicked, this,
            &ClinicDetailsPanel::saveRequested);
    connect(button(this, "Command7", QStringLiteral("انصراف"), 1680, 4380, 1275), &QPushButton::clicked, this,
            &ClinicDetailsPanel::cancelRequested);
    makeKeyboardReady(this);
}

QString ClinicDetailsPanel::subjectCodeTerm() const { return m_term->text(); }
QString ClinicDetailsPanel::clinicName() const { return m_name->text(); }
QString ClinicDetailsPanel::clinicAddress() const { return m_address->text(); }
void ClinicDetailsPanel::setTermCaption(const QString& term)
{
    m_termCaption->setText(term);
    fitText(m_termCaption);
}

void ClinicDetailsPanel::showRow(const ClinicSettings& r)
{
    m_name->setText(r.name);
    m_address->setText(r.address);
    // Contacts go into the boxes in row order, index 0 the first contact row.
    for (int i = 0; i < 6; ++i)
        m_contacts[i]->setText(r.contacts[i]);
    m_term->setText(r.subjectCodeTerm);
}

// The logo flag has no box here: the caller passes Check1's value as text and it is stored in the
// row unchanged.
ClinicSettings ClinicDetailsPanel::rowFromBoxes(const QString& check1) const
{
    ClinicSettings r;
    r.name = m_name->text();
    r.address = m_address->text();
    r.contacts = contactLines();
    r.subjectCodeTerm = m_term->text();
    r.logoFlag = check1;
    return r;
}

std::array<QString, 6> ClinicDetailsPanel::contactLines() const
{
    std::array<QString, 6> lines;
    for (int i = 0; i < 6; ++i)
        lines[i] = m_contacts[i]->text();
    return lines;
}

} // namespace talvex
