#ifndef QX_WEB_DOWNLOAD_CHECK_H
#define QX_WEB_DOWNLOAD_CHECK_H

// Holds a download to its signed manifest while it arrives: the file is read behind the
// writer, a bounded number of bytes per call, so that neither a frame nor memory ever pays for
// the whole module at once. A file that grows past its announced size is refused at once.

#include <stddef.h>

#include "web/update_crypto.h"

enum QXDownloadVerdict
{
    QX_DOWNLOAD_PENDING,    // more to read, or the writer has not finished
    QX_DOWNLOAD_MATCHES,    // the announced size and digest, exactly
    QX_DOWNLOAD_TOO_LARGE,  // more bytes than announced
    QX_DOWNLOAD_SHORT,      // the writer finished before the announced size
    QX_DOWNLOAD_DIFFERS,    // the announced size with another digest
    QX_DOWNLOAD_UNREADABLE, // the file cannot be opened or read
};

// Bytes digested per call while the server runs.
static const size_t QX_DOWNLOAD_STEP_BYTES = 1024 * 1024;

class QXDownloadCheck
{
public:
    QXDownloadCheck();
    ~QXDownloadCheck();

    // Expects pszPath (copied) to become ullSize bytes with the given SHA-256. The file need
    // not exist yet.
    bool Begin(const char *pszPath, unsigned long long ullSize, const unsigned char sha256[QX_SHA256_SIZE]);
    // Digests up to uBudget bytes more of what the file holds now. bWriterDone: nothing more
    // will be written, so the end of the file is the end of the download.
    QXDownloadVerdict Step(size_t uBudget, bool bWriterDone);
    // Closes the file; the check is idle until the next Begin.
    void End();

    unsigned long long BytesRead() const { return m_ullRead; }

private:
    QXDownloadCheck(const QXDownloadCheck &) = delete;
    QXDownloadCheck &operator=(const QXDownloadCheck &) = delete;

    char m_szPath[1024];
    int m_iFd;
    bool m_bActive;
    unsigned long long m_ullSize;
    unsigned long long m_ullRead;
    unsigned char m_Expected[QX_SHA256_SIZE];
    QXSha256 m_Digest;
    unsigned char m_Buffer[64 * 1024];
};

#endif
