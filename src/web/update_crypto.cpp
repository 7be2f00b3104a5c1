/*
 * Checks Ed25519 signatures and computes SHA-256 digests through the libcrypto functions that
 * QXGetLibCrypto hands out. When it returns null, the verifier and Begin return false, so an
 * absent library counts as a failed check. A QXSha256 goes through Begin, then any number of
 * Updates, then Finish; after a failed step the later ones fail too, until Begin succeeds again.
 */
#include "web/update_crypto.h"

#include "web/lib_crypto.h"

bool QXVerifyEd25519(const unsigned char key[QX_ED25519_KEY_SIZE],
                     const unsigned char signature[QX_ED25519_SIGNATURE_SIZE], const unsigned char *pData, size_t uLen)
{
    const QXLibCrypto *pLib = QXGetLibCrypto();
    if (!pLib)
        return false;
    EVP_PKEY *pKey = pLib->pfnPkeyNewRawPublicKey(EVP_PKEY_ED25519, nullptr, key, QX_ED25519_KEY_SIZE);
    if (!pKey)
        return false;
    EVP_MD_CTX *pCtx = pLib->pfnMdCtxNew();
    // The digest argument is null because Ed25519 does its own hashing. Only a result of 1 counts:
    // errors and bad signatures both end as false.
    bool bOk = pCtx && pLib->pfnDigestVerifyInit(pCtx, nullptr, nullptr, nullptr, pKey) == 1 &&
               pLib->pfnDigestVerify(pCtx, signature, QX_ED25519_SIGNATURE_SIZE, pData, uLen) == 1;
    pLib->pfnMdCtxFree(pCtx);
    pLib->pfnPkeyFree(pKey);
    return bOk;
}

QXSha256::QXSha256() : m_pCtx(nullptr), m_bReady(false) {}

QXSha256::~QXSha256()
{
    // A context exists only if the library was bound when it was made.
    if (m_pCtx)
        QXGetLibCrypto()->pfnMdCtxFree(static_cast<EVP_MD_CTX *>(m_pCtx));
}

bool QXSha256::Begin()
{
    const QXLibCrypto *pLib = QXGetLibCrypto();
    m_bReady = false;
    if (!pLib)
        return false;
    // The context is made once and set up afresh by each Begin.
    if (!m_pCtx)
        m_pCtx = pLib->pfnMdCtxNew();
    m_bReady = m_pCtx && pLib->pfnDigestInitEx(static_cast<EVP_MD_CTX *>(m_pCtx), pLib->pfnSha256(), nullptr) == 1;
    return m_bReady;
}

bool QXSha256::Update(const void *pData, size_t uLen)
{
    if (!m_bReady)
        return false;
    m_bReady = QXGetLibCrypto()->pfnDigestUpdate(static_cast<EVP_MD_CTX *>(m_pCtx), pData, uLen) == 1;
    return m_bReady;
}

bool QXSha256::Finish(unsigned char digest[QX_SHA256_SIZE])
{
    if (!m_bReady)
        return false;
    m_bReady = false;
    unsigned int uLen = 0;
    return QXGetLibCrypto()->pfnDigestFinalEx(static_cast<EVP_MD_CTX *>(m_pCtx), digest, &uLen) == 1 &&
           uLen == QX_SHA256_SIZE;
}
