#include "maintenance/VersionCheck.h"
#include "maintenance/HttpGet.h"
#include "maintenance/ReplyAbort.h"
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
    HttpGet::Request request;
    request.url = address;
    request.bufferLimit = kMaxBody;
    m_reply = new HttpGet(request, this);
    connect(m_reply, &HttpGet::answered, this, &VersionRead::onMetaData);
    connect(m_reply, &HttpGet::readyRead, this, &VersionRead::onReadyRead);
    connect(m_reply, &HttpGet::finished, this, &VersionRead::onFinished);
    // A silence time-out alone would never trip on a server that trickles a
    // byte at a time: the deadline covers the whole read, redirects and all.
    m_deadline->start(m_deadlineMs);
    return true;
}

void VersionRead::abort()
{
    m_deadline->stop();
    if (!m_reply)
        return;
    HttpGet* reply = m_reply;
    m_reply = nullptr;
    abortReplyLater(reply, this);
}

void VersionRead::onMetaData()
{
    if (!m_reply)
        return;
    // A length that cannot be read, two that disagree, or one beside chunked
    // coding leave no telling where the body ends: what came may be a part
    // of it (a body that ends before a readable length, or runs past it, is
    // the transfer's failure, told at its end). A body labelled
    // with an encoding (gzip, br) is not decoded, so its bytes are not the
    // text even when they happen to read as a number.
    bool readable = true;
    m_reply->contentLength(&readable);
    if (m_reply->status() != 200 || !readable || !m_reply->bodyAsStored())
        finish(std::nullopt);
}

void VersionRead::onReadyRead()
{
    if (!m_reply)
        return;
    m_body += m_reply->read(kMaxBody - m_body.size());
    if (m_body.size() >= kMaxBody)
        finish(versionNumber(m_body));
}

void VersionRead::onFinished()
{
    if (!m_reply)
        return;
    if (m_reply->failure() != HttpGet::Failure::None || !m_reply->hasAnswer()) {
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
