#ifndef QX_WEB_UPDATE_CRYPTO_H
#define QX_WEB_UPDATE_CRYPTO_H

// Every cryptographic call of the plugin lives behind this header: the Ed25519 check of an
// update manifest and the SHA-256 a download is held to. Only the EVP interface is used, the
// part OpenSSL 1.1.1 and 3 share.

#include <stddef.h>

#define QX_ED25519_SIGNATURE_SIZE 64
#define QX_ED25519_KEY_SIZE 32
#define QX_SHA256_SIZE 32

bool QXVerifyEd25519(const unsigned char key[QX_ED25519_KEY_SIZE],
                     const unsigned char signature[QX_ED25519_SIGNATURE_SIZE], const unsigned char *pData, size_t uLen);

// A SHA-256 fed piece by piece, so that a large file can be digested over many frames.
class QXSha256
{
public:
    QXSha256();
    ~QXSha256();

    // Starts over; false when the digest cannot be set up.
    bool Begin();
    bool Update(const void *pData, size_t uLen);
    // The digest of everything fed since Begin; the object must be begun again afterwards.
    bool Finish(unsigned char digest[QX_SHA256_SIZE]);

private:
    QXSha256(const QXSha256 &) = delete;
    QXSha256 &operator=(const QXSha256 &) = delete;

    void *m_pCtx;
    bool m_bReady;
};

#endif
