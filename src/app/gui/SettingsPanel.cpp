#include "app/gui/SettingsPanel.h"
#include "app/gui/PixoletHost.h"
#include "gui/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace talvex {

namespace {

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

    picture2 = new QLabel(this);
    picture2->setObjectName(QStringLiteral("Picture2"));
    picture2->setFrameShape(QFrame::Box);
    picture2->setScaledContents(true);
    placeTwips(picture2, 180, 180, 2835, 2280);

    // An image box of the image-box library, used by nothing; it lies inside
    // the logo box, beneath it, so the logo is always seen whole.
    if (QWidget* pixolet1 = createPixolet(this, QStringLiteral("Pixolet1"))) {
        placeTwips(pixolet1, 1920, 360, 1035, 735);
        pixolet1->stackUnder(picture2);
    }

    label1 = new QLabel(QStringLiteral("وضعيت نمايش آرم را مشخص نمائيد"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setAlignment(Qt::AlignCenter);
    placeTwips(label1, 180, 2520, 2835, 315);

    check1 = new QCheckBox(QStringLiteral("آرم را نمايش ندهد"), this);
    check1->setObjectName(QStringLiteral("Check1"));
    placeTwips(check1, 180, 2880, 2835, 345);

    command65 = button(this, "Command65", QStringLiteral("انتخاب آرم کلينيک"), 3135, 180, 1935);
    command67 = button(this, "Command67", QStringLiteral(" مشخصات کلينيک"), 3135, 690, 1935);
    command68 = button(this, "Command68", QStringLiteral("تغيير تم برنامه"), 3135, 1200, 1935);
    cmndedit = button(this, "Cmndedit", QStringLiteral(" ويرايش سوالات"), 3135, 1710, 1935);
    command69 = button(this, "Command69", QStringLiteral("خروج"), 3135, 2790, 1935);
}

int SettingsPanel::logoFlag() const
{
    return check1->isChecked() ? 1 : 0;
}

QString SettingsPanel::logoFlagCaption(int value)
{
    if (value == 0)
        return QStringLiteral("آرم را نمايش نمي دهد");
    if (value == 1)
        return QStringLiteral("آرم را نمايش مي دهد");
    return {};
}

void SettingsPanel::setLogoFlag(int value)
{
    check1->setChecked(value == 1);
    const QString caption = logoFlagCaption(value);
    if (!caption.isEmpty())
        check1->setText(caption);
}

void SettingsPanel::setLogo(const QPixmap& picture)
{
    m_logo = picture;
    picture2->setPixmap(picture);
}

ClinicDetailsPanel::ClinicDetailsPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frame9"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    // One row per value: the box on the left, its label on the right.
    constexpr int boxLeft = 240, boxWidth = 4560, labelLeft = 4920, labelWidth = 1560;
    int top = 240;
    auto row = [&](const char* name, const QString& caption) {
        QLineEdit* e = box(this, name, boxLeft, top, boxWidth);
        label(this, caption, labelLeft, top, labelWidth, 345);
        top += 450;
        return e;
    };
    text31 = row("Text31", QStringLiteral(":نام كلينيك "));
    text30 = row("Text30", QStringLiteral(" :آدرس"));
    text24 = row("Text24", QStringLiteral(":ايميل"));
    text29 = row("Text29", QStringLiteral(" :تلگرام"));
    text2 = row("Text2", QStringLiteral(":اينستاگرام"));
    text14 = row("Text14", QStringLiteral(" :سايت"));
    text27 = row("Text27", QStringLiteral(":تويتر"));
    text28 = row("Text28", QStringLiteral(" :تلفن"));
    text23 = box(this, "Text23", boxLeft, top, boxWidth);
    skinLabel5 = label(this, QStringLiteral(" :كد آزمودني"), labelLeft, top, labelWidth, 345);
    skinLabel5->setObjectName(QStringLiteral("SkinLabel5"));
    for (QLineEdit* e : {text24, text14})
        e->setLayoutDirection(Qt::LeftToRight);

    command64 = button(this, "Command64", QStringLiteral("ذخيره "), 3720, 4380, 1275);
    command7 = button(this, "Command7", QStringLiteral("انصراف"), 1680, 4380, 1275);
}

void ClinicDetailsPanel::showRow(const ClinicSettings& r)
{
    text31->setText(r.name);
    text30->setText(r.address);
    text24->setText(r.contacts[0]);
    text29->setText(r.contacts[1]);
    text2->setText(r.contacts[2]);
    text14->setText(r.contacts[3]);
    text27->setText(r.contacts[4]);
    text28->setText(r.contacts[5]);
    text23->setText(r.subjectCodeTerm);
}

ClinicSettings ClinicDetailsPanel::rowFromBoxes(const QString& check1) const
{
    ClinicSettings r;
    r.name = text31->text();
    r.address = text30->text();
    r.contacts = contactLines();
    r.subjectCodeTerm = text23->text();
    r.logoFlag = check1;
    return r;
}

std::array<QString, 6> ClinicDetailsPanel::contactLines() const
{
    return {text24->text(), text29->text(), text2->text(), text14->text(), text27->text(), text28->text()};
}

} // namespace talvex
