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
    m_redirects.restart(address);
    send(address);
    // A silence time-out alone would never trip on a server that trickles a
    // byte at a time: the deadline covers the whole read, redirects and all.
    m_deadline->start(m_deadlineMs);
    return true;
}

void VersionRead::send(const QUrl& address)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setTransferTimeout(m_deadlineMs);
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(kMaxBody);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &VersionRead::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &VersionRead::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &VersionRead::onFinished);
}

bool VersionRead::followRedirect()
{
    if (!m_reply || !RedirectChain::isRedirect(*m_reply))
        return false;
    QUrl to;
    if (m_redirects.next(m_reply->url(), m_reply->rawHeader("Location"), &to) != RedirectChain::Step::Follow) {
        finish(std::nullopt);
        return true;
    }
    QNetworkReply* hop = m_reply;
    m_reply = nullptr;
    abortReplyLater(hop, this);
    send(to);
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

void VersionRead::onMetaData()
{
    // A redirect is followed as soon as its headers are in; its body is not
    // needed.
    if (m_reply && RedirectChain::hasFinalStatus(*m_reply))
        followRedirect();
}

void VersionRead::onReadyRead()
{
    if (!m_reply || !RedirectChain::hasFinalStatus(*m_reply))
        return; // no final answer yet (an interim 1xx is none)
    if (followRedirect())
        return;
    if (!statusIsOk()) {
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
    if (m_reply->error() == QNetworkReply::NoError && followRedirect())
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
