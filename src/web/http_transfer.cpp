#include "web/http_transfer.h"

// The bitmask protocol options are marked deprecated by newer headers, yet they are the only
// form a libcurl before 7.85 (Debian 11 has 7.74) understands.
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>

#include "core/heap_text.h"
#include "logs/log_file.h"

namespace
{
// libcurl is told the protocol list by name; the same list holds for redirects even though
// none are followed, so a later change of the redirect setting cannot widen it.
const char s_szProtocols[] = "http,https";
const long s_lProtocolMask = CURLPROTO_HTTP | CURLPROTO_HTTPS;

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
      m_lTimeout(QX_HTTP_DEFAULT_TIMEOUT), m_pszResponse(nullptr), m_uResponseLength(0), m_pszPost(nullptr),
      m_pszTargetPath(nullptr), m_pTarget(nullptr), m_uTargetWritten(0), m_bCapHit(false)
{
    m_szError[0] = '\0';
}

QXHttpTransfer::~QXHttpTransfer()
{
    Abort();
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

bool QXHttpTransfer::Configure(const char *pszUrl, QXHttpSink eSink)
{
    CURL *e = m_pEasy;
    bool bFile = eSink == QX_HTTP_TO_FILE;
    return curl_easy_setopt(e, CURLOPT_USERAGENT, "Qorvex") == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_TIMEOUT, m_lTimeout) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, m_lTimeout) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_szError) == CURLE_OK &&
           RestrictProtocols(e) &&
           curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
           // The time-outs must hold on a server without signals to spare for the resolver.
           curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(e, CURLOPT_URL, pszUrl) == CURLE_OK &&
           (!m_pszPost || curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_pszPost) == CURLE_OK) &&
           curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, bFile ? &QXHttpTransfer::WriteFile
                                                            : &QXHttpTransfer::WriteMemory) == CURLE_OK &&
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
    if (pszPost)
        bPrepared = (m_pszPost = QXCopyText(pszPost, strlen(pszPost))) != nullptr;
    if (eSink == QX_HTTP_TO_FILE)
        bPrepared = bPrepared && pszTargetPath &&
                    (m_pszTargetPath = QXCopyText(pszTargetPath, strlen(pszTargetPath))) != nullptr;
    else
        bPrepared = bPrepared && (m_pszResponse = (char *)calloc(1, 1)) != nullptr;
    m_iRunning = 0;
    memset(m_szError, 0, sizeof(m_szError));

    if (!bPrepared || !Configure(pszUrl, eSink))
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
        return QX_HTTP_RUNNING;
    return Finish();
}

QXHttpResult QXHttpTransfer::Finish()
{
    m_bInTransfer = false;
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
    if (m_pMulti)
    {
        if (m_pEasy)
            curl_multi_remove_handle(m_pMulti, m_pEasy);
        curl_multi_cleanup(m_pMulti);
    }
    if (m_pEasy)
        curl_easy_cleanup(m_pEasy);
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
