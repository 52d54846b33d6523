#include "maintenance/VersionCheck.h"
#include "maintenance/HttpExchange.h"
#include "maintenance/ReplyAbort.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/TransferTrust.h"

#include <QTimer>
#include <QUrl>

namespace talvex {

VersionRead::VersionRead(QObject* parent)
    : QObject(parent), m_deadline(new QTimer(this))
{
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
    // The deadline alone decides how long the read may take.
    m_reply = new HttpExchange(address, {}, this);
    m_reply->setReadBufferSize(kMaxBody);
    connect(m_reply, &HttpExchange::answered, this, &VersionRead::onMetaData);
    connect(m_reply, &HttpExchange::readyRead, this, &VersionRead::onReadyRead);
    connect(m_reply, &HttpExchange::finished, this, &VersionRead::onFinished);
}

bool VersionRead::followRedirect()
{
    if (!m_reply || !RedirectChain::isRedirect(*m_reply))
        return false;
    QUrl to;
    if (m_redirects.next(m_reply->url(), m_reply->header("Location"), &to) != RedirectChain::Step::Follow) {
        finish(std::nullopt);
        return true;
    }
    HttpExchange* hop = m_reply;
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
    HttpExchange* reply = m_reply;
    m_reply = nullptr;
    abortReplyLater(reply, this);
}

bool VersionRead::statusIsOk() const
{
    return m_reply && m_reply->status() == 200;
}

void VersionRead::onMetaData()
{
    // A redirect is followed as soon as its headers are in; its body is not
    // needed.
    followRedirect();
}

void VersionRead::onReadyRead()
{
    if (!m_reply)
        return;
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
    const bool failed = m_reply->failure() != HttpExchange::Failure::None;
    if (!failed && followRedirect())
        return;
    if (failed || !statusIsOk()) {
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
