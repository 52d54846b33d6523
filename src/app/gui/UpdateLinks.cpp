#include "app/gui/UpdateLinks.h"
#include "gui/AppContext.h"
#include "gui/Twips.h"
#include "maintenance/gui/Progress.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace talvex {

namespace {

QLabel* noticeLabel(QWidget* parent, const char* name, const QString& text, int pointSize)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSize(pointSize);
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

UpdateLinks::UpdateLinks(AppContext& ctx, QWidget* mainWindow, QFrame* notice)
    : QObject(mainWindow), m_ctx(ctx), m_main(mainWindow), m_notice(notice)
{
    setObjectName(QStringLiteral("UpdateLinks"));
    endProgram = [] { QCoreApplication::quit(); };
    buildNotice();
}

void UpdateLinks::buildNotice()
{
    m_notice->setFrameShape(QFrame::StyledPanel);
    auto* heading = noticeLabel(m_notice, "SkinLabel8", QStringLiteral("آپديت جديد نرم افزار"), 14);
    placeTwips(heading, 1005, 150, 3345, 450);
    auto* text = noticeLabel(m_notice, "SkinLabel11",
                             QStringLiteral("ورژن جديد نرم افزار بر روي سايت قرار گرفته است جهت ورود به قسمت بروزرساني روي دكمه زير كليك كنيد"),
                             12);
    placeTwips(text, 405, 795, 4575, 1260);
    auto* backup = noticeLabel(m_notice, "SkinLabel12", QStringLiteral("قبل از بروزرساني حتما بكاپ بگيريد"), 12);
    placeTwips(backup, 525, 2100, 4305, 615);
    m_download = new QPushButton(QStringLiteral("دانلود"), m_notice);
    m_download->setObjectName(QStringLiteral("Command18"));
    QFont f(QStringLiteral("B Nazanin"));
    f.setPointSize(12);
    f.setBold(true);
    m_download->setFont(f);
    placeTwips(m_download, 1905, 2880, 1785, 525);
    connect(m_download, &QPushButton::clicked, this, &UpdateLinks::openDownload);
}

void UpdateLinks::load()
{
    m_notice->hide();
}

void UpdateLinks::openDownload()
{
    Progress window(m_ctx, m_main);
    window.endProgram = endProgram;
    window.load();
    window.exec();
}

} // namespace talvex
