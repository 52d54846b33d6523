#include "maintenance/FileTransfer.h"
#include "maintenance/HttpGet.h"
#include "maintenance/ReplyAbort.h"
#include "maintenance/ServiceAddress.h"
#include "maintenance/TransferTrust.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QThread>
#include <QTimer>

#include <chrono>

#include <algorithm>
#include <cmath>
#include <optional>

namespace talvex {

namespace {

// What one read takes from the reply at most; the reply's own buffer is held
// to the same size, so memory stays flat however large the file is.
constexpr qint64 kChunk = 256 * 1024;

const QString kCr = QStringLiteral("\r");

// How often the stall rule is looked at on the system's clock.
constexpr int kStallCheckMs = 1000;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The total of a "Content-Range: bytes 0-<last>/<total>" that covers the whole
// file; nothing for any other range.
std::optional<qint64> wholeFileRange(const QByteArray& raw)
{
    // At most 18 digits each: every such number fits, as in a length.
    static const QRegularExpression re(QStringLiteral("^\\s*bytes\\s+([0-9]{1,18})\\s*-\\s*([0-9]{1,18})\\s*/\\s*([0-9]{1,18})\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(raw));
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 first = m.captured(1).toLongLong();
    const qint64 last = m.captured(2).toLongLong();
    const qint64 total = m.captured(3).toLongLong();
    if (first != 0 || total <= 0 || last != total - 1)
        return std::nullopt;
    return total;
}

} // namespace

QString GetFileName(const QString& url)
{
    qsizetype schemeLength = 0;
    if (url.startsWith(QStringLiteral("http://")))
        schemeLength = 7;
    else if (url.startsWith(QStringLiteral("https://")))
        schemeLength = 8;
    if (schemeLength == 0 || url.size() <= schemeLength)
        return {};
    // The last "/" before the last character.
    const qsizetype slash = url.lastIndexOf(u'/', url.size() - 2);
    if (slash < 0)
        return {};
    const QString candidate = url.mid(slash + 1);
    if (candidate.left(candidate.size() - 1).indexOf(u'.') < 0)
        return {};
    return isPlainFileName(candidate) ? candidate : QString();
}

bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

QString FileTransfer::notFoundText(const QString& url)
{
    return QStringLiteral("The file, \"") + url + QStringLiteral("\" was not found!");
}

QString FileTransfer::serverResponseText(const QString& statusLine)
{
    return QStringLiteral("The server returned the following response:") + kCr + kCr + statusLine;
}

QString FileTransfer::requestErrorText(const QString& description)
{
    return QStringLiteral("Error: ") + description + QStringLiteral(" occurred.");
}

QString FileTransfer::writeErrorText(int number, const QString& description)
{
    return QStringLiteral("Cannot write file to disk.") + kCr + kCr + QStringLiteral("Error ") +
           QString::number(number) + QStringLiteral(": ") + description;
}

qint64 FileTransfer::systemFreeSpace(const QString& folder)
{
    QFileInfo probe(folder);
    // A folder the download will make lies on its parent's volume.
    while (!probe.exists()) {
        const QString parent = probe.absolutePath();
        if (parent == probe.absoluteFilePath())
            return -1;
        probe = QFileInfo(parent);
    }
    const QStorageInfo volume(probe.absoluteFilePath());
    if (!volume.isValid() || !volume.isReady())
        return -1;
    return volume.bytesAvailable();
}

QString FileTransfer::silentText(const StallRule& rule)
{
    return QStringLiteral("The line to the server fell silent: nothing came for %1 seconds.")
        .arg(rule.silenceMs / 1000);
}

QString FileTransfer::tooSlowText(const StallRule& rule)
{
    return QStringLiteral("The line to the server was too slow: less than %1 bytes per second came over the last %2 seconds.")
        .arg(rule.minBytesPerSecond)
        .arg(rule.windowMs / 1000);
}

QString FileTransfer::headerRefusedText()
{
    return QStringLiteral("The server's answer was refused: its headers are too large to be read (or it has none).");
}

QString FileTransfer::malformedAnswerText()
{
    return QStringLiteral("دانلود انجام نشد: پاسخ سرور بروزرساني ناقص يا نادرست بود. لطفا بعدا دوباره امتحان کنيد");
}

QString FileTransfer::proxyRefusedText(int status)
{
    return QStringLiteral("دانلود انجام نشد: پراکسي اتصال به سرور بروزرساني را نپذيرفت (پاسخ پراکسي: %1)").arg(status);
}

FileTransfer::FileTransfer(QObject* parent)
    : QObject(parent), m_freeSpace(&FileTransfer::systemFreeSpace),
      // Flushed first: a commit does not see the last buffered write fail,
      // and a full disk would get the setup cut short, said as downloaded.
      m_commitStep([](QSaveFile& file) { return file.flush() && file.commit(); }), m_clock(&steadyMs),
      m_stallCheck(new QTimer(this))
{
    m_stallCheck->setInterval(kStallCheckMs);
    connect(m_stallCheck, &QTimer::timeout, this, &FileTransfer::onStallCheck);
}

FileTransfer::~FileTransfer()
{
    // A commit under way goes on on its worker and reports to no one; nothing
    // here waits for it.
    stop();
}

void FileTransfer::setClock(Clock clock, int checkEveryMs)
{
    m_clock = clock ? std::move(clock) : Clock(&steadyMs);
    m_stallCheck->setInterval(std::max(checkEveryMs, 1));
}

bool FileTransfer::start(const QString& url, const QString& destination, const QString& userName,
                         const QString& password)
{
    if (m_phase != Phase::Idle)
        return false;
    m_phase = Phase::Starting;
    m_url = QUrl(url, QUrl::StrictMode);
    m_destination = destination;
    m_userName = userName;
    m_password = password;
    m_expected = 0;
    m_received = 0;
    m_lastPercent = -1;
    // Everything is told from the event loop, after the caller has gone on.
    QMetaObject::invokeMethod(this, &FileTransfer::begin, Qt::QueuedConnection);
    return true;
}

void FileTransfer::begin()
{
    if (m_phase != Phase::Starting)
        return; // cancelled before it began
    // A handler may cancel the download, or delete the transfer outright.
    const QPointer<FileTransfer> self(this);
    emit statusText(QStringLiteral("Getting file information"));
    if (!self || m_phase != Phase::Starting)
        return;
    if (!isPlainFileName(QFileInfo(m_destination).fileName())) {
        fail(requestErrorText(QStringLiteral("a target without a plain file name")));
        return;
    }
    if (!isTrustedTransfer(m_url)) {
        fail(requestErrorText(QStringLiteral("an address that is not https")));
        return;
    }

    m_phase = Phase::Headers;
    // The stall rule alone decides when a silent or slow line gives up; its
    // clock runs from the request on, over everything the server sends.
    m_heard = 0;
    m_lastHeardAt = m_clock();
    m_samples.clear();
    m_samples.emplace_back(m_lastHeardAt, 0);
    m_stallCheck->start();
    // The whole file from its first byte, as it is stored: a compressed
    // answer would not match the length it announces.
    HttpGet::Request request;
    request.url = m_url;
    request.headers = {"Range: bytes=0-", "Accept-Encoding: identity"};
    request.userName = m_userName;
    request.password = m_password;
    request.bufferLimit = kChunk;
    m_reply = new HttpGet(request, this);
    connect(m_reply, &HttpGet::answered, this, &FileTransfer::onMetaData);
    connect(m_reply, &HttpGet::readyRead, this, &FileTransfer::onReadyRead);
    connect(m_reply, &HttpGet::finished, this, &FileTransfer::onFinished);
}

void FileTransfer::cancel()
{
    if (m_phase == Phase::Idle)
        return;
    stop();
    // The last thing done: a handler may delete this.
    emit finished(false);
}

void FileTransfer::stop()
{
    m_phase = Phase::Idle;
    m_stallCheck->stop();
    ++m_ticket; // a commit under way reports to no one
    if (m_reply) {
        HttpGet* reply = m_reply;
        m_reply = nullptr;
        abortReplyLater(reply, this);
    }
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset(); // removes the temporary file; the target is untouched
    }
}

// A handler of failed() or completed() may delete this transfer (a window
// closed under its box deletes its control, and the transfer with it):
// finished() then goes with it, and nothing of this is touched after the
// handler. Every caller returns at once after fail() and succeed().
void FileTransfer::fail(const QString& text)
{
    stop();
    const QPointer<FileTransfer> self(this);
    emit failed(text);
    if (self)
        emit finished(false);
}

void FileTransfer::succeed()
{
    const QString file = m_destination;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_file.reset();
    m_phase = Phase::Idle;
    const QPointer<FileTransfer> self(this);
    emit completed(file);
    if (self)
        emit finished(true);
}

void FileTransfer::onMetaData()
{
    if (m_phase != Phase::Headers || !m_reply || !m_reply->hasAnswer())
        return;
    takeHeaders();
}

void FileTransfer::onReadyRead()
{
    const QPointer<FileTransfer> self(this);
    if (m_phase == Phase::Headers)
        onMetaData();
    if (self && m_phase == Phase::Body)
        drainBody();
}

qint64 FileTransfer::bytesHeard() const
{
    return m_reply ? m_reply->bytesHeard() : m_heard;
}

bool FileTransfer::takeHeaders()
{
    const int status = m_reply->status();
    // The status line as the server sent it, up to and including its CR.
    const QString statusLine = QString::fromLatin1(m_reply->statusLine()) + kCr;
    bool lengthReadable = true;
    const std::optional<qint64> length = m_reply->contentLength(&lengthReadable);

    switch (status) {
    case 200:
        break;
    case 206: {
        const std::optional<qint64> total = wholeFileRange(m_reply->header("Content-Range"));
        if (!total || (length && *length != *total)) {
            fail(serverResponseText(statusLine));
            return false;
        }
        break;
    }
    case 204:
        fail(QStringLiteral("Nothing to download!"));
        return false;
    case 401:
        // Credentials, when given, have been offered already and refused.
        fail(QStringLiteral("Authorization failed!"));
        return false;
    case 404:
        fail(notFoundText(m_reply->url().toString(QUrl::RemoveUserInfo)));
        return false;
    default:
        fail(serverResponseText(statusLine));
        return false;
    }

    // The request asked for the bytes as stored; a body in another encoding
    // (compressed) is not the file, though its length may match the header.
    if (!m_reply->bodyAsStored()) {
        fail(requestErrorText(QStringLiteral("an answer in an encoding that was not asked for")));
        return false;
    }

    // A length that cannot be read, or two that disagree, leave no telling
    // where the file ends: whatever came could be a part of it.
    if (!lengthReadable) {
        fail(malformedAnswerText());
        return false;
    }
    // No length, or 0: there is nothing to write.
    if (!length || *length == 0) {
        fail(QStringLiteral("Nothing to download!"));
        return false;
    }
    m_expected = *length;

    const QString folder = QFileInfo(m_destination).absolutePath();
    const qint64 free = m_freeSpace ? m_freeSpace(folder) : -1;
    if (free >= 0 && free < m_expected) {
        fail(QStringLiteral("There is not enough free space on disk for this file."));
        return false;
    }
    if (!openFile())
        return false;
    m_phase = Phase::Body;
    return true;
}

bool FileTransfer::openFile()
{
    const QFileInfo target(m_destination);
    const QString folder = target.absolutePath();
    // A missing folder is made, one level only: its parent must be there.
    if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder)) {
        fail(writeErrorText(QFileDevice::OpenError, QStringLiteral("The folder %1 cannot be made").arg(folder)));
        return false;
    }
    m_file = std::make_unique<QSaveFile>(target.absoluteFilePath());
    if (!m_file->open(QIODevice::WriteOnly)) {
        const int number = m_file->error();
        const QString why = m_file->errorString();
        fail(writeErrorText(number, why));
        return false;
    }
    m_buffer.resize(kChunk);
    return true;
}

void FileTransfer::drainBody()
{
    // A handler of progressChanged() may cancel the download or delete this.
    const QPointer<FileTransfer> self(this);
    while (self && m_phase == Phase::Body && m_reply && m_reply->bytesAvailable() > 0) {
        const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
        if (n <= 0)
            break;
        // More than was announced: only the announced bytes are written, and
        // the answer is malformed (where the file ends cannot be told).
        const qint64 take = std::min(n, m_expected - m_received);
        if (take > 0 && m_file->write(m_buffer.constData(), take) != take) {
            fail(writeErrorText(m_file->error(), m_file->errorString()));
            return;
        }
        m_received += take;
        if (take < n) {
            fail(malformedAnswerText());
            return;
        }
        const int percent = int(std::nearbyint(double(m_received) * 100.0 / double(m_expected)));
        if (percent != m_lastPercent) {
            m_lastPercent = percent;
            emit progressChanged(percent);
        }
    }
}

void FileTransfer::onFinished()
{
    if (!m_reply || m_phase == Phase::Idle)
        return;
    const HttpGet::Failure failure = m_reply->failure();
    if (m_phase == Phase::Headers) {
        switch (m_reply->hasAnswer() ? HttpGet::Failure::None : failure) {
        case HttpGet::Failure::None:
            break;
        case HttpGet::Failure::Connection:
            // Over before a final answer came: refused, reset or silent.
            fail(QStringLiteral("Cannot establish connection."));
            return;
        case HttpGet::Failure::HeadersTooLarge:
            fail(headerRefusedText());
            return;
        case HttpGet::Failure::Malformed:
            fail(malformedAnswerText());
            return;
        case HttpGet::Failure::ProxyRefused:
            fail(proxyRefusedText(m_reply->proxyStatus()));
            return;
        case HttpGet::Failure::Redirect:
        case HttpGet::Failure::Tls:
        case HttpGet::Failure::Protocol:
            fail(requestErrorText(m_reply->errorString()));
            return;
        }
        if (!takeHeaders())
            return;
    }
    const QPointer<FileTransfer> self(this);
    drainBody();
    if (!self || m_phase != Phase::Body)
        return;
    if (failure == HttpGet::Failure::Malformed) {
        fail(malformedAnswerText());
        return;
    }
    // Closed before the announced length came whole (or any other break of
    // the line mid-body).
    if (failure != HttpGet::Failure::None || m_received != m_expected) {
        fail(QStringLiteral("The connection with the server was reset."));
        return;
    }
    commitInBackground();
}

void FileTransfer::onStallCheck()
{
    const qint64 now = m_clock();
    // Every byte from the server counts: the interim answers', the header's
    // and the body's, a part of a line as much as a whole one.
    if (const qint64 heard = bytesHeard(); heard != m_heard) {
        m_heard = heard;
        m_lastHeardAt = now;
    }
    if (m_phase != Phase::Headers && m_phase != Phase::Body)
        return;
    if (now - m_lastHeardAt >= m_rule.silenceMs) {
        fail(m_phase == Phase::Body ? silentText(m_rule) : QStringLiteral("Cannot establish connection."));
        return;
    }
    // The bytes of the last window: from the latest sample at or before its
    // start; the samples before that one are no longer needed.
    m_samples.emplace_back(now, m_heard);
    const qint64 windowStart = now - m_rule.windowMs;
    while (m_samples.size() > 1 && m_samples[1].first <= windowStart)
        m_samples.pop_front();
    if (m_samples.front().first > windowStart)
        return; // the transfer has not run for a whole window yet
    const qint64 bytes = m_heard - m_samples.front().second;
    if (bytes * 1000 < m_rule.minBytesPerSecond * m_rule.windowMs)
        fail(tooSlowText(m_rule));
}

void FileTransfer::commitInBackground()
{
    // The whole body is here: the network has nothing more to do.
    m_stallCheck->stop();
    if (m_reply) {
        HttpGet* reply = m_reply;
        m_reply = nullptr;
        abortReplyLater(reply, this);
    }
    m_phase = Phase::Committing;
    const quint64 ticket = ++m_ticket;
    // Syncing a large file to the disk takes a while: the worker owns the
    // file from here on and only reports back, through the thread's own
    // finished signal, which reaches this (on this thread) only if it is
    // still there. So nothing ever waits for the worker: a window closed
    // meanwhile goes at once, and the commit still ends whole on its own.
    struct Outcome {
        bool ok = false;
        int number = 0;
        QString why;
    };
    auto outcome = std::make_shared<Outcome>();
    QSaveFile* file = m_file.release();
    QThread* worker = QThread::create([file, step = m_commitStep, outcome] {
        const std::unique_ptr<QSaveFile> owned(file);
        outcome->ok = step(*owned);
        outcome->number = owned->error();
        outcome->why = owned->errorString();
    });
    file->moveToThread(worker);
    connect(worker, &QThread::finished, this,
            [this, ticket, outcome] { onCommitted(ticket, outcome->ok, outcome->number, outcome->why); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void FileTransfer::onCommitted(quint64 ticket, bool ok, int number, const QString& why)
{
    if (ticket != m_ticket || m_phase != Phase::Committing)
        return; // cancelled meanwhile
    if (!ok) {
        fail(writeErrorText(number, why));
        return;
    }
    succeed();
}

} // namespace talvex
