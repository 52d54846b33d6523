#include "maintenance/VersionCheck.h"
#include "maintenance/ReplyAbort.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/TransferTrust.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace talvex {

VersionRead::VersionRead(QObject* parent)
    : QObject(parent), m_deadline(new QTimer(this))
{
    // The network stack starts with the first read, not with the window
    // that may send one.
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt); });
}

VersionRead::~VersionRead()
{
    abort();
}

bool VersionRead::start(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    if (m_reply || url.isEmpty() || !isTrustedTransfer(address))
        return false;
    m_body.clear();
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_deadlineMs);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kMaxBody);
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionRead::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VersionRead::onFinished);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& to) {
        if (m_reply && isTrustedRedirect(m_reply->url(), to))
            emit m_reply->redirectAllowed();
        else
            finish(std::nullopt);
    });
    // A silence time-out alone would never trip on a server that trickles a
    // byte at a time: the deadline covers the whole read.
    m_deadline->start(m_deadlineMs);
    return true;
}

void VersionRead::abort()
{
    m_deadline->stop();
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    abortReplyLater(reply, this);
}

bool VersionRead::statusIsOk() const
{
    return m_reply && m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

void VersionRead::onReadyRead()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400)
        return; // a redirect on its way
    if (status != 200) {
        finish(std::nullopt);
        return;
    }
    m_body += m_reply->read(kMaxBody - m_body.size());
    if (m_body.size() >= kMaxBody)
        finish(versionNumber(m_body));
}

void VersionRead::onFinished()
{
    if (!m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError || !statusIsOk()) {
        finish(std::nullopt);
        return;
    }
    m_body += m_reply->read(kMaxBody - m_body.size());
    finish(versionNumber(m_body));
}

void VersionRead::finish(std::optional<double> number)
{
    if (!m_reply)
        return;
    abort();
    emit finished(number);
}

} // namespace talvex
