#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

class QSaveFile;
class QTimer;

namespace talvex {

class HttpGet;

// The file name at the end of an address: the text after its last "/" (a "/"
// in the last place does not count) when the address begins with "http://"
// or "https://" (exactly so, lower case) and the name holds a "." before its
// last character. The empty text otherwise, and for a name that could step
// out of the target folder or is no name at all ("", ".", "..", or one that
// holds "/", "\" or NUL).
QString GetFileName(const QString& url);
// Whether a text can stand as a file name inside a folder (the last rule).
bool isPlainFileName(const QString& name);

// Downloads one file over https (plain http to this computer only) into a
// local path, asynchronously on the calling thread's event loop. The body
// streams into a QSaveFile beside the target through a bounded buffer, so an
// earlier file of that name is replaced only by a complete download and no
// partial file is ever left. A body in an encoding that was not asked for is
// refused, since its bytes are not the file. The request is HttpGet's
// (libcurl): interim answers (103 Early Hints, 102 Processing) are passed
// over, redirects followed within the transfer rule, and credentials, when
// given, offered with Basic to the host that asks for them and to no other. A
// line that keeps moving finishes however large the file and however slowly
// it comes; a download ends only when the line stalls (the stall rule below),
// so a lying Content-Length stretches nothing. The
// complete file is committed (synced to the disk and put in place) on a
// worker thread, so the event loop goes on meanwhile; completed() comes only
// once the file is in place. Every outcome ends with finished(): after
// exactly one failed() or one completed(), or after a cancel with neither.
// A handler of any of these signals may delete the transfer; it then tells
// nothing more (no finished() after a failed() or completed() whose handler
// deleted it) and touches nothing of itself.
class FileTransfer : public QObject {
    Q_OBJECT
public:
    // Free bytes where a path lies; a negative number when unknown.
    using FreeSpaceProbe = std::function<qint64(const QString& folder)>;

    explicit FileTransfer(QObject* parent = nullptr);
    ~FileTransfer() override;

    // Starts a download and returns at once; false, raising nothing, while
    // another one runs. Everything else is told by the signals, which all come
    // from the event loop after this returns.
    bool start(const QString& url, const QString& destination, const QString& userName = {},
               const QString& password = {});
    // Stops a running download quietly: no failed(), no completed(), no file.
    // Once the whole body has arrived and the file is being committed, a
    // cancel comes too late to keep the complete file from its place; it
    // still ends the download quietly.
    void cancel();
    bool isRunning() const { return m_phase != Phase::Idle; }
    // The body's bytes taken in so far by the running download.
    qint64 bytesReceived() const { return m_received; }
    // Every byte heard from the server so far by the running download: the
    // interim answers', the headers' and the body's (what the stall rule
    // counts).
    qint64 bytesHeard() const;

    // When a running download gives up: nothing at all came from the server
    // for silenceMs (before the answer's headers: "Cannot establish
    // connection."), or fewer than minBytesPerSecond came on average over the
    // last windowMs. Every byte counts, the headers' and the interim
    // answers' as much as the body's.
    struct StallRule {
        qint64 silenceMs = 60000;
        qint64 windowMs = 120000;
        qint64 minBytesPerSecond = 1024;
    };
    void setStallRule(const StallRule& rule) { m_rule = rule; }
    const StallRule& stallRule() const { return m_rule; }
    // The clock the stall rule reads (monotonic milliseconds) and how often
    // the rule is looked at; tests drive a clock of their own.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock, int checkEveryMs);
    // How the complete file is committed, on the worker thread; tests put a
    // slow or failing one. A flush and QSaveFile::commit unless set.
    using CommitStep = std::function<bool(QSaveFile& file)>;
    void setCommitStep(CommitStep step) { m_commitStep = std::move(step); }
    // Where the free space is asked (tests set a probe of their own).
    void setFreeSpaceProbe(FreeSpaceProbe probe) { m_freeSpace = std::move(probe); }
    // Free bytes of the volume that holds a folder (or its nearest existing
    // parent), -1 when the system cannot tell.
    static qint64 systemFreeSpace(const QString& folder);

    // The texts a failure is told with.
    static QString notFoundText(const QString& url);
    static QString serverResponseText(const QString& statusLine);
    static QString requestErrorText(const QString& description);
    static QString writeErrorText(int number, const QString& description);
    static QString silentText(const StallRule& rule);
    static QString tooSlowText(const StallRule& rule);
    static QString headerRefusedText();
    // The server's answer cannot be read as a whole file: its length cannot
    // be read or its lengths disagree, or its chunks are broken.
    static QString malformedAnswerText();
    // The proxy would not open a tunnel to the server: its status (407 when
    // it wants credentials) is told.
    static QString proxyRefusedText(int status);

signals:
    void statusText(const QString& text);      // "Getting file information", once per download
    void progressChanged(int percent);          // raised when the whole percentage changes
    void failed(const QString& text);
    void completed(const QString& file);        // the file now holds the whole body
    void finished(bool ok);

private:
    enum class Phase { Idle, Starting, Headers, Body, Committing };

    void begin();
    void onMetaData();
    void onReadyRead();
    void onFinished();
    void onStallCheck();
    // Hands the complete file to a worker thread that commits it.
    void commitInBackground();
    void onCommitted(quint64 ticket, bool ok, int number, const QString& why);
    // Acts on the status line and the announced length; false when the
    // download ended here.
    bool takeHeaders();
    bool openFile();
    void drainBody();
    void fail(const QString& text);
    void succeed();
    // Drops the request and the unfinished file without a word.
    void stop();

    QPointer<HttpGet> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    FreeSpaceProbe m_freeSpace;
    CommitStep m_commitStep;
    StallRule m_rule;
    Clock m_clock;
    QTimer* m_stallCheck = nullptr;
    qint64 m_heard = 0;              // bytes heard from the server, at the last check
    qint64 m_lastHeardAt = 0;        // by m_clock
    // (when, bytes heard by then), one a check, back to the stall window.
    std::deque<std::pair<qint64, qint64>> m_samples;
    quint64 m_ticket = 0;            // which download a commit's result belongs to

    Phase m_phase = Phase::Idle;
    QUrl m_url;
    QString m_destination, m_userName, m_password;
    qint64 m_expected = 0;
    qint64 m_received = 0;
    int m_lastPercent = -1;
    QByteArray m_buffer;
};

} // namespace talvex
