#include "web/http_transfer.h"

// The bitmask protocol options are marked deprecated by newer headers, yet they are the only
// form a libcurl before 7.85 (Debian 11 has 7.74) understands.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <time.h>

#include "core/heap_text.h"
#include "logs/log_file.h"
#include "tier0/icommandline.h"

// Shared between a non-blocking transfer and libcurl's callbacks, and owned by the parked
// handles once the transfer object has let them go: everything libcurl may still write to or
// read from lives here, never in the transfer object.
struct QXHttpLookup
{
    // libcurl asked for a connection, so the name lookup has ended.
    bool bLookupDone;
    // Parked: the exchange was abandoned; no connection may be opened for it any more.
    bool bAbandoned;
    // libcurl (7.87 on) took CURLOPT_QUICK_EXIT: its clean-up of this handle detaches a
    // running lookup thread instead of joining it.
    bool bQuickExit;
    char szError[CURL_ERROR_SIZE];
    // The request body of a parked exchange (libcurl does not copy it).
    char *pszPost;
};

namespace
{
// libcurl is told the protocol list by name; the same list holds for redirects even though
// none are followed, so a later change of the redirect setting cannot widen it.
const char s_szProtocols[] = "http,https";
const long s_lProtocolMask = CURLPROTO_HTTP | CURLPROTO_HTTPS;

#if LIBCURL_VERSION_NUM < 0x075700
const CURLoption s_eQuickExit = (CURLoption)(CURLOPTTYPE_LONG + 322);
#else
const CURLoption s_eQuickExit = CURLOPT_QUICK_EXIT;
#endif

// libcurl's connect time-out for non-blocking transfers, seconds. libcurl ends a transfer that
// reaches its time-out by joining the lookup thread, so this driver keeps the real time-outs
// itself and gives libcurl one that no lookup reaches.
const long s_lLibcurlConnectLimit = 86400;

// Parked transfers: stopped during their name lookup, cleaned up once it has ended. Plain
// data, so it is usable at any time of the module's life, static destruction included.
struct QXParkedTransfer
{
    CURL *pEasy;
    CURLM *pMulti;
    QXHttpLookup *pLookup;
};
const int s_iParkSlots = 32;
QXParkedTransfer s_Parked[s_iParkSlots];
int s_iParked;
bool s_bParkFullReported;

QXHttpTransfer *s_pFirstTransfer;

long long MonotonicMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// libcurl calls this once the host name is known, for every address it tries.
curl_socket_t OpenSocket(void *pUser, curlsocktype ePurpose, struct curl_sockaddr *pAddress)
{
    (void)ePurpose;
    QXHttpLookup *pLookup = (QXHttpLookup *)pUser;
    pLookup->bLookupDone = true;
    if (pLookup->bAbandoned)
        return CURL_SOCKET_BAD;
    return socket(pAddress->family, pAddress->socktype | SOCK_CLOEXEC, pAddress->protocol);
}

void FreeLookup(QXHttpLookup *pLookup)
{
    if (!pLookup)
        return;
    free(pLookup->pszPost);
    free(pLookup);
}

void CleanUp(CURL *pEasy, CURLM *pMulti)
{
    if (pMulti)
    {
        if (pEasy)
            curl_multi_remove_handle(pMulti, pEasy);
        curl_multi_cleanup(pMulti);
    }
    if (pEasy)
        curl_easy_cleanup(pEasy);
}

void Park(CURL *pEasy, CURLM *pMulti, QXHttpLookup *pLookup)
{
    pLookup->bAbandoned = true;
    for (int i = 0; i < s_iParkSlots; i++)
    {
        if (s_Parked[i].pEasy)
            continue;
        s_Parked[i].pEasy = pEasy;
        s_Parked[i].pMulti = pMulti;
        s_Parked[i].pLookup = pLookup;
        s_iParked++;
        return;
    }
    // Never a wait: beyond the slots an abandoned lookup is left to end on its own, and its
    // handles are not reclaimed.
    if (!s_bParkFullReported)
    {
        s_bParkFullReported = true;
        LogMessage(true,
                   "[Qorvex] More than %d web exchanges wait for a name lookup; further ones are left to "
                   "end on their own\n",
                   s_iParkSlots);
    }
}

// The library that runs the lookup threads stays mapped until the process ends: a thread
// returning from the resolver into unmapped code would crash the server. curl_version_info
// answers with data that lies inside libcurl, wherever libcurl was loaded from (this module
// itself, if it was linked in).
bool KeepLibcurlLoaded()
{
    Dl_info info;
    const void *pInside = curl_version_info(CURLVERSION_NOW);
    if (!pInside || !dladdr(pInside, &info) || !info.dli_fname)
        return false;
    // Never closed: this reference is what keeps it.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

#if LIBCURL_VERSION_NUM < 0x075500
// Headers older than 7.85 lack the named options; their numbers are part of libcurl's ABI, and
// the library that runs may well be newer than the headers the module was built with.
const CURLoption s_eProtocolsByName = (CURLoption)(CURLOPTTYPE_STRINGPOINT + 318);
const CURLoption s_eRedirProtocolsByName = (CURLoption)(CURLOPTTYPE_STRINGPOINT + 319);
#else
const CURLoption s_eProtocolsByName = CURLOPT_PROTOCOLS_STR;
const CURLoption s_eRedirProtocolsByName = CURLOPT_REDIR_PROTOCOLS_STR;
#endif

// http and https only, for the request and for any redirect. A libcurl before 7.85 refuses
// the named list as an unknown option; the same two protocols are then given as a bitmask.
bool RestrictProtocols(CURL *e)
{
    bool bRequest = curl_easy_setopt(e, s_eProtocolsByName, s_szProtocols) == CURLE_OK ||
                    curl_easy_setopt(e, CURLOPT_PROTOCOLS, s_lProtocolMask) == CURLE_OK;
    bool bRedirect = curl_easy_setopt(e, s_eRedirProtocolsByName, s_szProtocols) == CURLE_OK ||
                     curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, s_lProtocolMask) == CURLE_OK;
    return bRequest && bRedirect;
}
} // namespace

QXHttpTransfer::QXHttpTransfer(const char *pszOwner)
    : m_pszOwner(pszOwner), m_pEasy(nullptr), m_pMulti(nullptr), m_iRunning(0), m_bInTransfer(false),
      m_lTimeout(QX_HTTP_DEFAULT_TIMEOUT), m_pLookup(nullptr), m_llDeadline(0), m_llStarted(0),
      m_pPrevTransfer(nullptr), m_pNextTransfer(s_pFirstTransfer), m_pszResponse(nullptr), m_uResponseLength(0),
      m_pszPost(nullptr), m_pszTargetPath(nullptr), m_pTarget(nullptr), m_uTargetWritten(0), m_bCapHit(false)
{
    m_szError[0] = '\0';
    if (s_pFirstTransfer)
        s_pFirstTransfer->m_pPrevTransfer = this;
    s_pFirstTransfer = this;
}

QXHttpTransfer::~QXHttpTransfer()
{
    Abort();
    if (m_pPrevTransfer)
        m_pPrevTransfer->m_pNextTransfer = m_pNextTransfer;
    else
        s_pFirstTransfer = m_pNextTransfer;
    if (m_pNextTransfer)
        m_pNextTransfer->m_pPrevTransfer = m_pPrevTransfer;
    // The last transfer object going away with lookups still parked: the module is being torn
    // down without its unload step, and nothing will service them again.
    if (!s_pFirstTransfer && s_iParked > 0)
        KeepLibcurlLoaded();
}

void QXHttpTransfer::AbortAll()
{
    for (QXHttpTransfer *p = s_pFirstTransfer; p; p = p->m_pNextTransfer)
        p->Abort();
}

size_t QXHttpTransfer::WriteMemory(char *pData, size_t uSize, size_t uCount, void *pUser)
{
    QXHttpTransfer *pSelf = (QXHttpTransfer *)pUser;
    size_t uBytes = uSize * uCount;
    if (uBytes > QX_HTTP_MEMORY_CAP - pSelf->m_uResponseLength)
    {
        pSelf->LogCapHit();
        return 0;
    }
    char *pGrown = (char *)realloc(pSelf->m_pszResponse, pSelf->m_uResponseLength + uBytes + 1);
    if (!pGrown)
        return 0;
    memcpy(pGrown + pSelf->m_uResponseLength, pData, uBytes);
    pSelf->m_uResponseLength += uBytes;
    pGrown[pSelf->m_uResponseLength] = '\0';
    pSelf->m_pszResponse = pGrown;
    return uBytes;
}

size_t QXHttpTransfer::WriteFile(char *pData, size_t uSize, size_t uCount, void *pUser)
{
    QXHttpTransfer *pSelf = (QXHttpTransfer *)pUser;
    size_t uBytes = uSize * uCount;
    if (uBytes > QX_HTTP_FILE_CAP - pSelf->m_uTargetWritten)
    {
        pSelf->LogCapHit();
        return 0;
    }
    if (!pSelf->m_pTarget)
    {
        if (!pSelf->m_pszTargetPath)
            return 0;
        pSelf->m_pTarget = fopen(pSelf->m_pszTargetPath, "wb");
        if (!pSelf->m_pTarget)
            return 0;
    }
    size_t uWritten = fwrite(pData, 1, uBytes, pSelf->m_pTarget);
    pSelf->m_uTargetWritten += uWritten;
    return uWritten;
}

void QXHttpTransfer::LogCapHit()
{
    if (m_bCapHit)
        return;
    m_bCapHit = true;
    LogMessage(true, "[Qorvex] %s: the answer exceeds %u bytes, transfer stopped\n", m_pszOwner,
               (unsigned int)(m_pszTargetPath ? QX_HTTP_FILE_CAP : QX_HTTP_MEMORY_CAP));
}

bool QXHttpTransfer::Configure(const char *pszUrl, QXHttpSink eSink, QXHttpMode eMode)
{
    CURL *e = m_pEasy;
    bool bFile = eSink == QX_HTTP_TO_FILE;
    if (eMode == QX_HTTP_NONBLOCKING)
    {
        // Time-outs are this driver's (Poll); libcurl only learns when the lookup has ended.
        // Quick exit is a help where libcurl has it (the clean-up at unload), never a need.
        m_pLookup->bQuickExit = curl_easy_setopt(e, s_eQuickExit, 1L) == CURLE_OK;
        if (curl_easy_setopt(e, CURLOPT_TIMEOUT, 0L) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, s_lLibcurlConnectLimit) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, m_pLookup) != CURLE_OK ||
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_pLookup->szError) != CURLE_OK)
            return false;
    }
    else if (curl_easy_setopt(e, CURLOPT_TIMEOUT, m_lTimeout) != CURLE_OK ||
             curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, m_lTimeout) != CURLE_OK ||
             curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_szError) != CURLE_OK)
    {
        return false;
    }
    return curl_easy_setopt(e, CURLOPT_USERAGENT, "Qorvex") == CURLE_OK && RestrictProtocols(e) &&
           curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           // The time-outs must hold on a server without signals to spare for the resolver.
           curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_URL, pszUrl) == CURLE_OK &&
           (!m_pszPost || curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_pszPost) == CURLE_OK) &&
           curl_easy_setopt(e, CURLOPT_WRITEFUNCTION,
                            bFile ? &QXHttpTransfer::WriteFile : &QXHttpTransfer::WriteMemory) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_WRITEDATA, this) == CURLE_OK;
}

QXHttpResult QXHttpTransfer::Begin(const char *pszStep, const char *pszUrl, const char *pszPost, QXHttpSink eSink,
                                   const char *pszTargetPath, QXHttpMode eMode)
{
    Abort();

    m_pEasy = curl_easy_init();
    if (!m_pEasy)
    {
        LogMessage(true, "[Qorvex] DEBUG: Failed setting up connectivity in %s()\n", pszStep);
        return QX_HTTP_SETUP_FAILED;
    }
    if (eMode == QX_HTTP_NONBLOCKING)
    {
        m_pMulti = curl_multi_init();
        if (!m_pMulti)
        {
            LogMessage(true, "[Qorvex] DEBUG: Failed setting up connectivity in %s()\n", pszStep);
            curl_easy_cleanup(m_pEasy);
            m_pEasy = nullptr;
            return QX_HTTP_SETUP_FAILED;
        }
    }

    bool bPrepared = true;
    if (eMode == QX_HTTP_NONBLOCKING)
        bPrepared = (m_pLookup = (QXHttpLookup *)calloc(1, sizeof(QXHttpLookup))) != nullptr;
    if (bPrepared && pszPost)
        bPrepared = (m_pszPost = QXCopyText(pszPost, strlen(pszPost))) != nullptr;
    if (eSink == QX_HTTP_TO_FILE)
        bPrepared = bPrepared && pszTargetPath &&
                    (m_pszTargetPath = QXCopyText(pszTargetPath, strlen(pszTargetPath))) != nullptr;
    else
        bPrepared = bPrepared && (m_pszResponse = (char *)calloc(1, 1)) != nullptr;
    m_iRunning = 0;
    memset(m_szError, 0, sizeof(m_szError));

    if (!bPrepared || !Configure(pszUrl, eSink, eMode))
    {
        LogMessage(true, "[Qorvex] DEBUG: Failed to configure in %s()\n", pszStep);
        Abort();
        return QX_HTTP_CONFIGURE_FAILED;
    }

    if (eMode == QX_HTTP_SYNCHRONOUS)
    {
        m_bInTransfer = true;
        CURLcode eCode = curl_easy_perform(m_pEasy);
        curl_easy_cleanup(m_pEasy);
        m_pEasy = nullptr;
        m_bInTransfer = false;
        if (eCode != CURLE_OK)
        {
            LogMessage(true, "[Qorvex] %s returned - %s\n", m_pszOwner,
                       m_szError[0] ? m_szError : curl_easy_strerror(eCode));
            return QX_HTTP_FAILED;
        }
        return QX_HTTP_SUCCEEDED;
    }

    if (curl_multi_add_handle(m_pMulti, m_pEasy) != CURLM_OK)
    {
        LogMessage(true, "[Qorvex] DEBUG: Failed to configure in %s()\n", pszStep);
        Abort();
        return QX_HTTP_CONFIGURE_FAILED;
    }
    m_bInTransfer = true;
    m_llStarted = MonotonicMs();
    m_llDeadline = m_llStarted + (long long)m_lTimeout * 1000;
    CURLMcode eMulti;
    do
        eMulti = curl_multi_perform(m_pMulti, &m_iRunning);
    while (eMulti == CURLM_CALL_MULTI_PERFORM);
    if (eMulti != CURLM_OK)
    {
        LogMessage(true, "[Qorvex] DEBUG: Error occured in %s::%s()\n", m_pszOwner, pszStep);
        Abort();
        return QX_HTTP_CONFIGURE_FAILED;
    }
    return QX_HTTP_RUNNING;
}

QXHttpResult QXHttpTransfer::Poll()
{
    if (!m_bInTransfer || !m_pMulti)
        return QX_HTTP_NO_COMPLETION;

    if (m_iRunning > 0)
    {
        fd_set read, write, except;
        FD_ZERO(&read);
        FD_ZERO(&write);
        FD_ZERO(&except);
        int iMax = -1;
        if (curl_multi_fdset(m_pMulti, &read, &write, &except, &iMax) != CURLM_OK)
        {
            LogMessage(true, "[Qorvex] DEBUG: Failed to get fdsets in %s::Poll()\n", m_pszOwner);
            Abort();
            return QX_HTTP_POLL_ERROR;
        }
        // A zero time-out: the frame asks whether anything arrived and never waits for it.
        struct timeval tv = {0, 0};
        if (select(iMax + 1, &read, &write, &except, &tv) == -1)
        {
            LogMessage(true, "[Qorvex] DEBUG: Select Failed in %s::Poll()\n", m_pszOwner);
            Abort();
            return QX_HTTP_POLL_ERROR;
        }
        CURLMcode eMulti;
        do
            eMulti = curl_multi_perform(m_pMulti, &m_iRunning);
        while (eMulti == CURLM_CALL_MULTI_PERFORM);
        if (eMulti != CURLM_OK)
        {
            LogMessage(true, "[Qorvex] DEBUG: Error occured in %s::Poll()\n", m_pszOwner);
            Abort();
            return QX_HTTP_POLL_ERROR;
        }
    }
    if (m_iRunning > 0)
        return MonotonicMs() < m_llDeadline ? QX_HTTP_RUNNING : TimedOut();
    return Finish();
}

QXHttpResult QXHttpTransfer::TimedOut()
{
    long lElapsed = (long)(MonotonicMs() - m_llStarted);
    if (m_pLookup && !m_pLookup->bLookupDone)
        snprintf(m_szError, sizeof(m_szError), "Resolving timed out after %ld milliseconds", lElapsed);
    else
        snprintf(m_szError, sizeof(m_szError), "Operation timed out after %ld milliseconds with %lu bytes received",
                 lElapsed, (unsigned long)(m_pszTargetPath ? m_uTargetWritten : m_uResponseLength));
    LogMessage(true, "[Qorvex] %s returned - %s\n", m_pszOwner, m_szError);
    ReleaseHandles();
    return QX_HTTP_FAILED;
}

QXHttpResult QXHttpTransfer::Finish()
{
    m_bInTransfer = false;
    if (m_pLookup)
        memcpy(m_szError, m_pLookup->szError,
               sizeof(m_szError) < sizeof(m_pLookup->szError) ? sizeof(m_szError) : sizeof(m_pLookup->szError));
    m_szError[sizeof(m_szError) - 1] = '\0';
    QXHttpResult eResult = QX_HTTP_NO_COMPLETION;
    int iLeft = 0;
    CURLMsg *pMsg;
    while ((pMsg = curl_multi_info_read(m_pMulti, &iLeft)) != nullptr)
    {
        if (pMsg->msg != CURLMSG_DONE)
            continue;
        if (pMsg->data.result == CURLE_OK)
        {
            eResult = QX_HTTP_SUCCEEDED;
        }
        else
        {
            LogMessage(true, "[Qorvex] %s returned - %s\n", m_pszOwner,
                       m_szError[0] ? m_szError : curl_easy_strerror(pMsg->data.result));
            eResult = QX_HTTP_FAILED;
        }
        break;
    }
    if (eResult == QX_HTTP_NO_COMPLETION)
        LogMessage(true, "[Qorvex] DEBUG: Error occured in %s::Poll() after transfer complete\n", m_pszOwner);
    ReleaseHandles();
    return eResult;
}

void QXHttpTransfer::ReleaseHandles()
{
    if (m_pEasy && m_pMulti && m_iRunning > 0 && m_pLookup && !m_pLookup->bLookupDone)
    {
        // Releasing now would join the lookup thread: park instead.
        m_pLookup->pszPost = m_pszPost;
        m_pszPost = nullptr;
        Park(m_pEasy, m_pMulti, m_pLookup);
    }
    else
    {
        CleanUp(m_pEasy, m_pMulti);
        FreeLookup(m_pLookup);
    }
    m_pLookup = nullptr;
    m_pMulti = nullptr;
    m_pEasy = nullptr;
    m_iRunning = 0;
    m_bInTransfer = false;
    free(m_pszPost);
    m_pszPost = nullptr;
}

void QXHttpTransfer::CloseTarget()
{
    if (m_pTarget)
        fclose(m_pTarget);
    m_pTarget = nullptr;
}

void QXHttpTransfer::FreeBuffers()
{
    free(m_pszResponse);
    m_pszResponse = nullptr;
    m_uResponseLength = 0;
    CloseTarget();
    free(m_pszTargetPath);
    m_pszTargetPath = nullptr;
    m_uTargetWritten = 0;
    m_bCapHit = false;
}

void QXHttpTransfer::Abort()
{
    ReleaseHandles();
    memset(m_szError, 0, sizeof(m_szError));
    FreeBuffers();
}

int QXHttpParkedCount()
{
    return s_iParked;
}

void QXHttpServiceParked()
{
    if (s_iParked == 0)
        return;
    for (int i = 0; i < s_iParkSlots; i++)
    {
        QXParkedTransfer &parked = s_Parked[i];
        if (!parked.pEasy)
            continue;
        int iRunning = 0;
        CURLMcode eMulti;
        do
            eMulti = curl_multi_perform(parked.pMulti, &iRunning);
        while (eMulti == CURLM_CALL_MULTI_PERFORM);
        // Still looking up (or a step that failed: tried again next frame).
        if (eMulti != CURLM_OK || iRunning > 0)
            continue;
        CleanUp(parked.pEasy, parked.pMulti);
        FreeLookup(parked.pLookup);
        parked = QXParkedTransfer();
        s_iParked--;
    }
}

int QXHttpReleaseAtUnload()
{
    QXHttpTransfer::AbortAll();
    QXHttpServiceParked();
    int iLeft = 0;
    for (int i = 0; i < s_iParkSlots; i++)
    {
        QXParkedTransfer &parked = s_Parked[i];
        if (!parked.pEasy)
            continue;
        iLeft++;
        // A libcurl with quick exit detaches the lookup thread, which then frees its own data;
        // an older one would join it, so those handles stay parked: reclaimed if this module
        // is ever serviced again, else left to the process.
        if (parked.pLookup->bQuickExit)
        {
            CleanUp(parked.pEasy, parked.pMulti);
            FreeLookup(parked.pLookup);
            parked = QXParkedTransfer();
            s_iParked--;
        }
    }
    if (iLeft > 0)
    {
        bool bKept = KeepLibcurlLoaded();
        LogMessage(true, "[Qorvex] %d name lookup(s) still running at unload; %s\n", iLeft,
                   bKept ? "libcurl stays loaded until the server exits" : "libcurl could not be kept loaded");
    }
    return iLeft;
}

long QXHttpTimeoutSetting()
{
    ICommandLine *pCmd = CommandLine();
    int iSeconds =
        pCmd ? pCmd->ParmValue("-qx_http_timeout", (int)QX_HTTP_DEFAULT_TIMEOUT) : (int)QX_HTTP_DEFAULT_TIMEOUT;
    if (iSeconds < 1 || iSeconds > QX_HTTP_DEFAULT_TIMEOUT)
        iSeconds = QX_HTTP_DEFAULT_TIMEOUT;
    return iSeconds;
}
