/*
 * Checks a growing file against an expected size and SHA-256, slice by slice. Begin stores the
 * expectation, each Step reads on from where the last one stopped, and End closes the file. Calls
 * to Step should stop at the first verdict other than pending, since the digest may be finished by
 * then.
 */
#include "web/download_check.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

QXDownloadCheck::QXDownloadCheck() : m_iFd(-1), m_bActive(false), m_ullSize(0), m_ullRead(0)
{
    m_szPath[0] = '\0';
    memset(m_Expected, 0, sizeof(m_Expected));
}

QXDownloadCheck::~QXDownloadCheck()
{
    End();
}

bool QXDownloadCheck::Begin(const char *pszPath, unsigned long long ullSize, const unsigned char sha256[QX_SHA256_SIZE])
{
    End();
    size_t uLen = strlen(pszPath);
    if (uLen >= sizeof(m_szPath) || !m_Digest.Begin())
        return false;
    memcpy(m_szPath, pszPath, uLen + 1);
    memcpy(m_Expected, sha256, QX_SHA256_SIZE);
    m_ullSize = ullSize;
    m_ullRead = 0;
    m_bActive = true;
    return true;
}

QXDownloadVerdict QXDownloadCheck::Step(size_t uBudget, bool bWriterDone)
{
    if (!m_bActive)
        return QX_DOWNLOAD_UNREADABLE;
    if (m_iFd < 0)
    {
        // The writer creates the file with its first bytes.
        m_iFd = open(m_szPath, O_RDONLY | O_CLOEXEC);
        // A missing file is normal only while the writer may still create it.
        if (m_iFd < 0)
            return bWriterDone || errno != ENOENT ? QX_DOWNLOAD_UNREADABLE : QX_DOWNLOAD_PENDING;
    }
    while (uBudget > 0)
    {
        size_t uWant = uBudget < sizeof(m_Buffer) ? uBudget : sizeof(m_Buffer);
        ssize_t iGot = read(m_iFd, m_Buffer, uWant);
        if (iGot < 0)
        {
            if (errno == EINTR)
                continue;
            return QX_DOWNLOAD_UNREADABLE;
        }
        if (iGot == 0)
            break;
        m_ullRead += (unsigned long long)iGot;
        if (m_ullRead > m_ullSize)
            return QX_DOWNLOAD_TOO_LARGE;
        if (!m_Digest.Update(m_Buffer, (size_t)iGot))
            return QX_DOWNLOAD_UNREADABLE;
        uBudget -= (size_t)iGot;
    }
    // Budget left over means that read met the end of the file. A file that ends exactly on the
    // budget stays pending until the next call reads 0 bytes.
    if (uBudget > 0 && bWriterDone)
    {
        // The end of the file was reached after the writer finished: the download is whole.
        if (m_ullRead < m_ullSize)
            return QX_DOWNLOAD_SHORT;
        unsigned char digest[QX_SHA256_SIZE];
        if (!m_Digest.Finish(digest))
            return QX_DOWNLOAD_UNREADABLE;
        return memcmp(digest, m_Expected, QX_SHA256_SIZE) == 0 ? QX_DOWNLOAD_MATCHES : QX_DOWNLOAD_DIFFERS;
    }
    return QX_DOWNLOAD_PENDING;
}

void QXDownloadCheck::End()
{
    if (m_iFd >= 0)
        close(m_iFd);
    // End also runs from Begin and the destructor; -1 keeps a descriptor from being closed twice.
    m_iFd = -1;
    m_bActive = false;
}
