#ifndef QX_WEB_HTTP_TRANSFER_H
#define QX_WEB_HTTP_TRANSFER_H

// QXHttpTransfer runs one libcurl transfer for the auth host and the updater without ever
// blocking a running map: Begin starts it, and the owner's frame tick calls Poll (at most
// every 0.3 s of server time) until Poll reports how it ended. Only the updater's load-time
// check uses the blocking mode, before any map runs. Every answer is bounded in size, only
// http and https are spoken, redirects are not followed and TLS is always verified.
//
// Name lookups. libcurl looks a host name up on a thread of its own, and releasing a
// transfer whose lookup still runs makes libcurl join that thread: the frame would wait for
// the lookup (seconds with a slow resolver). So a non-blocking transfer never lets libcurl
// end it during a lookup: its time-outs are kept here (libcurl gets none it could reach
// first), and a transfer stopped while its lookup runs is parked: its handles stay in their
// multi handle, later frames (QXHttpServiceParked) drive them until the lookup has ended,
// refuse them the connection, and only then clean them up. At unload, what is still parked
// cannot be waited for: the library that runs those lookups is kept loaded for the rest of
// the process (QXHttpReleaseAtUnload).

#include <stddef.h>
#include <stdio.h>

typedef void CURL;
typedef void CURLM;

// Seconds between two polls of a running transfer, on server time.
static const float QX_HTTP_POLL_INTERVAL = 0.3f;
// The default connect and whole-transfer time-outs, seconds.
static const long QX_HTTP_DEFAULT_TIMEOUT = 15;
// Connect and whole-transfer time-out for web transfers: "-qx_http_timeout N" on the server's
// command line (1 to 15 seconds), else 15.
long QXHttpTimeoutSetting();
// Answers held in memory (auth answers, update checks) stop growing here.
static const size_t QX_HTTP_MEMORY_CAP = 64 * 1024;
// A downloaded module stops here.
static const size_t QX_HTTP_FILE_CAP = 64 * 1024 * 1024;
static const size_t QX_HTTP_ERROR_SIZE = 256;

enum QXHttpSink
{
    QX_HTTP_TO_MEMORY,
    QX_HTTP_TO_FILE,
};

enum QXHttpMode
{
    QX_HTTP_NONBLOCKING,
    QX_HTTP_SYNCHRONOUS,
};

// What Begin and Poll report. Begin: STARTED, SETUP_FAILED (handles could not be made),
// CONFIGURE_FAILED (an option or the start was refused), or, in the synchronous mode, the
// completion kinds directly.
enum QXHttpResult
{
    QX_HTTP_RUNNING,       // still transferring
    QX_HTTP_SUCCEEDED,     // done: the body is in the response or the target file
    QX_HTTP_FAILED,        // done with an error result (logged with libcurl's text)
    QX_HTTP_NO_COMPLETION, // the transfer stopped without telling how
    QX_HTTP_POLL_ERROR,    // the descriptor query, select or perform step failed
    QX_HTTP_SETUP_FAILED,
    QX_HTTP_CONFIGURE_FAILED,
};

class QXHttpTransfer
{
public:
    // pszOwner names the class in messages ("QXAuthHost", "QXUpdater").
    explicit QXHttpTransfer(const char *pszOwner);
    ~QXHttpTransfer();

    // pszStep names the operation in set-up and configure messages ("AuthPlayer"...).
    // pszPost makes the request a POST with that body (copied). With QX_HTTP_TO_FILE the body
    // goes to pszTargetPath, created on the first chunk.
    QXHttpResult Begin(const char *pszStep, const char *pszUrl, const char *pszPost, QXHttpSink eSink,
                       const char *pszTargetPath, QXHttpMode eMode);
    // One non-blocking step. After any result but QX_HTTP_RUNNING the handles are gone and
    // the response stays readable until the next Begin or Abort.
    QXHttpResult Poll();
    // Releases handles, response, post body and target without any message.
    void Abort();

    bool IsInTransfer() const { return m_bInTransfer; }
    const char *Response() const { return m_pszResponse ? m_pszResponse : ""; }
    size_t ResponseLength() const { return m_uResponseLength; }
    bool HasResponse() const { return m_pszResponse != nullptr; }
    const char *ErrorText() const { return m_szError; }

    // Connect and whole-transfer time-out in seconds for the next Begin.
    void SetTimeout(long lSeconds) { m_lTimeout = lSeconds; }
    // Closes the target file (a download's owner reads it afterwards).
    void CloseTarget();

    // Every transfer object there is, for the release at unload.
    static void AbortAll();

private:
    QXHttpTransfer(const QXHttpTransfer &) = delete;
    QXHttpTransfer &operator=(const QXHttpTransfer &) = delete;

    static size_t WriteMemory(char *pData, size_t uSize, size_t uCount, void *pUser);
    static size_t WriteFile(char *pData, size_t uSize, size_t uCount, void *pUser);
    bool Configure(const char *pszUrl, QXHttpSink eSink, QXHttpMode eMode);
    QXHttpResult Finish();
    QXHttpResult TimedOut();
    void ReleaseHandles();
    void FreeBuffers();
    void LogCapHit();

    const char *m_pszOwner;
    CURL *m_pEasy;
    CURLM *m_pMulti;
    int m_iRunning;
    bool m_bInTransfer;
    long m_lTimeout;
    // What libcurl's connection opener reports about the name lookup (non-blocking only).
    struct QXHttpLookup *m_pLookup;
    // Monotonic milliseconds at which a non-blocking transfer has taken too long.
    long long m_llDeadline;
    long long m_llStarted;

    QXHttpTransfer *m_pPrevTransfer;
    QXHttpTransfer *m_pNextTransfer;

    char *m_pszResponse;
    size_t m_uResponseLength;
    char m_szError[QX_HTTP_ERROR_SIZE];
    char *m_pszPost;

    char *m_pszTargetPath;
    FILE *m_pTarget;
    size_t m_uTargetWritten;
    bool m_bCapHit;
};

// Transfers stopped during their name lookup and not yet cleaned up.
int QXHttpParkedCount();
// One step for every parked transfer; cleans up those whose lookup has ended. Called from
// every frame; costs one comparison while nothing is parked.
void QXHttpServiceParked();
// At plugin unload: every transfer is stopped (none waits for a lookup); when lookups are
// still running, the library that runs them is kept loaded until the process ends, since
// their threads return into it. Returns the number of lookups left running.
int QXHttpReleaseAtUnload();

#endif
